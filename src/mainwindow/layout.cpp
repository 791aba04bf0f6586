/*
 * Lays out the main window's controls in twips, without touching any widget. designPlaces supplies
 * the starting rectangles. computeLayout then moves the controls it names in a fixed order, each
 * rule reading rectangles set by earlier rules, and Placer records that order. Form1Resize runs
 * the whole step: it fits the sheet geometry to the window with ScreenSizing, turns it into a
 * LayoutInput, computes the layout, passes the result to `apply` and redraws. ResizeBusy stays
 * raised throughout, so resizes raised during that step are ignored.
 */
#include "mainwindow/layout.h"

#include <algorithm>
#include <cmath>

#include "common/workspace.h"
#include "mainwindow/sheetview.h"

namespace {

// Fractions of twips round half to even, as the window's integer places do.
int rnd(double v) {
  // nearbyint follows the current rounding mode, which defaults to nearest-even: 2.5 gives 2 and
  // 3.5 gives 4.
  return int(std::nearbyint(v));
}

// idx("Label7", 4) gives "Label7_4", the key form that ControlRects uses.
QString idx(const char* base, int i) {
  return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(i);
}

// Placer gives access to a rectangle by name and appends each name to `order` the first time it is
// used. A name missing from `rects` is created by map operator[] with a zero rectangle.
class Placer {
 public:
  Placer(ControlRects& rects, QStringList& order) : m_rects(rects), m_order(order) {}
  TwipRect& operator()(const QString& name) {
    // The contains check keeps repeated lookups of one control from listing it twice.
    if (!m_order.contains(name)) m_order << name;
    return m_rects[name];
  }
  TwipRect& operator()(const char* base, int i) { return (*this)(idx(base, i)); }
  TwipRect& operator()(const char* name) { return (*this)(QString::fromLatin1(name)); }

 private:
  ControlRects& m_rects;
  QStringList& m_order;
};

}  // namespace

ControlRects designPlaces() {
  ControlRects r;
  r[idx("Picture1", 0)] = {1200, 0, 615, 3000};
  r[idx("Picture1", 1)] = {1920, 0, 615, 3000};
  r["Command1"] = {120, 6480, 975, 375};
  r[idx("Command2", 0)] = {120, 5400, 975, 375};
  r[idx("Command2", 1)] = {120, 4560, 975, 375};
  r[idx("Command2", 2)] = {120, 5880, 975, 495};
  r[idx("Combo1", 0)] = {120, 360, 975, 345};
  r[idx("Combo1", 1)] = {120, 1100, 615, 345};
  r["Label1"] = {120, 165, 1005, 195};
  r["Label2"] = {50, 885, 1200, 220};
  r["Label17"] = {840, 1125, 255, 290};
  r["Label5"] = {45, 4995, 1110, 255};
  // ANSWER reads down the left column, KEY beside its middle letters; the
  // tops come from the layout.
  const int letterLeft[9] = {240, 240, 240, 195, 240, 240, 600, 600, 600};
  // The tops stay 0 here; computeLayout sets them relative to Combo1_1.
  for (int i = 0; i < 9; ++i) r[idx("Label7", i)] = {letterLeft[i], 0, 255, 255};
  r["Frame1"] = {1800, 4680, 2640, 1215};
  r["Frame2"] = {6600, 240, 1575, 4815};
  r["Frame3"] = {120, 0, 2535, 1095};
  r["Frame4"] = {5400, 0, 1095, 3000};
  r["Frame5"] = {5400, 3120, 1215, 2700};
  r["Frame6"] = {2640, 0, 2415, 6135};
  r["Combo2"] = {120, 240, 975, 345};
  r["Label15"] = {120, 0, 1335, 255};
  // Inside Frame2; every size below is set by the layout except the label
  // heights and the scroll bar's size.
  for (int i = 0; i < 8; ++i) r[idx("Picture2", i)] = {120, 240, 615, 615};
  for (int i = 0; i < 7; ++i) r[idx("Label4", i)] = {120, 290, 1335, 195};
  r["Label6"] = {120, 240, 1335, 255};
  for (const char* l : {"List1", "List2", "List3", "List4", "Grid2"}) r[l] = {120, 740, 1335, 1215};
  r["HScroll1"] = {955, 240, 500, 255};
  return r;
}

