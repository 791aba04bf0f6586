#include "mainwindow/ui/picturebox.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "shell/shellbindings.h"

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  m_canvas.setChangedCallback([this] { update(); });
  followScreen();
}

void PictureBox::followScreen() {
  m_canvas.setDevicePixelRatio(devicePixelRatioF());
}

bool PictureBox::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Show:
    case QEvent::ScreenChangeInternal:
      followScreen();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void PictureBox::setSizeTwips(int widthTwips, int heightTwips) {
  const double s = ImageCanvas::kTwipsPerPixel;
  resize(int(std::lround(widthTwips / s)), int(std::lround(heightTwips / s)));
}

int PictureBox::buttonCode(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_canvas.image());
}

void PictureBox::resizeEvent(QResizeEvent* e) {
  followScreen();
  m_canvas.resizePixels(e->size().width(), e->size().height());
  QWidget::resizeEvent(e);
}

void PictureBox::mousePressEvent(QMouseEvent* e) {
  const double s = ImageCanvas::kTwipsPerPixel;
  if (e->button() == Qt::LeftButton) m_leftDown = true;
  emit mouseDown(buttonCode(e->button()), modifierSum(e->modifiers()), e->position().x() * s,
                 e->position().y() * s);
}

void PictureBox::mouseMoveEvent(QMouseEvent* e) {
  const double s = ImageCanvas::kTwipsPerPixel;
  int buttons = 0;
  if (e->buttons() & Qt::LeftButton) buttons += 1;
  if (e->buttons() & Qt::RightButton) buttons += 2;
  if (e->buttons() & Qt::MiddleButton) buttons += 4;
  emit mouseMove(buttons, modifierSum(e->modifiers()), e->position().x() * s, e->position().y() * s);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
  const double s = ImageCanvas::kTwipsPerPixel;
  emit mouseUp(buttonCode(e->button()), modifierSum(e->modifiers()), e->position().x() * s,
               e->position().y() * s);
  if (e->button() == Qt::LeftButton && m_leftDown) {
    m_leftDown = false;
    if (rect().contains(e->position().toPoint())) emit clicked();
  }
}
