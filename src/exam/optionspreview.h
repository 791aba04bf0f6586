#pragma once
// The preview of the active options: every marking option in force in one
// read-only table of the grid editor, one row per question. The same pass
// fills the grid for the printed options report and the printed answer-key
// listings ("printoptions"), which then read the cells through GetGridCell
// and their widths from OptionColWidths and OptionTableWidth.

#include "common/workspace.h"
#include "exam/optiongrid.h"

constexpr int kOptionColumns = 26;

// Options > "Preview Active Options". With GridMode "printoptions" on entry
// it is the print pass: the grid is filled and OptionColWidths become print
// widths in characters (0 for a column left out of the printout), their sum
// OptionTableWidth; the frame is not shown and the Options menu is left
// alone. GridMode is "display" afterwards in both passes.
void DisplayOptions_Click(ExamWorkspace& ws);
