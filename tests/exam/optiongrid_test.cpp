/*
 * Tests the option grid editor: a frame whose grid cells are edited through one floating text box,
 * opened by the Weights, Alternates, Mapping-table and Bonus commands and closed by Command3.
 * Before each test the fixture wires the workspace to fake ports, builds the menus and the blank
 * sheet template, and resets the options. setKey then writes a master key so the grid has question
 * rows. typeChar drives the box as a user would: Text1_KeyPress decides which character gets
 * through, and Text1_Change receives the whole new text. This lets the tests check filtering and
 * storage together.
 */
#include "exam/optiongrid.h"

#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/optiontables.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

class OptionGridTest : public TempFolderTest {
 protected:
  // Ports are attached before the menus and template are built, and OPTreset comes last so every
  // test starts from default options.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    initOptionsMenus(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
  }
  // A master key answering the first n questions with A (Standard) or with
  // A and C (Extended).
  void setKey(int n) {
    // Standard keys hold one character per question from offset 25. Extended keys hold a
    // 20-character block per question from offset 25, with A at the block's first place and C at
    // its third; for q = 2 that is offsets 45 and 47.
    QString key = BlankSheetTemplateFor(ws.options.format);
    key.replace(0, 9, kKeyStudentNumber);
    for (int q = 1; q <= n; ++q) {
      if (ws.options.standard()) {
        key[24 + q] = QLatin1Char('A');
      } else {
        key[25 + 20 * (q - 1)] = QLatin1Char('A');
        key[27 + 20 * (q - 1)] = QLatin1Char('C');
      }
    }
    // Slot 1 is the master key that the grid reads its question rows from.
    ws.keys.AnswerKeys[1] = key;
    ws.options.QuestionCount = n;
  }
  void useExtended() {
    ws.options.format = SheetFormat::Extended;
    RebuildBlankSheetTemplate(ws);
  }
  // Types one character as the box's key filter lets it through.
  void typeChar(QChar c) {
    // A null result means the filter swallowed the key, so the box text stays unchanged.
    const QChar entered = Text1_KeyPress(ws, c);
    if (entered.isNull()) return;
    OptionGridEditor& g = ws.grid;
    QString t = g.Text1.text;
    // Character 8 is backspace: it drops the last character instead of being appended.
    if (entered == QChar(8)) {
      if (!t.isEmpty()) t.chop(1);
    } else {
      t += entered;
    }
    // The handler gets the full new text, as a text box reports a change, not just the typed key.
    Text1_Change(ws, t);
  }
  void type(const QString& s) {
    for (QChar c : s) typeChar(c);
  }
  // Empties the box straight through the change handler, without passing the key filter.
  void clearBox() { Text1_Change(ws, QString()); }
  OptionGridEditor& g() { return ws.grid; }

  FakePorts fake;
  ExamWorkspace ws;
};

// With 12 questions the grid has a heading row plus 12 rows and one visible question row. The
// expected places read as a grid left of 960, an 800-wide fixed column half of the 1600 grid
// width, and a 10 margin.
TEST_F(OptionGridTest, NarrowLayoutShowsOneQuestionRowAndDisablesTheOptionsMenu) {
  setKey(12);
  Weights2_Click(ws);
  EXPECT_TRUE(g().Frame3.visible);
  EXPECT_FALSE(ws.menus[QStringLiteral("OptionsMenu")].enabled);
  EXPECT_EQ(g().Grid1.rows, 13);
  EXPECT_EQ(g().Grid1.cols, 2);
  EXPECT_EQ(g().gridPlace.width, 1600);
  EXPECT_EQ(g().gridPlace.height, 600);
  EXPECT_EQ(g().framePlace.width, 2950);
  EXPECT_EQ(g().framePlace.height, 1095);
  EXPECT_EQ(g().VScroll1.place.left, 960 + 1600 + 10);
  EXPECT_EQ(g().VScroll1.max, 12);
  EXPECT_FALSE(g().hScrollBar);
  EXPECT_EQ(g().Grid1.cell(0, 0), "Question");
  EXPECT_EQ(g().Grid1.cell(7, 0), " 7");
  EXPECT_EQ(g().Label8.caption, " 12 Ques");
  // The box floats over cell (1, 1): after the fixed column and the heading row.
  EXPECT_TRUE(g().Text1.visible);
  EXPECT_EQ(g().Text1.place.left, 960 + 800 + 10);
  EXPECT_EQ(g().Text1.place.top, 240 + 300 + 10);
  EXPECT_EQ(g().Text1.place.width, 770);
  EXPECT_EQ(g().Text1.place.height, 260);
  EXPECT_EQ(g().Text1.caret, 0);
}

