#include "analysis/draw/gradegraphs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "exam/answerkeys.h"
#include "mainwindow/draw/recordingcanvas.h"
#include "testclass.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace graphcolors;
using Op = CanvasOp;

// A picture whose graph box is 80..4120 by 80..2150, the printed box's size.
constexpr double kWidth = 4200, kHeight = 2230;
const GraphBox kScreenBox{80, 80, 4120, 2150};

struct GradeGraphs : ::testing::Test {
  ExamWorkspace ws;
  RecordingCanvas c{kWidth, kHeight};

  void SetUp() override {
    ws.common.GraphOriginX = 3800;
    ws.common.GraphOriginY = 5970;
  }
  // Counts A+, A, B, C, D, F into StatValues items 9 to 14.
  void grades(std::array<int, 6> n) {
    int total = 0;
    for (int i = 0; i < 6; ++i) {
      ws.analysis.stats.StatValues[size_t(9 + i)] = float(n[size_t(i)]);
      total += n[size_t(i)];
    }
    ws.analysis.stats.StatValues[8] = float(total);
  }
  std::vector<Op> texts() const { return c.ofKind(Op::Text); }
  const Op& text(const char* s) const {
    const Op* op = c.findText(QString::fromLatin1(s));
    EXPECT_TRUE(op) << s;
    static Op none;
    return op ? *op : none;
  }
};

// Standard key "ABC" or one with a blank, and counts for question 2.
void choiceData(ExamWorkspace& ws, const QString& keyAnswers) {
  ws.options.format = SheetFormat::Standard;
  ws.options.QuestionCount = 3;
  ws.keys.AnswerKeys[1] =
      classSheet(SheetFormat::Standard, kKeyStudentNumber, "   ", "   ", 9999, keyAnswers);
  auto& counts = ws.counters.ChoiceCounts[2];
  auto& sums = ws.counters.ChoiceGradeSums[2];
  counts[1] = 2, sums[1] = 127.0;  // A: 63.5
  counts[2] = 3, sums[2] = 240.0;  // B: 80.0
  counts[0] = 1, sums[0] = 50.0;   // blank: 50.0
}

}  // namespace

