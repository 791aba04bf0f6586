#pragma once
// Unsaved sheets kept across the end of a session. When the session ends
// without a question (SIGTERM, SIGHUP, a logout that may not ask), the open
// file's sheets and options are written, as a save would write them, to a
// recovery file of the user's own; the next start names the file they belong
// to and when they were kept, and offers to open them. The DAT file itself is
// never written unasked.

#include <QDateTime>
#include <QString>
#include <vector>

#include "common/workspace.h"

// The user's data folder of the program: $XDG_DATA_HOME/vantorim, or
// ~/.local/share/vantorim. No trailing "/".
QString RecoveryFolder();

// One kept set of sheets.
struct RecoveredSheets {
  QString path;       // the recovery file (a DAT file)
  QString belongsTo;  // the DAT file the sheets were opened from, or "NewDAT"
  QDateTime keptAt;   // when the recovery file was written
};

// Writes the open file's sheets and options to a recovery file of this
// process, owner-only (the folder 0700, the file 0600) and durably, when
// they hold unsaved changes. True when there was nothing to keep or it was
// kept.
bool KeepUnsavedSheets(ExamWorkspace& ws);

// The recovery files waiting, oldest first.
std::vector<RecoveredSheets> FindRecoveredSheets();

// At the start: offers each recovery file in turn. Yes opens its sheets as a
// new, modified file (a save asks for the name) and removes the recovery
// file; No keeps the file for a later start. True when sheets were opened.
bool OfferRecoveredSheets(ExamWorkspace& ws);
