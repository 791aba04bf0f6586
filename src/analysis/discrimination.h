#pragma once
// Discriminator and inter-item analyses: the two item analyses that read
// the analysed sheets again from the work file.

#include "common/workspace.h"

// Ranks the analysed students, re-marks them for the upper and lower groups
// when the results are stale or the split changed, and relists List4 and its
// headings. Needs the current List2 rows (CalcGeneralItem). Does nothing
// unless DiscriminaterStale, DiscriminaterRepage, RedrawAfterResize is raised
// or the split differs from the last group pass.
void CalcDiscriminater(ExamWorkspace& ws);
// Recomputes Grid2 while InterItemStale is raised, only redraws its graph
// while RedrawAfterResize is raised, otherwise does nothing.
void CalcInterItem(ExamWorkspace& ws);
