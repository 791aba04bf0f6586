#pragma once
// Flagging sheets for later use (saving or exporting only the flagged ones,
// mailing them, stepping to the next one): the Edit > Flag Operations items
// and the flag box Label17 beside the serial list, whose Ctrl- and
// Shift-clicks flag a block of sheets. Flags belong to list positions.

#include "common/workspace.h"

// Click of mnuFlagUnFlag(index), index 1 to 7: 1 flag/unflag the current
// sheet, 2 flag all, 3 how to flag a block, 4 flag the analysed sheets (in
// the Exam Analysis view), 5 invert all, 6 count, 7 unflag all. Nothing while
// no sheet is listed.
void mnuFlagUnFlag_Click(ExamWorkspace& ws, int index);

// A mouse button released over Label17 with the modifier sum `shift`: none
// toggles the current sheet, Ctrl starts a block there, Shift ends it and
// flags the whole block; any other combination does nothing.
void FlaggingByMouseUp(ExamWorkspace& ws, int shift);

// A key pressed anywhere in the window: F2 flags or unflags the current sheet
// while its menu item is usable. True when the key was taken.
bool FlagKeyDown(ExamWorkspace& ws, int key, int modifiers);
