/*
 * Edits one option table at a time: a grid model, a text box (Text1) floating over the current
 * cell and a vertical scroll bar (VScroll1), all held in ws.grid. DropDownMenu sizes the grid and
 * numbers its rows. setGridCell moves the current cell and then calls CellAction, which places
 * Text1 over that cell, loads the cell's text and runs the entry rule through raiseChange. Cell
 * reads and writes set GridBusy around their cell moves so that CellAction ignores them. Scrolling
 * first sets topRow and leftCol, and the box then follows its cell. Closing commits the table and
 * empties GridMode.
 */
#include "exam/optiongrid.h"

#include <QtCore/qnamespace.h>

#include <algorithm>

#include "common/textutil.h"
#include "exam/optiontables.h"

namespace {

// Column widths in twips; DropDownMenu gives every column of a table the same one of these two.
constexpr int kNarrowColumn = 800, kWideColumn = 2200;
// A box whose Change sets its own text again settles at once; the bound
// only keeps a rule that never settles from running away.
constexpr int kMaxChangeDepth = 8;

OptionGridEditor& grid(ExamWorkspace& ws) {
  return ws.grid;
}

bool isMode(const ExamWorkspace& ws, const char* mode) {
  return ws.common.GridMode == QLatin1String(mode);
}

// Clips the range to 0..cols, so an empty or reversed range gives 0; with 800-wide columns,
// sumWidths(m, 1, 3) is 1600.
int sumWidths(const GridModel& m, int from, int to) {  // columns from..to-1
  int w = 0;
  for (int c = std::max(from, 0); c < to && c < m.cols; ++c) w += m.colWidths[size_t(c)];
  return w;
}

// The room left for columns once a shown vertical bar has taken its width.
int availableWidth(const OptionGridEditor& g) {
  return g.gridPlace.width - (gridVScrollShown(g) ? kGridScrollBarTwips : 0);
}

int availableHeight(const OptionGridEditor& g) {
  return g.gridPlace.height - (gridHScrollShown(g) ? kGridScrollBarTwips : 0);
}

// At least 1, even when the height leaves no room; e.g. height 600, rowHeight 300 and one fixed
// row give (600 - 300) / 300 = 1.
int visibleQuestionRows(const OptionGridEditor& g, int height) {
  return std::max(1, (height - g.rowHeight * g.Grid1.fixedRows) / std::max(1, g.rowHeight));
}

void cellEvent(ExamWorkspace& ws) {
  CellAction(ws);
}

// The depth lives in ws.grid, so nested Change calls (an entry rule that sets the box text again)
// are counted across calls; a call past the bound is dropped without running the rule.
void raiseChange(ExamWorkspace& ws) {
  int& depth = ws.grid.changeDepth;
  if (depth >= kMaxChangeDepth) return;
  ++depth;
  applyEntryRule(ws);
  --depth;
}

}  // namespace

// Wide only in the Extended format with Mapping 4 or 5.
bool wideGridLayout(const ExamWorkspace& ws) {
  return !ws.options.standard() && (ws.options.Mapping == 4 || ws.options.Mapping == 5);
}

void setOptionsMenuEnabled(ExamWorkspace& ws, bool enabled) {
  ws.menus[QStringLiteral("OptionsMenu")].enabled = enabled;
}

void showQuestionCountLabel(ExamWorkspace& ws) {
  grid(ws).Label8.caption = signedForm(ws.options.QuestionCount) + QStringLiteral(" Ques");
  grid(ws).Label8.visible = true;
}

// The grid's scroll bars show only where they are allowed and the table does
// not fit; each one narrows the room that the other one measures.
bool gridHScrollShown(const OptionGridEditor& g) {
  // A bar that is allowed shows when the columns overflow, or when they fit only until a vertical
  // bar takes its width: place width 2400 and columns 2300 show the bar once rows overflow, since
  // 2300 > 2400 - 255.
  if (!g.hScrollBar) return false;
  const int total = sumWidths(g.Grid1, 0, g.Grid1.cols);
  if (total > g.gridPlace.width) return true;
  if (!g.vScrollBar) return false;
  const int rowsHeight = g.rowHeight * g.Grid1.rows;
  return rowsHeight > g.gridPlace.height && total > g.gridPlace.width - kGridScrollBarTwips;
}

