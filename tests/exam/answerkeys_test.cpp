/*
 * Tests building per-version answer keys from the master key at index 1 through question or choice
 * maps, choosing a sheet's key from its exam code, marking off questions and generating preset
 * maps. The fixture's standard and extended helpers set the format, question count, blank template
 * and master key. BuildAnskeys must run before lookups find versioned keys.
 */
#include "exam/answerkeys.h"

#include <gtest/gtest.h>

#include <QSet>
#include <memory>
#include <ostream>

#include "support/sheettext.h"

// Lets gtest print QString values, in quotes, when an expectation fails.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}

namespace {

// The head is 25 characters, with the student number first and the exam code at index 14, so
// answers start at index 25.
const QString kHeadBlank = QStringLiteral("         |   :   * [9999]");

using sheettext::extendedSheet;
using sheettext::head;
using sheettext::padded;
using sheettext::standardSheet;

struct AnswerKeys : ::testing::Test {
  std::unique_ptr<ExamWorkspace> owner = std::make_unique<ExamWorkspace>();
  ExamWorkspace& ws = *owner;

  // 180 answer columns after the 25-character head give a 205-character standard key. The master
  // key carries a blank code.
  void standard(const QString& keyAnswers, int n) {
    ws.options.format = SheetFormat::Standard;
    ws.options.QuestionCount = n;
    ws.current.BlankSheetTemplate = kHeadBlank + QString(180, QLatin1Char(' '));
    ws.keys.AnswerKeys[1] = standardSheet(keyAnswers, QStringLiteral("   "), kKeyStudentNumber);
  }
  void extended(const QStringList& keyBlocks, int n) {
    ws.options.format = SheetFormat::Extended;
    ws.options.QuestionCount = n;
    ws.current.BlankSheetTemplate = kHeadBlank + QString(900, QLatin1Char(' '));
    ws.keys.AnswerKeys[1] = extendedSheet(keyBlocks, QStringLiteral("   "), kKeyStudentNumber);
  }
  // Question map of every code k: version question q asks master question q + k (wrapping).
  void shiftedQuestionMaps(int n) {
    // For n = 10 and k = 2, question 9 asks master question (8 + 2) % 10 + 1 = 1.
    for (int k = 1; k <= 9; ++k)
      for (int q = 1; q <= n; ++q)
        ws.options.CustomQuestionMap.at(q, k) = QString::number((q - 1 + k) % n + 1);
  }
  QString answers(int keyIndex, int n) const { return ws.keys.AnswerKeys[keyIndex].mid(25, n); }
};

// Under Mapping 1 every sheet gets key 1 and version 0. Under 2 or 4 a code of three equal digits
// k picks key k + 1 and version k. Code 000 gets key 1 with student number 999999999 but no key
// with 123456789. Blank, mixed or letter codes give index 0.
TEST_F(AnswerKeys, KeyAndVersionFollowExamCodeOnlyWhileMappingIsOn) {
  standard(QStringLiteral("ABCDEABCDE"), 10);
  struct Case {
    int mapping;
    const char* code;
    const char* number;
    int keyIndex;
    int version;
  } cases[] = {
      {1, "000", "123456789", 1, 0}, {1, "222", "123456789", 1, 0}, {1, "   ", "123456789", 1, 0},
      {2, "111", "123456789", 2, 1}, {2, "222", "123456789", 3, 2}, {2, "999", "123456789", 10, 9},
      {2, "000", "123456789", 0, 0}, {2, "   ", "123456789", 0, 0}, {2, "123", "123456789", 0, 0},
      {2, "abc", "123456789", 0, 0}, {2, "000", "999999999", 1, 0}, {4, "555", "123456789", 6, 5},
  };
  shiftedQuestionMaps(10);
  ws.options.Mapping = 2;
  BuildAnskeys(ws, ws.options.CustomQuestionMap);
  for (const Case& c : cases) {
    ws.options.Mapping = c.mapping;
    const QString sheet = standardSheet(QStringLiteral("AAAAAAAAAA"), QString::fromLatin1(c.code),
                                        QString::fromLatin1(c.number));
    // Seeded with junk so the checks prove GetAnswerKey overwrites both outputs, clearing the key
    // when there is none.
    QString key = QStringLiteral("junk");
    int version = -1;
    GetAnswerKey(ws, sheet, key, version);
    SCOPED_TRACE(std::string(c.code) + " mapping " + std::to_string(c.mapping));
    EXPECT_EQ(answerKeyIndex(ws, sheet), c.keyIndex);
    EXPECT_EQ(key, c.keyIndex ? ws.keys.AnswerKeys[c.keyIndex] : QString());
    EXPECT_EQ(version, c.version);
  }
}

// Without BuildAnskeys no versioned key exists, so even codes 000 and blank find none.
TEST_F(AnswerKeys, MappingOnWithoutBuiltKeysLeavesEverySheetWithoutKey) {
  standard(QStringLiteral("ABCDE"), 5);
  ws.options.Mapping = 3;
  for (const char* code : {"000", "   ", "111"})
    EXPECT_EQ(answerKeyIndex(ws, standardSheet(QStringLiteral("A"), QString::fromLatin1(code))), 0) << code;
}

TEST_F(AnswerKeys, QuestionMapTakesTheMasterAnswerOfTheMappedQuestion) {
  standard(QStringLiteral("ABCDEABCDA"), 10);
  shiftedQuestionMaps(10);
  ws.options.CustomQuestionMap.at(1, 2) = QStringLiteral("9");
  // Cells that name no question of this exam leave the answer blank.
  ws.options.CustomQuestionMap.at(2, 2) = QStringLiteral("0");
  ws.options.CustomQuestionMap.at(3, 2) = QStringLiteral("11");
  ws.options.CustomQuestionMap.at(4, 2) = QStringLiteral("x");
  ws.options.CustomQuestionMap.at(5, 2) = QStringLiteral("   ");
  ws.options.CustomQuestionMap.at(6, 2) = QStringLiteral(" 1.5");  // rounds half to even: 2
  ws.options.Mapping = 2;
  BuildAnskeys(ws, ws.options.CustomQuestionMap);

  const QString& key3 = ws.keys.AnswerKeys[3];
  EXPECT_EQ(key3.size(), 205);
  EXPECT_EQ(key3.left(25), QStringLiteral("999999999|   :222* [9999]"));
  EXPECT_EQ(answers(3, 10), QStringLiteral("D    BDAAB"));  // q7..10 ask master 9, 10, 1, 2
  // Key 2 follows the unchanged column 1, each question asking the next master question: B C D E A
  // B C D A A.
  EXPECT_EQ(answers(2, 10), QStringLiteral("BCDEABCDAA"));
  EXPECT_EQ(ws.keys.AnswerKeys[10].mid(14, 3), QStringLiteral("999"));
  EXPECT_EQ(ws.keys.AnswerKeys[10].mid(25, 180).trimmed().size(), 10);
}

// With every cell holding the same order, key 2 still equals the master. Clearing question 2 of
// column 4 blanks that answer in key 5.
TEST_F(AnswerKeys, ChoiceMapKeepsMasterAnswersAndBlanksEmptyCells) {
  standard(QStringLiteral("ABCDE"), 5);
  for (int k = 1; k <= 9; ++k)
    for (int q = 1; q <= 5; ++q) ws.options.CustomChoiceMap.at(q, k) = QStringLiteral("EDCBA");
  ws.options.CustomChoiceMap.at(2, 4).clear();
  ws.options.Mapping = 4;
  BuildAnskeys(ws, ws.options.CustomChoiceMap);
  EXPECT_EQ(answers(2, 5), QStringLiteral("ABCDE"));
  EXPECT_EQ(answers(5, 5), QStringLiteral("A CDE"));
}

// The map q to 4 - q reverses the three questions, and each extended answer is a 20-column block.
// So key 2's first 60 columns hold master blocks 3, 2, 1.
TEST_F(AnswerKeys, ExtendedKeysMoveWholeBlocks) {
  extended({QStringLiteral("AC"), QStringLiteral("T"), QStringLiteral("BD")}, 3);
  for (int k = 1; k <= 9; ++k)
    for (int q = 1; q <= 3; ++q) ws.options.CustomQuestionMap.at(q, k) = QString::number(4 - q);
  ws.options.Mapping = 2;
  BuildAnskeys(ws, ws.options.CustomQuestionMap);
  const QString& key = ws.keys.AnswerKeys[2];
  EXPECT_EQ(key.size(), 925);
  EXPECT_EQ(key.mid(25, 60), ExpandAlterans(QStringLiteral("BD")) + ExpandAlterans(QStringLiteral("T")) +
                                 ExpandAlterans(QStringLiteral("AC")));
}

// Only column 1 of the map is filled, so only code 111 is valid. A leading blank is accepted,
// while 1110 and 112 are not.
TEST_F(AnswerKeys, WholeEmptyMapGivesKeyWithoutAnswersAndInvalidCode) {
  standard(QStringLiteral("ABCDE"), 5);
  for (int q = 1; q <= 5; ++q) ws.options.CustomQuestionMap.at(q, 1) = QString::number(q);
  ws.options.Mapping = 2;
  BuildAnskeys(ws, ws.options.CustomQuestionMap);
  struct Case {
    const char* code;
    bool valid;
  } cases[] = {{"111", true},  {" 111", true}, {"222", false}, {"999", false},
               {"000", false}, {"", false},    {"112", false}, {"1110", false}};
  for (const Case& c : cases) EXPECT_EQ(ValidExamCode(ws, QString::fromLatin1(c.code)), c.valid) << c.code;
}

// A question within the count is off when its master answer is blank. Question 2 is off, and so is
// question 6, past the five given answers, while ? is not blank. Indices 0 and 7 lie outside 1 to
// 6 and stay 0.
TEST_F(AnswerKeys, OffQuestionsFollowBlankMasterAnswers) {
  standard(QStringLiteral("A C?E"), 6);
  BuildOffQues(ws);
  std::array<int, 8> expected{0, 0, 1, 0, 0, 0, 1, 0};
  for (int q = 0; q < 8; ++q) EXPECT_EQ(ws.keys.OffQuestions[q], expected[q]) << q;

  ws.keys.OffQuestions.fill(1);
  ws.options.QuestionCount = 0;
  BuildOffQues(ws);
  for (int v : ws.keys.OffQuestions) EXPECT_EQ(v, 0);

  extended({QStringLiteral("A"), QString(), QStringLiteral("T")}, 4);
  BuildOffQues(ws);
  EXPECT_EQ(ws.keys.OffQuestions[1], 0);
  EXPECT_EQ(ws.keys.OffQuestions[2], 1);
  EXPECT_EQ(ws.keys.OffQuestions[3], 0);
  EXPECT_EQ(ws.keys.OffQuestions[4], 1);
}

// Collapse keeps the capitals A to T in their order and drops everything else. Expand places each
// A to T letter found before the first '(' at its own column of a 20-column block, A first and T
// last, once each.
TEST(LetterLists, CollapseAndExpand) {
  struct Case {
    const char* text;
    const char* collapsed;
    const char* expanded;
  } cases[] = {
      {"ACD(0.5)", "ACD", "A CD                "},
      {"BDB(1)", "BDB", " B D                "},  // after the bracket no letter is spread
      {"abcTUZ9()", "T", "                   T"},
      {"DCA", "DCA", "A CD                "},
      {"", "", "                    "},
      {"(A)B", "AB", "                    "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollapseAlterans(QString::fromLatin1(c.text)), QString::fromLatin1(c.collapsed)) << c.text;
    EXPECT_EQ(ExpandAlterans(QString::fromLatin1(c.text)), QString::fromLatin1(c.expanded)) << c.text;
  }
}

TEST(PresetLetterOrders, ThirtySixDistinctOrdersOfFiveLettersThatNeverChange) {
  QSet<QString> seen;
  QString all;
  for (int i = 1; i <= 36; ++i) {
    const QString t = presetLetterOrder(i);
    QString sorted = t;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, QStringLiteral("ABCDE")) << i;
    seen.insert(t);
    all += t;
  }
  EXPECT_EQ(seen.size(), 36);
  EXPECT_TRUE(presetLetterOrder(0).isEmpty());
  EXPECT_TRUE(presetLetterOrder(37).isEmpty());
  // Saved maps depend on the table: any edit of it must fail here.
  EXPECT_EQ(all, QStringLiteral("EDBCABEDCADCEABDEBACBDECADAECBBEACDDCBEADABECCDBEABCDEAEADBC"
                                "CDAEBCDEABBCEADECDABDAEBCECABDCEDBABADECDEACBBDAECCABEDDEABC"
                                "EABCDBAECDBEDACEDBACDEBCADCAEBECDBAEDABCCEDABECBADBDEACCAEBD"));
}

