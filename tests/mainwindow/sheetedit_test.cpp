/*
 * Tests that clicks on the drawn sheet edit the shown sheet or the master key. SetUp replaces two
 * drawing hooks so that each redrawn answer row lands in `rows` and each redrawn identity block
 * lands in `blocks`, then sizes the geometry for a small screen. `load` copies a fixture into the
 * temp folder, loads it, checks the sheet count and clears the records, so a test sees only what
 * its own clicks did. Every click moves the pointer to a bubble's middle and then clicks, and the
 * helpers turn a question and choice, or a digit, into that bubble's place through the geometry
 * tables. Checks cover the current record, the work file, the score, the three edit flags and the
 * prompter messages.
 */
#include "mainwindow/sheetedit.h"

#include <QFile>

#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

// One captured PrintBubbleRow call; the defaulted equality lets whole vectors of draws be
// compared.
struct RowDraw {
  int question, answer;
  bool highlight;
  bool operator==(const RowDraw&) const = default;
};
// One captured StudSecCode call: block title, its digit text and whether it was drawn flagged.
struct BlockDraw {
  QString title, digits;
  bool flagged;
};

class SheetEditTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws);
    // The hooks record instead of drawing, so a test checks which rows and blocks a click redrew.
    ws.hooks.PrintBubbleRow = [this](int q, int a, bool h) { rows.push_back({q, a, h}); };
    ws.hooks.StudSecCode = [this](const QString& t, const QString& d, bool f) {
      blocks.push_back({t, d, f});
    };
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    // The smallest layout: columns from 500, rows from 50, bubbles 150.
    ScreenMetrics m;
    // A 9600 by 7200 screen is classed 640x480, which takes the fixed layout whatever the window
    // size.
    m.screenWidth = 9600;
    m.screenHeight = 7200;
    ScreenSizing(ws.main.geometry, m);
  }

  void load(const char* name, int sheets) {
    const QString path = work + "/" + name;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_FIXTURES "/") + name, path));
    ws.common.DatPath = path;
    ws.common.DatModified = false;  // no "Save First ?" on the format switch
    ASSERT_TRUE(LoadDAT(ws, false)) << fake.prompter.messages.join("|").toStdString();
    ASSERT_EQ(ws.sheets.SheetCount, sheets);
    // Loading can raise flags and messages and draw rows; clearing them here leaves only the
    // clicks' effects.
    clearRecords();
  }
  void clearRecords() {
    // All three flags are cleared together because `editFlagsRaised` and `noEditFlags` check them
    // as a set.
    ws.common.DatModified = ws.common.SheetEdited = ws.common.StatsStale = false;
    fake.prompter.messages.clear();
    rows.clear();
    blocks.clear();
  }

  // The pointer moves to the middle of a bubble, then the picture is clicked.
  void clickCell(int page, int left, int top) {
    const SheetGeometry& g = ws.main.geometry;
    // Adding half a bubble lands inside the bubble at any bubble size; the click then uses the
    // position the move stored.
    Picture1MouseMove(ws, page, 0, 0, left + g.BubbleWidth / 2, top + g.BubbleHeight / 2);
    Picture1Click(ws, page);
  }
  // Bubble `column` (1..20) of row `row` (1..30).
  void clickBubble(int page, int column, int row) {
    // The geometry arrays are 1-based, so index 0 is never used here.
    clickCell(page, ws.main.geometry.ColumnLeft[size_t(column)], ws.main.geometry.RowTop[size_t(row)]);
  }
  // Choice 1..5 of a Standard question.
  void clickAnswer(int q, int choice) {
    const SheetGeometry& g = ws.main.geometry;
    // Questions above 60 are on the back page (page 1); choice n is n - 1 columns right of the
    // question's first column, so clickAnswer(2, 4) clicks QuestionColumn[2] + 3.
    clickBubble(q > 60 ? 1 : 0, g.QuestionColumn[size_t(q)] + choice - 1, g.QuestionRow[size_t(q)]);
  }
  template <size_t N>
  void clickDigit(const std::array<int, N>& lefts, int column, int digit) {
    // Digit d sits on digit row d + 1, so digit 0 is row 1 and digit 7 is row 8.
    clickCell(0, lefts[size_t(column)], ws.main.geometry.DigitRowTop[size_t(digit + 1)]);
  }
  bool editFlagsRaised() const {
    return ws.common.DatModified && ws.common.SheetEdited && ws.common.StatsStale;
  }
  bool noEditFlags() const {
    return !ws.common.DatModified && !ws.common.SheetEdited && !ws.common.StatsStale;
  }
  QChar answer(int q) const { return standardAnswer(ws.current.CurrentRecord, q); }
  QString lastMessage() const {
    return fake.prompter.messages.isEmpty() ? QString() : fake.prompter.messages.last();
  }
  QString storedRecord(int position) {
    // Reads the work file, not CurrentRecord, so a test can tell whether an edit has been written
    // back.
    return ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(position)]);
  }
  // Custom question map that gives codes 111 and 222 the master's order.
  void mapTwoVersions(int n) {
    // Both versions map question q to master question q, so after BuildAnskeys each version key
    // matches the master.
    for (int q = 1; q <= n; ++q)
      for (int k = 1; k <= 2; ++k) ws.options.CustomQuestionMap.at(q, k) = QString::number(q);
    ws.options.Mapping = 2;
    BuildAnskeys(ws, ws.options.CustomQuestionMap);
  }

  FakePorts fake;
  ExamWorkspace ws;
  std::vector<RowDraw> rows;
  std::vector<BlockDraw> blocks;
};

}  // namespace

