#pragma once
// The frame that the match analysis and the quick surveys share, and the
// Z limit of the match analysis.

#include "common/workspace.h"

// Click of Command4 "Close": hides Frame6 and Grid3, nothing else.
void Command4Click(ExamWorkspace& ws);
// Options > "Z Limit for Cheating = ...": asks for a new limit of 4.1 or
// more; an empty answer or a refused value changes nothing.
void SetMatchRatioClick(ExamWorkspace& ws);
