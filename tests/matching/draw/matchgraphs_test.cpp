/*
 * Checks the match-graph drawers by drawing onto a RecordingCanvas and comparing the recorded
 * lines, boxes and texts with positions traced by hand: MatchGraph's frequency bars, MatchGraph2's
 * normal curve, DrawCheaterAnswers' answer rows, and DrawMatchAllGraph's composite graph. The
 * MatchGraphs fixture writes the pair file that a result line names, and builds that result line
 * from a match count, a mean and a deviation. The drawers read that file and keep its histogram in
 * the workspace. The last test draws real pictures with an ImageCanvas through the match view's
 * hooks and saves them as PNG files under VT_OUTPUT.
 */
#include "matching/draw/matchgraphs.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include "../matchclass.h"
#include "mainwindow/draw/imagecanvas.h"
#include "mainwindow/draw/recordingcanvas.h"
#include "matching/matchrun.h"
#include "matching/matchview.h"

namespace {

// Fonts need an application object, and the picture's fixed-pitch font its
// installed stand-in, as the program maps it.
void ensureGuiApp() {
  // A process can hold only one QGuiApplication, so a later call returns at once; the static
  // object lives until exit.
  if (QGuiApplication::instance()) return;
  // Chooses the offscreen platform when none is set, so the test can run without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "matchgraphs_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  // Lets "Courier New" resolve to a monospaced font that is usually installed, so text widths in
  // the saved pictures come from a fixed-pitch font.
  QFont::insertSubstitutions(QStringLiteral("Courier New"),
                             {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

bool sameLine(const CanvasOp& op, double x1, double y1, double x2, double y2) {
  // Coordinates are compared within 1e-6, since the drawers compute them as doubles.
  return op.kind == CanvasOp::Line && std::abs(op.x1 - x1) < 1e-6 && std::abs(op.y1 - y1) < 1e-6 &&
         std::abs(op.x2 - x2) < 1e-6 && std::abs(op.y2 - y2) < 1e-6;
}

// The texts drawn, as "x,y text".
QStringList texts(const RecordingCanvas& c) {
  QStringList out;
  for (const CanvasOp& op : c.ofKind(CanvasOp::Text))
    out << QStringLiteral("%1,%2 %3").arg(op.x1).arg(op.y1).arg(op.text);
  return out;
}

class MatchGraphs : public MatchTest {
 protected:
  // A pair file "000x000.tmp" with `pairs[c]` lines of match count c.
  void writePairFile(const std::map<int, int>& pairs) {
    MatchFileWriter out;
    ASSERT_TRUE(out.open(matchFilePath("000x000")));
    for (auto [count, k] : pairs)
      for (int i = 0; i < k; ++i) {
        // Each pair line names the same two students; only the match count, padded with
        // formatPattern, differs from line to line.
        const QByteArray l =
            (" 000 100000001  000 100000002  " + formatPattern(count, QStringLiteral("000"))).toLatin1();
        // The count is passed alongside the text, so the writer does not have to parse it back out
        // of the line.
        out.writePair(l.constData(), count);
      }
    ASSERT_TRUE(out.close());
  }
  // A result line of that file for a pair with `count`, mean and deviation.
  static QString resultLine(int count, int mean, const char* sd) {
    // The file name 000x000 at the start of the line is the one writePairFile creates, so the
    // drawer reads that file's counts.
    QString l = QStringLiteral("000x000 000 100000001  000 100000002  ") +
                formatPattern(count, QStringLiteral("000"));
    l += QStringLiteral("  0.0  040     ") + formatPattern(mean, QStringLiteral("000")) +
         QStringLiteral("  ") + FX(QString::fromLatin1(sd), 4) + QStringLiteral("        9");
    return l;
  }
};

}  // namespace

TEST_F(MatchGraphs, FrequencyBarsPairMarkAndMean) {
  ws.options.QuestionCount = 40;  // step 45
  // Counts 10, 12 and 20 land at x0 + 450, x0 + 540 and x0 + 900 with a step of 45; the 60 pairs
  // of count 20 are the highest bar, at 1000 high.
  writePairFile({{10, 3}, {12, 1}, {20, 60}});
  const QString line = resultLine(12, 18, "2.0");
  for (bool paper : {false, true}) {
    RecordingCanvas c;
    // 1900 is the y of the base line; screen and paper differ only in the left margin x0.
    MatchGraph(ws, c, line, 1900, paper);
    const double x0 = paper ? 1000 : 80;
    const auto lines = c.ofKind(CanvasOp::Line);
    // Six lines: the base line, three bars, the pair's mark and the mean.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(sameLine(lines[0], x0, 1900, x0 + 1810, 1900));
    // Bars scaled to the highest count, at least 50 high.
    EXPECT_TRUE(sameLine(lines[1], x0 + 450, 1900, x0 + 450, 1850));
    EXPECT_TRUE(sameLine(lines[2], x0 + 540, 1900, x0 + 540, 1850));
    EXPECT_TRUE(sameLine(lines[3], x0 + 900, 1900, x0 + 900, 900));
    // The pair's mark: from 50 below the base line up by the pairs of its count.
    EXPECT_TRUE(sameLine(lines[4], x0 + 540, 1950, x0 + 540, 1899));
    // The mean of 18 lands at 18 × 45 = 810, drawn dotted from the same start as the mark up to
    // the top of the tallest bar.
    EXPECT_TRUE(sameLine(lines[5], x0 + 810, 1950, x0 + 810, 900));
    EXPECT_EQ(lines[5].style, LineStyle::Dotted);
    EXPECT_EQ(lines[4].style, LineStyle::Solid);
    const Rgb mark = paper ? colors::Black : colors::Red;
    EXPECT_EQ(lines[4].color, mark);
    EXPECT_EQ(lines[5].color, mark);
    EXPECT_EQ(lines[3].color, colors::Black);
    // The canvas is left with a solid line style after the dotted mean is drawn.
    EXPECT_EQ(c.lineStyle(), LineStyle::Solid);
  }
  // The counts read from the file are kept in MatchHistogram, indexed by match count.
  EXPECT_EQ(ws.match.MatchHistogram[20], 60);

  // 4 questions: 1810 / 4 = 452.5 gives the step 452.
  ws.options.QuestionCount = 4;
  RecordingCanvas c;
  MatchGraph(ws, c, resultLine(2, 1, "0.5"), 1900, false);
  // The pair count 2 lands at 2 × 452 = 904; only one pair has that count, so the mark reaches
  // 1900.
  EXPECT_TRUE(sameLine(c.ofKind(CanvasOp::Line)[4], 80 + 904, 1950, 80 + 904, 1900));
}

TEST_F(MatchGraphs, NormalCurveOfAFileWithoutDeviation) {
  ws.options.QuestionCount = 40;
  writePairFile({{12, 1}});
  // A deviation of 0.0 still yields a normal curve and a chi-square line of text.
  const QString line = resultLine(12, 12, "0.0");
  for (bool paper : {false, true}) {
    RecordingCanvas c;
    c.setFont({QStringLiteral("Courier"), 10});
    MatchGraph2(ws, c, line, 3000, paper);
    const double x0 = paper ? 1000 : 80;
    const auto lines = c.ofKind(CanvasOp::Line);
    // The base line, then 17 segments of the expected curve, then 17 segments of the observed
    // counts; the bins are 90 wide, which is two steps of 45.
    ASSERT_EQ(lines.size(), 1u + 17u + 17u);
    EXPECT_TRUE(sameLine(lines[0], x0, 3000, x0 + 1810, 3000));
    // The highest point is the observed half pair in bins 9 and 10: 1000 twips.
    const double scale = 1000 / 0.5;
    EXPECT_TRUE(sameLine(lines[1], x0 + 90, 3000 - scale * 0.00003, x0 + 180, 3000 - scale * 0.00020));
    EXPECT_EQ(lines[1].color, paper ? colors::Black : colors::Red);
    // On paper the curve is drawn 4 wide and in black; on screen it is 1 wide and red.
    EXPECT_EQ(lines[1].width, paper ? 4 : 1);
    EXPECT_TRUE(sameLine(lines[18 + 8], x0 + 810, 3000 - 1000, x0 + 900, 3000 - 1000));
    EXPECT_EQ(lines[18 + 8].color, colors::Black);
    EXPECT_EQ(lines[18 + 8].width, 1);
    // The line width is set back to 1 after the wider curve.
    EXPECT_EQ(c.lineWidth(), 1);
    const auto t = c.ofKind(CanvasOp::Text);
    ASSERT_EQ(t.size(), 4u);
    const double h = c.textHeight("ChiSq");
    // The four texts stack at the margin from y 2050, one text height apart.
    EXPECT_EQ(texts(c), (QStringList{QStringLiteral("%1,%2 ChiSq").arg(x0).arg(2050),
                                     QStringLiteral("%1,%2 15.0").arg(x0).arg(2050 + h),
                                     QStringLiteral("%1,%2 df=5").arg(x0).arg(2050 + 2 * h),
                                     QStringLiteral("%1,%2 1%").arg(x0).arg(2050 + 3 * h)}));
    // On paper the printer's font stays; on screen the picture's.
    EXPECT_EQ(t[0].font.name, paper ? QStringLiteral("Courier") : QStringLiteral("Courier New"));
  }
}

TEST_F(MatchGraphs, StandardAnswerRowsByBand) {
  struct Case {
    int questions;
    int rulers;
    int bands;
  };
  // Questions run in bands of 60: 50 questions fill one band, 61 need two, and 121 to 180 need
  // three; each band has two ruler lines.
  for (const Case& k : {Case{50, 2, 1}, Case{61, 4, 2}, Case{121, 6, 3}, Case{180, 6, 3}}) {
    ws.options.QuestionCount = k.questions;
    ws.score.AnswerStatus.fill(0);
    ws.score.AnswerStatus[1] = 1;
    ws.score.AnswerStatus[2] = 2;
    QString answers = QString(180, QLatin1Char('B'));
    answers[0] = u'A';
    const QString record = matchSheet(SheetFormat::Standard, "123456789", "111", answers);
    RecordingCanvas c(9000, 4335);
    // 420 is the y offset of the student's row below the top of each band.
    DrawCheaterAnswers(ws, c, "123456789", record, 420, 1);
    const QStringList t = texts(c);
    EXPECT_EQ(t[0], QStringLiteral("80,300 Student   ExamCode"));
    // Ruler lines sit at x 2080 and at y 100 and 300 of each band, and the bands are 1000 apart.
    EXPECT_EQ(t.filter(QRegularExpression("^2080,(100|300|1100|1300|2100|2300) ")).size(), k.rulers)
        << k.questions;
    // The student's number starts the row at x 80 and y 300 + 420 = 720.
    EXPECT_EQ(t.value(k.rulers + 1), QStringLiteral("80,720 123456789          "));
    // Band 1: A right (blue), B wrong (red), then 58 of status 0 in black.
    const auto ops = c.ofKind(CanvasOp::Text);
    // AnswerStatus 1 draws the answer in blue and 2 draws it in red; the remaining 58 answers of
    // the band share status 0 and are drawn as one black run.
    const CanvasOp& right = ops[size_t(k.rulers + 2)];
    EXPECT_EQ(right.text, QStringLiteral("A"));
    EXPECT_EQ(right.color, colors::Blue);
    EXPECT_EQ(right.x1, 2080);
    EXPECT_EQ(right.y1, 720);
    EXPECT_EQ(ops[size_t(k.rulers + 3)].color, colors::Red);
    EXPECT_EQ(ops[size_t(k.rulers + 4)].text, QString(58, QLatin1Char('B')));
    // The black run starts two character widths to the right, after the two single answers.
    EXPECT_EQ(ops[size_t(k.rulers + 4)].x1, 2080 + c.textWidth("00"));
    // Whole bands of 60 up to the one holding the last question.
    int chars = 0;
    for (size_t i = size_t(k.rulers + 2); i < ops.size(); ++i) chars += int(ops[i].text.size());
    EXPECT_EQ(chars, 60 * k.bands) << k.questions;
    // The last run sits in the last band: with three bands, y is 300 + 2000 + 420 = 2720.
    EXPECT_EQ(ops.back().y1, 300 + 1000 * (k.bands - 1) + 420);
  }
  EXPECT_EQ(ws.match.RulerLines[3],
            QStringLiteral("         7         8         9        10        11        12"));
}

TEST_F(MatchGraphs, ExtendedRowsPageNineQuestions) {
  // Extended slots take 20 characters each, so a band of 60 characters holds three questions.
  ws.options.format = SheetFormat::Extended;
  ws.options.Mapping = 3;
  ws.options.QuestionCount = 45;
  ws.score.AnswerStatus.fill(0);
  QString answers;
  for (int q = 1; q <= 45; ++q) answers += extendedSlot(q % 2 ? "A" : "BT");
  const QString record = matchSheet(SheetFormat::Extended, "123456789", "222", answers);
  RecordingCanvas c(9000, 4335);
  // Drawing starts at question 37, so 45 questions fill three bands, of 37–39, 40–42 and 43–45.
  DrawCheaterAnswers(ws, c, "123456789", record, 220, 37);
  const QStringList t = texts(c);
  EXPECT_EQ(t[1], QStringLiteral("2080,100         37                  38                  39"));
  EXPECT_EQ(t[5], QStringLiteral("2080,2100         43                  44                  45"));
  EXPECT_EQ(t[2], QStringLiteral("2080,300 ABCDEFGHIJKLMNOPQRSTABCDEFGHIJKLMNOPQRSTABCDEFGHIJKLMNOPQRST"));
  // Exam mapping on: the sheet's own exam code follows the number.
  EXPECT_EQ(t[7], QStringLiteral("80,520 123456789    222   "));
  // Questions 37-39, 40-42, 43-45, each band one run of 60 characters.
  EXPECT_EQ(t[8], "2080,520 " + extendedSlot("A") + extendedSlot("BT") + extendedSlot("A"));
  EXPECT_EQ(t[9].left(10), QStringLiteral("2080,1520 "));
  // Paging arrows are drawn when there are more questions than one screen shows; with 9 questions
  // starting from 1 there are none.
  EXPECT_EQ(t.last(), QStringLiteral("7920,4035 <<<   >>>"));
  EXPECT_EQ(ws.match.CheaterFirstQuestion, 37);

  ws.options.QuestionCount = 9;
  RecordingCanvas nine(9000, 4335);
  DrawCheaterAnswers(ws, nine, "123456789", record, 220, 1);
  EXPECT_FALSE(texts(nine).last().contains("<<<"));
}

TEST_F(MatchGraphs, AllGraphShadesEachGroupsCounts) {
  // Each score group takes 90 across, so group 20's column starts at 1300 + 20 × 90 = 3100.
  ws.options.QuestionCount = 40;  // u = 90
  std::array<uint32_t, kMaxScoreGroup + 1> row{};
  row[0] = 65793;
  // The row's index is the match count, and its value is read back as the shade of that count's
  // box.
  row[3] = 16776960;
  {
    MatchFileWriter z;
    ASSERT_TRUE(z.open(zgraphPath()));
    const QByteArray l = zgraphLine(20, row);
    z.writeLine(l.constData(), int(l.size()) - 2);
    ASSERT_TRUE(z.close());
  }
  RecordingCanvas c;
  // The pair has 20 and 18 correct and a match count of 3, so its marks go in columns 20 and 18,
  // three rows up.
  const QString line =
      QStringLiteral("020x018 020 100000001  018 100000002  003  5.0  038     000   0.6       10");
  DrawMatchAllGraph(ws, c, line);
  EXPECT_EQ(c.ops().front().kind, CanvasOp::Clear);
  const auto lines = c.ofKind(CanvasOp::Line);
  ASSERT_EQ(lines.size(), 2u);
  // The axes run from x 1300 to 4990 and from y 3790 up to 190.
  EXPECT_TRUE(sameLine(lines[0], 1300, 3790, 4990, 3790));
  EXPECT_TRUE(sameLine(lines[1], 1300, 3790, 1300, 190));
  const QStringList t = texts(c);
  EXPECT_TRUE(t.contains("1300,3890 0"));
  EXPECT_TRUE(t.contains("4900,3890 40"));
  EXPECT_TRUE(t.contains("900,100 40"));
  EXPECT_TRUE(t.contains("1700,3890 Score Group (Number Correct)"));
  EXPECT_TRUE(t.contains("90,1900 Match Count"));
  EXPECT_TRUE(t.contains("5100,300 This graph provides a composite"));
  EXPECT_TRUE(t.filter(" 100000001 with 100000002").size() == 1);

  const auto boxes = c.ofKind(CanvasOp::FillBox);
  // Six boxes come before the shades, then two shades of group 20 and two marks for the pair.
  ASSERT_EQ(boxes.size(), 6u + 2u + 2u);
  EXPECT_EQ(boxes[0].y1, 1810);
  EXPECT_EQ(boxes[5].y1, 2860);
  EXPECT_EQ(boxes[5].color, Rgb(255, 0, 0));
  // Group 20's column from x 3100; count 0 on the axis, count 3 three rows up.
  EXPECT_EQ(boxes[6].x1, 3100);
  EXPECT_EQ(boxes[6].y1, 3700);
  EXPECT_EQ(boxes[6].y2, 3790);
  EXPECT_EQ(boxes[6].color, Rgb(1, 1, 1));
  // Count 3 is three rows of 90 above count 0: 3700 − 270 = 3430.
  EXPECT_EQ(boxes[7].y1, 3700 - 270);
  EXPECT_EQ(boxes[7].color, Rgb(0, 255, 255));
  // The pair: count 3 in the columns of groups 20 and 18, over the shades.
  EXPECT_EQ(boxes[8].x1, 3100);
  EXPECT_EQ(boxes[9].x1, 1300 + 18 * 90);
  EXPECT_EQ(boxes[9].y1, 3430);
  EXPECT_EQ(boxes[9].color, Rgb(255, 0, 0));
}

// Renders a listed pair and the composite graph for a look (VT_OUTPUT).
TEST_F(MatchGraphs, RendersOfThePairView) {
  ensureGuiApp();
  const SheetFormat f = SheetFormat::Standard;
  QStringList sheets;
  // A fixed seed for a linear congruential generator, so the same class is built on every run.
  unsigned state = 11;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  const QString key =
      QStringLiteral("ABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDE");
  for (int i = 0; i < 80; ++i) {
    QString a;
    // Each answer matches the key about half the time; otherwise a random letter or a blank is
    // used.
    for (int q = 0; q < 70; ++q) a += next() % 100 < 50u ? key[q] : QChar(u"ABCDE "[next() % 6]);
    sheets << matchSheet(f, QStringLiteral("%1").arg(400000001 + i), "000", a);
  }
  // Sheet 499999999 takes the answers of sheet 30, which gives the run at least one pair that
  // stands out.
  sheets << matchSheet(f, "499999999", "000", col(sheets[30], 26, 70));
  load(f, sheets, key, 70);
  ImageCanvas picture(600, 289);
  MatchDrawing drawing(ws, &picture);
  drawing.installHooks();
  ws.options.ZLimit = 4.1f;
  // The run lists its pairs into List5 and draws the first one on the picture through the
  // installed hooks.
  MatchingAnalysisClick(ws, 2);
  ASSERT_GE(ws.analysis.List5.count(), 3);
  QDir().mkpath(VT_OUTPUT);
  ASSERT_TRUE(picture.image().save(QStringLiteral(VT_OUTPUT "/match_pair_f.png")));
  // Switches the graph kind to 1, which redraws the pair before the second save.
  Option3Click(ws, 1);
  ASSERT_TRUE(picture.image().save(QStringLiteral(VT_OUTPUT "/match_pair_n.png")));
  // Draws the composite graph of all groups and records that it is shown.
  Command5Click(ws);
  ASSERT_TRUE(picture.image().save(QStringLiteral(VT_OUTPUT "/match_allgraph.png")));
  EXPECT_TRUE(ws.match.AllGraphShown);
}
