#pragma once
// The mail settings of the Tools menu: the reply address, the SMTP server and
// whether it asks for authentication, with the captions that show them.

#include "common/workspace.h"

inline const QString kDefaultSmtpServer = QStringLiteral("localhost");
inline const QString kDefaultFromAddress = QStringLiteral("instructor@localhost");

// Reads DefaultSmtpServer and DefaultFromAddress from the settings store
// (section "Mail"), falling back to the values above when a key is missing.
void LoadMailDefaults(ExamWorkspace& ws);
// Puts the settings in force back to the defaults and shows them in the menu.
void SetMailDefaults(ExamWorkspace& ws);
// Shows the settings in force in the captions of SendMail_3 to SendMail_5.
void SetMailCaptions(ExamWorkspace& ws);

// Menu handlers; an empty or cancelled answer changes nothing.
void SendMail3Click(ExamWorkspace& ws);
void SendMail4Click(ExamWorkspace& ws);
void SendMail5Click(ExamWorkspace& ws);

// Before a mail run connects or asks for a password: when the server in
// force came from a file's options, or is not the user's own default, asks
// whether the results may go there, naming the server, the reply address and
// the file. A Yes may be remembered for that server (setting
// "Mail"/"ConfirmedSmtpServers", blank-separated names). False when the run
// must end here.
bool ConfirmMailServer(ExamWorkspace& ws);
// The question ConfirmMailServer asks.
QString MailServerQuestion(const ExamWorkspace& ws);