TEST_F(GradeGraphs, LetterBarsOnScreenAndOnPaper) {
  grades({2, 1, 0, 4, 0, 3});
  LetterGraph(ws, 0, c, screenGradeBox(c), GraphTarget::Screen);
  ASSERT_EQ(screenGradeBox(c), kScreenBox);
  const auto& ops = c.ops();
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, Op::Clear);
  EXPECT_EQ(ops[1].kind, Op::Box);
  EXPECT_EQ(ops[1].color, Black);

  // Seven slots of 577 twips; label i at 80 + 577 i - 150, the count below it
  // shifted 50 twips left per character after the first.
  const char* labels[] = {"F", "D", "C", "B", "A", "A+"};
  const char* counts[] = {" 3", " 0", " 4", " 0", " 1", " 2"};
  const auto t = texts();
  ASSERT_EQ(t.size(), 12u);
  for (int i = 0; i < 6; ++i) {
    const double x = 80 + 577 * (i + 1) - 150;
    EXPECT_EQ(t[size_t(2 * i)].text, labels[i]);
    EXPECT_EQ(t[size_t(2 * i)].x1, x);
    EXPECT_EQ(t[size_t(2 * i)].y1, 1750);
    EXPECT_EQ(t[size_t(2 * i + 1)].text, counts[i]);
    EXPECT_EQ(t[size_t(2 * i + 1)].x1, x - 50);
    EXPECT_EQ(t[size_t(2 * i + 1)].y1, 1950);
  }
  // Five grid lines from the baseline 1700 up in steps of 324, light grey.
  const auto lines = c.ofKind(Op::Line);
  ASSERT_EQ(lines.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(lines[size_t(k)].y1, 1700 - 324 * k);
    EXPECT_EQ(lines[size_t(k)].x1, 80);
    EXPECT_EQ(lines[size_t(k)].x2, 4120);
    EXPECT_EQ(lines[size_t(k)].color, LightGrey);
  }
  // Four bars, each a black shadow and a grey bar; the tallest reaches 280.
  const auto fills = c.ofKind(Op::FillBox);
  ASSERT_EQ(fills.size(), 8u);
  const Op& shadowF = fills[0];
  const Op& barF = fills[1];
  EXPECT_EQ(shadowF.color, Black);
  EXPECT_EQ(std::vector<double>({shadowF.x1, shadowF.y1, shadowF.x2, shadowF.y2}),
            std::vector<double>({507, 635, 707, 1700}));
  EXPECT_EQ(barF.color, Grey);
  EXPECT_EQ(std::vector<double>({barF.x1, barF.y1, barF.x2, barF.y2}),
            std::vector<double>({457, 635, 657, 1700}));
  EXPECT_EQ(fills[3].y1, 280);  // C: 4 students
  EXPECT_EQ(fills[3].x1, 80 + 3 * 577 - 200);

  // On paper: the box at the origin, counts 20 twips higher, black grid.
  c.reset();
  ws.common.DrawOnPrinter = true;
  LetterGraph(ws, 0, c, paperGradeBox(ws.common), GraphTarget::Paper);
  EXPECT_EQ(c.ops()[0].kind, Op::Box);
  EXPECT_EQ(std::vector<double>({c.ops()[0].x1, c.ops()[0].y1, c.ops()[0].x2, c.ops()[0].y2}),
            std::vector<double>({3800, 5970, 7840, 8040}));
  EXPECT_EQ(text(" 3").y1, 8040 - 220);
  for (const Op& l : c.ofKind(Op::Line)) EXPECT_EQ(l.color, Black);
  for (const Op& f : c.ofKind(Op::FillBox)) EXPECT_TRUE(f.color == Black || f.color == Grey);
  EXPECT_EQ(c.foreColor(), Black);
}

TEST_F(GradeGraphs, NoStudentsDrawsFrameGridAndZeroCounts) {
  LetterGraph(ws, 0, c, kScreenBox, GraphTarget::Screen);
  EXPECT_TRUE(c.ofKind(Op::FillBox).empty());
  EXPECT_EQ(c.ofKind(Op::Line).size(), 5u);
  int zeros = 0;
  for (const Op& t : texts()) zeros += t.text == " 0";
  EXPECT_EQ(zeros, 6);

  c.reset();
  LetterPie(ws, c, kScreenBox, GraphTarget::Screen, 2100);
  const auto circles = c.ofKind(Op::Circle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_FALSE(circles[0].filled);
  EXPECT_EQ(circles[0].r, 700);
  EXPECT_EQ(circles[0].x1, 2100);
  EXPECT_EQ(circles[0].y1, 1115);
  EXPECT_TRUE(c.ofKind(Op::Pie).empty());
  EXPECT_TRUE(texts().empty());

  c.reset();
  GradeGraph(ws, c, kScreenBox, GraphTarget::Screen);
  // Frame, five grid lines, 21 ticks and their five labels only.
  EXPECT_EQ(c.ofKind(Op::Line).size(), 5u + 21u);
  EXPECT_EQ(texts().size(), 5u);
}

TEST_F(GradeGraphs, ChoiceGraphMeansAndKeyColours) {
  choiceData(ws, "ABC");
  ws.analysis.List3.index = 1;  // question 2
  LetterGraph(ws, 6, c, kScreenBox, GraphTarget::Screen);
  const auto t = texts();
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[0].text, "A");
  EXPECT_EQ(t[10].text, "Blank");
  // A six-character value text starts 250 twips left of its label.
  EXPECT_EQ(t[1].text, "u=63.5");
  EXPECT_EQ(t[1].x1, t[0].x1 - 250);
  EXPECT_EQ(t[3].text, "u=80.0");
  EXPECT_EQ(t[5].text, "u=0.0");
  EXPECT_EQ(t[11].text, "u=50.0");
  // Bars A, B and Blank; the keyed B in navy, the tallest (800) to 280.
  const auto fills = c.ofKind(Op::FillBox);
  ASSERT_EQ(fills.size(), 6u);
  EXPECT_EQ(fills[1].color, DarkRed);
  EXPECT_EQ(fills[3].color, Navy);
  EXPECT_EQ(fills[3].y1, 280);
  EXPECT_EQ(fills[5].color, DarkRed);
  EXPECT_EQ(fills[5].x2, 80 + 6 * 577);

  // A question without a key answer: its Blank bar is the keyed one.
  c.reset();
  choiceData(ws, "A C");
  LetterGraph(ws, 6, c, kScreenBox, GraphTarget::Screen);
  const auto unkeyed = c.ofKind(Op::FillBox);
  ASSERT_EQ(unkeyed.size(), 6u);
  EXPECT_EQ(unkeyed[1].color, DarkRed);
  EXPECT_EQ(unkeyed[3].color, DarkRed);
  EXPECT_EQ(unkeyed[5].color, Navy);

  // No row selected shows question 1, which nobody answered here.
  c.reset();
  ws.analysis.List3.index = -1;
  LetterGraph(ws, 6, c, kScreenBox, GraphTarget::Screen);
  EXPECT_TRUE(c.ofKind(Op::FillBox).empty());
}

