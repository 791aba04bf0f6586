#pragma once
// The printed Exam Analysis reports, from what the analysis view holds:
// 1 Descriptive (the fourteen statistics and three graphs on one page),
// 2 General Item Analysis (List2, then a page with the item graph),
// 3 Distracter Analysis (List3), 4 Discriminater Analysis (List4, two lines
// a question). The list reports print 50 lines a page under the list's two
// head lines and, in the Extended format, one pass per choice page.

#include "common/workspace.h"

// The report `which` (1 to 4). The graphs are drawn through the workspace's
// hooks with DrawOnPrinter set; the lists keep their selected rows.
void PrintExamStats(ExamWorkspace& ws, int which);

// File > Print > Print Exam Analysis item `index` (1 to 4): the subset
// question, the Exam Analysis view with the report's sub-view (and the
// first choice page), then the report.
void PrintStatReportsClick(ExamWorkspace& ws, int index);