bool gridVScrollShown(const OptionGridEditor& g) {
  if (!g.vScrollBar) return false;
  const int rowsHeight = g.rowHeight * g.Grid1.rows;
  if (rowsHeight > g.gridPlace.height) return true;
  if (!g.hScrollBar) return false;
  const int total = sumWidths(g.Grid1, 0, g.Grid1.cols);
  return total > g.gridPlace.width && rowsHeight > g.gridPlace.height - kGridScrollBarTwips;
}

// The smallest first scrollable column from which every later column fits after the fixed ones:
// width 6600, fixed column 2200 and four more of 2200 leave room 4400, so the answer is 3. When no
// run fits, it is the last column.
int gridMaxLeftCol(const OptionGridEditor& g) {
  const GridModel& m = g.Grid1;
  const int fixed = std::min(m.fixedCols, m.cols);
  if (m.cols <= fixed) return fixed;
  const int room = availableWidth(g) - sumWidths(m, 0, fixed);
  for (int left = fixed; left < m.cols; ++left)
    if (sumWidths(m, left, m.cols) <= room) return left;
  return m.cols - 1;
}

// Never below 1: with 20 question rows and one row in view, the answer is 20 - 1 + 1 = 20.
int gridMaxTopRow(const OptionGridEditor& g) {
  const int questions = g.Grid1.rows - g.Grid1.fixedRows;
  return std::max(1, questions - visibleQuestionRows(g, availableHeight(g)) + 1);
}

// Fixed columns keep their place; scrollable ones are measured from leftCol, so a column scrolled
// off to the left gets a position below the fixed columns' end.
int gridColumnPosition(const OptionGridEditor& g, int col) {
  const GridModel& m = g.Grid1;
  const int fixed = std::min(m.fixedCols, m.cols);
  if (col < fixed) return sumWidths(m, 0, col);
  const int base = sumWidths(m, 0, fixed);
  return col >= g.leftCol ? base + sumWidths(m, g.leftCol, col) : base - sumWidths(m, col, g.leftCol);
}

// A row above topRow gets a position above the first question row.
int gridRowPosition(const OptionGridEditor& g, int row) {
  if (row < g.Grid1.fixedRows) return row * g.rowHeight;
  return g.rowHeight * g.Grid1.fixedRows + (row - g.topRow) * g.rowHeight;
}

void DropDownMenu(ExamWorkspace& ws, int columns, int fixedColumns) {
  OptionGridEditor& g = grid(ws);
  // The row count is clamped to kMaxQuestionsStandard whatever the format.
  const int n = std::clamp(ws.options.QuestionCount, 0, kMaxQuestionsStandard);
  const bool wide = wideGridLayout(ws);
  const int width = wide ? kWideColumn : kNarrowColumn;

  setOptionsMenuEnabled(ws, false);
  g.Grid1.enabled = true;
  g.VScroll1.visible = true;
  g.gridBackground = {255, 255, 255};
  g.wide = wide;
  // The narrow height holds the header row and one question row at a row height of 300.
  g.gridPlace.height = wide ? 850 : 600;
  g.hScrollBar = wide;
  // With vScrollBar false, gridVScrollShown is false, so VScroll1 alone moves between questions.
  g.vScrollBar = false;
  g.framePlace.height = wide ? 1395 : 1095;

  g.Grid1.resize(n + 1, columns);
  g.Grid1.fixedRows = 1;
  g.Grid1.fixedCols = fixedColumns;
  g.Grid1.row = std::min(g.Grid1.row, n);
  g.Grid1.col = std::min(g.Grid1.col, columns - 1);
  // A wide grid shows three columns and scrolls the others; a narrow one is as wide as all its
  // columns.
  g.gridPlace.width = wide ? 3 * kWideColumn : columns * kNarrowColumn;
  g.framePlace.width = g.gridPlace.width + 1350;
  g.VScroll1.place.left = g.gridPlace.left + g.gridPlace.width + 10;
  for (int c = 0; c < columns; ++c) g.Grid1.colWidths[size_t(c)] = width;
  g.rowHeight = 300;
  // LoadGridCell moves the current cell as it writes, so this loop leaves the cell at (n, 0).
  for (int r = 0; r <= n; ++r) LoadGridCell(ws, r, 0, signedForm(r));
  g.Frame3.visible = true;
  g.topRow = 1;
  // The first scrollable column, but never past the last column (0 when there are no columns).
  g.leftCol = std::min(fixedColumns, std::max(columns - 1, 0));
  // This moves the grid and the box only when VScroll1 is not already at 1.
  setVScroll1Value(ws, 1);
}

