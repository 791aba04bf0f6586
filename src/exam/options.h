#pragma once
// Marking options: their reset, the options block reader, and the format switch.

#include "common/linereader.h"
#include "common/workspace.h"

// Gives every marking option its value after reset; leaves StatsStale and
// DatModified raised (callers set DatModified as their operation needs).
void OPTreset(ExamWorkspace& ws);
// Reads an options block whose header line has already been read (header),
// up to and including "End of Options". False on any malformed block; what
// was read before the failure stays applied.
bool LoadOPT(ExamWorkspace& ws, LineReader& in, const QString& header);
// The Format menu switch: index 0 Standard, 1 Extended. Asks "Save First ?"
// when the open file was modified; a cancelled question changes nothing.
void MultChoiceType(ExamWorkspace& ws, int index);
