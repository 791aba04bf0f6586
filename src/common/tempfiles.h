#pragma once
// The TEMP folder and exclusive creation of files that hold student data.

#include <QFile>
#include <QString>

// $TEMP when it names a folder, else the system's temporary folder; no trailing "/".
QString TempFolder();
// Creates path anew (never reusing an existing file or link) with owner-only
// permissions and opens it read-write. False when it exists or cannot be made.
bool createExclusive(QFile& file, const QString& path);
