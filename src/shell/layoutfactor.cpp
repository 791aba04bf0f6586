#include "shell/layoutfactor.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

double g_factor = 1.0, g_fontFactor = 1.0;
QFont* g_desktopFont = nullptr;  // the application's font as the factor was fitted

}  // namespace

QFont designedControlFont(bool bold) {
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPointSizeF(8);
  f.setBold(bold);
  return f;
}

namespace {

// The longest captions of the views and the digits of the counter; each
// must fit the width it was designed to fit.
const char* const kSamples[] = {"Find Next",      "Discriminater",   "General Item",
                                " 0001 of  0180", "Serial #   Flag", "Descriptive",
                                "All Codes",      "Code 999",        "Distracter"};

// How much larger text in `font` is than in `reference`, by height and by
// the widest of the samples.
double textRatio(const QFont& font, const QFont& reference) {
  const QFontMetricsF now(font), then(reference);
  double ratio = now.height() / then.height();
  for (const char* sample : kSamples) {
    const QString s = QString::fromLatin1(sample);
    ratio = std::max(ratio, now.horizontalAdvance(s) / then.horizontalAdvance(s));
  }
  return ratio;
}

// `font` at the largest size, at most `points`, whose text is no more than
// `factor` times as large as in `reference`: small sizes are hinted wider.
QFont fittedFont(QFont font, double points, const QFont& reference, double factor) {
  font.setPointSizeF(points);
  while (points > 2 && textRatio(font, reference) > factor * 1.005) {
    points -= 0.25;
    font.setPointSizeF(points);
  }
  return font;
}

// The places were designed for fonts at 96 dots per inch; a desktop's
// other resolution makes every font that much larger or smaller.
double resolution() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInchY() / 96.0 : 1.0;
}

// A font of the design as large as it was at 96 dots per inch.
QFont atDesignedResolution(QFont font) {
  const double r = resolution();
  if (r != 1.0) font.setPointSizeF(font.pointSizeF() / r);
  return font;
}

}  // namespace

double fontLayoutFactor(const QFont& font) {
  const QFont design = designedControlFont(font.bold());
  if (QFontInfo(font).family() == QFontInfo(design).family() &&
      qFuzzyCompare(QFontInfo(font).pointSizeF(), QFontInfo(design).pointSizeF()) && resolution() == 1.0)
    return 1.0;
  return std::max(1.0, textRatio(font, atDesignedResolution(design)));
}

double fittedLayoutFactor(double fontFactor, const QSize& available, const QSize& frame) {
  constexpr double kPixels = 15.0;
  const double wide = (available.width() - frame.width()) / (kDesignedWindowWidth / kPixels);
  const double tall = (available.height() - frame.height()) / (kDesignedWindowHeight / kPixels);
  if (available.isEmpty()) return fontFactor;
  // Never below a quarter: the window stays usable on any screen.
  return std::max(0.25, std::min({fontFactor, wide, tall}));
}

double layoutFactor() {
  return g_factor;
}

double layoutFontFactor() {
  return g_fontFactor;
}

void setLayoutFactor(double factor, double fontFactor, const QFont& desktopFont) {
  g_factor = factor > 0 ? factor : 1.0;
  g_fontFactor = fontFactor > 0 ? fontFactor : 1.0;
  // Kept past the application, whose fonts go first.
  if (!g_desktopFont) g_desktopFont = new QFont;
  *g_desktopFont = desktopFont;
}

QFont layoutFont(QFont designed) {
  if (g_factor == 1.0 && resolution() == 1.0) return designed;
  const QFont reference = atDesignedResolution(designed);
  return fittedFont(designed, reference.pointSizeF() * g_factor, reference, g_factor);
}

QFont applicationControlFont(bool bold) {
  QFont f = g_desktopFont ? *g_desktopFont : QApplication::font();
  if (bold) f.setBold(true);
  if (g_factor >= g_fontFactor) return f;
  // Lowered for the screen: as much smaller as the factor is, and small
  // enough that the captions fit the places they have at that factor.
  // A theme may give the font in pixels.
  const double points = f.pointSizeF() > 0 ? f.pointSizeF() : QFontInfo(f).pointSizeF();
  return fittedFont(f, points * g_factor / g_fontFactor, atDesignedResolution(designedControlFont(bold)),
                    g_factor);
}
