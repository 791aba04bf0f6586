/*
 * Tests the option tables opened from the options menus: custom weights, alternate answers, bonus
 * questions, and the question, choice and preset maps. An opener checks its preconditions, sets
 * GridMode and shows Frame3 with Grid1 and the Text1 edit box. Text1_Change checks each typed cell
 * and either stores it straight into ws.options or leaves it blank. Command3_Click is OK: it
 * checks the whole table, settles the menu checks, sets DatModified and StatsStale, builds version
 * answer keys for the maps, and reports problems through the fake prompter. The fixture counts the
 * display hooks, so tests can see which view OK redraws.
 */
#include "exam/optiontables.h"

#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/datloader.h"
#include "exam/optiongrid.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/sheettext.h"
#include "support/tempfolder.h"

namespace {

class OptionTablesTest : public TempFolderTest {
 protected:
  // The hooks are swapped for counters, and the flags and counters are cleared after OPTreset, so
  // each test sees only what its own calls change.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    ws.hooks.DisplayExamStats = [this] { ++analysisRuns; };
    ws.hooks.DisplaySheet = [this] { ++sheetDraws; };
    ws.hooks.StudentInfo = [this] { ++scoreBoxes; };
    initOptionsMenus(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    ws.common.DatModified = false;
    ws.common.StatsStale = false;
    analysisRuns = sheetDraws = scoreBoxes = 0;
  }
  // A master key answering question q with the letter of `answers` at q - 1
  // (Standard), or with the letters of the word at q - 1 (Extended).
  void setKey(const QString& answers) {
    ws.keys.AnswerKeys[1] = sheettext::masterKey(ws.options.format, answers);
    ws.options.QuestionCount = int(answers.size());
  }
  // The format is switched and the template is rebuilt before the key is made, so the key uses the
  // Extended layout.
  void setExtendedKey(const QStringList& answers) {
    ws.options.format = SheetFormat::Extended;
    RebuildBlankSheetTemplate(ws);
    ws.keys.AnswerKeys[1] = sheettext::extendedMasterKey(answers);
    ws.options.QuestionCount = int(answers.size());
  }
  // The box over cell (q, col) as the user would reach it.
  void editCell(int q, int col) {
    setVScroll1Value(ws, q);
    Grid1_Click(ws, q, col);
  }
  // A cell is stored as soon as it is typed, so tests read ws.options without pressing OK.
  void enter(int q, int col, const QString& text) {
    editCell(q, col);
    Text1_Change(ws, text);
  }
  // This returns an empty string when no message has been shown.
  QString lastMessage() {
    return fake.prompter.messages.isEmpty() ? QString() : fake.prompter.messages.last();
  }
  bool checked(const QString& name) { return ws.menus.checked(name); }

