#pragma once
// The open DAT file's side of the workspace: the sheet list, the work file,
// the answer keys, the marking options and the last marking result.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "common/controlmodels.h"

constexpr int kMaxSheets = 2500;
constexpr int kMaxQuestionsStandard = 180;
constexpr int kMaxQuestionsExtended = 45;
constexpr int kMaxChoices = 20;
constexpr int kStandardRecordLength = 205;
constexpr int kExtendedRecordLength = 925;
inline const QString kKeyStudentNumber = QStringLiteral("999999999");

enum class SheetFormat { Standard = 0, Extended = 1 };

struct SheetTable {
  int SheetCount = -1;  // -1 when none; the last position during a load
  std::vector<int> SheetOrder = std::vector<int>(kMaxSheets + 1, 0);  // work-file record per position
  std::vector<int> SheetFlags = std::vector<int>(kMaxSheets + 1, 0);  // 1 flagged
  std::array<ListModel, 2> Combo1;  // 0 student numbers, 1 serial numbers; one index
  bool FlagsInUse = false;
  int FlagBlockStart = -1, FlagBlockEnd = -1;
  QString LoadSummaryText;
};

// A text table of 180 questions by 9 exam versions; cell (q, k), q 1..180, k 1..9.
class MapTable {
 public:
  MapTable() : m_cells(181 * 10) {}
  QString& at(int q, int k) {
    m_written = true;
    return m_cells[size_t(q) * 10 + size_t(k)];
  }
  const QString& at(int q, int k) const { return m_cells[size_t(q) * 10 + size_t(k)]; }
  // Every reset clears the three tables; one never written is empty already.
  void clear() {
    if (!m_written) return;
    for (auto& c : m_cells) c.clear();
    m_written = false;
  }
  // True when every cell is empty for certain: none was written since the
  // last clear (most files map nothing).
  bool knownEmpty() const { return !m_written; }
  bool operator==(const MapTable& o) const { return m_cells == o.m_cells; }

 private:
  std::vector<QString> m_cells;
  bool m_written = false;  // a cell may have been changed since the last clear
};

// The marking options. Menu check marks mirror them (Options and Format menus).
struct MarkingOptions {
  SheetFormat format = SheetFormat::Standard;  // MultChoiceType(0)/(1)
  int QuestionCount = 0;                       // N
  bool questionCountChecked = false;           // SetMapQuestions checked
  int MarkingMethod = 1;                       // 1..3
  float Method3Choices = 5.0f;
  int Weights = 1;  // 1 all 1.0, 2 custom
  std::array<float, 181> MarkWeights{};
  std::array<float, 181> CustomWeightValues{};
  int Alternates = 1;                                          // 1 off, 2 custom
  std::array<std::array<QString, 5>, 181> AlternateAnswers{};  // (q, 1..4)
  int Mapping = 1;  // 1 off, 2 custom question, 3 preset question, 4 custom choice, 5 preset choice
  MapTable CustomQuestionMap, PresetMap, CustomChoiceMap;
  int SectionCodes = 1;  // 1 off, 2 range
  int SectionCodeMin = 1, SectionCodeMax = 999;
  int BonusQuestions = 1;                 // 1 off, 2 on
  std::array<QString, 181> BonusMarks{};  // "bonus" or empty
  bool ExamTitle = false;                 // checked while a title is set
  QString ExamTitleText;
  int DiscriminationSplit = 50, LastDiscriminationSplit = 0;
  float ZLimit = 4.7f, LastZLimit = 0.0f;

  // Custom weights start unset (0, "no weight yet"); marking reads MarkWeights,
  // which only the weights table's OK and a read block set from them, a
  // weight of 0 or less counting as 1.
  MarkingOptions() { MarkWeights.fill(1.0f); }
  bool standard() const { return format == SheetFormat::Standard; }
  int recordLength() const { return standard() ? kStandardRecordLength : kExtendedRecordLength; }
  int choices() const { return standard() ? 5 : 20; }
  int maxQuestions() const { return standard() ? kMaxQuestionsStandard : kMaxQuestionsExtended; }
};

struct AnswerKeySet {
  std::array<QString, 11> AnswerKeys{};  // 1 master, 2..10 codes 111..999
  std::array<int, 181> OffQuestions{};   // 1 when the master key leaves q blank
};

// Result of the last marking.
struct SheetScore {
  int NumCorrect = 0, NumIncorrect = 0;
  float RawScore = 0.0f, GradePercent = 0.0f, PerfectScore = 0.0f;
  std::array<int, 181> AnswerStatus{};    // by sheet position: 0 blank/unkeyed, 1 right, 2 wrong
  std::array<int, 181> AnalysisStatus{};  // by master question
};

// The buffers of the sheet on screen and the work file's name.
struct CurrentSheet {
  QString BlankSheetTemplate;  // 25-char head then 180 or 900 blanks
  QString BlankExtendedAnswer = QString(20, QLatin1Char(' '));
  int WorkRecordLength = 207;
  QString WorkFilePath;
  QString CurrentRecord;
  int CurrentRecordNo = 0;  // work-file record of the sheet on screen, 0 none
};

// The options grid editor (Frame3): one option table at a time in Grid1,
// edited cell by cell through the floating box Text1; the preview of the
// active options fills the same grid. Places and sizes in twips; the grid's
// and the box's places are inside the frame.
struct OptionGridEditor {
  struct Color {
    int r = 255, g = 255, b = 255;
    bool operator==(const Color&) const = default;
  };
  struct Place {
    int left = 0, top = 0, width = 0, height = 0;
  };
  struct TextBox : ControlState {
    Place place;
    QString text;
    int caret = 0;
    quint64 caretRev = 0;   // grows whenever code places the caret
    quint64 focusRev = 0;   // grows whenever code gives the box the focus
    quint64 selectRev = 0;  // grows when the box lands on a cell: all its text is selected
  };
  struct ScrollBar : ControlState {
    Place place;
    int value = 1, min = 1, max = 1;
  };

  ControlState Frame3{false, true};
  Place framePlace{120, 0, 2535, 1095};
  LabelModel Command3{{}, QStringLiteral("OK")};
  Place command3Place{120, 240, 785, 375};
  LabelModel Label8;
  Place label8Place{120, 720, 785, 255};
  GridModel Grid1;
  Place gridPlace{960, 240, 1600, 600};
  Color gridBackground;
  int rowHeight = 300;                          // every row, heading included
  int topRow = 1, leftCol = 1;                  // first scrollable row and column shown
  bool hScrollBar = false, vScrollBar = false;  // the grid's own scroll bars
  bool wide = false;                            // wide layout of the map tables
  ScrollBar VScroll1{{}, {0, 240, 255, 750}, 1, 1, 1};
  TextBox Text1{{false, true}, {}, {}, 0, 0, 0};
  int GridRow = 0, GridCol = 0;
  bool GridBusy = false, GridEditOn = false;
  int changeDepth = 0;  // nesting of the box's Change while a rule rewrites the box
  std::array<int, 26> OptionColWidths{};
  int OptionTableWidth = 0;
};
