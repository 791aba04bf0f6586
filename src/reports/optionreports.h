#pragma once
// Three printed reports of File > Print: the option settings (the table of
// the options preview, then the answer keys while exam mapping is on), the
// ruled marks sheet for the instructor, and the quick-survey result lines.
// Each asks for a printer first and prints nothing when that is cancelled;
// a printer failure ends the document with the pages printed so far.

#include "common/workspace.h"

// "Print Option Settings": landscape, 45 question rows a page under the
// repeated head and headings; leaves the printer in portrait.
void PrintOptions(ExamWorkspace& ws);

// "Print Student Marks": the analysed students' numbers and marks, in
// student-number order, 216 a page in four ruled columns of 54. The caller
// has made the analysis current.
void PrintPostIt(ExamWorkspace& ws);

// "Print Quick Survey Analysis": the lines of List5 under the captions of
// Label13 and Label12, 30 a page. Hides Frame6 (it stays hidden) and leaves
// the last printed line selected.
void PrintSurveyAnalysis(ExamWorkspace& ws);
