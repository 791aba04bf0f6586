/*
 * Prints three reports through PrintJob. The option settings table is printed page by page under a
 * repeated head and column titles, followed by the answer-key listing of every code when Mapping
 * is not 1. A post-it marks sheet lists student ids and grades in four ruled columns. The survey
 * analysis prints List5's lines. The option table is printed inside an OptionGridPrintPass, so the
 * grid and GridMode the user has open are put back afterwards.
 */
#include "reports/optionreports.h"

#include <algorithm>

#include "analysis/analysislists.h"
#include "common/messages.h"
#include "exam/optiongrid.h"
#include "exam/optionspreview.h"
#include "reports/keylistings.h"
#include "reports/printing.h"

namespace {

// The marks sheet in twips: the rules run from the head line down to the
// 55th horizontal rule, which closes the 54th cell of each column.
constexpr int kMarksHeadY = 995;
// Rule k lies at 954 + 240k (1194 to 14154) and entry j at 959 + 240j, so each entry sits 5 twips
// under the top rule of its cell.
constexpr int kMarksRuleBase = 954;
constexpr int kMarksCell = 240;
constexpr int kMarksRows = 54;
constexpr int kMarksEntryBase = 959;
constexpr int kMarksBottom = kMarksRuleBase + kMarksCell * (kMarksRows + 1);

// Option rows printed under each page head before a new page is begun.
constexpr int kOptionRowsPerPage = 45;
constexpr int kSurveyLinesPerPage = 30;

// The printer is put back to portrait and plain type whichever way a
// report ended, also after a cancelled dialog.
void resetPrinter(ExamWorkspace& ws) {
  if (PrintTarget* p = ws.ports.printer) {
    p->setOrientation(kPortrait);
    p->setBold(false);
  }
}

// Column titles come from grid row 0 and are placed like the rows, so titles and cells line up.
void optionsPageHead(ExamWorkspace& ws, PrintTarget& p, int tableColumn) {
  const int wide = ws.common.PrintWideChars;
  PageHead head;
  head.leadingEmptyLine = false;
  head.dateColumn = 3;
  head.pageColumn = wide - 2;
  head.title = ws.options.ExamTitleText;
  head.centreColumn = wide / 2.0;
  head.emptyLinesAfter = 1;
  head.boldAfterTitle = true;
  printPageHead(ws, p, head);
  int s = tableColumn;
  for (int c = 0; c < kOptionColumns; ++c) {
    const int w = ws.grid.OptionColWidths[size_t(c)];
    // Columns of width 0 or less are left out of both titles and rows.
    if (w <= 0) continue;
    printAt(ws, p, s, GetGridCell(ws, 0, c));
    s += w;
  }
  p.endLine();
  p.setBold(false);
}

void optionsRow(ExamWorkspace& ws, PrintTarget& p, int tableColumn, int r) {
  int s = tableColumn;
  for (int c = 0; c < kOptionColumns; ++c) {
    const int w = ws.grid.OptionColWidths[size_t(c)];
    if (w <= 0) continue;
    const QString text = GetGridCell(ws, r, c);
    // An empty cell prints nothing, but its width still moves the next column.
    if (!text.isEmpty()) printAt(ws, p, s, text);
    s += w;
  }
  p.endLine();
}

void at(PrintTarget& p, double x, double y, const QString& text) {
  p.setCurrentX(x);
  p.setCurrentY(y);
  p.print(text);
}

}  // namespace

void PrintOptions(ExamWorkspace& ws) {
  // The question count is clamped, so a bad value cannot run past the grid.
  const int n = std::clamp(ws.options.QuestionCount, 0, kMaxQuestionsStandard);
  {
    PrintJob job(ws);
    if (job.begin(kLandscape, n + 13)) {
      OptionGridPrintPass pass(ws);
      PrintTarget& p = job.page();
      // The table is centred on the page but starts at column 3 at least; for example, 150 wide
      // characters and a 100-character table give column 25.
      const int tableColumn =
          std::max(3, printRound((ws.common.PrintWideChars - ws.grid.OptionTableWidth) / 2.0));
      int progress = 0, r = 0, rowsOnPage = 0;
      optionsPageHead(ws, p, tableColumn);
      while (job.ok()) {
        // Progress advances on every pass, page breaks included.
        job.progress(++progress);
        if (r >= n) break;
        // A full page gets a new page and head; continue prints the pending row on the next pass.
        if (rowsOnPage == kOptionRowsPerPage) {
          p.newPage();
          optionsPageHead(ws, p, tableColumn);
          rowsOnPage = 0;
          continue;
        }
        optionsRow(ws, p, tableColumn, ++r);
        ++rowsOnPage;
      }
      // The key listing continues the same page numbering and progress count.
      if (job.ok() && ws.options.Mapping != 1) AnswerKeyListing(ws, job, -1, progress);
    }
  }
  // Runs after the job's scope has closed, also when begin failed.
  resetPrinter(ws);
  ws.common.DrawOnPrinter = false;
  PleaseWait(ws, QString(), false, 0, 0);
}

