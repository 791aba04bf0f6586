#pragma once
// The marking engine: scores one sheet against the key of its exam code
// under the current marking options and leaves the result in ws.score. In
// full mode (the analysis pass) it also adds the sheet to ws.counters; the
// switches DiscriminaterPass and SurveyCapture in ws.counters make any
// marking count the sheet's responses into their own arrays.

#include <vector>

#include "common/workspace.h"

// Marks `sheet` (a SheetRecord text) under the current options; fullMode
// only for the analysis pass. The sheet text is never changed. Normal mode
// ends with CalcScore and the StudentInfo hook (the score box); full mode
// adds the sheet to the counters and calls no hook.
void MarkSheet(ExamWorkspace& ws, const QString& sheet, bool fullMode);
// Marks CurrentRecord (the sheet on screen).
inline void MarkSheet(ExamWorkspace& ws, bool fullMode) {
  MarkSheet(ws, ws.current.CurrentRecord, fullMode);
}

// What marking reads of the exam map, worked out once for a run over many
// sheets in which the options stay as they are: under a choice map the
// master letter of every letter of every question and version, under a
// question map the master question of every position and version.
class PassMaps {
 public:
  explicit PassMaps(const ExamWorkspace& ws);
  // The 20 master letters of question q on `version` (1..9).
  const char16_t* letters(int q, int version) const {
    return m_letters.data() + (size_t(version - 1) * size_t(m_questions + 1) + size_t(q)) * 20;
  }
  // Whether the letters are there for questions 1..n.
  bool coverLetters(int n) const { return !m_letters.empty() && n <= m_questions; }
  // The master question of each position 0..n of `version` (1..9); 0 where
  // the map names no question of the exam.
  const int16_t* masters(int version) const {
    return m_masters.data() + size_t(version - 1) * size_t(m_questions + 1);
  }
  // Whether the master questions are there for an exam of n questions.
  bool coverMasters(int n) const { return !m_masters.empty() && n == m_questions; }

 private:
  int m_questions = 0;
  std::vector<char16_t> m_letters;
  std::vector<int16_t> m_masters;
};
// The same marking with the maps of the run at hand.
void MarkSheet(ExamWorkspace& ws, const QString& sheet, bool fullMode, const PassMaps& maps);

// The two formats' markers; MarkSheet picks one by the format. Without
// `maps` the exam map is read for the sheet alone.
void MarkSheet5(ExamWorkspace& ws, const QString& sheet, bool fullMode, const PassMaps* maps = nullptr);
void MarkSheet20(ExamWorkspace& ws, const QString& sheet, bool fullMode, const PassMaps* maps = nullptr);

// RawScore and PerfectScore into GradePercent (one decimal, the share rounded
// half up to thousandths); a negative RawScore becomes 0; capped at 100 unless
// bonus questions are on. A perfect score that is not positive gives 0 and 0.
void CalcScore(ExamWorkspace& ws);
// PerfectScore: the weights of the questions 1..N that the master key
// answers, bonus-tagged ones left out while bonus questions are on.
void CalcPerfect(ExamWorkspace& ws);
// Partial credit of an Extended answer: the share of keyLetters found in
// studentLetters times weight.
float Partials(const QString& keyLetters, const QString& studentLetters, float weight);
// True when an Extended answer block marks more letters than the key's block
// of that question; false when the key is empty or leaves the question blank.
bool MultipleMark20(int question, const QString& block, const QString& key);
// True when the text holds a "?" or a blank.
bool BadMark(const QString& text);