// In these cases version k's first question asks master N - k * (N / 10), rounded down: 15 gives
// 14 to 6, and 40 gives 36 to 4.
TEST_F(AnswerKeys, PresetQuestionMapStartsEachVersionFurtherBack) {
  struct Case {
    int n;
    std::array<int, 9> starts;
  } cases[] = {{15, {14, 13, 12, 11, 10, 9, 8, 7, 6}},
               {40, {36, 32, 28, 24, 20, 16, 12, 8, 4}},
               {10, {9, 8, 7, 6, 5, 4, 3, 2, 1}}};
  for (const Case& c : cases) {
    standard(QStringLiteral("A"), c.n);
    generatePresetMap(ws, QStringLiteral("question"));
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(ws.options.PresetMap.at(1, k), QString::number(c.starts[k - 1]));
    // Each further question takes the next master question, N followed by 1,
    // written with a leading blank.
    for (int k = 1; k <= 9; ++k)
      for (int q = 2; q <= c.n; ++q)
        EXPECT_EQ(ws.options.PresetMap.at(q, k),
                  QLatin1Char(' ') + QString::number((c.starts[k - 1] - 1 + q - 1) % c.n + 1));
  }
  EXPECT_EQ(ws.options.PresetMap.at(2, 1), QStringLiteral(" 10"));
  // Row 11 was filled by the 40-question case, so generating for 10 questions clears old rows.
  EXPECT_TRUE(ws.options.PresetMap.at(11, 1).isEmpty());
}

