#include "reports/mappedexams.h"

#include <unistd.h>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstdio>
#include <vector>

#include "common/currentfolder.h"
#include "common/durablefile.h"
#include "common/linereader.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/sheetrecord.h"

namespace {

// Question files are small, but an HTML question may keep all its text on
// one line.
constexpr qint64 kMaxQuestionLine = qint64(1) << 24;

const QString kCloseHtml = QStringLiteral("</HTML>");
const QByteArray kPlaceholder = QByteArrayLiteral("###.");

// Why a run stops with "Error creating Exam files".
struct RunFailure {};

QString examFileName(int code, const char* extension) {
  return QStringLiteral("exam") + formatPattern(code, QStringLiteral("000")) + QLatin1String(extension);
}

// In the program's current folder, not the process's.
QString examName(int code, const char* extension) {
  return inCurrentFolder(examFileName(code, extension));
}

// Label "X)" of choice letter x, else "X.", searched from `from`; -1 when
// neither is there.
qsizetype findLabel(const QString& text, QChar x, qsizetype from) {
  const qsizetype bracket = text.indexOf(QString(x) + u')', from);
  return bracket >= 0 ? bracket : text.indexOf(QString(x) + u'.', from);
}

class ExamWriter {
 public:
  explicit ExamWriter(ExamWorkspace& ws) : m_ws(ws) {}

  void run() {
    const MarkingOptions& o = m_ws.options;
    if (o.Mapping < 2 || o.Mapping > 5) {
      GeneralMessage(
          m_ws,
          QStringLiteral("Question or Choice Mapping is Off? ... Exam generation requires mapping info"));
      return;
    }
    GeneralMessage(m_ws, QStringLiteral("Provide a file which lists the whereabouts of each") + CrLf +
                             QStringLiteral("question to be used to construct the mapped exams.") + CrLf +
                             QStringLiteral("Sample syntax for the content of this file :") + CrLf + CrLf +
                             QStringLiteral("question.001=C:\\QuestionBank\\biology127.txt") + CrLf +
                             QStringLiteral("question.002=C:\\QuestionBank\\biology139.txt") + CrLf +
                             QStringLiteral("question.003=C:\\QuestionBank\\biology426.txt"));
    if (!m_ws.ports.prompter) return;
    FileDialogRequest req;
    req.startFolder = CurrentDirectory();
    req.initialName = QStringLiteral("*.txt");
    req.filter = QStringLiteral("(*.*)|*.*");
    req.overwritePrompt = false;
    const auto chosen = m_ws.ports.prompter->openFile(req);
    if (!chosen) return;
    // Choosing the list makes its folder current; the papers go there.
    if (!chosen->isEmpty()) enterFolder(QFileInfo(*chosen).absolutePath());
    if (!isUNCpath(m_ws, *chosen) && readList(*chosen) && !readsAPaper(*chosen) && confirmOverwrite())
      writePapers();
    SetCurrentDir(m_ws);
    PleaseWait(m_ws, QString(), false, 0, 0);
  }

 private:
  int box(const QString& text, int style) {
    if (!m_ws.ports.prompter) return (style & 7) == vbOKOnly ? vbOK : vbCancel;
    return m_ws.ports.prompter->msgBox(text, style, m_ws.common.AppTitle);
  }

  bool readList(const QString& listPath) {
    const int n = m_ws.options.QuestionCount;
    m_paths.assign(size_t(n) + 1, QString());
    m_names.assign(size_t(n) + 1, QString());
    LineReader in(kMaxQuestionLine);
    QString last = listPath;
    bool ok = in.open(listPath);
    for (int w = 1; ok && w <= n; ++w) {
      QString line;
      if (!in.readLine(line) || in.overlong()) {
        ok = false;
        break;
      }
      // Editors of today save the list as UTF-8; a line that is no valid
      // UTF-8 comes from an older one and is read byte for byte.
      const QByteArray bytes = line.toLatin1();
      const bool utf8 = QByteArrayView(bytes).isValidUtf8();
      const QString trimmed = trimBlanks(utf8 ? QString::fromUtf8(bytes) : line);
      last = upperLatin1(trimmed);
      const QString key = QStringLiteral("QUESTION.") + formatPattern(w, QStringLiteral("000")) + u'=';
      const qsizetype at = last.indexOf(key);
      // The key is found in the upper-cased line; the path keeps its own
      // letter case, which matters on this file system. Lists made on
      // Windows separate folders with backslashes.
      const QString name = at < 0 ? QString() : trimBlanks(trimmed.mid(at + key.size())).replace(u'\\', u'/');
      const QString path = inCurrentFolder(name);
      ok = at >= 0 && !path.isEmpty() && QFileInfo(path).isFile();
      m_names[size_t(w)] = name;
      m_paths[size_t(w)] = path;
    }
    in.close();
    if (!ok)
      GeneralMessage(m_ws,
                     QStringLiteral("One or more question files missing..process abandoned") + CrLf + last);
    return ok;
  }

