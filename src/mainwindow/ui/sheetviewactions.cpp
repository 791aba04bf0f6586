#include "mainwindow/ui/sheetviewactions.h"

#include <QPointer>

#include "mainwindow/draw/sheetpicture.h"
#include "mainwindow/navigation.h"
#include "mainwindow/ui/sheetviewwidgets.h"
#include "mainwindow/views.h"
#include "shell/shellbindings.h"

void installSheetViewActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  // The canvas owns the controls; the syncs and hooks go before it does.
  QPointer<SheetViewWidgets> widgets = new SheetViewWidgets(shell);
  widgets->picture().installHooks();
  ws.hooks.FormResize = [widgets] {
    if (widgets) widgets->formResize();
  };
  shell.addSync([widgets] {
    if (widgets) widgets->sync();
  });

  shell.bindArray(QStringLiteral("views"), [&ws](int index) { views(ws, index); });
  shell.bind(QStringLiteral("ErrorSummary"), [&ws] { ErrorSummary_Click(ws); });
  shell.bindArray(QStringLiteral("FindStudent"), [&ws](int index) {
    // "Next Flagged Student" carries F3, which must do nothing while the
    // Edit menu or the Find submenu is disabled: the key's handler checks both.
    if (index == 2) {
      FindKeyDown(ws, Qt::Key_F3, 0);
      return;
    }
    FindStudent_Click(ws, index);
  });
}
