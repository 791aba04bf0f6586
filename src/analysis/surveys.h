#pragma once
// Quick surveys: chosen questions of a Standard exam read as rating
// questions (A rates 5 down to E 1, a blank is no rating) over the students
// of the current analysis. The mean ratings go to List5, the correlations
// between the ratings of every two chosen questions to Grid3, both in Frame6.

#include "common/workspace.h"

// The preamble of both surveys: checks the exam, asks for the question list
// (kept in SurveyQuestionList, chosen questions in SurveySelected), brings
// the analysis up to date and asks the subset warning. False to stop; every
// refusal has been shown, an empty or cancelled answer stops silently.
bool SurveyPrompts(ExamWorkspace& ws);

// Takes the next question number or range off the front of `text`: a and b
// the first and last question, both 0 when the item is not a number from 1
// to questionCount or the range runs backwards. One character after a
// number (other than the range's "-") is taken as the separator.
void GetNum(QString& text, int& a, int& b, int questionCount);

// Tools > Quick Surveys > "Mean Ratings and Percentage Distributions": one
// line per chosen question and an ALL line over all of them in List5.
void SurveyAnalysisClick(ExamWorkspace& ws);
// Tools > Quick Surveys > "Inter-item Rating Correlations": re-marks the
// analysed students and fills Grid3 with the correlation of every two chosen
// questions over the students who rated both ("Ind" where undefined).
void SurveyInterItemClick(ExamWorkspace& ws);
