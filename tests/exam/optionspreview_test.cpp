/*
 * Exercises the options preview that DisplayOptions_Click lays out in Grid1 inside Frame3. The
 * grid has a heading row and one row per question, and a column per option that gets filled only
 * while that option is in force. Each test sets a master key and options on the fixture's
 * workspace, runs the preview, and reads back cells, column widths and the frame and grid
 * placement. Setting GridMode to "printoptions" before the same click turns it into a print pass
 * instead. That pass shows nothing, returns the mode to "display", and leaves character widths in
 * OptionColWidths and OptionTableWidth.
 */
#include "exam/optionspreview.h"

#include "exam/answerkeys.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/optiontables.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/sheettext.h"
#include "support/tempfolder.h"

namespace {

class OptionsPreviewTest : public TempFolderTest {
 protected:
  // The order matters: the ports, menus, blank template and reset options come first. The fixed
  // 8200 by 6300 drawing area comes last, because the width and height checks of the frame are
  // derived from those two numbers.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    initOptionsMenus(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    ws.main.geometry.SheetDrawWidth = 8200;
    ws.main.geometry.SheetDrawHeight = 6300;
  }
  // The key goes in as version 1 and N is the length of the string. BuildOffQues runs only after N
  // is set, so a blank letter, such as the space in "A C", later shows as " off" in column 0.
  void setKey(const QString& answers) {
    ws.keys.AnswerKeys[1] = sheettext::masterKey(ws.options.format, answers);
    ws.options.QuestionCount = int(answers.size());
    BuildOffQues(ws);
  }
  // The mode has to be set before the click, or the click opens an ordinary preview.
  void printPass() {
    ws.common.GridMode = QStringLiteral("printoptions");
    DisplayOptions_Click(ws);
  }
  // The columns that have a width after the last pass.
  QList<int> usedColumns() {
    QList<int> cols;
    for (int c = 0; c < kOptionColumns; ++c)
      if (ws.grid.OptionColWidths[size_t(c)] > 0) cols << c;
    return cols;
  }
  // Row 0 holds the headings and row q holds question q.
  QString cell(int r, int c) { return GetGridCell(ws, r, c); }

  FakePorts fake;
  ExamWorkspace ws;
};

// With the options as reset, only the question, key and weight columns get a width.
TEST_F(OptionsPreviewTest, DefaultOptionsFillOnlyTheFirstThreeColumns) {
  setKey("ABC");
  DisplayOptions_Click(ws);
  EXPECT_EQ(ws.common.GridMode, "display");
  EXPECT_TRUE(ws.grid.Frame3.visible);
  EXPECT_FALSE(ws.menus[QStringLiteral("OptionsMenu")].enabled);
  EXPECT_FALSE(ws.grid.VScroll1.visible);
  EXPECT_FALSE(ws.grid.Text1.visible);
  EXPECT_EQ(ws.grid.gridBackground, (OptionGridEditor::Color{255, 255, 192}));
  EXPECT_EQ(usedColumns(), (QList<int>{0, 1, 2}));
  EXPECT_EQ(cell(0, 0), "Ques");
  EXPECT_EQ(cell(0, 8), "CCode111");
  EXPECT_EQ(cell(0, 25), "PCode999");
  EXPECT_EQ(cell(2, 0), " 2");
  EXPECT_EQ(cell(2, 1), "B");
  EXPECT_EQ(cell(2, 2), "1.0");
  EXPECT_EQ(cell(2, 3), "");
  // Question 2 shows its key letter B and a default weight of 1.0, while the custom weight column
  // stays blank.
  EXPECT_EQ(ws.grid.Label8.caption, " 3 Ques");

  // OK on the preview closes it and changes nothing else.
  ws.common.DatModified = ws.common.StatsStale = false;
  Command3_Click(ws);
  EXPECT_FALSE(ws.grid.Frame3.visible);
  EXPECT_TRUE(ws.menus[QStringLiteral("OptionsMenu")].enabled);
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_FALSE(ws.common.StatsStale);

  // Printing widths: the heading counts, plus two.
  ws.menus[QStringLiteral("OptionsMenu")].enabled = true;
  // The print pass runs with the frame closed and leaves the menu as it found it.
  printPass();
  EXPECT_FALSE(ws.grid.Frame3.visible);
  EXPECT_TRUE(ws.menus[QStringLiteral("OptionsMenu")].enabled);
  EXPECT_EQ(ws.common.GridMode, "display");
  // Each width is the heading's character count plus two, for example "Ques" has 4 + 2 = 6. The
  // table width is their sum: 6 + 5 + 10 = 21.
  EXPECT_EQ(ws.grid.OptionColWidths[0], 6);
  EXPECT_EQ(ws.grid.OptionColWidths[1], 5);
  EXPECT_EQ(ws.grid.OptionColWidths[2], 10);
  EXPECT_EQ(ws.grid.OptionTableWidth, 21);
}

