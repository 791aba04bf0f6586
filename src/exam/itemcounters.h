#pragma once
// Per-question and per-choice counters that the marking engine fills while
// the analysis pass re-marks the sheets, and the two switches that make any
// marking count a sheet's responses for the discrimination groups and the
// survey correlations. Questions are master questions 1..180 (row 0 unused);
// choices are 0 for a blank answer and 1..20 for the letters A..T.

#include <array>
#include <cstdint>

struct ItemCounters {
  using ChoiceRow = std::array<int32_t, 21>;
  using ChoiceSumRow = std::array<double, 21>;

  // Filled in full mode (the analysis pass) only.
  std::array<ChoiceRow, 181> ChoiceCounts{};        // keyed questions; Extended one per marked letter
  std::array<ChoiceSumRow, 181> ChoiceGradeSums{};  // GradePercent per counted choice
  std::array<std::array<int32_t, 3>, 181>
      RightWrongCounts{};                                   // [p][1] right, [p][2] wrong (blanks in neither)
  std::array<std::array<int32_t, 3>, 181> StateCounts{};    // [p][AnalysisStatus]
  std::array<std::array<double, 3>, 181> StateGradeSums{};  // GradePercent by [p][AnalysisStatus]
  std::array<double, 181> ItemScoreSums{};
  std::array<double, 181> ItemScoreSumSqs{};
  double RawScoreSum = 0.0;  // raw scores before a negative one is raised to 0
  double RawScoreSumSq = 0.0;
  // Standard only, keyed and unkeyed questions; rows 1..N written by the
  // engine, row N + 1 is the quick survey's ALL row.
  std::array<ChoiceRow, 182> SurveyCounts{};

  // Filled by any marking while DiscriminaterPass is set: [p][1][c] upper
  // group, [p][2][c] lower group (both when the groups overlap).
  std::array<std::array<ChoiceRow, 3>, 181> GroupChoiceCounts{};
  bool DiscriminaterPass = false;
  int GroupPassRank = 0;    // grade rank of the sheet being marked
  int UpperGroupStart = 0;  // ranks from here up form the upper group
  int LowerGroupEnd = 0;    // ranks up to here form the lower group

  // Filled by any marking while SurveyCapture is set (Standard only).
  std::array<ChoiceRow, 182> SurveyResponses{};
  bool SurveyCapture = false;

  // What the analysis pass empties before it re-marks the sheets; the group
  // counts, the survey responses and both switches stay.
  void clearAnalysisCounters() {
    ChoiceCounts = {};
    ChoiceGradeSums = {};
    RightWrongCounts = {};
    StateCounts = {};
    StateGradeSums = {};
    ItemScoreSums = {};
    ItemScoreSumSqs = {};
    RawScoreSum = 0.0;
    RawScoreSumSq = 0.0;
    SurveyCounts = {};
  }
  void clearGroupChoiceCounts() { GroupChoiceCounts = {}; }
  void clearSurveyResponses() { SurveyResponses = {}; }
};