TEST_F(SheetEditTest, PointerPositionRoundsHalfToEven) {
  struct Case {
    double x, y;
    int mx, my;
  };
  // Halves go to the even integer: 100.5 to 100, 101.5 to 102, -0.5 to 0, 7.5 to 8; 2.4999 and
  // 2.5001 are not halves.
  for (const Case& c : {Case{100.5, 101.5, 100, 102}, Case{2.4999, 2.5001, 2, 3}, Case{-0.5, 7.5, 0, 8}}) {
    Picture1MouseMove(ws, 1, 0, 0, c.x, c.y);
    EXPECT_EQ(ws.main.MouseX, c.mx);
    EXPECT_EQ(ws.main.MouseY, c.my);
  }
}

TEST_F(SheetEditTest, StandardBubbleClearsOrMovesTheAnswer) {
  load("flag_ten.dat", 10);
  // The first sheet answers B to question 2 and is fully correct, 65 of 65.
  ASSERT_EQ(answer(2), 'B');
  ASSERT_EQ(ws.score.NumCorrect, 65);

  clickAnswer(2, 2);  // the marked bubble: cleared, row cyan
  EXPECT_EQ(answer(2), ' ');
  EXPECT_EQ(rows, (std::vector<RowDraw>{{2, 0, true}}));
  // Clearing a correct answer takes one from NumCorrect.
  EXPECT_EQ(ws.score.NumCorrect, 64);
  EXPECT_TRUE(editFlagsRaised());

  rows.clear();
  clickAnswer(2, 4);  // another bubble: the mark moves there, row white
  EXPECT_EQ(answer(2), 'D');
  EXPECT_EQ(rows, (std::vector<RowDraw>{{2, 4, false}}));
  EXPECT_EQ(ws.score.NumIncorrect, 1);

  // A back-page question; then the edits reach the work file once another
  // sheet is shown.
  clickAnswer(61, 5);
  EXPECT_EQ(answer(61), 'E');
  EXPECT_EQ(rows.back(), (RowDraw{61, 5, false}));
  // Until another sheet is selected the work file still holds B; selectSheet writes the edited
  // record back.
  EXPECT_EQ(standardAnswer(storedRecord(0), 2), 'B');
  selectSheet(ws, 1);
  EXPECT_EQ(standardAnswer(storedRecord(0), 2), 'D');
  EXPECT_EQ(standardAnswer(storedRecord(0), 61), 'E');
}

TEST_F(SheetEditTest, UnreadAnswerIsReplacedAndBlankFilled) {
  load("flag_ten.dat", 10);
  selectSheet(ws, 9);  // " BCD?..."
  clickAnswer(5, 5);
  EXPECT_EQ(answer(5), 'E');
  clickAnswer(1, 1);
  EXPECT_EQ(answer(1), 'A');
  // With the unread answer and the blank replaced, all 65 count correct again.
  EXPECT_EQ(ws.score.NumCorrect, 65);
}

