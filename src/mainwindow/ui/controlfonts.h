#pragma once
// The sheet view's controls in the desktop's font and size: the font they
// take, and the sizes that font needs, for the layout to grow them by.

#include <QFont>
#include <vector>

#include "mainwindow/layout.h"

class QWidget;

// The application's font (the desktop's), bold where the design has it;
// only the weight is set, so family and size follow the application's.
QFont desktopControlFont(bool bold = false);
// The size each widget needs in its font, in twips, by object name: its
// design size grown by as much as its caption is larger than in the font
// the window was designed for (never smaller: growToNeededSizes keeps the
// design size).
NeededSizes neededSizes(const std::vector<QWidget*>& widgets, const ControlRects& design);