  FakePorts fake;
  ExamWorkspace ws;
  int analysisRuns = 0, sheetDraws = 0, scoreBoxes = 0;
};

// Slot s of question q is in grid column s + 1. A refused entry leaves the stored value, the edit
// box and the cell all empty.
TEST_F(OptionTablesTest, StandardAlternates) {
  setKey("ABCDE");
  Alternates2_Click(ws);
  // This preset alternate makes "D(2)" in slot 1 of question 2 clash with slot 3's first letter.
  ws.options.AlternateAnswers[2][3] = "D(1)";
  struct Case {
    int q, slot;
    const char* typed;
    const char* stored;
  } cases[] = {
      {1, 1, "B", "B()"},
      {1, 1, "B()", "B()"},
      {1, 1, "B(0.5)", "B(0.5)"},
      {1, 1, "B(0.5.5)", ""},  // a second point
      {1, 1, "A(1)", ""},      // the key's own answer
      {2, 1, "D(2)", ""},      // the first letter of another alternate
      {2, 1, "E(2)", "E(2)"},
      {1, 1, "F(1)", ""},  // no choice of the Standard format
      {1, 1, "B(", ""},
      {1, 1, "B)1", ""},
      {1, 1, "B(1,5)", ""},  // a comma never reaches a saved block
      {1, 1, "", ""},
  };
  // The cases run in order against one table, so each entry replaces the one before it in the same
  // slot.
  for (const Case& c : cases) {
    enter(c.q, c.slot + 1, c.typed);
    EXPECT_EQ(ws.options.AlternateAnswers[size_t(c.q)][size_t(c.slot)], c.stored) << c.typed;
    EXPECT_EQ(ws.grid.Text1.text, c.stored) << c.typed;
    EXPECT_EQ(ws.grid.Grid1.cell(c.q, c.slot + 1), c.stored) << c.typed;
  }
  // A single letter leaves the caret between the brackets.
  enter(1, 2, "C");
  // Caret 2 is just after "C(".
  EXPECT_EQ(ws.grid.Text1.caret, 2);
}

// Cases run in sequence, so slot 1 of question 1 holds "AC(1)" when the later slot 2 and slot 3
// cases run. Letters are sorted, for example "CBA(.5)" is stored as "ABC(.5)". "T" is accepted but
// "U(1)" is refused.
TEST_F(OptionTablesTest, ExtendedAlternatesAreKeptInLetterOrder) {
  setExtendedKey({"AB", "C"});
  Alternates2_Click(ws);
  struct Case {
    int q, slot;
    const char* typed;
    const char* stored;
  } cases[] = {
      {1, 1, "CA(1)", "AC(1)"}, {1, 2, "AC(0.5)", ""},  // the same letters as slot 1
      {1, 2, "BA(2)", ""},                              // the key's answer
      {1, 2, "T", "T()"},       {1, 3, "AT", ""},       // letters without a weight bracket
      {1, 3, "A(x)", ""},       {1, 3, "U(1)", ""},    {1, 3, "D(1),E", ""}, {2, 1, "CBA(.5)", "ABC(.5)"},
  };
  for (const Case& c : cases) {
    enter(c.q, c.slot + 1, c.typed);
    EXPECT_EQ(ws.options.AlternateAnswers[size_t(c.q)][size_t(c.slot)], c.stored) << c.typed;
  }
}

// Column 1 shows the key's answer with its weight. Unkeyed question 3 shows " (1)".
TEST_F(OptionTablesTest, AlternatesTableShowsTheKeyWithItsWeight) {
  setKey("AB C");
  ws.options.CustomWeightValues[2] = 1.5f;
  ws.options.AlternateAnswers[2][1] = "C(0.5)";
  Alternates2_Click(ws);
  EXPECT_EQ(ws.grid.Grid1.cell(1, 1), "A(1)");
  EXPECT_EQ(ws.grid.Grid1.cell(3, 1), " (1)");
  EXPECT_EQ(ws.grid.Grid1.cell(2, 2), "C(0.5)");
  EXPECT_EQ(ws.grid.Grid1.cell(0, 5), "Alt(wght)");
  // The custom weight 1.5 shows only after Weights is set to 2 and the table is reopened.
  Command3_Click(ws);

  ws.options.Weights = 2;
  Alternates2_Click(ws);
  EXPECT_EQ(ws.grid.Grid1.cell(2, 1), "B(1.5)");
}

// On OK, entries typed in slots 3 and 4 move down to slots 1 and 2. "B()" has no weight, so
// question 1 is counted in the zero-weight warning.
TEST_F(OptionTablesTest, AlternatesOkPacksAndCountsUnweighted) {
  setKey("ABCDE");
  Alternates2_Click(ws);
  enter(1, 4, "B");  // B(): no weight
  enter(1, 5, "C(0.5)");
  enter(2, 3, "A(1)");
  Command3_Click(ws);
  const auto& alt = ws.options.AlternateAnswers;
  EXPECT_EQ(alt[1][1], "B()");
  EXPECT_EQ(alt[1][2], "C(0.5)");
  EXPECT_EQ(alt[1][3], "");
  EXPECT_EQ(alt[2][1], "A(1)");
  EXPECT_EQ(lastMessage(), "Warning 1 Alternate answer question(s) have zero weight");
  EXPECT_TRUE(checked("Alternates_2"));
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.common.StatsStale);
  EXPECT_EQ(ws.common.GridMode, "");

  // With every slot empty the option goes off.
  Alternates2_Click(ws);
  // After packing, slots 1 and 2 hold every entry, so clearing columns 2 and 3 empties the table.
  for (int q = 1; q <= 2; ++q)
    for (int c = 2; c <= 3; ++c) enter(q, c, "");
  Command3_Click(ws);
  EXPECT_EQ(lastMessage(), "No Alternates Entered?\r\nCustom Alternates is turned off");
  EXPECT_TRUE(checked("Alternates_1"));
  EXPECT_EQ(ws.options.Alternates, 1);
}

