#pragma once
// The Exam Analysis view: switching its five sub-views, the exam-code and
// section selectors, the choice pages of the Extended format, the lists and
// the grid beside the graphs, clicks on the question graphs, and the
// discrimination split. The graphs are drawn through the workspace's hooks.

#include <array>

#include "common/workspace.h"
#include "mainwindow/layout.h"

// Visibility flags in the order Picture2(0..7), List1..List4, Label4(0..6),
// Grid2. HScroll1 shows exactly in the Extended format when Label4(0), (1),
// (4) or (5) is to be shown.
using SubViewFlags = std::array<bool, 20>;
void ViewsOption2(ExamWorkspace& ws, const SubViewFlags& flags);
// The flags of sub-view 0..4.
SubViewFlags subViewFlags(int index);

// Selects sub-view `index` (0 Descriptive .. 4 Discriminater Analysis),
// shows its controls and runs its analysis, which computes only what is
// stale and otherwise leaves the lists and graphs drawn before.
void Option2Click(ExamWorkspace& ws, int index);

// Selects "All Codes" (0), "Code 000" (1) or "Code 111".."Code 999" (2..10);
// while Frame4 shows (exam mapping on) re-marks the sheets of that code.
void Option1Click(ExamWorkspace& ws, int index);
// The Option1 item selected: 0 for all codes, else the code / 111 + 1.
int selectedOption1(const ExamWorkspace& ws);
// After the user chose a Combo2 item: re-marks the chosen section (item 0:
// the whole range) while the section range is on and Frame5 shows.
void Combo2Click(ExamWorkspace& ws);
// HScroll1 moved to `value` (0..3): every item analysis refills for the new
// choice page, the one shown at once and the others when next shown.
void HScroll1Change(ExamWorkspace& ws, int value);

// A student's line chosen in List1: shows that student's scan sheet.
void List1Click(ExamWorkspace& ws);
// The row selected in List2: moves the cursor of graph 4.
void List2Click(ExamWorkspace& ws);
// The row selected in List3: draws that question's choice graph, not while
// the list is being filled or a report prints.
void List3Click(ExamWorkspace& ws);
// The row selected in List4: snaps to the question's first row and moves
// the cursor of graph 7.
void List4Click(ExamWorkspace& ws);
// The user selected a cell of Grid2 (never called for moves made by code):
// graph 5 shows the current row with its cursor at the selected column, and
// the grid is asked to bring the cell into view.
void Grid2CellClick(ExamWorkspace& ws);
// Pointer over Picture2(index) at x twips; kept for indexes 4 to 7.
void Picture2MouseMove(ExamWorkspace& ws, int index, double x);
// Click on Picture2(index): selects the question nearest to the last pointer
// x in the list or grid of graph 4, 5 or 7. Nothing outside the questions.
void Picture2Click(ExamWorkspace& ws, int index);

// Options > "Discriminater Analysis Split = 50%": asks for the upper share
// of the class, 1 to 99 percent; an empty answer changes nothing, a value
// outside the range is refused with a message.
void SetCutPointClick(ExamWorkspace& ws);

// Points Option2Click, List2Click, List3Click and List4Click of the hooks
// at the routines above.
void installAnalysisViewHooks(ExamWorkspace& ws);
