#include "mainwindow/draw/imagecanvas.h"
#include <QPen>
#include <cmath>
#include <numbers>

namespace {
// 96 dots per inch: 15 twips per pixel, so point sizes keep their twip size.
constexpr int kDotsPerMeter = 3780;

inline int px(double twips) { return int(std::floor(twips / ImageCanvas::kTwipsPerPixel + 0.5)); }
inline QColor qc(Rgb c) { return QColor(c.r, c.g, c.b); }
}  // namespace

ImageCanvas::ImageCanvas(int widthPx, int heightPx)
    : m_image(widthPx < 1 ? 1 : widthPx, heightPx < 1 ? 1 : heightPx, QImage::Format_RGB32) {
  m_image.setDotsPerMeterX(kDotsPerMeter);
  m_image.setDotsPerMeterY(kDotsPerMeter);
  m_image.fill(qc(m_back));
  m_texts.reserve(2048);
  m_inks.reserve(2048);
}

ImageCanvas::~ImageCanvas() { endPainting(); }

void ImageCanvas::endPainting() {
  if (m_painter) {
    m_painter->end();
    m_painter.reset();
  }
  m_painterFont = -1;
  m_painterMode = DrawMode::Copy;
}

QPainter& ImageCanvas::painter() {
  if (!m_painter) {
    m_painter = std::make_unique<QPainter>(&m_image);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painterFont = -1;
    m_painterMode = DrawMode::Copy;
    if (m_changed) m_changed();
  }
  if (m_painterMode != m_mode) {
    m_painter->setCompositionMode(m_mode == DrawMode::Xor ? QPainter::RasterOp_SourceXorDestination
                                                          : QPainter::CompositionMode_SourceOver);
    m_painterMode = m_mode;
  }
  return *m_painter;
}

const QImage& ImageCanvas::image() {
  endPainting();
  return m_image;
}

void ImageCanvas::resizePixels(int widthPx, int heightPx) {
  widthPx = widthPx < 1 ? 1 : widthPx;
  heightPx = heightPx < 1 ? 1 : heightPx;
  if (widthPx == m_image.width() && heightPx == m_image.height()) return;
  endPainting();
  QImage next(widthPx, heightPx, QImage::Format_RGB32);
  next.setDotsPerMeterX(kDotsPerMeter);
  next.setDotsPerMeterY(kDotsPerMeter);
  next.fill(qc(m_back));
  {
    QPainter p(&next);
    p.drawImage(0, 0, m_image);
  }
  m_image = std::move(next);
  if (m_changed) m_changed();
}

void ImageCanvas::setFont(const FontSpec& f) {
  if (m_fontIndex >= 0 && m_fonts[size_t(m_fontIndex)].fontSpec == f) return;
  CanvasStateBase::setFont(f);
  m_fontIndex = -1;
}

ImageCanvas::FontEntry& ImageCanvas::currentFont() {
  if (m_fontIndex >= 0) return m_fonts[size_t(m_fontIndex)];
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    if (m_fonts[i].fontSpec == m_font) {
      m_fontIndex = int(i);
      return m_fonts[i];
    }
  }
  QFont qf(m_font.name);
  qf.setPointSizeF(m_font.size > 0 ? m_font.size : 8.0);
  qf.setBold(m_font.bold);
  qf.setItalic(m_font.italic);
  QFontMetricsF fm(qf, &m_image);
  m_fonts.push_back(FontEntry{m_font, qf, fm, {}});
  m_fontIndex = int(m_fonts.size() - 1);
  return m_fonts.back();
}

