/*
 * Tests how one answer sheet is scored against the master key and versions built from mapping
 * tables, in the Standard and Extended formats. The `Marking` fixture builds a master key with
 * `standard` or `extended`, selects a mapping with `mapping`, and calls `MarkSheet` through
 * `mark`. In normal mode that call scores the sheet and fires the `StudentInfo` hook. In full mode
 * it instead adds the sheet to the analysis counters in `ws.counters`. The standalone tests call
 * the helpers `CalcScore`, `Partials`, `MultipleMark20` and `BadMark` directly.
 */
#include "exam/marking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "exam/answerkeys.h"
#include "support/sheettext.h"

// Lets gtest print QString values in quotes in failure messages and `<<` traces.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}

namespace {

// The 25-character header that comes before the answer area. The `mid(25, 5)` check near the end
// reads a key's first five answers just after it.
const QString kHeadBlank = QStringLiteral("         |   :   * [9999]");

using sheettext::extendedSheet;
using sheettext::head;
using sheettext::padded;
using sheettext::standardSheet;

// The workspace lives behind a `unique_ptr`, and `ws` is a reference to it, so every helper and
// lambda works on that one object.
struct Marking : ::testing::Test {
  std::unique_ptr<ExamWorkspace> owner = std::make_unique<ExamWorkspace>();
  ExamWorkspace& ws = *owner;
  int hookCalls = 0;
  float gradeAtHook = -1.0f;

