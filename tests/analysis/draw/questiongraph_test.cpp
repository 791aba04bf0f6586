/*
 * Checks QuestionGraph, which draws the per-question item graphs into a canvas box, against a
 * RecordingCanvas that logs each clear, box, line and text as an op. The QuestionGraphs fixture
 * fills a five-question workspace with point biserials, difficulty rates, a Cronbach alpha and a
 * student count. Each test then draws one graph number and checks positions in twips, colours and
 * line styles. A screen draw also stores the plot's X origin, step and Y bounds in the analysis
 * state, and drawGraphCursor reads them to XOR a vertical cursor. The last test drives the same
 * drawing through the workspace hooks and a printer page.
 */
#include "analysis/draw/questiongraph.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "analysis/analysisview.h"
#include "analysis/draw/analysisgraphs.h"
#include "mainwindow/draw/imagecanvas.h"
#include "mainwindow/draw/recordingcanvas.h"

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace graphcolors;
using Op = CanvasOp;

// Box 80..8920 by 80..2920: grid step 129, the zero line at 1501, the plot
// area from 380 to 8720.
constexpr double kWidth = 9000, kHeight = 3000;

// The fixture's canvas c is 9000 by 3000 twips, so screenQuestionBox gives the box described
// above.
struct QuestionGraphs : ::testing::Test {
  ExamWorkspace ws;
  RecordingCanvas c{kWidth, kHeight};

  void SetUp() override {
    ws.options.QuestionCount = 5;
    // StatValues[8] holds N, the count of analysed students. At 12 the curves and metric texts are
    // drawn, while 0 suppresses them, as NoAnalysedStudentsDrawsNoCurvesOrTexts shows.
    ws.analysis.stats.StatValues[8] = 12;
    const float pb[] = {0.5f, -0.25f, 0.0f, 1.0f, 0.3f};
    const float diff[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // The per-question arrays are indexed from 1, so question q reads element q and element 0
    // stays unused.
    for (int q = 1; q <= 5; ++q) {
      ws.analysis.PointBiserials[size_t(q)] = pb[q - 1];
      ws.analysis.DifficultyRates[size_t(q)] = diff[q - 1];
    }
    ws.analysis.CronbachAlpha = 0.5f;
    ws.analysis.CronbachAlphaDefined = true;
  }
  void draw(int which) {
    // Clears the recorded ops first, so each draw is checked on its own, including a second draw
    // within one test.
    c.reset();
    QuestionGraph(ws, which, c, screenQuestionBox(c), GraphTarget::Screen);
  }
  std::vector<Op> lines(Rgb colour) const {
    std::vector<Op> out;
    for (const Op& l : c.ofKind(Op::Line))
      if (l.color == colour) out.push_back(l);
    return out;
  }
  QStringList texts() const {
    QStringList out;
    for (const Op& t : c.ofKind(Op::Text)) out << t.text;
    return out;
  }
  // If s was never drawn, this fails the test but still returns a static default op, so callers
  // can read its fields without a null check.
  const Op& text(const QString& s) const {
    const Op* op = c.findText(s);
    EXPECT_TRUE(op) << s.toStdString();
    static Op none;
    return op ? *op : none;
  }
};

}  // namespace

