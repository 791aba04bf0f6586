#pragma once
// The result mail run of Tools > "Send HTML Student E-Mails": every flagged
// analysed student gets a personal HTML result page by mail (or the first
// one's page goes to the instructor as a sample). The run checks the sheets
// against a class list, makes a new mail folder in the current folder, asks
// the compose dialog for the message and attachments, writes one mail file
// per student and hands the folder to the SMTP sender.

#include "common/workspace.h"

// Click of SendMail(index): 0 the instructions, 1 the real run, 2 the sample
// run, 3 to 5 the mail settings; any other index does nothing.
void SendMailClick(ExamWorkspace& ws, int index);

// The two runs. The real run clears the flag of every student it writes a
// mail for; the sample run changes no flag.
void ResultMailRun(ExamWorkspace& ws, bool sample);

QString EmailInstructionsText();
QString SampleMailExplanation();
// Shown before the run when the reply address needs SMTPUTF8.
QString ReplyAddressBeyondAsciiText(const QString& address);

// "name <address>" from a reply address holding an "@" (one typed as "Name
// <address>" as it stands), else the address.
QString MailFromText(const QString& fromAddress);
// The first name "mailfolder1" .. "mailfolder99" for which nothing exists in
// `folder`; empty when all 99 are taken.
QString FreeMailFolderName(const QString& folder);
// The mail file's name for a student number: the number and ".mai.html".
// Characters that would lead out of the mail folder or break the name become
// "_".
QString MailFileName(const QString& studentNumber);