void LoadGridCell(ExamWorkspace& ws, int row, int col, const QString& text) {
  OptionGridEditor& g = grid(ws);
  // Restoring the earlier value, not false, keeps the flag raised for a caller that was already
  // busy.
  const bool busy = g.GridBusy;
  g.GridBusy = true;
  setGridCell(ws, row, col);
  g.Grid1.setCell(row, col, text);
  g.GridBusy = busy;
}

QString GetGridCell(ExamWorkspace& ws, int row, int col) {
  OptionGridEditor& g = grid(ws);
  const bool busy = g.GridBusy;
  g.GridBusy = true;
  setGridCell(ws, row, col);
  const QString text = g.Grid1.cell(row, col);
  g.GridBusy = busy;
  return text;
}

void setGridCell(ExamWorkspace& ws, int row, int col) {
  GridModel& m = grid(ws).Grid1;
  // A cell outside the grid, or the cell already current, changes nothing and raises no event.
  if (row < 0 || col < 0 || row >= m.rows || col >= m.cols) return;
  if (m.row == row && m.col == col) return;
  m.row = row;
  m.col = col;
  ++m.rev;
  cellEvent(ws);
}

void CellAction(ExamWorkspace& ws) {
  OptionGridEditor& g = grid(ws);
  if (g.GridBusy || !g.GridEditOn || !g.Grid1.enabled) return;
  g.Text1.visible = false;
  g.GridRow = g.Grid1.row;
  g.GridCol = g.Grid1.col;
  // A negative GridCol reads column 0's width.
  const int colWidth = g.Grid1.colWidths.empty() ? 0 : g.Grid1.colWidths[size_t(std::max(g.GridCol, 0))];
  g.Text1.place.width = colWidth - 30;
  g.Text1.place.height = g.rowHeight - 40;
  // The box sits 10 twips inside its cell, 30 narrower and 40 lower than the cell.
  g.Text1.place.left = g.gridPlace.left + gridColumnPosition(g, g.GridCol) + 10;
  g.Text1.place.top = g.gridPlace.top + gridRowPosition(g, g.GridRow) + 10;
  g.Text1.visible = true;
  // Loading counts as a change even when the box already holds that text,
  // so every visited cell goes through its table's entry rule.
  g.Text1.text = GetGridCell(ws, g.GridRow, g.GridCol);
  // The entry rule runs before the caret is set to 0 and the text selected, so any text the rule
  // sets is what gets selected.
  ++g.Text1.caretRev;
  raiseChange(ws);
  setText1Caret(ws, 0);
  // The whole text is selected, so that typing replaces the cell's old text.
  ++g.Text1.selectRev;
  ++g.Text1.focusRev;
}

