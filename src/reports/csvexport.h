#pragma once
// The CSV exports: the sheets of the open file (which the CSV import reads
// back), the general item analysis with its choice counts, and the exam and
// quick-survey correlation matrices. Each file is written whole or not at
// all: a failure part way leaves any older file of that name as it was.

#include "common/workspace.h"

// File > Export / Import CSV: 1 every listed sheet, 2 the flagged sheets,
// 3 the import of a CSV file (csvimport.h).
void CSVexportimport(ExamWorkspace& ws, int index);

// One line of the sheet CSV file, without its line end: the student number,
// section, exam code and sheet digit as stored, then one answer per
// question (blanks removed), every field in double quotes. A field that a
// spreadsheet would read as a formula is written with an apostrophe before
// its first character that is not a blank (needsTextApostrophe), which the
// CSV import takes off again.
QString FormExportCSV(const ExamWorkspace& ws, const QString& record);
// The header line of the sheet CSV file for the current question count.
QString SheetCsvHeader(const ExamWorkspace& ws);

// Tools > "Create (CSV) General Item Analysis file".
void SaveCSVGIA(ExamWorkspace& ws);
// Tools > "Create (CSV) Inter-Item Correlation file" > "Exam Question
// Correlations". Raises SaveCancelled when nothing was written.
void SaveCSVexam(ExamWorkspace& ws);
// ... > "Quick Survey Question Correlations": only while the survey
// correlations are on screen.
void SaveCSVsurvey(ExamWorkspace& ws);