// On screen, graph 4 records a clear, the box, 21 grid lines, the axis ticks and then the curves.
// The cursor flag set here must be cleared by the draw.
TEST_F(QuestionGraphs, GridAxisCurvesAndMetricsOnScreen) {
  ws.analysis.CursorOnGraph4 = true;
  draw(4);
  const auto& ops = c.ops();
  EXPECT_EQ(ops[0].kind, Op::Clear);
  EXPECT_EQ(ops[1].kind, Op::Box);

  // 21 grid lines, the zero line black.
  const auto all = c.ofKind(Op::Line);
  // Grid line k sits at 2920 - 129k. So k = 11 gives 1501, the zero line, and k = 21 gives 211,
  // the +1.0 line; a value v therefore maps to 1501 - 1290v.
  for (int k = 1; k <= 21; ++k) {
    const Op& l = all[size_t(k - 1)];
    EXPECT_EQ(l.y1, 2920 - 129 * k);
    EXPECT_EQ(l.x1, 380);
    EXPECT_EQ(l.x2, 8720);
    EXPECT_EQ(l.color, k == 11 ? Black : LightGrey);
  }
  // Five questions take 20 positions of 417 twips; 1 and 20 are numbered.
  const Op& tick1 = all[21];
  // The plot spans 8720 - 380 = 8340 twips in 20 positions of 417, so question 1 is at 797. Its
  // tick runs 125 twips below the zero line, and the next, unnumbered tick runs 75.
  EXPECT_EQ(std::vector<double>({tick1.x1, tick1.y1, tick1.x2, tick1.y2}),
            std::vector<double>({797, 1501, 797, 1626}));
  EXPECT_EQ(all[22].y2, 1501 + 75);
  EXPECT_EQ(text("1").x1, 797);
  EXPECT_EQ(text("20").x1, 8720 + 70 - 140);
  EXPECT_EQ(text("20").y1, 1701);
  EXPECT_EQ(text("-0.9").x1, 80);
  EXPECT_EQ(text("-0.9").y1, 2920 - 2 * 129 - 100);
  EXPECT_EQ(text(" 0.9").y1, 2920 - 20 * 129 - 100);

  // Point biserials: four red segments through (797, 856), (1214, 1824) ...
  const auto red = lines(Red);
  // Question 1's 0.5 maps to 1501 - 645 = 856, and question 2's -0.25 maps to 1501 + 322.5,
  // rounded to 1824. Five questions join into four segments, and question 4's 1.0 lands on the top
  // line.
  ASSERT_EQ(red.size(), 4u);
  EXPECT_EQ(std::vector<double>({red[0].x1, red[0].y1, red[0].x2, red[0].y2}),
            std::vector<double>({797, 856, 1214, 1824}));
  EXPECT_EQ(red[2].y2, 1501 - 1290);
  const auto blue = lines(Blue);
  ASSERT_EQ(blue.size(), 4u);
  // The difficulty segments are dotted, but the canvas must be back to solid afterwards so that
  // later lines are not dotted.
  for (const Op& l : blue) EXPECT_EQ(l.style, LineStyle::Dotted);
  EXPECT_EQ(c.lineStyle(), LineStyle::Solid);

  // Texts centred on the plot area at 75 twips a character.
  const Op& alpha = text("Cronbach Alpha = 0.5000");
  // "Cronbach Alpha = 0.5000" has 23 characters, which at 75 twips each is 1725 wide. Centred in
  // 8340, it starts at 380 + 3307.5.
  EXPECT_EQ(alpha.x1, 380 + (8340 - 75 * 23) / 2.0);
  EXPECT_EQ(alpha.y1, 2920 - 6 * 129);
  EXPECT_EQ(alpha.color, Black);
  EXPECT_EQ(text("____ Point Biserials Range -1.0 to +1.0").color, Red);
  const Op& difficulty = text("_ _ _ Question Difficulty Range 0.0 (easy) to +1.0 (difficult)");
  EXPECT_EQ(difficulty.color, Blue);
  EXPECT_EQ(difficulty.y1, 2920 - 2 * 129);

  // The screen draw leaves the metrics that drawGraphCursor reads: origin 380, step 417, and the
  // first and twenty-first grid lines as the cursor's vertical span.
  const AnalysisState& a = ws.analysis;
  EXPECT_FALSE(a.CursorOnGraph4);
  EXPECT_EQ(a.ItemGraphX0, 380);
  EXPECT_EQ(a.ItemGraphStep, 417.0f);
  EXPECT_EQ(a.ItemGraphBottomY, 2920 - 129);
  EXPECT_EQ(a.ItemGraphTopY, 2920 - 21 * 129);

  // Once the alpha is marked undefined, the text reads "Ind" whatever number CronbachAlpha holds.
  ws.analysis.CronbachAlpha = -1.0f;
  ws.analysis.CronbachAlphaDefined = false;
  draw(4);
  text("Cronbach Alpha = Ind");
}