// Three questions still have weight 0 at OK and are reset to 1.0. The perfect score becomes 1 +
// 2.5 + 1 + 1 = 5.5, and the score box is redrawn once.
TEST_F(OptionTablesTest, WeightsOkResetsZeroWeights) {
  setKey("ABCD");
  ws.options.CustomWeightValues.fill(0.0f);
  ws.main.view = 0;
  Weights2_Click(ws);
  EXPECT_EQ(ws.grid.Grid1.cell(2, 1), " 0");
  enter(2, 1, "2.5");
  // An entry too large for a float is refused and the cell stays 0.
  enter(4, 1, "99999999999999999999999999999999999999999");  // beyond a single-precision weight
  EXPECT_EQ(ws.grid.Grid1.cell(4, 1), "");
  EXPECT_FLOAT_EQ(ws.options.CustomWeightValues[4], 0.0f);
  Command3_Click(ws);
  EXPECT_EQ(lastMessage(), "Warning 3 questions with zero weight reset to 1.0");
  EXPECT_FLOAT_EQ(ws.options.MarkWeights[1], 1.0f);
  EXPECT_FLOAT_EQ(ws.options.MarkWeights[2], 2.5f);
  EXPECT_FLOAT_EQ(ws.options.CustomWeightValues[3], 1.0f);
  EXPECT_FLOAT_EQ(ws.score.PerfectScore, 5.5f);
  EXPECT_TRUE(checked("Weights_2"));
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(scoreBoxes, 1);
}

// DATreset closes the table without OK. The 3 typed for question 2 stays in the table's values, so
// MarkWeights keeps 1.0 and Weights_1 stays checked.
TEST_F(OptionTablesTest, ClosingTheFileClosesAnOpenTableUncommitted) {
  setKey("ABCD");
  Weights2_Click(ws);
  ASSERT_TRUE(ws.grid.Frame3.visible);
  enter(2, 1, "3");
  DATreset(ws);
  EXPECT_FALSE(ws.grid.Frame3.visible);
  EXPECT_TRUE(ws.menus[QStringLiteral("OptionsMenu")].enabled);
  EXPECT_TRUE(checked("Weights_1"));
  EXPECT_FLOAT_EQ(ws.options.MarkWeights[2], 1.0f);
}

// After the table opens, Text1 edits cell (1,1). With N = 40, "45" and "4,5" are refused, and both
// the box and the map keep the last accepted "4".
TEST_F(OptionTablesTest, QuestionMapEntryRefusesNumbersAboveN) {
  setKey(QString(40, QLatin1Char('A')));
  MappingTable_Click(ws, 2);
  EXPECT_EQ(ws.common.GridMode, "mappings");
  EXPECT_EQ(ws.grid.Grid1.cell(0, 0), "Key 000");
  EXPECT_EQ(ws.grid.Grid1.cell(0, 9), "Code999");
  Text1_Change(ws, "4");
  Text1_Change(ws, "45");
  EXPECT_EQ(ws.grid.Text1.text, "4");
  EXPECT_EQ(ws.options.CustomQuestionMap.at(1, 1), "4");
  Text1_Change(ws, "4,5");
  EXPECT_EQ(ws.options.CustomQuestionMap.at(1, 1), "4");
}