TEST_F(OptionsPreviewTest, QuestionTagsAndLongNumbersWidenColumnZero) {
  setKey("A C");
  ws.options.BonusQuestions = 2;
  ws.options.BonusMarks[1] = "bonus";
  ws.options.BonusMarks[2] = "bonus";  // also unkeyed: only " off" shows
  DisplayOptions_Click(ws);
  // " 1 bonus" has 8 characters, so column 0 becomes 8 wide on screen, at 110 per character, and 8
  // + 2 = 10 wide for print.
  EXPECT_EQ(cell(1, 0), " 1 bonus");
  EXPECT_EQ(cell(2, 0), " 2 off");
  EXPECT_EQ(cell(3, 0), " 3");
  EXPECT_EQ(ws.grid.OptionColWidths[0], 8);
  EXPECT_EQ(ws.grid.Grid1.colWidths[0], 8 * 110);
  printPass();
  EXPECT_EQ(ws.grid.OptionColWidths[0], 10);

  ws.options.BonusQuestions = 1;  // tags stay, but are not in force
  DisplayOptions_Click(ws);
  EXPECT_EQ(cell(1, 0), " 1");
}

// Each option that is set to its custom value fills its own column. Column 3 holds the custom
// weights, column 5 holds alternate slot 2, and column 8 holds the custom question map of code 1.
TEST_F(OptionsPreviewTest, OptionsInForceFillTheirColumns) {
  setKey("ABCDEABCDEABCDE");
  ws.options.Weights = 2;
  ws.options.CustomWeightValues[1] = 0.5f;
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[1][2] = "C(0.5)";
  ws.options.Mapping = 2;
  ws.options.CustomQuestionMap.at(1, 1) = "12";
  ws.options.CustomChoiceMap.at(1, 1) = "EDCBA";
  generatePresetMap(ws, "question");
  DisplayOptions_Click(ws);
  // With custom weights in force, the default weight column is left blank.
  EXPECT_EQ(cell(1, 2), "");
  EXPECT_EQ(cell(1, 3), " .5");
  EXPECT_EQ(cell(1, 5), "C(0.5)");
  EXPECT_EQ(cell(1, 8), " 12");
  EXPECT_EQ(cell(2, 8), "");
  EXPECT_EQ(cell(1, 17), "");  // the preset map is not in force
  EXPECT_EQ(usedColumns(), (QList<int>{0, 1, 3, 5, 8}));
}

// Mapping 3 shows the stored preset map in column 17. Mapping 4 shows the choice map instead,
// where code 3's order for question 2 lands in column 10.
TEST_F(OptionsPreviewTest, PresetAndChoiceMapsShowAsStored) {
  setKey("ABCDEABCDEABCDE");
  ws.options.Mapping = 3;
  generatePresetMap(ws, "question");
  DisplayOptions_Click(ws);
  EXPECT_EQ(cell(1, 17), " 14");
  EXPECT_EQ(cell(2, 17), " 15");
  EXPECT_EQ(cell(1, 8), "");

  ws.options.Mapping = 4;
  ws.options.CustomChoiceMap.at(2, 3) = "EDCBA";
  DisplayOptions_Click(ws);
  EXPECT_EQ(cell(2, 10), "EDCBA");
  EXPECT_EQ(cell(1, 17), "");
}

