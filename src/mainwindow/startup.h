#pragma once
// The main window's life cycle as the core sees it: the defaults given when
// the window is created, what its load sets up, the load of the command-line
// file at the first activation, the recent-file list of the File menu and the
// shutdown road. The window itself (size, layout, closing) calls these.

#include "common/workspace.h"

// Section and keys of the settings store.
inline const QString kRecentSection = QStringLiteral("LastUsedDAT");
inline const QString kPathSection = QStringLiteral("LastUsedPath");
inline const QString kPathKey = QStringLiteral("1");
// " 1", " 2", " 3": a blank, then the entry number.
QString recentKey(int entry);

// What the program uses for drive "c": the user's home folder.
QString homeDrive();

// Window creation: gives the workspace its start values and start captions,
// then returns to the working folder saved at the last exit. A saved folder
// that holds "A:", is missing or cannot be entered leads to homeDrive(),
// without a message.
void Form1Initialize(ExamWorkspace& ws);

// Window load, apart from the start size, which the window sets before:
// the help file, the recent-file list from the settings store, the sheet
// tables, the options reset, the layout (Hooks::FormResize), the command line
// and the mail defaults. `commandLine` is the raw command line.
void Form1Load(ExamWorkspace& ws, const QString& commandLine, const QString& programFolder);

// The DAT path a trimmed command line names: itself, or, when it holds a
// double quote anywhere, itself without its first and last character.
QString DatPathFromCommandLine(const QString& startupArg);

// Every activation of the window. The first one offers the sheets that an
// ended session kept (OfferRecoveredSheets); opened, they take the place of
// the command line's file. Otherwise only the first one after a load with a
// command line does anything: it loads that file, enters it in the recent
// list and makes its folder current.
void Form1Activate(ExamWorkspace& ws);

// Enters path as entry 1 of the recent-file list (kind "DAT" only). A path
// already listed swaps places with entry 1; a new one pushes the others down
// and drops entry 3 of a full list. The placeholder "NewDAT" and an empty
// path are never entered. The list goes to the settings store at once.
void UpdateMenu(ExamWorkspace& ws, const QString& path, const QString& kind);

// Writes the recent-file entries and the current folder that differ from
// what the settings store was last given or read, so that a session that
// ends without the shutdown road (a signal, a crash) keeps them, and the
// work file's note (NoteUnsavedSheets). The window calls it after every
// command.
void StoreChangedSettings(ExamWorkspace& ws);

// Opens recent entry `index` (1..3). A file that no longer exists is
// reported and the open file stays open; the list keeps the entry.
void LastUsedDAT_Click(ExamWorkspace& ws, int index);

// The request to close the window. False keeps it open ("Save First ?"
// answered Cancel, or a save that did not happen). Otherwise writes the
// recent-file list and the current folder, deletes the work file and marks
// the window as unloading; a second request after that answers true at once.
// Sheets left unsaved by the answer No are not kept.
bool Form1Unload(ExamWorkspace& ws);

// The shutdown road without its question, for a session that is ending
// (SIGTERM, SIGHUP, a logout that may not ask): writes the settings, keeps
// unsaved sheets in a recovery file (KeepUnsavedSheets), deletes the work
// file and marks the window as unloading. A modified DAT file is never saved
// unasked. False when the unsaved sheets could not be kept anywhere: the
// work file then stays with its note, and the next start keeps them.
bool Form1UnloadWithoutQuestions(ExamWorkspace& ws);
