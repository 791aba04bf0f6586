#pragma once
// Edit > Clipboard Functions: one exam code's map at a time between the
// program and the system clipboard, as text with one line per question and
// CR LF after every line. A preset map is copied out; a question map or a
// choices map is pasted in as a custom map; a custom map's code is cleared.
// Every paste and clear ends by choosing the custom mapping from the Options
// menu, which opens that map in the grid editor for checking.
//
// k = 1..9 names the exam code 111 x k.

#include "common/workspace.h"

void mnuCopyPCode_Click(ExamWorkspace& ws, int k);
// Nothing is stored (and the Mapping menu is left alone) when a line fails
// its check or the clipboard holds other than N lines.
void mnuPasteQCode_Click(ExamWorkspace& ws, int k);
void mnuPasteCCode_Click(ExamWorkspace& ws, int k);
// Empties all 180 rows of the code, not only questions 1..N.
void mnuClearQuestionMappings_Click(ExamWorkspace& ws, int k);
void mnuClearChoiceMappings_Click(ExamWorkspace& ws, int k);
