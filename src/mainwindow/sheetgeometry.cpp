/*
 * Lays out both pages of the drawn sheet in twips and fills the fixed tables that tie bubble cells
 * to questions, choices and digits. ScreenSizing classifies the screen and sets the bubble size
 * and the column, row and group steps. At 640x480 these take a fixed set; otherwise they are
 * derived from the window, with that set as the floor. It then places the answer grid and the
 * identity blocks from them. questionPlace, clickableBubbles and bubbleToward only read its
 * result.
 */
#include "mainwindow/sheetgeometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// Geometry values are whole twips; halves go to the even neighbour.
int roundEven(double v) {
  return int(std::nearbyint(v));
}
int atLeast(int v, int floorValue) {
  return v < floorValue ? floorValue : v;
}
}  // namespace

void ScreenSizing(SheetGeometry& g, const ScreenMetrics& m) {
  g.MinFormWidth = 9600;
  g.MinFormHeight = 6900;

  // Only equal pixel sizes of 15 or 12 twips set FontClass; any other size keeps the previous
  // value.
  const int tppX = roundEven(m.twipsPerPixelX), tppY = roundEven(m.twipsPerPixelY);
  if (tppX == tppY) {
    if (tppX == 15)
      g.FontClass = QStringLiteral("small");
    else if (tppX == 12)
      g.FontClass = QStringLiteral("large");
  }

  const int sw = roundEven(m.screenWidth), sh = roundEven(m.screenHeight);
  g.ScreenClass.clear();
  // 9600 x 7200 and 12000 x 9000 twips are 640 x 480 and 800 x 600 pixels at 15 twips each; large
  // fonts on 800 x 600 get the smaller layout.
  if (sw == 9600 && sh == 7200)
    g.ScreenClass = QStringLiteral("640x480");
  else if (sw == 12000 && sh == 9000)
    g.ScreenClass = QStringLiteral("800x600");
  if (g.FontClass == QLatin1String("large") && g.ScreenClass == QLatin1String("800x600"))
    g.ScreenClass = QStringLiteral("640x480");

  if (g.ScreenClass == QLatin1String("640x480")) {
    g.FormWidthUsed = 9600;
    g.FormHeightUsed = 6900;
    g.SheetTopMargin = 50;
    g.LowerHalfTop = 3050;
    g.SheetDrawWidth = 8200;
    g.SheetDrawHeight = 6300;
    g.BubbleWidth = g.BubbleHeight = 150;
    g.ColumnStep = 304;
    g.RowStep = 200;
    g.GroupStep = 2000;
  } else {
    g.FormWidthUsed = atLeast(roundEven(m.windowWidth), 9600);
    g.FormHeightUsed = atLeast(roundEven(m.windowHeight), 6900);
    g.SheetTopMargin = atLeast(g.SheetTopMargin, 50);
    const int aw = atLeast(roundEven(g.FormWidthUsed - m.pictureLeft - 200), 8200);
    const int ah = atLeast(roundEven(g.FormHeightUsed - m.pictureTop - 600), 6300);
    g.SheetDrawWidth = aw;
    g.SheetDrawHeight = ah;
    // Each floor is what its divisor gives at the floor size (8200 / 54.6 rounds to 150, 8200 / 27
    // to 304); an 11500-twip width gives bubbles 211 wide and a column step of 426.
    g.BubbleWidth = atLeast(roundEven(aw / 54.6), 150);
    g.BubbleHeight = atLeast(roundEven(ah / 42.0), 150);
    g.ColumnStep = atLeast(roundEven(aw / 27.0), 304);
    g.RowStep = atLeast(roundEven(ah / 31.5), 200);
    g.LowerHalfTop = atLeast(roundEven(ah / 2.0 - 100), 3050);
    g.GroupStep = atLeast(roundEven(aw / 4.1), 2000);
  }

  for (int grp = 0; grp < 4; ++grp)
    for (int k = 0; k < 5; ++k) {
      const int c = 5 * grp + k + 1;
      // Four groups of five columns start 500 twips in: in the fixed layout, column 7 starts at
      // 500 + 2000 + 304 = 2804.
      g.ColumnLeft[size_t(c)] = 500 + grp * g.GroupStep + k * g.ColumnStep;
      g.ColumnRight[size_t(c)] = g.ColumnLeft[size_t(c)] + g.BubbleWidth;
    }
  for (int r = 1; r <= 30; ++r) {
    g.RowTop[size_t(r)] =
        r <= 15 ? g.SheetTopMargin + (r - 1) * g.RowStep : g.LowerHalfTop + (r - 16) * g.RowStep;
    g.RowBottom[size_t(r)] = g.RowTop[size_t(r)] + g.BubbleHeight;
  }
  for (int q = 1; q <= 180; ++q) {
    const int p = (q - 1) % 60, grp = p / 15, i = p % 15;
    g.QuestionColumn[size_t(q)] = 5 * grp + 1;
    // Questions 1..60 take the front page's lower rows, 61..120 the back page's upper rows and
    // 121..180 its lower rows: question 78 is group 1, row 3, column 6.
    g.QuestionRow[size_t(q)] = (q >= 61 && q <= 120) ? i + 1 : i + 16;
  }

  for (int i = 1; i <= 9; ++i) {
    g.StudentNoLeft[size_t(i)] = 500 + (i - 1) * g.ColumnStep;
    g.StudentNoRight[size_t(i)] = g.StudentNoLeft[size_t(i)] + g.BubbleWidth;
  }
  for (int d = 1; d <= 10; ++d) {
    // Digit row d is sheet row d + 4, so the digit blocks take rows 5..14.
    g.DigitRowTop[size_t(d)] = g.RowTop[size_t(d + 4)];
    g.DigitRowBottom[size_t(d)] = g.RowBottom[size_t(d + 4)];
  }
  for (int i = 1; i <= 3; ++i) {
    g.SectionLeft[size_t(i)] = g.ColumnLeft[9] + (i - 1) * g.ColumnStep + 100;
    g.SectionRight[size_t(i)] = g.SectionLeft[size_t(i)] + g.BubbleWidth;
    g.ExamCodeLeft[size_t(i)] = g.ColumnLeft[size_t(10 + i)] + 230;
    g.ExamCodeRight[size_t(i)] = g.ColumnRight[size_t(10 + i)] + 230;
  }
  g.SheetNoLeft[1] = g.ColumnRight[15] + 100;
  for (int i = 1; i <= 4; ++i)
    g.SheetNoLeft[size_t(i + 1)] = roundEven(g.SheetNoLeft[size_t(i)] + 1.5 * g.ColumnStep);
  for (int i = 1; i <= 5; ++i) g.SheetNoRight[size_t(i)] = g.SheetNoLeft[size_t(i)] + g.BubbleWidth;
}

