#include "mainwindow/ui/focusframe.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

void paintFocusFrame(QPainter& painter, const QWidget* w, const QRect& r, const QColor& background) {
  QStyleOptionFocusRect option;
  option.initFrom(w);
  // The style draws it only after a keyboard focus change otherwise.
  option.state |= QStyle::State_KeyboardFocusChange;
  option.rect = r;
  option.backgroundColor = background;
  w->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, w);
}
