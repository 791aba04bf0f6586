// The sheet round trip that holding PageDown in the sheet list repeats: the
// edited sheet goes back to the work file, the next record is read, marked
// and drawn on both pages. 2500 Standard sheets of 180 questions loaded
// through the DAT loader; the target is well under 10 ms a sheet.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/sheetrecord.h"
#include "mainwindow/draw/imagecanvas.h"
#include "mainwindow/draw/sheetpicture.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetgeometry.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"

namespace {

constexpr int kSheets = 2500;
constexpr int kQuestions = 180;

// Builds a class file in the temporary folder (one key line, then kSheets student lines), wires
// the workspace hooks and the two page canvases, then loads the file. Both benchmarks share one
// instance through loadedClass().
struct LoadedClass {
  QTemporaryDir dir;
  ExamWorkspace ws;
  std::unique_ptr<ImageCanvas> front, back;
  std::unique_ptr<SheetPicture> picture;

  LoadedClass() {
    // Set before any workspace setup or loading below, so whatever they place under TEMP stays
    // inside the temporary folder.
    qputenv("TEMP", dir.path().toLocal8Bit());
    // A fixed seed gives every run the same answers, so timings stay comparable between runs.
    std::mt19937 rng(20240305);
    std::uniform_int_distribution<int> letter(0, 4), roll(0, 99);
    QByteArray dat;
    QString key = BlankSheetTemplateFor(SheetFormat::Standard);
    setCol(key, 1, QStringLiteral("999999999"));
    for (int q = 1; q <= kQuestions; ++q) setCol(key, 25 + q, QString(QChar('A' + letter(rng))));
    dat += key.toLatin1() + "\r\n";
    for (int i = 0; i < kSheets; ++i) {
      QString s = BlankSheetTemplateFor(SheetFormat::Standard);
      // IDs start at 100000000 and rise by one, so each sheet gets a distinct nine-digit ID: sheet
      // 0 gets 100000000 and sheet 2499 gets 100002499.
      setCol(s, 1, formatPattern(100000000 + i, QStringLiteral("000000000")));
      setCol(s, 11, QStringLiteral("001:000"));
      setCol(s, 21, formatPattern(i + 1, QStringLiteral("0000")));
      for (int q = 1; q <= kQuestions; ++q) {
        // With roll from 0 to 99, r of 0 to 2 leaves the answer blank (3%), r of 3 or 4 writes "?"
        // (2%), and the rest get a letter from A to E.
        const int r = roll(rng);
        setCol(s, 25 + q,
               r < 3   ? QStringLiteral(" ")
               : r < 5 ? QStringLiteral("?")
                       : QString(QChar('A' + letter(rng))));
      }
      dat += s.toLatin1() + "\r\n";
    }
    const QString path = dir.path() + "/large.dat";
    QFile f(path);
    // A short write aborts the run, since otherwise a partial class would be timed.
    if (!f.open(QIODevice::WriteOnly) || f.write(dat) != dat.size()) std::abort();
    f.close();

    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    installSheetViewHooks(ws);
    installNavigationHooks(ws);
    installViewHooks(ws);
    initViewMenus(ws);
    ScreenMetrics screen;
    screen.screenWidth = 28800;
    screen.screenHeight = 16200;
    screen.windowWidth = 12000;
    screen.windowHeight = 9000;
    screen.pictureLeft = 1200;
    ScreenSizing(ws.main.geometry, screen);
    // The canvas sizes come from the geometry that ScreenSizing just computed, so this must follow
    // it.
    const int w = ws.main.geometry.SheetDrawWidth / 15, h = ws.main.geometry.SheetDrawHeight / 15;
    front = std::make_unique<ImageCanvas>(w, h);
    back = std::make_unique<ImageCanvas>(w, h);
    picture = std::make_unique<SheetPicture>(ws, *front, *back);
    picture->installHooks();

    ws.common.DatPath = path;
    // Aborts unless every generated sheet loaded, so the timings always refer to the full class.
    if (!LoadDAT(ws, false) || ws.sheets.SheetCount != kSheets) std::abort();
  }
};

LoadedClass& loadedClass() {
  // A function-local static builds the class once, on first use, and reuses it for both
  // benchmarks.
  static LoadedClass c;
  return c;
}

void BM_NextSheetRoundTrip(benchmark::State& state) {
  LoadedClass& c = loadedClass();
  ExamWorkspace& ws = c.ws;
  for (auto _ : state) {
    // An edit on screen, so the write-back really writes.
    ws.current.CurrentRecord[25] = QLatin1Char('A');
    ws.common.SheetEdited = true;
    // At the last sheet, PageDown has nowhere to go, so the loop jumps back to sheet 0. This keeps
    // each iteration a real round trip, whatever the iteration count.
    if (ws.sheets.Combo1[0].index >= kSheets - 1)
      selectSheet(ws, 0);
    else
      Combo1KeyDown(ws, 0, Qt::Key_PageDown, 0);
    // Touching both canvases' pixels keeps the drawing of both pages inside the timed work.
    benchmark::DoNotOptimize(c.front->image().constBits());
    benchmark::DoNotOptimize(c.back->image().constBits());
  }
  // One item is one sheet visited, so the items rate reads as sheets per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextSheetRoundTrip)->Unit(benchmark::kMillisecond);

// The scan-error summary after a load: every record read and tested.
void BM_ScanErrorSummary(benchmark::State& state) {
  LoadedClass& c = loadedClass();
  ExamWorkspace& ws = c.ws;
  for (auto _ : state) {
    Command2Common(ws, 5, 0);
    benchmark::DoNotOptimize(ws.sheets.LoadSummaryText.size());
  }
}
BENCHMARK(BM_ScanErrorSummary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Defaults to offscreen so the benchmark runs without a display, while a platform set by the
  // user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Gives Qt only the program name, leaving every flag for benchmark::Initialize to parse.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
