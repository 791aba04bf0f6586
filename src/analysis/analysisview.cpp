/*
 * Routes the events of the Exam Analysis view. Option2Click turns a sub-view index into twenty
 * visibility flags through subViewFlags, applies them with ViewsOption2 and runs that sub-view's
 * analysis. The exam-code and section selectors re-mark the sheets, and HScroll1 raises the repage
 * flags and reruns the item analysis on show. Clicks on the lists, on Grid2 and on the question
 * graphs move the exclusive-or cursors through the workspace hooks. Picture2Click maps the last
 * pointer x back to a question and then calls the list or grid click routine.
 */
#include "analysis/analysisview.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysislists.h"
#include "analysis/analysispass.h"
#include "analysis/discrimination.h"
#include "analysis/itemanalysis.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "mainwindow/navigation.h"
#include "mainwindow/views.h"

namespace {

// Indexes into SubViewFlags.
constexpr int kPicture2 = 0, kList1 = 8, kLabel4 = 12, kGrid2 = 19;

// A frame shows while the window shows it and the analysis pass has not
// hidden it.
bool frame4Shown(const ExamWorkspace& ws) {
  return ws.main.controls.Frame4.visible && ws.analysis.Frame4.visible;
}
bool frame5Shown(const ExamWorkspace& ws) {
  return ws.main.controls.Frame5.visible && ws.analysis.Frame5.visible;
}

// Raising StatsStale before DisplayExamStats marks the statistics as out of date for the new code
// or section filter.
void remark(ExamWorkspace& ws) {
  ws.common.StatsStale = true;
  DisplayExamStats(ws);
}

}  // namespace

// Sub-view 0 shows Picture2(0..3) and List1; sub-views 1 to 4 each show Picture2(index + 3), one
// list or Grid2, and their Label4 headings. Any other index yields all-false flags, which hide
// every control.
SubViewFlags subViewFlags(int index) {
  SubViewFlags f{};
  auto label = [&](int i) { f[size_t(kLabel4 + i)] = true; };
  switch (index) {
    case 0:
      for (int i = 0; i <= 3; ++i) f[size_t(kPicture2 + i)] = true;
      f[kList1] = true;
      break;
    case 1:
      f[kPicture2 + 4] = true;
      f[kList1 + 1] = true;
      label(0);
      label(1);
      break;
    case 2:
      f[kPicture2 + 5] = true;
      label(2);
      f[kGrid2] = true;
      break;
    case 3:
      f[kPicture2 + 6] = true;
      f[kList1 + 2] = true;
      label(3);
      label(4);
      break;
    case 4:
      f[kPicture2 + 7] = true;
      f[kList1 + 3] = true;
      // Its own two heading lines only: the general-item ones name columns
      // its list does not have.
      label(5);
      label(6);
      break;
    default:
      break;
  }
  return f;
}

void ViewsOption2(ExamWorkspace& ws, const SubViewFlags& flags) {
  AnalysisState& a = ws.analysis;
  for (int i = 0; i < 8; ++i) a.Picture2[size_t(i)].visible = flags[size_t(kPicture2 + i)];
  ListModel* lists[4] = {&a.List1, &a.List2, &a.List3, &a.List4};
  for (int i = 0; i < 4; ++i) lists[i]->visible = flags[size_t(kList1 + i)];
  for (int i = 0; i < 7; ++i) a.Label4[size_t(i)].visible = flags[size_t(kLabel4 + i)];
  a.Grid2.visible = flags[kGrid2];
  // Outside the standard format this shows HScroll1 for sub-views 1, 3 and 4, whose headings
  // include label 0 or 1, label 4, or label 5.
  a.HScroll1.visible = !ws.options.standard() &&
                       (flags[kLabel4] || flags[kLabel4 + 1] || flags[kLabel4 + 4] || flags[kLabel4 + 5]);
}

void Option2Click(ExamWorkspace& ws, int index) {
  // An index outside 0..4 is ignored and leaves the selection as it was.
  if (index < 0 || index > 4) return;
  ws.analysis.Option2 = index;
  ViewsOption2(ws, subViewFlags(index));
  switch (index) {
    case 1:
      CalcGeneralItem(ws);
      break;
    case 2:
      CalcInterItem(ws);
      break;
    case 3:
      CalcDistracter(ws);
      break;
    case 4:
      CalcDiscriminater(ws);
      break;
    default:
      break;
  }
}

void Option1Click(ExamWorkspace& ws, int index) {
  if (index < 0 || index > 10) return;
  // Index 0 stores -111, index 1 code 000, index 2 code 111 and index 10 code 999. The all-codes
  // choice is marked by allCodesSelected, not by the filter value.
  ws.subset.ExamCodeFilter = 111 * index - 111;
  ws.subset.allCodesSelected = index == 0;
  if (frame4Shown(ws)) remark(ws);
}

int selectedOption1(const ExamWorkspace& ws) {
  if (ws.subset.allCodesSelected) return 0;
  // Inverse of Option1Click: code 333 gives 333 / 111 + 1 = 4. The clamp keeps any stored value
  // within items 1..10.
  return std::clamp(ws.subset.ExamCodeFilter / 111 + 1, 1, 10);
}

void Combo2Click(ExamWorkspace& ws) {
  if (ws.options.SectionCodes == 2 && frame5Shown(ws)) remark(ws);
}

void HScroll1Change(ExamWorkspace& ws, int value) {
  AnalysisState& a = ws.analysis;
  a.ChoicePage = std::clamp(value, 0, 3);
  // All three flags are raised, so a sub-view that is not shown now still refills for the new page
  // when it is next opened.
  a.GeneralItemRepage = a.DistracterRepage = a.DiscriminaterRepage = true;
  if (a.Option2 == 1) CalcGeneralItem(ws);
  if (a.Option2 == 3) CalcDistracter(ws);
  if (a.Option2 == 4) CalcDiscriminater(ws);
}

