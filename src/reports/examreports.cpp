/*
 * Prints the exam statistics reports: a descriptive statistics page with three graphs, or one of
 * three question lists paged over as many sheets as it needs. PrintStatReportsClick checks the
 * warning, shows the report's list and resets the choice page. PrintExamStats then opens a print
 * job, points the graph routines at the printer through DrawOnPrinter, and restores the lists
 * afterwards. Each stage steps the job's progress and stops once the page reports a failure.
 */
#include "reports/examreports.h"

#include "analysis/analysisview.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "mainwindow/views.h"
#include "reports/printing.h"

namespace {

// Statistic 4 prints "multi" and statistic 7 prints "n/a" when undefined; every other value goes
// through its own format pattern.
QString statText(const ExamStatistics& s, int i) {
  const float v = s.StatValues[size_t(i)];
  if (i == 4 && v == kStatUndefined) return QStringLiteral("multi");
  if (i == 7 && v == kStatUndefined) return QStringLiteral("n/a");
  return formatPattern(v, s.StatFormats[size_t(i)]);
}

void printAtPosition(PrintTarget& p, double x, double y, const QString& text) {
  p.setCurrentX(x);
  p.setCurrentY(y);
  p.print(text);
}

struct Progress {
  PrintJob& job;
  int value = 0;
  void step() { job.progress(++value); }
};

void descriptive(ExamWorkspace& ws, PrintTarget& p, const PageHead& head, Progress& progress) {
  const CommonState& c = ws.common;
  printPageHead(ws, p, head);
  const double labelX = double(c.PrintCharWidth) * c.PrintCentreCol - 1700;
  const double valueX = labelX + 2500;
  const ExamStatistics& s = ws.analysis.stats;
  for (int i = 1; i <= 14; ++i) {
    const double y = 6.0 * c.PrintLineHeight + 310.0 * (i - 1);
    printAtPosition(p, labelX, y, s.StatLabels[size_t(i)]);
    printAtPosition(p, valueX, y, statText(s, i));
  }
  progress.step();
  if (p.failed()) return;
  // Each graph hook draws at GraphOriginX/Y, so the origin is set before each call; the three
  // graphs sit 12 lines apart.
  ws.common.GraphOriginX = c.PrintCharWidth * c.PrintCentreCol - 2200;
  ws.common.GraphOriginY = c.PrintLineHeight * 30;
  callHook(ws.hooks.LetterGraph, 0);
  progress.step();
  if (p.failed()) return;
  ws.common.GraphOriginY = c.PrintLineHeight * 42;
  callHook(ws.hooks.LetterPie);
  progress.step();
  if (p.failed()) return;
  ws.common.GraphOriginY = c.PrintLineHeight * 54;
  callHook(ws.hooks.GradeGraph);
  progress.step();
}

void setBusy(AnalysisState& a) {
  a.List2Busy = a.List3Busy = a.List4Busy = true;
}

void listReport(ExamWorkspace& ws, PrintTarget& p, int which, PageHead head, Progress& progress) {
  AnalysisState& a = ws.analysis;
  const CommonState& c = ws.common;
  ListModel& list = which == 2 ? a.List2 : which == 3 ? a.List3 : a.List4;
  const LabelModel& head1 = a.Label4[which == 2 ? 0 : which == 3 ? 3 : 5];
  const LabelModel& head2 = a.Label4[which == 2 ? 1 : which == 3 ? 4 : 6];
  const int questions = ws.options.QuestionCount;
  const double lh = c.PrintLineHeight, cw = c.PrintCharWidth;
  head.boldAfterTitle = true;

  setBusy(a);
  for (;;) {
    progress.step();
    int r = 0;
    bool pageDone = true;
    double x = 0, y = 0;
    int linesLeft = 0;
    // pageDone starts true, so the first page and its head print even with no questions; newPage
    // is skipped there because r is still 0.
    while (r < questions || pageDone) {
      if (pageDone) {
        // A new page with the page head and both head lines.
        linesLeft = 51;
        if (r > 0) p.newPage();
        printPageHead(ws, p, head);
        const QString h1 = head1.caption;
        // Centres the heading between the left margin and the line's end, counting each character
        // as one PrintCharWidth: with 80 line chars, margin 10 and a 20-character caption, x is 35
        // character widths.
        x = printRound((cw * c.PrintLineChars - cw * c.PrintLeftMargin - cw * h1.size()) / 2 +
                       cw * c.PrintLeftMargin);
        p.setBold(true);
        printAtPosition(p, x, 6 * lh, h1);
        printAtPosition(p, x, 7 * lh, head2.caption);
        p.setBold(false);
        y = 7 * lh;
        pageDone = false;
        if (p.failed()) return;
        continue;
      }
      // Counts down the page's 51 lines before each row; report 4 prints two rows per question and
      // so takes a second line.
      if (--linesLeft == 0) {
        pageDone = true;
        continue;
      }
      const int rows = which == 4 ? 2 : 1;
      for (int k = 0; k < rows; ++k) {
        list.index = rows * r + k;
        y = printRound(1.25 * lh + y);
        printAtPosition(p, x, y, list.text());
      }
      if (which == 4) --linesLeft;
      ++r;
      if (p.failed()) return;
    }
    // Standard exams print one pass; others go on through the following choice pages up to page 3,
    // each starting a new sheet.
    if (ws.options.standard() || a.ChoicePage >= 3) break;
    HScroll1Change(ws, a.ChoicePage + 1);
    setBusy(a);
    p.newPage();
  }
  if (which == 2) {
    p.newPage();
    head.boldAfterTitle = false;
    printPageHead(ws, p, head);
    ws.common.GraphOriginX = c.PrintCharWidth * c.PrintCentreCol - 2200;
    ws.common.GraphOriginY = 5 * c.PrintLineHeight;
    callHook(ws.hooks.QuestionGraph, 4);
  }
}

}  // namespace

