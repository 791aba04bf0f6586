#pragma once
// The class the print benches print: generated from a fixed seed, opened as
// the user opens a DAT file, analysed, with the "PDF file" printer current
// and the printer dialog answered OK (its file prompt gets `prompter.pdf`).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <memory>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "benchdata.h"
#include "benchports.h"
#include "exam/datloader.h"
#include "mainwindow/views.h"
#include "reports/draw/printerpage.h"
#include "reports/printing.h"

struct PrintClass {
  QTemporaryDir dir;
  ExamWorkspace ws;
  AnsweringPrompter prompter;
  QuietProgress progress;
  std::unique_ptr<PrinterPage> page;

  PrintClass(int sheets, int questions, const QString& pdfName) {
    qputenv("TEMP", dir.path().toLocal8Bit());
    QDir::setCurrent(dir.path());
    ws.ports.prompter = &prompter;
    ws.ports.progress = &progress;
    prompter.pdf = dir.filePath(pdfName);
    const QString dat = dir.filePath(QStringLiteral("class.dat"));
    if (!benchdata::writeFile(dat, benchdata::datFile(sheets, questions, 20261216, false))) std::abort();
    installViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    DATreset(ws);
    ws.common.DatPath = dat;
    if (!LoadDAT(ws, false) || ws.sheets.SheetCount != sheets) std::abort();
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = QStringLiteral("Final Exam");

    page = PrinterPage::pdf(QString());
    ws.ports.printer = page.get();
    ws.hooks.ShowForm3 = [this] {
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (!f.closed) Form3Command1Click(ws, f, 0);
      return f.chosen;
    };
    installAnalysisViewHooks(ws);
  }
  // The analysis pass, as the Exam Analysis view starts it.
  void analyse() {
    ws.common.StatsStale = true;
    views(ws, 1);
  }
};

// The one fixture of a bench program, made once under its application
// object (offscreen unless told otherwise).
template <class F>
F& printFixture() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  static F f;
  return f;
}

// The figures of a print bench: the printing and its reference per
// iteration, and their ratio; an error when the printer failed.
inline void printFigures(benchmark::State& state, const PrintClass& c, double pages, double printed,
                         double reference) {
  if (!c.prompter.messages.filter(kPrintErrorMessage).isEmpty()) state.SkipWithError("the printer failed");
  const double n = double(state.iterations());
  state.counters["pages"] = pages;
  state.counters["print_ms"] = 1000 * printed / n;
  state.counters["reference_ms"] = 1000 * reference / n;
  state.counters["ratio"] = reference > 0 ? printed / reference : 0;
}

// The reference: `pages` pages of 60 lines of 90 Courier characters, each
// line drawn at once.
inline void plainPages(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setResolution(1440);
  writer.setPageLayout(pageLayoutFor(kPortrait, kPaperLetter));
  QPainter p(&writer);
  QFont font(QStringLiteral("Courier"));
  font.setPixelSize(200);
  p.setFont(font);
  const QString line =
      QStringLiteral("  Student: 123456789  Exam Code: 000  ABCDEABCDEABCDEABCDE ").leftJustified(90, u'x');
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    for (int l = 0; l < 60; ++l) p.drawText(QPointF(240, 200 + 200.0 * l), line);
  }
}

inline int pdfPages(const QString& path) {
  // Each page object of QPdfWriter's file names its type once.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return int(f.readAll().count("/Type /Page\n"));
}
