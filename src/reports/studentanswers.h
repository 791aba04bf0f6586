#pragma once
// "Print Student Answers": for every analysed student in student-number
// order, or for the sheet shown only (PrintCurrentOnly), a bold student
// line with the marks and the answers under two rulers, each answer styled
// by its marking: blank or unkeyed italic, wrong bold, right plain. Every
// page ends with the instructor-only line.

#include "common/workspace.h"

class PrintTarget;

// Students a page and printed lines a student for the format and number
// of questions.
int answerBlocksPerPage(bool standard, int questions);
int answerBlockLines(bool standard, int questions);

// The block of the student in CurrentRecord with the marking results in
// ws.score, from column 3 of a new line.
void printAnswerBlock(ExamWorkspace& ws, PrintTarget& page);

// The report. All-students mode first asks "Print will produce
// approximately N pages" and re-marks each student before printing it; the
// caller has made the analysis current. A failed work-file read ends the
// report like a printer failure.
void PrintAnswers(ExamWorkspace& ws);
