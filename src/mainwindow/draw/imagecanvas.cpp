#include "mainwindow/draw/imagecanvas.h"

#include <QCoreApplication>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// 96 dots per inch: 15 twips per pixel, so point sizes keep their twip size.
constexpr int kDotsPerMeter = 3780;

// A device of 96 dots per inch, which text layouts are measured on at every
// device pixel ratio.
const QPaintDevice* layoutDevice() {
  static const QImage device = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    i.setDotsPerMeterX(kDotsPerMeter);
    i.setDotsPerMeterY(kDotsPerMeter);
    return i;
  }();
  return &device;
}

inline QColor qc(Rgb c) {
  return QColor(c.r, c.g, c.b);
}

// The grid the texts are found by, in pixels.
constexpr double kCellPixels = 32.0;
constexpr double kFarthestCell = 1e6;

bool cellOf(QPointF p, int& cx, int& cy) {
  if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
  cx = int(std::floor(std::clamp(p.x() / kCellPixels, -kFarthestCell, kFarthestCell)));
  cy = int(std::floor(std::clamp(p.y() / kCellPixels, -kFarthestCell, kFarthestCell)));
  return true;
}

quint64 cellKey(int cx, int cy) {
  return (quint64(quint32(cx)) << 32) | quint32(cy);
}
}  // namespace

size_t ImageCanvas::SamePlace::operator()(const DrawnText& d) const {
  return qHashMulti(0, d.x, d.y, d.text, d.font, d.size, d.bold, d.italic);
}

bool ImageCanvas::SamePlace::operator()(const DrawnText& a, const DrawnText& b) const {
  return a.x == b.x && a.y == b.y && a.text == b.text && a.font == b.font && a.size == b.size &&
         a.bold == b.bold && a.italic == b.italic;
}

std::vector<ImageCanvas::LaidOutFont>* ImageCanvas::s_laidOut = nullptr;

void ImageCanvas::dropLaidOutTexts() {
  delete s_laidOut;
  s_laidOut = nullptr;
}

ImageCanvas::LaidOutTexts& ImageCanvas::laidOutTexts(const FontSpec& font, double ratio) {
  if (!s_laidOut) {
    s_laidOut = new std::vector<LaidOutFont>;
    qAddPostRoutine(dropLaidOutTexts);
  }
  for (auto& known : *s_laidOut)
    if (known.font == font && known.ratio == ratio) return *known.texts;
  s_laidOut->push_back(LaidOutFont{font, ratio, std::make_unique<LaidOutTexts>()});
  return *s_laidOut->back().texts;
}

ImageCanvas::ImageCanvas(int widthPx, int heightPx)
    : m_widthPx(widthPx < 1 ? 1 : widthPx), m_heightPx(heightPx < 1 ? 1 : heightPx) {
  m_image = blankImage(m_widthPx, m_heightPx);
  m_texts.reserve(2048);
  m_entries.reserve(2048);
}

QImage ImageCanvas::blankImage(int widthPx, int heightPx) const {
  QImage image(int(std::ceil(widthPx * m_ratio)), int(std::ceil(heightPx * m_ratio)), QImage::Format_RGB32);
  // The resolution makes a point size as many device pixels as it takes.
  const int dotsPerMeter = int(std::lround(kDotsPerMeter * m_ratio));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(qc(m_back));
  return image;
}

void ImageCanvas::toDevicePixels() {
  // A painter scales by the image's ratio; the shapes are placed in device
  // pixels here already.
  if (m_image.devicePixelRatio() != 1.0) m_image.setDevicePixelRatio(1.0);
}

ImageCanvas::~ImageCanvas() {
  endPainting();
}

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
    toDevicePixels();
    m_painter = std::make_unique<QPainter>(&m_image);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painterFont = -1;
    m_painterMode = DrawMode::Copy;
    m_textPen.reset();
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
  if (m_image.devicePixelRatio() != m_ratio) m_image.setDevicePixelRatio(m_ratio);
  return m_image;
}

void ImageCanvas::resizePixels(int widthPx, int heightPx) {
  widthPx = widthPx < 1 ? 1 : widthPx;
  heightPx = heightPx < 1 ? 1 : heightPx;
  if (widthPx == m_widthPx && heightPx == m_heightPx) return;
  endPainting();
  toDevicePixels();
  QImage next = blankImage(widthPx, heightPx);
  {
    QPainter p(&next);
    p.drawImage(0, 0, m_image);
  }
  m_image = std::move(next);
  m_widthPx = widthPx;
  m_heightPx = heightPx;
  if (m_changed) m_changed();
}