void PrintExamStats(ExamWorkspace& ws, int which) {
  AnalysisState& a = ws.analysis;
  // listReport moves the lists' index while printing; these are put back after the job, and the
  // busy flags cleared.
  const int remembered[3] = {a.List2.index, a.List3.index, a.List4.index};
  {
    PrintJob job(ws);
    if (job.begin(kPortrait, 10)) {
      ws.common.DrawOnPrinter = true;
      QString suffix;
      TitleSubsetSuffix(ws, suffix);
      const PageHead head = portraitHead(ws, suffix, 8);
      Progress progress{job};
      if (which == 1)
        descriptive(ws, job.page(), head, progress);
      else if (which >= 2 && which <= 4)
        listReport(ws, job.page(), which, head, progress);
    }
    job.finish();
    ws.common.DrawOnPrinter = false;
    if (which >= 2 && which <= 4 && ws.options.QuestionCount > 0) {
      ListModel& list = which == 2 ? a.List2 : which == 3 ? a.List3 : a.List4;
      list.index = remembered[which - 2];
      a.List2Busy = a.List3Busy = a.List4Busy = false;
    }
  }
}

void PrintStatReportsClick(ExamWorkspace& ws, int index) {
  if (index < 1 || index > 4) return;
  if (PrintWarning(ws) != vbOK) return;
  if (ws.main.view != 1) views(ws, 1);
  // Maps report 1 to 4 onto the analysis sub-view whose list it prints; element 0 is unused.
  static constexpr int subView[5] = {0, 0, 1, 3, 4};
  Option2Click(ws, subView[index]);
  // Starts from choice page 0 so listReport walks every choice page.
  if (!ws.options.standard() && index >= 2 && ws.analysis.ChoicePage > 0) HScroll1Change(ws, 0);
  PrintExamStats(ws, index);
}