// Mapping item 4 forces the wide layout even for the weights table: a 6600-wide grid with a
// 2200-wide fixed column and a horizontal scroll bar.
TEST_F(OptionGridTest, ExtendedWithChoicesMappingLaysEvenTheWeightsOutWide) {
  useExtended();
  setKey(12);
  ws.options.Mapping = 4;
  Weights2_Click(ws);
  EXPECT_TRUE(g().wide);
  EXPECT_EQ(g().gridPlace.width, 6600);
  EXPECT_EQ(g().gridPlace.height, 850);
  EXPECT_EQ(g().framePlace.height, 1395);
  EXPECT_EQ(g().Grid1.colWidths[0], 2200);
  EXPECT_TRUE(g().hScrollBar);

  // A choices table: the horizontal scroll bar is there; a click on the
  // half-shown column scrolls it into view and the box follows.
  MappingTable_Click(ws, 4);
  EXPECT_TRUE(gridHScrollShown(g()));
  // Column 3 is only half shown, so leftCol moves to 2. The box then sits at 960 + 2200 fixed +
  // 2200 for column 2 + 10.
  Grid1_Click(ws, 1, 3);
  EXPECT_EQ(g().GridCol, 3);
  EXPECT_EQ(g().leftCol, 2);
  EXPECT_EQ(g().Text1.place.left, 960 + 2200 + 2200 + 10);
  // Scrolling the cell out of view takes the box away.
  Grid1_Scroll(ws, 1, 5);
  EXPECT_FALSE(g().Text1.visible);
}

// Up on the first question is still taken but stays on row 1. Down, Return and Enter move one row
// and stop at the last question, row 3. With one visible row, topRow follows GridRow.
TEST_F(OptionGridTest, ArrowsAndEnterMoveBetweenQuestionsAndStopAtTheEnds) {
  setKey(3);
  Weights2_Click(ws);
  EXPECT_TRUE(Text1_KeyDown(ws, Qt::Key_Up, 0));
  EXPECT_EQ(g().VScroll1.value, 1);
  EXPECT_EQ(g().GridRow, 1);

  EXPECT_TRUE(Text1_KeyDown(ws, Qt::Key_Down, 0));
  EXPECT_EQ(g().GridRow, 2);
  EXPECT_EQ(g().topRow, 2);
  EXPECT_TRUE(Text1_KeyDown(ws, Qt::Key_Return, 0));
  EXPECT_EQ(g().GridRow, 3);
  EXPECT_TRUE(Text1_KeyDown(ws, Qt::Key_Enter, 0));
  EXPECT_EQ(g().GridRow, 3);
  EXPECT_EQ(g().VScroll1.value, 3);
  EXPECT_EQ(g().Text1.caret, 0);

  // The box stays over the one visible question row.
  EXPECT_EQ(g().Text1.place.top, 240 + 300 + 10);
  EXPECT_TRUE(Text1_KeyDown(ws, Qt::Key_Up, 0));
  EXPECT_EQ(g().GridRow, 2);
  // Delete and Backspace are not taken, so they are left for the box itself to handle.
  EXPECT_FALSE(Text1_KeyDown(ws, Qt::Key_Delete, 0));
  EXPECT_FALSE(Text1_KeyDown(ws, Qt::Key_Backspace, 0));
}

