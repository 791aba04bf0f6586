#pragma once
// The analysis pass: re-marks every sheet of the analysis subset from the
// work file and rebuilds the analysis lists, the class statistics, Cronbach
// alpha, the student list and the statistics panel, then lets the item
// analyses relist themselves.

#include "common/hooks.h"
#include "common/workspace.h"

// Does nothing unless StatsStale or RedrawAfterResize is raised, or while a
// pass runs. Re-marks only while StatsStale is raised. False when a sheet
// could not be read or written back: the user was told, the results are
// those of no analysed sheet and StatsStale stays raised.
bool DisplayExamStats(ExamWorkspace& ws);

// True when `sheet` belongs to the analysis subset: the chosen exam code
// while exam mapping is on, and the chosen section (`section` > 0) or the
// whole section range (`section` 0) while the section range is on.
bool sheetInSubset(const ExamWorkspace& ws, const QString& sheet, int section);
// The section chosen in Combo2: 0 for item 0 (the whole range), else the
// number its text begins with.
int selectedSection(const ExamWorkspace& ws);
// Questions 1..QuestionCount that the master key answers; 0 for a blank key.
int keyedQuestionCount(const ExamWorkspace& ws);
// Top-left corner of the statistics panel's first label in a picture of the
// given size, in twips; each later line is 210 twips lower and its value
// 2000 twips to the right.
void statsPanelOrigin(int width, int height, int& x, int& y);

// Reads work-file record `record` into `sheet`; false when it cannot be read.
bool readWorkRecord(ExamWorkspace& ws, int record, QString& sheet);
// Tells the user that a pass stopped at an unreadable record.
void workRecordMessage(ExamWorkspace& ws, int record);

// Held while a pass marks sheets other than the one on screen: the score of
// the sheet on screen comes back afterwards, and its score box is not
// redrawn for every sheet marked.
class PassMarking {
 public:
  explicit PassMarking(ExamWorkspace& ws);
  ~PassMarking();
  PassMarking(const PassMarking&) = delete;
  PassMarking& operator=(const PassMarking&) = delete;

 private:
  ExamWorkspace& m_ws;
  SheetScore m_score;
  std::function<void()> m_studentInfo;
};

// Held over a report's loop that marks one sheet after another into the
// marking buffer: the score box is drawn once, as the loop ends (an early
// end too), for the sheet marked last, as the last drawing of each sheet's
// box would have left it. Nothing is drawn when the loop marked no sheet.
class ScoreBoxAfterLoop {
 public:
  explicit ScoreBoxAfterLoop(ExamWorkspace& ws);
  ~ScoreBoxAfterLoop();
  ScoreBoxAfterLoop(const ScoreBoxAfterLoop&) = delete;
  ScoreBoxAfterLoop& operator=(const ScoreBoxAfterLoop&) = delete;

 private:
  ExamWorkspace& m_ws;
  std::function<void()> m_studentInfo;
  bool m_due = false;
};
