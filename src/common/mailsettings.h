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