  // True, after saying which, when the list or a question file is one of
  // the files the run replaces (by its name or through a link): the run
  // would destroy it while it still reads from it.
  bool readsAPaper(const QString& listPath) {
    const QString folder = QDir(QFileInfo(listPath).absolutePath()).canonicalPath();
    auto isPaper = [&folder](const QString& path) {
      const QFileInfo target(QFileInfo(path).canonicalFilePath());
      if (target.filePath().isEmpty() || target.absolutePath() != folder) return false;
      for (int k = 0; k <= 9; ++k)
        for (const char* extension : {".txt", ".htm", ".num"})
          if (target.fileName() == examFileName(111 * k, extension)) return true;
      return false;
    };
    QStringList inputs{listPath};
    for (size_t w = 1; w < m_paths.size(); ++w) inputs << m_paths[w];
    for (const QString& input : inputs) {
      if (!isPaper(input)) continue;
      const QString refusal =
          QStringLiteral("Exam papers would overwrite a file they are made from..process abandoned");
      GeneralMessage(m_ws, refusal + CrLf + QFileInfo(input).absoluteFilePath());
      return true;
    }
    return false;
  }

  bool confirmOverwrite() {
    // One look at the folder rather than two thousand: only names listed
    // there can exist.
    const QStringList listed =
        QDir(currentFolder())
            .entryList({QStringLiteral("exam*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    if (listed.isEmpty()) return true;
    const QSet<QString> names(listed.begin(), listed.end());
    for (int m = 0; m <= 999; ++m) {
      const QString htm = examFileName(m, ".htm"), txt = examFileName(m, ".txt");
      if ((names.contains(htm) && QFile::exists(examName(m, ".htm"))) ||
          (names.contains(txt) && QFile::exists(examName(m, ".txt"))))
        return box(QStringLiteral("Files exam000.* - exam999.* will be overwritten or deleted"),
                   vbOKCancel + vbExclamation) != vbCancel;
    }
    return true;
  }

  // A question file as read once in a run: its lines, each with its first
  // "</HTML>" cut out, and those lines as a copied question is written.
  struct Question {
    std::vector<QString> lines;
    bool html = false;  // a "</HTML>" was cut out
    QByteArray copied;  // an empty line, then every line, each with CR LF
  };

  // The question file `path`, read the first time a version asks for it: the
  // ten papers of a run take every question from the same bank.
  const Question& question(const QString& path) {
    const auto found = m_questions.constFind(path);
    if (found != m_questions.constEnd()) {
      m_html = m_html || found->html;
      return *found;
    }
    LineReader in(kMaxQuestionLine);
    if (!in.open(path)) throw RunFailure{};
    Question q;
    QString line;
    q.copied = "\r\n";
    while (in.readLine(line)) {
      if (in.overlong()) throw RunFailure{};
      const qsizetype at = line.indexOf(kCloseHtml, 0, Qt::CaseInsensitive);
      if (at >= 0) {
        line.remove(at, kCloseHtml.size());
        q.html = true;
      }
      q.copied += line.toLatin1();
      q.copied += "\r\n";
      q.lines.push_back(line);
    }
    if (in.error()) throw RunFailure{};
    m_html = m_html || q.html;
    return *m_questions.insert(path, std::move(q));
  }

  void write(const QString& text) { m_paper += text.toLatin1(); }

  void copyQuestion(const QString& path) { m_paper += question(path).copied; }

  // The question with its choices in the order of the map cell; a question
  // whose choices cannot be found is copied as it is once the user agrees.
  void scrambleQuestion(int code, int w, const QString& order) {
    const QString& path = m_paths[size_t(w)];
    QString text;
    for (const QString& line : question(path).lines) text += line + CrLf;
    switch (ChoiceScrambler(text, order)) {
      case ScrambleResult::Reordered:
        write(CrLf + text + CrLf);
        return;
      case ScrambleResult::BadOrder:
        throw RunFailure{};
      case ScrambleResult::ChoicesNotFound:
        break;
    }
    m_ws.common.MsgStyle = vbOKCancel + vbQuestion;
    const int answer = box(QStringLiteral("Warning..Scramble Failed for Exam ") +
                               formatPattern(code, QStringLiteral("000")) + QStringLiteral(" Question ") +
                               formatPattern(w, QStringLiteral("###")) + CrLf + m_names[size_t(w)],
                           m_ws.common.MsgStyle);
    if (answer == vbCancel) throw RunFailure{};
    copyQuestion(path);
  }

  // Writes the paper of version k (code 111 k) as "examCCC.txt"; false when
  // the version's map leaves it without a paper.
  bool writeQuestions(int k, int code) {
    const MarkingOptions& o = m_ws.options;
    const int n = o.QuestionCount;
    const bool questionMap = o.Mapping == 2 || o.Mapping == 3;
    const MapTable& map =
        o.Mapping == 2 ? o.CustomQuestionMap : (o.Mapping == 4 ? o.CustomChoiceMap : o.PresetMap);
    for (int w = 1; w <= n; ++w) {
      if (k == 0) {
        copyQuestion(m_paths[size_t(w)]);
      } else if (questionMap) {
        const int d = CInt(Val(map.at(w, k))).value_or(0);
        if (d < 1 || d > n) return false;
        copyQuestion(m_paths[size_t(d)]);
      } else {
        const QString order = trimBlanks(map.at(w, k));
        if (order.isEmpty()) return false;
        if (order == QLatin1String("ABCDE") || order == QLatin1String("ABCDEFGHIJKLMNOPQRST"))
          copyQuestion(m_paths[size_t(w)]);
        else
          scrambleQuestion(code, w, order);
      }
    }
    return true;
  }

  // The paper with the question numbers filled in, line by line; `count`
  // is the number of places filled.
  static QByteArray numberedPaper(const QByteArray& paper, int& count) {
    QByteArray out;
    out.reserve(paper.size() + 2);
    count = 0;
    for (qsizetype pos = 0; pos < paper.size();) {
      qsizetype end = paper.indexOf("\r\n", pos);
      if (end < 0) end = paper.size();
      const QByteArrayView line = QByteArrayView(paper).sliced(pos, end - pos);
      const qsizetype at = line.indexOf(kPlaceholder);
      if (at < 0) {
        out.append(line);
      } else {
        out.append(line.first(at));
        out.append(FX(formatPattern(++count, QStringLiteral("##0")), 3).toLatin1());
        out.append(line.sliced(at + 3));
      }
      out.append("\r\n");
      pos = end + 2;
    }
    return out;
  }

  // Writes the numbered copy under its own name, made anew: a stale copy or
  // a link planted there is removed, never written through, and a name that
  // cannot be made afresh fails the run.
  void writeNumbered(const QString& num, const QByteArray& bytes) {
    QFile::remove(num);
    QFile out(num);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw RunFailure{};
    m_numMade = true;
    const bool written = out.write(bytes) == bytes.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!written || out.error() != QFileDevice::NoError) throw RunFailure{};
  }

  // Puts the finished copy in the old paper's place in one step, so the
  // paper is the old one or the new one whatever happens; a link standing
  // at the paper's name is replaced, not followed.
  void replacePaper(const QString& num, const QString& paper, const QString& other) {
    if (std::rename(QFile::encodeName(num).constData(), QFile::encodeName(paper).constData()) != 0)
      throw RunFailure{};
    m_numMade = false;
    QFile::remove(other);
    // The paper's new entry, and the other's removal, reach the medium.
    if (QString error; !syncFileAndFolder(paper, error)) throw RunFailure{};
  }

  void writePapers() {
    PleaseWait(m_ws, QStringLiteral("Writing"), true, 0, 9);
    m_html = false;
    QString num;
    m_numMade = false;
    try {
      for (int k = 0; k <= 9; ++k) {
        const int code = 111 * k;
        const QString txt = examName(code, ".txt"), htm = examName(code, ".htm");
        num = examName(code, ".num");
        m_paper.clear();
        if (!writeQuestions(k, code)) {
          QFile::remove(txt);
          QFile::remove(htm);
          continue;
        }
        int count = 0;
        writeNumbered(num, numberedPaper(m_paper, count));
        if (count != m_ws.options.QuestionCount) {
          if (box(QStringLiteral("Warning..Automatic Question Numbering Failed or Incomplete for Exam ") +
                      formatPattern(code, QStringLiteral("000")),
                  m_ws.common.MsgStyle) == vbCancel)
            throw RunFailure{};
        }
        replacePaper(num, m_html ? htm : txt, m_html ? txt : htm);
        if (m_ws.ports.progress) m_ws.ports.progress->setValue(k);
      }
    } catch (const RunFailure&) {
      // The paper being made never replaced the old one; its numbered copy
      // goes.
      if (m_numMade) QFile::remove(num);
      m_paper.clear();
      GeneralMessage(m_ws, QStringLiteral("Error creating Exam files") + CrLf +
                               QStringLiteral("Warning...exam files are incomplete"));
    }
  }

  ExamWorkspace& m_ws;
  std::vector<QString> m_paths;          // question file of each question 1..N
  std::vector<QString> m_names;          // the same as the list names it, for messages
  QHash<QString, Question> m_questions;  // the question files read so far in this run
  QByteArray m_paper;                    // the paper being made, unnumbered
  bool m_numMade = false;                // its numbered copy is on disk under its own name
  bool m_html = false;
};

}  // namespace

void CreateExamFiles(ExamWorkspace& ws) {
  ExamWriter(ws).run();
}

ScrambleResult ChoiceScrambler(QString& text, const QString& order) {
  const int n = int(order.size());
  if (n > kMaxChoices) return ScrambleResult::BadOrder;
  for (int i = 0; i < n; ++i)
    if (!order.contains(QChar(u'A' + i))) return ScrambleResult::BadOrder;
  if (n == 0) return ScrambleResult::ChoicesNotFound;

  const bool html = text.contains(QLatin1String("HTML"), Qt::CaseInsensitive);
  std::vector<QString> segments(size_t(n) + 1), between(size_t(n) + 1);
  QString head;
  if (html) {
    const QString open = QStringLiteral("<td"), close = QStringLiteral("</td>");
    qsizetype pos = text.indexOf(open);
    if (pos < 0) return ScrambleResult::ChoicesNotFound;
    head = text.left(pos);
    for (int i = 1; i <= n; ++i) {
      const qsizetype start = text.indexOf(open, pos);
      if (start < 0) return ScrambleResult::ChoicesNotFound;
      qsizetype end = text.indexOf(close, start);
      if (end < 0) return ScrambleResult::ChoicesNotFound;
      end += close.size();
      if (i > 1) between[size_t(i - 1)] = text.mid(pos, start - pos);
      segments[size_t(i)] = text.mid(start, end - start);
      pos = end;
    }
    between[size_t(n)] = text.mid(pos);
  } else {
    qsizetype pos = findLabel(text, u'A', 0);
    if (pos < 0) return ScrambleResult::ChoicesNotFound;
    head = text.left(pos);
    for (int i = 1; i < n; ++i) {
      const qsizetype next = findLabel(text, QChar(u'A' + i), pos);
      if (next < 0) return ScrambleResult::ChoicesNotFound;
      segments[size_t(i)] = text.mid(pos, next - pos);
      pos = next;
    }
    segments[size_t(n)] = text.mid(pos);
  }

  std::vector<QString> placed(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) {
    const QChar own(u'A' + i - 1);
    const int p = int(order.indexOf(own)) + 1;
    QString segment = segments[size_t(i)];
    const qsizetype label = findLabel(segment, own, 0);
    if (label < 0) return ScrambleResult::ChoicesNotFound;
    segment[label] = QChar(u'A' + p - 1);
    placed[size_t(p)] = std::move(segment);
  }
  QString result = head;
  for (int p = 1; p <= n; ++p) result += placed[size_t(p)] + between[size_t(p)];
  text = result;
  return ScrambleResult::Reordered;
}
