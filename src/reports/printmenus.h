#pragma once
// The File > Print menu: each item checks that its report has something to
// print, asks the subset question where the report prints a subset, makes
// the Exam Analysis view current where the report prints analysis results,
// and starts the report.

#include "common/workspace.h"

// PrintReports item 2 "Print Student Marks", 3 "Print Option Settings",
// 4 "Print Student Answers", 5 "Print Cheating Match Analysis",
// 6 "Print Quick Survey Analysis". Every item needs an exam title.
void PrintReportsClick(ExamWorkspace& ws, int index);
