#pragma once
// The main window's layout as a pure computation: from the window's size and
// state and the sheet geometry, the place of every control in twips. The
// widget side applies the result; nothing here touches a widget.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "mainwindow/sheetgeometry.h"

struct ExamWorkspace;

struct TwipRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TwipRect&) const = default;
};

// Control places by object name ("Picture1_0", "Command2_1", "Label7_4").
using ControlRects = std::map<QString, TwipRect>;

// Where each control stands before any layout. Controls whose design size is
// not fixed elsewhere get a size that fits the column they sit in.
ControlRects designPlaces();

struct LayoutInput {
  // The window as it is now, twips.
  int windowTop = 0, windowWidth = 9600, windowHeight = 6900;
  bool maximised = false, minimised = false;
  // The sheet geometry computed for this size.
  int MinFormWidth = 9600, MinFormHeight = 6900;
  int FormWidthUsed = 9600, FormHeightUsed = 6900;
  int SheetDrawWidth = 8200, SheetDrawHeight = 6300;
  int RowTop18 = 3450;  // top of bubble row 18
};

struct LayoutResult {
  bool laidOut = false;  // false for a minimised window: nothing changes
  // The window after the layout: moved to the top edge unless maximised,
  // sprung back to the minimum size when smaller.
  int windowTop = 0, windowWidth = 0, windowHeight = 0;
  ControlRects rects;  // every control of the input, with the layout applied
  QStringList order;   // controls in the order the layout places them
};

// Lays the controls out in a fixed order; each rule reads the figures of the
// controls placed before it. Controls the layout does not name keep their
// place from `rects`.
LayoutResult computeLayout(const LayoutInput& in, ControlRects rects);

// The layout input for a window of the given state from the sheet geometry.
LayoutInput layoutInputFrom(const SheetGeometry& g, int windowTop, int windowWidth, int windowHeight,
                            bool maximised, bool minimised);

// The window's resize: does nothing while minimised or while a layout runs
// (the size changes it makes raise the resize again). Otherwise computes the
// sheet geometry for the present size into ws.main.geometry, lays the
// controls out, lets `apply` move the window and its controls, then redraws
// everything with RefreshScreen, the analysis without marking again. False
// when nothing was done.
bool Form1Resize(ExamWorkspace& ws, const ScreenMetrics& screen, int windowTop, bool maximised,
                 bool minimised, const ControlRects& current,
                 const std::function<void(const LayoutResult&)>& apply);
