#pragma once
// Moving between the listed sheets in the sheet view: the two sheet lists on
// one position, the position counter, Browse Forward and Back, Find Next
// ERROR with its modifier-key filters, the Scan Error Summary, Edit > Find
// and Flip Page. Also what counts as a scan error of a sheet.

#include "common/workspace.h"

// Modifier keys as one sum.
constexpr int kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;

// The counts of one scan-error search.
struct ScanErrorCounts {
  int sheets = 0;  // sheets with at least one error
  int studentNumber = 0;
  int multipleMarks = 0;  // questions
  int blankMarks = 0;     // questions
  int examCode = 0;
  int sectionCode = 0;
};

// Runs the scan-error tests that `filter` allows on one sheet record (0 all,
// 2 student number, 4 section code, 1 exam code, 3 multiple marks only,
// 5 to 7 none) and adds what it finds to `counts`. True when the sheet has
// an error.
bool countScanErrors(const ExamWorkspace& ws, const QString& record, int filter, ScanErrorCounts& counts);
// The summary lines of a search, each ended by CR LF.
QString scanErrorSummary(const ExamWorkspace& ws, const ScanErrorCounts& counts);

// The counter label for the 1-based position n: " 0007 of  0125".
void UpdateCounter(ExamWorkspace& ws, int n);
// Click of Combo1(which): puts the other list on the same position, writes
// the previous sheet back and shows the chosen one (only the position moves
// while a student-number search runs). Nothing without a selected entry.
void Combo1Click(ExamWorkspace& ws, int which);
// Selects position k of Combo1(0) from code and runs its Click, also when k
// is selected already. A position outside the list does nothing.
void selectSheet(ExamWorkspace& ws, int k);

// Browse and search modes: 0 next sheet, 1 previous, 2 next sheet with a scan
// error under `filter`, 3 Scan Error Summary message, 4 next flagged sheet,
// 5 the summary into ws.sheets.LoadSummaryText. With no sheet selected,
// modes 0, 1, 2 and 4 do nothing.
void Command2Common(ExamWorkspace& ws, int mode, int filter);
// MouseDown of a browse button: remembers the modifier sum for its Click.
void Command2MouseDown(ExamWorkspace& ws, int modifiers);
// Click of Command2(index): the mode of that button with the filter of the
// last mouse press.
void Command2Click(ExamWorkspace& ws, int index);
// Edit > "Scan Error Summary".
void ErrorSummary_Click(ExamWorkspace& ws);
// Edit > Find, items 0 to 7.
void FindStudent_Click(ExamWorkspace& ws, int index);
// "Flip Page": shows the other page of the sheet.
void Command1Click(ExamWorkspace& ws);

// A key pressed on Combo1(which) (a Qt::Key value and the modifier sum):
// Up and PageUp move to the previous sheet, Down and PageDown to the next,
// Home and End to the first and last, each through the list's Click. True
// when the key was taken.
bool Combo1KeyDown(ExamWorkspace& ws, int which, int key, int modifiers);
// A key pressed anywhere in the window: F3 finds the next flagged sheet
// while Edit > Find is usable. True when the key was taken.
bool FindKeyDown(ExamWorkspace& ws, int key, int modifiers);

// Points hooks.Combo1Click (the student list), hooks.UpdateCounter and
// hooks.Command2Common (filter 0) at the functions above.
void installNavigationHooks(ExamWorkspace& ws);
