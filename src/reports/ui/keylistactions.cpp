#include "reports/ui/keylistactions.h"

#include "reports/printmenus.h"
#include "shell/shellbindings.h"

void installKeyListActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  // Each item goes through the menu's own checks (title, subset question,
  // the analysis view) before its report prints.
  for (int i : {2, 3, 6})
    shell.bind(QStringLiteral("PrintReports_%1").arg(i), [&ws, i] { PrintReportsClick(ws, i); });
}
