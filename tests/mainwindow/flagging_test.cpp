/*
 * Exercises the flagging commands against a ten-sheet fixture: the numbered Flag menu items,
 * mouse-up flagging with modifier masks (0 plain, 1 Shift, 2 Ctrl), the F2 key, next-flagged
 * search and saving. Each test loads a fresh copy of the fixture, drives a command, then reads
 * back SheetFlags, FlagsInUse, DatModified, the flag box caption and the fake prompter's messages.
 * Positions index the sheet list and match record numbers only until a sheet is deleted.
 */
#include "mainwindow/flagging.h"

#include <QtCore/qnamespace.h>

#include <QFile>

#include "analysis/analysislists.h"
#include "analysis/analysispass.h"
#include "exam/answerkeys.h"
#include "exam/datfiles.h"
#include "exam/datloader.h"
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

// Ten sheets (65 questions); exam codes by position:
//   111: 0 2 4 5 7 8 9     222: 1 3 6
class FlaggingTest : public TempFolderTest {
 protected:
  // Ports go in before the core hooks are installed, and two hooks are then rebound to the free
  // functions with this workspace, so the stats display and string lookup act on ws.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ws.hooks.GetFromStrings = [this](int k, const QString& what) { return GetFromStrings(ws, k, what); };
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
  }

  void load() {
    // Works on a copy in the temporary folder, so saves and edits go to the copy rather than to
    // the fixture.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_FIXTURES "/flag_ten.dat"), work + "/flag_ten.dat"));
    ws.common.DatPath = work + "/flag_ten.dat";
    ASSERT_TRUE(LoadDAT(ws, false));
    ASSERT_EQ(ws.sheets.SheetCount, 10);
    // Loading can raise DatModified and post messages; clearing both lets each test see only what
    // its own commands did.
    ws.common.DatModified = false;
    fake.prompter.messages.clear();
  }

  // Flagged positions among 0..2500.
  std::vector<int> flagged() const {
    std::vector<int> out;
    // The bound is inclusive, so flags past SheetCount, such as position 10 or 2500, are reported
    // too; the tests rely on this to see what a command leaves outside the list.
    for (int p = 0; p <= kMaxSheets; ++p)
      if (ws.sheets.SheetFlags[size_t(p)] != 0) out.push_back(p);
    return out;
  }
  void setFlags(std::initializer_list<int> positions) {
    for (int p : positions) ws.sheets.SheetFlags[size_t(p)] = 1;
  }
  QString lastMessage() const {
    return fake.prompter.messages.isEmpty() ? QString() : fake.prompter.messages.last();
  }
  // Label17 shows " X" while the current sheet is flagged and is empty otherwise, as the cases
  // below expect.
  QString flagBox() const { return ws.main.controls.Label17.caption; }

  FakePorts fake;
  ExamWorkspace ws;
};

}  // namespace

// Each case starts from cleared flags with the current sheet at position 0: item 1 toggles that
// sheet, item 2 flags all ten, item 5 inverts them so {0,3,9} becomes the other seven, and item 7
// clears every position up to 2500.
TEST_F(FlaggingTest, MenuItemsChangeFlagsAndTheFlagBox) {
  load();
  struct Case {
    int item;
    std::vector<int> before, after;
    bool flagsInUse;
    const char* box;
  };
  // The current sheet is position 0.
  const Case cases[] = {
      {1, {}, {0}, true, " X"},
      {1, {0, 3}, {3}, true, ""},
      {2, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, " X"},
      {5, {0, 3, 9}, {1, 2, 4, 5, 6, 7, 8}, true, ""},
      // Unlisted positions are cleared as well; FlagsInUse stays raised, so
      // the saved file keeps its flag column.
      {7, {0, 4, 2500}, {}, true, ""},
  };
  for (const Case& c : cases) {
    std::fill(ws.sheets.SheetFlags.begin(), ws.sheets.SheetFlags.end(), 0);
    for (int p : c.before) ws.sheets.SheetFlags[size_t(p)] = 1;
    // FlagsInUse starts raised only for item 7, so that case shows clearing keeps it, while the
    // other items must raise it themselves.
    ws.sheets.FlagsInUse = c.item == 7;
    ws.common.DatModified = false;
    mnuFlagUnFlag_Click(ws, c.item);
    EXPECT_EQ(flagged(), c.after) << "item " << c.item;
    EXPECT_EQ(ws.sheets.FlagsInUse, c.flagsInUse) << "item " << c.item;
    EXPECT_TRUE(ws.common.DatModified) << "item " << c.item;
    EXPECT_EQ(flagBox(), c.box) << "item " << c.item;
  }
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
}

