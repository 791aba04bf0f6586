/*
 * Tests that ScreenSizing turns screen and window sizes into the sheet's drawing positions, and
 * that buildSheetLookupTables maps clicked cells back to questions, choices and digits. `window`
 * builds the metrics with a default large screen and the picture at 1200, 0; `from1` drops element
 * 0 because the geometry arrays are 1-based. `expectMinimumGeometry` holds the exact minimum
 * layout, which a window at the floors, a window below them and a 640x480 screen must all produce.
 * The last test checks, for both formats, that every cell where questionPlace draws a question
 * leads back to that question through the click tables.
 */
#include "mainwindow/sheetgeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The default screen is large enough that only the window size decides the layout.
ScreenMetrics window(double w, double h, double screenW = 19200, double screenH = 14400) {
  ScreenMetrics m;
  m.screenWidth = screenW;
  m.screenHeight = screenH;
  m.windowWidth = w;
  m.windowHeight = h;
  m.pictureLeft = 1200;
  m.pictureTop = 0;
  return m;
}

template <size_t N>
std::vector<int> from1(const std::array<int, N>& a) {
  return std::vector<int>(a.begin() + 1, a.end());
}

void expectMinimumGeometry(const SheetGeometry& g) {
  EXPECT_EQ(g.FormWidthUsed, 9600);
  EXPECT_EQ(g.FormHeightUsed, 6900);
  EXPECT_EQ(g.SheetDrawWidth, 8200);
  EXPECT_EQ(g.SheetDrawHeight, 6300);
  EXPECT_EQ(g.BubbleWidth, 150);
  EXPECT_EQ(g.BubbleHeight, 150);
  // Four groups of five columns starting 2000 apart, 304 between columns within a group.
  EXPECT_EQ(from1(g.ColumnLeft),
            (std::vector<int>{500,  804,  1108, 1412, 1716, 2500, 2804, 3108, 3412, 3716,
                              4500, 4804, 5108, 5412, 5716, 6500, 6804, 7108, 7412, 7716}));
  // Rows step 200; the lower half starts again at 3050 instead of continuing from 50.
  for (int r = 1; r <= 15; ++r) EXPECT_EQ(g.RowTop[size_t(r)], 50 + 200 * (r - 1));
  for (int r = 16; r <= 30; ++r) EXPECT_EQ(g.RowTop[size_t(r)], 3050 + 200 * (r - 16));
  // The last row's bottom is its top plus the 150 bubble height.
  EXPECT_EQ(g.RowBottom[30], 5850 + 150);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(g.StudentNoLeft[size_t(i)], 500 + 304 * (i - 1));
  EXPECT_EQ(from1(g.SectionLeft), (std::vector<int>{3512, 3816, 4120}));
  EXPECT_EQ(from1(g.ExamCodeLeft), (std::vector<int>{4730, 5034, 5338}));
  EXPECT_EQ(from1(g.ExamCodeRight), (std::vector<int>{4880, 5184, 5488}));
  EXPECT_EQ(from1(g.SheetNoLeft), (std::vector<int>{5966, 6422, 6878, 7334, 7790}));
  EXPECT_EQ(from1(g.SheetNoRight), (std::vector<int>{6116, 6572, 7028, 7484, 7940}));
  // The ten digit rows line up with answer rows 5 to 14.
  EXPECT_EQ(g.DigitRowTop[1], g.RowTop[5]);
  EXPECT_EQ(g.DigitRowBottom[10], g.RowBottom[14]);
}

}  // namespace

