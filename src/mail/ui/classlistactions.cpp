/*
 * Binds the ValidateSN command and installs the workspace hooks that show the access dialog and
 * the SMTP sender dialog over the main window.
 */
#include "mail/ui/classlistactions.h"

#include "exam/classlist.h"
#include "mail/ui/accessdialog.h"
#include "mail/ui/smtpsenderdialog.h"
#include "shell/shellbindings.h"

void installClassListActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  shell.bind(QStringLiteral("ValidateSN"), [&ws] { ValidateSNClick(ws); });
  // The hooks capture ws and shell by reference, so both must outlive them.
  ws.hooks.ShowForm8 = [&ws, &shell](const AccessRequest& request) {
    return RunAccessDialog(ws, request, shell.mainWindow());
  };
  ws.hooks.ShowForm4 = [&ws, &shell](const MailSendRequest& request) {
    RunSmtpSenderDialog(ws, request, shell.mainWindow());
  };
}