void ImageCanvas::applyPen(bool withBrush, const Rgb* fill) {
  QPainter& p = painter();
  QPen pen(qc(m_fore));
  pen.setWidth(m_width);
  pen.setStyle(m_style == LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
  p.setPen(pen);
  if (withBrush && fill)
    p.setBrush(qc(*fill));
  else
    p.setBrush(Qt::NoBrush);
}

void ImageCanvas::clear() {
  endPainting();
  m_image.fill(qc(m_back));
  m_texts.clear();
  m_inks.clear();
  if (m_changed) m_changed();
}

void ImageCanvas::line(double x1, double y1, double x2, double y2) {
  applyPen(false, nullptr);
  m_painter->drawLine(QPoint(px(x1), px(y1)), QPoint(px(x2), px(y2)));
}

void ImageCanvas::box(double x1, double y1, double x2, double y2) {
  int a = px(x1), b = px(y1), c = px(x2), d = px(y2);
  if (a > c) std::swap(a, c);
  if (b > d) std::swap(b, d);
  applyPen(false, nullptr);
  m_painter->drawRect(QRect(a, b, c - a, d - b));
}

void ImageCanvas::fillBox(double x1, double y1, double x2, double y2, Rgb c) {
  QPainter& p = painter();
  const QRect r = QRect(QPoint(px(x1), px(y1)), QPoint(px(x2), px(y2))).normalized();
  p.fillRect(r, qc(c));
  // An exclusive-or fill leaves what lies beneath readable. Text stands at
  // fractions of a pixel, a fill on whole pixels: half a pixel more either
  // way is still beneath it.
  if (m_mode == DrawMode::Copy)
    forgetTextsUnder(QRectF(r.left() - 0.5, r.top() - 0.5, r.width() + 1.0, r.height() + 1.0));
}

void ImageCanvas::forgetTextsUnder(const QRectF& covered) {
  size_t kept = 0;
  for (size_t i = 0; i < m_texts.size(); ++i) {
    const QRectF& ink = m_inks[i];
    if (ink.isNull() ? covered.contains(ink.topLeft()) : covered.contains(ink)) continue;
    if (kept != i) {
      m_texts[kept] = std::move(m_texts[i]);
      m_inks[kept] = m_inks[i];
    }
    ++kept;
  }
  m_texts.resize(kept);
  m_inks.resize(kept);
}

void ImageCanvas::circle(double cx, double cy, double r, const Rgb* fill) {
  applyPen(true, fill);
  const double s = kTwipsPerPixel;
  m_painter->drawEllipse(QPointF(cx / s, cy / s), r / s, r / s);
}

void ImageCanvas::pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill) {
  constexpr double turn = 2.0 * std::numbers::pi;
  double span = a2 - a1;
  while (span <= 0) span += turn;
  while (span > turn) span -= turn;
  applyPen(true, fill);
  const double s = kTwipsPerPixel;
  const QRectF rect((cx - r) / s, (cy - r) / s, 2 * r / s, 2 * r / s);
  const double toSixteenths = 180.0 / std::numbers::pi * 16.0;
  m_painter->drawPie(rect, int(std::lround(a1 * toSixteenths)), int(std::lround(span * toSixteenths)));
}

void ImageCanvas::text(double x, double y, const QString& s) {
  FontEntry& fe = currentFont();
  QPainter& p = painter();
  if (m_painterFont != m_fontIndex) {
    p.setFont(fe.font);
    m_painterFont = m_fontIndex;
  }
  p.setPen(qc(m_fore));
  // The sheet draws the same few hundred short texts again and again; laying
  // each out once keeps a redraw of both pages fast.
  auto it = fe.laidOut.find(s);
  if (it == fe.laidOut.end()) {
    if (fe.laidOut.size() >= 2048) fe.laidOut.clear();
    QStaticText st(s);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    st.prepare(QTransform(), fe.font);
    // The ink from the top-left corner; a text without ink is taken as the
    // point where it stands, so a fill over that point drops it too.
    QRectF ink = fe.metrics.boundingRect(s).translated(0, fe.metrics.ascent());
    if (ink.isEmpty()) ink = QRectF(0, 0, 0, 0);
    it = fe.laidOut.insert(s, FontEntry::LaidOut{st, ink});
  }
  const QPointF at(x / kTwipsPerPixel, y / kTwipsPerPixel);
  p.drawStaticText(at, it->text);
  // The same text drawn again on its own place shows once.
  if (m_mode == DrawMode::Copy) {
    for (size_t i = m_texts.size(); i-- > 0;) {
      const DrawnText& d = m_texts[i];
      if (d.x == x && d.y == y && d.text == s && d.font == m_font.name && d.size == m_font.size &&
          d.bold == m_font.bold && d.italic == m_font.italic) {
        m_texts.erase(m_texts.begin() + std::ptrdiff_t(i));
        m_inks.erase(m_inks.begin() + std::ptrdiff_t(i));
        break;
      }
    }
  }
  m_texts.push_back(DrawnText{x, y, m_font.name, m_font.size, m_font.bold, m_font.italic, s});
  m_inks.push_back(it->ink.translated(at));
}

double ImageCanvas::textWidth(const QString& s) {
  return currentFont().metrics.horizontalAdvance(s) * kTwipsPerPixel;
}

double ImageCanvas::textHeight(const QString&) { return currentFont().metrics.height() * kTwipsPerPixel; }