// Rows 1 to 4 take table orders 1 to 32, eight per row. From row 5 on, columns 1 to 4 copy row q -
// 4's columns rot + 4, and columns 5 to 8 its columns rot. rot turns one step each row, so row 6
// column 1 copies row 2 column 6.
TEST_F(AnswerKeys, PresetChoiceMapFollowsTheTableAndItsRotation) {
  standard(QStringLiteral("A"), 41);
  generatePresetMap(ws, QStringLiteral("answer"));
  const MapTable& m = ws.options.PresetMap;
  for (int q = 1; q <= 4; ++q)
    for (int v = 1; v <= 8; ++v) EXPECT_EQ(m.at(q, v), presetLetterOrder(8 * (q - 1) + v));
  std::array<int, 4> rot{1, 2, 3, 4};
  for (int q = 5; q <= 41; ++q) {
    for (int c = 1; c <= 4; ++c) {
      EXPECT_EQ(m.at(q, c), m.at(q - 4, rot[c - 1] + 4)) << q << "," << c;
      EXPECT_EQ(m.at(q, c + 4), m.at(q - 4, rot[c - 1])) << q << "," << c;
    }
    std::rotate(rot.begin(), rot.begin() + 1, rot.end());
  }
  EXPECT_EQ(m.at(5, 1), m.at(1, 5));
  EXPECT_EQ(m.at(5, 5), m.at(1, 1));
  EXPECT_EQ(m.at(6, 1), m.at(2, 6));
  // Column 9 holds order 36 at rows 1 and 37 and order 1 at row 36.
  EXPECT_EQ(m.at(1, 9), presetLetterOrder(36));
  EXPECT_EQ(m.at(36, 9), presetLetterOrder(1));
  EXPECT_EQ(m.at(37, 9), presetLetterOrder(36));
}

