/*
 * Fills the ShellComposition that MainShell runs: the workspace hook installers, the Form1 start
 * and end functions, and the action installers in a fixed order. The composition only holds these
 * functions; the shell decides when each one runs.
 */
#include "app/composition.h"

#include "analysis/analysisview.h"
#include "analysis/ui/analysisactions.h"
#include "analysis/ui/surveyactions.h"
#include "exam/optiongrid.h"
#include "exam/ui/examactions.h"
#include "exam/ui/optiongridactions.h"
#include "mail/ui/classlistactions.h"
#include "mail/ui/mailactions.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/startup.h"
#include "mainwindow/ui/flagactions.h"
#include "mainwindow/ui/sheetviewactions.h"
#include "mainwindow/ui/startupactions.h"
#include "mainwindow/views.h"
#include "matching/ui/matchactions.h"
#include "reports/ui/csvactions.h"
#include "reports/ui/htmlactions.h"
#include "reports/ui/keylistactions.h"
#include "reports/ui/printactions.h"

ShellComposition programComposition() {
  ShellComposition c;
  // Hook installers see only the workspace, while the action installers below get the shell and
  // bind their handlers to names through it.
  c.installHooks = [](ExamWorkspace& ws) {
    installViewHooks(ws);
    installNavigationHooks(ws);
    installSheetViewHooks(ws);
    installAnalysisViewHooks(ws);
  };
  // Plain functions handed over as they are; none of them runs here.
  c.initialize = Form1Initialize;
  // In this order: later installers find the controls of earlier ones.
  c.installActions = [](ShellBindings& shell) {
    installStartupActions(shell);
    installExamActions(shell);
    installSheetViewActions(shell);
    // The survey actions come before the analysis actions, because that list is an order the
    // installers depend on.
    installSurveyActions(shell);
    installAnalysisActions(shell);
    installFlagActions(shell);
    installOptionGridActions(shell);
    installPrintActions(shell);
    installHtmlActions(shell);
    installKeyListActions(shell);
    installMailActions(shell);
    installCsvActions(shell);
    installMatchActions(shell);
    installClassListActions(shell);
  };
  // The load, activate, settings and unload stages each get their own entry, so the shell can run
  // each one on its own, including the unload that asks no questions.
  c.load = Form1Load;
  c.activate = Form1Activate;
  c.storeChangedSettings = StoreChangedSettings;
  c.unload = Form1Unload;
  c.unloadWithoutQuestions = Form1UnloadWithoutQuestions;
  c.confirmOpenTable = confirmOpenTable;
  return c;
}
