#pragma once
// PictureBox: a widget that keeps its drawing in an ImageCanvas (15 twips per
// pixel of the design, drawn larger or smaller by the layout factor), so what is drawn stays when the widget
// is covered and uncovered. Mouse events are reported in twips with the held modifiers as a sum (Shift 1,
// Ctrl 2, Alt 4) and the button as 1 left, 2 right, 4 middle. The drawing is kept at the device pixel ratio
// of the screen the widget is on, so it is as sharp as the controls beside it; twips stay twips.

#include <QWidget>
#include <functional>
#include <vector>

#include "mainwindow/draw/imagecanvas.h"
#include "mainwindow/sheetdescription.h"
#include "mainwindow/sheetgeometry.h"

class PictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  ImageCanvas& canvas() { return m_canvas; }
  // Texts drawn since the last clear, in drawing order.
  const std::vector<DrawnText>& drawnTexts() const { return m_canvas.drawnTexts(); }
  // The picture as drawn (also what grab() shows).
  QImage picture() { return m_canvas.image(); }
  // Size in twips, rounded to whole pixels.
  void setSizeTwips(int widthTwips, int heightTwips);
  // The drawing sized for a widget of `pixels` (its size before a hidden
  // widget gets its resize event).
  void fitCanvas(const QSize& pixels);

  static int buttonCode(Qt::MouseButton b);

  // Lets the keyboard act on the picture: it takes the focus from Tab and
  // shows a cursor on one of the bubbles `spots` gives (asked anew at each
  // use, as the layout moves them); the arrow keys move it, and Space, alone
  // or with Shift, Ctrl or Alt, is a left click at the bubble's centre with
  // those keys held. The cursor is painted over the picture, never into it.
  void setKeySpots(std::function<std::vector<BubbleSpot>()> spots);
  // Where the keyboard cursor stands, in twips; false without spots.
  bool cursorSpot(BubbleSpot& out) const;
  // The bubbles as assistive tools read them: how many, which one the
  // cursor stands on, where each lies (pixels) and what `texts` says of it.
  size_t spotCount() const;
  size_t keyCursor() const;
  QRect spotRect(size_t index) const;
  // The bubble at `p` (pixels), or -1.
  int spotAt(const QPoint& p) const;
  void setSpotTexts(std::function<BubbleText(size_t)> texts) { m_spotTexts = std::move(texts); }
  BubbleText spotText(size_t index) const { return m_spotTexts ? m_spotTexts(index) : BubbleText{}; }

 signals:
  void mouseDown(int button, int shift, double xTwips, double yTwips);
  void mouseMove(int button, int shift, double xTwips, double yTwips);
  void mouseUp(int button, int shift, double xTwips, double yTwips);
  // A left press and release over the picture.
  void clicked();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void followScreen();
  void paintKeyCursor(QPainter& p);
  std::function<std::vector<BubbleSpot>()> m_keySpots;
  std::function<BubbleText(size_t)> m_spotTexts;
  size_t m_cursor = 0;
  ImageCanvas m_canvas;
  bool m_leftDown = false;
};
