#pragma once
// The sheet picture's logic: which record the sheet view or the key view
// shows, which blocks and rows are highlighted, and in what order the parts
// are drawn. The drawing itself goes through the workspace's hooks
// (PrintBubbleRow, StudSecCode, StudentInfo, ResetSheetPictures), which the
// sheet picture installs.

#include "common/workspace.h"

// Fetches the sheet to show into CurrentRecord (the master key in the key
// view, the blank template while no sheet is listed or selected or its record
// cannot be read, else the selected sheet's work-file record), sets the
// identity fields, draws the four identity blocks and then runs DisplaySheet.
void LoadSheet(ExamWorkspace& ws);
// Marks CurrentRecord (which redraws the score box) and redraws every
// question row; with highlight, rows that need attention get a coloured band.
void DisplaySheet(ExamWorkspace& ws, bool highlight);
// Clears both pages, writes an edited sheet back, draws the banner, the score
// box and the sheet, and the analysis when its frame is shown.
void RefreshScreen(ExamWorkspace& ws);

// The drawing routines as the core calls them.
void PrintBubbleRow(ExamWorkspace& ws, int question, int answer, bool highlight);
void StudSecCode(ExamWorkspace& ws, const QString& title, const QString& digits, bool flagged);

// Whether LoadSheet would flag each identity block of the record in the
// workspace's present state (highlighting on).
bool studentNumberNeedsAttention(const QString& studentNo);
bool sectionNeedsAttention(const ExamWorkspace& ws, const QString& studentNo, const QString& section);
bool examCodeNeedsAttention(const ExamWorkspace& ws, const QString& studentNo, const QString& code);

// Points hooks.LoadSheet, hooks.DisplaySheet (with highlighting) and
// hooks.RefreshScreen at the functions above.
void installSheetViewHooks(ExamWorkspace& ws);
