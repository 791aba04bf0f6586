#include "exam/classlist.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "common/access.h"
#include "common/currentfolder.h"
#include "common/linereader.h"
#include "common/messages.h"
#include "common/spreadsheettext.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "common/workspace.h"
#include "exam/datloader.h"

void ClassList::clear() {
  for (int i = 1; i <= ClassListCount && i <= kMaxClassListEntries; ++i) {
    ClassListIds[size_t(i)].clear();
    ClassListEmails[size_t(i)].clear();
  }
  ClassListCount = 0;
  Utf8 = false;
}

namespace {

// A class list is never more than a few hundred kilobytes; a longer line is
// not one of ours.
constexpr qint64 kMaxClassLine = 1 << 20;
constexpr int kColHeaderLines = 212;
constexpr int kMaxListed = 80;

const QString kCapacity = QStringLiteral("...exceeds validation capacity");

// Why a read stopped; Ok while it goes on.
struct ReadFailure {};

// How the bytes of a list are text: spreadsheets save lists in UTF-8 (often
// behind a byte-order mark), the institution's systems one byte a
// character. A list is UTF-8 only when all of it is, with at least one
// character beyond ASCII; any other stays Latin-1, as it always was.
enum class Coding { Latin1, Utf8 };

// What the bytes seen so far say; `seen` adds the next piece (pieces are
// split at line ends, never inside a character).
class CodingGuess {
 public:
  void seen(QByteArrayView bytes) {
    if (!m_valid) return;
    if (!bytes.isValidUtf8()) m_valid = false;
    for (char c : bytes) m_wide = m_wide || uchar(c) >= 0x80;
  }
  Coding coding() const { return m_valid && m_wide ? Coding::Utf8 : Coding::Latin1; }

