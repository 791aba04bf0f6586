#pragma once
// The program's current folder: where file dialogs start, where relative
// names resolve and what "the current folder" means to every command. It is
// kept here rather than as the process's working folder, so that a folder on
// a removable medium is never held busy by the process: a stick from which a
// DAT file was opened can be ejected while the program runs.

#include <QString>

// Absolute, without a trailing "/" (the root excepted). Until a folder has
// been entered it is the process's working folder.
QString currentFolder();

// Makes path (relative names resolve against the current folder) the current
// folder when it is a folder that can be entered; false otherwise, with the
// current folder as it was.
bool enterFolder(const QString& path);

// The absolute form of name: a relative name lies in the current folder.
QString inCurrentFolder(const QString& name);

// For the program's start: the working folder becomes the current folder and
// the process moves to the root, which pins no medium.
void leaveWorkingFolder();

// Forgets the folder entered, so that the current folder follows the
// process's working folder again (a test that moves it starts afresh).
void followWorkingFolder();
