#include "reports/draw/printerpage.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPen>
#include <cmath>
#include <numbers>
#include <utility>

#include "common/durablefile.h"

namespace {

inline QColor qc(Rgb c) {
  return QColor(c.r, c.g, c.b);
}

// The fonts the reports ask for by name, and what stands in for them.
void mapPrinterFonts() {
  for (const char* mono : {"Courier", "Courier New"})
    if (QFont::substitutes(QLatin1String(mono)).isEmpty())
      QFont::insertSubstitutions(QLatin1String(mono),
                                 {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
  if (QFont::substitutes(QStringLiteral("MS Sans Serif")).isEmpty())
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  if (QFont::substitutes(QStringLiteral("Times New Roman")).isEmpty())
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
}

}  // namespace

QStringList PageDevice::fonts() const {
  QStringList list = QFontDatabase::families();
  for (const char* name : {"Courier", "Courier New", "MS Sans Serif", "Times New Roman"}) {
    const QString n = QLatin1String(name);
    if (!list.contains(n, Qt::CaseInsensitive) && !QFont::substitutes(n).isEmpty()) list << n;
  }
  // Without a fixed-pitch font installed these names fall back on a
  // proportional one, in which the reports' columns would run together.
  list.removeIf([](const QString& family) {
    const QString up = family.toUpper();
    const bool courier = up == QLatin1String("COURIER") || up == QLatin1String("COURIER NEW");
    return courier && !QFontInfo(QFont(family)).fixedPitch();
  });
  return list;
}

QMarginsF PageDevice::minimumMargins(int) {
  return {};
}

QPageLayout PageDevice::layout(int orientation, int paperSize) {
  return pageLayoutFor(orientation, paperSize, minimumMargins(paperSize), ownPaper());
}

PdfFileDevice::PdfFileDevice(QString path) : PageDevice(kName), m_path(std::move(path)) {}

PdfFileDevice::~PdfFileDevice() = default;

QPagedPaintDevice* PdfFileDevice::open(const QPageLayout& layout) {
  m_writer.reset();
  m_file.reset();
  if (m_path.isEmpty()) return nullptr;
  // The file is replaced as a whole, never written through: a link at the
  // chosen name is taken away first, so the new file takes its place rather
  // than overwriting what the link points at.
  const QFileInfo chosen(m_path);
  if (chosen.isSymLink() && !QFile::remove(m_path)) return nullptr;
  m_file = std::make_unique<DurableFile>(m_path);
  if (!m_file->open()) {
    m_file.reset();
    return nullptr;
  }
  m_writer = std::make_unique<QPdfWriter>(&m_file->device());
  m_writer->setResolution(1440);  // one unit a twip
  m_writer->setCreator(QStringLiteral("Vantorim"));
  m_writer->setPageLayout(layout);
  return m_writer.get();
}

bool PdfFileDevice::close() {
  // The writer puts the document's end into the file as it goes.
  m_writer.reset();
  if (!m_file) return false;
  const bool written = m_file->commit();
  m_file.reset();
  return written;
}

namespace {

constexpr double kUsualMargin = 0.25;  // inches

// The minimum margins of the page as it is printed.
QMarginsF turned(int orientation, const QMarginsF& m) {
  if (orientation != kLandscape) return m;
  const double across = std::max(m.top(), m.bottom()), down = std::max(m.left(), m.right());
  return QMarginsF(across, down, across, down);
}

}  // namespace

QPageLayout pageLayoutFor(int orientation, int paperSize, const QMarginsF& minimum, const QPageSize& paper) {
  const QPageSize size =
      paper.isValid() ? paper : QPageSize(paperSize == kPaperLegal ? QPageSize::Legal : QPageSize::Letter);
  const QMarginsF t = turned(orientation, minimum);
  const QMarginsF m(std::max(kUsualMargin, t.left()), std::max(kUsualMargin, t.top()),
                    std::max(kUsualMargin, t.right()), std::max(kUsualMargin, t.bottom()));
  return QPageLayout(size, orientation == kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait, m,
                     QPageLayout::Inch);
}

PageFit pageFitFor(int orientation, int paperSize, const QMarginsF& minimum, const QPageSize& paper) {
  const QPageLayout layout = pageLayoutFor(orientation, paperSize, minimum, paper);
  const QSizeF sheet = layout.fullRect(QPageLayout::Inch).size();
  // The sheet the reports are laid out for.
  const QSizeF laidOut =
      paper.isValid() ? pageLayoutFor(orientation, paperSize).fullRect(QPageLayout::Inch).size() : sheet;
  const QMarginsF m = turned(orientation, minimum);
  const QMarginsF used = layout.margins(QPageLayout::Inch);
  // The reports' reach, and the part of the sheet the printer prints.
  const double reachW = laidOut.width() - kUsualMargin, reachH = laidOut.height() - kUsualMargin;
  const double printW = sheet.width() - m.left() - m.right(), printH = sheet.height() - m.top() - m.bottom();
  PageFit fit;
  fit.scale = std::clamp(std::min(printW / reachW, printH / reachH), 0.01, 1.0);
  // Inches from the sheet's corner: as near the usual place as the right
  // and bottom edges of the printable area allow.
  const double x = std::min(std::max(kUsualMargin, m.left()), sheet.width() - m.right() - fit.scale * reachW);
  const double y =
      std::min(std::max(kUsualMargin, m.top()), sheet.height() - m.bottom() - fit.scale * reachH);
  fit.offset = QPointF((x - used.left()) * 1440.0, (y - used.top()) * 1440.0);
  return fit;
}

PrinterPage::PrinterPage(std::vector<std::unique_ptr<PageDevice>> devices, int current)
    : m_devices(std::move(devices)) {
  mapPrinterFonts();
  m_current = m_devices.empty() ? -1 : std::clamp(current, 0, int(m_devices.size()) - 1);
  m_font = FontSpec{QStringLiteral("Arial"), 10.0, false, false};
}

PrinterPage::~PrinterPage() {
  endDoc();
}

std::unique_ptr<PrinterPage> PrinterPage::pdf(const QString& path) {
  std::vector<std::unique_ptr<PageDevice>> devices;
  devices.push_back(std::make_unique<PdfFileDevice>(path));
  return std::make_unique<PrinterPage>(std::move(devices), 0);
}

PageDevice* PrinterPage::device(int index) const {
  return index >= 0 && index < int(m_devices.size()) ? m_devices[size_t(index)].get() : nullptr;
}

void PrinterPage::refreshPrinters() {
  // The printer of an open document stays until the document is ended.
  if (!m_lister || m_open) return;
  const QString currentName = deviceName();
  int current = 0;
  std::vector<std::unique_ptr<PageDevice>> fresh = m_lister(current);
  // A printer listed before keeps its settings and output file.
  for (auto& d : fresh) {
    for (auto& old : m_devices)
      if (old && old->name() == d->name()) {
        d = std::move(old);
        break;
      }
  }
  m_devices = std::move(fresh);
  m_current = m_devices.empty() ? -1 : std::clamp(current, 0, int(m_devices.size()) - 1);
  for (size_t i = 0; i < m_devices.size(); ++i)
    if (m_devices[i]->name() == currentName) m_current = int(i);
}

QStringList PrinterPage::printerNames() {
  QStringList names;
  for (const auto& d : m_devices) names << d->name();
  return names;
}

QString PrinterPage::deviceName() {
  PageDevice* d = device(m_current);
  return d ? d->name() : QString();
}

void PrinterPage::makeCurrent(int index) {
  // The document keeps its printer until it is ended.
  if (device(index)) m_current = index;
}

bool PrinterPage::printsToFile() {
  PageDevice* d = device(m_current);
  return d && d->printsToFile();
}

void PrinterPage::setOutputFile(const QString& path) {
  if (PageDevice* d = device(m_current)) d->setOutputFile(path);
}

void PrinterPage::setOrientation(int code) {
  PageDevice* d = device(m_current);
  if (!d || (code != kPortrait && code != kLandscape)) return;
  d->orientation = code;
  if (m_open == d) m_pendingOrientation = code;
}

int PrinterPage::orientation() {
  PageDevice* d = device(m_current);
  return d ? d->orientation : kPortrait;
}

void PrinterPage::setPaperSize(int code) {
  PageDevice* d = device(m_current);
  if (d && (code == kPaperLetter || code == kPaperLegal)) d->paperSize = code;
}

int PrinterPage::paperSize() {
  PageDevice* d = device(m_current);
  return d ? d->paperSize : kPaperLetter;
}

QString PrinterPage::paperName() {
  PageDevice* d = device(m_current);
  const QPageSize own = d ? d->ownPaper() : QPageSize();
  return own.isValid() ? own.name() : QString();
}

QStringList PrinterPage::fonts() {
  PageDevice* d = device(m_current);
  return d ? d->fonts() : QStringList();
}

void PrinterPage::setFontName(const QString& name) {
  m_font.name = name;
}

void PrinterPage::setFontSize(double points) {
  m_font.size = points > 0 ? points : m_font.size;
}

double PrinterPage::fontSize() {
  return QFontInfo(madeFont().font).pixelSize() / 20.0;
}

PrinterPage::MadeFont& PrinterPage::madeFont() {
  if (m_lastFont < m_fonts.size() && m_fonts[m_lastFont].wanted == m_font) return m_fonts[m_lastFont];
  for (size_t i = 0; i < m_fonts.size(); ++i)
    if (m_fonts[i].wanted == m_font) return m_fonts[m_lastFont = i];
  const QFont f = qfont();
  const QFontMetricsF metrics(f);
  QRawFont raw = QRawFont::fromFont(f);
  if (!QFontInfo(f).fixedPitch() || (m_font.bold && raw.weight() < QFont::DemiBold) ||
      (m_font.italic && raw.style() == QFont::StyleNormal))
    raw = QRawFont();
  m_fonts.push_back(MadeFont{m_font, f, metrics, metrics.ascent(), {}, raw, {}});
  return m_fonts[m_lastFont = m_fonts.size() - 1];
}

const PrinterPage::MadeFont::Glyph& PrinterPage::glyph(MadeFont& f, QChar c) {
  auto it = f.glyphs.constFind(c.unicode());
  if (it != f.glyphs.cend()) return *it;
  MadeFont::Glyph g{0, 0};
  const QList<quint32> found = f.raw.glyphIndexesForString(QString(c));
  if (found.size() == 1 && found[0] != 0) {
    g.index = found[0];
    g.advance = f.raw.advancesForGlyphIndexes(found, QRawFont::UseDesignMetrics).value(0).x();
  }
  return *f.glyphs.insert(c.unicode(), g);
}

bool PrinterPage::glyphRun(MadeFont& f, const QString& text, QGlyphRun& run) {
  if (!f.raw.isValid()) return false;
  QList<quint32> indexes(text.size());
  QList<QPointF> positions(text.size());
  double x = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const MadeFont::Glyph& g = glyph(f, text[i]);
    if (g.index == 0) return false;
    indexes[i] = g.index;
    positions[i] = QPointF(x, 0);
    x += g.advance;
  }
  run.setRawFont(f.raw);
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  return true;
}

void PrinterPage::flushRun() {
  if (m_run.text.isEmpty()) return;
  const QString s = std::exchange(m_run.text, QString());
  if (!m_painter.isActive()) return;
  MadeFont& f = m_fonts[m_run.font];
  m_painter.setPen(qc(m_run.color));
  const QPointF at(m_run.x, m_run.y + f.ascent);
  // A run of characters that are all in the face is drawn as its glyphs, side
  // by side as the face sets them (the reports' text has no ligatures or
  // kerning in a fixed-pitch face); other text is shaped as usual.
  QGlyphRun run;
  if (glyphRun(f, s, run)) {
    m_painter.drawGlyphRun(at, run);
    return;
  }
  m_painter.setFont(f.font);
  m_painter.drawText(at, s);
}

QFont PrinterPage::qfont() const {
  QFont f(m_font.name);
  // Sizes in twips: the painter draws in twips on every device.
  f.setPixelSize(std::max(1, int(std::lround(m_font.size * 20.0))));
  f.setBold(m_font.bold);
  f.setItalic(m_font.italic);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QPainter* PrinterPage::painter() {
  if (m_painter.isActive()) return &m_painter;
  if (m_open) return nullptr;  // this document failed: nothing more until it is ended
  PageDevice* d = device(m_current);
  m_failed = true;
  m_page = 1;
  if (!d) return nullptr;
  m_open = d;
  m_pendingOrientation = 0;
  QPagedPaintDevice* dev = d->open(d->layout(d->orientation, d->paperSize));
  if (!dev) return nullptr;
  if (!m_painter.begin(dev)) {
    d->close();
    return nullptr;
  }
  m_failed = false;
  placePage(*dev, d->orientation, d->paperSize);
  m_painter.setRenderHint(QPainter::Antialiasing, true);
  return &m_painter;
}

void PrinterPage::placePage(QPaintDevice& dev, int orientation, int paperSize) {
  const PageFit fit =
      pageFitFor(orientation, paperSize, m_open->minimumMargins(paperSize), m_open->ownPaper());
  m_painter.resetTransform();
  m_painter.scale(dev.logicalDpiX() / 1440.0, dev.logicalDpiY() / 1440.0);
  m_painter.translate(fit.offset);
  m_painter.scale(fit.scale, fit.scale);
}

void PrinterPage::applyPen(QPainter& p) const {
  QPen pen(qc(m_fore));
  // A pixel of the screen graphs is a little under a point on paper.
  pen.setWidthF(m_width * 15.0);
  pen.setStyle(m_style == LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
}

void PrinterPage::print(const QString& text) {
  const double width = textWidth(text);
  const size_t font = m_lastFont;
  const bool goesOn = !m_run.text.isEmpty() && m_run.font == font && m_run.color == m_fore &&
                      m_run.y == m_y && std::abs(m_run.end - m_x) < 1e-6;
  if (!goesOn) {
    flushRun();
    if (!painter()) {
      m_x += width;
      return;
    }
    m_run = Run{QString(), m_x, m_y, m_x, font, m_fore};
  }
  m_run.text += text;
  m_x += width;
  m_run.end = m_x;
}

void PrinterPage::endLine() {
  m_x = 0;
  m_y += textHeight(QString());
}

QPageLayout PrinterPage::currentLayout() const {
  PageDevice* d = device(m_current);
  return pageLayoutFor(d ? d->orientation : kPortrait, d ? d->paperSize : kPaperLetter);
}

// The page the reports are laid out for, which the printer's own margins
// only move or make smaller.
double PrinterPage::pageWidth() {
  return currentLayout().paintRect(QPageLayout::Inch).width() * 1440.0;
}

double PrinterPage::pageHeight() {
  return currentLayout().paintRect(QPageLayout::Inch).height() * 1440.0;
}

void PrinterPage::newPage() {
  flushRun();
  QPainter* p = painter();
  if (!p) return;
  auto* dev = static_cast<QPagedPaintDevice*>(p->device());
  if (m_pendingOrientation) {
    dev->setPageLayout(m_open->layout(m_pendingOrientation, m_open->paperSize));
    placePage(*dev, m_pendingOrientation, m_open->paperSize);
    m_pendingOrientation = 0;
  }
  if (!dev->newPage()) {
    m_failed = true;
    m_painter.end();
    return;
  }
  ++m_page;
  m_x = m_y = 0;
}

void PrinterPage::endDoc() {
  flushRun();
  m_fonts.clear();
  m_lastFont = 0;
  if (!m_open) return;
  if (m_painter.isActive() && !m_painter.end()) m_failed = true;
  if (!m_open->close()) m_failed = true;
  m_notice = m_failed ? QString() : m_open->closeNotice();
  m_open = nullptr;
  m_pendingOrientation = 0;
  m_x = m_y = 0;
  m_page = 1;
}

void PrinterPage::line(double x1, double y1, double x2, double y2) {
  flushRun();
  QPainter* p = painter();
  if (!p) return;
  applyPen(*p);
  p->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void PrinterPage::box(double x1, double y1, double x2, double y2) {
  flushRun();
  QPainter* p = painter();
  if (!p) return;
  applyPen(*p);
  p->drawRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
}

void PrinterPage::fillBox(double x1, double y1, double x2, double y2, Rgb c) {
  flushRun();
  QPainter* p = painter();
  if (!p) return;
  p->fillRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized(), qc(c));
}

void PrinterPage::circle(double cx, double cy, double r, const Rgb* fill) {
  flushRun();
  QPainter* p = painter();
  if (!p) return;
  applyPen(*p);
  if (fill) p->setBrush(qc(*fill));
  p->drawEllipse(QPointF(cx, cy), r, r);
}

void PrinterPage::pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill) {
  flushRun();
  QPainter* p = painter();
  if (!p) return;
  constexpr double turn = 2.0 * std::numbers::pi;
  double span = a2 - a1;
  while (span <= 0) span += turn;
  while (span > turn) span -= turn;
  applyPen(*p);
  if (fill) p->setBrush(qc(*fill));
  const double toSixteenths = 180.0 / std::numbers::pi * 16.0;
  p->drawPie(QRectF(cx - r, cy - r, 2 * r, 2 * r), int(std::lround(a1 * toSixteenths)),
             int(std::lround(span * toSixteenths)));
}

void PrinterPage::text(double x, double y, const QString& s) {
  flushRun();
  QPainter* p = painter();
  if (!p) return;
  const MadeFont& f = madeFont();
  p->setFont(f.font);
  p->setPen(qc(m_fore));
  p->drawText(QPointF(x, y + f.ascent), s);
}

double PrinterPage::textWidth(const QString& s) {
  MadeFont& f = madeFont();
  // The glyphs of a fixed-pitch face set side by side, as runs are drawn.
  if (f.raw.isValid()) {
    double width = 0;
    for (QChar c : s) {
      const MadeFont::Glyph& g = glyph(f, c);
      if (g.index == 0) return f.metrics.horizontalAdvance(s);
      width += g.advance;
    }
    return width;
  }
  if (s.size() != 1) return f.metrics.horizontalAdvance(s);
  auto it = f.advances.constFind(s.front().unicode());
  if (it == f.advances.cend()) it = f.advances.insert(s.front().unicode(), f.metrics.horizontalAdvance(s));
  return *it;
}

// Lines are set one em apart (200 twips for 10 point), the spacing the
// reports' pages were laid out for; at the font's full height the longest
// pages of student answers would run off the paper.
double PrinterPage::textHeight(const QString&) {
  return std::max(1.0, m_font.size * 20.0);
}

double PrinterPage::innerWidth() const {
  return currentLayout().paintRect(QPageLayout::Inch).width() * 1440.0;
}

double PrinterPage::innerHeight() const {
  return currentLayout().paintRect(QPageLayout::Inch).height() * 1440.0;
}