void List1Click(ExamWorkspace& ws) {
  const QString line = ws.analysis.List1.text();
  if (line.isEmpty()) return;
  // The student number is the first nine characters after the leading blanks. It is left for
  // FindStudent_Click, which runs after the switch to view 0.
  ws.common.PendingFindNumber = trimLeftBlanks(line).left(9);
  views(ws, 0);
  FindStudent_Click(ws, 0);
}

void List2Click(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  if (a.List2Busy || a.List2.index < 0) return;
  // The cursor is drawn by exclusive-or, so drawing it again at the previous row erases it. List
  // rows are 0-based and graph questions 1-based, hence the + 1.
  if (a.CursorOnGraph4) callHook(ws.hooks.GraphCursor, 4, a.CursorItemRow + 1);
  callHook(ws.hooks.GraphCursor, 4, a.List2.index + 1);
  a.CursorItemRow = a.List2.index;
  a.CursorOnGraph4 = true;
}

void List3Click(ExamWorkspace& ws) {
  if (ws.analysis.List3Busy || ws.common.DrawOnPrinter) return;
  callHook(ws.hooks.LetterGraph, 6);
}

void List4Click(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  if (a.List4Busy || a.List4.index < 0) return;
  // Both rows of a question select its first row.
  a.List4Busy = true;
  a.List4.index = 2 * (a.List4.index / 2);
  a.List4Busy = false;
  const int q = a.List4.index / 2;
  if (a.CursorOnGraph7) callHook(ws.hooks.GraphCursor, 7, a.CursorDiscQuestion + 1);
  callHook(ws.hooks.GraphCursor, 7, q + 1);
  a.CursorDiscQuestion = q;
  a.CursorOnGraph7 = true;
}

void Grid2CellClick(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  GridModel& grid = a.Grid2;
  const int c = grid.col;
  callHook(ws.hooks.QuestionGraph, 5);
  callHook(ws.hooks.GraphCursor, 5, c);
  // The grid's own scroll-to brings the cell into view; it stops by itself.
  a.Grid2ScrollRow = grid.row;
  a.Grid2ScrollCol = c;
  ++a.Grid2ScrollRev;
  grid.col = c;
}

void Picture2MouseMove(ExamWorkspace& ws, int index, double x) {
  if (index >= 4 && index <= 7) ws.analysis.ItemGraphMouseX = float(x);
}

void Picture2Click(ExamWorkspace& ws, int index) {
  AnalysisState& a = ws.analysis;
  // A zero step means no question graph has been drawn yet; the check also keeps the division
  // below from being by zero.
  if (a.ItemGraphStep == 0.0f) return;
  // Example: question 0 at x 500, step 100 and pointer at 820 give 3.2 - 1 = 2.2, rounded to 2,
  // the third question. Graph 4 then selects List2 row 2, graph 5 Grid2 column 3 (column 0 holds
  // headings), and graph 7 List4 row 4.
  const float nearest = (a.ItemGraphMouseX - float(a.ItemGraphX0)) / a.ItemGraphStep - 1.0f;
  const auto rounded = roundHalfEven(nearest);
  if (!rounded || *rounded < 0 || *rounded > ws.options.QuestionCount - 1) return;
  const int p = int(*rounded);
  switch (index) {
    case 4:
      if (p >= a.List2.count()) return;
      a.List2.index = p;
      List2Click(ws);
      break;
    case 5:
      if (p + 1 >= a.Grid2.cols) return;
      a.Grid2.col = p + 1;
      Grid2CellClick(ws);
      break;
    case 7:
      if (2 * p >= a.List4.count()) return;
      a.List4.index = 2 * p;
      List4Click(ws);
      break;
    default:
      break;
  }
}

void SetCutPointClick(ExamWorkspace& ws) {
  MarkingOptions& o = ws.options;
  // Without a prompter the split cannot be asked for and stays as it is.
  if (!ws.ports.prompter) return;
  const QString answer = ws.ports.prompter->inputBox(
      QStringLiteral("Please specify the upper portion of the class for item discrimination analysis"),
      ws.common.AppTitle, QString::number(o.DiscriminationSplit));
  if (answer.isEmpty()) return;
  // Checked as a number first, so no value becomes an out-of-range integer.
  const double v = std::floor(entryVal(answer));
  if (!(v >= 1.0 && v <= 99.0)) {
    GeneralMessage(ws, QStringLiteral("Discrimination Analysis is restricted to 1 - 99"));
    return;
  }
  o.DiscriminationSplit = int(v);
  ws.menus[QStringLiteral("SetCutPoint")].caption =
      QStringLiteral("Discriminater Analysis Split = ") +
      formatPattern(o.DiscriminationSplit, QStringLiteral("0")) + QLatin1Char('%');
  // It is recomputed at once only while the discriminater sub-view shows. Otherwise the new split
  // differs from LastDiscriminationSplit, and CalcDiscriminater regroups on its next run.
  if (ws.main.view == 1 && ws.analysis.Option2 == 4) CalcDiscriminater(ws);
}

void installAnalysisViewHooks(ExamWorkspace& ws) {
  Hooks& h = ws.hooks;
  // The lambdas hold the workspace by reference, so it must outlive these hooks.
  h.Option2Click = [&ws](int index) { Option2Click(ws, index); };
  h.List2Click = [&ws] { List2Click(ws); };
  h.List3Click = [&ws] { List3Click(ws); };
  h.List4Click = [&ws] { List4Click(ws); };
  // Flagging by the analysis lists reads them through this hook.
  h.GetFromStrings = [&ws](int k, const QString& what) { return GetFromStrings(ws, k, what); };
}
