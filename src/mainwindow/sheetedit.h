#pragma once
// Correcting what the optical reader got wrong by clicking on the drawn
// sheet: answer bubbles (on a student sheet, or on the master key in the
// Master Answer Key view) and the digits of the student number, section and
// exam code. The picture reports the pointer on every move; its click acts at
// the position last reported, as the click itself carries none.

#include "common/workspace.h"

// Pointer moved over Picture1(index): stores MouseX and MouseY (twips,
// rounded half to even).
void Picture1MouseMove(ExamWorkspace& ws, int index, int button, int shift, double x, double y);

// Click of Picture1(index), 0 front page, 1 back page, at (MouseX, MouseY).
// An answer bubble toggles its answer, re-marks the sheet and redraws its
// row; in the key view the edited key becomes the master key and the version
// keys are rebuilt. A digit bubble of an identity block sets that digit.
// The edited sheet reaches the work file when another sheet is shown.
void Picture1Click(ExamWorkspace& ws, int index);
