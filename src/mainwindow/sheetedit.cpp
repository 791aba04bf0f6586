/*
 * Turns a click on the drawn sheet into an edit of the current record. Picture1MouseMove keeps the
 * last pointer position. Picture1Click checks that there is a record or key to edit, then sends
 * that position to editAnswer, or to editIdentity when it lies above row 16 of the front page.
 * Both find the bubble with findSpan over the geometry's spans, write the letter or digit into
 * ws.current.CurrentRecord and redraw through the sheetview calls. In the key view the edited
 * record is then copied into the master key, and everything built from the key is rebuilt.
 */
#include "mainwindow/sheetedit.h"

#include <algorithm>
#include <limits>

#include "common/messages.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"

namespace {

int wholeTwips(double v) {
  const auto r = roundHalfEven(v);
  if (!r) return 0;
  return int(std::clamp<int64_t>(*r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Returns the first index 1..count whose closed span [lo, hi] holds v, or 0 when none does;
// element 0 is never read.
template <size_t N>
int findSpan(const std::array<int, N>& lo, const std::array<int, N>& hi, int count, int v) {
  for (int i = 1; i <= count; ++i)
    if (lo[size_t(i)] <= v && v <= hi[size_t(i)]) return i;
  return 0;
}

bool isKeySheet(const ExamWorkspace& ws) {
  return ws.main.SheetStudentNo == kKeyStudentNumber;
}

void raiseEditFlags(ExamWorkspace& ws) {
  ws.common.DatModified = true;
  ws.common.SheetEdited = true;
  ws.common.StatsStale = true;
}

// The edited answers replace those of the master key, which keeps the head
// it is stored with (blank exam code and sheet digit), not the one the key
// view shows; everything built from the key follows.
void adoptEditedKey(ExamWorkspace& ws) {
  // A key of another size, such as an empty one, is first replaced whole, with its exam code and
  // flag blanked; after that only the part behind the head is copied.
  QString& key = ws.keys.AnswerKeys[1];
  const QString& edited = ws.current.CurrentRecord;
  if (key.size() != edited.size()) {
    key = edited;
    setCol(key, sheetcols::kExamCode, QString(sheetcols::kExamCodeLength, QLatin1Char(' ')));
    setCol(key, sheetcols::kFlag, QStringLiteral(" "));
  }
  key.replace(sheetcols::kHeadLength, edited.size() - sheetcols::kHeadLength,
              edited.mid(sheetcols::kHeadLength));
  // The offsets come first, then the version keys built from them, then the perfect score, and
  // last the marking against the new key.
  BuildOffQues(ws);
  if (const MapTable* map = mappingTable(ws)) BuildAnskeys(ws, *map);
  CalcPerfect(ws);
  MarkSheet(ws, false);
}

void editAnswer(ExamWorkspace& ws, int page, int x, int y) {
  const SheetGeometry& g = ws.main.geometry;
  const SheetLookupTables& t = ws.main.lookup;
  const int i = findSpan(g.ColumnLeft, g.ColumnRight, 20, x);
  const int j = findSpan(g.RowTop, g.RowBottom, 30, y);
  if (i == 0 || j == 0) return;
  // CellQuestion uses back-page numbering, so the front page subtracts 120: column 7, row 18 holds
  // 121 + 15 + 2 = 138, giving f = 18, while front rows 1..15 drop below 1.
  const int f = t.CellQuestion[size_t(i)][size_t(j)] - (page == 0 ? 120 : 0);
  if (f < 1) return;  // an upper front-page row: the identity area's, never a question

  QString& rec = ws.current.CurrentRecord;
  const bool key = isKeySheet(ws);
  const int n = ws.options.QuestionCount;
  if (ws.options.standard()) {
    const int q = f;
    const int choice = t.ColumnChoice[size_t(i)];
    // The column's place in its group of five is the choice: column 7 is choice 2, and letter '@'
    // + 2 is 'B'.
    const QChar letter(u'@' + choice);
    if (q > n || q > kMaxQuestionsStandard) return;
    const int column = sheetcols::kHeadLength + q;
    // Clicking the recorded letter clears it and any other letter replaces it; the redrawn row is
    // highlighted when it is left blank.
    const bool cleared = col(rec, column, 1)[0] == letter;
    setCol(rec, column, cleared ? QStringLiteral(" ") : QString(letter));
    if (!key) MarkSheet(ws, false);
    PrintBubbleRow(ws, q, cleared ? 0 : choice, cleared);
  } else {
    // Each Extended question fills a whole row, so every 15-value block of f is shifted back by
    // its offset: f = 18 is block 1, question 3; f = 130 is block 8, offset 90, question 40.
    const int block = (f - 1) / 15;
    if (block > 11) return;
    const int q = f - t.ExtBlockOffset[size_t(block)];
    if (q < 1 || q > n || q > kMaxQuestionsExtended) return;
    // The column is the letter, A..T, and each column toggles on its own, so a row can hold
    // several letters.
    const QChar letter(u'@' + i);
    const int column = extendedQuestionColumn(q) + i - 1;
    setCol(rec, column, col(rec, column, 1)[0] == u' ' ? QString(letter) : QStringLiteral(" "));
    if (!key) MarkSheet(ws, false);
    QString sheetKey;
    int version = 0;
    GetAnswerKey(ws, rec, sheetKey, version);
    const QString slot = col(rec, extendedQuestionColumn(q), sheetcols::kExtendedWidth);
    const bool invalid = trimBlanks(slot).isEmpty() || (!key && MultipleMark20(q, slot, sheetKey));
    PrintBubbleRow(ws, q, 0, invalid);
  }
  if (key) adoptEditedKey(ws);
  raiseEditFlags(ws);
}

// Digit row under y, or 0.
int digitRow(const SheetGeometry& g, int y) {
  return findSpan(g.DigitRowTop, g.DigitRowBottom, 10, y);
}

QChar digitAt(const ExamWorkspace& ws, int column, int row) {
  // DigitValue is row − 1, so digit row 4 gives '3'.
  return QChar(u'0' + ws.main.lookup.DigitValue[size_t(column)][size_t(row)]);
}

// The field padded to its width, so a digit can be set in any of its columns.
QString fieldOfWidth(const QString& s, int width) {
  return col(s, 1, width);
}

void editStudentNumber(ExamWorkspace& ws, int x, int y) {
  const SheetGeometry& g = ws.main.geometry;
  const int i = findSpan(g.StudentNoLeft, g.StudentNoRight, 9, x);
  const int j = digitRow(g, y);
  if (i == 0 || j == 0) return;
  MainWindowState& m = ws.main;
  const QString old = fieldOfWidth(m.SheetStudentNo, sheetcols::kStudentLength);
  QString number = old;
  number[i - 1] = digitAt(ws, i, j);
  // A number equal to the key's reserved number is refused, and the old one is kept.
  if (number == kKeyStudentNumber) {
    m.SheetStudentNo = old;
    GeneralMessage(ws, QStringLiteral("The number 999999999 is reserved for the master answer key"));
    return;
  }
  m.SheetStudentNo = number;
  StudSecCode(ws, kStudentNumberTitle, number, false);
  setCol(ws.current.CurrentRecord, sheetcols::kStudent, number);
  // An unchanged number is still written to the record; only a change renames the list entry,
  // bumps its revision, raises the flags and reselects the sheet.
  if (number == old) return;
  ListModel& list = ws.sheets.Combo1[0];
  const int k = list.index;
  list.items[k] = number;
  ++list.rev;
  raiseEditFlags(ws);
  // Writes the edited sheet back and shows it again.
  selectSheet(ws, k);
}

void editSection(ExamWorkspace& ws, int x, int y) {
  const SheetGeometry& g = ws.main.geometry;
  const int i = findSpan(g.SectionLeft, g.SectionRight, 3, x);
  const int j = digitRow(g, y);
  if (i == 0 || j == 0) return;
  MainWindowState& m = ws.main;
  m.SheetSection = fieldOfWidth(m.SheetSection, sheetcols::kSectionLength);
  m.SheetSection[i - 1] = digitAt(ws, i, j);
  StudSecCode(ws, kSectionTitle, m.SheetSection, sectionNeedsAttention(ws, m.SheetStudentNo, m.SheetSection));
  setCol(ws.current.CurrentRecord, sheetcols::kSection, m.SheetSection);
  raiseEditFlags(ws);
}

void editExamCode(ExamWorkspace& ws, int x, int y) {
  const SheetGeometry& g = ws.main.geometry;
  const int i = findSpan(g.ExamCodeLeft, g.ExamCodeRight, 3, x);
  const int j = digitRow(g, y);
  if (i == 0 || j == 0) return;
  MainWindowState& m = ws.main;
  m.SheetExamCode = fieldOfWidth(m.SheetExamCode, sheetcols::kExamCodeLength);
  m.SheetExamCode[i - 1] = digitAt(ws, i, j);
  StudSecCode(ws, kExamCodeTitle, m.SheetExamCode,
              examCodeNeedsAttention(ws, m.SheetStudentNo, m.SheetExamCode));
  setCol(ws.current.CurrentRecord, sheetcols::kExamCode, m.SheetExamCode);
  raiseEditFlags(ws);
  // Another code may mean another key.
  DisplaySheet(ws, true);
}

void editIdentity(ExamWorkspace& ws, int x, int y) {
  const SheetGeometry& g = ws.main.geometry;
  // The block is picked by the x range that runs from its first column's left edge to its last
  // column's right edge.
  if (g.StudentNoLeft[1] <= x && x <= g.StudentNoRight[9]) {
    editStudentNumber(ws, x, y);
  } else if (g.SectionLeft[1] <= x && x <= g.SectionRight[3]) {
    editSection(ws, x, y);
  } else if (g.ExamCodeLeft[1] <= x && x <= g.ExamCodeRight[3]) {
    editExamCode(ws, x, y);
  } else if (g.SheetNoLeft[1] <= x && x <= g.SheetNoRight[5]) {
    if (findSpan(g.SheetNoLeft, g.SheetNoRight, 5, x) != 0 && digitRow(g, y) == 1)
      GeneralMessage(ws, QStringLiteral("Multi-Sheet Exams are Not Currently Supported"));
  }
}

}  // namespace

void Picture1MouseMove(ExamWorkspace& ws, int, int, int, double x, double y) {
  ws.main.MouseX = wholeTwips(x);
  ws.main.MouseY = wholeTwips(y);
}

void Picture1Click(ExamWorkspace& ws, int index) {
  if (index < 0 || index > 1) return;
  // The key view (view 2) needs only a question count; other views need an open work file and a
  // selected sheet whose record was read.
  const bool keyView = ws.main.view == 2;
  if (keyView) {
    if (ws.options.QuestionCount == 0) return;
  } else {
    if (ws.current.WorkFilePath.isEmpty()) {
      GeneralMessage(ws,
                     QStringLiteral("Use File menu to Open an existing DAT file or create a NewDat file"));
      return;
    }
    if (ws.sheets.SheetCount < 0) return;
    // Only a selected sheet read from the work file has a record to write
    // the edit back to.
    const ListModel& list = ws.sheets.Combo1[0];
    if (list.index < 0 || list.index >= list.count() || ws.current.CurrentRecordNo < 1) return;
  }
  const int x = ws.main.MouseX, y = ws.main.MouseY;
  // The back page holds only answers; on the front page a click must lie below the top of row 16,
  // and above it the key view does nothing.
  if (index == 1 || y > ws.main.geometry.RowTop[16]) {
    editAnswer(ws, index, x, y);
  } else if (!keyView) {
    editIdentity(ws, x, y);
  }
}
