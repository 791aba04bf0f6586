#include "mainwindow/layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/workspace.h"

namespace {

LayoutInput minimumWindow() {
  LayoutInput in;
  in.windowTop = 900;
  in.windowWidth = 9600;
  in.windowHeight = 6900;
  in.SheetDrawWidth = 8200;
  in.SheetDrawHeight = 6300;
  in.RowTop18 = 3450;
  return in;
}

}  // namespace

TEST(Layout, MinimisedChangesNothing) {
  LayoutInput in = minimumWindow();
  in.minimised = true;
  const ControlRects design = designPlaces();
  const LayoutResult r = computeLayout(in, design);
  EXPECT_FALSE(r.laidOut);
  EXPECT_EQ(r.windowTop, 900);
  EXPECT_EQ(r.rects, design);
  EXPECT_TRUE(r.order.isEmpty());
}

TEST(Layout, WindowMovesToTopAndSpringsBackToMinimum) {
  struct Case {
    int top, w, h;
    bool maximised;
    int wantTop, wantW, wantH;
  };
  const Case cases[] = {
      {900, 8000, 6000, false, 0, 9600, 6900},     // too small both ways
      {300, 12000, 6000, false, 0, 12000, 6900},   // only too low
      {-60, 12000, 9000, true, -60, 12000, 9000},  // maximised keeps its top
  };
  for (const Case& c : cases) {
    LayoutInput in = minimumWindow();
    in.windowTop = c.top;
    in.windowWidth = c.w;
    in.windowHeight = c.h;
    in.maximised = c.maximised;
    const LayoutResult r = computeLayout(in, designPlaces());
    ASSERT_TRUE(r.laidOut);
    EXPECT_EQ(r.windowTop, c.wantTop) << c.w << "x" << c.h;
    EXPECT_EQ(r.windowWidth, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(r.windowHeight, c.wantH) << c.w << "x" << c.h;
    // The bottom buttons follow the window's bottom edge, top included.
    EXPECT_EQ(r.rects.at("Command1").top, c.wantH + c.wantTop - 1250);
    EXPECT_EQ(r.rects.at("Command2_2").top, c.wantH + c.wantTop - 2000);
    // The progress frame stands at 40 % of the window.
    EXPECT_EQ(r.rects.at("Frame1").left, int(0.4 * c.wantW + 0.5));
    EXPECT_EQ(r.rects.at("Frame1").top, int(0.4 * c.wantH + 0.5));
  }
}

TEST(Layout, PlacesEveryControlAtMinimumSize) {
  const LayoutResult r = computeLayout(minimumWindow(), designPlaces());
  const auto& m = r.rects;
  struct Want {
    const char* name;
    TwipRect rect;
  };
  const Want wants[] = {
      {"Picture1_0", {1200, 0, 8200, 6300}},
      {"Picture1_1", {1200, 0, 8200, 6300}},
      {"Command2_1", {120, 3450, 975, 375}},
      {"Label5", {45, 3855, 1110, 255}},
      {"Command2_0", {120, 4185, 975, 375}},
      {"Combo1_0", {25, 360, 1150, 345}},
      {"Combo1_1", {25, 1100, 750, 345}},
      {"Command1", {120, 5650, 975, 375}},
      {"Command2_2", {120, 4900, 975, 495}},
      {"Label7_0", {240, 2100, 255, 255}},
      {"Label7_3", {195, 2865, 255, 255}},
      {"Label7_5", {240, 3375, 255, 255}},
      {"Label7_6", {600, 2610, 255, 255}},
      {"Label7_8", {600, 3120, 255, 255}},
      {"Frame1", {3840, 2760, 2640, 1215}},
      {"Frame2", {1200, 0, 8200, 6150}},
      {"Picture2_0", {120, 240, 4100, 1845}},
      {"Picture2_1", {120, 2208, 4100, 1845}},
      {"Picture2_2", {120, 4176, 4100, 1845}},
      {"Picture2_3", {4320, 240, 3800, 3075}},
      {"Label6", {4320, 3415, 3800, 255}},
      {"List1", {4320, 3715, 3800, 2385}},
      {"List2", {120, 740, 8000, 2705}},
      {"List3", {120, 740, 8000, 2705}},
      {"Grid2", {120, 740, 8000, 2705}},
      {"HScroll1", {7620, 240, 500, 255}},
      {"Label4_0", {120, 290, 8000, 195}},
      {"Label4_1", {120, 485, 8000, 195}},
      {"Label4_2", {120, 290, 8000, 195}},
      {"Label4_6", {120, 485, 8000, 195}},
      {"Picture2_4", {120, 3445, 8000, 2630}},
      {"Picture2_7", {120, 3445, 8000, 2630}},
      {"Combo2", {25, 225, 1150, 345}},
      {"Label15", {20, 25, 1335, 255}},
      {"Frame4", {25, 475, 1095, 3000}},
      {"Frame5", {10, 3490, 1215, 2700}},
      {"Frame3", {120, 0, 2535, 1095}},
      {"Frame6", {200, 0, 2415, 6135}},
      // Read by the layout, never moved.
      {"Label1", {120, 165, 1005, 195}},
      {"Label17", {840, 1125, 255, 290}},
  };
  for (const Want& w : wants) {
    ASSERT_TRUE(m.count(w.name)) << w.name;
    const TwipRect& g = m.at(w.name);
    EXPECT_EQ(g.left, w.rect.left) << w.name;
    EXPECT_EQ(g.top, w.rect.top) << w.name;
    EXPECT_EQ(g.width, w.rect.width) << w.name;
    EXPECT_EQ(g.height, w.rect.height) << w.name;
  }
  // The order is the layout's: the sheet pages first, Frame6 last, and the
  // labels that are only read are not in it.
  EXPECT_EQ(r.order.first(), "Picture1_0");
  EXPECT_EQ(r.order.last(), "Frame6");
  EXPECT_LT(r.order.indexOf("Command2_1"), r.order.indexOf("Label5"));
  EXPECT_LT(r.order.indexOf("Frame2"), r.order.indexOf("Picture2_0"));
  EXPECT_FALSE(r.order.contains("Label1"));
  EXPECT_FALSE(r.order.contains("Label17"));
}

TEST(Layout, RulesReadTheControlsPlacedBefore) {
  // A taller Back button pushes the counter and Browse Forward down; a
  // moved front page carries the back page and the analysis frame with it.
  ControlRects rects = designPlaces();
  rects["Command2_1"].height = 500;
  rects["Picture1_0"].left = 1300;
  rects["Picture1_0"].top = 40;
  const LayoutResult r = computeLayout(minimumWindow(), rects);
  EXPECT_EQ(r.rects.at("Label5").top, 3450 + 500 + 30);
  EXPECT_EQ(r.rects.at("Command2_0").top, 3980 + 255 + 75);
  EXPECT_EQ(r.rects.at("Picture1_1").left, 1300);
  EXPECT_EQ(r.rects.at("Picture1_1").top, 40);
  EXPECT_EQ(r.rects.at("Frame2").left, 1300);
  EXPECT_EQ(r.rects.at("Frame2").top, 40);
  // The item graphs reach down to 75 above the frame's bottom, frame top included.
  const TwipRect& g = r.rects.at("Picture2_5");
  EXPECT_EQ(g.top + g.height, 6150 + 40 - 75);
}

TEST(Layout, FractionsRoundHalfToEven) {
  struct Case {
    int drawWidth, graphWidth;
  };
  for (const Case& c : {Case{8201, 4100}, Case{8203, 4102}, Case{8202, 4101}}) {
    LayoutInput in = minimumWindow();
    in.SheetDrawWidth = c.drawWidth;
    EXPECT_EQ(computeLayout(in, designPlaces()).rects.at("Picture2_0").width, c.graphWidth) << c.drawWidth;
  }
  LayoutInput in = minimumWindow();
  in.SheetDrawHeight = 6301;  // Frame2 6151: halves 3075.5 -> 3076
  EXPECT_EQ(computeLayout(in, designPlaces()).rects.at("Picture2_3").height, 3076);
  in.SheetDrawHeight = 6303;  // 6153 / 2 = 3076.5 -> 3076
  EXPECT_EQ(computeLayout(in, designPlaces()).rects.at("Picture2_3").height, 3076);
}

TEST(Layout, ResizeSizesTheSheetLaysOutAndRedrawsOnce) {
  ExamWorkspace ws;
  int redraws = 0;
  ws.hooks.ResetSheetPictures = [&] { ++redraws; };
  ScreenMetrics screen;
  screen.screenWidth = 24000;
  screen.screenHeight = 15000;
  screen.windowWidth = 12000;
  screen.windowHeight = 9000;
  screen.pictureLeft = 1200;
  screen.pictureTop = 0;

  int applied = 0;
  LayoutResult seen;
  const auto apply = [&](const LayoutResult& r) {
    ++applied;
    seen = r;
    // Moving the window raises the resize again; it returns at once.
    EXPECT_TRUE(ws.common.ResizeBusy);
    EXPECT_FALSE(Form1Resize(ws, screen, 0, false, false, r.rects, nullptr));
  };
  ASSERT_TRUE(Form1Resize(ws, screen, 450, false, false, designPlaces(), apply));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(ws.common.ResizeBusy);
  EXPECT_TRUE(ws.common.RedrawAfterResize);
  EXPECT_EQ(ws.main.geometry.SheetDrawWidth, 10600);
  EXPECT_EQ(seen.windowTop, 0);
  const int sheetHeight = ws.main.geometry.SheetDrawHeight;
  EXPECT_NEAR(sheetHeight, 10600 * 6300 / 8200, 2);
  EXPECT_EQ(seen.rects.at("Picture1_0"), (TwipRect{1200, 0, 10600, sheetHeight}));
  EXPECT_EQ(seen.rects.at("Command2_1").top, ws.main.geometry.RowTop[18]);

  // Minimised: nothing at all.
  ws.common.RedrawAfterResize = false;
  EXPECT_FALSE(Form1Resize(ws, screen, 0, false, true, designPlaces(), apply));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(ws.common.RedrawAfterResize);

  // A window made too small springs back to the minimum.
  screen.windowWidth = 8000;
  screen.windowHeight = 6000;
  ASSERT_TRUE(Form1Resize(ws, screen, 0, false, false, designPlaces(), apply));
  EXPECT_EQ(seen.windowWidth, 9600);
  EXPECT_EQ(seen.windowHeight, 6900);
  EXPECT_EQ(seen.rects.at("Picture1_0").width, 8200);
}

TEST(Layout, SheetKeepsItsShapeInEveryWindow) {
  struct Case {
    double width, height;
    int sheetWidth, sheetHeight;  // 0: only the shape is checked
  };
  // The designed window and its multiples keep the designed sheet; a window
  // of another shape, the largest sheet of the design's shape that fits.
  for (const Case& c : {Case{9600, 6900, 8200, 6300}, Case{1200 + 200 + 16400, 600 + 12600, 16400, 12600},
                        Case{28800, 15000, 0, 0}, Case{12000, 20000, 10600, 0}, Case{9600, 30000, 8200, 6300},
                        Case{40000, 6900, 8200, 6300}}) {
    ExamWorkspace ws;
    ScreenMetrics screen;
    screen.screenWidth = 60000;
    screen.screenHeight = 40000;
    screen.windowWidth = c.width;
    screen.windowHeight = c.height;
    screen.pictureLeft = 1200;
    LayoutResult seen;
    ASSERT_TRUE(
        Form1Resize(ws, screen, 0, false, false, designPlaces(), [&](const LayoutResult& r) { seen = r; }));
    const SheetGeometry& g = ws.main.geometry;
    if (c.sheetWidth) {
      EXPECT_EQ(g.SheetDrawWidth, c.sheetWidth) << c.width << "x" << c.height;
    }
    if (c.sheetHeight) {
      EXPECT_EQ(g.SheetDrawHeight, c.sheetHeight) << c.width << "x" << c.height;
    }
    EXPECT_LE(g.SheetDrawWidth, c.width - 1400);
    EXPECT_LE(g.SheetDrawHeight, c.height - 600);
    EXPECT_NEAR(double(g.SheetDrawWidth) / g.SheetDrawHeight, 8200.0 / 6300, 0.002)
        << c.width << "x" << c.height;
    // Round bubbles to the twip's rounding (a device pixel is at least 5).
    EXPECT_LE(std::abs(g.BubbleWidth - g.BubbleHeight), 3) << c.width << "x" << c.height;
    // The window itself keeps its size; only the sheet is fitted.
    EXPECT_EQ(seen.windowWidth, int(c.width));
    EXPECT_EQ(seen.windowHeight, int(c.height));
  }
}
