#pragma once
// Flagging and mouse editing in the sheet view: the Edit > Flag Operations
// items (item 1 also on F2), the mouse release over the flag box Label17, and
// the pointer and clicks of the two sheet pages Picture1_0 and Picture1_1.
// Runs after the sheet view has created its controls.

class ShellBindings;

void installFlagActions(ShellBindings& shell);