TEST_F(FlaggingTest, InvertAndFlagAllStayWithinTheListedSheets) {
  load();
  // Deleting leaves nine sheets at positions 0 to 8, so position 9 is outside the list and must
  // stay clear through invert, invert again and flag all.
  DeleteSheet(ws);  // position 0: nine sheets stay
  ASSERT_EQ(ws.sheets.SheetCount, 9);
  mnuFlagUnFlag_Click(ws, 5);
  EXPECT_EQ(flagged(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  mnuFlagUnFlag_Click(ws, 5);
  mnuFlagUnFlag_Click(ws, 2);
  EXPECT_EQ(flagged().size(), 9u);
  EXPECT_EQ(ws.sheets.SheetFlags[9], 0);
}

// Item 6 counts only listed positions, so the four flags set below give 3; items 6 and 3 only post
// messages, the help with MsgStyle 48, and leave DatModified and FlagsInUse down.
TEST_F(FlaggingTest, CountAndBlockHelpOnlyTellTheUser) {
  load();
  mnuFlagUnFlag_Click(ws, 6);
  EXPECT_EQ(lastMessage(), "Count of Flagged Students: 0");
  setFlags({1, 4, 9, 10});  // 10 lies beyond the list
  mnuFlagUnFlag_Click(ws, 6);
  EXPECT_EQ(lastMessage(), "Count of Flagged Students: 3");
  mnuFlagUnFlag_Click(ws, 3);
  EXPECT_EQ(lastMessage(), "Ctrl+Click Flag start of block\r\nShift+Click Flag end of block");
  EXPECT_EQ(ws.common.MsgStyle, 48);
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_FALSE(ws.sheets.FlagsInUse);
}

TEST_F(FlaggingTest, NothingHappensWithoutListedSheets) {
  ws.common.DatModified = false;
  for (int count : {-1, 0}) {
    ws.sheets.SheetCount = count;
    for (int item = 1; item <= 7; ++item) mnuFlagUnFlag_Click(ws, item);
    FlaggingByMouseUp(ws, 0);
    FlaggingByMouseUp(ws, 2);
    FlaggingByMouseUp(ws, 1);
  }
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_TRUE(flagged().empty());
  EXPECT_FALSE(ws.common.DatModified);
}

TEST_F(FlaggingTest, AnalysisSubsetFlagsTheAnalysedSheetsAfterADelete) {
  load();
  // Exam mapping with keys for 111 and 222, the analysis restricted to 111.
  for (int q = 1; q <= 65; ++q)
    for (int k = 1; k <= 2; ++k) ws.options.CustomQuestionMap.at(q, k) = QString::number(q);
  Mapping_Click(ws, 1);
  ws.options.Mapping = 2;
  // Builds answer keys from the identity map for both exam codes, so the analysis can run with
  // ExamCodeFilter restricting it to code 111.
  BuildAnskeys(ws, ws.options.CustomQuestionMap);
  ws.subset.allCodesSelected = false;
  ws.subset.ExamCodeFilter = 111;

  mnuFlagUnFlag_Click(ws, 4);
  EXPECT_EQ(lastMessage(),
            "Use Exam Analysis View and Create a Subset based upon Exam Codes and/or Sections");

  selectSheet(ws, 2);
  // Position 2 holds a code-111 sheet, so six 111 sheets remain and List1 lists six of them.
  DeleteSheet(ws);  // records and positions now differ from position 2 on
  ASSERT_EQ(ws.sheets.SheetCount, 9);
  views(ws, 1);
  ASSERT_EQ(ws.analysis.List1.count(), 6);
  ws.common.DatModified = false;
  mnuFlagUnFlag_Click(ws, 4);
  EXPECT_EQ(lastMessage(), "6 Students Flagged");
  // Sheets of code 111 after the delete: old positions 0, 4, 5, 7, 8, 9.
  EXPECT_EQ(flagged(), (std::vector<int>{0, 3, 4, 6, 7, 8}));
  // Positions map to record numbers through SheetOrder, so the check reads each flagged sheet's
  // own record instead of assuming position equals record.
  for (int p : flagged())
    EXPECT_EQ(sheetExamCode(ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(p)])), "111");
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.sheets.FlagsInUse);

  // The key view does nothing; an empty analysis only reports.
  views(ws, 2);
  fake.prompter.messages.clear();
  mnuFlagUnFlag_Click(ws, 4);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  views(ws, 1);
  ws.analysis.List1.clear();
  ws.common.DatModified = false;
  mnuFlagUnFlag_Click(ws, 4);
  EXPECT_EQ(lastMessage(), "0 Students Flagged");
  EXPECT_FALSE(ws.common.DatModified);
}