void PrintPostIt(ExamWorkspace& ws) {
  // StatValues[8] is taken as the entry count, clamped to 0..kMaxSheets.
  const int n = std::clamp(int(ws.analysis.stats.StatValues[8]), 0, kMaxSheets);
  PrintJob job(ws);
  if (!job.begin(kPortrait, n + 1)) {
    PleaseWait(ws, QString(), false, 0, 0);
    return;
  }
  QString suffix;
  TitleSubsetSuffix(ws, suffix);
  const CommonState& c = ws.common;
  const int cw = c.PrintCharWidth, lm = c.PrintLeftMargin;
  // Width of each of the four columns in characters; for example, 100 line characters with margin
  // 8 give 23.
  const int w = printRound((c.PrintLineChars - lm) / 4.0);
  if (w < 17) {
    GeneralMessage(ws, kPrintErrorMessage);
    return;
  }
  PrintTarget& p = job.page();
  const int right = cw * (4 * w + lm - 2);
  const int left = cw * (lm - 1);
  // Text of column i starts w characters after the previous one; its vertical rule is one
  // character to the left.
  auto textX = [&](int i) { return cw * (lm + w * (i - 1)); };

  int e = 1;
  while (job.ok()) {
    PageHead head = portraitHead(ws, suffix, lm);
    head.pageColumn = 4 * w + lm - 2;
    head.emptyLinesAfter = 0;
    head.boldAfterTitle = true;
    printPageHead(ws, p, head);
    p.setInkColor(0, 0, 0);
    for (int i = 1; i <= 4; ++i) {
      at(p, textX(i), kMarksHeadY, QStringLiteral("Student    Mark"));
      p.line(textX(i) - cw, kMarksHeadY, textX(i) - cw, kMarksBottom);
    }
    p.line(right, kMarksHeadY, right, kMarksBottom);
    p.setBold(false);
    for (int k = 1; k <= kMarksRows + 1; ++k)
      p.line(left, kMarksRuleBase + kMarksCell * k, right, kMarksRuleBase + kMarksCell * k);
    // The instructor line sits one cell below the bottom rule, at 14394.
    at(p, left, kMarksRuleBase + kMarksCell * (kMarksRows + 2), kInstructorOnlyLine);

    // Entries fill each column top to bottom, 54 per column, so 216 per page.
    for (int i = 1; i <= 4 && e <= n && job.ok(); ++i) {
      for (int j = 1; j <= kMarksRows && e <= n; ++j) {
        at(p, textX(i), kMarksEntryBase + kMarksCell * j,
           GetFromStrings(ws, e, QStringLiteral("id")) + QLatin1Char(' ') +
               GetFromStrings(ws, e, QStringLiteral("grade")));
        ++e;
        job.progress(e);
      }
    }
    // A new page is begun only while entries remain; with no entries a single empty ruled page
    // prints.
    if (e > n) break;
    p.newPage();
  }
}

void PrintSurveyAnalysis(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  a.Frame6.visible = false;
  a.List5Busy = true;
  {
    PrintJob job(ws);
    const int count = a.List5.count();
    if (job.begin(kPortrait, count)) {
      QString suffix;
      TitleSubsetSuffix(ws, suffix);
      PrintTarget& p = job.page();
      int i = 0;
      while (job.ok()) {
        PageHead head = portraitHead(ws, suffix, 8);
        head.boldAfterTitle = true;
        printPageHead(ws, p, head);
        printAt(ws, p, 16, a.Label13.caption);
        p.endLine();
        printAt(ws, p, 16, a.Label12.caption);
        p.endLine();
        p.endLine();
        p.setBold(false);
        // Thirty lines per page, each followed by an empty line; List5's selection is left on the
        // last line printed.
        for (int t = 0; t < kSurveyLinesPerPage && i < count && job.ok(); ++t, ++i) {
          a.List5.index = i;
          printAt(ws, p, 16, a.List5.items[i]);
          p.endLine();
          p.endLine();
          job.progress(i + 1);
        }
        // Like the post-it sheet, a page break comes only while lines remain, so an empty list
        // still prints one page of heads.
        if (i >= count) break;
        p.newPage();
      }
    }
  }
  a.List5Busy = false;
  PleaseWait(ws, QString(), false, 0, 0);
}
