#pragma once
// The View menu: switching between Student Scan Sheets (0), Exam Analysis (1)
// and Master Answer Key (2), which controls each view shows, which Edit menu
// items it allows, and the Help menu. The view in force is ws.main.view; the
// check marks of "views_0".."views_2" mirror it.

#include "common/workspace.h"

// The start state of the views: captions, check marks and enabled states of
// the View, Edit (its own items and the Find submenu) and Help menus, and the
// controls of the sheet view shown, those of the analysis view hidden.
// Nothing is loaded or drawn.
void initViewMenus(ExamWorkspace& ws);

// Click of views(index). Choosing the view in force runs it again: the sheet
// view reloads the sheet, the analysis view shows the analysis again, the
// key view reloads the key. Other indices do nothing.
void views(ExamWorkspace& ws, int index);

// Shows or hides the controls of the sheet view; the key view keeps the
// visible page, Flip Page and the ANSWER KEY letters whatever `show` says.
void ViewSheetPict(ExamWorkspace& ws, bool show);
// Shows or hides the analysis frames and the selectors whose option is on.
void ViewExamPict(ExamWorkspace& ws, bool show);
// Enables or disables the sheet-editing items of the Edit menu; Flag
// Operations > "Flag Analysis Student Subset" (mnuFlagUnFlag_4) is left alone.
void EditMenuItemsOnOff(ExamWorkspace& ws, bool on);

// Help > "Help with Vantorima", the same as F1: opens the manual's first
// page (HelpFile).
void HelpMenu_Click(ExamWorkspace& ws);
// Help > "Visit Web Site for FAQ,Notes,Updates": opens UpdatesURL.html from
// the manual's folder with its associated program.
void VisitWebSite_Click(ExamWorkspace& ws);

// Points hooks.views at views().
void installViewHooks(ExamWorkspace& ws);
