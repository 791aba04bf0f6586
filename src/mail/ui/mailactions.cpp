/*
 * Binds SendMail_0 to SendMail_2 to SendMailClick with their index, and installs the hook showing
 * the compose dialog over the main window.
 */
#include "mail/ui/mailactions.h"

#include "mail/mailrun.h"
#include "mail/ui/composedialog.h"
#include "shell/shellbindings.h"

void installMailActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  for (int index = 0; index <= 2; ++index)
    shell.bind(QStringLiteral("SendMail_") + QString::number(index),
               [&ws, index] { SendMailClick(ws, index); });
  ws.hooks.ShowForm5 = [&ws, &shell](const ComposeRequest& request) {
    return ShowComposeDialog(ws, request, shell.mainWindow());
  };
}