// The shift argument is a modifier mask: 0 none, 1 Shift, 2 Ctrl, 4 Alt. A Tab is taken only when
// it moves to another editable column, and never with Alt.
TEST_F(OptionGridTest, TabMovesBetweenEditableColumnsOnly) {
  setKey(5);
  struct Case {
    const char* what;
    int mappingItem;  // 0 alternates, else the Mapping item
    int fromCol, shift;
    bool taken;
    int toCol;
  } cases[] = {
      {"right in a question map", 2, 1, 0, true, 2},
      {"Ctrl+Tab counts as Tab", 2, 1, 2, true, 2},
      {"left in a question map", 2, 4, 1, true, 3},
      {"left from column 1", 2, 1, 1, false, 1},
      {"right from the last column", 2, 9, 0, false, 9},
      {"Alt+Tab", 2, 4, 4, false, 4},
      {"left from column 2 of the alternates", 0, 2, 1, false, 2},
      {"right in the alternates", 0, 2, 0, true, 3},
  };
  for (const Case& c : cases) {
    if (c.mappingItem)
      MappingTable_Click(ws, c.mappingItem);
    else
      Alternates2_Click(ws);
    Grid1_Click(ws, 1, c.fromCol);
    EXPECT_EQ(Text1_KeyDown(ws, Qt::Key_Tab, c.shift), c.taken) << c.what;
    EXPECT_EQ(g().GridCol, c.toCol) << c.what;
    // The frame is closed after each case so the next table opens fresh.
    Command3_Click(ws);
  }
}

// In the wide choices layout Tab is never taken, in either direction, and the column stays put.
TEST_F(OptionGridTest, TabIsLeftAloneInTheWideLayout) {
  useExtended();
  setKey(5);
  MappingTable_Click(ws, 4);
  Grid1_Click(ws, 1, 1);
  EXPECT_FALSE(Text1_KeyDown(ws, Qt::Key_Tab, 0));
  Grid1_Click(ws, 1, 2);
  EXPECT_FALSE(Text1_KeyDown(ws, Qt::Key_Tab, 1));
  EXPECT_EQ(g().GridCol, 2);
}

TEST_F(OptionGridTest, KeyFiltersByTable) {
  setKey(5);
  // Runs each character through the filter alone without changing the box, writing '_' for a
  // rejected one. This shows which characters pass and how they are changed.
  auto passes = [&](const QString& chars) {
    QString out;
    for (QChar c : chars) {
      const QChar e = Text1_KeyPress(ws, c);
      out += e.isNull() ? QChar(u'_') : e;
    }
    return out;
  };
  Weights2_Click(ws);
  // Weights take digits and the point, turn a comma into the point, and let backspace through.
  EXPECT_EQ(passes("1.a,-"), "1._._");  // a comma is the decimal point
  EXPECT_EQ(passes(QString(QChar(8))), QString(QChar(8)));
  Command3_Click(ws);

  // A question map takes digits only.
  MappingTable_Click(ws, 2);
  EXPECT_EQ(passes("09.a,"), "09___");
  Command3_Click(ws);

  Alternates2_Click(ws);
  clearBox();
  // Alternates take letters up to E in upper case, digits and the point. A bracket is refused when
  // the box is empty.
  EXPECT_EQ(passes("befz5.("), "BE__5._");
  Text1_Change(ws, "B()");  // three characters: no more letters in Standard
  EXPECT_EQ(passes("c1"), "_1");
  Command3_Click(ws);

  MappingTable_Click(ws, 4);
  Text1_Change(ws, "BD");
  // A choices map takes letters A to E, upper-cased, that are not already in the box.
  EXPECT_EQ(passes("bacf"), "_AC_");  // B is in the box already; F is beyond E
  Command3_Click(ws);

  BonusQuestions2_Click(ws);
  // The bonus table takes no typed characters at all.
  EXPECT_EQ(passes("bonus1"), "______");
  Command3_Click(ws);

  useExtended();
  setKey(5);
  Alternates2_Click(ws);
  Text1_Change(ws, "A()");
  // In Extended, after "A()" the letter T still passes while U does not, and the comma still
  // becomes the point.
  EXPECT_EQ(passes("tu9,"), "T_9.");
}

TEST_F(OptionGridTest, VisitingACellAppliesItsEntryRule) {
  setKey(4);
  // Zero weights make every cell show " 0", which gives a known text to follow.
  ws.options.CustomWeightValues.fill(0.0f);
  Weights2_Click(ws);
  // The box got the cell's " 0"; the cell itself is now empty.
  EXPECT_EQ(g().Text1.text, " 0");
  EXPECT_EQ(g().Grid1.cell(1, 1), "");
  EXPECT_EQ(g().Grid1.cell(2, 1), " 0");
  Text1_KeyDown(ws, Qt::Key_Down, 0);
  EXPECT_EQ(g().Grid1.cell(2, 1), "");

  clearBox();
  type("1.5");
  // Typed weights are stored in CustomWeightValues at the question's index and shown with a
  // leading space.
  EXPECT_EQ(g().Grid1.cell(2, 1), " 1.5");
  EXPECT_FLOAT_EQ(ws.options.CustomWeightValues[2], 1.5f);
  clearBox();
  type(".25");
  EXPECT_EQ(g().Grid1.cell(2, 1), " .25");
}

