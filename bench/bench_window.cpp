// What a user waits for in the real window (offscreen, the real progress
// bar): starting on a 2,500-sheet class beside starting empty, opening Exam
// Analysis, and the all-students match run from the menu.

#include "benchdata.h"
#include "common/workspace.h"
#include "shell/mainshell.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Every box is answered OK (the printer warning included), no prompt typed;
// VT_BENCH_TRACE shows the boxes.
class AnsweringPrompter : public Prompter {
 public:
  int msgBox(const QString& text, int, const QString&) override {
    if (qEnvironmentVariableIsSet("VT_BENCH_TRACE")) qWarning("box: %s", qPrintable(text));
    return vbOK;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
  std::optional<QString> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

struct Setting {
  QTemporaryDir dir;
  QString dat, keyOnly;
  AnsweringPrompter prompter;
  std::unique_ptr<QtSettingsStore> settings;
  Setting() {
    QDir(dir.path()).mkpath("temp");
    QDir(dir.path()).mkpath("work");
    qputenv("TEMP", QFile::encodeName(dir.path() + "/temp"));
    QDir::setCurrent(dir.path() + "/work");
    dat = dir.path() + "/work/class.dat";
    const QByteArray bytes = benchdata::datFile(kMaxSheets, 180, 5, false);
    benchdata::writeFile(dat, bytes);
    keyOnly = dir.path() + "/work/key.dat";
    benchdata::writeFile(keyOnly, bytes.left(bytes.indexOf('\n') + 1));
    settings = std::make_unique<QtSettingsStore>(dir.path() + "/settings");
  }
  std::unique_ptr<MainShell> window(const QString& commandLine) {
    Ports ports{&prompter, settings.get(), nullptr, nullptr, nullptr};
    auto shell = std::make_unique<MainShell>(ports, commandLine, dir.path() + "/work");
    shell->start();
    QCoreApplication::processEvents();
    return shell;
  }
  // A window dropped unclosed leaves its work and reject files; the numbers
  // they take would run out.
  void tidy() {
    for (const QString& folder : {dir.path() + "/temp", dir.path() + "/work"})
      for (const QString& f : QDir(folder).entryList({"vantx*"}, QDir::Files)) QFile::remove(folder + "/" + f);
  }
};

// Made on first use and dropped by main() while the application still
// stands: windows, settings and devices must go before it.
std::unique_ptr<Setting> g_setting;

Setting& setting() {
  if (!g_setting) g_setting = std::make_unique<Setting>();
  return *g_setting;
}

// A window started on `commandLine` and closed again, the close untimed;
// `sheets` (when not negative) is the class it must have loaded.
void timeStarts(benchmark::State& state, const QString& commandLine, int sheets = -1) {
  Setting& s = setting();
  for (auto _ : state) {
    auto w = s.window(commandLine);
    if (sheets >= 0 && w->workspace().sheets.SheetCount != sheets) {
      state.SkipWithError("class not loaded");
      break;
    }
    benchmark::DoNotOptimize(w.get());
    state.PauseTiming();
    w.reset();
    s.tidy();
    state.ResumeTiming();
  }
}

// The references for the start on a class: the start with no file, and the
// same start on the class's key alone.
void BM_WindowStartNoFile(benchmark::State& state) { timeStarts(state, QString()); }
BENCHMARK(BM_WindowStartNoFile)->Unit(benchmark::kMillisecond);

void BM_WindowStartEmpty(benchmark::State& state) { timeStarts(state, setting().keyOnly); }
BENCHMARK(BM_WindowStartEmpty)->Unit(benchmark::kMillisecond);

void BM_WindowStartOn2500(benchmark::State& state) { timeStarts(state, setting().dat, kMaxSheets); }
BENCHMARK(BM_WindowStartOn2500)->Unit(benchmark::kMillisecond);

void BM_WindowOpenExamAnalysis(benchmark::State& state) {
  Setting& s = setting();
  auto w = s.window(s.dat);
  for (auto _ : state) {
    w->menuItem("views_1")->trigger();
    QCoreApplication::processEvents();
    state.PauseTiming();
    // Back to the sheets, with the marks to be worked out again.
    w->menuItem("views_0")->trigger();
    QCoreApplication::processEvents();
    w->workspace().common.StatsStale = true;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowOpenExamAnalysis)->Unit(benchmark::kMillisecond);

void BM_WindowMatchAllStudents(benchmark::State& state) {
  Setting& s = setting();
  auto w = s.window(s.dat);
  w->menuItem("views_1")->trigger();
  QCoreApplication::processEvents();
  // At the default limit a class this large finds a hundred suspects before
  // the end; the user raises it, as the overflow message asks.
  w->workspace().options.ZLimit = 6.0f;
  for (auto _ : state) {
    // A changed limit makes the request compute again.
    w->workspace().options.LastZLimit = 0.0f;
    w->menuItem("MatchingAnalysis_2")->trigger();
    QCoreApplication::processEvents();
  }
  state.counters["pairs"] = double(w->workspace().match.PairsComparedAll);
  state.counters["lines"] = w->workspace().analysis.List5.count();
}
BENCHMARK(BM_WindowMatchAllStudents)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  g_setting.reset();
  benchmark::Shutdown();
  return 0;
}
