// Printing the reports of the largest class (2500 sheets, 180 Standard
// questions) to a PDF file, as the user waits for them: Print Student
// Answers alone, and every report of File > Print that such a class fills
// (answers, marks, option settings and the four exam-analysis reports).
// Beside each, the reference timed in the same run: a plain QPainter on a
// QPdfWriter drawing the same number of pages of 60 Courier lines.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/draw/analysisgraphs.h"
#include "exam/sheetrecord.h"
#include "printclass.h"
#include "reports/draw/printerpage.h"
#include "reports/examreports.h"
#include "reports/optionreports.h"
#include "reports/printing.h"
#include "reports/studentanswers.h"

namespace {

constexpr int kQuestions = 180;
// A smoke run (VT_BENCH_SMOKE set, as the test suite runs each bench once)
// prints a small class once: a fixed iteration count cannot be cut by time.
const bool kSmoke = qEnvironmentVariableIsSet("VT_BENCH_SMOKE");
const int kSheets = kSmoke ? 40 : kMaxSheets;

// The class as the reader leaves it, with the analysis graphs drawing on
// the printed page.
struct Fixture : PrintClass {
  std::unique_ptr<AnalysisGraphs> graphs;

  Fixture() : PrintClass(kSheets, kQuestions, QStringLiteral("reports.pdf")) {
    ws.main.geometry.SheetDrawWidth = 8200;
    ws.main.geometry.SheetDrawHeight = 6300;
    graphs = std::make_unique<AnalysisGraphs>(ws, std::array<Canvas*, 8>{});
    graphs->installHooks();
    graphs->setPrinterPage(page.get());
    analyse();
  }
};

Fixture& fixture() {
  return printFixture<Fixture>();
}

using Report = std::function<void(ExamWorkspace&)>;

// Prints each report into its file in turn, timing the printing only, then
// draws as many pages as they made together for the reference.
void timeAgainstReference(benchmark::State& state, const std::vector<Report>& reports) {
  Fixture& f = fixture();
  double printed = 0, reference = 0;
  int pages = 0;
  for (auto _ : state) {
    f.prompter.messages.clear();
    double s = 0;
    pages = 0;
    for (const Report& report : reports) {
      QElapsedTimer t;
      t.start();
      report(f.ws);
      s += t.nsecsElapsed() / 1e9;
      pages += pdfPages(f.prompter.pdf);
    }
    QElapsedTimer t;
    t.start();
    plainPages(f.dir.filePath(QStringLiteral("plain.pdf")), pages);
    printed += s;
    reference += t.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
  }
  printFigures(state, f, pages, printed, reference);
}

void printAnswers(ExamWorkspace& ws) {
  ws.common.PrintCurrentOnly = false;
  PrintAnswers(ws);
}

void BM_PrintStudentAnswers(benchmark::State& state) {
  timeAgainstReference(state, {printAnswers});
}
BENCHMARK(BM_PrintStudentAnswers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 5);

void BM_PrintAllReports(benchmark::State& state) {
  std::vector<Report> reports{printAnswers, PrintPostIt, PrintOptions};
  for (int i = 1; i <= 4; ++i) reports.push_back([i](ExamWorkspace& ws) { PrintStatReportsClick(ws, i); });
  timeAgainstReference(state, reports);
}
BENCHMARK(BM_PrintAllReports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 4);

}  // namespace

BENCHMARK_MAIN();
