/*
 * Each drawing call builds a CanvasOp through make and appends it to m_ops in call order, so the
 * list replays what a routine drew and with which colour, font, style, width and mode. Nothing is
 * drawn. Text measures come from the font size and character count alone, never from a real face.
 * ofKind and findText scan the whole list each time they are called.
 */
#include "mainwindow/draw/recordingcanvas.h"

// The current state is copied into the op by value, so a later setForeColor or setFont leaves ops
// already recorded as they were.
CanvasOp RecordingCanvas::make(CanvasOp::Kind k) const {
  CanvasOp op;
  op.kind = k;
  op.color = m_fore;
  op.font = m_font;
  op.style = m_style;
  op.width = m_width;
  op.mode = m_mode;
  return op;
}

void RecordingCanvas::clear() {
  CanvasOp op = make(CanvasOp::Clear);
  // A clear records the back colour in `color` instead of the fore colour, since that is the
  // colour it fills with.
  op.color = m_back;
  m_ops.push_back(op);
}

void RecordingCanvas::line(double x1, double y1, double x2, double y2) {
  CanvasOp op = make(CanvasOp::Line);
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  m_ops.push_back(op);
}

void RecordingCanvas::box(double x1, double y1, double x2, double y2) {
  CanvasOp op = make(CanvasOp::Box);
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  m_ops.push_back(op);
}

void RecordingCanvas::fillBox(double x1, double y1, double x2, double y2, Rgb c) {
  CanvasOp op = make(CanvasOp::FillBox);
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  op.color = c;
  m_ops.push_back(op);
}

void RecordingCanvas::circle(double cx, double cy, double r, const Rgb* fill) {
  CanvasOp op = make(CanvasOp::Circle);
  op.x1 = cx;
  op.y1 = cy;
  op.r = r;
  // A null fill records an outline only: `filled` stays false and `fill` keeps its default.
  if (fill) {
    op.filled = true;
    op.fill = *fill;
  }
  m_ops.push_back(op);
}

void RecordingCanvas::pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill) {
  CanvasOp op = make(CanvasOp::Pie);
  op.x1 = cx;
  op.y1 = cy;
  op.r = r;
  op.a1 = a1;
  op.a2 = a2;
  if (fill) {
    op.filled = true;
    op.fill = *fill;
  }
  m_ops.push_back(op);
}

void RecordingCanvas::text(double x, double y, const QString& s) {
  CanvasOp op = make(CanvasOp::Text);
  op.x1 = x;
  op.y1 = y;
  op.text = s;
  m_ops.push_back(op);
}

double RecordingCanvas::textWidth(const QString& s) {
  // Example: "abc" at size 10 gives 3 × 10 × 10 = 300 twips, which is 100 twips per character,
  // half of the 200-twip em.
  return double(s.size()) * m_font.size * 10.0;
}
double RecordingCanvas::textHeight(const QString&) {
  // Size 10 gives 240 twips, which is 1.2 of the 200-twip em.
  return m_font.size * 24.0;
}

std::vector<CanvasOp> RecordingCanvas::ofKind(CanvasOp::Kind k) const {
  std::vector<CanvasOp> out;
  for (const auto& op : m_ops)
    if (op.kind == k) out.push_back(op);
  return out;
}

// The pointer is into m_ops, so reset() or a later push that grows the vector leaves it dangling.
const CanvasOp* RecordingCanvas::findText(const QString& s) const {
  for (const auto& op : m_ops)
    if (op.kind == CanvasOp::Text && op.text == s) return &op;
  return nullptr;
}
