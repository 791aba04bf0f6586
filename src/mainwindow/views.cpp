/*
 * Switches the main window between its three views by setting the workspace's view index, the View
 * menu check marks, the Edit menu's enabled items and the visible flags of each view's controls,
 * and then reloads the sheet or shows the analysis. views() chooses these steps for each index.
 * ViewSheetPict and ViewExamPict read ws.main.view, so checkView must set it before either runs.
 * The Help items open files through the shell port.
 */
#include "mainwindow/views.h"

#include <QDir>
#include <QFileInfo>

#include "common/currentfolder.h"
#include "common/messages.h"
#include "exam/datloader.h"
#include "exam/optionsmenu.h"
#include "mainwindow/sheetview.h"

namespace {

// Builds a menu key, for example item("views", 2) gives "views_2".
QString item(const char* base, int i) {
  return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(i);
}

// Checks only the entry that matches the index; an index outside 0..2 leaves all three View
// entries unchecked.
void checkView(ExamWorkspace& ws, int index) {
  ws.main.view = index;
  for (int i = 0; i <= 2; ++i) ws.menus[item("views", i)].checked = i == index;
}

// Every Mapping value except 1 counts as on.
bool examMappingOn(const ExamWorkspace& ws) {
  return ws.options.Mapping != 1;
}
bool sectionRangeOn(const ExamWorkspace& ws) {
  return ws.options.SectionCodes == 2;
}

// A path that is not a regular file reports FileNotFound and stops. Without a shell port nothing
// opens and no error is shown.
void openIfPresent(ExamWorkspace& ws, const QString& path) {
  if (!QFileInfo(path).isFile()) {
    FileNotFound(ws, path);
    return;
  }
  // A desktop with no program for the file would otherwise show nothing.
  const QString full = inCurrentFolder(path);
  if (ws.ports.shell && !ws.ports.shell->openFile(full)) CannotOpen(ws, full);
}

}  // namespace

void initViewMenus(ExamWorkspace& ws) {
  ws.menus[QStringLiteral("EditMenu")].enabled = true;
  checkView(ws, 0);
  EditMenuItemsOnOff(ws, true);
  ViewSheetPict(ws, true);
  ViewExamPict(ws, false);
}

void views(ExamWorkspace& ws, int index) {
  switch (index) {
    case 0:
      checkView(ws, 0);
      ws.menus[QStringLiteral("EditMenu")].enabled = true;
      EditMenuItemsOnOff(ws, true);
      ViewSheetPict(ws, true);
      ViewExamPict(ws, false);
      UnLoadSheet(ws);
      LoadSheet(ws);
      break;
    case 1:
      checkView(ws, 1);
      ws.menus[QStringLiteral("EditMenu")].enabled = true;
      EditMenuItemsOnOff(ws, false);
      ViewSheetPict(ws, false);
      ViewExamPict(ws, true);
      callHook(ws.hooks.DisplayExamStats);
      break;
    case 2:
      // The student sheet on screen goes back before the key replaces it.
      if (ws.main.view != 2) UnLoadSheet(ws);
      checkView(ws, 2);
      ws.menus[QStringLiteral("EditMenu")].enabled = false;
      ViewExamPict(ws, false);
      ViewSheetPict(ws, false);
      // With no questions set, the question-map handler runs before the key loads.
      if (ws.options.QuestionCount == 0) SetMapQuestions_Click(ws);
      LoadSheet(ws);
      break;
    default:
      break;
  }
}

void ViewSheetPict(ExamWorkspace& ws, bool show) {
  MainControls& c = ws.main.controls;
  // Flip Page is hidden only in the analysis view, whatever `show` says.
  c.Command1.visible = ws.main.view != 1;
  for (auto& b : c.Command2) b.visible = show;
  for (auto& l : ws.sheets.Combo1) l.visible = show;
  c.Label17.visible = c.Label1.visible = c.Label2.visible = c.Label5.visible = show;
  // Any SheetPage value other than 1 selects the front page.
  const size_t page = ws.main.SheetPage == 1 ? 1 : 0;
  c.Picture1[page].visible = show;
  // Only the page SheetPage names may show: a reset that puts SheetPage back
  // to the front page must not leave the back page over it.
  c.Picture1[1 - page].visible = false;
  const bool keyView = ws.main.view == 2;
  // The key view shows its page even when `show` is false.
  if (keyView) c.Picture1[page].visible = true;
  for (auto& l : c.Label7) l.visible = keyView;
}

void ViewExamPict(ExamWorkspace& ws, bool show) {
  MainControls& c = ws.main.controls;
  c.Frame2.visible = c.Frame5.visible = show;
  if (show) {
    c.Command1.visible = false;
    // Selectors whose option is off stay hidden from when the view was left.
    if (examMappingOn(ws)) c.Frame4.visible = true;
    if (sectionRangeOn(ws)) ws.subset.Combo2.visible = c.Label15.visible = true;
  } else {
    // Hiding clears every selector, whatever its option says.
    c.Frame4.visible = false;
    ws.subset.Combo2.visible = c.Label15.visible = false;
  }
}

void EditMenuItemsOnOff(ExamWorkspace& ws, bool on) {
  static const char* names[] = {"ErrorSummary",          "ValidateSN",      "mnuFind",
                                "AddFileSheets",         "AddSheet",        "DeleteSheet",
                                "mnuClipboardFunctions", "mnuFlagUnFlag_1", "mnuFlagUnFlag_2",
                                "mnuFlagUnFlag_3",       "mnuFlagUnFlag_5", "mnuFlagUnFlag_6",
                                "mnuFlagUnFlag_7"};
  for (const char* n : names) ws.menus[QString::fromLatin1(n)].enabled = on;
}

void HelpMenu_Click(ExamWorkspace& ws) {
  openIfPresent(ws, ws.common.HelpFile);
}

void VisitWebSite_Click(ExamWorkspace& ws) {
  // The page of versions and answers stands beside the manual's first page.
  openIfPresent(ws, QFileInfo(ws.common.HelpFile).absoluteDir().filePath(QStringLiteral("UpdatesURL.html")));
}

void installViewHooks(ExamWorkspace& ws) {
  // The hook holds ws by reference, so the workspace must outlive it.
  ws.hooks.views = [&ws](int index) { views(ws, index); };
}
