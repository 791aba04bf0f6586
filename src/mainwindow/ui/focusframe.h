#pragma once
// The style's focus frame drawn by a control that shows the keyboard its own
// way, whatever moved the keyboard there (keys, or the program for the user).

#include <QColor>
#include <QRect>

class QPainter;
class QWidget;

void paintFocusFrame(QPainter& painter, const QWidget* w, const QRect& r, const QColor& background);
