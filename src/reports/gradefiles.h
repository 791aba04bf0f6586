#pragma once
// Load files that hand the analysed students' marks to other systems: the
// tab-separated DPC file of the marks system and the comma-separated file of
// the course web system, which names each student by the user name of the
// e-mail address in a class list.

#include "common/workspace.h"

enum GradeScoreType { GradePercentage = 1, GradeRawScore = 2 };
enum GradeFileFormat { GradeFileDpc = 1, GradeFileWebCT = 2 };

// Tools > "Create DPC file (for  GRV loads)" (format 1) and "Create CSV file
// (for WebCT-QAF loads)" (format 2), with scoreType 1 the percentage grade
// or 2 the raw score. Writes one line per analysed student in marks-list
// order after the user picked the file; the course web file first validates
// the sheets against a class list. SaveCancelled is raised when the dialog
// is cancelled or refused or the file cannot be written (the previous file
// then stays as it was); it is left alone when the command stops before the
// dialog.
void SaveDPCfile(ExamWorkspace& ws, int scoreType, int formatType);

// The user name of student number `id` in the class list: the address of
// the first entry with exactly that number, up to its first "@". Empty when
// the number is not listed or the address has no "@" or begins with it.
QString classListUserName(const ClassList& list, const QString& id);
