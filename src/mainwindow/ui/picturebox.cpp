#include "mainwindow/ui/picturebox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "mainwindow/ui/focusframe.h"
#include "mainwindow/ui/sheetaccessible.h"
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
  paintKeyCursor(p);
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

void PictureBox::setKeySpots(std::function<std::vector<BubbleSpot>()> spots) {
  m_keySpots = std::move(spots);
  m_cursor = 0;
  // Tab only: a click leaves the keyboard where it was, so a picture the
  // mouse edits never shows the cursor.
  setFocusPolicy(m_keySpots ? Qt::TabFocus : Qt::NoFocus);
}

bool PictureBox::cursorSpot(BubbleSpot& out) const {
  if (!m_keySpots) return false;
  const std::vector<BubbleSpot> spots = m_keySpots();
  if (spots.empty()) return false;
  out = spots[std::min(m_cursor, spots.size() - 1)];
  return true;
}

size_t PictureBox::spotCount() const {
  return m_keySpots ? m_keySpots().size() : 0;
}

size_t PictureBox::keyCursor() const {
  const size_t n = spotCount();
  return n ? std::min(m_cursor, n - 1) : 0;
}

QRect PictureBox::spotRect(size_t index) const {
  if (!m_keySpots) return {};
  const std::vector<BubbleSpot> spots = m_keySpots();
  if (index >= spots.size()) return {};
  const BubbleSpot& spot = spots[index];
  const double s = ImageCanvas::kTwipsPerPixel;
  return QRectF(QPointF(spot.left / s, spot.top / s), QPointF((spot.right + 1) / s, (spot.bottom + 1) / s))
      .toAlignedRect();
}

void PictureBox::paintKeyCursor(QPainter& p) {
  if (!hasFocus()) return;
  BubbleSpot spot;
  if (!cursorSpot(spot)) {
    // A picture without bubbles that takes Tab (to be read) shows the focus
    // round its edge.
    paintFocusFrame(p, this, rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Window));
    return;
  }
  const double s = ImageCanvas::kTwipsPerPixel;
  const QRectF cell(QPointF(spot.left / s, spot.top / s),
                    QPointF((spot.right + 1) / s, (spot.bottom + 1) / s));
  // Two rings, dark and light, so the cursor shows on every colour of row.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 2));
  p.drawRect(cell.adjusted(-2, -2, 2, 2));
  p.setPen(QPen(Qt::white, 1));
  p.drawRect(cell.adjusted(-4, -4, 4, 4));
}

void PictureBox::keyPressEvent(QKeyEvent* e) {
  std::vector<BubbleSpot> spots;
  if (m_keySpots) spots = m_keySpots();
  if (spots.empty()) {
    QWidget::keyPressEvent(e);
    return;
  }
  m_cursor = std::min(m_cursor, spots.size() - 1);
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  int dx = 0, dy = 0;
  switch (e->key()) {
    case Qt::Key_Left:
      dx = -1;
      break;
    case Qt::Key_Right:
      dx = 1;
      break;
    case Qt::Key_Up:
      dy = -1;
      break;
    case Qt::Key_Down:
      dy = 1;
      break;
    case Qt::Key_Space: {
      if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) break;
      // The road of a click: the pointer comes to the centre, is pressed and
      // released there.
      const double x = spots[m_cursor].centreX(), y = spots[m_cursor].centreY();
      const int shift = modifierSum(mods);
      emit mouseMove(0, shift, x, y);
      emit mouseDown(1, shift, x, y);
      emit mouseUp(1, shift, x, y);
      emit clicked();
      announceKeyCursor(this, true);
      e->accept();
      return;
    }
    default:
      break;
  }
  if ((dx || dy) && mods == Qt::NoModifier) {
    m_cursor = bubbleToward(spots, m_cursor, dx, dy);
    update();
    announceKeyCursor(this, false);
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void PictureBox::focusInEvent(QFocusEvent* e) {
  update();
  QWidget::focusInEvent(e);
}

void PictureBox::focusOutEvent(QFocusEvent* e) {
  update();
  QWidget::focusOutEvent(e);
}