SheetLookupTables buildSheetLookupTables() {
  SheetLookupTables t;
  // Each run of four blocks, one per column group, maps to the same fifteen Extended questions:
  // 1..15, then 16..30, then 31..45.
  t.ExtBlockOffset = {0, 15, 30, 45, 45, 60, 75, 90, 90, 105, 120, 135};
  for (int i = 0; i < 20; ++i) t.ChoiceLetters[size_t(i)] = QString(QChar(char16_t(u'A' + i)));
  for (int c = 1; c <= 20; ++c) {
    t.ColumnChoice[size_t(c)] = (c - 1) % 5 + 1;
    const int grp = (c - 1) / 5;
    for (int r = 1; r <= 30; ++r)
      t.CellQuestion[size_t(c)][size_t(r)] = r <= 15 ? 61 + 15 * grp + (r - 1) : 121 + 15 * grp + (r - 16);
  }
  for (int c = 1; c <= 9; ++c)
    for (int r = 1; r <= 10; ++r) t.DigitValue[size_t(c)][size_t(r)] = r - 1;
  return t;
}

bool questionPlace(const SheetGeometry& g, bool standard, int question, RowPlace& out) {
  if (standard) {
    if (question < 1 || question > 180) return false;
    out.page = question > 60 ? 1 : 0;
    out.row = g.QuestionRow[size_t(question)];
    out.firstColumn = g.QuestionColumn[size_t(question)];
    out.lastColumn = out.firstColumn + 4;
    return true;
  }
  if (question < 1 || question > 45) return false;
  out.page = question > 15 ? 1 : 0;
  // Extended questions 1..15 lie in front rows 16..30, and the rest in back rows 1..30.
  out.row = question <= 15 ? question + 15 : question - 15;
  out.firstColumn = 1;
  out.lastColumn = 20;
  return true;
}

std::vector<BubbleSpot> clickableBubbles(const SheetGeometry& g, int page, bool keyView) {
  std::vector<BubbleSpot> spots;
  auto block = [&](const auto& left, const auto& right, int columns, int rows) {
    // Identity blocks are listed row by row; the front page gives 455 spots, 300 in the key view,
    // and the back page 600.
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c)
        spots.push_back(
            {left[size_t(c)], g.DigitRowTop[size_t(r)], right[size_t(c)], g.DigitRowBottom[size_t(r)]});
  };
  if (page == 0 && !keyView) {
    block(g.StudentNoLeft, g.StudentNoRight, 9, 10);
    block(g.SectionLeft, g.SectionRight, 3, 10);
    block(g.ExamCodeLeft, g.ExamCodeRight, 3, 10);
    // Only the first digit row of the answer-sheet number answers a click.
    block(g.SheetNoLeft, g.SheetNoRight, 5, 1);
  }
  // The front page's answers lie below the top of row 16.
  for (int r = page == 0 ? 16 : 1; r <= 30; ++r)
    for (int c = 1; c <= 20; ++c)
      spots.push_back(
          {g.ColumnLeft[size_t(c)], g.RowTop[size_t(r)], g.ColumnRight[size_t(c)], g.RowBottom[size_t(r)]});
  return spots;
}

size_t bubbleToward(const std::vector<BubbleSpot>& spots, size_t from, int dx, int dy) {
  if (from >= spots.size()) return from;
  const long long fx = spots[from].centreX(), fy = spots[from].centreY();
  size_t best = from;
  long long bestScore = std::numeric_limits<long long>::max();
  for (size_t i = 0; i < spots.size(); ++i) {
    const long long ox = spots[i].centreX() - fx, oy = spots[i].centreY() - fy;
    // Spots not strictly ahead are skipped, and a tie keeps the earlier spot: moving right, a
    // bubble 304 ahead scores 304, while one 100 ahead and 200 lower scores 100 + 600 = 700.
    const long long along = ox * dx + oy * dy;
    if (along <= 0) continue;
    const long long across = std::llabs(dx != 0 ? oy : ox);
    const long long score = along + 3 * across;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}