// Ctrl (2) marks the current position as block start and flags it; a later Shift (1) flags every
// position between start and current in either direction, here 9 back to 4 giving six sheets, then
// resets both block ends to -1.
TEST_F(FlaggingTest, CtrlThenShiftFlagsTheBlockInEitherOrder) {
  load();
  selectSheet(ws, 9);
  FlaggingByMouseUp(ws, 2);
  EXPECT_EQ(ws.sheets.FlagBlockStart, 9);
  EXPECT_EQ(flagged(), (std::vector<int>{9}));
  EXPECT_EQ(flagBox(), " X");
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.sheets.FlagsInUse);
  selectSheet(ws, 4);
  EXPECT_EQ(flagBox(), "");
  FlaggingByMouseUp(ws, 1);
  EXPECT_EQ(flagged(), (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(lastMessage(), "Block Flag Completed.. 6 Students Flagged");
  EXPECT_EQ(flagBox(), " X");
  EXPECT_EQ(ws.sheets.FlagBlockStart, -1);
  EXPECT_EQ(ws.sheets.FlagBlockEnd, -1);

  // Forward, and a block of one.
  std::fill(ws.sheets.SheetFlags.begin(), ws.sheets.SheetFlags.end(), 0);
  selectSheet(ws, 1);
  FlaggingByMouseUp(ws, 2);
  selectSheet(ws, 3);
  FlaggingByMouseUp(ws, 1);
  EXPECT_EQ(flagged(), (std::vector<int>{1, 2, 3}));
  // Ctrl and Shift at the same position 3 make a block of one, reported as 1 flagged.
  FlaggingByMouseUp(ws, 2);
  FlaggingByMouseUp(ws, 1);
  EXPECT_EQ(lastMessage(), "Block Flag Completed.. 1 Students Flagged");
}

TEST_F(FlaggingTest, ShiftWithoutStartAndOtherModifiers) {
  load();
  FlaggingByMouseUp(ws, 1);
  EXPECT_EQ(lastMessage(), "Missing Start of Range for a Block Flag Request .. use CTRL+click");
  EXPECT_TRUE(flagged().empty());
  EXPECT_FALSE(ws.common.DatModified);
  fake.prompter.messages.clear();
  // Masks 3 to 7 combine several modifiers and are ignored, with no message and no block start.
  for (int shift : {3, 4, 5, 6, 7}) FlaggingByMouseUp(ws, shift);
  EXPECT_TRUE(flagged().empty());
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_EQ(ws.sheets.FlagBlockStart, -1);
  // A plain click toggles.
  FlaggingByMouseUp(ws, 0);
  EXPECT_EQ(flagged(), (std::vector<int>{0}));
  FlaggingByMouseUp(ws, 0);
  EXPECT_TRUE(flagged().empty());
  EXPECT_EQ(flagBox(), "");
}

TEST_F(FlaggingTest, NextFlaggedFindsWhatTheFlagBoxSet) {
  load();
  selectSheet(ws, 6);
  FlaggingByMouseUp(ws, 0);
  selectSheet(ws, 0);
  // Find item 2 searches forward for the next flagged sheet, landing on 6, and the flag box
  // follows the newly shown sheet.
  FindStudent_Click(ws, 2);
  EXPECT_EQ(ws.sheets.Combo1[0].index, 6);
  EXPECT_EQ(flagBox(), " X");
}

TEST_F(FlaggingTest, F2TogglesWhileTheItemIsUsable) {
  load();
  // Only F2 with no modifiers is taken; F3, or F2 with Ctrl (2), returns false and changes
  // nothing.
  EXPECT_FALSE(FlagKeyDown(ws, Qt::Key_F3, 0));
  EXPECT_FALSE(FlagKeyDown(ws, Qt::Key_F2, 2));
  EXPECT_TRUE(FlagKeyDown(ws, Qt::Key_F2, 0));
  EXPECT_EQ(flagged(), (std::vector<int>{0}));
  views(ws, 1);  // the analysis view disables the item
  EXPECT_FALSE(FlagKeyDown(ws, Qt::Key_F2, 0));
  views(ws, 2);  // the key view disables the Edit menu
  EXPECT_FALSE(FlagKeyDown(ws, Qt::Key_F2, 0));
  EXPECT_EQ(flagged(), (std::vector<int>{0}));
}

TEST_F(FlaggingTest, FlagsReachTheSavedFile) {
  load();
  selectSheet(ws, 2);
  mnuFlagUnFlag_Click(ws, 1);
  ws.common.DatPath = work + "/saved.dat";
  SaveDATfile(ws, 1);
  ASSERT_FALSE(ws.common.SaveCancelled);
  QFile f(work + "/saved.dat");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_GT(lines.size(), 4);
  // Sheets first; the key travels in the options block.
  EXPECT_EQ(lines[2].mid(18, 1), "1");
  EXPECT_EQ(lines[1].mid(18, 1), " ");
}