 private:
  bool m_valid = true, m_wide = false;
};

QString decoded(QByteArrayView bytes, Coding coding) {
  return coding == Coding::Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

QByteArrayView withoutByteOrderMark(QByteArrayView bytes) {
  return bytes.startsWith(kByteOrderMark) ? bytes.sliced(kByteOrderMark.size()) : bytes;
}

class Lines {
 public:
  Lines() : m_in(kMaxClassLine) {}
  // Opens the file and reads it through once to tell its coding.
  ClassListRead open(const QString& path) {
    if (!m_in.open(path)) return readRefused(path) ? ClassListRead::Locked : ClassListRead::NotRecognized;
    CodingGuess guess;
    QByteArrayView line;
    bool whole = true;  // a line too long to be a list's is not looked at
    while (whole && m_in.readLineView(line)) {
      whole = !m_in.overlong();
      guess.seen(line);  // a byte-order mark counts as UTF-8
    }
    if (m_in.error() || !m_in.rewind()) throw ReadFailure{};
    m_coding = whole ? guess.coding() : Coding::Latin1;
    return ClassListRead::Ok;
  }
  Coding coding() const { return m_coding; }
  // The next line; false at the end of the file. A read error or an overlong
  // line makes the file unusable.
  bool next(QString& line) {
    QByteArrayView bytes;
    if (!m_in.readLineView(bytes)) {
      if (m_in.error()) throw ReadFailure{};
      return false;
    }
    if (m_in.overlong()) throw ReadFailure{};
    if (m_first) bytes = withoutByteOrderMark(bytes);
    m_first = false;
    line = decoded(bytes, m_coding);
    return true;
  }
  QString must() {
    QString line;
    if (!next(line)) throw ReadFailure{};
    return line;
  }

 private:
  LineReader m_in;
  Coding m_coding = Coding::Latin1;
  bool m_first = true;
};

void addEntry(ClassList& list, const QString& id, const QString& email) {
  if (list.ClassListCount >= kMaxClassListEntries) throw ReadFailure{};
  ++list.ClassListCount;
  list.ClassListIds[size_t(list.ClassListCount)] = id;
  list.ClassListEmails[size_t(list.ClassListCount)] = email;
}

// A GRV file after its first line.
ClassListRead readGrv(Lines& in, ClassList& list, const ScrambleKey& key, const AccessPinAsker& askPin) {
  QString header = in.must();
  if (!header.contains(QLatin1String("||"))) header = Encrypt(QStringLiteral("D"), header, key).mid(1);
  if (header.isEmpty()) throw ReadFailure{};
  const QStringList fields = header.split(QStringLiteral("||"));
  const bool protectedFile = fields.size() >= 4;

  // Content of a line after the header: in a protected file the first
  // unscrambled character carries no content (it may carry a code character).
  QChar first;
  auto content = [&](const QString& line) {
    if (!protectedFile) return line;
    const QString plain = Encrypt(QStringLiteral("D"), line, key);
    first = plain.isEmpty() ? QChar() : plain[0];
    return plain.mid(1);
  };

  if (protectedFile) {
    const auto lengthA = CInt(Val(fields[2]));
    const auto lengthB = CInt(Val(fields[3]));
    if (!lengthA || !lengthB || *lengthA < 0 || *lengthB < 0 || *lengthA + *lengthB <= 0) throw ReadFailure{};
    while (content(in.must()) != QLatin1String("begin colheaders")) {
    }
    QString codes;
    bool ended = false;
    for (int k = 1; k <= kColHeaderLines; ++k) {
      if (content(in.must()) == QLatin1String("end colheaders")) {
        ended = true;
        break;
      }
      if (k <= *lengthA + *lengthB && !first.isNull()) codes += first;
    }
    if (!ended) throw ReadFailure{};
    const QString codeA = codes.left(*lengthA);
    const QString codeB = *lengthB > 0 ? codes.right(*lengthB) : QString();
    for (;;) {
      const QString& token = list.AccessPinToken;
      if (!token.isEmpty() && (token == codeA || token == codeB)) break;
      const auto pin = askPin ? askPin() : std::nullopt;
      if (!pin) return ClassListRead::Cancelled;
      list.AccessPinToken = Encrypt(QStringLiteral("E"), *pin, key);
    }
  }

  for (;;) {
    const QString line = content(in.must());
    if (line == QLatin1String("eof")) return ClassListRead::Ok;
    if (line != QLatin1String("begin student new7")) continue;
    QString id, email;
    for (int k = 1; k <= 7; ++k) {
      const QString raw = in.must();
      if (k == 3) id = content(raw);
      if (k == 7) email = content(raw);
    }
    addEntry(list, id, email);
  }
}

// Comma-delimited fields as the registrar's files hold them: a comma or a line
// end ends a field, leading blanks are skipped, a field in double quotes loses
// them (anything between the closing quote and the delimiter is dropped), an
// unquoted field loses its trailing blanks.
class FieldReader {
 public:
  FieldReader(QByteArrayView data, Coding coding) : m_d(data), m_coding(coding) {}
  // Skips blank lines; false at the end of the data.
  bool atRecordStart() {
    for (;;) {
      qsizetype p = m_p;
      while (p < m_d.size() && (m_d[p] == ' ' || m_d[p] == '\t')) ++p;
      if (p >= m_d.size()) return false;
      if (m_d[p] != '\r' && m_d[p] != '\n') return true;
      m_p = p;
      skipLineEnd();
    }
  }
  // One field; `ended` tells whether a delimiter (not the end of the data)
  // closed it.
  QString field(bool& ended) {
    while (m_p < m_d.size() && (m_d[m_p] == ' ' || m_d[m_p] == '\t')) ++m_p;
    QByteArray f;
    if (m_p < m_d.size() && m_d[m_p] == '"') {
      ++m_p;
      while (m_p < m_d.size() && m_d[m_p] != '"') f += m_d[m_p++];
      if (m_p < m_d.size()) ++m_p;
      while (m_p < m_d.size() && !isDelimiter(m_d[m_p])) ++m_p;
    } else {
      while (m_p < m_d.size() && !isDelimiter(m_d[m_p])) f += m_d[m_p++];
      while (f.endsWith(' ')) f.chop(1);
    }
    ended = m_p < m_d.size();
    if (ended) {
      if (m_d[m_p] == ',')
        ++m_p;
      else
        skipLineEnd();
    }
    return decoded(f, m_coding);
  }

 private:
  static bool isDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }
  void skipLineEnd() {
    if (m_p < m_d.size() && m_d[m_p] == '\r') ++m_p;
    if (m_p < m_d.size() && m_d[m_p] == '\n') ++m_p;
  }
  QByteArrayView m_d;
  Coding m_coding;
  qsizetype m_p = 0;
};

ClassListRead readRcl(const QString& path, ClassList& list, Coding coding) {
  QFile f;
  if (!openPlainFile(f, path))
    return readRefused(path) ? ClassListRead::Locked : ClassListRead::NotRecognized;
  // At most 2500 records of 14 short fields: a file far beyond that is not a class list.
  if (f.size() > 16 * 1024 * 1024) return ClassListRead::NotRecognized;
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) return ClassListRead::NotRecognized;
  FieldReader in(withoutByteOrderMark(data), coding);
  int records = 0;
  while (in.atRecordStart()) {
    QString fields[15];
    for (int k = 1; k <= 14; ++k) {
      bool ended = false;
      fields[k] = in.field(ended);
      if (!ended && k < 14) throw ReadFailure{};
    }
    if (fields[1] != QLatin1String("09") || fields[2] != QLatin1String("A")) throw ReadFailure{};
    addEntry(list, fields[9], fields[14]);
    ++records;
  }
  return records > 0 ? ClassListRead::Ok : ClassListRead::NotRecognized;
}