// Extended answers have 20 letters, so each order repeats shifted into F to J, K to O and P to T:
// EDBCA gains JIGHF, ONLMK and TSQRP.
TEST_F(AnswerKeys, PresetChoiceMapLengthensOrdersInExtended) {
  extended({QStringLiteral("A")}, 12);
  generatePresetMap(ws, QStringLiteral("answer"));
  const MapTable& m = ws.options.PresetMap;
  EXPECT_EQ(presetLetterOrder(1), QStringLiteral("EDBCA"));
  EXPECT_EQ(m.at(1, 1), QStringLiteral("EDBCAJIGHFONLMKTSQRP"));
  EXPECT_EQ(m.at(1, 9), QStringLiteral("CAEBDHFJGIMKOLNRPTQS"));  // the last order, CAEBD
  EXPECT_EQ(m.at(5, 1), m.at(1, 5));
  EXPECT_EQ(m.at(5, 5), m.at(1, 1));
}

// Fewer than 10 questions, or a kind other than question or answer, clears the map and fills
// nothing.
TEST_F(AnswerKeys, PresetMapNeedsTenQuestionsAndAKnownKind) {
  standard(QStringLiteral("A"), 9);
  ws.options.PresetMap.at(1, 1) = QStringLiteral("old");
  generatePresetMap(ws, QStringLiteral("question"));
  EXPECT_TRUE(ws.options.PresetMap.at(1, 1).isEmpty());
  ws.options.QuestionCount = 12;
  generatePresetMap(ws, QStringLiteral("other"));
  EXPECT_TRUE(ws.options.PresetMap.at(1, 1).isEmpty());
}

}  // namespace
