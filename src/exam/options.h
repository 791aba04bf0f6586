#pragma once
// Marking options: their reset, the options block reader, and the format switch.

#include "common/linereader.h"
#include "common/workspace.h"

// Gives every marking option its value after reset.
void OPTreset(ExamWorkspace& ws);
// Reads an options block whose header line has already been read (header),
// up to and including "End of Options". False on any malformed block.
bool LoadOPT(ExamWorkspace& ws, LineReader& in, const QString& header);
// The Format menu switch: index 0 Standard, 1 Extended.
void MultChoiceType(ExamWorkspace& ws, int index);