LayoutResult computeLayout(const LayoutInput& in, ControlRects rects) {
  LayoutResult out;
  out.windowTop = in.windowTop;
  out.windowWidth = in.windowWidth;
  out.windowHeight = in.windowHeight;
  // A minimised window returns its rectangles unchanged, laidOut false, an empty order and the
  // window figures as given.
  if (in.minimised) {
    out.rects = std::move(rects);
    return out;
  }
  out.laidOut = true;
  if (!in.maximised) out.windowTop = 0;
  // A window below the minimum width or height springs back to the size recorded in FormWidthUsed
  // or FormHeightUsed.
  if (out.windowWidth < in.MinFormWidth) out.windowWidth = in.FormWidthUsed;
  if (out.windowHeight < in.MinFormHeight) out.windowHeight = in.FormHeightUsed;
  const int W = out.windowWidth, H = out.windowHeight, T = out.windowTop;

  Placer p(rects, out.order);
  TwipRect& pic0 = p("Picture1", 0);
  TwipRect& pic1 = p("Picture1", 1);
  pic0.width = pic1.width = in.SheetDrawWidth;
  pic0.height = pic1.height = in.SheetDrawHeight;
  // The back page is placed exactly on the front page; Command1Click shows one page at a time.
  pic1.left = pic0.left;
  pic1.top = pic0.top;

  TwipRect& back = p("Command2", 1);
  back.top = in.RowTop18;
  TwipRect& counter = p("Label5");
  // Stacked from bubble row 18 down. With RowTop18 3450 and a back button 375 high, the counter
  // sits at 3855, and the forward button at 3855 + 255 + 75 = 4185.
  counter.top = back.top + back.height + 30;
  p("Command2", 0).top = counter.top + counter.height + 75;
  TwipRect& students = p("Combo1", 0);
  students.left = 25;
  students.width = 1150;
  TwipRect& serials = p("Combo1", 1);
  serials.left = 25;
  serials.width = 750;
  // These two buttons are anchored to the window's bottom edge, measured from its top T.
  p("Command1").top = H + T - 1250;
  p("Command2", 2).top = H + T - 2000;

  p("Label7", 0).top = serials.top + 1000;
  // Letters 0..5 stand 255 apart. Letters 6..8 take the tops of 2..4, so K E Y sit beside S W E.
  // With serials at 1100, letter 0 is at 2100 and letters 2 and 6 are at 2610.
  for (int i = 1; i <= 5; ++i) p("Label7", i).top = p("Label7", i - 1).top + 255;
  for (int i = 6; i <= 8; ++i) p("Label7", i).top = p("Label7", i - 4).top;

  TwipRect& wait = p("Frame1");
  wait.left = rnd(0.4 * W);
  // The wait frame starts at 40% of the window; a width of 9600 gives a left of 3840.
  wait.top = rnd(0.4 * H);

  TwipRect& f2 = p("Frame2");
  f2.width = pic0.width;
  // Frame2 covers the page area, only 150 shorter.
  f2.height = pic0.height - 150;
  f2.top = pic0.top;
  f2.left = pic0.left;

  for (int i = 0; i <= 2; ++i) {
    TwipRect& g = p("Picture2", i);
    // Pictures 0..2 are half the frame wide and 30% high, stacked at 0%, 32% and 64% of the frame
    // height.
    g.width = rnd(0.5 * f2.width);
    g.height = rnd(0.3 * f2.height);
  }
  TwipRect& g0 = p("Picture2", 0);
  p("Picture2", 1).top = rnd(0.32 * f2.height + g0.top);
  p("Picture2", 2).top = rnd(0.64 * f2.height + g0.top);
  TwipRect& stats = p("Picture2", 3);
  stats.top = g0.top;
  stats.height = rnd(f2.height / 2.0);
  stats.width = f2.width - g0.width - 300;
  // The stats picture sits right of picture 0 with a 100 gap and stops 200 short of the frame's
  // width.
  stats.left = g0.width + g0.left + 100;

  TwipRect& label6 = p("Label6");
  label6.top = stats.height + stats.top + 100;
  label6.left = stats.left;
  TwipRect& list1 = p("List1");
  list1.top = label6.top + 300;
  list1.left = stats.left;
  // List1 runs down to 50 above the frame's bottom.
  list1.height = f2.height - list1.top - 50;
  list1.width = stats.width;
  label6.width = list1.width;

  TwipRect& list2 = p("List2");
  list2.top = g0.top + 500;
  list2.left = g0.left;
  list2.width = f2.width - 200;
  // List2 takes half the room from its own top to the frame's bottom.
  list2.height = rnd((f2.height + f2.top - list2.top) / 2.0);
  TwipRect& scroll = p("HScroll1");
  scroll.top = list2.top - 500;
  // The scroll bar sits 500 above List2, with its left edge 500 inside List2's right edge.
  scroll.left = list2.width + list2.left - 500;
  // List3, List4 and, further down, Grid2 share List2's rectangle exactly.
  p("List3") = list2;
  p("List4") = list2;

  for (int i = 0; i <= 6; ++i) {
    TwipRect& h = p("Label4", i);
    h.top = g0.top + 50;
    h.left = list2.left;
    h.width = list2.width;
  }
  // Headings 1, 4 and 6 take a second line, 195 below the rest.
  for (int i : {1, 4, 6}) p("Label4", i).top = p("Label4", 0).top + 195;

  for (int i = 4; i <= 7; ++i) {
    TwipRect& g = p("Picture2", i);
    g.width = list2.width;
    g.height = f2.height + f2.top - (list2.height + list2.top) - 75;
    g.left = list2.left;
    // Pictures 4..7 start at List2's bottom and end 75 above the frame's bottom.
    g.top = f2.height + f2.top - g.height - 75;
  }
  p("Grid2") = list2;

  TwipRect& combo2 = p("Combo2");
  combo2.left = students.left;
  combo2.top = 225;
  combo2.width = students.width;
  TwipRect& label15 = p("Label15");
  // Label1 is read straight from the map, so it stays off `order` and keeps its own place.
  label15.left = rects["Label1"].left - 100;
  label15.top = combo2.top - 200;
  TwipRect& f4 = p("Frame4");
  f4.left = students.left;
  f4.top = 475;
  TwipRect& f5 = p("Frame5");
  f5.left = 10;
  // Frame5 starts 15 below Frame4.
  f5.top = f4.height + f4.top + 15;
  p("Frame3").left = 120;
  p("Frame6").left = 200;

  out.rects = std::move(rects);
  return out;
}