TEST_F(SheetEditTest, ClicksOutsideQuestionsChangeNothing) {
  load("flag_ten.dat", 10);
  const QString before = ws.current.CurrentRecord;
  const SheetGeometry& g = ws.main.geometry;
  // Question 66 is past the question count, and back-page column 20 row 30 is a cell past it too.
  clickAnswer(66, 1);  // beyond the 65 questions
  clickBubble(1, 20, 30);
  // Between two bubbles of a row, and between two rows.
  Picture1MouseMove(ws, 0, 0, 0, g.ColumnRight[1] + 10, g.RowTop[16] + 10);
  Picture1Click(ws, 0);
  Picture1MouseMove(ws, 0, 0, 0, g.ColumnLeft[1] + 10, g.RowBottom[16] + 10);
  Picture1Click(ws, 0);
  EXPECT_EQ(ws.current.CurrentRecord, before);
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(noEditFlags());
}

TEST_F(SheetEditTest, ExtendedRowsToggleLetters) {
  load("flag_ext.dat", 2);
  // flag_ext.dat is in the Extended format, where a row holds one question and its letters are
  // toggled.
  ASSERT_FALSE(ws.options.standard());
  const auto slot = [this](int q) { return extendedAnswer(ws.current.CurrentRecord, q); };
  // Question 1 is on front row 16 whatever the column: letter C.
  clickBubble(0, 3, 16);
  // The answer is a 20-wide slot with each letter at its own place; A was already marked and C is
  // added.
  EXPECT_EQ(slot(1), QStringLiteral("A C") + QString(17, ' '));
  EXPECT_EQ(rows.back(), (RowDraw{1, 0, true}));  // two letters where the key has one
  clickBubble(0, 3, 16);
  // A second click on C removes it, leaving only A, which the key accepts.
  EXPECT_EQ(rows.back(), (RowDraw{1, 0, false}));
  clickBubble(0, 1, 16);
  EXPECT_EQ(slot(1), QString(20, ' '));
  EXPECT_EQ(rows.back(), (RowDraw{1, 0, true}));  // no letter
  // Question 2 on front row 17: the key answers BC, so two letters are fine.
  clickBubble(0, 3, 17);
  EXPECT_EQ(slot(2), QStringLiteral(" BC") + QString(17, ' '));
  EXPECT_EQ(rows.back(), (RowDraw{2, 0, false}));
  EXPECT_TRUE(editFlagsRaised());
  // Questions beyond the three of the key.
  rows.clear();
  // Row 19 and back-page row 1 hold questions past the key's three, so nothing is redrawn.
  clickBubble(0, 1, 19);
  clickBubble(1, 1, 1);
  EXPECT_TRUE(rows.empty());
}

TEST_F(SheetEditTest, StudentNumberDigitRenamesTheListEntry) {
  load("flag_ten.dat", 10);
  selectSheet(ws, 3);
  clearRecords();
  // Column 9 is set to 7, giving 100000007.
  clickDigit(ws.main.geometry.StudentNoLeft, 9, 7);
  EXPECT_EQ(ws.main.SheetStudentNo, "100000007");
  // The list entry at position 3 takes the new number and the selection stays on it.
  EXPECT_EQ(ws.sheets.Combo1[0].items[3], "100000007");
  EXPECT_EQ(ws.sheets.Combo1[0].index, 3);
  EXPECT_EQ(sheetStudentNumber(storedRecord(3)), "100000007");
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.common.StatsStale);
  EXPECT_FALSE(ws.common.SheetEdited);  // written back by the reselection
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.front().title, "STUDENT NUMBER");
  EXPECT_FALSE(blocks.front().flagged);

  // The digit already there.
  clearRecords();
  // Column 1 already holds 1, so nothing is changed or flagged.
  clickDigit(ws.main.geometry.StudentNoLeft, 1, 1);
  EXPECT_EQ(ws.main.SheetStudentNo, "100000007");
  EXPECT_TRUE(noEditFlags());
}

