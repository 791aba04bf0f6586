#pragma once
// The match analysis run: Tools > Cheating Analysis. Item 1 compares two
// students whose numbers the user types; item 2 screens every pair of
// analysed students against the Z limit and lists the suspicious pairs,
// three result lines each, ordered by their summed Z. The lines go to List5
// of Frame6 and the first pair is drawn. The all-students result is kept and
// listed again while nothing it depends on has changed.

#include "common/workspace.h"
#include "matching/matchfiles.h"

// Click of MatchingAnalysis(index): 1 two students, 2 all students.
void MatchingAnalysisClick(ExamWorkspace& ws, int index);

// Finds a student of the analysis in MatchList. With `value` other than -1
// it first asks for the number (the number passed is the default; an empty
// answer finds nothing and says nothing) and gives the student's number
// correct in `value`; with -1 it does not ask and gives the work-file
// record. A number not in the list is told ("... not found") and leaves
// `value` as it was. Sets and returns MatchStudentFound.
bool FindMatchStudent(ExamWorkspace& ws, QString& student, int& value);

// Screens one match file whose statistics are M and S: every pair line whose
// Z reaches the Z limit is added to SuspectList (caught is then set); the
// 100th suspect sets overflow and ends the reading without being stored.
// With `zgraph` the shades of the file's counts are set in `shades` and the
// group's line is appended to it. When `counts` (the file's pairs per match
// count) shows that no count reaches the limit, the file is not read again.
// False when the file cannot be read.
bool ExamineMatches(ExamWorkspace& ws, const QString& path, int M, float S, bool& caught, bool& overflow,
                    int group, std::array<uint32_t, kMaxScoreGroup + 1>& shades, MatchFileWriter* zgraph,
                    const MatchCounts* counts = nullptr);

// Digits grouped by thousands ("1,234,567"); 0 gives the empty text.
QString pairsComparedText(int64_t n);
