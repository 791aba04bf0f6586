// Where the reports' page lands on printers that cannot print near the
// sheet's edges: wholly inside the printable area, one factor across and
// down, as large as fits, and untouched where the printer prints the sheet.

#include "reports/draw/printerpage.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
  const char* name;
  int orientation, paper;
  QMarginsF minimum;  // inches, of the portrait page
  bool unchanged;
  QPageSize::PageSizeId own = QPageSize::Letter;  // the printer's own paper, when not Letter
};

TEST(PageFit, LandsInsideThePrintableArea) {
  const FitCase cases[] = {
      {"pdf portrait", kPortrait, kPaperLetter, {}, true},
      {"pdf landscape legal", kLandscape, kPaperLegal, {}, true},
      {"near the top and left only", kPortrait, kPaperLetter, {0.2, 0.1, 0, 0}, true},
      {"a little at the right", kPortrait, kPaperLetter, {0, 0, 0.2, 0}, false},
      {"quarter inch all round", kPortrait, kPaperLetter, {0.25, 0.25, 0.25, 0.25}, false},
      {"office", kPortrait, kPaperLetter, {0.5, 0.75, 0.5, 0.75}, false},
      {"office legal", kPortrait, kPaperLegal, {0.5, 0.75, 0.5, 0.75}, false},
      {"office landscape", kLandscape, kPaperLetter, {0.5, 0.75, 0.5, 0.75}, false},
      {"wide sides", kPortrait, kPaperLetter, {0.75, 0.75, 0.75, 0.5}, false},
      // A Letter or Legal page on an A4 printer's own paper.
      {"a4", kPortrait, kPaperLetter, {0.25, 1.0 / 6, 0.25, 1.0 / 6}, false, QPageSize::A4},
      {"a4 no margins", kPortrait, kPaperLetter, {}, false, QPageSize::A4},
      {"a4 landscape", kLandscape, kPaperLetter, {0.25, 1.0 / 6, 0.25, 1.0 / 6}, false, QPageSize::A4},
      {"a4 legal", kPortrait, kPaperLegal, {0.25, 1.0 / 6, 0.25, 1.0 / 6}, false, QPageSize::A4},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QPageSize own = c.own == QPageSize::Letter ? QPageSize() : QPageSize(c.own);
    const PageFit fit = pageFitFor(c.orientation, c.paper, c.minimum, own);
    const QPageLayout layout = pageLayoutFor(c.orientation, c.paper, c.minimum, own);
    const QSizeF sheet = layout.fullRect(QPageLayout::Inch).size();
    // The sheet the reports are laid out for.
    const QSizeF laidOut = pageLayoutFor(c.orientation, c.paper).fullRect(QPageLayout::Inch).size();
    if (own.isValid()) {
      EXPECT_EQ(layout.pageSize().id(), own.id());
    }
    QMarginsF m = c.minimum;  // as printed
    if (c.orientation == kLandscape) {
      const double across = std::max(m.top(), m.bottom()), down = std::max(m.left(), m.right());
      m = QMarginsF(across, down, across, down);
    }
    // The reports' reach: from the usual quarter-inch origin to the sheet's
    // right and bottom edges.
    const double left = layout.margins(QPageLayout::Inch).left() + fit.offset.x() / 1440;
    const double top = layout.margins(QPageLayout::Inch).top() + fit.offset.y() / 1440;
    const double right = left + fit.scale * (laidOut.width() - 0.25);
    const double bottom = top + fit.scale * (laidOut.height() - 0.25);
    constexpr double eps = 1e-9;
    EXPECT_GE(left, m.left() - eps);
    EXPECT_GE(top, m.top() - eps);
    EXPECT_LE(right, sheet.width() - m.right() + eps);
    EXPECT_LE(bottom, sheet.height() - m.bottom() + eps);
    EXPECT_LE(fit.scale, 1.0);
    if (c.unchanged) {
      EXPECT_EQ(fit.scale, 1.0);
      EXPECT_EQ(fit.offset, QPointF());
    } else {
      // As large as fits: one way across or down it fills the printable area.
      const double spareW = sheet.width() - m.left() - m.right() - (right - left);
      const double spareH = sheet.height() - m.top() - m.bottom() - (bottom - top);
      EXPECT_TRUE(fit.scale == 1.0 || std::min(spareW, spareH) < 1e-6) << fit.scale;
    }
  }
}

}  // namespace
