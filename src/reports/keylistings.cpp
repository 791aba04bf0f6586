#include "reports/keylistings.h"

#include <algorithm>
#include <array>

#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/optiongrid.h"
#include "exam/optionspreview.h"
#include "reports/printing.h"

namespace {

// One listed row of a code: the tag after the question number, and the
// cells that follow it when the question has an answer.
struct KeyRow {
  QString tag;
  QString answer;  // empty: the question is off and has no further cells
  QString weight;
  bool alternates = false;
  std::array<QString, 4> alts;
};

// Where a listing goes: its HTML tables or its printed pages.
class KeyWriter {
 public:
  virtual ~KeyWriter() = default;
  virtual void codeHead(const QString& code) = 0;
  virtual void row(int q, const KeyRow& r) = 0;
  virtual void codeEnd() {}
  virtual void codeVisited() {}
};

QString codeText(int m) {
  return formatPattern(111 * m, QStringLiteral("00#"));
}

bool questionMapped(const MarkingOptions& o) {
  return o.Mapping == 2 || o.Mapping == 3;
}

// The master answer of question p: Standard its column trimmed, Extended
// the letters of its block; empty when unkeyed or p is no question.
QString masterAnswer(const ExamWorkspace& ws, int p) {
  if (p < 1 || p > std::min(ws.options.QuestionCount, kMaxQuestionsStandard)) return QString();
  const QString& key = ws.keys.AnswerKeys[1];
  if (ws.options.standard()) return trimBlanks(col(key, 25 + p, 1));
  return CollapseAlterans(col(key, 26 + 20 * (p - 1), 20));
}

// The master text of question q untrimmed: one column or a 20-column block.
QString masterText(const ExamWorkspace& ws, int q) {
  const QString& key = ws.keys.AnswerKeys[1];
  if (ws.options.standard()) return col(key, 25 + q, 1);
  return col(key, 26 + 20 * (q - 1), 20);
}

KeyRow keyRow(const ExamWorkspace& ws, int q, int m) {
  const MarkingOptions& o = ws.options;
  const bool byChoice = m > 0 && choiceMappingOn(o);
  int p = q;
  if (m > 0 && questionMapped(o)) p = mapNumber(QStringView(mappingTable(ws)->at(q, m)));
  // A map cell that names no question of this exam leaves the place unkeyed,
  // as it does when the version keys are built.
  const bool validSource = p >= 1 && p <= std::min(o.QuestionCount, kMaxQuestionsStandard);

  KeyRow r;
  if (o.BonusQuestions == 2)
    r.tag = QStringLiteral(" ") + (validSource ? o.BonusMarks[size_t(p)] : QString());
  r.answer = byChoice ? trimBlanks(CHalter(ws, masterText(ws, q), q, m)) : masterAnswer(ws, p);
  if (r.answer.isEmpty()) {
    r.tag = QStringLiteral(" off");
    return r;
  }
  r.weight = o.Weights == 1 ? QStringLiteral("1.0") : signedForm(o.CustomWeightValues[size_t(p)]);
  r.alternates = o.Alternates == 2;
  if (r.alternates) {
    for (int i = 1; i <= 4; ++i)
      r.alts[size_t(i - 1)] = byChoice ? CHalter(ws, o.AlternateAnswers[size_t(q)][size_t(i)], q, m)
                                       : o.AlternateAnswers[size_t(p)][size_t(i)];
  }
  return r;
}

void listKeys(ExamWorkspace& ws, int which, KeyWriter& out) {
  const MarkingOptions& o = ws.options;
  const int n = std::min(o.QuestionCount, o.maxQuestions());
  for (int m = 0; m <= 9; ++m) {
    if (which >= 0 && which != m) {
      out.codeVisited();
      continue;
    }
    if (m > 0 && o.Mapping == 1) return;
    if (m > 0) {
      const MapTable* map = mappingTable(ws);
      if (!map || trimBlanks(map->at(1, m)).isEmpty()) {
        out.codeVisited();
        continue;
      }
    }
    out.codeHead(codeText(m));
    for (int q = 1; q <= n; ++q) out.row(q, keyRow(ws, q, m));
    out.codeEnd();
    out.codeVisited();
  }
}

class HtmlKeyWriter : public KeyWriter {
 public:
  explicit HtmlKeyWriter(QByteArray& out) : m_out(out) {}
  void codeHead(const QString& code) override {
    line(QStringLiteral("<p><h2>Answer Key for Exam Code ") + code + QStringLiteral("<br>"));
    line(QStringLiteral("<table border=all cols=7 width=60%><colw col=1-7 width=1.0>"));
    line(
        QStringLiteral("<tr><td><b>Question</b><td><b>Answer</b><td><b>Weight</b><td><b>Alternate</b>"
                       "<td><b>Alternate</b><td><b>Alternate</b><td><b>Alternate</b></tr>"));
  }
  void row(int q, const KeyRow& r) override {
    // Made in the one buffer: the listings of a post-it run repeat for every
    // student's page. Keys, bonus marks and alternates come from the file:
    // shown as text.
    m_out.append("<tr><td>");
    appendPlain(signedForm(q));
    appendText(r.tag);
    if (!r.answer.isEmpty()) {
      m_out.append("<td>");
      appendText(r.answer);
      m_out.append("<td>");
      appendPlain(r.weight);
      if (r.alternates)
        for (const QString& a : r.alts) {
          m_out.append("<td>");
          appendText(a);
        }
    }
    m_out.append("</tr>\r\n");
  }
  void codeEnd() override { line(QStringLiteral("</table>")); }