// The axis always has at least 20 positions: zero questions give 180 ticks, one question gives 20,
// and 45 questions give one tick each. Numbers go at 1 and at every multiple of 20.
TEST_F(QuestionGraphs, QuestionCountsScaleTheAxis) {
  struct Case {
    int questions;
    int ticks;
    QStringList numbers;
  };
  const Case cases[] = {
      {0, 180, {"1", "20", "40", "60", "80", "100", "120", "140", "160", "180"}},
      {1, 20, {"1", "20"}},
      {45, 45, {"1", "20", "40"}},
  };
  for (const Case& cs : cases) {
    ws.options.QuestionCount = cs.questions;
    draw(4);
    // The lines are 21 grid lines, the ticks, and two segments (red and blue) per pair of
    // neighbouring questions. Zero or one question gives no segments.
    const auto all = c.ofKind(Op::Line);
    // Grid and ticks only: no question 0 curve, a single question no segment.
    EXPECT_EQ(all.size(), size_t(21 + cs.ticks + 2 * std::max(0, cs.questions - 1))) << cs.questions;
    QStringList numbers;
    for (const QString& t : texts())
      if (!t.isEmpty() && t[0].isDigit()) numbers << t;
    EXPECT_EQ(numbers, cs.numbers);
    // Besides the axis numbers, seven texts always appear and three more only when N is above
    // zero, as the next test confirms with N = 0.
    EXPECT_EQ(texts().size(), cs.numbers.size() + 7 + 3) << cs.questions;  // the texts appear with N above 0
  }
}

TEST_F(QuestionGraphs, NoAnalysedStudentsDrawsNoCurvesOrTexts) {
  ws.analysis.stats.StatValues[8] = 0;
  draw(4);
  EXPECT_EQ(c.ofKind(Op::Line).size(), 21u + 20u);
  EXPECT_EQ(texts().size(), 2 + 7);
}

// Graph 5 plots row g.row of Grid2, taking question q from column q. "Ind" plots as 0, and the
// draw leaves g.col at 3.
TEST_F(QuestionGraphs, InterItemRowAndDiscriminationTexts) {
  ws.options.QuestionCount = 3;
  GridModel& g = ws.analysis.Grid2;
  g.resize(4, 4);
  g.row = 2;
  g.col = 1;
  g.setCell(2, 1, ".41");
  g.setCell(2, 2, "1.00");
  g.setCell(2, 3, "Ind");
  draw(5);
  const auto blue = lines(Blue);
  ASSERT_EQ(blue.size(), 2u);
  // .41 maps to 1501 - 528.9 = 972.1, which twipRound brings to a whole twip.
  EXPECT_EQ(blue[0].y1, twipRound(1501 - 0.41f * 1290.0f));
  EXPECT_EQ(blue[0].y2, 1501 - 1290);
  EXPECT_EQ(blue[1].y2, 1501);  // "Ind" is drawn at 0
  const Op& title = text("Question  2 Inter-item Correlations");
  EXPECT_EQ(title.y1, 2920 - 4 * 129);
  EXPECT_EQ(g.col, 3);

  // Graph 7 reads the discrimination coefficients as text. "off" plots at 0, ".50" at 1501 - 645
  // and "-.25" at 1824.
  for (int q = 1; q <= 3; ++q)
    ws.analysis.DiscriminationCoeffs[size_t(q)] = QStringList({"off", ".50", "-.25"})[q - 1];
  ws.analysis.CursorOnGraph7 = true;
  draw(7);
  const auto disc = lines(Blue);
  ASSERT_EQ(disc.size(), 2u);
  EXPECT_EQ(disc[0].y1, 1501);
  EXPECT_EQ(disc[0].y2, 1501 - 645);
  EXPECT_EQ(disc[1].y2, 1824);
  text("Discriminater Correlations Range -1.0 to +1.0");
  EXPECT_FALSE(ws.analysis.CursorOnGraph7);
}