void Grid1_Click(ExamWorkspace& ws, int row, int col) {
  OptionGridEditor& g = grid(ws);
  const GridModel& m = g.Grid1;
  // A disabled grid, a fixed cell or a cell outside the grid takes no click.
  if (!m.enabled || row < m.fixedRows || col < m.fixedCols || row >= m.rows || col >= m.cols) return;
  if (gridHScrollShown(g)) {
    const int maxLeft = gridMaxLeftCol(g);
    if (col < g.leftCol) g.leftCol = col;
    // The view moves left at once to a column before it, or right one column at a time until the
    // clicked column's right edge fits, never past gridMaxLeftCol.
    while (g.leftCol < col && g.leftCol < maxLeft &&
           gridColumnPosition(g, col) + m.colWidths[size_t(col)] > availableWidth(g))
      ++g.leftCol;
  }
  if (gridVScrollShown(g)) {
    const int maxTop = gridMaxTopRow(g);
    if (row < g.topRow) g.topRow = row;
    while (g.topRow < row && g.topRow < maxTop && gridRowPosition(g, row) + g.rowHeight > availableHeight(g))
      ++g.topRow;
  }
  setGridCell(ws, row, col);
}

void Grid1_Scroll(ExamWorkspace& ws, int topRow, int leftCol) {
  OptionGridEditor& g = grid(ws);
  // Both upper bounds are never below their lower bounds (gridMaxTopRow is at least 1,
  // gridMaxLeftCol at least the fixed count), as std::clamp needs.
  g.topRow = std::clamp(topRow, 1, gridMaxTopRow(g));
  g.leftCol = std::clamp(leftCol, std::min(g.Grid1.fixedCols, g.Grid1.cols), gridMaxLeftCol(g));
  if (!g.Text1.visible) return;
  // The box belongs over its cell: it follows the cell, or goes while the
  // cell is scrolled out of view, so typing never lands in a hidden cell.
  const int x = gridColumnPosition(g, g.GridCol);
  const int y = gridRowPosition(g, g.GridRow);
  // A scrollable column is in view when its left edge lies between the fixed columns' end and the
  // available width.
  const bool inView = g.GridCol < g.Grid1.fixedCols ||
                      (x >= sumWidths(g.Grid1, 0, g.Grid1.fixedCols) && x < availableWidth(g));
  // A question row is in view when it starts below the single header row and above the available
  // height.
  const bool rowInView = g.GridRow < g.Grid1.fixedRows || (y >= g.rowHeight && y < availableHeight(g));
  if (inView && rowInView)
    CellAction(ws);
  else
    g.Text1.visible = false;
}

void setVScroll1Value(ExamWorkspace& ws, int value) {
  OptionGridEditor& g = grid(ws);
  // max(min, max) keeps the clamp range sound even if VScroll1's range is empty.
  value = std::clamp(value, g.VScroll1.min, std::max(g.VScroll1.min, g.VScroll1.max));
  if (value == g.VScroll1.value) return;
  g.VScroll1.value = value;
  // Change: the grid follows the scroll bar and the box follows the grid.
  g.topRow = std::clamp(value, 1, gridMaxTopRow(g));
  // The scroll value is the question row: value 5 makes row 5 current in the same column.
  setGridCell(ws, value, g.Grid1.col);
  // Runs even when the row was already current, so the box is loaded again.
  CellAction(ws);
}

void setText1Text(ExamWorkspace& ws, const QString& text) {
  OptionGridEditor& g = grid(ws);
  // Equal text raises no Change.
  if (g.Text1.text == text) return;
  g.Text1.text = text;
  // Typing goes on after a text that code put back.
  g.Text1.caret = int(text.size());
  ++g.Text1.caretRev;
  raiseChange(ws);
}

// Unlike setText1Text, a user edit always raises Change and leaves the caret where it is.
void Text1_Change(ExamWorkspace& ws, const QString& text) {
  OptionGridEditor& g = grid(ws);
  g.Text1.text = text;
  raiseChange(ws);
}

void setText1Caret(ExamWorkspace& ws, int position) {
  OptionGridEditor& g = grid(ws);
  g.Text1.caret = std::clamp(position, 0, int(g.Text1.text.size()));
  ++g.Text1.caretRev;
}