TEST_F(SheetEditTest, ReservedKeyNumberIsRefused) {
  load("flag_ten.dat", 10);
  selectSheet(ws, 8);  // 999999990
  clearRecords();
  // Setting the last digit to 9 would make 999999999; the edit is refused with a message and
  // nothing is changed or redrawn.
  clickDigit(ws.main.geometry.StudentNoLeft, 9, 9);
  EXPECT_EQ(lastMessage(), "The number 999999999 is reserved for the master answer key");
  EXPECT_EQ(ws.main.SheetStudentNo, "999999990");
  EXPECT_EQ(sheetStudentNumber(ws.current.CurrentRecord), "999999990");
  EXPECT_EQ(ws.sheets.Combo1[0].items[8], "999999990");
  EXPECT_TRUE(blocks.empty());
  EXPECT_TRUE(noEditFlags());
}

TEST_F(SheetEditTest, SectionDigitIsFlaggedOutsideTheRange) {
  load("flag_ten.dat", 10);
  // With SectionCodes 2 the section is checked against 1..5: 004 passes, 094 is flagged.
  ws.options.SectionCodes = 2;
  ws.options.SectionCodeMin = 1;
  ws.options.SectionCodeMax = 5;
  const auto& lefts = ws.main.geometry.SectionLeft;
  clickDigit(lefts, 3, 4);
  EXPECT_EQ(sheetSection(ws.current.CurrentRecord), "004");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].title, "SECTION");
  EXPECT_EQ(blocks[0].digits, "004");
  EXPECT_FALSE(blocks[0].flagged);
  EXPECT_TRUE(editFlagsRaised());
  EXPECT_TRUE(rows.empty());  // not marked again
  clickDigit(lefts, 2, 9);
  EXPECT_TRUE(blocks.back().flagged);
  EXPECT_EQ(sheetSection(ws.current.CurrentRecord), "094");
  // With SectionCodes 1 the out-of-range 994 is drawn unflagged.
  ws.options.SectionCodes = 1;
  clickDigit(lefts, 1, 9);
  EXPECT_FALSE(blocks.back().flagged);
}

TEST_F(SheetEditTest, ExamCodeWithoutKeyIsFlaggedAndScoresNothing) {
  load("flag_ten.dat", 10);
  mapTwoVersions(65);
  // Redisplaying marks the sheet against the version keys, still 65 correct.
  DisplaySheet(ws, true);
  ASSERT_EQ(ws.score.NumCorrect, 65);
  clearRecords();
  const auto& lefts = ws.main.geometry.ExamCodeLeft;
  // 311 has no version key, so the block is flagged, the score drops to 0 and all 180 rows are
  // redrawn.
  clickDigit(lefts, 1, 3);  // 311: no key
  EXPECT_EQ(sheetExamCode(ws.current.CurrentRecord), "311");
  EXPECT_EQ(blocks.front().title, "EXAM CODE");
  EXPECT_TRUE(blocks.front().flagged);
  EXPECT_EQ(ws.score.NumCorrect, 0);
  EXPECT_EQ(rows.size(), 180u);  // every row redrawn
  EXPECT_TRUE(editFlagsRaised());
  blocks.clear();
  clickDigit(lefts, 1, 2);
  clickDigit(lefts, 2, 2);
  // 222 has a key again, so the flag goes and the 65 correct return.
  clickDigit(lefts, 3, 2);  // 222
  EXPECT_FALSE(blocks.back().flagged);
  EXPECT_EQ(ws.score.NumCorrect, 65);
}

TEST_F(SheetEditTest, AnswerSheetBlockOnlyTellsTheUser) {
  load("flag_ten.dat", 10);
  const SheetGeometry& g = ws.main.geometry;
  // The first digit row of the answer sheet block gives the message; the row below it and the gap
  // before the block give none.
  clickCell(0, g.SheetNoLeft[2], g.DigitRowTop[1]);
  EXPECT_EQ(lastMessage(), "Multi-Sheet Exams are Not Currently Supported");
  fake.prompter.messages.clear();
  clickCell(0, g.SheetNoLeft[2], g.DigitRowTop[2]);        // below the one row of bubbles
  clickCell(0, g.SheetNoLeft[1] - 400, g.DigitRowTop[1]);  // left of the block, between blocks
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_TRUE(noEditFlags());
}

