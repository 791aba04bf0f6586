#include "mainwindow/ui/controlfonts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "shell/qtports.h"

namespace {

// The font the window's places were designed for.
QFont designFont(bool bold) {
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPointSizeF(8);
  f.setBold(bold);
  return f;
}

// What a control shows: its caption, or for a sheet list a sheet number.
QString shownText(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().isEmpty() ? QStringLiteral(" X") : l->text();
  return QStringLiteral("000000000");
}

}  // namespace

QFont desktopControlFont(bool bold) {
  QFont f;
  if (bold) f.setBold(true);
  return f;
}

NeededSizes neededSizes(const std::vector<QWidget*>& widgets, const ControlRects& design) {
  NeededSizes needed;
  for (QWidget* w : widgets) {
    const auto d = design.find(w->objectName());
    if (d == design.end()) continue;
    // The design fits each caption in the designed font; a control grows by
    // as much as its caption grows in the font in use.
    const QString text = shownText(w);
    const QSize now = QFontMetrics(w->font()).size(Qt::TextShowMnemonic, text);
    const QSize then = QFontMetrics(designFont(w->font().bold())).size(Qt::TextShowMnemonic, text);
    // A sheet list's width is fitted to its numbers elsewhere.
    const int width =
        qobject_cast<QComboBox*>(w) ? 0 : d->second.width + (now.width() - then.width()) * kTwipsPerPixel;
    needed[w->objectName()] = {width, d->second.height + (now.height() - then.height()) * kTwipsPerPixel};
  }
  return needed;
}