// Map column 2 belongs to code 222 and version key 3. The new question i takes the old question
// perm[i]: 3, 1, 4, 2 gives C, A, D, B, so the answer field from offset 26 reads "CADB".
TEST_F(OptionTablesTest, QuestionMapOkChecksEachCode) {
  setKey("ABCD");
  const char* perm[] = {"3", "1", "4", "2"};
  MappingTable_Click(ws, 2);
  for (int q = 1; q <= 4; ++q) enter(q, 2, perm[q - 1]);
  Command3_Click(ws);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_EQ(ws.options.Mapping, 2);
  EXPECT_EQ(col(ws.keys.AnswerKeys[3], 26, 4), "CADB");
  EXPECT_EQ(col(ws.keys.AnswerKeys[3], 15, 3), "222");
  EXPECT_TRUE(ws.common.DatModified);

  // One cell left empty: the code is not mapped correctly, mapping goes off
  // and no key is built from the broken map.
  MappingTable_Click(ws, 2);
  enter(3, 2, "");
  Command3_Click(ws);
  EXPECT_EQ(lastMessage(),
            "Exam Code 222 is not mapped correctly\r\nCustom Mapping is turned off until it is correct");
  EXPECT_EQ(ws.options.Mapping, 1);
  EXPECT_TRUE(checked("Mapping_1"));
  EXPECT_FALSE(checked("Mapping_2"));
  EXPECT_TRUE(ws.keys.AnswerKeys[3].isEmpty());
  EXPECT_EQ(ws.options.CustomQuestionMap.at(1, 2), "3");  // kept as entered

  for (const char* bad : {"1", "5", "0"}) {  // a repeat, above N, a zero among numbers
    MappingTable_Click(ws, 2);
    enter(3, 2, "4");
    ws.options.CustomQuestionMap.at(4, 2) = bad;
    Command3_Click(ws);
    EXPECT_EQ(ws.options.Mapping, 1) << bad;
  }

  // Clearing every row of column 2 leaves the map empty, so OK gives the "not entered" message
  // instead of a per-code one.
  for (int q = 1; q <= 180; ++q) ws.options.CustomQuestionMap.at(q, 2).clear();
  MappingTable_Click(ws, 2);
  Command3_Click(ws);
  EXPECT_EQ(lastMessage(), "Exam Code Mapping Not Entered?\r\nCustom Mapping is turned off");
  EXPECT_EQ(ws.options.Mapping, 1);
}

// In the choices table, column 1 is code 1 and builds version key 2. Code 3 has no orders, so its
// key gets a blank answer field.
TEST_F(OptionTablesTest, ChoicesMapOkReportsTheFirstWrongCode) {
  setKey("ABC");
  MappingTable_Click(ws, 4);
  EXPECT_EQ(ws.common.GridMode, "choices");
  const char* orders[] = {"EDCBA", "BCDEA", "ABCDE"};
  for (int q = 1; q <= 3; ++q) enter(q, 1, orders[q - 1]);
  // The edit box is still on (3,1), so the refused "ABCDA" leaves "ABCDE" there.
  Text1_Change(ws, "ABCDA");  // a repeated letter is not taken
  EXPECT_EQ(ws.options.CustomChoiceMap.at(3, 1), "ABCDE");
  Command3_Click(ws);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_EQ(ws.options.Mapping, 4);
  EXPECT_EQ(col(ws.keys.AnswerKeys[2], 26, 3), "ABC");
  EXPECT_EQ(col(ws.keys.AnswerKeys[3], 26, 3), "   ");  // an unmapped code

  MappingTable_Click(ws, 4);
  enter(1, 2, "EDCBA");
  // "ABCD" lacks a letter and is refused, which leaves code 222 incomplete. Its key is cleared and
  // mapping goes back to 1.
  enter(2, 2, "ABCD");
  Command3_Click(ws);
  EXPECT_EQ(lastMessage(),
            "Exam Code 222 is not mapped correctly\r\nMapping is turned off until it is correct");
  EXPECT_EQ(ws.options.Mapping, 1);
  EXPECT_TRUE(ws.keys.AnswerKeys[2].isEmpty());

  MapTable empty;
  ws.options.CustomChoiceMap = empty;
  MappingTable_Click(ws, 4);
  Command3_Click(ws);
  EXPECT_EQ(lastMessage(), "Choice Mapping Not Entered?\r\nMapping is turned off");
}

// A Standard order must use A to E once each, in capitals. An Extended order must use all twenty
// letters A to T once each.
TEST_F(OptionTablesTest, ChoiceChecker) {
  setKey("A");
  EXPECT_TRUE(ChoiceChecker(ws, "CABED"));
  for (const char* bad : {"ABCD", "ABCDD", "abcde", "ABCDEF", ""})
    EXPECT_FALSE(ChoiceChecker(ws, bad)) << bad;
  ws.options.format = SheetFormat::Extended;
  EXPECT_FALSE(ChoiceChecker(ws, "ABCDE"));
  EXPECT_TRUE(ChoiceChecker(ws, "TSRQPONMLKJIHGFEDCBA"));
}

