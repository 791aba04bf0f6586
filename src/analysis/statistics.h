#pragma once
// The class statistics of the analysed percentage marks.

#include "common/workspace.h"

// Fills StatValues items 1-7 and 9-14 from PercentMarks 1..k and leaves
// those marks sorted ascending; k < 1 leaves every item as it is. The marks
// are percentages with one decimal, as the marking engine makes them.
void Statistics(ExamWorkspace& ws, int k);

// Item i (1..14) as shown: "multi" for a mode that is not unique, "n/a" for
// an undefined skew, otherwise the value in its StatFormats pattern.
QString statValueText(const ExamStatistics& stats, int i);
