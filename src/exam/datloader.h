#pragma once
// Reading DAT files into the work file, closing the open file, and writing an
// edited sheet back. The loader checks and repairs every sheet line, keeps
// the lines it cannot use in a reject file beside the DAT file, takes the
// master key from its line and hands a trailing options block to LoadOPT.

#include "common/linereader.h"
#include "common/workspace.h"

// Loads DatPath as the new open file (addsheets false; the caller has run
// DATreset, except for the start-up load) or appends the sheets of
// InsertDatPath to the open file (addsheets true). Reports through messages.
// True when the load ran to its summary. On failure the workspace stays
// consistent: an open leaves no file open (everything reset, DatPath empty,
// so nothing can later be saved over the file that failed); an insert leaves
// the open file's sheets, lists and work file as they were.
bool LoadDAT(ExamWorkspace& ws, bool addsheets);

// The bare-line-feed repair of the file `fname`, which `source` has open for
// reading. Asks first; on Yes writes fname.fixed with every line end as
// CR LF, keeps the original as fname.problem and puts the repaired text under
// fname. `source` is closed in every case. Returns 1 when fname may be read
// again, 0 otherwise.
int ConvertLineFeedOnlyFiles(ExamWorkspace& ws, LineReader& source, const QString& fname);

// Number of questions of an Extended key: the highest q (45 down to 1) whose
// 20 columns are not all blank; 0 when none.
int Estimate(const QString& keyRecord);

// Closes the open DAT file (deleting its work file) and resets its side of the
// workspace: template, options, keys, sheet list, mail settings, view.
void DATreset(ExamWorkspace& ws);

// Writes CurrentRecord back to its work-file record when it was edited and is
// not the key; clears SheetEdited. False only when that write failed.
bool UnLoadSheet(ExamWorkspace& ws);

// True, after telling the user, when no sheets are loaded.
bool isDATempty(ExamWorkspace& ws);

// The record a new sheet takes: one past the highest record used by the
// listed positions 0..lastPosition (1 when none is listed).
int NextFreeRecord(const SheetTable& sheets, int lastPosition);