TEST_F(GradeGraphs, ChoiceGraphWithoutKeyOrQuestionsDrawsNoBars) {
  for (int variant = 0; variant < 2; ++variant) {
    choiceData(ws, "ABC");
    ws.analysis.List3.index = 1;
    if (variant == 0) ws.keys.AnswerKeys[1].clear();
    if (variant == 1) ws.options.QuestionCount = 0;
    c.reset();
    LetterGraph(ws, 6, c, kScreenBox, GraphTarget::Screen);
    EXPECT_TRUE(c.ofKind(Op::FillBox).empty()) << variant;
    int zeros = 0;
    for (const Op& t : texts()) zeros += t.text == "u=0.0";
    EXPECT_EQ(zeros, 6) << variant;
    EXPECT_EQ(c.ofKind(Op::Line).size(), 5u);
  }
}

TEST_F(GradeGraphs, ChoiceGraphExtendedKeyLettersAndPages) {
  ws.options.format = SheetFormat::Extended;
  ws.options.QuestionCount = 2;
  ws.keys.AnswerKeys[1] =
      classSheet(SheetFormat::Extended, kKeyStudentNumber, "   ", "   ", 9999, extendedAnswers({"B", "AD"}));
  ws.analysis.List3.index = 1;
  for (int ch : {1, 2, 4, 6, 7, 0}) {
    ws.counters.ChoiceCounts[2][size_t(ch)] = 1;
    ws.counters.ChoiceGradeSums[2][size_t(ch)] = 40.0 + ch;
  }
  struct Case {
    int page;
    std::vector<Rgb> colours;
    const char* first;
  };
  const Case cases[] = {
      {0, {Navy, DarkRed, Navy, DarkRed}, "A"},  // A, B, D and Blank
      {1, {DarkRed, DarkRed, DarkRed}, "F"},     // F, G and Blank
  };
  for (const Case& cs : cases) {
    ws.analysis.ChoicePage = cs.page;
    c.reset();
    LetterGraph(ws, 6, c, kScreenBox, GraphTarget::Screen);
    std::vector<Rgb> colours;
    const auto fills = c.ofKind(Op::FillBox);
    for (size_t i = 1; i < fills.size(); i += 2) colours.push_back(fills[i].color);
    EXPECT_EQ(colours, cs.colours) << cs.page;
    EXPECT_EQ(texts()[0].text, cs.first);
  }
  // The Standard format always shows page 0.
  ws.options.format = SheetFormat::Standard;
  ws.analysis.ChoicePage = 2;
  LetterGraph(ws, 6, c, kScreenBox, GraphTarget::Screen);
  EXPECT_EQ(ws.analysis.ChoicePage, 0);
}

