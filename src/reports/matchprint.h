#pragma once
// The match analysis printout: one portrait page per pair listed in List5,
// with the report head, the pair's three result lines, both students'
// answers in blocks under question rulers (wrong answers bold, blank or
// unkeyed ones italic) and the three match graphs of the kind chosen in
// Frame6.

#include <array>

#include "common/workspace.h"

class PrintTarget;

// Prints List5's triples after the printer dialog. Frame6 is hidden and
// stays hidden; List5 keeps its lines and its selection.
void PrintMatchAnalysis(ExamWorkspace& ws);

// One block of both students' answers from question `first`: 60 questions
// (Standard) or 3 (Extended), the students' labels in the block of
// question 1 only.
void PrintCheaterAnswers(ExamWorkspace& ws, PrintTarget& p, const QString& student1, const QString& student2,
                         const std::array<int, 181>& status1, const std::array<int, 181>& status2,
                         const QString& record1, const QString& record2, int first);
