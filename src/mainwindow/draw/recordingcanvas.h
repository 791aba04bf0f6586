#pragma once
// RecordingCanvas: a Canvas that draws nothing and keeps every operation with
// its coordinates (twips) and the drawing state in force, so tests can check
// what a routine drew.

#include <vector>

#include "mainwindow/draw/canvas.h"

struct CanvasOp {
  enum Kind { Clear, Line, Box, FillBox, Circle, Pie, Text };
  Kind kind = Clear;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // corners or end points; centre in x1, y1
  double r = 0, a1 = 0, a2 = 0;           // circles and sectors
  Rgb color;                              // fore colour, or the fill of FillBox
  bool filled = false;                    // Circle and Pie
  Rgb fill;
  QString text;
  FontSpec font;
  LineStyle style = LineStyle::Solid;
  int width = 1;
  DrawMode mode = DrawMode::Copy;
};

class RecordingCanvas : public CanvasStateBase {
 public:
  explicit RecordingCanvas(double widthTwips = 9000, double heightTwips = 6000)
      : m_w(widthTwips), m_h(heightTwips) {}

  void clear() override;
  void line(double x1, double y1, double x2, double y2) override;
  void box(double x1, double y1, double x2, double y2) override;
  void fillBox(double x1, double y1, double x2, double y2, Rgb c) override;
  void circle(double cx, double cy, double r, const Rgb* fill = nullptr) override;
  void pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill = nullptr) override;
  void text(double x, double y, const QString& s) override;
  // A fixed estimate: half an em per character, 1.2 em per line.
  double textWidth(const QString& s) override;
  double textHeight(const QString& s) override;
  double innerWidth() const override { return m_w; }
  double innerHeight() const override { return m_h; }

  const std::vector<CanvasOp>& ops() const { return m_ops; }
  void reset() { m_ops.clear(); }
  // The operations of one kind, in drawing order.
  std::vector<CanvasOp> ofKind(CanvasOp::Kind k) const;
  // The first Text operation with this text, or nullptr.
  const CanvasOp* findText(const QString& s) const;

 private:
  CanvasOp make(CanvasOp::Kind k) const;
  std::vector<CanvasOp> m_ops;
  double m_w, m_h;
};
