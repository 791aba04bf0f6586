#pragma once
// The grade graphs of the Descriptive view (letter-grade bars, letter-grade
// pie, histogram of the percentage marks) and the choice graph of the
// Distracter Analysis. Each draws into `box` on `c`: on screen the picture is
// cleared first; on paper the page is drawn on as it is and the routine
// leaves the fore colour black.

#include "analysis/draw/graphbox.h"

// which 0: the numbers of students with F, D, C, B, A and A+. Any other
// value: the choice graph of the question selected in List3 (question 1 when
// none is), one bar per choice of the choice page and one for blanks, each as
// high as the mean percentage mark of the students who gave that answer, the
// keyed answers in navy. In the Standard format sets ChoicePage to 0.
void LetterGraph(ExamWorkspace& ws, int which, Canvas& c, const GraphBox& box, GraphTarget target);

// The shares of the six letter grades as a pie whose radius is a third of
// `pictureOuterHeight` (the outer height of the pie's picture box, also when
// printing; on paper at most 795). Slices under half a percent are neither
// drawn nor labelled.
void LetterPie(const ExamWorkspace& ws, Canvas& c, const GraphBox& box, GraphTarget target,
               double pictureOuterHeight);

// Histogram of the analysed percentage marks in bins of a tenth of a
// percent, with count labels and a dotted line at the class mean. Marks
// above 100 (bonus questions) are in no bin.
void GradeGraph(const ExamWorkspace& ws, Canvas& c, const GraphBox& box, GraphTarget target);

// The histogram bin of a percentage mark (0..1000 for 0..100 %, the mark in
// tenths rounded to the nearest), -1 when it lies outside.
int gradeBin(float mark);
