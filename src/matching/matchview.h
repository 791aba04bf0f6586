#pragma once
// The match result view in Frame6: List5 holds the result lines, three per
// pair; Picture3 shows the selected pair's answers under question rulers,
// coloured by their marking, beside the three match graphs of its lines.
// "F" and "N" choose the graph kind, the Extended answers page nine
// questions at a time, "All Graph" draws the composite of all groups.

#include <vector>

#include "common/workspace.h"

// Click of List5: draws the triple of the selected line, unless it is the
// triple already drawn (and "All Graph" has not replaced it since). Returns
// at once while List5Busy is raised. Lines that are no result lines, and
// students no longer in the analysis, read no work-file record.
void List5Click(ExamWorkspace& ws);
// Click of Option3(index): 0 "F", 1 "N"; draws the current triple again.
void Option3Click(ExamWorkspace& ws, int index);
// Command5 "All Graph": refused until an all-students run since the sheets
// were last marked; draws the composite graph of the selected line.
void Command5Click(ExamWorkspace& ws);
// Pointer moves over Picture3 (twips) and its click, which pages the
// Extended answer rows when made under "<<<" or ">>>".
void Picture3MouseMove(ExamWorkspace& ws, double x, double y);
void Picture3Click(ExamWorkspace& ws);

// The inner size of Picture3 in twips.
int picture3Width(const ExamWorkspace& ws);
int picture3Height(const ExamWorkspace& ws);

// What DisplayCheaterAnswers draws for one student, computed from the
// workspace: the six ruler texts of the screen (also left in RulerLines),
// the label and the answer texts. Answers of a band are pieces of one run of
// characters starting at x 2080; a piece's `column` counts characters from
// that start.
struct CheaterAnswerPiece {
  int y = 0;
  int column = 0;
  QString text;
  int status = 0;  // AnswerStatus: 0 black, 1 right, 2 wrong
};
struct CheaterAnswerRows {
  int rulers = 6;  // ruler texts drawn, from item 1
  QString label;   // 19 characters
  std::vector<CheaterAnswerPiece> pieces;
  bool pagingMarks = false;
};
CheaterAnswerRows cheaterAnswerRows(ExamWorkspace& ws, const QString& student, const QString& record,
                                    int offset, int first);
// Match code marks the listed students' records in CurrentRecord; this keeps
// the sheet on screen there: on leaving scope it puts that record back and
// marks it again, so no later edit, save or move works on another student.
class ScreenSheetKeeper {
 public:
  explicit ScreenSheetKeeper(ExamWorkspace& ws) : m_ws(ws), m_record(ws.current.CurrentRecord) {}
  ~ScreenSheetKeeper();
  ScreenSheetKeeper(const ScreenSheetKeeper&) = delete;
  ScreenSheetKeeper& operator=(const ScreenSheetKeeper&) = delete;

 private:
  ExamWorkspace& m_ws;
  QString m_record;
};

// The 19-character label of a student: the number and 10 blanks, or with
// exam mapping on the number, 4 blanks, the sheet's exam code and 3 blanks.
QString cheaterLabel(const ExamWorkspace& ws, const QString& student, const QString& record);
