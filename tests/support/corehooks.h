#pragma once
// The hooks and menus of the sheet view, navigation and views, as the
// window sets them up, for tests that drive them without the window.

#include "analysis/analysisview.h"
#include "common/workspace.h"
#include "exam/optionsmenu.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"

enum class WithAnalysisView { No, Yes };

inline void installCoreHooks(ExamWorkspace& ws, WithAnalysisView analysis = WithAnalysisView::No) {
  installSheetViewHooks(ws);
  installNavigationHooks(ws);
  installViewHooks(ws);
  if (analysis == WithAnalysisView::Yes) installAnalysisViewHooks(ws);
  initOptionsMenus(ws);
  initViewMenus(ws);
}
