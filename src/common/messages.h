#pragma once
// The common message and utility routines of the main window that every
// subsystem calls: standard message boxes, the progress frame, dates, the
// current folder, the network-path refusal and the analysis-subset tests.

#include "common/workspace.h"

// Message box with OK and the exclamation icon, titled AppTitle; MsgStyle = 48.
void GeneralMessage(ExamWorkspace& ws, const QString& prompt);
// Message box with the path, style 48, titled "File Not Found"; MsgStyle = 48.
void FileNotFound(ExamWorkspace& ws, const QString& path);
// The desktop could not open the file: its full path, so the user can open
// it by hand.
void CannotOpen(ExamWorkspace& ws, const QString& path);
// Shows (on) or hides the "Please Wait" frame; a maximum of 0 or less gives 9999.
void PleaseWait(ExamWorkspace& ws, const QString& message, bool on, int minimum, int maximum);
// Today as "YYYY/MM/DD" from the Clock port.
QString MyDate(ExamWorkspace& ws);
// The current folder with one trailing "/".
QString CurrentDirectory();
// Makes the open DAT file's folder current; false when that fails.
bool SetCurrentDir(ExamWorkspace& ws);
// True (after the refusal message) for a path that cannot be used: empty,
// starting with two slashes or backslashes, or a URL.
bool isUNCpath(ExamWorkspace& ws, const QString& path);
bool isDatSubSetted(const ExamWorkspace& ws);
void TitleSubsetSuffix(const ExamWorkspace& ws, QString& s);
// 1 when no subset is analysed or the user answers OK, 2 on Cancel.
int PrintWarning(ExamWorkspace& ws);
