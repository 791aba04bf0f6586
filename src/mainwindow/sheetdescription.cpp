/*
 * Builds text descriptions of the sheet view: the name of each page, a page summary, and one line
 * for each clickable bubble. The front page summary gives the sheet's identity and score; the back
 * page gives its range of questions. bubbleText turns a bubble's index into either an
 * identity-block digit or an answer cell, using the tables in ws.main.lookup. An answer bubble
 * tells whether it is marked and, for a marked one, whether it is right or wrong from
 * ws.score.AnswerStatus. In view 2, the master key, identity fields and outcomes are left out.
 */
#include "mainwindow/sheetdescription.h"

#include <QStringList>
#include <algorithm>

#include "common/textutil.h"
#include "common/workspace.h"
#include "exam/answerkeys.h"

namespace {

// With Standard sheets, question q sits in column 25 + q of the record.
constexpr int kHeadColumns = 25;  // record columns before the first answer

bool masterKeyView(const ExamWorkspace& ws) {
  return ws.main.view == 2;
}

// The letters marked for question q: Standard one character (blank when
// none), Extended the marked letters of its 20-character slot.
QString marks(const ExamWorkspace& ws, const QString& record, int q) {
  // Standard uses one column per question. Extended gives question q the 20 columns from 26 + 20(q
  // - 1), and a non-blank column k stands for the letter 'A' + k. For example, a mark in the third
  // column of question 2's slot (columns 46 to 65) gives "C".
  if (ws.options.standard()) {
    const QString c = col(record, kHeadColumns + q, 1);
    return c == QLatin1String(" ") ? QString() : c;
  }
  const QString slot = col(record, kHeadColumns + 20 * (q - 1) + 1, 20);
  QString letters;
  for (int k = 0; k < 20; ++k)
    if (slot.at(k) != QLatin1Char(' ')) letters += QChar(QLatin1Char('A').unicode() + k);
  return letters;
}

// Questions drawn on a page: the front page holds 1-60 (Standard) or 1-15
// (Extended), the back page the rest.
std::pair<int, int> pageQuestions(const ExamWorkspace& ws, int page) {
  const int split = ws.options.standard() ? 60 : 15;
  // The question count is clamped to 0..maxQuestions. For example, a Standard sheet with 45
  // questions gives 1-45 on the front and 61-45 on the back, which sheetPageDescription treats as
  // empty.
  const int last = std::clamp(ws.options.QuestionCount, 0, ws.options.maxQuestions());
  return page == 0 ? std::pair{1, std::min(split, last)} : std::pair{split + 1, last};
}

// The outcome of question q as marked: ", right", ", wrong (key A)", or
// nothing (the key, a blank answer, a question not marked).
QString outcome(const ExamWorkspace& ws, int q) {
  // AnswerStatus is indexed by question number: 1 gives ", right", 2 gives ", wrong" with the key,
  // and any other value gives nothing.
  if (masterKeyView(ws) || q < 1 || size_t(q) >= ws.score.AnswerStatus.size()) return QString();
  const int status = ws.score.AnswerStatus[size_t(q)];
  if (status == 1) return QStringLiteral(", right");
  if (status != 2) return QString();
  QString sheetKey;
  int version = 0;
  // The expected letters come from the key that GetAnswerKey picks for this sheet; the version it
  // returns is not used here.
  GetAnswerKey(ws, ws.current.CurrentRecord, sheetKey, version);
  const QString expected = marks(ws, sheetKey, q);
  return QStringLiteral(", wrong") +
         (expected.isEmpty() ? QString() : QStringLiteral(" (key ") + expected + QLatin1Char(')'));
}

QString markedText(bool marked) {
  return marked ? QStringLiteral(", marked") : QStringLiteral(", not marked");
}

// A digit bubble of an identity block: column c (from 1) of `field`, digit
// row r (from 1).
BubbleText digitBubble(const ExamWorkspace& ws, const char* block, const QString& field, int c, int r) {
  // The DigitValue table gives the digit printed at column c, row r. The bubble counts as marked
  // when the field's c-th character is that digit, and a field shorter than c is unmarked.
  const int digit = ws.main.lookup.DigitValue[size_t(c)][size_t(r)];
  BubbleText t;
  t.marked = c <= field.size() && field.at(c - 1) == QChar(u'0' + digit);
  t.name =
      QString::fromLatin1(block) + QStringLiteral(" digit %1, %2").arg(c).arg(digit) + markedText(t.marked);
  return t;
}

BubbleText answerBubble(const ExamWorkspace& ws, int page, int column, int row) {
  const SheetLookupTables& t = ws.main.lookup;
  // For Extended sheets, the question comes from ExtBlockOffset, looked up by (f - 1) / 15 clamped
  // to 0..11, and the letter is the column number itself ('@' + 1 is 'A').
  const int f = t.CellQuestion[size_t(column)][size_t(row)] - (page == 0 ? 120 : 0);
  int q = f;
  QChar letter(u'@' + t.ColumnChoice[size_t(column)]);
  if (!ws.options.standard()) {
    q = f - t.ExtBlockOffset[size_t(std::clamp((f - 1) / 15, 0, 11))];
    letter = QChar(u'@' + column);
  }
  BubbleText b;
  b.name = QStringLiteral("Question %1, %2").arg(q).arg(letter);
  // A cell outside the exam's questions is named as "not used" and is never marked.
  if (q < 1 || q > ws.options.QuestionCount || q > ws.options.maxQuestions()) {
    b.name += QStringLiteral(", not used");
    return b;
  }
  b.marked = marks(ws, ws.current.CurrentRecord, q).contains(letter);
  b.name += markedText(b.marked);
  if (b.marked) b.name += outcome(ws, q);
  return b;
}

QString identity(const ExamWorkspace& ws) {
  const MainWindowState& m = ws.main;
  if (masterKeyView(ws))
    return QStringLiteral("Master answer key, %1 questions.").arg(ws.options.QuestionCount);
  if (ws.sheets.SheetCount < 0) return QStringLiteral("Blank sheet, no sheets listed.");
  QStringList parts;
  parts << QStringLiteral("Student number ") + trimBlanks(m.SheetStudentNo);
  const ListModel& serials = ws.sheets.Combo1[1];
  const int position = ws.sheets.Combo1[0].index;
  // The serial appears only when the second list has a valid selection.
  if (serials.index >= 0 && serials.index < serials.count())
    parts << QStringLiteral("serial ") + trimBlanks(serials.items[serials.index]);
  parts << QStringLiteral("section ") + m.SheetSection;
  parts << QStringLiteral("exam code ") + m.SheetExamCode;
  // The flag is read at the position selected in the first list, and only a value of 1 counts as
  // flagged.
  const bool flagged = position >= 0 && size_t(position) < ws.sheets.SheetFlags.size() &&
                       ws.sheets.SheetFlags[size_t(position)] == 1;
  parts << (flagged ? QStringLiteral("flagged") : QStringLiteral("not flagged"));
  return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString score(const ExamWorkspace& ws) {
  const SheetScore& s = ws.score;
  return QStringLiteral("Number correct %1, number incorrect %2, score %3, %4 %.")
      .arg(s.NumCorrect)
      .arg(s.NumIncorrect)
      .arg(trimBlanks(formatPattern(s.RawScore, QStringLiteral("##0.00"))),
           trimBlanks(formatPattern(s.GradePercent, QStringLiteral("##0.0"))));
}

}  // namespace

QString sheetPageName(const ExamWorkspace& ws, int page) {
  return (masterKeyView(ws) ? QStringLiteral("Master answer key, ") : QStringLiteral("Scan sheet, ")) +
         (page == 1 ? QStringLiteral("back page") : QStringLiteral("front page"));
}

QString sheetPageDescription(const ExamWorkspace& ws, int page) {
  if (page == 0) {
    QStringList parts{identity(ws)};
    // The score appears only for a student sheet while sheets are listed.
    if (!masterKeyView(ws) && ws.sheets.SheetCount >= 0) parts << score(ws);
    return parts.join(QLatin1Char(' '));
  }
  const auto [first, last] = pageQuestions(ws, page);
  // A page with no questions gets an empty description.
  if (last < first) return QString();
  return QStringLiteral("Questions %1 to %2.").arg(first).arg(last);
}

BubbleText bubbleText(const ExamWorkspace& ws, int page, size_t spot) {
  const MainWindowState& m = ws.main;
  // The identity blocks come first on a student sheet's front page, each
  // digit row left to right, then the answer rows; as clickableBubbles
  // lists them.
  if (page == 0 && !masterKeyView(ws)) {
    struct Block {
      const char* name;
      const QString* field;
      size_t columns, rows;
    };
    const QString none;
    const Block blocks[] = {{"Student number", &m.SheetStudentNo, 9, 10},
                            {"Section", &m.SheetSection, 3, 10},
                            {"Exam code", &m.SheetExamCode, 3, 10},
                            {"Answer sheet", &none, 5, 1}};
    for (const Block& b : blocks) {
      // The blocks take 90, 30, 30 and 5 spots, 155 in all before the answers. For example, spot
      // 95 is spot 5 of Section: column 5 % 3 + 1 = 3, row 5 / 3 + 1 = 2.
      if (spot < b.columns * b.rows) {
        if (b.rows == 1)
          return {QStringLiteral("%1 bubble %2").arg(QLatin1String(b.name)).arg(spot + 1), false};
        return digitBubble(ws, b.name, *b.field, int(spot % b.columns) + 1, int(spot / b.columns) + 1);
      }
      spot -= b.columns * b.rows;
    }
  }
  // Answer cells come 20 to a row. The front page's answer rows start at 16 and the back page's at
  // 1, and a row past 30 gives an empty text. For example, the first answer spot on the front page
  // is row 16, column 1.
  const int row = int(spot / 20) + (page == 0 ? 16 : 1);
  if (row > 30) return {};
  return answerBubble(ws, page, int(spot % 20) + 1, row);
}