// The Extended key is built by hand from the blank template: the student number goes over the
// first 9 characters, and a 20-character answer field starting at offset 25 holds the expanded
// "BD".
TEST_F(OptionsPreviewTest, ExtendedChoiceOrdersMakeWideColumns) {
  ws.options.format = SheetFormat::Extended;
  RebuildBlankSheetTemplate(ws);
  QString key = BlankSheetTemplateFor(ws.options.format);
  key.replace(0, 9, kKeyStudentNumber);
  key.replace(25, 20, ExpandAlterans("BD"));
  ws.keys.AnswerKeys[1] = key;
  ws.options.QuestionCount = 2;
  ws.options.Mapping = 4;
  ws.options.CustomChoiceMap.at(1, 1) = "TSRQPONMLKJIHGFEDCBA";
  DisplayOptions_Click(ws);
  EXPECT_EQ(cell(1, 1), "BD");
  EXPECT_EQ(cell(2, 1), "");
  EXPECT_EQ(cell(1, 8), "TSRQPONMLKJIHGFEDCBA");
  // A 20-letter choice order makes column 8 20 × 110 wide.
  EXPECT_EQ(ws.grid.Grid1.colWidths[8], 20 * 110);
}

// Slot 1's six characters give 6 × 110 = 660. The grid is 250 narrower than the drawing width, and
// the frame is 1350 wider than the grid.
TEST_F(OptionsPreviewTest, ScreenWidthsAndFrameSize) {
  setKey("AB");
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[1][1] = "B(0.5)";  // 6 characters
  ws.options.AlternateAnswers[1][2] = "C(0.5";   // 5 characters
  DisplayOptions_Click(ws);
  EXPECT_EQ(ws.grid.Grid1.colWidths[4], 660);
  EXPECT_EQ(ws.grid.Grid1.colWidths[5], 800);
  EXPECT_EQ(ws.grid.gridPlace.width, 8200 - 250);
  EXPECT_EQ(ws.grid.framePlace.width, 8200 - 250 + 1350);
  // Few questions: the frame fits them; many: it takes the picture's height.
  EXPECT_EQ(ws.grid.framePlace.height, 2 * 305 + 1195);
  // With N = 2, the frame is 2 × 305 + 1195 = 1805 high and the grid is 400 less, 1405.
  EXPECT_EQ(ws.grid.gridPlace.height, 2 * 305 + 1195 - 400);
  // With 40 rows, 40 × 305 + 1195 would pass the 6300-high drawing, so the frame stops at 6100 and
  // both scroll bars appear.
  ws.options.QuestionCount = 40;
  DisplayOptions_Click(ws);
  EXPECT_EQ(ws.grid.framePlace.height, 6100);
  EXPECT_TRUE(gridVScrollShown(ws.grid));
  EXPECT_TRUE(gridHScrollShown(ws.grid));
}

// With N = 0, only the heading row remains. The frame is the bare 1195, and column 0 is 2 wide on
// screen but 6 for print, which is then the whole table width.
TEST_F(OptionsPreviewTest, NoQuestionsShowsTheHeadingsOnly) {
  DisplayOptions_Click(ws);
  EXPECT_EQ(ws.grid.Grid1.rows, 1);
  EXPECT_EQ(cell(0, 3), "Cus Wght");
  EXPECT_EQ(ws.grid.framePlace.height, 1195);
  EXPECT_EQ(ws.grid.OptionColWidths[0], 2);
  printPass();
  EXPECT_EQ(ws.grid.OptionColWidths[0], 6);
  EXPECT_EQ(ws.grid.OptionTableWidth, 6);
}

// The print pass first closes the open weights table's edit box, then rebuilds the grid with the
// preview headings.
TEST_F(OptionsPreviewTest, PrintPassOverAnOpenTableEndsItsEditing) {
  setKey("ABC");
  Weights2_Click(ws);
  ASSERT_TRUE(ws.grid.Text1.visible);
  printPass();
  EXPECT_EQ(ws.common.GridMode, "display");
  EXPECT_FALSE(ws.grid.Text1.visible);
  EXPECT_FALSE(ws.grid.GridEditOn);
  EXPECT_EQ(cell(0, 0), "Ques");
}

}  // namespace
