#pragma once
// The File and Edit commands that open, save, create and change DAT files:
// the save-first question, Open, the three saves, the format switch (declared
// in options.h), New, and inserting and deleting sheets.

#include "common/workspace.h"
#include "exam/options.h"

// "Save First ?" with Yes, No and Cancel (style 35), titled
// kind & " File Modifications Will be Lost". Answers 6, 7 or 2.
int FileLostWarning(ExamWorkspace& ws, const QString& kind);
// The rule every command that drops the open file follows: while DatModified
// is set, ask FileLostWarning("DAT"); Yes saves (Save DAT). False when the
// command must stop (Cancel, or a save that was cancelled or failed).
bool askSaveFirst(ExamWorkspace& ws);

// File > "Open DAT File (Scanned Exams)".
void OpenDAT(ExamWorkspace& ws);
// File > "Save DAT" (1), "Save DAT as ..." (2), "Save DAT as (Flagged Only)..." (3).
// The target is replaced only by a complete file; on any failure or cancel
// SaveCancelled is raised and DatModified, DatPath and the recent-file list
// stay as they were.
void SaveDATfile(ExamWorkspace& ws, int index);

// File > "New DAT File".
void NewDAT(ExamWorkspace& ws);
// Edit > "Insert Sheets from a file...".
void AddFileSheets(ExamWorkspace& ws);
// Edit > "Insert a Blank Sheet".
void AddSheet(ExamWorkspace& ws);
// Edit > "Delete Sheet": the selected sheet leaves the list; its record stays
// unused in the work file.
void DeleteSheet(ExamWorkspace& ws);