bool Text1_KeyDown(ExamWorkspace& ws, int key, int shift) {
  OptionGridEditor& g = grid(ws);
  switch (key) {
    // Down, Return and Enter go to the next question, Up to the one before; at either end the
    // caret still goes to 0 and the key counts as taken.
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (g.VScroll1.value < g.VScroll1.max) setVScroll1Value(ws, g.VScroll1.value + 1);
      setText1Caret(ws, 0);
      return true;
    case Qt::Key_Up:
      if (g.VScroll1.value > g.VScroll1.min) setVScroll1Value(ws, g.VScroll1.value - 1);
      setText1Caret(ws, 0);
      return true;
    case Qt::Key_Tab: {
      // Alt+Tab (4) is never taken.
      if (shift == 4) return false;
      const int col = g.Grid1.col;
      if (shift == 1) {
        // Shift+Tab moves one column left, but not from column 1 or below, nor from column 2 in
        // the alternates table; the wide layout takes no Tab at all.
        if (g.wide || col == 1 || (isMode(ws, "alternates") && col == 2) || col <= 0) return false;
        setGridCell(ws, g.Grid1.row, col - 1);
        return true;
      }
      if (g.wide || col >= g.Grid1.cols - 1) return false;
      setGridCell(ws, g.Grid1.row, col + 1);
      return true;
    }
    default:
      return false;
  }
}

QChar Text1_KeyPress(ExamWorkspace& ws, QChar ch) {
  const OptionGridEditor& g = grid(ws);
  // A hidden box lets every character through unchanged.
  if (!g.Text1.visible) return ch;
  if (ch == QChar(8)) return ch;
  // "," is a decimal point where a number is typed (many keypads give it);
  // the cell, and so the file, holds ".".
  const bool numberTable = isMode(ws, "weights") || isMode(ws, "alternates");
  const QChar u = numberTable && ch == u',' ? QChar(u'.') : ch.toUpper();
  const char16_t c = u.unicode();
  const bool digit = c >= u'0' && c <= u'9';
  const bool standard = ws.options.standard();
  // Standard sheets take choices A to E, Extended ones A to T.
  const char16_t lastLetter = standard ? u'E' : u'T';
  const bool letter = c >= u'A' && c <= lastLetter;
  const QString& mode = ws.common.GridMode;
  // Modes not listed here take every character.
  bool accept = true;
  if (mode == QLatin1String("weights"))
    accept = digit || c == u'.';
  else if (mode == QLatin1String("alternates"))
    accept = digit || c == u'.' || (letter && (!standard || g.Text1.text.size() <= 1));
  else if (mode == QLatin1String("mappings"))
    accept = digit;
  else if (mode == QLatin1String("choices"))
    accept = letter && ChoiceSyntax(ws, u);
  else if (mode == QLatin1String("bonus"))
    accept = false;
  return accept ? u : QChar();
}

void Text1_Click(ExamWorkspace& ws) {
  if (!isMode(ws, "bonus")) return;
  const OptionGridEditor& g = grid(ws);
  // The bonus table takes no typing: a click toggles the cell between "bonus" and empty, and
  // setText1Text raises Change.
  setText1Text(ws, g.Text1.text == QLatin1String("bonus") ? QString() : QStringLiteral("bonus"));
}

namespace {

// The frame hides before the commit; the result is the commit's.
bool closeOptionTable(ExamWorkspace& ws) {
  grid(ws).Frame3.visible = false;
  const bool kept = commitOptionTable(ws);
  setOptionsMenuEnabled(ws, true);
  ws.common.GridMode.clear();
  return kept;
}

}  // namespace

void Command3_Click(ExamWorkspace& ws) {
  closeOptionTable(ws);
}

bool confirmOpenTable(ExamWorkspace& ws) {
  // True at once when no table is open; otherwise the table is closed and its commit result
  // returned.
  return !grid(ws).Frame3.visible || closeOptionTable(ws);
}
