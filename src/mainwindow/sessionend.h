#pragma once
// Unsaved sheets kept across the end of a session. When the session ends
// without a question (SIGTERM, SIGHUP, a logout that may not ask), the open
// file's sheets and options are written, as a save would write them, to a
// recovery file of the user's own; the next start names the file they belong
// to and when they were kept, and offers to open them. The DAT file itself is
// never written unasked.
//
// A run that ends without its shutdown (killed, crashed) leaves its work
// file, with a note beside it of the file its unsaved sheets belong to; the
// next start turns it into such a recovery file. A recovery file stays until
// its sheets are saved or let go.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "common/filestamp.h"
#include "common/workspace.h"

// The user's data folder of the program: $XDG_DATA_HOME/vantorim, or
// ~/.local/share/vantorim. No trailing "/".
QString RecoveryFolder();

// One kept set of sheets.
struct RecoveredSheets {
  QString path;             // the recovery file (a DAT file)
  QString notePath;         // the note beside it
  QString belongsTo;        // the DAT file the sheets were opened from, or "NewDAT"
  QDateTime keptAt;         // when the sheets were kept
  bool leftByKill = false;  // taken from the work file of a run that did not end in order
  QByteArray stamp;         // the DAT file as the sheets were loaded: "size time digest", "-" when unknown
};

// Writes the open file's sheets and options to a recovery file of this
// process, owner-only (the folder 0700, the file 0600) and durably, when
// they hold unsaved changes: in the data folder, or in the private folder in
// TEMP when that one cannot take them. True when there was nothing to keep
// or it was kept; false, with `failure` saying why, when neither place
// could take them.
bool KeepUnsavedSheets(ExamWorkspace& ws, QString& failure);

// The recovery files waiting, oldest first. Those that were cut short, do
// not match their note or are not this user's own private files are never
// among them: each is named in `damaged` (with a refused folder), and kept.
std::vector<RecoveredSheets> FindRecoveredSheets(QStringList* damaged = nullptr);

// At the start: offers each recovery file in turn. Yes opens its sheets as a
// new, modified file (a save asks for the name); the recovery file stays
// until they are saved or let go. No keeps the file for a later start. True
// when sheets were opened.
bool OfferRecoveredSheets(ExamWorkspace& ws);

// After every command: writes the sheet on screen to the work file and the
// note of what the work file holds beside it while there are unsaved
// changes (removes the note when there are none), and removes the recovery
// file of opened recovered sheets once they are saved or let go.
void NoteUnsavedSheets(ExamWorkspace& ws);

// Removes the recovery file of opened recovered sheets (they were saved,
// let go, or kept again in a newer one).
void DropAcceptedRecovery(ExamWorkspace& ws);

// At the start: the work files in `tempFolder` left by runs that did not
// end in order. One whose note says it holds unsaved sheets is turned into
// a recovery file and then removed; one that holds nothing unsaved is
// removed. The notices name the work files that could not be turned into a
// recovery file (they stay), a private folder that is refused, and the
// damaged leftovers of recovery files.
QStringList KeepSheetsOfEndedRuns(const QString& tempFolder);
