#pragma once
// The options grid editor: Frame3 shows one option table at a time in Grid1
// and edits it cell by cell through the box Text1, which floats over the
// grid's current cell. The editor moves between questions with VScroll1 and
// the arrow and Enter keys. What each table shows, takes and commits lives in
// optiontables.h; this file holds the grid, the box and their events.
//
// Code that sets a control here raises the control's event as a user would:
// moving the grid's current cell raises the cell event, a new scroll value
// the scroll bar's Change, a new box text the box's Change.

#include "common/workspace.h"

// Key codes of Text1_KeyDown are Qt key codes; shift is the modifier sum
// (Shift 1, Ctrl 2, Alt 4).

// True while the map tables need the wide layout: the Extended format with
// Custom or Preset Choices Mapping checked. It then applies to every table.
bool wideGridLayout(const ExamWorkspace& ws);

// Lays Frame3 and Grid1 out for a table of `columns` columns, the first
// `fixedColumns` of them fixed, and N + 1 rows; numbers the question rows in
// column 0, disables the Options menu and shows the frame.
void DropDownMenu(ExamWorkspace& ws, int columns, int fixedColumns);

// Cell access through the grid's current cell; the cell event they cause is
// ignored (GridBusy) and the cell stays current.
void LoadGridCell(ExamWorkspace& ws, int row, int col, const QString& text);
QString GetGridCell(ExamWorkspace& ws, int row, int col);

// Floats the box over the current cell and loads the cell's text into it
// (which runs the table's entry rule on it). Does nothing while GridBusy,
// without GridEditOn or while the grid is disabled.
void CellAction(ExamWorkspace& ws);

// Makes (row, col) the grid's current cell from code; the cell event
// follows when the cell changed.
void setGridCell(ExamWorkspace& ws, int row, int col);
// A click on a cell. Fixed cells cannot be chosen; a partly hidden column
// scrolls into view.
void Grid1_Click(ExamWorkspace& ws, int row, int col);
// The grid's own scroll bars moved by the user: the first scrollable row and
// column shown. An open box follows its cell, or hides when the cell is out
// of view.
void Grid1_Scroll(ExamWorkspace& ws, int topRow, int leftCol);

// VScroll1's value set from code or by the user (clamped to its range); its
// Change follows when the value changed.
void setVScroll1Value(ExamWorkspace& ws, int value);

// The box's text set from code; its Change follows when the text changed.
void setText1Text(ExamWorkspace& ws, const QString& text);
// The user edited the box so that it now holds `text`.
void Text1_Change(ExamWorkspace& ws, const QString& text);
// Places the caret from code.
void setText1Caret(ExamWorkspace& ws, int position);
// True when the key was taken (moving between questions and columns).
bool Text1_KeyDown(ExamWorkspace& ws, int key, int shift);
// The character that a typed character enters (upper case), or a null
// QChar when the table refuses it. Backspace (8) always passes.
QChar Text1_KeyPress(ExamWorkspace& ws, QChar ch);
void Text1_Click(ExamWorkspace& ws);

// "OK": hides the frame, commits the open table by GridMode, enables the
// Options menu and empties GridMode.
void Command3_Click(ExamWorkspace& ws);

// Before a command reads or replaces the options while a table (or the
// preview) is open: runs that table's OK, so nothing half-typed is saved,
// printed, mailed or re-laid unchecked. False when OK turned the table's
// option off; the command then stops, so the user sees OK's verdict first.
bool confirmOpenTable(ExamWorkspace& ws);

// Label8: N as text with a leading blank followed by " Ques", shown.
void showQuestionCountLabel(ExamWorkspace& ws);
void setOptionsMenuEnabled(ExamWorkspace& ws, bool enabled);

// Geometry of the grid in twips, relative to the grid's top-left corner.
int gridColumnPosition(const OptionGridEditor& g, int col);
int gridRowPosition(const OptionGridEditor& g, int row);
// Whether the grid's own scroll bars show, and how far they scroll.
bool gridHScrollShown(const OptionGridEditor& g);
bool gridVScrollShown(const OptionGridEditor& g);
int gridMaxLeftCol(const OptionGridEditor& g);
int gridMaxTopRow(const OptionGridEditor& g);
constexpr int kGridScrollBarTwips = 255;