// On paper the box starts 2000 twips left of GraphOriginX, with its top at GraphOriginY.
// Characters are 120 twips wide instead of the screen's 75.
TEST_F(QuestionGraphs, PrintedGeneralItemGraph) {
  ws.common.GraphOriginX = 3800;
  ws.common.GraphOriginY = 995;
  ws.analysis.ItemGraphX0 = 11;
  ws.analysis.ItemGraphStep = 22;
  ws.analysis.CursorOnGraph4 = true;
  c.reset();
  QuestionGraph(ws, 4, c, paperQuestionBox(ws.common), GraphTarget::Paper);
  const auto& ops = c.ops();
  ASSERT_EQ(ops[0].kind, Op::Box);
  EXPECT_EQ(std::vector<double>({ops[0].x1, ops[0].y1, ops[0].x2, ops[0].y2}),
            std::vector<double>({1800, 995, 10840, 5065}));
  // g = 185; grid from left + 3 characters, all light grey, curves black.
  const auto all = c.ofKind(Op::Line);
  for (int k = 0; k < 21; ++k) {
    EXPECT_EQ(all[size_t(k)].x1, 1800 + 360);
    EXPECT_EQ(all[size_t(k)].color, LightGrey);
  }
  for (size_t i = 21; i < all.size(); ++i) EXPECT_EQ(all[i].color, Black);
  // L = left + 4 characters = 2280; 20 positions of 418 twips.
  EXPECT_EQ(all[21].x1, 2280 + 418);
  EXPECT_EQ(text("1").x1, 2698 + 10 - 70);
  const int y2 = 5065 - 2 * 185, y4 = 5065 - 4 * 185;
  const Op& alpha = text("Cronbach Alpha = 0.5000");
  // On paper each text sits below the grid line it belongs to. The alpha is 1000 twips under the
  // fourth line, the point-biserial legend 1000 under the second, and the difficulty legend 1250
  // under the second.
  EXPECT_EQ(alpha.y1, y4 + 1000);
  EXPECT_EQ(alpha.x1, 2280 + (8360 - 120 * 23) / 2.0);
  EXPECT_EQ(text("____ Point Biserials Range -1.0 to +1.0").y1, y2 + 1000);
  EXPECT_EQ(text("_ _ _ Question Difficulty Range 0.0 (easy) to +1.0 (difficult)").y1, y2 + 1250);
  for (const Op& t : c.ofKind(Op::Text)) EXPECT_EQ(t.color, Black);
  // The screen's metrics and cursor flag stay.
  EXPECT_EQ(ws.analysis.ItemGraphX0, 11);
  EXPECT_EQ(ws.analysis.ItemGraphStep, 22.0f);
  EXPECT_TRUE(ws.analysis.CursorOnGraph4);
}

// ImageCanvas needs a QGuiApplication. It is static so that one instance serves the whole process
// and its argc and argv outlive it.
TEST_F(QuestionGraphs, CursorDrawnTwiceRestoresThePicture) {
  static int argc = 1;
  static char name[] = "questiongraph_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  // 600 by 200 pixels at 15 twips a pixel is the same 9000 by 3000 twips as the recording canvas.
  ImageCanvas picture(600, 200);
  QuestionGraph(ws, 4, picture, screenQuestionBox(picture), GraphTarget::Screen);
  const QImage before = picture.image().copy();
  const AnalysisState& a = ws.analysis;

  for (int q : {1, 4}) {
    // The cursor is XOR-drawn, so drawing it twice at the same question returns every pixel to its
    // old value.
    drawGraphCursor(a, picture, q);
    const QImage with = picture.image().copy();
    EXPECT_NE(with, before);
    // x is the question's twip position divided by 15. yMid is the middle of the cursor span,
    // which lies at the zero line, so yMid - 5 falls on the background.
    const int x = twipRound((q * a.ItemGraphStep + a.ItemGraphX0) / 15.0);
    const int yMid = (a.ItemGraphTopY + a.ItemGraphBottomY) / 30;
    // White over a white background shows black; over the black zero line white.
    EXPECT_EQ(with.pixelColor(x, yMid - 5), QColor(0, 0, 0));
    // Nothing above the +1.0 line changes.
    const int above = twipRound(a.ItemGraphTopY / 15.0) - 2;
    EXPECT_EQ(with.copy(0, 0, 600, above), before.copy(0, 0, 600, above));
    drawGraphCursor(a, picture, q);
    EXPECT_EQ(picture.image(), before) << q;
  }
  // The XOR mode must be reset to Copy after the cursor, so that later drawing paints normally.
  EXPECT_EQ(picture.drawMode(), DrawMode::Copy);
}