TEST_F(GradeGraphs, PieSectorsLabelsAndThinSlices) {
  // One grade only: a full disc in its colour.
  grades({0, 0, 10, 0, 0, 0});
  LetterPie(ws, c, kScreenBox, GraphTarget::Screen, 2100);
  auto circles = c.ofKind(Op::Circle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_TRUE(circles[0].filled);
  EXPECT_EQ(circles[0].fill, DarkGrey);
  EXPECT_EQ(circles[0].color, Black);
  const auto discTexts = texts();
  ASSERT_EQ(discTexts.size(), 1u);
  const Op& b100 = discTexts[0];
  EXPECT_EQ(b100.text, "B 100%");
  // Half way round the disc: left of the centre, level with it.
  EXPECT_NEAR(b100.x1, 2100 - 800 - 550, 1);
  EXPECT_NEAR(b100.y1, 1115 - 75, 1);

  // 100 A+, one A, 149 B of 250: the A slice (0.4 %) is skipped and the B
  // sector begins where the A+ one ends.
  c.reset();
  grades({100, 1, 149, 0, 0, 0});
  LetterPie(ws, c, kScreenBox, GraphTarget::Screen, 2100);
  const auto pies = c.ofKind(Op::Pie);
  ASSERT_EQ(pies.size(), 2u);
  EXPECT_NEAR(pies[0].a1, 0.0001, 1e-6);
  EXPECT_NEAR(pies[0].a2, 6.283032 * 0.4, 1e-5);
  EXPECT_EQ(pies[0].fill, Black);
  EXPECT_EQ(pies[1].a1, pies[0].a2);
  EXPECT_NEAR(pies[1].a2, 6.283032, 1e-4);
  EXPECT_EQ(pies[1].fill, DarkGrey);
  QStringList labels;
  for (const Op& t : texts()) labels << t.text;
  EXPECT_EQ(labels, QStringList({"A+ 40%", "B 60%"}));

  // Labels right of the centre start 50 twips right of their point; a point
  // above the centre puts the text 120 twips higher.
  c.reset();
  grades({1, 0, 0, 0, 0, 24});
  LetterPie(ws, c, kScreenBox, GraphTarget::Screen, 2100);
  const Op& aPlus = text("A+ 4%");
  const double m = 0.0001 + (6.283032 * 0.04 - 0.0001) / 2;
  EXPECT_NEAR(aPlus.x1, 800 * std::cos(m) + 2100 + 50, 0.5);
  EXPECT_NEAR(aPlus.y1, 1115 - 800 * std::sin(m) - 120, 0.5);
  text("F 96%");

  // On paper the radius is at most 795.
  c.reset();
  LetterPie(ws, c, paperGradeBox(ws.common), GraphTarget::Paper, 3000);
  EXPECT_EQ(c.ofKind(Op::Pie)[0].r, 795);
  EXPECT_EQ(c.ofKind(Op::Pie)[0].x1, 3800 + 2020);
  EXPECT_TRUE(c.ofKind(Op::Clear).empty());
}

TEST(GradeBins, MarksRoundToTheirTenth) {
  const struct {
    float mark;
    int bin;
  } cases[] = {
      {0.0f, 0},    {0.7f, 7},      {57.3f, 573}, {63.5f, 635},
      {99.9f, 999}, {100.0f, 1000}, {100.5f, -1}, {-0.1f, -1},
  };
  for (const auto& cs : cases) EXPECT_EQ(gradeBin(cs.mark), cs.bin) << cs.mark;
  // 0.7f times 10 in double precision lies just below 7: rounding, not
  // flooring, keeps it in its bin.
  EXPECT_LT(double(0.7f) * 10.0, 7.0);
}

TEST_F(GradeGraphs, HistogramBinsScaleLabelsAndMeanLine) {
  const std::vector<float> marks = {0.7f, 0.7f, 100.0f, 100.5f, 63.5f};
  for (size_t i = 0; i < marks.size(); ++i) ws.analysis.lists.PercentMarks[i + 1] = marks[i];
  ws.analysis.stats.StatValues[8] = 5;
  ws.analysis.stats.StatValues[1] = 63.5f;
  GradeGraph(ws, c, kScreenBox, GraphTarget::Screen);

  const auto lines = c.ofKind(Op::Line);
  // Axis black, other grid lines light grey.
  EXPECT_EQ(lines[0].color, Black);
  EXPECT_EQ(lines[0].y1, 1700);
  EXPECT_EQ(lines[1].color, LightGrey);
  EXPECT_EQ(lines[4].y1, 1700 - 4 * 324);
  // Ticks: 0 % at 280, 100 % at 3920, labelled ones 125 long.
  const Op& tick0 = lines[5];
  EXPECT_EQ(std::vector<double>({tick0.x1, tick0.y1, tick0.x2, tick0.y2}),
            std::vector<double>({280, 1700, 280, 1825}));
  EXPECT_EQ(lines[6].y2, 1775);
  EXPECT_EQ(lines[25].x1, 3920);
  EXPECT_EQ(text("100").x1, 3920 + 70 - 210);
  EXPECT_EQ(text("100").y1, 1900);
  EXPECT_EQ(text("25").x1, 1190 + 70 - 140);

  // Bars: bin 7 (two students, two grid steps), bin 635, bin 1000 at the
  // 100 % tick; 100.5 is in no bin.
  std::vector<Op> bars(lines.begin() + 26, lines.end() - 1);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].x1, twipRound(280 + 7 * 3.64f));
  EXPECT_EQ(bars[0].y2, 1700 - 2 * 324);
  EXPECT_EQ(bars[0].color, Blue);
  EXPECT_EQ(bars[1].y2, 1700 - 324);
  EXPECT_EQ(bars[2].x1, 3920);
  // The largest bin holds 2: the count labels read 1 to 4 at the grid lines.
  for (int j = 1; j <= 4; ++j) {
    const Op& l = text(QString(" %1").arg(j).toLatin1());
    EXPECT_EQ(l.x1, 80);
    EXPECT_EQ(l.y1, 1700 - 324 * j);
  }
  // Dotted red mean line at 63.5 %, from below the axis to the box's top.
  const Op& mean = lines.back();
  EXPECT_EQ(mean.style, LineStyle::Dotted);
  EXPECT_EQ(mean.color, Red);
  EXPECT_EQ(std::vector<double>({mean.x1, mean.y1, mean.x2, mean.y2}),
            std::vector<double>({2591, 1825, 2591, 80}));
  EXPECT_EQ(c.lineStyle(), LineStyle::Solid);

  // Ten in the fullest bin: labels 2, 5, 7, 10; the bin reaches the top line.
  c.reset();
  for (int i = 1; i <= 10; ++i) ws.analysis.lists.PercentMarks[size_t(i)] = 50.0f;
  ws.analysis.stats.StatValues[8] = 10;
  GradeGraph(ws, c, paperGradeBox(ws.common), GraphTarget::Paper);
  QStringList counts;
  for (const Op& t : texts())
    if (t.text.startsWith(' ')) counts << t.text;
  EXPECT_EQ(counts, QStringList({" 2", " 5", " 7", " 10"}));
  const auto paperLines = c.ofKind(Op::Line);
  const Op& fullest = paperLines[paperLines.size() - 2];
  EXPECT_EQ(fullest.y2, 8040 - 450 - 4 * 324);
  for (const Op& l : paperLines) EXPECT_EQ(l.color, Black);
  EXPECT_EQ(text(" 2").x1, 3810);
  EXPECT_EQ(text(" 2").y1, 8040 - 450 - 324 + 10);
  EXPECT_EQ(text("100").x1, 3800 + 3840 + 10 - 210);
}
