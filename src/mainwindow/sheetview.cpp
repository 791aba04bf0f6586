/*
 * Fills the sheet view from the work file or the master key and decides which fields and answer
 * rows are highlighted. LoadSheet takes the record from recordToShow, splits out the student
 * number, section, exam code and sheet digit, and passes each to StudSecCode. It then calls
 * DisplaySheet, which marks the sheet and draws every answer row with PrintBubbleRow.
 * RefreshScreen clears and reloads in a fixed order.
 */
#include "mainwindow/sheetview.h"

#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"

namespace {

bool hasBadChar(const QString& s) {
  return s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char('?'));
}

bool isKeyNumber(const QString& studentNo) {
  return studentNo == kKeyStudentNumber;
}

// The template of the format in force, built here when the workspace has none yet.
QString blankSheet(const ExamWorkspace& ws) {
  const QString& t = ws.current.BlankSheetTemplate;
  return t.isEmpty() ? BlankSheetTemplateFor(ws.options.format) : t;
}

// The record to show and whether its problems are highlighted.
QString recordToShow(ExamWorkspace& ws, bool& highlight) {
  // Reset first, so any path that shows no work-file record leaves 0, which Picture1Click treats
  // as nothing to edit.
  ws.current.CurrentRecordNo = 0;
  if (ws.main.view == 2) {
    highlight = true;
    const QString& key = ws.keys.AnswerKeys[1];
    const QString& source = key.isEmpty() ? blankSheet(ws) : key;
    // The key's answers, or the blank template's when there is no key, go behind a fixed head.
    return QStringLiteral("999999999|000:000*1[0000]") + source.mid(sheetcols::kHeadLength);
  }
  highlight = false;
  const SheetTable& t = ws.sheets;
  if (t.SheetCount < 0) return blankSheet(ws);
  const int k = t.Combo1[0].index;
  // No sheets, a bad index or a failed read show the blank template without highlights.
  if (k < 0 || k >= t.Combo1[0].count() || k > kMaxSheets) return blankSheet(ws);
  const int recordNo = t.SheetOrder[size_t(k)];
  QString rec;
  if (recordNo < 1 || !ws.workFile.readRecord(recordNo, rec)) return blankSheet(ws);
  ws.current.CurrentRecordNo = recordNo;
  highlight = true;
  return rec;
}

}  // namespace

bool studentNumberNeedsAttention(const QString& studentNo) {
  return hasBadChar(studentNo);
}

bool sectionNeedsAttention(const ExamWorkspace& ws, const QString& studentNo, const QString& section) {
  // The section is checked only when SectionCodes is 2, against the inclusive range
  // SectionCodeMin..SectionCodeMax.
  if (isKeyNumber(studentNo) || ws.options.SectionCodes != 2) return false;
  if (hasBadChar(section)) return true;
  const double v = Val(section);
  return v < ws.options.SectionCodeMin || v > ws.options.SectionCodeMax;
}

bool examCodeNeedsAttention(const ExamWorkspace& ws, const QString& studentNo, const QString& code) {
  if (isKeyNumber(studentNo) || ws.options.Mapping == 1) return false;
  return hasBadChar(code) || !ValidExamCode(ws, code);
}

void PrintBubbleRow(ExamWorkspace& ws, int question, int answer, bool highlight) {
  callHook(ws.hooks.PrintBubbleRow, question, answer, highlight);
}

void StudSecCode(ExamWorkspace& ws, const QString& title, const QString& digits, bool flagged) {
  callHook(ws.hooks.StudSecCode, title, digits, flagged);
}