void ImageCanvas::setDevicePixelRatio(double ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) ratio = 1;
  if (ratio == m_ratio) return;
  endPainting();
  toDevicePixels();
  const QImage before = std::move(m_image);
  const double factor = ratio / m_ratio;
  m_ratio = ratio;
  m_twipsPerDevicePixel = kTwipsPerPixel / ratio;
  m_image = blankImage(m_widthPx, m_heightPx);
  {
    QPainter p(&m_image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(0, 0, before.width() * factor, before.height() * factor), before);
  }
  // The texts kept stay where they are on the picture: their ink, in device
  // pixels, and the fonts, at the image's resolution, follow the ratio.
  for (TextEntry& e : m_entries)
    e.ink = QRectF(e.ink.x() * factor, e.ink.y() * factor, e.ink.width() * factor, e.ink.height() * factor);
  compactTexts();
  m_fonts.clear();
  m_fontIndex = -1;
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
  toDevicePixels();
  const QFont onImage(qf, &m_image);
  m_fonts.push_back(FontEntry{m_font, onImage, QFontMetricsF(qf, layoutDevice()),
                              QFontMetricsF(onImage, &m_image), &laidOutTexts(m_font, m_ratio)});
  m_fontIndex = int(m_fonts.size() - 1);
  return m_fonts.back();
}

void ImageCanvas::applyPen(bool withBrush, const Rgb* fill) {
  QPainter& p = painter();
  m_textPen.reset();
  QPen pen(qc(m_fore));
  pen.setWidth(devicePenWidth());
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
  forgetAllTexts();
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
  // On the picture (the pen leaves corners of a box it clips), a thin solid
  // outline in Copy mode is the pixels from a to c and from b to d, edges
  // included: two rows and two columns.
  if (m_mode == DrawMode::Copy && m_style == LineStyle::Solid && devicePenWidth() == 1 &&
      m_image.rect().contains(QRect(QPoint(a, b), QPoint(c, d)))) {
    writePixels(QRect(QPoint(a, b), QPoint(c, b)), m_fore);
    writePixels(QRect(QPoint(a, d), QPoint(c, d)), m_fore);
    writePixels(QRect(QPoint(a, b), QPoint(a, d)), m_fore);
    writePixels(QRect(QPoint(c, b), QPoint(c, d)), m_fore);
    return;
  }
  applyPen(false, nullptr);
  m_painter->drawRect(QRect(a, b, c - a, d - b));
}

void ImageCanvas::writePixels(QRect r, Rgb c) {
  painter();  // drawing has begun, as for any other shape
  r &= m_image.rect();
  if (r.isEmpty()) return;
  const QRgb value = qRgb(c.r, c.g, c.b);
  // The painter draws straight into the image's own pixels too, so the two
  // kinds of drawing keep their order.
  const qsizetype stride = m_image.bytesPerLine();
  uchar* row = m_image.bits() + r.top() * stride + r.left() * qsizetype(sizeof(QRgb));
  for (int y = r.top(); y <= r.bottom(); ++y, row += stride)
    std::fill_n(reinterpret_cast<QRgb*>(row), r.width(), value);
}

void ImageCanvas::fillBox(double x1, double y1, double x2, double y2, Rgb c) {
  const QRect r = QRect(QPoint(px(x1), px(y1)), QPoint(px(x2), px(y2))).normalized();
  if (m_mode == DrawMode::Copy)
    writePixels(r, c);
  else
    painter().fillRect(r, qc(c));
  // An exclusive-or fill leaves what lies beneath readable. Text stands at
  // fractions of a pixel, a fill on whole pixels: half a pixel more either
  // way is still beneath it.
  if (m_mode == DrawMode::Copy)
    forgetTextsUnder(QRectF(r.left() - 0.5, r.top() - 0.5, r.width() + 1.0, r.height() + 1.0));
}

const std::vector<DrawnText>& ImageCanvas::drawnTexts() const {
  if (m_forgotten > 0) compactTexts();
  return m_texts;
}

void ImageCanvas::forgetTextsUnder(const QRectF& covered) {
  if (m_forgotten == int(m_texts.size())) return;
  const auto tryText = [&](int i) {
    const TextEntry& e = m_entries[size_t(i)];
    if (e.forgotten) return;
    if (e.ink.isNull() ? covered.contains(e.ink.topLeft()) : covered.contains(e.ink)) forgetText(i);
  };
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cellOf(covered.topLeft(), x0, y0);
  cellOf(covered.bottomRight(), x1, y1);
  if (double(x1 - x0 + 1) * double(y1 - y0 + 1) >= double(m_texts.size())) {
    for (size_t i = 0; i < m_texts.size(); ++i) tryText(int(i));
  } else {
    for (int cx = x0; cx <= x1; ++cx)
      for (int cy = y0; cy <= y1; ++cy) {
        const auto cell = m_cells.constFind(cellKey(cx, cy));
        if (cell != m_cells.cend())
          for (int i : *cell) tryText(i);
      }
    for (int i : m_nowhere) tryText(i);
  }
  compactIfWasteful();
}

