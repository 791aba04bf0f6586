#pragma once
// The TEMP folder, exclusive creation of files that hold student data, and
// why a file could not be read.

#include <QFile>
#include <QString>

// $TEMP when it names a folder; else this user's own folder "vantorim-UID"
// of the system's temporary folder, made owner-only, so the fixed names of
// work and match files never meet another user's files. Empty when that
// folder is not a folder of this user's own (a link, another owner's): see
// TempFolderRefusal(). No trailing "/".
QString TempFolder();
// The message that refuses the private folder, naming it and why the last
// TempFolder() gave none: a name taken by what is not this user's own
// folder, or the system's reason it could not be made.
QString TempFolderRefusal();
// Opens path for reading only when it is a plain file, without ever
// waiting (a pipe, a device or a folder is refused at once); the
// descriptor, or -1 with errno set (EINVAL for what is not a plain file).
int openPlainFile(const QString& path);
// The same as a QFile that owns the descriptor.
bool openPlainFile(QFile& file, const QString& path);
// Creates path anew (never reusing an existing file or link) with owner-only
// permissions and opens it read-write. False when it exists or cannot be made.
bool createExclusive(QFile& file, const QString& path);
// Whether the system refuses to open path for reading for want of
// permission. QFile reports that as any other failure to open, so a caller
// whose open failed asks here which it was.
bool readRefused(const QString& path);

// Attempts at a work file's name: the numbers 001..050 first, then random names.
constexpr int kWorkNameNumbers = 50;
constexpr int kWorkNameAttempts = kWorkNameNumbers + 16;
// The name stem of attempt n (from 1): "vantx001" .. "vantx050", then
// "vantx" and a random part, so names planted by someone else or left by
// crashed runs can never use up every choice.
QString workNameStem(int attempt);
