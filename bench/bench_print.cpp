// Printing the reports of the largest class (2500 sheets, 180 Standard
// questions) to a PDF file, as the user waits for them: Print Student
// Answers alone, and every report of File > Print that such a class fills
// (answers, marks, option settings and the four exam-analysis reports).
// Beside each, the reference timed in the same run: a plain QPainter on a
// QPdfWriter drawing the same number of pages of 60 Courier lines.

#include "analysis/analysispass.h"
#include "benchports.h"
#include "benchdata.h"
#include "analysis/analysisview.h"
#include "analysis/draw/analysisgraphs.h"
#include "exam/datloader.h"
#include "exam/sheetrecord.h"
#include "mainwindow/views.h"
#include "reports/draw/printerpage.h"
#include "reports/examreports.h"
#include "reports/optionreports.h"
#include "reports/printing.h"
#include "reports/studentanswers.h"
#include <benchmark/benchmark.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kQuestions = 180;
// A smoke run (VT_BENCH_SMOKE set, as the test suite runs each bench once)
// prints a small class once: a fixed iteration count cannot be cut by time.
const bool kSmoke = qEnvironmentVariableIsSet("VT_BENCH_SMOKE");
const int kSheets = kSmoke ? 40 : kMaxSheets;

// OK to every question; the PDF path to the printer dialog's file prompt.
class AnsweringPrompter : public Prompter {
 public:
  QString pdf;
  QStringList messages;
  int msgBox(const QString& text, int, const QString&) override {
    messages << text;
    return vbOK;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return pdf; }
};

// The class as the reader leaves it, opened as the user opens a DAT file.
struct Fixture {
  QTemporaryDir dir;
  ExamWorkspace ws;
  AnsweringPrompter prompter;
  QuietProgress progress;
  std::unique_ptr<PrinterPage> page;
  std::unique_ptr<AnalysisGraphs> graphs;

  Fixture() {
    qputenv("TEMP", dir.path().toLocal8Bit());
    QDir::setCurrent(dir.path());
    ws.ports.prompter = &prompter;
    ws.ports.progress = &progress;
    prompter.pdf = dir.filePath(QStringLiteral("reports.pdf"));
    const QString dat = dir.filePath(QStringLiteral("class.dat"));
    if (!benchdata::writeFile(dat, benchdata::datFile(kSheets, kQuestions, 20261216, false))) std::abort();
    installViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    DATreset(ws);
    ws.common.DatPath = dat;
    if (!LoadDAT(ws, false) || ws.sheets.SheetCount != kSheets) std::abort();
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = QStringLiteral("Final Exam");
    ws.main.geometry.SheetDrawWidth = 8200;
    ws.main.geometry.SheetDrawHeight = 6300;

    page = PrinterPage::pdf(QString());
    ws.ports.printer = page.get();
    ws.hooks.ShowForm3 = [this] {
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (!f.closed) Form3Command1Click(ws, f, 0);
      return f.chosen;
    };
    installAnalysisViewHooks(ws);
    graphs = std::make_unique<AnalysisGraphs>(ws, std::array<Canvas*, 8>{});
    graphs->installHooks();
    graphs->setPrinterPage(page.get());
    ws.common.StatsStale = true;
    views(ws, 1);
  }
};

Fixture& fixture() {
  static int argc = 1;
  static char name[] = "bench_print";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  static Fixture f;
  return f;
}

// The reference: `pages` pages of 60 lines of 90 Courier characters, each
// line drawn at once.
void plainPages(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setResolution(1440);
  writer.setPageLayout(pageLayoutFor(kPortrait, kPaperLetter));
  QPainter p(&writer);
  QFont font(QStringLiteral("Courier"));
  font.setPixelSize(200);
  p.setFont(font);
  const QString line = QStringLiteral("  Student: 123456789  Exam Code: 000  ABCDEABCDEABCDEABCDE ").leftJustified(90, u'x');
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    for (int l = 0; l < 60; ++l) p.drawText(QPointF(240, 200 + 200.0 * l), line);
  }
}

int pdfPages(const QString& path) {
  // Each page object of QPdfWriter's file names its type once.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return int(f.readAll().count("/Type /Page\n"));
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
  if (!f.prompter.messages.filter(kPrintErrorMessage).isEmpty()) state.SkipWithError("the printer failed");
  const double n = double(state.iterations());
  state.counters["pages"] = pages;
  state.counters["print_ms"] = 1000 * printed / n;
  state.counters["reference_ms"] = 1000 * reference / n;
  state.counters["ratio"] = reference > 0 ? printed / reference : 0;
}

void printAnswers(ExamWorkspace& ws) {
  ws.common.PrintCurrentOnly = false;
  PrintAnswers(ws);
}

void BM_PrintStudentAnswers(benchmark::State& state) { timeAgainstReference(state, {printAnswers}); }
BENCHMARK(BM_PrintStudentAnswers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 5);

void BM_PrintAllReports(benchmark::State& state) {
  std::vector<Report> reports{printAnswers, PrintPostIt, PrintOptions};
  for (int i = 1; i <= 4; ++i) reports.push_back([i](ExamWorkspace& ws) { PrintStatReportsClick(ws, i); });
  timeAgainstReference(state, reports);
}
BENCHMARK(BM_PrintAllReports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 4);

}  // namespace

BENCHMARK_MAIN();
