#pragma once
// How much larger the application's font (the desktop's) is than the one
// the program's controls were designed for, for controls whose places and
// cell sizes are set in twips to grow by.

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <algorithm>

// The font the controls' places were designed for.
inline QFont designedControlFont(bool bold = false) {
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPointSizeF(8);
  f.setBold(bold);
  return f;
}

// The application's font, bold where the design has it; family and size
// are the application's.
inline QFont applicationControlFont(bool bold = false) {
  QFont f = QApplication::font();
  if (bold) f.setBold(true);
  return f;
}

// The factor (never below 1) by which text in `font` is taller or wider
// than in the designed font: exactly 1 in the designed font itself, so the
// designed places stay as they are.
inline double fontGrowth(const QFont& font) {
  const QFont design = designedControlFont(font.bold());
  if (QFontInfo(font).family() == QFontInfo(design).family() &&
      qFuzzyCompare(font.pointSizeF(), design.pointSizeF()))
    return 1.0;
  const QFontMetricsF now(font), then(design);
  const QString sample = QStringLiteral("CCode111 Descriptive 0123456789");
  const double tall = now.height() / then.height();
  const double wide = now.horizontalAdvance(sample) / then.horizontalAdvance(sample);
  return std::max({1.0, tall, wide});
}