TEST(ScreenSizing, MinimumWindowAndSmallScreenGiveTheSameGeometry) {
  SheetGeometry scaled;
  // A window exactly at the 9600 by 6900 floors on a large screen gets no screen class and small
  // fonts.
  ScreenSizing(scaled, window(9600, 6900));
  EXPECT_EQ(scaled.ScreenClass, "");
  EXPECT_EQ(scaled.FontClass, "small");
  EXPECT_EQ(scaled.MinFormWidth, 9600);
  EXPECT_EQ(scaled.MinFormHeight, 6900);
  expectMinimumGeometry(scaled);

  // A 640 by 480 screen takes the fixed layout whatever the window's size.
  SheetGeometry fixed;
  ScreenSizing(fixed, window(12345, 9876, 9600, 7200));
  EXPECT_EQ(fixed.ScreenClass, "640x480");
  expectMinimumGeometry(fixed);
}

TEST(ScreenSizing, ScaledWindow) {
  SheetGeometry g;
  // A 12000 by 9000 screen is classed 800x600 and scaled to the window.
  ScreenSizing(g, window(12000, 9000, 12000, 9000));
  EXPECT_EQ(g.ScreenClass, "800x600");
  EXPECT_EQ(g.SheetDrawWidth, 10600);
  EXPECT_EQ(g.SheetDrawHeight, 8400);
  EXPECT_EQ(g.BubbleWidth, 194);
  EXPECT_EQ(g.BubbleHeight, 200);
  // The ANSWER SHEET bubbles step 1.5 times ColumnStep, 589.5, rounding each sum to even: 7536 +
  // 589.5 = 8125.5 becomes 8126, then 8715.5 becomes 8716.
  EXPECT_EQ(g.ColumnStep, 393);
  EXPECT_EQ(g.RowStep, 267);
  EXPECT_EQ(g.LowerHalfTop, 4100);
  EXPECT_EQ(g.GroupStep, 2585);
  // Each step adds 589.5, rounded to even.
  EXPECT_EQ(from1(g.SheetNoLeft), (std::vector<int>{7536, 8126, 8716, 9306, 9896}));
}

TEST(ScreenSizing, LargeFontsOn800x600TakeTheFixedLayout) {
  SheetGeometry g;
  ScreenMetrics m = window(12000, 9000, 12000, 9000);
  // 12 twips per pixel on both axes counts as large fonts, which forces the fixed layout on an
  // 800x600 screen.
  m.twipsPerPixelX = m.twipsPerPixelY = 12;
  ScreenSizing(g, m);
  EXPECT_EQ(g.FontClass, "large");
  EXPECT_EQ(g.ScreenClass, "640x480");
  EXPECT_EQ(g.SheetDrawWidth, 8200);

  // Unequal or unknown pixel sizes leave the font class as it was.
  m.twipsPerPixelX = 15;
  // The same geometry is sized again, so the large class from the previous call is what stays.
  ScreenSizing(g, m);
  EXPECT_EQ(g.FontClass, "large");
}

TEST(ScreenSizing, SmallWindowIsRaisedToTheFloors) {
  SheetGeometry g;
  // A 4000 by 3000 window is raised to the floors and gives the minimum layout.
  ScreenSizing(g, window(4000, 3000));
  EXPECT_EQ(g.FormWidthUsed, 9600);
  EXPECT_EQ(g.FormHeightUsed, 6900);
  EXPECT_EQ(g.SheetTopMargin, 50);
  expectMinimumGeometry(g);
}

TEST(ScreenSizing, HalvesRoundToEven) {
  struct Case {
    double height;
    int bubbleHeight, lowerHalfTop;
  };
  // AH = height - 600: 6321/42 = 150.5, 6363/42 = 151.5, 6301/2 - 100 = 3050.5, 6303/2 - 100 = 3051.5.
  for (const Case& c :
       {Case{6921, 150, 3060}, Case{6963, 152, 3082}, Case{6901, 150, 3050}, Case{6903, 150, 3052}}) {
    // For 6921, 6321 / 42 = 150.5 rounds to 150 and 6321 / 2 - 100 = 3060.5 rounds to 3060.
    SheetGeometry g;
    ScreenSizing(g, window(9600, c.height));
    EXPECT_EQ(g.BubbleHeight, c.bubbleHeight) << c.height;
    EXPECT_EQ(g.LowerHalfTop, c.lowerHalfTop) << c.height;
  }
  // ColumnStep 305: the ANSWER SHEET bubbles step 457.5, rounded to even each time.
  SheetGeometry g;
  // Steps of 457.5 from 5989 give 6446.5, 6903.5, 7361.5 and 7819.5 before rounding to even.
  ScreenSizing(g, window(9635, 6900));
  ASSERT_EQ(g.ColumnStep, 305);
  EXPECT_EQ(from1(g.SheetNoLeft), (std::vector<int>{5989, 6446, 6904, 7362, 7820}));
}

