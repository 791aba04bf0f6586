#pragma once
// Results of the analysis pass and the controls of the analysis view.

#include <QString>
#include <array>
#include <vector>

#include "common/controlmodels.h"
#include "exam/examstate.h"

// The fourteen class statistics of the analysed percentage marks, items
// 1..14; -9999 marks a mode that is not unique and a skew that is undefined.
struct ExamStatistics {
  std::array<float, 15> StatValues{};
  std::array<QString, 15> StatLabels{QString(),
                                     QStringLiteral("Mean:"),
                                     QStringLiteral("Standard Deviation:"),
                                     QStringLiteral("Median:"),
                                     QStringLiteral("Mode:"),
                                     QStringLiteral("Minimum:"),
                                     QStringLiteral("Maximum:"),
                                     QStringLiteral("Skew:"),
                                     QStringLiteral("N of Statistic:"),
                                     QStringLiteral("A+:"),
                                     QStringLiteral("A:"),
                                     QStringLiteral("B:"),
                                     QStringLiteral("C:"),
                                     QStringLiteral("D:"),
                                     QStringLiteral("F:")};
  std::array<QString, 15> StatFormats{QString(),
                                      QStringLiteral("##0.0"),
                                      QStringLiteral("##0.0"),
                                      QStringLiteral("##0.0"),
                                      QStringLiteral("##0.0"),
                                      QStringLiteral("##0.0"),
                                      QStringLiteral("##0.0"),
                                      QStringLiteral("##0.##0"),
                                      QStringLiteral("###0"),
                                      QStringLiteral("###0"),
                                      QStringLiteral("###0"),
                                      QStringLiteral("###0"),
                                      QStringLiteral("###0"),
                                      QStringLiteral("###0"),
                                      QStringLiteral("###0")};
};

constexpr float kStatUndefined = -9999.0f;

// One entry per analysed sheet, entries 1..N (StatValues item 8); entries
// above N keep older texts and are never read.
struct AnalysisLists {
  std::vector<QString> MarksList = std::vector<QString>(kMaxSheets + 1);
  std::vector<QString> GradeList = std::vector<QString>(kMaxSheets + 1);
  std::vector<QString> MatchList = std::vector<QString>(kMaxSheets + 1);
  std::vector<float> PercentMarks = std::vector<float>(kMaxSheets + 1, 0.0f);
};

// One line of the statistics panel (Picture2(3)): the label is drawn at the
// panel's origin x, the value 2000 twips to its right.
struct StatsPanelLine {
  QString label;
  QString value;
};

struct AnalysisState {
  AnalysisState() {
    for (ControlState* c : {static_cast<ControlState*>(&List2), static_cast<ControlState*>(&List3),
                            static_cast<ControlState*>(&List4), static_cast<ControlState*>(&Grid2),
                            static_cast<ControlState*>(&Grid3)})
      c->visible = false;
    for (auto& l : Label4) l.visible = false;
  }

  ExamStatistics stats;
  AnalysisLists lists;
  int MinNumCorrect = 180, MaxNumCorrect = 0;
  // CronbachAlpha holds -1 whenever CronbachAlphaDefined is false.
  float CronbachAlpha = -1.0f;
  bool CronbachAlphaDefined = false;
  double RawScoreVariance = 0.0;

  // Stale and repage flags of the item analyses and the match analysis.
  bool GeneralItemStale = true, DistracterStale = true, DiscriminaterStale = true, InterItemStale = true;
  bool GradeListUnsorted = true;
  bool GeneralItemRepage = false, DistracterRepage = false, DiscriminaterRepage = false;
  bool MatchIndexStale = true, MatchAllStale = true;
  bool List2Busy = false, List3Busy = false, List4Busy = false;

  // A pass that re-reads the work file cannot be started again while it runs.
  bool PassRunning = false, DiscriminaterRunning = false, InterItemRunning = false;

  // Item analysis results, per question 1..180.
  std::array<float, 181> PointBiserials{};
  std::array<float, 181> DifficultyRates{};
  std::array<QString, 181> ItemCsvLines{};
  std::array<QString, 181> DiscriminationCoeffs{};

  // Analysis view: selectors read by the passes.
  int Option2 = 0;     // 0 Descriptive .. 4 Discriminater Analysis
  int ChoicePage = 0;  // HScroll1 value, 0..3
  ControlState HScroll1{false, true};
  ControlState Frame4{false, true}, Frame5{false, true};
  LabelModel Label15{{false, true}, QStringLiteral(" Section")};
  int Label4Width = 0;  // width of Label4(0) in twips, as laid out
  std::array<QString, 4> ChoiceHeaders{
      QStringLiteral("A    B    C    D    E  Blank"), QStringLiteral("F    G    H    I    J  Blank"),
      QStringLiteral("K    L    M    N    O  Blank"), QStringLiteral("P    Q    R    S    T  Blank")};

  // Lists, headings and the grid of the sub-views.
  ListModel List1, List2, List3, List4;
  LabelModel Label6;
  std::array<LabelModel, 7> Label4{};
  GridModel Grid2;
  std::vector<StatsPanelLine> StatsPanel;

  // Picture2(0..7) of the sub-views; 4 to 7 start hidden.
  std::array<ControlState, 8> Picture2{{{true, true},
                                        {true, true},
                                        {true, true},
                                        {true, true},
                                        {false, true},
                                        {false, true},
                                        {false, true},
                                        {false, true}}};
  // Question graphs 4, 5 and 7: where the last on-screen graph put question 0
  // and the grid lines of -1.0 and +1.0 (all 0 until one is drawn), and the
  // exclusive-or cursors on them.
  int ItemGraphX0 = 0;
  float ItemGraphStep = 0.0f;
  int ItemGraphBottomY = 0, ItemGraphTopY = 0;
  bool CursorOnGraph4 = false, CursorOnGraph7 = false;
  int CursorItemRow = 0, CursorDiscQuestion = 0;
  float ItemGraphMouseX = 0.0f;  // last pointer x over Picture2(4..7), twips
  // Grid2 brings this cell into view with its own scroll-to and takes the
  // focus whenever Grid2ScrollRev grows.
  int Grid2ScrollRow = 0, Grid2ScrollCol = 0;
  quint64 Grid2ScrollRev = 0;

  // Frame6, shared by the match analysis and the quick surveys.
  ControlState Frame6{false, true};
  ListModel List5;
  GridModel Grid3;
  LabelModel Label11, Label12, Label13, Label14;
  bool List5Busy = false;
  // The match analysis's own controls in Frame6, which the quick surveys hide.
  ControlState Picture3, Command5;
  std::array<ControlState, 2> Option3{};
  // Sizes the quick surveys give Frame6 and its controls, twips (0 until
  // a survey sets them): Grid3 takes List5's place and size, Label12 and
  // Label13 its width.
  int Frame6Width = 0, List5Width = 0, List5Height = 0, Picture3Width = 0;

  // Quick surveys: the questions chosen at the last prompt (1..181), the
  // list typed there, and the questions in the correlation matrix.
  std::array<int16_t, 182> SurveySelected{};
  QString SurveyQuestionList;
  int SurveyMatrixSize = 0;
};
