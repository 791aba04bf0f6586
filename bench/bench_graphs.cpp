// Switching between the sub-views of the analysis view at the largest class
// (2500 sheets, 180 Standard questions): every switch shows or redraws from
// the computed results and marks no sheet again. Also the graphs and the
// cursor move on their own.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "analysis/draw/analysisgraphs.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/draw/imagecanvas.h"
#include "mainwindow/layout.h"

namespace {

// Counts the passes that mark sheets (each shows the progress frame).
class CountingProgress : public ProgressSink {
 public:
  // Only show is counted. The two switch benchmarks compare the count before and after their
  // loops, and any change fails the run.
  void show(const QString&, int, int) override { ++shows; }
  void setValue(int) override {}
  void hide() override {}
  int shows = 0;
};

// Built once by fixture() after the application exists. The eight canvases are owned here and
// handed to AnalysisGraphs as plain pointers, so they must outlive it.
struct Fixture {
  QTemporaryDir dir;
  ExamWorkspace ws;
  CountingProgress progress;
  std::array<std::unique_ptr<ImageCanvas>, 8> pictures;
  std::unique_ptr<AnalysisGraphs> graphs;

  Fixture() {
    ws.ports.progress = &progress;
    ws.options.format = SheetFormat::Standard;
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
    ws.workFile.create(dir.path() + "/vantx001.tmp", 207);
    const QString letters = QStringLiteral("ABCDE");
    QString key;
    // The key letter is (7q) mod 5 of ABCDE, which repeats A, C, E, B, D every five questions.
    for (int q = 0; q < 180; ++q) key += letters.at((q * 7) % 5);
    // A linear congruential draw seeded with 11 keeps the class the same from run to run; the bits
    // from 16 upward give a value from 0 to 99.
    unsigned state = 11;
    for (int i = 0; i < kMaxSheets; ++i) {
      QString s = ws.current.BlankSheetTemplate;
      // The % operator binds tighter than +, so the number is 100000000 plus (37i mod 900000000),
      // padded to nine digits.
      setCol(s, 1, QStringLiteral("%1").arg(100000000 + i * 37 % 900000000, 9, 10, QLatin1Char('0')));
      setCol(s, 11, QStringLiteral("001"));
      setCol(s, 15, QStringLiteral("000"));
      setCol(s, 21, formatPattern(i % 10000, QStringLiteral("0000")));
      // Ability rises with the sheet index from 20 to at most 94, because 75i / kMaxSheets stays
      // below 75. A draw below the ability gives the key letter. Otherwise a draw divisible by 13
      // leaves a blank, and any other draw takes letter draw mod 5, which can still match the key.
      const int ability = 20 + (75 * i) / kMaxSheets;
      QString answers;
      for (int q = 0; q < 180; ++q) {
        state = state * 1103515245u + 12345u;
        const int draw = int((state >> 16) % 100);
        answers += draw < ability ? key.at(q) : (draw % 13 == 0 ? QChar(' ') : letters.at(draw % 5));
      }
      // All 180 answers are written with one call starting at column 26.
      setCol(s, 26, answers);
      ws.workFile.writeRecord(i + 1, s);
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.sheets.SheetCount = kMaxSheets;
    QString keySheet = ws.current.BlankSheetTemplate;
    setCol(keySheet, 1, kKeyStudentNumber);
    setCol(keySheet, 26, key);
    ws.keys.AnswerKeys[1] = keySheet;
    ws.options.QuestionCount = 180;
    CalcPerfect(ws);

    // A large window: the analysis frame over a 16000 by 11000 twip sheet.
    LayoutInput in;
    in.SheetDrawWidth = 16000;
    in.SheetDrawHeight = 11000;
    const LayoutResult layout = computeLayout(in, designPlaces());
    std::array<Canvas*, 8> ptrs{};
    for (int i = 0; i < 8; ++i) {
      const TwipRect& r = layout.rects.at(QStringLiteral("Picture2_%1").arg(i));
      // Dividing by 15 turns twips into pixels at 96 dots per inch.
      pictures[size_t(i)] = std::make_unique<ImageCanvas>(r.width / 15, r.height / 15);
      ptrs[size_t(i)] = pictures[size_t(i)].get();
    }
    ws.analysis.Label4Width = layout.rects.at(QStringLiteral("Label4_0")).width;
    graphs = std::make_unique<AnalysisGraphs>(ws, ptrs);
    graphs->installHooks();
    installAnalysisViewHooks(ws);
    ws.main.view = 1;
    ws.common.StatsStale = true;
    DisplayExamStats(ws);
    // Each sub-view is shown once before anything is timed, ending on sub-view 0, and then row 0
    // is selected for the cursor.
    for (int index : {1, 2, 3, 4, 0}) Option2Click(ws, index);
    ws.analysis.List2.index = 0;
    List2Click(ws);
  }
};

Fixture& fixture() {
  // argc and argv are static because QGuiApplication keeps references to them for its whole life.
  // The offscreen platform is chosen only when no platform is set.
  static int argc = 1;
  static char name[] = "bench_graphs";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  static Fixture f;
  return f;
}

// Each iteration selects the next sub-view; everything is computed already.
void BM_SwitchSubView(benchmark::State& state) {
  Fixture& f = fixture();
  // Skips the benchmark unless the pass saw every sheet and Grid2 holds 181 rows, one more than
  // the number of questions.
  if (f.ws.analysis.stats.StatValues[8] != float(kMaxSheets) || f.ws.analysis.Grid2.rows != 181) {
    state.SkipWithError("the class was not analysed");
    return;
  }
  const int passes = f.progress.shows;
  int index = 0;
  for (auto _ : state) {
    // The index runs 1, 2, 3, 4, 0 and then repeats.
    index = (index + 1) % 5;
    Option2Click(f.ws, index);
  }
  if (f.progress.shows != passes) state.SkipWithError("a switch marked the sheets again");
}
BENCHMARK(BM_SwitchSubView)->Unit(benchmark::kMillisecond);

// Each iteration selects the next sub-view after a resize: its lists and
// graphs are rebuilt from the computed results, no sheet is marked.
void BM_SwitchSubViewRedrawing(benchmark::State& state) {
  Fixture& f = fixture();
  const int passes = f.progress.shows;
  int index = 0;
  for (auto _ : state) {
    // index % 4 + 1 runs 1, 2, 3, 4 and then repeats, so sub-view 0 is never chosen here.
    index = index % 4 + 1;
    f.ws.common.RedrawAfterResize = true;
    Option2Click(f.ws, index);
    // Cleared after each click so the flag does not reach the other benchmarks, which share the
    // fixture.
    f.ws.common.RedrawAfterResize = false;
  }
  if (f.progress.shows != passes) state.SkipWithError("a switch marked the sheets again");
}
BENCHMARK(BM_SwitchSubViewRedrawing)->Unit(benchmark::kMillisecond);

void BM_QuestionGraph(benchmark::State& state) {
  Fixture& f = fixture();
  // Each registered argument (4, 5 and 7) is passed to the QuestionGraph hook.
  const int which = int(state.range(0));
  for (auto _ : state) callHook(f.ws.hooks.QuestionGraph, which);
}
BENCHMARK(BM_QuestionGraph)->Arg(4)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_GradeGraphs(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    callHook(f.ws.hooks.LetterGraph, 0);
    callHook(f.ws.hooks.LetterPie);
    callHook(f.ws.hooks.GradeGraph);
    callHook(f.ws.hooks.LetterGraph, 6);
  }
}
BENCHMARK(BM_GradeGraphs)->Unit(benchmark::kMillisecond);

// Moving the general-item cursor draws two lines.
void BM_CursorMove(benchmark::State& state) {
  Fixture& f = fixture();
  int row = 0;
  for (auto _ : state) {
    // Steps of 17 visit all 180 rows before repeating, because 17 and 180 share no factor; the
    // first row used is 17.
    row = (row + 17) % 180;
    f.ws.analysis.List2.index = row;
    List2Click(f.ws);
  }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
