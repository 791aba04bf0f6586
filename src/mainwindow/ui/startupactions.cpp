/*
 * Binds the main window's File, recent-file and Help items and the F1 key to their handlers, and
 * points the workspace's UpdateMenu hook at UpdateMenu. The lambdas hold the shell and its
 * workspace by reference, so both must outlive these bindings.
 */
#include "mainwindow/ui/startupactions.h"

#include "mainwindow/startup.h"
#include "mainwindow/views.h"
#include "shell/shellbindings.h"

void installStartupActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  ws.hooks.UpdateMenu = [&ws](const QString& path, const QString& kind) { UpdateMenu(ws, path, kind); };

  // Closing goes through the window's close request, which runs the shutdown road.
  shell.bind(QStringLiteral("ExitMenu"), [&shell] { shell.mainWindow()->close(); });
  shell.bindArray(QStringLiteral("LastUsedDAT"), [&ws](int index) { LastUsedDAT_Click(ws, index); });

  shell.bind(QStringLiteral("HelpMenu"), [&ws] { HelpMenu_Click(ws); });
  shell.bind(QStringLiteral("VisitWebSite"), [&ws] { VisitWebSite_Click(ws); });
  // Information lines only.
  shell.bindArray(QStringLiteral("AboutMenu"), [](int) {});
  // F1 runs the same handler as the Help menu item.
  shell.bindKey(QKeySequence(Qt::Key_F1), [&ws] { HelpMenu_Click(ws); });
}