TEST_F(OptionTablesTest, PresetOkBuildsTheKeys) {
  setKey("ABCDEABCDEABCDE");
  // Opening the preset table checks Mapping_3 at once, but the keys wait for OK.
  MappingTable_Click(ws, 3);
  EXPECT_TRUE(checked("Mapping_3"));
  EXPECT_TRUE(ws.keys.AnswerKeys[2].isEmpty());  // only OK builds them
  Command3_Click(ws);
  // Version 1 starts at question 14: 14, 15, 1, ...
  EXPECT_EQ(col(ws.keys.AnswerKeys[2], 26, 3), "DEA");
  EXPECT_TRUE(ws.common.StatsStale);
}

// A click on the edit box toggles question 2 as a bonus. With one of three questions as bonus, the
// perfect score is 2. A second toggle leaves none selected, and OK turns bonus off.
TEST_F(OptionTablesTest, BonusOkSetsTheCaptionOrTurnsBonusOff) {
  setKey("ABC");
  ws.main.view = 2;
  BonusQuestions2_Click(ws);
  editCell(2, 1);
  Text1_Click(ws);
  Command3_Click(ws);
  EXPECT_EQ(ws.menus[QStringLiteral("BonusQuestions_2")].caption, "Bonus Questions 1");
  EXPECT_FLOAT_EQ(ws.score.PerfectScore, 2.0f);
  EXPECT_EQ(scoreBoxes, 1);

  BonusQuestions2_Click(ws);
  editCell(2, 1);
  Text1_Click(ws);
  Command3_Click(ws);
  EXPECT_EQ(lastMessage(), "No Bonus Questions Selected?\r\nBonus Questions Turned Off");
  EXPECT_TRUE(checked("BonusQuestions_1"));
  EXPECT_EQ(ws.menus[QStringLiteral("BonusQuestions_2")].caption, "Bonus Questions");
  EXPECT_TRUE(ws.common.DatModified);
}

// Without a key or N, each opener shows one message and stays closed.
TEST_F(OptionTablesTest, OpenersCheckTheirPreconditions) {
  Weights2_Click(ws);
  EXPECT_EQ(lastMessage(), "Master Answer Key must exist first");
  Alternates2_Click(ws);
  BonusQuestions2_Click(ws);
  EXPECT_EQ(fake.prompter.messages.size(), 3);
  EXPECT_FALSE(ws.grid.Frame3.visible);
  EXPECT_TRUE(checked("Weights_1"));

  // Bonus questions need N only; the weights need the key as well.
  ws.options.QuestionCount = 3;
  Weights2_Click(ws);
  EXPECT_FALSE(ws.grid.Frame3.visible);
  BonusQuestions2_Click(ws);
  EXPECT_TRUE(ws.grid.Frame3.visible);
  Command3_Click(ws);

  setKey("ABCDE");
  // Preset needs N of at least 10, so with N = 5 it refuses and leaves Mapping_1 checked.
  MappingTable_Click(ws, 5);
  EXPECT_EQ(lastMessage(), "Presetting is restricted to 10 or more questions");
  EXPECT_TRUE(checked("Mapping_1"));

  // Without a number of questions the mapping asks for it first.
  ws.options.QuestionCount = 0;
  fake.prompter.inputCancel();
  MappingTable_Click(ws, 2);
  EXPECT_TRUE(fake.prompter.transcript.last().startsWith("INPUT"));
  EXPECT_FALSE(ws.grid.Frame3.visible);
  fake.prompter.input("5");
  MappingTable_Click(ws, 2);
  EXPECT_EQ(ws.common.GridMode, "mappings");
  EXPECT_EQ(ws.grid.VScroll1.max, 5);
  // Opening leaves the flags to OK.
  ws.common.DatModified = false;
  ws.common.StatsStale = false;
  MappingTable_Click(ws, 2);
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_FALSE(ws.common.StatsStale);
}

// With sheets loaded and view 0, OK redraws the sheet through DisplaySheet. In view 1, it reruns
// DisplayExamStats even though nothing was typed.
TEST_F(OptionTablesTest, AlternatesOkRedrawsTheSheetView) {
  setKey("AB");
  ws.sheets.SheetCount = 2;
  ws.main.view = 0;
  Alternates2_Click(ws);
  enter(1, 2, "B(1)");
  Command3_Click(ws);
  EXPECT_EQ(sheetDraws, 1);
  ws.main.view = 1;
  Alternates2_Click(ws);
  Command3_Click(ws);
  EXPECT_EQ(analysisRuns, 1);
}

}  // namespace