void LoadSheet(ExamWorkspace& ws) {
  bool highlight = false;
  ws.current.CurrentRecord = recordToShow(ws, highlight);
  const QString& rec = ws.current.CurrentRecord;

  MainWindowState& m = ws.main;
  m.SheetStudentNo = col(rec, sheetcols::kStudent, sheetcols::kStudentLength);
  m.SheetSection = col(rec, sheetcols::kSection, sheetcols::kSectionLength);
  m.SheetExamCode = col(rec, sheetcols::kExamCode, sheetcols::kExamCodeLength);
  QChar digit = col(rec, sheetcols::kFlag, 1)[0];
  // A blank sheet digit counts as 1 and is placed at its own position, so '3' gives "  3  ";
  // anything outside 1..5 leaves all five blank.
  if (digit == QLatin1Char(' ')) digit = QLatin1Char('1');
  m.AnswerSheetMarks = QString(5, QLatin1Char(' '));
  if (digit >= QLatin1Char('1') && digit <= QLatin1Char('5'))
    m.AnswerSheetMarks[digit.unicode() - '1'] = digit;

  StudSecCode(ws, kStudentNumberTitle, m.SheetStudentNo,
              highlight && studentNumberNeedsAttention(m.SheetStudentNo));
  StudSecCode(ws, kSectionTitle, m.SheetSection,
              highlight && sectionNeedsAttention(ws, m.SheetStudentNo, m.SheetSection));
  StudSecCode(ws, kExamCodeTitle, m.SheetExamCode,
              highlight && examCodeNeedsAttention(ws, m.SheetStudentNo, m.SheetExamCode));
  StudSecCode(ws, kAnswerSheetTitle, m.AnswerSheetMarks, false);
  DisplaySheet(ws, highlight);
}

void DisplaySheet(ExamWorkspace& ws, bool highlight) {
  MarkSheet(ws, false);
  const QString& rec = ws.current.CurrentRecord;
  const int n = ws.options.QuestionCount;
  if (ws.options.standard()) {
    for (int q = 1; q <= kMaxQuestionsStandard; ++q) {
      const qsizetype at = qsizetype(sheetcols::kHeadLength + q - 1);
      // Code 65 ('A') is choice 1; a blank, a '?', a place past the record's end or a question
      // above QuestionCount gives 0, and such rows are highlighted when highlighting is on.
      const int code = at < rec.size() ? rec[at].unicode() : ' ';
      int a = code > 64 ? code - 64 : 0;
      if (q > n) a = 0;
      PrintBubbleRow(ws, q, a, highlight && a < 1);
    }
  } else {
    QString key;
    int version = 0;
    GetAnswerKey(ws, rec, key, version);
    for (int q = 1; q <= kMaxQuestionsExtended; ++q) {
      const QString slot = col(rec, extendedQuestionColumn(q), sheetcols::kExtendedWidth);
      // An Extended row is highlighted when it lies beyond the count, is empty, or is reported by
      // MultipleMark20 against the key GetAnswerKey finds for the record.
      const bool invalid = q > n || trimBlanks(slot).isEmpty() || MultipleMark20(q, slot, key);
      PrintBubbleRow(ws, q, 0, highlight && invalid);
    }
  }
  const ListModel& list = ws.sheets.Combo1[0];
  // With no valid selection, Label17 keeps its caption.
  if (list.index >= 0 && list.index < list.count() && list.index <= kMaxSheets)
    ws.main.controls.Label17.caption =
        ws.sheets.SheetFlags[size_t(list.index)] == 1 ? QStringLiteral(" X") : QString();
}

void RefreshScreen(ExamWorkspace& ws) {
  // Clearing also draws the banner; only this routine does either.
  callHook(ws.hooks.ResetSheetPictures);
  UnLoadSheet(ws);
  callHook(ws.hooks.StudentInfo);
  LoadSheet(ws);
  if (ws.main.controls.Frame2.visible) callHook(ws.hooks.DisplayExamStats);
}

void installSheetViewHooks(ExamWorkspace& ws) {
  // The hooks keep a reference to ws, which must outlive them.
  ws.hooks.LoadSheet = [&ws] { LoadSheet(ws); };
  ws.hooks.DisplaySheet = [&ws] { DisplaySheet(ws, true); };
  ws.hooks.RefreshScreen = [&ws] { RefreshScreen(ws); };
}