 private:
  void line(const QString& s) {
    m_out += s.toLatin1();
    m_out += "\r\n";
  }
  void appendPlain(const QString& s) { m_out += s.toLatin1(); }
  // As htmlText gives it; most texts are letters, digits and blanks alone.
  void appendText(const QString& s) {
    for (QChar c : s) {
      const char16_t u = c.unicode();
      if (u >= 0x80 || u == u'&' || u == u'<' || u == u'>' || u == u'"') {
        m_out += htmlText(s).toLatin1();
        return;
      }
    }
    for (QChar c : s) m_out.append(char(c.unicode()));
  }
  QByteArray& m_out;
};

// The paper listing: a landscape page per code (45 rows a page), the
// columns of the option preview's first eight columns at their print widths.
class PaperKeyWriter : public KeyWriter {
 public:
  PaperKeyWriter(ExamWorkspace& ws, PrintJob& job, int& progress)
      : m_ws(ws), m_job(job), m_progress(progress) {
    const OptionGridEditor& g = ws.grid;
    int s = printRound((ws.common.PrintWideChars - g.OptionTableWidth) / 2.0);
    for (int c = 0; c < 8; ++c) {
      const int w = g.OptionColWidths[size_t(c)];
      m_shown[size_t(c)] = w > 0;
      m_start[size_t(c)] = s;
      if (w > 0) m_heads[size_t(c)] = GetGridCell(ws, 0, c);
      s += std::max(w, 0);
    }
  }
  void codeHead(const QString& code) override {
    m_code = code;
    pageHead();
  }
  void row(int q, const KeyRow& r) override {
    if (!m_job.ok()) return;
    if (m_rows == 45) pageHead();
    PrintTarget& p = m_job.page();
    cell(p, 0, FX(QString::number(q), 3) + r.tag);
    if (!r.answer.isEmpty()) {
      cell(p, 1, r.answer);
      cell(p, m_ws.options.Weights == 1 ? 2 : 3, r.weight);
      if (r.alternates)
        for (int i = 0; i < 4; ++i) cell(p, 4 + i, r.alts[size_t(i)]);
    }
    p.endLine();
    ++m_rows;
  }
  void codeVisited() override { m_job.progress(++m_progress); }

 private:
  // A column of width 0 is left out, and so is its text.
  void cell(PrintTarget& p, int c, const QString& text) {
    if (m_shown[size_t(c)] && !text.isEmpty()) printAt(m_ws, p, m_start[size_t(c)], text);
  }
  void pageHead() {
    PrintTarget& p = m_job.page();
    p.newPage();
    PageHead head;
    head.leadingEmptyLine = false;
    head.dateColumn = 3;
    head.pageColumn = 123;
    head.title = m_ws.options.ExamTitleText;
    head.centreColumn = 65;
    head.emptyLinesAfter = 1;
    head.boldAfterTitle = true;
    printPageHead(m_ws, p, head);
    printAt(m_ws, p, 60, QStringLiteral("Exam Code ") + m_code);
    p.endLine();
    p.endLine();
    for (int c = 0; c < 8; ++c) cell(p, c, m_heads[size_t(c)]);
    p.endLine();
    p.setBold(false);
    m_rows = 0;
  }

