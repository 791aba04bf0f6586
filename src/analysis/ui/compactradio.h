#pragma once
// An option button with a small indicator whose caption fills the rest of
// its box (wrapping when asked), for the narrow selector frames of the
// analysis and match views.

#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

class CompactRadio : public QRadioButton {
 public:
  CompactRadio(const QString& text, QWidget* parent, bool wrap) : QRadioButton(text, parent), m_wrap(wrap) {
    // Where its own painting puts the caption, for the display tests' report.
    setProperty("captionIndent", kTextLeft);
    setProperty("captionWraps", wrap);
  }

  // Where the caption starts, in pixels from the left.
  static constexpr int captionIndent() { return kTextLeft; }
  // The box that shows the indicator and the caption on one line whole, in
  // the font in use.
  QSize captionFit() const {
    const QFontMetrics fm(font());
    return {kTextLeft + fm.horizontalAdvance(text()) + 1, std::max(fm.height(), kIndicator)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int side = std::min(kIndicator, height());
    opt.rect = QRect(1, (height() - side) / 2, side, side);
    p.drawPrimitive(QStyle::PE_IndicatorRadioButton, opt);
    p.setPen(palette().color(QPalette::WindowText));
    const int flags = int(Qt::AlignLeft | Qt::AlignVCenter) | (m_wrap ? int(Qt::TextWordWrap) : 0);
    p.drawText(rect().adjusted(side + 4, 0, 0, 0), flags, text());
  }
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  static constexpr int kIndicator = 11;
  static constexpr int kTextLeft = kIndicator + 4;  // where paintEvent starts the caption
  bool m_wrap;
};