TEST(ScreenSizing, OversizedWindowStaysUsable) {
  SheetGeometry g;
  // The draw width is the window width less 1400, and columns and rows still increase at this
  // size.
  ScreenSizing(g, window(60000, 40000, 60000, 40000));
  EXPECT_EQ(g.SheetDrawWidth, 60000 - 1400);
  EXPECT_GT(g.ColumnLeft[20], g.ColumnLeft[19]);
  EXPECT_GT(g.RowTop[30], g.RowTop[16]);
}

TEST(SheetLookupTables, Contents) {
  const SheetLookupTables t = buildSheetLookupTables();
  EXPECT_EQ(t.ChoiceLetters[0], "A");
  EXPECT_EQ(t.ChoiceLetters[19], "T");
  EXPECT_EQ(from1(t.ColumnChoice),
            (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  // Cells are indexed [column][row]; front-page cells hold values 120 above their question, so row
  // 16 column 1 holds 121 for question 1.
  EXPECT_EQ(t.CellQuestion[1][1], 61);
  EXPECT_EQ(t.CellQuestion[5][15], 75);
  EXPECT_EQ(t.CellQuestion[1][16], 121);
  EXPECT_EQ(t.CellQuestion[16][1], 106);
  EXPECT_EQ(t.CellQuestion[20][15], 120);
  EXPECT_EQ(t.CellQuestion[20][30], 180);
  EXPECT_EQ(t.DigitValue[1][1], 0);
  EXPECT_EQ(t.DigitValue[9][10], 9);
  EXPECT_EQ(std::vector<int>(t.ExtBlockOffset.begin(), t.ExtBlockOffset.end()),
            (std::vector<int>{0, 15, 30, 45, 45, 60, 75, 90, 90, 105, 120, 135}));
}

// The place where a question is drawn and the question that a click on that
// place finds must agree for every question of both formats.
TEST(SheetLookupTables, ClickTablesFindTheDrawnQuestion) {
  SheetGeometry g;
  ScreenSizing(g, window(9600, 6900));
  const SheetLookupTables t = buildSheetLookupTables();
  for (bool standard : {true, false}) {
    // Standard has 180 question places over two pages, Extended 45.
    const int last = standard ? 180 : 45;
    for (int q = 1; q <= last; ++q) {
      RowPlace p;
      ASSERT_TRUE(questionPlace(g, standard, q, p));
      for (int c = p.firstColumn; c <= p.lastColumn; ++c) {
        const int f = t.CellQuestion[size_t(c)][size_t(p.row)] - (p.page == 0 ? 120 : 0);
        // Extended numbers drop a block offset chosen by (f - 1) / 15: f = 16 gives index 1,
        // offset 15, question 1.
        const int found = standard ? f : f - t.ExtBlockOffset[size_t((f - 1) / 15)];
        ASSERT_EQ(found, q) << (standard ? "Standard " : "Extended ") << q << " column " << c;
        if (standard) {
          // In Standard each column of the row gives the choice counted from the question's first
          // column.
          ASSERT_EQ(t.ColumnChoice[size_t(c)], c - p.firstColumn + 1);
        }
      }
    }
    RowPlace p;
    // Question 0 and the question past the last have no place.
    EXPECT_FALSE(questionPlace(g, standard, 0, p));
    EXPECT_FALSE(questionPlace(g, standard, last + 1, p));
  }
}