// "0,5" from a keypad that gives a comma is a weight of a half.
TEST_F(OptionGridTest, NumberCellsTakeACommaAsThePoint) {
  setKey(4);
  Weights2_Click(ws);
  clearBox();
  type("0,5");
  EXPECT_EQ(g().Text1.text, "0.5");
  EXPECT_FLOAT_EQ(ws.options.CustomWeightValues[1], 0.5f);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  Command3_Click(ws);

  // A credit in brackets takes the point; question numbers are whole.
  Alternates2_Click(ws);
  EXPECT_EQ(Text1_KeyPress(ws, u','), QChar(u'.'));
  Command3_Click(ws);
  MappingTable_Click(ws, 2);
  EXPECT_TRUE(Text1_KeyPress(ws, u',').isNull());
}

// Mapping item 3 is a preset table: grey background, and the box stays hidden through clicks,
// scrolling and arrow keys alike.
TEST_F(OptionGridTest, PresetGridNeverShowsTheBox) {
  setKey(12);
  Alternates2_Click(ws);  // an editable table first
  ASSERT_TRUE(g().Text1.visible);
  MappingTable_Click(ws, 3);
  EXPECT_EQ(ws.common.GridMode, "preset");
  EXPECT_FALSE(g().Text1.visible);
  EXPECT_EQ(g().gridBackground, (OptionGridEditor::Color{192, 192, 192}));
  Grid1_Click(ws, 1, 4);
  setVScroll1Value(ws, 5);
  Text1_KeyDown(ws, Qt::Key_Down, 0);
  EXPECT_FALSE(g().Text1.visible);
  EXPECT_EQ(g().Grid1.cell(1, 1), "11");
  EXPECT_EQ(g().Grid1.cell(2, 1), " 12");
}

// A bonus tag is toggled by clicking the box, which writes "bonus" to the box, to BonusMarks and
// to the cell. Two more clicks leave the tag off again.
TEST_F(OptionGridTest, BonusTagsToggleByClickAndCannotBeTyped) {
  setKey(3);
  BonusQuestions2_Click(ws);
  type("bonus");
  EXPECT_EQ(g().Text1.text, "");
  Text1_Click(ws);
  EXPECT_EQ(g().Text1.text, "bonus");
  EXPECT_EQ(ws.options.BonusMarks[1], "bonus");
  EXPECT_EQ(g().Grid1.cell(1, 1), "bonus");
  // Backspace leaves "bonu", which is not the tag, so the tag is cleared from BonusMarks and from
  // the box.
  typeChar(QChar(8));  // what remains is not "bonus": the tag goes
  EXPECT_EQ(ws.options.BonusMarks[1], "");
  EXPECT_EQ(g().Text1.text, "");
  Text1_Click(ws);
  Text1_Click(ws);
  EXPECT_EQ(ws.options.BonusMarks[1], "");
}

// GetGridCell and LoadGridCell move the grid's current cell but not GridRow or the box.
// LoadGridCell also leaves GridBusy off when it returns.
TEST_F(OptionGridTest, CellAccessDoesNotFloatTheBox) {
  setKey(3);
  Weights2_Click(ws);
  const auto place = g().Text1.place;
  EXPECT_EQ(GetGridCell(ws, 3, 0), " 3");
  EXPECT_EQ(g().Grid1.row, 3);  // the cell read stays current
  EXPECT_EQ(g().GridRow, 1);    // but the box did not move
  EXPECT_EQ(g().Text1.place.top, place.top);
  LoadGridCell(ws, 2, 1, "x");
  EXPECT_EQ(g().GridRow, 1);
  EXPECT_FALSE(g().GridBusy);
}

// OK hides the frame, enables the Options menu again and clears GridMode.
TEST_F(OptionGridTest, OkClosesTheFrameAndEmptiesTheMode) {
  setKey(3);
  Weights2_Click(ws);
  Command3_Click(ws);
  EXPECT_FALSE(g().Frame3.visible);
  EXPECT_TRUE(ws.menus[QStringLiteral("OptionsMenu")].enabled);
  EXPECT_EQ(ws.common.GridMode, "");
}

}  // namespace
