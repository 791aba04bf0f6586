#pragma once
// Frames that lie over the controls of a view while they show (the option
// tables, the match and survey frame): the keyboard is theirs. A control
// under one never keeps the keyboard nor takes a key; the keyboard goes to
// the frame's first control. When the frame closes, the keyboard goes back
// to where it was before the frame opened.

#include <functional>

class QWidget;

// Marks `frame` as covering the other controls of its parent (the view)
// while it shows. `first` names the control that takes the keyboard when it
// opens (by default the frame's first control in the Tab order). With
// `tabRound`, Tab and Shift+Tab go round the frame's own controls.
void markCovering(QWidget* frame, std::function<QWidget*()> first = {}, bool tabRound = false);

// The shown frame that lies over `w`, or null.
QWidget* coveringFrame(const QWidget* w);

// Called whenever the frame may have opened or closed (its owner's sync):
// on opening the keyboard goes into it, on closing back.
void followCovering(QWidget* frame);

// Gives `w` the keyboard. A list without a current line keeps none: taking
// the keyboard would make its first line current, and moving the keyboard
// chooses nothing.
void focusWithoutChoosing(QWidget* w);