void ImageCanvas::forgetText(int i) {
  m_entries[size_t(i)].forgotten = true;
  ++m_forgotten;
}

int ImageCanvas::newestKept(int& newest) const {
  int i = newest;
  while (i >= 0 && m_entries[size_t(i)].forgotten) i = m_entries[size_t(i)].sameBefore;
  // The forgotten ones passed over are not walked again.
  newest = i;
  return i;
}

void ImageCanvas::keepText(DrawnText d, const QRectF& ink) const {
  int& newest = m_newestSame.try_emplace(d, -1).first->second;
  keepText(std::move(d), ink, newest);
}

void ImageCanvas::keepText(DrawnText d, const QRectF& ink, int& newest) const {
  const int i = int(m_texts.size());
  m_entries.push_back(TextEntry{ink, newest, false});
  newest = i;
  int cx = 0, cy = 0;
  if (cellOf(ink.topLeft(), cx, cy))
    m_cells[cellKey(cx, cy)].push_back(i);
  else
    m_nowhere.push_back(i);
  m_texts.push_back(std::move(d));
}

void ImageCanvas::compactTexts() const {
  std::vector<DrawnText> texts = std::move(m_texts);
  std::vector<TextEntry> entries = std::move(m_entries);
  forgetAllTexts();
  for (size_t i = 0; i < texts.size(); ++i)
    if (!entries[i].forgotten) keepText(std::move(texts[i]), entries[i].ink);
}

void ImageCanvas::compactIfWasteful() {
  if (m_forgotten > 1024 && m_forgotten > int(m_texts.size()) - m_forgotten) compactTexts();
}

void ImageCanvas::forgetAllTexts() const {
  m_texts.clear();
  m_entries.clear();
  m_forgotten = 0;
  m_newestSame.clear();
  m_cells.clear();
  m_nowhere.clear();
}

void ImageCanvas::circle(double cx, double cy, double r, const Rgb* fill) {
  applyPen(true, fill);
  const double s = m_twipsPerDevicePixel;
  m_painter->drawEllipse(QPointF(cx / s, cy / s), r / s, r / s);
}

void ImageCanvas::pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill) {
  constexpr double turn = 2.0 * std::numbers::pi;
  double span = a2 - a1;
  while (span <= 0) span += turn;
  while (span > turn) span -= turn;
  applyPen(true, fill);
  const double s = m_twipsPerDevicePixel;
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
  if (m_textPen != m_fore) {
    p.setPen(qc(m_fore));
    m_textPen = m_fore;
  }
  // The sheet draws the same few hundred short texts again and again, in
  // every window; laying each out once keeps a redraw of both pages fast.
  LaidOutTexts& laidOut = *fe.laidOut;
  auto it = laidOut.find(s);
  if (it == laidOut.end()) {
    if (laidOut.size() >= 2048) laidOut.clear();
    QStaticText st(s);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    st.prepare(QTransform(), fe.font);
    // The ink from the top-left corner; a text without ink is taken as the
    // point where it stands, so a fill over that point drops it too.
    QRectF ink = fe.ink.boundingRect(s).translated(0, fe.ink.ascent());
    if (ink.isEmpty()) ink = QRectF(0, 0, 0, 0);
    it = laidOut.insert(s, LaidOut{st, ink});
  }
  const QPointF at(x / m_twipsPerDevicePixel, y / m_twipsPerDevicePixel);
  p.drawStaticText(at, it->text);
  DrawnText d{x, y, m_font.name, m_font.size, m_font.bold, m_font.italic, s};
  // The same text drawn again on its own place shows once. One look-up
  // finds it and keeps the new one.
  int& newest = m_newestSame.try_emplace(d, -1).first->second;
  const int same = newestKept(newest);
  if (m_mode == DrawMode::Copy && same >= 0) forgetText(same);
  keepText(std::move(d), it->ink.translated(at), newest);
  compactIfWasteful();
}

double ImageCanvas::textWidth(const QString& s) {
  return currentFont().metrics.horizontalAdvance(s) * kTwipsPerPixel;
}

double ImageCanvas::textHeight(const QString&) {
  return currentFont().metrics.height() * kTwipsPerPixel;
}
