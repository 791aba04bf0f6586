#pragma once
// Geometry of the drawn scan sheet (both pages, in twips) computed from the
// screen and the window size, and the constant lookup tables that map bubble
// cells to questions, choices and digits. Tables are indexed from 1 as the
// sheet numbers its columns and rows; element 0 is unused.

#include <QString>
#include <array>
#include <cstddef>
#include <vector>

struct SheetGeometry {
  int MinFormWidth = 0, MinFormHeight = 0;
  QString FontClass;    // "small" (15 twips per pixel), "large" (12) or empty
  QString ScreenClass;  // "640x480", "800x600" or empty
  int FormWidthUsed = 0, FormHeightUsed = 0;
  int SheetDrawWidth = 0, SheetDrawHeight = 0;  // size of both pages
  int SheetTopMargin = 0;
  int LowerHalfTop = 0;  // top of row 16
  int BubbleWidth = 0, BubbleHeight = 0;
  int ColumnStep = 0, RowStep = 0, GroupStep = 0;

  std::array<int, 21> ColumnLeft{}, ColumnRight{};       // 20 bubble columns
  std::array<int, 31> RowTop{}, RowBottom{};             // 30 bubble rows
  std::array<int, 181> QuestionColumn{}, QuestionRow{};  // Standard questions
  std::array<int, 10> StudentNoLeft{}, StudentNoRight{};
  std::array<int, 4> SectionLeft{}, SectionRight{};
  std::array<int, 4> ExamCodeLeft{}, ExamCodeRight{};
  std::array<int, 6> SheetNoLeft{}, SheetNoRight{};
  std::array<int, 11> DigitRowTop{}, DigitRowBottom{};  // digit row d holds digit d - 1
};

// What the layout knows when it sizes the sheet, all in twips.
struct ScreenMetrics {
  double twipsPerPixelX = 15, twipsPerPixelY = 15;
  double screenWidth = 0, screenHeight = 0;
  double windowWidth = 0, windowHeight = 0;
  double pictureLeft = 0, pictureTop = 0;  // place of the front page in the window
};

// Computes every value of g from m. SheetTopMargin and FontClass carry over
// from the previous call, as they depend on it.
void ScreenSizing(SheetGeometry& g, const ScreenMetrics& m);

struct SheetLookupTables {
  std::array<int, 12> ExtBlockOffset{};                // 0..11: subtract to get the Extended question
  std::array<QString, 20> ChoiceLetters;               // 0..19: "A".."T"
  std::array<int, 21> ColumnChoice{};                  // 1..20: choice within the group of five
  std::array<std::array<int, 31>, 21> CellQuestion{};  // [column 1..20][row 1..30], back-page numbering
  std::array<std::array<int, 11>, 10> DigitValue{};    // [column 1..9][row 1..10]
};

SheetLookupTables buildSheetLookupTables();

// Titles of the four identity blocks.
inline const QString kStudentNumberTitle = QStringLiteral("STUDENT NUMBER");
inline const QString kSectionTitle = QStringLiteral("SECTION");
inline const QString kExamCodeTitle = QStringLiteral("EXAM CODE");
inline const QString kAnswerSheetTitle = QStringLiteral("ANSWER SHEET");

// Where an answer row lies: page 0 front, 1 back; the bubble row; the first
// and last bubble column. Standard questions use five columns, Extended
// questions all twenty. False for a question outside the format's range.
struct RowPlace {
  int page = 0, row = 0, firstColumn = 0, lastColumn = 0;
};
bool questionPlace(const SheetGeometry& g, bool standard, int question, RowPlace& out);

// A bubble that a click on the drawn sheet acts on: its cell in twips, both
// edges included; a click at its centre hits it.
struct BubbleSpot {
  int left = 0, top = 0, right = 0, bottom = 0;
  int centreX() const { return (left + right) / 2; }
  int centreY() const { return (top + bottom) / 2; }
};

// The bubbles of page `page` (0 front, 1 back) that a click acts on, in
// reading order: on the front page the digits of the student number,
// section and exam code and the answer-sheet bubbles (none in the key view,
// where they do nothing), then the answer rows, each row left to right.
std::vector<BubbleSpot> clickableBubbles(const SheetGeometry& g, int page, bool keyView);

// The bubble an arrow key moves to from spots[from]: the nearest one lying in
// the direction (dx, dy), a step across weighing three times a step along;
// `from` itself when none lies that way.
size_t bubbleToward(const std::vector<BubbleSpot>& spots, size_t from, int dx, int dy);