LayoutInput layoutInputFrom(const SheetGeometry& g, int windowTop, int windowWidth, int windowHeight,
                            bool maximised, bool minimised) {
  LayoutInput in;
  in.windowTop = windowTop;
  in.windowWidth = windowWidth;
  in.windowHeight = windowHeight;
  in.maximised = maximised;
  in.minimised = minimised;
  in.MinFormWidth = g.MinFormWidth;
  in.MinFormHeight = g.MinFormHeight;
  in.FormWidthUsed = g.FormWidthUsed;
  in.FormHeightUsed = g.FormHeightUsed;
  in.SheetDrawWidth = g.SheetDrawWidth;
  in.SheetDrawHeight = g.SheetDrawHeight;
  // Only row 18 of RowTop feeds the layout; it anchors the browse buttons.
  in.RowTop18 = g.RowTop[18];
  return in;
}

bool Form1Resize(ExamWorkspace& ws, const ScreenMetrics& screen, int windowTop, bool maximised,
                 bool minimised, const ControlRects& current,
                 const std::function<void(const LayoutResult&)>& apply) {
  // A minimised window has nothing to lay out. ResizeBusy stops the resizes that `apply` and
  // RefreshScreen raise from starting a nested layout.
  if (minimised || ws.common.ResizeBusy) return false;
  ws.common.ResizeBusy = true;
  // The sheet keeps the shape of its design (8200 by 6300 with its margins):
  // in a window of another shape it takes the largest such size that fits,
  // so its bubbles stay round.
  ScreenMetrics sheet = screen;
  const double room = screen.windowWidth - screen.pictureLeft - 200,
               high = screen.windowHeight - screen.pictureTop - 600;
  // The scale never drops below 1, and the smaller ratio governs. With 16400 of room and 9450 of
  // height, the ratios are 2 and 1.5, so 1.5 is used.
  const double scale = std::max(1.0, std::min(room / 8200, high / 6300));
  // Only the metrics handed to ScreenSizing are trimmed to the sheet's shape; the layout below
  // gets the real window size.
  sheet.windowWidth = std::min(screen.windowWidth, screen.pictureLeft + 200 + 8200 * scale);
  sheet.windowHeight = std::min(screen.windowHeight, screen.pictureTop + 600 + 6300 * scale);
  ScreenSizing(ws.main.geometry, sheet);
  const LayoutInput in = layoutInputFrom(ws.main.geometry, windowTop, rnd(screen.windowWidth),
                                         rnd(screen.windowHeight), maximised, false);
  const LayoutResult result = computeLayout(in, current);
  if (apply) apply(result);
  ws.common.RedrawAfterResize = true;
  RefreshScreen(ws);
  // The flag is cleared only after the redraw, so resizes raised during it have no effect.
  ws.common.ResizeBusy = false;
  return true;
}