// AnalysisGraphs wires its eight canvases into the workspace hooks for this scope. List2Click
// moves graph 4's cursor to the selected row's question, and with DrawOnPrinter set the graphs go
// to the printer page.
TEST_F(QuestionGraphs, HooksMoveCursorsAndPrintOnPaper) {
  std::array<RecordingCanvas, 8> pictures;
  std::array<Canvas*, 8> ptrs{};
  for (size_t i = 0; i < 8; ++i) ptrs[i] = &pictures[i];
  RecordingCanvas page(12000, 16000);
  {
    AnalysisGraphs graphs(ws, ptrs);
    graphs.installHooks();
    installAnalysisViewHooks(ws);
    for (int q = 1; q <= 5; ++q) ws.analysis.List2.add(QString::number(q));

    // Draws graph 4 first, so that the cursor metrics exist before any list click.
    callHook(ws.hooks.QuestionGraph, 4);
    auto xors = [&] {
      std::vector<double> xs;
      for (const Op& l : pictures[4].ofKind(Op::Line))
        if (l.mode == DrawMode::Xor) xs.push_back(l.x1);
      return xs;
    };
    ws.analysis.List2.index = 2;
    // Row index 2 is question 3, at 380 + 3 * 417.
    List2Click(ws);
    // The same row again: off and on at the same place.
    List2Click(ws);
    ws.analysis.List2.index = 0;
    List2Click(ws);
    const double x3 = 380 + 3 * 417, x1 = 380 + 417;
    // There are five XOR lines. The first click draws at question 3, the repeated click erases and
    // redraws there, and the click on row 0 erases it and draws at question 1.
    EXPECT_EQ(xors(), std::vector<double>({x3, x3, x3, x3, x1}));
    for (const Op& l : pictures[4].ofKind(Op::Line))
      if (l.mode == DrawMode::Xor) {
        EXPECT_EQ(l.color, White);
        // Pictures of 9000 by 6000 twips: grid step 265 from 5920 up.
        EXPECT_EQ(l.y1, 5920 - 21 * 265);
        EXPECT_EQ(l.y2, 5920 - 265);
      }
    // A redraw wipes the cursor: the next selection draws only the new one.
    callHook(ws.hooks.QuestionGraph, 4);
    pictures[4].reset();
    List2Click(ws);
    EXPECT_EQ(xors(), std::vector<double>({x1}));

    // While a report prints the graphs go to the page, in its box.
    ws.common.DrawOnPrinter = true;
    ws.common.GraphOriginX = 3800;
    ws.common.GraphOriginY = 995;
    pictures[4].reset();
    callHook(ws.hooks.QuestionGraph, 4);
    // With DrawOnPrinter set but no page given, nothing reaches the screen picture.
    EXPECT_TRUE(pictures[4].ops().empty());
    graphs.setPrinterPage(&page);
    callHook(ws.hooks.QuestionGraph, 4);
    ASSERT_FALSE(page.ops().empty());
    // The question graph's box starts 2000 twips left of GraphOriginX, while the grade graph's box
    // starts at the origin itself.
    EXPECT_EQ(page.ops()[0].x1, 1800);
    page.reset();
    callHook(ws.hooks.GradeGraph);
    EXPECT_EQ(page.ops()[0].x1, 3800);
    EXPECT_EQ(page.ops()[0].y1, 995);
  }
  // Leaving the scope destroys AnalysisGraphs, which clears the hooks it installed.
  EXPECT_FALSE(ws.hooks.QuestionGraph);
  EXPECT_FALSE(ws.hooks.GraphCursor);
}