TEST_F(SheetEditTest, SheetViewNeedsAnOpenFileAndASheet) {
  clearRecords();
  // With no file open, any sheet click only shows the open-file message.
  clickAnswer(1, 1);
  EXPECT_EQ(lastMessage(), "Use File menu to Open an existing DAT file or create a NewDat file");
  EXPECT_TRUE(noEditFlags());
  load("flag_ten.dat", 10);
  ws.sheets.Combo1[0].index = -1;  // nothing selected: the blank form shows
  LoadSheet(ws);
  clearRecords();
  // On the blank form a click does nothing and shows no message.
  clickAnswer(1, 1);
  EXPECT_TRUE(noEditFlags());
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
}

TEST_F(SheetEditTest, KeyViewEditsTheMasterKeyWithoutAFile) {
  // No file is loaded: the key view works from the question count and CalcPerfect alone.
  ws.options.QuestionCount = 3;
  CalcPerfect(ws);
  views(ws, 2);
  clearRecords();
  ASSERT_EQ(ws.main.SheetStudentNo, "999999999");

  // The identity area does nothing, not even the ANSWER SHEET message.
  const SheetGeometry& g = ws.main.geometry;
  clickDigit(g.StudentNoLeft, 1, 5);
  clickCell(0, g.SheetNoLeft[1], g.DigitRowTop[1]);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_TRUE(blocks.empty());
  EXPECT_TRUE(noEditFlags());

  clickAnswer(2, 3);
  EXPECT_EQ(standardAnswer(ws.keys.AnswerKeys[1], 2), 'C');
  // Stored as a key line is: blank exam code and sheet digit, whatever the view shows.
  EXPECT_TRUE(ws.keys.AnswerKeys[1].startsWith("999999999|000:   * [0000] C"));
  EXPECT_TRUE(ws.current.CurrentRecord.startsWith("999999999|000:000*1[0000] C"));
  // After question 2 gets a key answer its OffQuestions entry is 0 while question 1 stays 1, and
  // PerfectScore counts the one keyed question.
  EXPECT_EQ(ws.keys.OffQuestions[2], 0);
  EXPECT_EQ(ws.keys.OffQuestions[1], 1);
  EXPECT_EQ(ws.score.PerfectScore, 1.0f);
  EXPECT_EQ(rows.back(), (RowDraw{2, 3, false}));
  EXPECT_TRUE(editFlagsRaised());
  // Clicking the marked bubble again clears the key answer and PerfectScore falls to 0.
  clickAnswer(2, 3);
  EXPECT_EQ(standardAnswer(ws.keys.AnswerKeys[1], 2), ' ');
  EXPECT_EQ(ws.score.PerfectScore, 0.0f);
  clickAnswer(4, 1);  // beyond the question count
  EXPECT_EQ(standardAnswer(ws.keys.AnswerKeys[1], 4), ' ');
}

TEST_F(SheetEditTest, KeyEditRebuildsTheVersionKeysAndNeverReachesTheWorkFile) {
  load("flag_ten.dat", 10);
  mapTwoVersions(65);
  const QString sheet0 = storedRecord(0);
  const QString keyHead = ws.keys.AnswerKeys[1].left(25);
  // Characters 14-16 of the key's head are the blank exam code.
  ASSERT_EQ(keyHead.mid(14, 3), "   ");
  views(ws, 2);
  clearRecords();
  clickAnswer(1, 5);
  EXPECT_EQ(standardAnswer(ws.keys.AnswerKeys[1], 1), 'E');
  EXPECT_EQ(standardAnswer(ws.keys.AnswerKeys[2], 1), 'E');  // code 111
  EXPECT_EQ(standardAnswer(ws.keys.AnswerKeys[3], 1), 'E');  // code 222
  // The head of the master key is left as it was by the edit.
  EXPECT_EQ(ws.keys.AnswerKeys[1].left(25), keyHead);
  views(ws, 0);
  // The key edit never reaches the work file; returning to the sheet view only re-marks against
  // the new key, where E for question 1 is wrong.
  EXPECT_EQ(storedRecord(0), sheet0);
  EXPECT_EQ(ws.score.NumIncorrect, 1);  // the sheet is marked against the new key
}
