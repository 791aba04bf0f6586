/*
 * Resets every marking option, sheet flag and answer key to its start value, and derives the
 * weights in force from the saved custom weights.
 */
#include "exam/options.h"

#include "exam/optionsmenu.h"

// Index 0 is skipped. A custom value that is 0, negative or NaN fails custom > 0 and counts as 1:
// under Weights 2, 0 gives 1.0 and 2.5 gives 2.5.
void putWeightsInForce(MarkingOptions& o) {
  for (size_t q = 1; q < o.MarkWeights.size(); ++q) {
    const float custom = o.CustomWeightValues[q];
    o.MarkWeights[q] = o.Weights == 1 || !(custom > 0) ? 1.0f : custom;
  }
}

void OPTreset(ExamWorkspace& ws) {
  SheetTable& sheets = ws.sheets;
  std::fill(sheets.SheetFlags.begin(), sheets.SheetFlags.end(), 0);
  // -1 marks that no flag block is set.
  sheets.FlagBlockStart = sheets.FlagBlockEnd = -1;
  sheets.FlagsInUse = false;

  for (auto& key : ws.keys.AnswerKeys) key.clear();
  MarkingOptions& o = ws.options;
  o.QuestionCount = 0;

  // Each group's Click with 1 checks its first item; the tables behind each group are emptied
  // after it.
  MarkingMethod_Click(ws, 1);
  Weights_Click(ws, 1);
  Alternates_Click(ws, 1);
  for (auto& q : o.AlternateAnswers)
    for (auto& a : q) a.clear();

  Mapping_Click(ws, 1);
  o.CustomChoiceMap.clear();
  o.PresetMap.clear();
  o.CustomQuestionMap.clear();

  SectionCodes_Click(ws, 1);
  BonusQuestions_Click(ws, 1);
  for (auto& b : o.BonusMarks) b.clear();
  ws.keys.OffQuestions.fill(0);

  o.ExamTitle = false;
  o.ExamTitleText.clear();
  ws.menus[QStringLiteral("ExamTitle")].checked = false;
  setWindowCaption(ws);

  setQuestionCountCaption(ws, false);

  ws.menus.restoreCaption(QStringLiteral("SetCutPoint"));
  // The cut point goes back to 50 and the match ratio to 4.7, their last values to 0.
  o.DiscriminationSplit = 50;
  o.LastDiscriminationSplit = 0;
  ws.menus.restoreCaption(QStringLiteral("SetMatchRatio"));
  o.ZLimit = 4.7f;
  o.LastZLimit = 0.0f;
}
