/*
 * Shows a drawing canvas kept in design pixels, scaled by the layout factor and the screen's
 * ratio, and reports mouse events in twips with numeric button and modifier codes. A click is a
 * left press and release that both fall inside the widget. When given bubble spots, the widget
 * takes Tab focus and keeps a keyboard cursor on them. Arrows move the cursor, and Space plays a
 * full move, down, up and click sequence at the bubble's centre, so listeners cannot tell it from
 * the mouse. The canvas asks for a repaint whenever it changes.
 */
#include "mainwindow/ui/picturebox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "mainwindow/ui/focusframe.h"
#include "mainwindow/ui/sheetaccessible.h"
#include "shell/qtports.h"
#include "shell/shellbindings.h"

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  // Opaque because paintEvent covers every pixel with the canvas image, so Qt need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Tracking makes mouseMove fire with no button held, which the sheet view uses to follow the
  // pointer.
  setMouseTracking(true);
  m_canvas.setChangedCallback([this] { update(); });
  followScreen();
}

// The drawing keeps its design pixels (15 twips each); the layout factor
// and the screen's ratio draw them in as many device pixels.
void PictureBox::followScreen() {
  m_canvas.setDevicePixelRatio(devicePixelRatioF() * layoutFactor());
}

void PictureBox::fitCanvas(const QSize& pixels) {
  const double f = layoutFactor();
  // Example: with a layout factor of 1.5, a widget 300 pixels wide gets a canvas 200 design pixels
  // wide.
  m_canvas.resizePixels(int(std::lround(pixels.width() / f)), int(std::lround(pixels.height() / f)));
}

bool PictureBox::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Show:
    // A new screen can change devicePixelRatioF, so the canvas ratio is recomputed before the
    // event is handled.
    case QEvent::ScreenChangeInternal:
      followScreen();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void PictureBox::setSizeTwips(int widthTwips, int heightTwips) {
  resize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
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
  // The drawing's device pixels onto the widget's, one to one: its own ratio
  // holds the layout factor, which the widget's size already has.
  const QImage& image = m_canvas.image();
  // Example: with a widget ratio of 2, an image 600 pixels wide covers 300 widget pixels.
  p.drawImage(QRectF(QPointF(0, 0), QSizeF(image.size()) / devicePixelRatioF()), image);
  paintKeyCursor(p);
}

void PictureBox::resizeEvent(QResizeEvent* e) {
  followScreen();
  fitCanvas(e->size());
  QWidget::resizeEvent(e);
}

void PictureBox::mousePressEvent(QMouseEvent* e) {
  // Remembered so that a release only counts as a click when the press started on this widget.
  if (e->button() == Qt::LeftButton) m_leftDown = true;
  emit mouseDown(buttonCode(e->button()), modifierSum(e->modifiers()), pixelsToTwips(e->position().x()),
                 pixelsToTwips(e->position().y()));
}

void PictureBox::mouseMoveEvent(QMouseEvent* e) {
  // The held buttons are summed with the same codes as buttonCode, so left and right together give
  // 3.
  int buttons = 0;
  if (e->buttons() & Qt::LeftButton) buttons += 1;
  if (e->buttons() & Qt::RightButton) buttons += 2;
  if (e->buttons() & Qt::MiddleButton) buttons += 4;
  emit mouseMove(buttons, modifierSum(e->modifiers()), pixelsToTwips(e->position().x()),
                 pixelsToTwips(e->position().y()));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
  emit mouseUp(buttonCode(e->button()), modifierSum(e->modifiers()), pixelsToTwips(e->position().x()),
               pixelsToTwips(e->position().y()));
  // mouseUp goes out first, so its handlers have run before clicked. A release outside the widget
  // cancels the click but still clears the press.
  if (e->button() == Qt::LeftButton && m_leftDown) {
    m_leftDown = false;
    if (rect().contains(e->position().toPoint())) emit clicked();
  }
}

void PictureBox::setKeySpots(std::function<std::vector<BubbleSpot>()> spots) {
  m_keySpots = std::move(spots);
  // The cursor restarts at the first spot, since the old index may not exist in the new list.
  m_cursor = 0;
  // Tab only: a click leaves the keyboard where it was, so a picture the
  // mouse edits never shows the cursor.
  setFocusPolicy(m_keySpots ? Qt::TabFocus : Qt::NoFocus);
}

bool PictureBox::cursorSpot(BubbleSpot& out) const {
  if (!m_keySpots) return false;
  const std::vector<BubbleSpot> spots = m_keySpots();
  if (spots.empty()) return false;
  // The spot list is fetched anew on each call and may have shrunk, so the cursor is clamped to
  // the last spot.
  out = spots[std::min(m_cursor, spots.size() - 1)];
  return true;
}

size_t PictureBox::spotCount() const {
  return m_keySpots ? m_keySpots().size() : 0;
}

size_t PictureBox::keyCursor() const {
  const size_t n = spotCount();
  // An empty list reports 0, the same as a cursor on the first spot.
  return n ? std::min(m_cursor, n - 1) : 0;
}

namespace {
QRect pixelRect(const BubbleSpot& spot) {
  // Spots are in twips with inclusive right and bottom edges, hence the +1 before dividing by
  // twips per pixel.
  const double s = pixelsToTwips(1);
  return QRectF(QPointF(spot.left / s, spot.top / s), QPointF((spot.right + 1) / s, (spot.bottom + 1) / s))
      .toAlignedRect();
}
}  // namespace

QRect PictureBox::spotRect(size_t index) const {
  if (!m_keySpots) return {};
  const std::vector<BubbleSpot> spots = m_keySpots();
  return index < spots.size() ? pixelRect(spots[index]) : QRect();
}

int PictureBox::spotAt(const QPoint& p) const {
  if (!m_keySpots) return -1;
  const std::vector<BubbleSpot> spots = m_keySpots();
  // Spots are tried in list order, so where spots overlap the first one wins. No hit gives -1.
  for (size_t i = 0; i < spots.size(); ++i)
    if (pixelRect(spots[i]).contains(p)) return int(i);
  return -1;
}

void PictureBox::paintKeyCursor(QPainter& p) {
  // The ring only shows while the widget has focus; the focus handlers repaint on each change.
  if (!hasFocus()) return;
  BubbleSpot spot;
  if (!cursorSpot(spot)) {
    // A picture without bubbles that takes Tab (to be read) shows the focus
    // round its edge.
    paintFocusFrame(p, this, rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Window));
    return;
  }
  const double s = pixelsToTwips(1);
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
  // The stored cursor is clamped here as well, because the spot list may have shrunk since the
  // last key.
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
      // Space with Meta or another modifier falls through with no move, so the base class handles
      // it.
      if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) break;
      // The road of a click: the pointer comes to the centre, is pressed and
      // released there.
      const double x = spots[m_cursor].centreX(), y = spots[m_cursor].centreY();
      const int shift = modifierSum(mods);
      emit mouseMove(0, shift, x, y);
      emit mouseDown(1, shift, x, y);
      emit mouseUp(1, shift, x, y);
      emit clicked();
      // The key cursor is announced after the click, so a screen reader hears the bubble's state
      // after the change.
      announceKeyCursor(this, true);
      e->accept();
      return;
    }
    default:
      break;
  }
  // Arrows with any modifier held are passed on to the base class instead of moving the cursor.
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