  ExamWorkspace& m_ws;
  PrintJob& m_job;
  int& m_progress;
  QString m_code;
  std::array<int, 8> m_start{};
  std::array<bool, 8> m_shown{};
  std::array<QString, 8> m_heads;
  int m_rows = 0;
};

// Preparation of both listings, once the print pass has run: a heading at
// least as wide as its column widens it, and the table width counts
// columns 0 to 6 only (the fourth alternate column stays out of it).
void adjustKeyColumns(ExamWorkspace& ws) {
  OptionGridEditor& g = ws.grid;
  g.OptionTableWidth = 0;
  for (int c = 0; c <= 6; ++c) {
    int& w = g.OptionColWidths[size_t(c)];
    if (w <= 0) continue;
    const int head = int(GetGridCell(ws, 0, c).size());
    if (head >= w) w = head + 2;
    g.OptionTableWidth += w;
  }
}

}  // namespace

QString CHalter(const ExamWorkspace& ws, const QString& text, int q, int m) {
  const MarkingOptions& o = ws.options;
  const MapTable& table = o.Mapping == 4 ? o.CustomChoiceMap : o.PresetMap;
  const QString map = q >= 1 && q <= 180 && m >= 1 && m <= 9 ? table.at(q, m) : QString();
  if (o.standard()) {
    if (trimBlanks(text).isEmpty()) return QStringLiteral(" ");
    const int k = int(map.indexOf(text[0])) + 1;
    if (k < 1 || k > 5) return QStringLiteral(" ");
    return QChar(char16_t(64 + k)) + text.mid(1);
  }
  QString letters = ws.current.BlankExtendedAnswer.size() == 20 ? ws.current.BlankExtendedAnswer
                                                                : QString(20, QLatin1Char(' '));
  const qsizetype bracket = text.indexOf(QLatin1Char('('));
  const QString tail = bracket < 0 ? QString() : text.mid(bracket);
  for (QChar ch : text) {
    const int k = int(map.indexOf(ch)) + 1;
    if (k >= 1 && k <= 20) letters[k - 1] = QChar(char16_t(64 + k));
  }
  return CollapseAlterans(letters) + tail;
}

OptionGridPrintPass::OptionGridPrintPass(ExamWorkspace& ws) : m_ws(ws) {
  if (ws.grid.Frame3.visible) {
    m_saved = std::make_unique<OptionGridEditor>(ws.grid);
    m_savedMode = ws.common.GridMode;
  }
  ws.common.GridMode = QStringLiteral("printoptions");
  DisplayOptions_Click(ws);
}

OptionGridPrintPass::~OptionGridPrintPass() {
  if (!m_saved) return;
  const quint64 rev = m_ws.grid.Grid1.rev;
  m_ws.grid = *m_saved;
  m_ws.grid.Grid1.rev = std::max(rev, m_saved->Grid1.rev) + 1;  // the widget refills its copy
  m_ws.common.GridMode = m_savedMode;
}

void AnswerKeyTable(ExamWorkspace& ws, int which, QByteArray& out) {
  if (ws.keys.AnswerKeys[1].isEmpty()) return;
  OptionGridPrintPass pass(ws);
  adjustKeyColumns(ws);
  HtmlKeyWriter writer(out);
  listKeys(ws, which, writer);
}

void AnswerKeyListing(ExamWorkspace& ws, PrintJob& job, int which, int& progress) {
  if (ws.keys.AnswerKeys[1].isEmpty()) return;
  OptionGridPrintPass pass(ws);
  adjustKeyColumns(ws);
  PaperKeyWriter writer(ws, job, progress);
  listKeys(ws, which, writer);
}

void PAPERorHTMLanskeys(ExamWorkspace& ws, const QString& request, int which, QByteArray& html) {
  if (request == QLatin1String("html")) AnswerKeyTable(ws, which, html);
}

void PAPERorHTMLanskeys(ExamWorkspace& ws, const QString& request, int which, PrintJob& job, int& progress) {
  if (request == QLatin1String("paper")) AnswerKeyListing(ws, job, which, progress);
}