// The student number of list position j, or nullopt when its record cannot
// be read.
std::optional<QString> sheetNumber(ExamWorkspace& ws, int j) {
  QString rec;
  if (!ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(j)], rec)) return std::nullopt;
  return col(rec, 1, 9);
}

void hideProgress(ExamWorkspace& ws) {
  PleaseWait(ws, QString(), false, 0, 0);
}
void setProgress(ExamWorkspace& ws, int v) {
  if (ws.ports.progress) ws.ports.progress->setValue(v);
}

const QString kNotRecognized = QStringLiteral("Validation File Not Recognized?") + CrLf +
                               QStringLiteral("Use GRV or Registrar Class List to validate against");

}  // namespace

ClassListRead ReadClassListFile(const QString& path, ClassList& list, const ScrambleKey& scramble,
                                const AccessPinAsker& askPin) {
  list.clear();
  try {
    Lines in;
    const ClassListRead opened = in.open(path);
    if (opened != ClassListRead::Ok) return opened;
    list.Utf8 = in.coding() == Coding::Utf8;
    QString first;
    if (in.next(first) && first.startsWith(QLatin1String("GRV SYSTEM FILE")))
      return readGrv(in, list, scramble, askPin);
    return readRcl(path, list, in.coding());
  } catch (const ReadFailure&) {
    return ClassListRead::NotRecognized;
  }
}

QString UserNameOfAddress(const QString& email) {
  const qsizetype at = email.indexOf(u'@');
  return at > 0 ? email.left(at) : QString();
}

bool IsBadUserName(const QString& name) {
  if (readsAsFormula(QStringView(name))) return true;
  for (QChar c : name)
    if (c == u'"' || c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 160)) return true;
  return false;
}

namespace {

// A user name as a message shows it: control characters in caret form.
QString shownName(const QString& name) {
  QString out;
  for (QChar c : name) {
    if (c.unicode() < 32)
      out += u'^' + QChar(c.unicode() + 64);
    else if (c.unicode() == 127)
      out += QStringLiteral("^?");
    else
      out += c;
  }
  return out;
}

// The loaded sheets' entries whose user names are bad, as a message; empty
// when there are none.
QString badUserNames(ExamWorkspace& ws, const QString& path, const QHash<QString, int>& firstEntry) {
  QString list;
  int count = 0;
  QSet<QString> named;
  for (int j = 0; j < ws.sheets.SheetCount; ++j) {
    const auto number = sheetNumber(ws, j);
    if (!number || named.contains(*number)) continue;
    const int k = firstEntry.value(*number, 0);
    const QString name = k > 0 ? UserNameOfAddress(ws.classList.ClassListEmails[size_t(k)]) : QString();
    if (!IsBadUserName(name)) continue;
    named.insert(*number);
    if (++count > kMaxListed) {
      list += CrLf + kCapacity;
      break;
    }
    list += *number + QStringLiteral("  ") + shownName(name) + CrLf;
  }
  if (count == 0) return QString();
  return QStringLiteral("Bad User Names in ") + path + QStringLiteral(" (never written to a grade file):") +
         CrLf + CrLf + list;
}

}  // namespace