  void SetUp() override {
    // Records how often the hook runs and the grade at the moment it runs, so tests can tell
    // whether scoring happened before the hook.
    ws.hooks.StudentInfo = [this] {
      ++hookCalls;
      gradeAtHook = ws.score.GradePercent;
    };
  }
  // Builds a Standard master key for n questions in key slot 1 and recomputes the perfect score
  // from it. Any weights or bonus marks set earlier stay in `ws.options`.
  void standard(const QString& keyAnswers, int n) {
    ws.options.format = SheetFormat::Standard;
    ws.options.QuestionCount = n;
    ws.current.BlankSheetTemplate = kHeadBlank + QString(180, QLatin1Char(' '));
    ws.keys.AnswerKeys[1] = standardSheet(keyAnswers, QStringLiteral("   "), kKeyStudentNumber);
    CalcPerfect(ws);
  }
  void extended(const QStringList& keyBlocks, int n) {
    ws.options.format = SheetFormat::Extended;
    ws.options.QuestionCount = n;
    // Extended keys use a blank answer area of 900 characters after the header, in place of the
    // Standard 180.
    ws.current.BlankSheetTemplate = kHeadBlank + QString(900, QLatin1Char(' '));
    ws.keys.AnswerKeys[1] = extendedSheet(keyBlocks, QStringLiteral("   "), kKeyStudentNumber);
    CalcPerfect(ws);
  }
  // Selects mapping item `item` and rebuilds the version keys from the table that `mappingTable`
  // picks for that item.
  void mapping(int item) {
    ws.options.Mapping = item;
    BuildAnskeys(ws, *mappingTable(ws));
  }
  // `full` selects the analysis pass, which fills the counters; without it the sheet is only
  // scored.
  const SheetScore& mark(const QString& sheet, bool full = false) {
    MarkSheet(ws, sheet, full);
    return ws.score;
  }
};

// Key ABCDEABCDE answered ABCDEABBA with one blank: 7 right, 2 wrong (questions 8 and 9), question
// 10 blank. Method 1 counts the right answers (7). Method 2 takes right minus wrong (5). Method 3
// takes right minus wrong/(c-1): with c=5 that is 7 - 2/4 = 6.5, with c=3 it is 6, with c=2 it is
// 5.
TEST_F(Marking, ThreeMethodsOnSevenRightTwoWrongOneBlank) {
  struct Case {
    int method;
    float factor;
    float raw;
    float percent;
  } cases[] = {
      {1, 5.0f, 7.0f, 70.0f},
      {2, 5.0f, 5.0f, 50.0f},
      {3, 5.0f, 6.5f, 65.0f},
      {3, 3.0f, 6.0f, 60.0f},
      {3, 2.0f, 5.0f, 50.0f},
      // A factor of 1 or less would divide by zero or reward wrong answers: no penalty.
      {3, 1.0f, 7.0f, 70.0f},
      {3, 0.5f, 7.0f, 70.0f},
      {3, 0.0f, 7.0f, 70.0f},
  };
  standard(QStringLiteral("ABCDEABCDE"), 10);
  for (const Case& c : cases) {
    ws.options.MarkingMethod = c.method;
    ws.options.Method3Choices = c.factor;
    const SheetScore& s = mark(standardSheet(QStringLiteral("ABCDEABBA ")));
    SCOPED_TRACE(testing::Message() << "method " << c.method << " c=" << c.factor);
    EXPECT_EQ(s.NumCorrect, 7);
    EXPECT_EQ(s.NumIncorrect, 2);
    EXPECT_FLOAT_EQ(s.PerfectScore, 10.0f);
    EXPECT_FLOAT_EQ(s.RawScore, c.raw);
    EXPECT_FLOAT_EQ(s.GradePercent, c.percent);
    EXPECT_EQ(s.AnswerStatus[8], 2);
    // Status 0 marks both the blank question 10 and question 11, which lies past N.
    EXPECT_EQ(s.AnswerStatus[10], 0);
    EXPECT_EQ(s.AnswerStatus[11], 0);
  }
}

TEST_F(Marking, NegativeRawScoreIsRaisedToZeroButSummedAsMarked) {
  standard(QStringLiteral("ABCDEABCDE"), 10);
  ws.options.MarkingMethod = 2;
  const QString sheet = standardSheet(QStringLiteral("ACDEAB"));  // 1 right, 5 wrong
  EXPECT_FLOAT_EQ(mark(sheet).RawScore, 0.0f);
  EXPECT_FLOAT_EQ(ws.score.GradePercent, 0.0f);
  // The analysis pass adds the unclamped raw score -4 to the sum and 16 to the sum of squares,
  // while the reported raw score stays clamped at 0.
  mark(sheet, true);
  EXPECT_DOUBLE_EQ(ws.counters.RawScoreSum, -4.0);
  EXPECT_DOUBLE_EQ(ws.counters.RawScoreSumSq, 16.0);
  EXPECT_FLOAT_EQ(ws.score.RawScore, 0.0f);
}

TEST_F(Marking, UnreadableAndForeignMarksAreWrongAndInNoChoiceColumn) {
  standard(QStringLiteral("ABC"), 3);
  ws.options.MarkingMethod = 2;
  // "?", "F" and lower case "a" each count as a wrong answer. Under method 2 the raw score is 0 -
  // 3 = -3, which is clamped to 0 but summed as -3.
  const SheetScore& s = mark(standardSheet(QStringLiteral("?Fa")), true);
  EXPECT_EQ(s.NumIncorrect, 3);
  EXPECT_FLOAT_EQ(s.RawScore, 0.0f);
  EXPECT_DOUBLE_EQ(ws.counters.RawScoreSum, -3.0);
  for (int q = 1; q <= 3; ++q) {
    EXPECT_EQ(s.AnswerStatus[q], 2);
    EXPECT_EQ(ws.counters.RightWrongCounts[q][2], 1);
    for (int c = 0; c <= 20; ++c) EXPECT_EQ(ws.counters.ChoiceCounts[q][c], 0) << q << "," << c;
  }
  // "F" is letter 6: Standard counts only blanks and A to E.
  EXPECT_EQ(ws.counters.SurveyCounts[2][6], 0);
}

// The share raw/perfect is rounded half up at thousandths, so 1/16 = 0.0625 gives 6.3 and 41/80 =
// 0.5125 gives 51.3. With `BonusQuestions` 1 the grade is capped at 100. A negative raw score or a
// perfect score of 0 or less gives 0%, and in those cases the raw score is set to 0 as well.
TEST(CalcScore, ShareRoundsHalfUpToThousandths) {
  struct Case {
    float raw, perfect;
    int bonus;
    float percent, rawAfter;
  } cases[] = {
      {1, 16, 1, 6.3f, 1},       {7, 16, 1, 43.8f, 7},    {2, 3, 1, 66.7f, 2}, {1, 3, 1, 33.3f, 1},
      {41, 80, 1, 51.3f, 41},    {53, 80, 1, 66.3f, 53},  {0, 10, 1, 0.0f, 0}, {-2, 10, 1, 0.0f, 0},
      {12, 10, 1, 100.0f, 12},   {12, 10, 2, 120.0f, 12}, {5, 0, 1, 0.0f, 0},  {5, -1, 2, 0.0f, 0},
      {0.5f, 3, 1, 16.7f, 0.5f},
  };
  // Each case gets a fresh workspace, so no score left over from an earlier case can affect the
  // result.
  for (const Case& c : cases) {
    auto ws = std::make_unique<ExamWorkspace>();
    ws->score.RawScore = c.raw;
    ws->score.PerfectScore = c.perfect;
    ws->options.BonusQuestions = c.bonus;
    CalcScore(*ws);
    EXPECT_FLOAT_EQ(ws->score.GradePercent, c.percent) << c.raw << "/" << c.perfect;
    EXPECT_FLOAT_EQ(ws->score.RawScore, c.rawAfter) << c.raw << "/" << c.perfect;
  }
}

// Questions 3 and 7 carry bonus marks. With `BonusQuestions` 2 they leave the perfect score (12 -
// 2 = 10) but still score, so all right gives 12/10 = 120%. With 1 they count as normal questions.
TEST_F(Marking, PerfectScoreSumsKeyedWeightsLeavingOutBonusWhileOn) {
  standard(QStringLiteral("ABCDEABCDEAB"), 12);
  ws.options.BonusMarks[3] = QStringLiteral("bonus");
  ws.options.BonusMarks[7] = QStringLiteral("bonus");
  const QString allRight = standardSheet(QStringLiteral("ABCDEABCDEAB"));

  ws.options.BonusQuestions = 2;
  CalcPerfect(ws);
  EXPECT_FLOAT_EQ(ws.score.PerfectScore, 10.0f);
  EXPECT_FLOAT_EQ(mark(allRight).RawScore, 12.0f);
  EXPECT_FLOAT_EQ(ws.score.GradePercent, 120.0f);

  ws.options.BonusQuestions = 1;
  CalcPerfect(ws);
  EXPECT_FLOAT_EQ(ws.score.PerfectScore, 12.0f);
  EXPECT_FLOAT_EQ(mark(allRight).GradePercent, 100.0f);

  // Weights count only where the master key answers, and only up to N.
  standard(QStringLiteral("A C  F"), 5);
  ws.options.MarkWeights[1] = 2.5f;
  ws.options.MarkWeights[2] = 7.0f;
  ws.options.MarkWeights[3] = 0.5f;
  CalcPerfect(ws);
  // Only questions 1 and 3 are keyed within N=5: 2.5 + 0.5 = 3. Question 2's weight of 7 is
  // skipped because it is unkeyed, and question 6's F lies past N.
  EXPECT_FLOAT_EQ(ws.score.PerfectScore, 3.0f);
}

// Partial credit is the share of key letters found, e.g. AC against ACD gives 2/3. An answer with
// more letters than the key earns nothing, as with ACDE against ACD and BC against B. Only an
// exact set counts as correct, in any order (DCA).
TEST_F(Marking, ExtendedPartialCreditAndNoPenalty) {
  struct Case {
    const char* key;
    const char* answer;
    float raw;
    int correct, incorrect, status;
  } cases[] = {
      {"ACD", "ACD", 1.0f, 1, 0, 1}, {"ACD", "AC", 2.0f / 3.0f, 0, 1, 2}, {"ACD", "AB", 1.0f / 3.0f, 0, 1, 2},
      {"ACD", "BE", 0.0f, 0, 1, 2},  {"ACD", "ACDE", 0.0f, 0, 1, 2},      {"ACD", "", 0.0f, 0, 0, 0},
      {"B", "BC", 0.0f, 0, 1, 2},    {"ACD", "DCA", 1.0f, 1, 0, 1},       {"AT", "T", 0.5f, 0, 1, 2},
  };
  for (const Case& c : cases) {
    extended({QString::fromLatin1(c.key), QStringLiteral("A")}, 2);
    ws.options.MarkingMethod = 2;  // never penalises Extended answers
    const SheetScore& s = mark(extendedSheet({QString::fromLatin1(c.answer), QStringLiteral("B")}));
    SCOPED_TRACE(std::string(c.key) + " answered " + c.answer);
    EXPECT_FLOAT_EQ(s.RawScore, c.raw);
    EXPECT_EQ(s.NumCorrect, c.correct);
    // Question 2 is keyed A and answered B on every sheet, which adds one more wrong answer to
    // each case.
    EXPECT_EQ(s.NumIncorrect, c.incorrect + 1);
    EXPECT_EQ(s.AnswerStatus[1], c.status);
  }
}

// A block read from a file may hold anything: only the letters A to T count,
// in the order of their places, wherever they stand; the rest is no letter.
TEST_F(Marking, ExtendedBlocksCountTheirLettersAToTInPlaceOrder) {
  // Each case puts one Extended block for question 1 right after a head with code 000. The letters
  // counted are compared as a sorted set, since `ChoiceCounts` does not keep their order.
  struct Case {
    QString block;  // place 0 first, padded with blanks
    float raw;
    std::vector<int> choices;  // letters counted, 1 for A
  } cases[] = {
      // D out of its place, then "?", "c", C, U+8041, "U", "@", A: D, C, A.
      {QString::fromUtf16(u"D?cC\u8041U@A"), 1.0f, {4, 3, 1}},
      {QString::fromUtf16(u"?c\u8041U@\u0141\x7f"), 0.0f, {}},
      {QStringLiteral("T   S               "), 0.0f, {20, 19}},
  };
  for (const Case& c : cases) {
    extended({QStringLiteral("ACD")}, 1);
    ws.counters.clearAnalysisCounters();
    SCOPED_TRACE(c.block.toStdString());
    // Padding to 925 characters fills the remaining Extended answer blocks with blanks.
    const SheetScore& s = mark(padded(head(QStringLiteral("000")) + c.block, 925), true);
    EXPECT_FLOAT_EQ(s.RawScore, c.raw);
    EXPECT_EQ(s.NumIncorrect, 1);
    std::vector<int> counted;
    for (int letter = 1; letter <= 20; ++letter)
      if (ws.counters.ChoiceCounts[1][letter] == 1) counted.push_back(letter);
    std::vector<int> want = c.choices;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(counted, want);
    // Even a block with no letters A to T is not counted as blank.
    EXPECT_EQ(ws.counters.ChoiceCounts[1][0], 0);
  }
}

TEST(Partials, ShareOfKeyLettersFound) {
  // The third argument scales the share: C and A are 2 of the 3 letters in ACD, and 2/3 × 3 = 2.
  // An empty key gives 0.
  EXPECT_FLOAT_EQ(Partials(QStringLiteral("ACD"), QStringLiteral("CA"), 3.0f), 2.0f);
  EXPECT_FLOAT_EQ(Partials(QStringLiteral("AB"), QStringLiteral("CD"), 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(Partials(QString(), QStringLiteral("A"), 1.0f), 0.0f);
}

// An alternate is written as "answer(credit)". `Alternates` item 2 turns alternates on and item 1
// turns them off. The first empty entry ends the list, and for a repeated answer the earlier
// entry's credit wins. An answer that matches an alternate counts as correct at the alternate's
// credit.
TEST_F(Marking, AlternatesInBothFormats) {
  struct Case {
    bool extended;
    int alternatesItem;
    const char* key;
    std::array<const char*, 4> alternates;
    const char* answer;
    float raw;
    int correct;
  } cases[] = {
      {false, 2, "A", {"B(0.5)", "", "", ""}, "B", 0.5f, 1},
      {false, 2, "A", {"B(0.5)", "", "", ""}, "C", 0.0f, 0},
      {false, 2, "A", {"B(0.5)", "C(0.25)", "", ""}, "C", 0.25f, 1},
      {false, 2, "A", {"", "C(0.25)", "", ""}, "C", 0.0f, 0},  // the first empty one ends the list
      {false, 1, "A", {"B(0.5)", "", "", ""}, "B", 0.0f, 0},   // alternates off
      {false, 2, "A", {"B(0.5)", "B(0.75)", "", ""}, "B", 0.5f, 1},
      {true, 2, "AB", {"ACD(0.5)", "", "", ""}, "ACD", 0.5f, 1},
      {true, 2, "AB", {"C(1)", "ACD(0.5)", "", ""}, "ACD", 0.5f, 1},
      {true, 2, "AB", {"ACD(0.5)", "", "", ""}, "AC", 0.5f, 0},  // not an alternate: partial credit
      {true, 1, "AB", {"ACD(0.5)", "", "", ""}, "ACD", 0.0f, 0},
  };
  for (const Case& c : cases) {
    if (c.extended)
      extended({QString::fromLatin1(c.key)}, 1);
    else
      standard(QString::fromLatin1(c.key), 1);
    ws.options.Alternates = c.alternatesItem;
    // Alternate slots are numbered 1 to 4 for each question.
    for (int j = 0; j < 4; ++j) ws.options.AlternateAnswers[1][j + 1] = QString::fromLatin1(c.alternates[j]);
    const QString sheet = c.extended ? extendedSheet({QString::fromLatin1(c.answer)})
                                     : standardSheet(QString::fromLatin1(c.answer));
    const SheetScore& s = mark(sheet, true);
    SCOPED_TRACE(testing::Message() << c.key << " answered " << c.answer << " alternates "
                                    << c.alternates[0]);
    EXPECT_FLOAT_EQ(s.RawScore, c.raw);
    EXPECT_EQ(s.NumCorrect, c.correct);
    EXPECT_EQ(s.AnswerStatus[1], c.correct ? 1 : 2);
    EXPECT_EQ(ws.counters.RightWrongCounts[1][c.correct ? 1 : 2], 1);
    EXPECT_DOUBLE_EQ(ws.counters.ItemScoreSums[1], c.raw);
    ws.counters.clearAnalysisCounters();
  }
}

// With question mapping on, only code 111 has a question map, so codes 000, blank, 333 and 123
// have no key to mark against.
TEST_F(Marking, SheetsWithoutKeyScoreZeroAndCountNothing) {
  standard(QStringLiteral("ABCDE"), 5);
  for (int q = 1; q <= 5; ++q) ws.options.CustomQuestionMap.at(q, 1) = QString::number(q);  // code 111 only
  mapping(2);
  ws.score.PerfectScore = 5.0f;
  const QString codes[] = {QStringLiteral("000"), QStringLiteral("   "), QStringLiteral("333"),
                           QStringLiteral("123")};
  for (const QString& code : codes) {
    ws.score.AnswerStatus.fill(1);
    ws.score.AnalysisStatus.fill(1);
    hookCalls = 0;
    const SheetScore& s = mark(standardSheet(QStringLiteral("ABCDE"), code));
    EXPECT_EQ(hookCalls, 1) << code;
    EXPECT_FLOAT_EQ(gradeAtHook, 0.0f);
    EXPECT_EQ(s.NumCorrect + s.NumIncorrect, 0);
    EXPECT_FLOAT_EQ(s.RawScore, 0.0f);
    // The status arrays have 181 entries, indices 0 to 180, and a sheet without a key zeroes every
    // one of them.
    EXPECT_EQ(std::count(s.AnswerStatus.begin(), s.AnswerStatus.end(), 0), 181);
    EXPECT_EQ(std::count(s.AnalysisStatus.begin(), s.AnalysisStatus.end(), 0), 181);
    // The analysis pass scores it 0 without drawing and without counting.
    ws.score.GradePercent = 50.0f;
    mark(standardSheet(QStringLiteral("ABCDE"), code), true);
    EXPECT_EQ(hookCalls, 1) << code;
    EXPECT_FLOAT_EQ(ws.score.GradePercent, 0.0f);
    EXPECT_EQ(ws.counters.SurveyCounts[1][1], 0);
    EXPECT_EQ(ws.counters.StateCounts[1][0], 0);
  }
  // Code 111 has an identity map, so the same answers score 100%.
  EXPECT_FLOAT_EQ(mark(standardSheet(QStringLiteral("ABCDE"), QStringLiteral("111"))).GradePercent, 100.0f);
  // A sheet with code 000 that carries `kKeyStudentNumber` still scores 100%.
  EXPECT_FLOAT_EQ(
      mark(standardSheet(QStringLiteral("ABCDE"), QStringLiteral("000"), kKeyStudentNumber)).GradePercent,
      100.0f);
}

// An empty master key leaves nothing to score, yet the hook still runs once with the grade at 0%.
TEST_F(Marking, NoKeyedQuestionScoresZero) {
  standard(QString(), 5);
  EXPECT_FLOAT_EQ(mark(standardSheet(QStringLiteral("ABCDE"))).GradePercent, 0.0f);
  EXPECT_EQ(hookCalls, 1);
  // Answers only beyond N: keyed, yet the perfect score is 0.
  standard(QStringLiteral("     ABCDE"), 5);
  const SheetScore& s = mark(standardSheet(QStringLiteral("ABCDE")));
  EXPECT_FLOAT_EQ(s.PerfectScore, 0.0f);
  EXPECT_FLOAT_EQ(s.RawScore, 0.0f);
  EXPECT_FLOAT_EQ(s.GradePercent, 0.0f);
}

// For a custom choice map, the letter at place i of the order says which master letter the
// version's i-th letter stands for. With CABED, a version A means master C and a version B means
// master A. A place with no letter, or a place past the end of the order, leaves the version
// letter as it is.
TEST_F(Marking, ChoiceMapsTurnVersionLettersIntoMasterLetters) {
  struct Case {
    int mapping;
    bool extended;
    const char* order;  // map cell of question 1, code 111 (custom maps)
    const char* answer;
    bool right;
  } cases[] = {
      {4, false, "CABED", "A", false},  // stands for C
      {4, false, "CABED", "B", true},   // stands for A, the key
      {4, false, "", "A", false},       // an empty cell leaves the question unkeyed in the version
      {4, false, "?BCDE", "A", true},   // no letter at A's place: A stays
      {4, false, "C", "B", false},      // no letter at B's place: B stays
      {4, false, "CA", "?", false},
      {4, true, "BADCEFGHIJKLMNOPQRST", "B", true},
      {4, true, "BADCEFGHIJKLMNOPQRST", "BD", false},  // AC: partial
      {4, true, "BA", "D", false},
      {4, true, "BA", "?B", true},  // marks that are no letter count nowhere
      {4, true, "BA", "ZB", true},
      {4, true, "BA", "AB", false},                                     // both, mapped
      {4, true, "BCDEFGHIJKLMNOPQRSTA", "                   T", true},  // the last place stands for A
      {1, false, "CABED", "A", true},                                   // mapping off: no translation
  };
  for (const Case& c : cases) {
    if (c.extended)
      extended({QStringLiteral("A")}, 1);
    else
      standard(QStringLiteral("A"), 1);
    // The map is cleared for each case so that no order from an earlier case is left in other
    // columns.
    ws.options.CustomChoiceMap.clear();
    ws.options.CustomChoiceMap.at(1, 1) = QString::fromLatin1(c.order);
    ws.options.CustomChoiceMap.at(1, 2) = QStringLiteral("EDCBA");  // marks the question for key 2
    ws.options.Mapping = c.mapping;
    if (c.mapping > 1) BuildAnskeys(ws, ws.options.CustomChoiceMap);
    const QString sheet = c.extended ? extendedSheet({QString::fromLatin1(c.answer)}, QStringLiteral("111"))
                                     : standardSheet(QString::fromLatin1(c.answer), QStringLiteral("111"));
    const QString before = sheet;
    EXPECT_EQ(mark(sheet).NumCorrect, c.right ? 1 : 0) << c.order << " " << c.answer;
    // The same with the letters worked out once for a run.
    MarkSheet(ws, sheet, false, PassMaps(ws));
    EXPECT_EQ(ws.score.NumCorrect, c.right ? 1 : 0) << c.order << " " << c.answer << " (run)";
    // Marking translates letters without changing the sheet text that was passed in.
    EXPECT_EQ(sheet, before);
  }
  // Mapped choices are counted as the master letters.
  standard(QStringLiteral("A"), 1);
  ws.options.CustomChoiceMap.at(1, 1) = QStringLiteral("CABED");
  mapping(4);
  mark(standardSheet(QStringLiteral("A"), QStringLiteral("111")), true);
  // Version A stands for master C, so the count goes to master letter 3 and not to letter 1.
  EXPECT_EQ(ws.counters.ChoiceCounts[1][3], 1);
  EXPECT_EQ(ws.counters.ChoiceCounts[1][1], 0);
}

TEST_F(Marking, PresetChoiceMapInBothFormats) {
  for (bool ext : {false, true}) {
    if (ext)
      extended({QStringLiteral("A"), QStringLiteral("B")}, 10);
    else
      standard(QStringLiteral("ABCDEABCDE"), 10);
    ws.options.Mapping = 5;
    generatePresetMap(ws, QStringLiteral("answer"));
    BuildAnskeys(ws, ws.options.PresetMap);
    // T(1) is EDBCA: the version's E stands for the master's A.
    const QString version1 = ext ? extendedSheet({QStringLiteral("E")}, QStringLiteral("111"))
                                 : standardSheet(QStringLiteral("E"), QStringLiteral("111"));
    EXPECT_EQ(mark(version1).NumCorrect, 1) << ext;
    EXPECT_EQ(mark(ext ? extendedSheet({QStringLiteral("A")}, QStringLiteral("111"))
                       : standardSheet(QStringLiteral("A"), QStringLiteral("111")))
                  .NumCorrect,
              0)
        << ext;
  }
}

TEST_F(Marking, QuestionMapsIndexWeightsAndAnalysisByMasterQuestion) {
  standard(QStringLiteral("ABCDEABCDE"), 10);
  // Code k shifts each question by 8k: for code 222, question 1 asks (0 + 16) % 10 + 1 = 7 before
  // the override below.
  for (int k = 1; k <= 9; ++k)
    for (int q = 1; q <= 10; ++q)
      ws.options.CustomQuestionMap.at(q, k) = QString::number((q - 1 + 8 * k) % 10 + 1);
  // Code 222: question 1 asks master question 9 (swapped with question 3, so the map stays a permutation).
  ws.options.CustomQuestionMap.at(1, 2) = QStringLiteral("9");
  ws.options.CustomQuestionMap.at(3, 2) = QStringLiteral("7");
  // Master question 9 is keyed D and weighted 4, so a right D on version question 1 scores 4. The
  // status for analysis is stored under master question 9, not under question 1.
  ws.options.MarkWeights[9] = 4.0f;
  mapping(2);
  CalcPerfect(ws);
  // Also with the map read once for a run, in both formats.
  const QString sheets[] = {standardSheet(QStringLiteral("D"), QStringLiteral("222")),
                            extendedSheet({QStringLiteral("D")}, QStringLiteral("222"))};
  for (const bool extendedFormat : {false, true}) {
    if (extendedFormat) {
      // The Extended key is rebuilt, so the weight and mapping have to be set again for it.
      extended({"A", "B", "C", "D", "E", "A", "B", "C", "D", "E"}, 10);
      ws.options.MarkWeights[9] = 4.0f;
      mapping(2);
      CalcPerfect(ws);
    }
    for (const bool run : {false, true}) {
      SCOPED_TRACE(std::string(extendedFormat ? "extended" : "standard") + (run ? ", run" : ""));
      const QString& sheet = sheets[extendedFormat ? 1 : 0];
      if (run)
        MarkSheet(ws, sheet, false, PassMaps(ws));
      else
        mark(sheet);
      const SheetScore& s = ws.score;
      EXPECT_FLOAT_EQ(s.RawScore, 4.0f);
      EXPECT_EQ(s.AnswerStatus[1], 1);
      EXPECT_EQ(s.AnalysisStatus[9], 1);
      EXPECT_EQ(s.AnalysisStatus[1], 0);
    }
  }
}

TEST_F(Marking, KeysTwoToTenArePickedByExamCode) {
  standard(QStringLiteral("ABCDEEDCBA"), 10);
  // Code 111k shifts by k: for code 111, position 10 asks master question (9 + 1) % 10 + 1 = 1,
  // the wrap-around case.
  for (int k = 1; k <= 9; ++k)
    for (int q = 1; q <= 10; ++q)
      ws.options.CustomQuestionMap.at(q, k) = QString::number((q - 1 + k) % 10 + 1);
  mapping(2);
  const QString master = QStringLiteral("ABCDEEDCBA");
  for (int k = 1; k <= 9; ++k) {
    // The version's own answers: master question q + k at position q.
    QString answers;
    // `master` is indexed from 0, so position q takes the master answer at index (q - 1 + k) % 10.
    for (int q = 1; q <= 10; ++q) answers += master[(q - 1 + k) % 10];
    const QString code = QString::number(111 * k);
    EXPECT_FLOAT_EQ(mark(standardSheet(answers, code)).GradePercent, 100.0f) << k;
    for (int q = 1; q <= 10; ++q) EXPECT_EQ(ws.score.AnalysisStatus[q], 1) << k << "," << q;
    // Answering in master order under a shifted version misses some questions and so scores below
    // 100%.
    EXPECT_LT(mark(standardSheet(master, code)).GradePercent, 100.0f) << k;
  }
}

TEST_F(Marking, PresetQuestionMapPicksMasterQuestions) {
  QString key;
  // Question q is keyed with the letter at offset q % 5 from A, so questions 5, 10 and 15 are
  // keyed A.
  for (int q = 1; q <= 15; ++q) key += QChar(u'A' + (q % 5));
  standard(key, 15);
  ws.options.Mapping = 3;
  generatePresetMap(ws, QStringLiteral("question"));
  BuildAnskeys(ws, ws.options.PresetMap);
  // Version 1 asks 14, 15, 1, 2, ... so its question 1 is master 14.
  ws.options.MarkWeights[14] = 3.0f;
  const SheetScore& s = mark(standardSheet(QString(key[13]), QStringLiteral("111")));
  EXPECT_FLOAT_EQ(s.RawScore, 3.0f);
  EXPECT_EQ(s.AnalysisStatus[14], 1);
}

TEST_F(Marking, QuestionMapCellOutsideTheExamLeavesThePositionUnkeyed) {
  standard(QStringLiteral("ABCDE"), 5);
  for (int q = 1; q <= 5; ++q) ws.options.CustomQuestionMap.at(q, 1) = QString::number(q);
  mapping(2);
  // The map changes after the keys were built (as an options block may hold it).
  const char* cells[] = {"0", "6", "-1", "", "x", "200"};
  for (const char* cell : cells)
    for (const bool run : {false, true}) {
      ws.options.CustomQuestionMap.at(2, 1) = QString::fromLatin1(cell);
      ws.counters.clearAnalysisCounters();
      const QString sheet = standardSheet(QStringLiteral("ACCDE"), QStringLiteral("111"));
      if (run)
        MarkSheet(ws, sheet, true, PassMaps(ws));
      else
        mark(sheet, true);
      const SheetScore& s = ws.score;
      SCOPED_TRACE(std::string(cell) + (run ? " (run)" : ""));
      EXPECT_EQ(s.NumCorrect, 4);
      EXPECT_EQ(s.NumIncorrect, 0);
      EXPECT_EQ(s.AnswerStatus[2], 0);
      EXPECT_EQ(s.AnalysisStatus[2], 0);
      EXPECT_EQ(ws.counters.ChoiceCounts[2][3], 0);
      EXPECT_EQ(ws.counters.SurveyCounts[2][3], 0);
      // The unkeyed position is counted in state 0 rather than as right or wrong, and its answer C
      // is counted in no choice or survey column.
      EXPECT_EQ(ws.counters.StateCounts[2][0], 1);
    }
  // BuildAnskeys leaves such an answer blank.
  ws.options.CustomQuestionMap.at(2, 1) = QStringLiteral("0");
  BuildAnskeys(ws, ws.options.CustomQuestionMap);
  // The answers start at offset 25, after the header. Position 2 of key 2 is a blank because its
  // map cell 0 names no master question.
  EXPECT_EQ(ws.keys.AnswerKeys[2].mid(25, 5), QStringLiteral("A CDE"));
}

TEST_F(Marking, StatusesOfEarlierMarkingsNeverLinger) {
  standard(QStringLiteral("ABCDE"), 5);
  ws.score.AnalysisStatus.fill(1);
  ws.score.AnswerStatus.fill(1);
  const SheetScore& s = mark(standardSheet(QStringLiteral("A")));
  // Only question 1 is answered. Every other index, including index 0 and the blank questions 2 to
  // 5, is reset from the 1 filled in earlier.
  EXPECT_EQ(std::count(s.AnalysisStatus.begin(), s.AnalysisStatus.end(), 0), 180);
  EXPECT_EQ(std::count(s.AnswerStatus.begin(), s.AnswerStatus.end(), 0), 180);
}

TEST_F(Marking, BlankAnswerStatusDependsOnMode) {
  standard(QStringLiteral("AB"), 2);
  const QString sheet = standardSheet(QStringLiteral("A "));
  // A blank has status 0 in both arrays in normal mode. The analysis pass instead gives it
  // analysis status 2 and counts it in the blank choice column, without counting it as wrong.
  EXPECT_EQ(mark(sheet).AnalysisStatus[2], 0);
  EXPECT_EQ(ws.score.AnswerStatus[2], 0);
  EXPECT_EQ(mark(sheet, true).AnalysisStatus[2], 2);
  EXPECT_EQ(ws.score.AnswerStatus[2], 0);
  EXPECT_EQ(ws.counters.ChoiceCounts[2][0], 1);
  EXPECT_EQ(ws.counters.RightWrongCounts[2][2], 0);
}

TEST_F(Marking, NormalModeDrawsAfterScoringAndCountsNothing) {
  standard(QStringLiteral("ABC "), 4);
  // Question 4 is unkeyed, so "AB?D" gets 2 right out of 3 keyed questions: 66.7%, which the hook
  // sees after scoring.
  const QString sheet = standardSheet(QStringLiteral("AB?D"));
  ws.current.CurrentRecord = standardSheet(QStringLiteral("ABCD"));
  for (int i = 0; i < 3; ++i) mark(sheet);
  EXPECT_EQ(hookCalls, 3);
  EXPECT_FLOAT_EQ(gradeAtHook, 66.7f);
  // Marking a sheet passed as an argument leaves `CurrentRecord` unchanged.
  EXPECT_EQ(ws.current.CurrentRecord, standardSheet(QStringLiteral("ABCD")));
  const auto untouched = std::make_unique<ItemCounters>();
  EXPECT_EQ(ws.counters.ChoiceCounts, untouched->ChoiceCounts);
  EXPECT_EQ(ws.counters.SurveyCounts, untouched->SurveyCounts);
  EXPECT_EQ(ws.counters.StateCounts, untouched->StateCounts);
  EXPECT_EQ(ws.counters.SurveyResponses, untouched->SurveyResponses);
  EXPECT_EQ(ws.counters.GroupChoiceCounts, untouched->GroupChoiceCounts);
  EXPECT_DOUBLE_EQ(ws.counters.RawScoreSum, 0.0);
  // The sheet on screen is marked through the other overload.
  MarkSheet(ws, false);
  EXPECT_FLOAT_EQ(ws.score.GradePercent, 100.0f);
}

TEST_F(Marking, FullModeCountersOfAStandardClass) {
  // Key ABC with question 4 unkeyed; weights 1, 2, 1; method 2.
  standard(QStringLiteral("ABC"), 4);
  ws.options.MarkWeights[2] = 2.0f;
  ws.options.MarkingMethod = 2;
  CalcPerfect(ws);
  ws.counters.clearAnalysisCounters();
  const char* sheets[] = {"ABCA", "BB D", "?CA "};  // raw 4 (100.0), 1 (25.0), -4 (0.0)
  const float grades[] = {100.0f, 25.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(mark(standardSheet(QString::fromLatin1(sheets[i])), true).GradePercent, grades[i]);
  }
  // The hook never runs in the analysis pass.
  EXPECT_EQ(hookCalls, 0);
  const ItemCounters& ic = ws.counters;
  struct ChoiceRow {
    int q, c, count;
    double gradeSum;
  } choices[] = {{1, 1, 1, 100}, {1, 2, 1, 25}, {2, 2, 2, 125}, {2, 3, 1, 0},
                 {3, 3, 1, 100}, {3, 0, 1, 25}, {3, 1, 1, 0}};
  int total = 0;
  for (const ChoiceRow& r : choices) {
    EXPECT_EQ(ic.ChoiceCounts[r.q][r.c], r.count) << r.q << "," << r.c;
    EXPECT_DOUBLE_EQ(ic.ChoiceGradeSums[r.q][r.c], r.gradeSum) << r.q << "," << r.c;
    total += r.count;
  }
  int counted = 0;
  for (const auto& row : ic.ChoiceCounts)
    for (int v : row) counted += v;
  EXPECT_EQ(counted, total);  // the "?" and the unkeyed question count nowhere

  // State 0 counts blank or unkeyed answers, 1 right and 2 wrong; in the analysis pass a blank on
  // a keyed question counts as state 2. Item sums use the weighted, signed score of each question:
  // for question 2 that is +2, +2 and -2, giving a sum of 2 and a sum of squares of 12.
  struct QuestionRow {
    int q, right, wrong;
    std::array<int, 3> states;
    std::array<double, 3> stateGrades;
    double itemSum, itemSumSq;
  } questions[] = {
      {1, 1, 2, {0, 1, 2}, {0, 100, 25}, -1, 3},
      {2, 2, 1, {0, 2, 1}, {0, 125, 0}, 2, 12},
      {3, 1, 1, {0, 1, 2}, {0, 100, 25}, 0, 2},
      {4, 0, 0, {3, 0, 0}, {125, 0, 0}, 0, 0},
  };
  for (const QuestionRow& r : questions) {
    SCOPED_TRACE(r.q);
    EXPECT_EQ(ic.RightWrongCounts[r.q][1], r.right);
    EXPECT_EQ(ic.RightWrongCounts[r.q][2], r.wrong);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(ic.StateCounts[r.q][s], r.states[s]);
      EXPECT_DOUBLE_EQ(ic.StateGradeSums[r.q][s], r.stateGrades[s]);
    }
    EXPECT_DOUBLE_EQ(ic.ItemScoreSums[r.q], r.itemSum);
    EXPECT_DOUBLE_EQ(ic.ItemScoreSumSqs[r.q], r.itemSumSq);
  }
  EXPECT_EQ(ic.StateCounts[5][0], 0);
  // The raw scores 4, 1 and -4 are summed before clamping: the sum is 1 and the sum of squares 16
  // + 1 + 16 = 33.
  EXPECT_DOUBLE_EQ(ic.RawScoreSum, 1.0);
  EXPECT_DOUBLE_EQ(ic.RawScoreSumSq, 33.0);

  // Survey counts take keyed and unkeyed questions, blanks and A to E.
  const std::array<std::array<int, 6>, 5> survey{
      {{0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, {0, 0, 2, 1, 0, 0}, {1, 1, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 0}}};
  for (int q = 1; q <= 4; ++q)
    for (int c = 0; c <= 5; ++c) EXPECT_EQ(ic.SurveyCounts[q][c], survey[q][c]) << q << "," << c;
}

TEST_F(Marking, FullModeCountersOfAnExtendedClass) {
  // Question 2 has an empty key, so the perfect score is 1 and sheet 2's partial A scores 0.5,
  // i.e. 50%.
  extended({QStringLiteral("AC"), QString()}, 2);
  ws.counters.clearAnalysisCounters();
  const QStringList sheets[] = {{QStringLiteral("AC"), QStringLiteral("B")},
                                {QStringLiteral("A"), QStringLiteral("")},
                                {QString(), QStringLiteral("CD")}};
  const float grades[] = {100.0f, 50.0f, 0.0f};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(mark(extendedSheet(sheets[i]), true).GradePercent, grades[i]);
  const ItemCounters& ic = ws.counters;
  EXPECT_EQ(ic.ChoiceCounts[1][1], 2);
  EXPECT_EQ(ic.ChoiceCounts[1][3], 1);
  EXPECT_EQ(ic.ChoiceCounts[1][0], 1);
  EXPECT_DOUBLE_EQ(ic.ChoiceGradeSums[1][1], 150.0);
  EXPECT_DOUBLE_EQ(ic.ChoiceGradeSums[1][3], 100.0);
  EXPECT_DOUBLE_EQ(ic.ChoiceGradeSums[1][0], 0.0);
  EXPECT_EQ(ic.RightWrongCounts[1][1], 1);
  EXPECT_EQ(ic.RightWrongCounts[1][2], 1);
  // Question 1 scores 1, 0.5 and 0 over the three sheets: sum 1.5, sum of squares 1.25.
  EXPECT_DOUBLE_EQ(ic.ItemScoreSums[1], 1.5);
  EXPECT_DOUBLE_EQ(ic.ItemScoreSumSqs[1], 1.25);
  EXPECT_EQ(ic.StateCounts[1][1], 1);
  EXPECT_EQ(ic.StateCounts[1][2], 2);
  // The blank sheet and the partial answer both count as state 2 on question 1, and question 2 is
  // state 0 on all three sheets.
  EXPECT_EQ(ic.StateCounts[2][0], 3);
  for (int c = 0; c <= 20; ++c) {
    EXPECT_EQ(ic.ChoiceCounts[2][c], 0);  // unkeyed Extended questions count nowhere
    EXPECT_EQ(ic.SurveyCounts[1][c], 0);
    EXPECT_EQ(ic.SurveyCounts[2][c], 0);
  }
  EXPECT_DOUBLE_EQ(ic.RawScoreSum, 1.5);
  EXPECT_DOUBLE_EQ(ic.RawScoreSumSq, 1.25);
}

// Group 2 takes ranks up to `LowerGroupEnd` and group 1 takes ranks from `UpperGroupStart` on.
// Both are counted in normal mode while `DiscriminaterPass` is set.
TEST_F(Marking, DiscriminationGroupsCountInAnyMode) {
  standard(QStringLiteral("AB"), 3);
  ItemCounters& ic = ws.counters;
  ic.DiscriminaterPass = true;
  ic.UpperGroupStart = 3;
  ic.LowerGroupEnd = 2;
  struct Case {
    int rank;
    const char* answers;
  } cases[] = {{1, "A C"}, {2, "BBC"}, {3, " A?"}, {4, "?B "}};
  for (const Case& c : cases) {
    ic.GroupPassRank = c.rank;
    mark(standardSheet(QString::fromLatin1(c.answers)));
  }
  ic.LowerGroupEnd = 3;  // overlapping groups: the sheet counts in both
  ic.GroupPassRank = 3;
  mark(standardSheet(QStringLiteral("E")));
  ic.DiscriminaterPass = false;
  mark(standardSheet(QStringLiteral("D")));
  EXPECT_EQ(ic.GroupChoiceCounts[1][2][1], 1);  // rank 1
  EXPECT_EQ(ic.GroupChoiceCounts[1][2][2], 1);  // rank 2
  EXPECT_EQ(ic.GroupChoiceCounts[1][1][0], 1);  // rank 3 blank
  EXPECT_EQ(ic.GroupChoiceCounts[1][1][5], 1);  // the overlapping sheet
  EXPECT_EQ(ic.GroupChoiceCounts[1][2][5], 1);
  EXPECT_EQ(ic.GroupChoiceCounts[2][2][0], 2);  // rank 1 and the overlapping sheet
  EXPECT_EQ(ic.GroupChoiceCounts[2][2][2], 1);
  EXPECT_EQ(ic.GroupChoiceCounts[2][1][1], 1);
  EXPECT_EQ(ic.GroupChoiceCounts[2][1][2], 1);  // rank 4
  EXPECT_EQ(ic.GroupChoiceCounts[2][1][0], 1);  // overlapping sheet, blank
  int total = 0;
  for (const auto& q : ic.GroupChoiceCounts)
    for (const auto& g : q)
      for (int v : g) total += v;
  // The 4 ranked sheets give 8 answers on questions 1 and 2, less rank 4's "?" on question 1,
  // which makes 7. The overlapping sheet adds 2 answers in each of the two groups, 4 in all.
  EXPECT_EQ(total, 11);  // question 3 is unkeyed, "?" counts nowhere, the last sheet is outside the pass
}

TEST_F(Marking, SurveyCaptureRecordsStandardResponsesOnly) {
  standard(QStringLiteral("A"), 3);
  ws.counters.SurveyCapture = true;
  mark(standardSheet(QStringLiteral("E?C")));
  // Capture records the responses of a Standard sheet, including the unkeyed question 3, but not
  // the "?". It does not add to `SurveyCounts`.
  EXPECT_EQ(ws.counters.SurveyResponses[1][5], 1);
  EXPECT_EQ(ws.counters.SurveyResponses[3][3], 1);  // unkeyed questions too
  int total = 0;
  for (const auto& row : ws.counters.SurveyResponses)
    for (int v : row) total += v;
  EXPECT_EQ(total, 2);
  EXPECT_EQ(ws.counters.SurveyCounts[1][5], 0);

  ws.counters.clearSurveyResponses();
  extended({QStringLiteral("A")}, 1);
  mark(extendedSheet({QStringLiteral("A")}));
  // Extended sheets are never captured.
  EXPECT_EQ(ws.counters.SurveyResponses[1][1], 0);
}

TEST(AnswerTests, MultipleMark20AndBadMark) {
  const QString key =
      extendedSheet({QStringLiteral("AB"), QString()}, QStringLiteral("   "), kKeyStudentNumber);
  struct Case {
    int question;
    const char* block;
    bool keyed;
    bool multiple;
  } cases[] = {{1, "ABC", true, true},
               {1, "AB", true, false},
               {1, "C", true, false},
               {2, "ABC", true, false},
               {1, "ABC", false, false}};
  // `MultipleMark20` returns true only for question 1 answered ABC, where the key holds AB. It
  // returns false for the empty key of question 2 and when no key text is passed.
  for (const Case& c : cases)
    EXPECT_EQ(
        MultipleMark20(c.question, ExpandAlterans(QString::fromLatin1(c.block)), c.keyed ? key : QString()),
        c.multiple)
        << c.question << " " << c.block;

  struct Bad {
    const char* text;
    bool bad;
  } bad[] = {{"123456789", false}, {"12?", true}, {"12 ", true}, {"", false}, {"\t", false}};
  // `BadMark` flags a mark with "?" or a space among digits; nine digits, an empty string and a
  // lone tab all pass.
  for (const Bad& b : bad) EXPECT_EQ(BadMark(QString::fromLatin1(b.text)), b.bad) << b.text;
}

TEST_F(Marking, ShortRecordsReadAsBlanks) {
  standard(QStringLiteral("ABC"), 3);
  const SheetScore& s =
      mark(head(QStringLiteral("000"), QStringLiteral("123456789")) + QStringLiteral("A"), true);
  EXPECT_EQ(s.NumCorrect, 1);
  EXPECT_EQ(ws.counters.ChoiceCounts[2][0], 1);
  ws.options.QuestionCount = 500;  // never read past the question arrays
  // An empty record with N=500 must be marked without reading past the 180 question entries.
  EXPECT_EQ(mark(QString()).NumCorrect, 0);
}

}  // namespace
