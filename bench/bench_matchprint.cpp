// Print Cheating Match Analysis after an all-students run on the largest
// class (2500 sheets, 180 Standard questions): one PDF page per listed pair
// with its three graphs, in both graph kinds, as the user waits for it.
// Beside it, the reference timed in the same run: a plain QPainter on a
// QPdfWriter drawing the same pages, the same texts in the same styles at
// the same places and the same graph lines, recorded once from the
// printout itself.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <memory>
#include <vector>

#include "mainwindow/draw/recordingcanvas.h"
#include "matching/draw/matchgraphs.h"
#include "matching/matchrun.h"
#include "printclass.h"
#include "reports/matchprint.h"
#include "reports/printing.h"

namespace {

constexpr int kQuestions = 180;
// A smoke run (VT_BENCH_SMOKE set, as the test suite runs each bench once)
// prints a small class once.
const bool kSmoke = qEnvironmentVariableIsSet("VT_BENCH_SMOKE");
const int kSheets = kSmoke ? 300 : kMaxSheets;

// What the printout put on one page, for the reference to draw again.
struct RecordedPage {
  std::vector<RecordingPrintTarget::Item> texts;
  std::vector<CanvasOp> lines;
};

// The class, its all-students match run made, the graphs drawing on the
// printed page.
struct Fixture : PrintClass {
  std::unique_ptr<MatchDrawing> drawing;

  Fixture() : PrintClass(kSheets, kQuestions, QStringLiteral("match.pdf")) {
    ws.common.MatchShadeColors = {
        {{0, 0, 0}, {1, 1, 1}, {128, 128, 128}, {192, 192, 192}, {0, 128, 128}, {0, 255, 255}, {255, 0, 0}}};
    drawing = std::make_unique<MatchDrawing>(ws, nullptr);
    drawing->installHooks();
    drawing->setPrinterPage(page.get());
    analyse();
    // A limit that lists fifty-two pairs of the large class, a few of the small.
    ws.options.ZLimit = kSmoke ? 3.5f : 5.0f;
    MatchingAnalysisClick(ws, 2);
    if (ws.analysis.List5.count() < 3) {
      fprintf(stderr, "no pairs listed: %s\n", qPrintable(prompter.messages.join(QLatin1Char('|'))));
      std::abort();
    }
  }

  // The printout once on a recording printer: its texts by page, and the
  // graph lines drawn on each page.
  std::vector<RecordedPage> record() {
    RecordingPrintTarget printer;
    RecordingCanvas graphs(11520, 15120);
    ws.ports.printer = &printer;
    drawing->setPrinterPage(&graphs);
    const auto showForm3 = ws.hooks.ShowForm3;
    ws.hooks.ShowForm3 = [] { return true; };
    std::vector<std::pair<int, size_t>> graphStarts;  // page, first op
    const auto f = ws.hooks.MatchGraph, n = ws.hooks.MatchGraph2;
    ws.hooks.MatchGraph = [&](const QString& line, int bottom) {
      graphStarts.push_back({printer.page(), graphs.ops().size()});
      f(line, bottom);
    };
    ws.hooks.MatchGraph2 = [&](const QString& line, int bottom) {
      graphStarts.push_back({printer.page(), graphs.ops().size()});
      n(line, bottom);
    };
    PrintMatchAnalysis(ws);
    ws.hooks.MatchGraph = f;
    ws.hooks.MatchGraph2 = n;
    ws.hooks.ShowForm3 = showForm3;
    ws.ports.printer = page.get();
    drawing->setPrinterPage(page.get());

    std::vector<RecordedPage> pages(size_t(std::max(1, printer.pages())));
    for (const auto& item : printer.items) pages[size_t(item.page - 1)].texts.push_back(item);
    for (size_t g = 0; g < graphStarts.size(); ++g) {
      const size_t end = g + 1 < graphStarts.size() ? graphStarts[g + 1].second : graphs.ops().size();
      for (size_t i = graphStarts[g].second; i < end; ++i) {
        const CanvasOp& op = graphs.ops()[i];
        if (op.kind == CanvasOp::Line || op.kind == CanvasOp::Text)
          pages[size_t(graphStarts[g].first - 1)].lines.push_back(op);
      }
    }
    return pages;
  }
};

Fixture& fixture() {
  return printFixture<Fixture>();
}

// The reference: the recorded pages drawn with a plain QPainter on a
// QPdfWriter of the printout's page, in Courier 10 point (200 twips at the
// writer's 1440 dots an inch), each text drawn at once, the graph lines with
// their widths and styles.
void plainPages(const QString& path, const std::vector<RecordedPage>& pages) {
  QPdfWriter writer(path);
  writer.setResolution(1440);
  writer.setPageLayout(pageLayoutFor(kPortrait, kPaperLetter));
  QPainter p(&writer);
  QFont fonts[4];
  for (int i = 0; i < 4; ++i) {
    fonts[i] = QFont(QStringLiteral("Courier"));
    fonts[i].setPixelSize(200);
    fonts[i].setBold(i & 1);
    fonts[i].setItalic(i & 2);
  }
  const double ascent = QFontMetricsF(fonts[0], &writer).ascent();
  QPen pen(Qt::black);
  for (size_t n = 0; n < pages.size(); ++n) {
    if (n > 0) writer.newPage();
    for (const auto& t : pages[n].texts) {
      p.setFont(fonts[(t.bold ? 1 : 0) + (t.italic ? 2 : 0)]);
      p.drawText(QPointF(t.x, t.y + ascent), t.text);
    }
    p.setFont(fonts[0]);
    for (const CanvasOp& op : pages[n].lines) {
      if (op.kind == CanvasOp::Text) {
        p.drawText(QPointF(op.x1, op.y1 + ascent), op.text);
        continue;
      }
      pen.setWidthF(15.0 * op.width);
      pen.setStyle(op.style == LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
      p.setPen(pen);
      p.drawLine(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2));
    }
  }
}

void BM_PrintMatchAnalysis(benchmark::State& state) {
  Fixture& f = fixture();
  f.ws.match.GraphKind = int(state.range(0));
  const std::vector<RecordedPage> pages = f.record();
  double printed = 0, reference = 0;
  for (auto _ : state) {
    f.prompter.messages.clear();
    QElapsedTimer t;
    t.start();
    PrintMatchAnalysis(f.ws);
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    plainPages(f.dir.filePath(QStringLiteral("plain.pdf")), pages);
    printed += s;
    reference += t.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
  }
  printFigures(state, f, double(pages.size()), printed, reference);
}
// 0: the frequency graphs ("F"), 1: the normal-curve graphs ("N").
BENCHMARK(BM_PrintMatchAnalysis)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSmoke ? 1 : 6);

}  // namespace

BENCHMARK_MAIN();