bool AuthorityFileCheck(ExamWorkspace& ws, bool quiet) {
  GeneralMessage(ws, QStringLiteral("When prompted, select an existing GRV or RCL file to validate against"));
  ws.classList.clear();
  if (isDATempty(ws)) return false;
  UnLoadSheet(ws);

  const int count = ws.sheets.SheetCount;
  PleaseWait(ws, QStringLiteral("Checking for Duplicate Student Numbers"), true, 0, count);
  QSet<QString> seen;
  QString repeats;
  int repeatCount = 0;
  for (int j = 0; j < count; ++j) {
    setProgress(ws, j);
    const auto number = sheetNumber(ws, j);
    if (!number) {
      hideProgress(ws);
      return false;
    }
    if (!seen.contains(*number)) {
      seen.insert(*number);
      continue;
    }
    if (++repeatCount > kMaxListed) {
      repeats += CrLf + kCapacity;
      break;
    }
    repeats += *number + CrLf;
  }
  hideProgress(ws);
  if (repeatCount > 0) {
    GeneralMessage(ws, QStringLiteral("Duplicate Exam Sheet Student Numbers Found") + CrLf +
                           QStringLiteral("Authority File Check Skipped") + CrLf +
                           QStringLiteral("Correct Duplicates and Perform Check Again") + CrLf + repeats);
    return false;
  }

  if (!ws.ports.prompter) return false;
  FileDialogRequest req;
  req.startFolder = CurrentDirectory();
  req.initialName = QStringLiteral("*.grv;*.rcl");
  req.filter = QStringLiteral("(*.grv;*.rcl)|*.grv;*.rcl|(*.*)|*.*");
  req.overwritePrompt = false;
  const auto chosen = ws.ports.prompter->openFile(req);
  if (!chosen || chosen->isEmpty() || isUNCpath(ws, *chosen)) return false;
  const QString path = inCurrentFolder(*chosen);

  const ClassListRead read = ReadClassListFile(path, ws.classList, LoadScrambleKey(ws.ports.settings),
                                               [&] { return AskAccessPin(ws); });
  switch (read) {
    case ClassListRead::Ok:
      break;
    case ClassListRead::Locked:
      GeneralMessage(ws, QStringLiteral("File Currently Locked by Another Application?"));
      return false;
    case ClassListRead::Cancelled:
      GeneralMessage(ws, QStringLiteral("Unable to Complete Validation"));
      return false;
    case ClassListRead::NotRecognized:
      GeneralMessage(ws, kNotRecognized);
      return false;
  }

  PleaseWait(ws, QStringLiteral("Validating against ") + path, true, 0, count);
  QHash<QString, int> ids;  // the first entry of each number
  for (int i = ws.classList.ClassListCount; i >= 1; --i) ids.insert(ws.classList.ClassListIds[size_t(i)], i);
  QString misses;
  int missCount = 0;
  for (int j = 0; j < count; ++j) {
    setProgress(ws, j);
    const auto number = sheetNumber(ws, j);
    if (!number) {
      hideProgress(ws);
      GeneralMessage(ws, kNotRecognized);
      return false;
    }
    if (ids.contains(*number)) continue;
    if (++missCount > kMaxListed) {
      misses += CrLf + kCapacity;
      break;
    }
    if (missCount > 1 && (missCount - 1) % 6 == 0) misses += CrLf;
    misses += *number + QStringLiteral("  ");
  }
  hideProgress(ws);

  if (missCount == 0) {
    if (const QString bad = badUserNames(ws, path, ids); !bad.isEmpty()) GeneralMessage(ws, bad);
    if (!quiet) GeneralMessage(ws, QStringLiteral("All Exam Sheet Student Numbers Validate with ") + path);
    return true;
  }
  GeneralMessage(ws, QStringLiteral("Exam Sheet Student Numbers which do not validate with ") + path + CrLf +
                         CrLf + misses);
  return false;
}

void ValidateSNClick(ExamWorkspace& ws) {
  AuthorityFileCheck(ws, false);
}
