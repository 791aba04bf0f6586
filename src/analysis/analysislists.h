#pragma once
// The per-sheet entries of the analysis lists, their reader and the
// program's ascending sort.

#include <QString>
#include <vector>

#include "common/workspace.h"

// A field of MarksList entry k (1 <= k <= 2500): "id" columns 1-9, "grade"
// columns 11-15, "score" from column 16 up to the last four characters,
// "isam" the last four (the work-file record). Leading blanks are kept; any
// other key or k out of range gives an empty text.
QString GetFromStrings(const ExamWorkspace& ws, int k, const QString& what);

// Sorts items 1..n ascending in place; equal items keep their order. Text
// items compare by character code (a blank before digits, digits before "?",
// "?" before letters). n is clamped to the list.
void TreeSort(int n, std::vector<float>& items);
void TreeSort(int n, std::vector<QString>& items);

// The entries the analysis pass keeps per analysed sheet.
QString marksListEntry(const QString& sheet, float gradePercent, float rawScore, int record);
QString gradeListEntry(float gradePercent, int record);
QString matchListEntry(const QString& sheet, int numCorrect, int record);
