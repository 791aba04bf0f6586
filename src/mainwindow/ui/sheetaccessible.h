#pragma once
// The drawn sheet as a screen reader meets it. A picture the keyboard walks
// holds one accessible child per bubble (a check box named by what the
// bubble means and whether the sheet marks it); every move of the keyboard
// cursor gives the focus to its bubble, and an edit made with Space tells
// the bubble's new state. The flag box is a check box whose state is its
// caption.

class PictureBox;
class QLabel;

// Picture boxes are images to assistive tools (not empty panes), the flag
// box a check box; installed once per process.
void installSheetAccessibility();

// The keyboard cursor of `box` stands on another bubble: that bubble takes
// the focus. After `edited` (Space), its name and checked state changed too.
void announceKeyCursor(PictureBox* box, bool edited);

// Makes `flag` a check box to assistive tools, checked while its caption is
// not blank; call before it is first named.
void exposeAsCheckBox(QLabel* flag);
// Tells assistive tools when the check box's state has changed since the
// last call.
void announceCheckState(QLabel* flag);
