/*
 * Tests sheet navigation on a six-sheet fixture: browsing, the two synchronised sheet lists, the
 * counter, find-next with modifier filters, student-number and duplicate searches, next-flagged
 * search, the error summary, page flipping and list keys. NavigationTest loads a fresh copy of the
 * fixture per test and reads the position from Combo1[0] and the shown record from CurrentRecord.
 * ScanErrorTest needs no file: it fills a blank sheet template with chosen fields and calls
 * countScanErrors directly with a filter, so each error rule can be checked on one record.
 */
#include "mainwindow/navigation.h"

#include <QFile>

#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

// Six sheets after the key (ten questions):
//   0 111111111 clean           3 444444444 section 009, clean
//   1 222222222 one blank       4 555555555 one "?" and two blanks
//   2 BL?000003 three blanks    5 111111111 clean (same number as 0)
class NavigationTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
  }

  // Loading posts a summary and can prompt, so messages and the input transcript are cleared to
  // leave only each test's own.
  void load() {
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_FIXTURES "/nav_six.dat"), work + "/nav_six.dat"));
    ws.common.DatPath = work + "/nav_six.dat";
    ASSERT_TRUE(LoadDAT(ws, false));
    ASSERT_EQ(ws.sheets.SheetCount, 6);
    fake.prompter.messages.clear();
    fake.prompter.transcript.clear();
  }

  // Combo1[0] is the student list whose index is the position; the tests expect Combo1[1] to be
  // kept at the same index.
  int position() const { return ws.sheets.Combo1[0].index; }
  QString shownNumber() const { return ws.current.CurrentRecord.left(9); }
  QString lastMessage() const {
    return fake.prompter.messages.isEmpty() ? QString() : fake.prompter.messages.last();
  }

  FakePorts fake;
  ExamWorkspace ws;
};

// Counts for the fixture: errors on sheets 1, 2 and 4; one bad number on sheet 2; one multiple
// mark on sheet 4; blanks 1 + 3 + 2 = 6.
const QString kAllSummary = QStringLiteral(
    "Total Student Scan Sheets:  6\r\n"
    "Total Sheets with Errors:  3\r\n"
    "Total Student Number Errors:  1\r\n"
    "Total Multiple Mark Answers:  1\r\n"
    "Total Blank Mark Answers:  6\r\n");

}  // namespace

// Loading selects position 0, which holds record 1, and posts the summary at the end of its first
// message, leaving LoadSummaryText empty.
TEST_F(NavigationTest, LoadShowsFirstSheetWithCounterAndSummary) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(VT_FIXTURES "/nav_six.dat"), work + "/nav_six.dat"));
  ws.common.DatPath = work + "/nav_six.dat";
  ASSERT_TRUE(LoadDAT(ws, false));
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(ws.sheets.Combo1[1].index, 0);
  EXPECT_EQ(ws.current.CurrentRecordNo, 1);
  EXPECT_EQ(shownNumber(), "111111111");
  EXPECT_EQ(ws.main.controls.Label5.caption, " 0001 of  0006");
  ASSERT_FALSE(fake.prompter.messages.isEmpty());
  EXPECT_TRUE(fake.prompter.messages.first().endsWith(kAllSummary))
      << fake.prompter.messages.first().toStdString();
  EXPECT_TRUE(ws.sheets.LoadSummaryText.isEmpty());
}

// Each number is written as a space and four digits, so 7 of 125 becomes " 0007 of  0125" with two
// spaces before the count.
TEST_F(NavigationTest, CounterPadsBothNumbers) {
  struct Case {
    int count, n;
    const char* text;
  };
  for (const Case& c :
       {Case{125, 7, " 0007 of  0125"}, Case{1, 1, " 0001 of  0001"}, Case{2500, 2500, " 2500 of  2500"}}) {
    ws.sheets.SheetCount = c.count;
    UpdateCounter(ws, c.n);
    EXPECT_EQ(ws.main.controls.Label5.caption, c.text);
  }
}

// Mode 1 browses back and mode 0 forward; at either end the position stays put and nothing is
// posted.
TEST_F(NavigationTest, BrowseStopsQuietlyAtBothEnds) {
  load();
  Command2Common(ws, 1, 0);
  EXPECT_EQ(position(), 0);
  for (int i = 1; i <= 5; ++i) Command2Common(ws, 0, 0);
  EXPECT_EQ(position(), 5);
  EXPECT_EQ(ws.main.controls.Label5.caption, " 0006 of  0006");
  EXPECT_EQ(ws.current.CurrentRecordNo, 6);
  Command2Common(ws, 0, 0);
  EXPECT_EQ(position(), 5);
  Command2Common(ws, 1, 0);
  EXPECT_EQ(position(), 4);
  EXPECT_EQ(shownNumber(), "555555555");
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
}

TEST_F(NavigationTest, SerialListMovesStudentListAndWritesEditedSheetBack) {
  load();
  // Index 25 holds question 1; marking the sheet edited makes the move write it back to record 1
  // before the next sheet is loaded.
  ws.current.CurrentRecord[25] = QLatin1Char('E');  // edit question 1 of sheet 0
  ws.common.SheetEdited = true;
  ws.sheets.Combo1[1].index = 3;
  Combo1Click(ws, 1);
  EXPECT_EQ(position(), 3);
  EXPECT_EQ(ws.current.CurrentRecordNo, ws.sheets.SheetOrder[3]);
  EXPECT_EQ(shownNumber(), "444444444");
  EXPECT_EQ(ws.main.controls.Label5.caption, " 0004 of  0006");
  EXPECT_FALSE(ws.common.SheetEdited);
  EXPECT_EQ(ws.workFile.readRecord(1).mid(25, 1), "E");
}

TEST_F(NavigationTest, ListClickIgnoredWhileSyncingOrWithoutSelection) {
  load();
  // While ComboSyncBusy is set a list click is ignored, so Combo1[1] does not follow.
  ws.main.ComboSyncBusy = true;
  ws.sheets.Combo1[0].index = 2;
  Combo1Click(ws, 0);
  EXPECT_EQ(ws.sheets.Combo1[1].index, 0);
  EXPECT_EQ(shownNumber(), "111111111");
  ws.main.ComboSyncBusy = false;

  ws.sheets.Combo1[0].index = -1;
  Combo1Click(ws, 0);
  ws.sheets.Combo1[1].index = 7;  // past the list
  Combo1Click(ws, 1);
  EXPECT_EQ(shownNumber(), "111111111");
  EXPECT_EQ(ws.main.controls.Label5.caption, " 0001 of  0006");
}

TEST_F(NavigationTest, ReselectingTheSameSheetReloadsIt) {
  load();
  // Reselecting position 0 rereads its record, discarding the change held only in CurrentRecord.
  ws.current.CurrentRecord = QStringLiteral("changed in memory only");
  selectSheet(ws, 0);
  EXPECT_EQ(shownNumber(), "111111111");
}

TEST_F(NavigationTest, NoSelectedSheetMakesBrowsingAndSearchingDoNothing) {
  load();
  ws.sheets.Combo1[0].index = ws.sheets.Combo1[1].index = -1;
  // Modes 0, 1, 2 and 4 and the duplicates search all need a selected sheet; with both lists at -1
  // they leave the position at -1 and post nothing.
  for (int mode : {0, 1, 2, 4}) Command2Common(ws, mode, 0);
  FindStudent_Click(ws, 1);
  EXPECT_EQ(position(), -1);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  // The summary needs no current sheet.
  ErrorSummary_Click(ws);
  EXPECT_EQ(lastMessage(), kAllSummary);
}

TEST_F(NavigationTest, FindNextErrorUnderEachFilter) {
  load();
  struct Case {
    int from, filter, found;
    bool endOfFile;
  };
  // Filter 0 finds any error, 2 (Ctrl) only student numbers, 3 (Shift+Ctrl) only multiple marks.
  // Searching from the last sheet wraps to the first; from sheet 4 under filter 3 no later sheet
  // qualifies, so the search stops on the last sheet and reports End of File.
  const Case cases[] = {
      {0, 0, 1, false},  // any error: the blank answer of sheet 1
      {0, 2, 2, false},  // Ctrl: student number
      {0, 3, 4, false},  // Shift+Ctrl: multiple marks only, blanks are no errors
      {5, 0, 1, false},  // from the last sheet the search starts at the first
      {4, 3, 5, true},   // from sheet 4 nothing follows: End of File on the last sheet
  };
  for (const Case& c : cases) {
    selectSheet(ws, c.from);
    fake.prompter.messages.clear();
    Command2Common(ws, 2, c.filter);
    EXPECT_EQ(position(), c.found) << c.from << " " << c.filter;
    EXPECT_EQ(lastMessage(), c.endOfFile ? QStringLiteral("End of File") : QString())
        << c.from << " " << c.filter;
  }
}

TEST_F(NavigationTest, FiltersWithoutTestsEndAtTheLastSheet) {
  load();
  // With section and exam-code tests off, these filters match no sheet in the fixture, so each
  // search runs on to position 5.
  for (int filter : {4, 1, 5, 6, 7}) {  // section and exam-code tests are off here
    selectSheet(ws, 0);
    fake.prompter.messages.clear();
    Command2Common(ws, 2, filter);
    EXPECT_EQ(lastMessage(), "End of File") << filter;
    EXPECT_EQ(position(), 5) << filter;
  }
}

TEST_F(NavigationTest, FindButtonTakesFilterFromLastMousePress) {
  load();
  // The mouse press stores the modifier mask and the next Find click uses it as its filter: Ctrl
  // finds the bad number at 2, and Shift+Ctrl from 3 finds the multiple mark at 4.
  Command2MouseDown(ws, kCtrlMask);
  Command2Click(ws, 2);
  EXPECT_EQ(position(), 2);
  Command2Click(ws, 0);  // modifiers do nothing on Browse
  EXPECT_EQ(position(), 3);
  Command2MouseDown(ws, kShiftMask | kCtrlMask);
  Command2Click(ws, 2);
  EXPECT_EQ(position(), 4);
}

TEST_F(NavigationTest, NextFlaggedDoesNotWrapUntilTheLastSheet) {
  load();
  ws.sheets.SheetFlags[1] = 1;
  // Next-flagged from 3 finds no flag after it, so it stops at the last sheet with End of File;
  // only from the last sheet does F3 wrap round to the flag at 1.
  selectSheet(ws, 3);
  FindStudent_Click(ws, 2);
  EXPECT_EQ(lastMessage(), "End of File");
  EXPECT_EQ(position(), 5);
  fake.prompter.messages.clear();
  EXPECT_TRUE(FindKeyDown(ws, Qt::Key_F3, 0));
  EXPECT_EQ(position(), 1);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  // F3 only acts while Edit > Find is usable.
  ws.menus["mnuFind"].enabled = false;
  EXPECT_FALSE(FindKeyDown(ws, Qt::Key_F3, 0));
  ws.menus["mnuFind"].enabled = true;
  EXPECT_FALSE(FindKeyDown(ws, Qt::Key_F3, kShiftMask));
  EXPECT_FALSE(FindKeyDown(ws, Qt::Key_F4, 0));
}

TEST_F(NavigationTest, SummaryLinesFollowTheOptions) {
  load();
  selectSheet(ws, 2);
  ErrorSummary_Click(ws);
  EXPECT_EQ(lastMessage(), kAllSummary);
  // The summary runs a progress bar captioned Checking... with a maximum of one step per sheet,
  // and hides it when done.
  EXPECT_EQ(fake.progress.caption, "Checking...");
  EXPECT_EQ(fake.progress.max, 6);
  EXPECT_FALSE(fake.progress.visible);
  EXPECT_EQ(position(), 2);  // the summary does not move

  // SectionCodes 2 turns on a 1 to 5 range test, which sheet 3's section 009 fails, raising sheets
  // with errors to four; a '?' put in the master key at index 27 adds the warning line.
  ws.options.SectionCodes = 2;
  ws.options.SectionCodeMin = 1;
  ws.options.SectionCodeMax = 5;
  ws.keys.AnswerKeys[1][27] = QLatin1Char('?');
  Command2Common(ws, 5, 0);
  EXPECT_EQ(ws.sheets.LoadSummaryText,
            "Total Student Scan Sheets:  6\r\n"
            "Total Sheets with Errors:  4\r\n"
            "Total Student Number Errors:  1\r\n"
            "Total Multiple Mark Answers:  1\r\n"
            "Total Blank Mark Answers:  6\r\n"
            "Total Section Code Errors:  1\r\n"
            "Warning...master answer key has invalid answer values\r\n");
  // Any other mode empties the text again.
  Command2Common(ws, 0, 0);
  EXPECT_TRUE(ws.sheets.LoadSummaryText.isEmpty());
}

TEST_F(NavigationTest, SearchSeesEditsOfTheSheetOnScreen) {
  load();
  // The blank is only in memory; with SheetEdited set, moving to sheet 5 writes it back, so the
  // summary counts sheet 0 as a fourth error sheet.
  ws.current.CurrentRecord[27] = QLatin1Char(' ');  // sheet 0 now has a blank
  ws.common.SheetEdited = true;
  selectSheet(ws, 5);
  ws.current.CurrentRecord = ws.workFile.readRecord(ws.current.CurrentRecordNo);
  Command2Common(ws, 5, 0);
  EXPECT_TRUE(ws.sheets.LoadSummaryText.contains("Total Sheets with Errors:  4\r\n"));
}

TEST_F(NavigationTest, EmptyWorkspaceRefusesEveryCommand) {
  // With nothing loaded, mode 3 and the student search each post an Empty message and show no
  // progress.
  Command2Common(ws, 3, 0);
  FindStudent_Click(ws, 0);
  ASSERT_EQ(fake.prompter.messages.size(), 2);
  EXPECT_TRUE(fake.prompter.messages[0].startsWith("Empty..Use File Menu"));
  EXPECT_FALSE(fake.progress.visible);
}

TEST_F(NavigationTest, FindStudentNumber) {
  load();
  struct Case {
    const char* typed;
    int from;
    int found;
    const char* message;
  };
  // Typed text is trimmed and upper-cased before matching and must equal the whole number: "22222"
  // matches nothing, so the sheet at 3 stays shown with a not-found message. A found sheet updates
  // both lists, the record number, the shown record and the counter together.
  const Case cases[] = {
      {"  222222222 ", 4, 1, nullptr},
      {"bl?000003", 0, 2, nullptr},        // upper-cased
      {"22222", 3, 3, "22222 not found"},  // a prefix is no match; back where it was
  };
  for (const Case& c : cases) {
    selectSheet(ws, c.from);
    fake.prompter.messages.clear();
    fake.prompter.input(c.typed);
    FindStudent_Click(ws, 0);
    EXPECT_EQ(position(), c.found) << c.typed;
    EXPECT_EQ(ws.current.CurrentRecordNo, ws.sheets.SheetOrder[size_t(c.found)]) << c.typed;
    EXPECT_EQ(shownNumber(), ws.sheets.Combo1[0].items[c.found]) << c.typed;
    EXPECT_EQ(ws.main.controls.Label5.caption, QString(" 000%1 of  0006").arg(c.found + 1)) << c.typed;
    EXPECT_EQ(lastMessage(), c.message ? QString(c.message) : QString()) << c.typed;
    EXPECT_FALSE(ws.common.FindRunning);
  }
  ASSERT_FALSE(fake.prompter.transcript.isEmpty());
  EXPECT_TRUE(fake.prompter.transcript.first().startsWith(
      "INPUT title=\"Vantorim\" prompt=\"Enter Student Number\" default=\"\""))
      << fake.prompter.transcript.first().toStdString();

  // Cancelling the prompt searches nothing and leaves the position at 3.
  fake.prompter.inputCancel();
  FindStudent_Click(ws, 0);
  EXPECT_EQ(position(), 3);
}

TEST_F(NavigationTest, DuplicatesSearchNeverWraps) {
  load();
  // Search 1 looks forward for another sheet with the current number: from 0 it finds 5, and from
  // 5, with nothing after, it reports not found without wrapping.
  FindStudent_Click(ws, 1);
  EXPECT_EQ(position(), 5);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  FindStudent_Click(ws, 1);
  EXPECT_EQ(lastMessage(), "111111111 not found");
  EXPECT_EQ(position(), 5);
  EXPECT_EQ(shownNumber(), "111111111");
}

TEST_F(NavigationTest, PendingNumberIsFoundWithoutAsking) {
  load();
  ws.common.PendingFindNumber = QStringLiteral("444444444");
  // A pending number is searched without asking and is then cleared, so the prompt transcript
  // stays empty.
  FindStudent_Click(ws, 0);
  EXPECT_EQ(position(), 3);
  EXPECT_TRUE(ws.common.PendingFindNumber.isEmpty());
  EXPECT_TRUE(fake.prompter.transcript.isEmpty());
}

TEST_F(NavigationTest, FlipPageShowsTheOtherPage) {
  auto& pages = ws.main.controls.Picture1;
  // Command1 swaps which of the two sheet pages is visible and tracks it in SheetPage; with both
  // hidden it changes nothing.
  Command1Click(ws);
  EXPECT_EQ(ws.main.SheetPage, 1);
  EXPECT_FALSE(pages[0].visible);
  EXPECT_TRUE(pages[1].visible);
  Command1Click(ws);
  EXPECT_EQ(ws.main.SheetPage, 0);
  EXPECT_TRUE(pages[0].visible);
  EXPECT_FALSE(pages[1].visible);
  pages[0].visible = false;  // the analysis view hides both
  Command1Click(ws);
  EXPECT_EQ(ws.main.SheetPage, 0);
  EXPECT_FALSE(pages[0].visible || pages[1].visible);
}

TEST_F(NavigationTest, ListKeysMoveThroughTheSheets) {
  load();
  struct Case {
    int which, key, mods;
    bool taken;
    int position;
  };
  // PageDown and Down step forward, PageUp and Up step back, Home and End jump to the ends, and
  // stepping past an end stays put; Alt+Down and letter keys are not taken. Either list handles
  // the keys, and both end at the same index.
  const Case cases[] = {
      {0, Qt::Key_PageDown, 0, true, 1}, {1, Qt::Key_Down, 0, true, 2},         {0, Qt::Key_End, 0, true, 5},
      {0, Qt::Key_PageDown, 0, true, 5}, {0, Qt::Key_Up, 0, true, 4},           {1, Qt::Key_Home, 0, true, 0},
      {0, Qt::Key_PageUp, 0, true, 0},   {0, Qt::Key_Down, kAltMask, false, 0}, {0, Qt::Key_A, 0, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Combo1KeyDown(ws, c.which, c.key, c.mods), c.taken) << c.key;
    EXPECT_EQ(position(), c.position) << c.key;
    EXPECT_EQ(ws.sheets.Combo1[1].index, c.position) << c.key;
    EXPECT_EQ(shownNumber(), ws.sheets.Combo1[0].items[c.position]) << c.key;
  }
}

// Scan-error tests on hand-made records.
class ScanErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { RebuildBlankSheetTemplate(ws); }
  // Starts from the blank template, so every column not set here keeps its blank value, then
  // writes the number, section, exam code and answers at their columns.
  QString sheet(const QString& number, const QString& section, const QString& code, const QString& answers) {
    QString rec = ws.current.BlankSheetTemplate;
    setCol(rec, 1, number);
    setCol(rec, 11, section);
    setCol(rec, 15, code);
    setCol(rec, 26, answers);
    return rec;
  }
  ScanErrorCounts count(const QString& rec, int filter) {
    ScanErrorCounts c;
    countScanErrors(ws, rec, filter, c);
    return c;
  }
  ExamWorkspace ws;
};

TEST_F(ScanErrorTest, BadNumberAndThreeBlanksCountOnce) {
  ws.options.QuestionCount = 5;
  // One sheet with a bad number and three blanks among five questions counts as one error sheet.
  const ScanErrorCounts c = count(sheet("BL?000007", "001", "000", "A   B"), 0);
  EXPECT_EQ(c.sheets, 1);
  EXPECT_EQ(c.studentNumber, 1);
  EXPECT_EQ(c.blankMarks, 3);
  EXPECT_EQ(c.multipleMarks, 0);
}

TEST_F(ScanErrorTest, WithoutQuestionCountAllQuestionsAreExamined) {
  // With no QuestionCount the whole answer area is read: one '?' and 177 blanks, 180 questions in
  // all.
  const ScanErrorCounts c = count(sheet("123456789", "001", "000", "AB?"), 0);
  EXPECT_EQ(c.multipleMarks, 1);
  EXPECT_EQ(c.blankMarks, 177);
}

TEST_F(ScanErrorTest, AnswersPastTheRecordsEndAreBlankUnlessOff) {
  ws.options.QuestionCount = 6;
  ws.keys.AnswerKeys[1] = sheet(kKeyStudentNumber, "   ", "   ", "ABCDE ");  // question 6 off
  BuildOffQues(ws);
  // The record is cut after two answers, so questions 3 to 5 lie past its end and count as blank;
  // question 6 is off in the key and is not counted, giving 3 blanks. Filter 3 counts multiple
  // marks only.
  const QString rec = sheet("123456789", "001", "000", "A?").left(sheetcols::kHeadLength + 2);
  const ScanErrorCounts all = count(rec, 0);
  EXPECT_EQ(all.multipleMarks, 1);
  EXPECT_EQ(all.blankMarks, 3);
  EXPECT_EQ(all.sheets, 1);
  const ScanErrorCounts multiple = count(rec, 3);
  EXPECT_EQ(multiple.multipleMarks, 1);
  EXPECT_EQ(multiple.blankMarks, 0);
}

TEST_F(ScanErrorTest, SectionRangeTest) {
  ws.options.QuestionCount = 1;
  ws.options.SectionCodes = 2;
  ws.options.SectionCodeMin = 5;
  ws.options.SectionCodeMax = 12;
  struct Case {
    const char* section;
    int errors;
  };
  for (const Case& c :
       {Case{"005", 0}, Case{"012", 0}, Case{"004", 1}, Case{"013", 1}, Case{"0 7", 1}, Case{"?07", 1}}) {
    EXPECT_EQ(count(sheet("123456789", c.section, "000", "A"), 0).sectionCode, c.errors) << c.section;
    EXPECT_EQ(count(sheet("123456789", c.section, "000", "A"), 4).sectionCode, c.errors) << c.section;
    EXPECT_EQ(count(sheet("123456789", c.section, "000", "A"), 2).sectionCode, 0) << c.section;
  }
  ws.options.SectionCodes = 1;
  EXPECT_EQ(count(sheet("123456789", "999", "000", "A"), 0).sectionCode, 0);
}

TEST_F(ScanErrorTest, QuestionMapDecidesOffQuestionsByVersion) {
  // Master key: question 4 unanswered. Version 1 asks master question 4 as
  // its question 1; its question 2 maps to nothing usable.
  ws.options.QuestionCount = 4;
  ws.keys.AnswerKeys[1] = sheet(kKeyStudentNumber, "   ", "   ", "ABC ");
  BuildOffQues(ws);
  ws.options.Mapping = 2;
  // Version 1's question 1 maps to master question 4, which is off, and its question 2 maps to
  // "x", which the cases treat as off too; so code 111 has two blanks out of four.
  const char* v1[] = {"4", "x", "2", "3"};
  for (int q = 1; q <= 4; ++q) {
    ws.options.CustomQuestionMap.at(q, 1) = QString::fromLatin1(v1[q - 1]);
    ws.options.CustomQuestionMap.at(q, 2) = QString::number(q);
  }
  BuildAnskeys(ws, ws.options.CustomQuestionMap);
  ASSERT_TRUE(ValidExamCode(ws, "111"));

  struct Case {
    const char* code;
    int filter;
    int blanks, examErrors;
  };
  // A code that is unreadable, 000 or without a key is an exam-code error and keeps all four
  // questions, so all four blanks count; filters 2 and 1 count no blanks.
  const Case cases[] = {
      {"111", 0, 2, 0},  // q1 and q2 off for version 1
      {"222", 0, 3, 0},  // version 2 is the master's order: q4 off
      {"1?1", 0, 4, 1},  // unknown version: nothing off
      {"000", 0, 4, 1},  // 000 is no valid code while mapping
      {"333", 0, 4, 1},  // a code without a key
      {"111", 2, 0, 0},  // Ctrl: student numbers only
      {"111", 1, 0, 0},  // Shift: exam code only, valid
      {"1?1", 1, 0, 1},
  };
  for (const Case& c : cases) {
    const ScanErrorCounts n = count(sheet("123456789", "001", c.code, "    "), c.filter);
    EXPECT_EQ(n.blankMarks, c.blanks) << c.code << " " << c.filter;
    EXPECT_EQ(n.examCode, c.examErrors) << c.code << " " << c.filter;
  }
  // A choices map leaves the master key's own off questions.
  ws.options.Mapping = 4;
  EXPECT_EQ(count(sheet("123456789", "001", "1?1", "    "), 0).blankMarks, 3);
  // While mapping is off exam codes are never tested.
  ws.options.Mapping = 1;
  const ScanErrorCounts off = count(sheet("123456789", "001", "1?1", "    "), 0);
  EXPECT_EQ(off.examCode, 0);
  EXPECT_EQ(off.blankMarks, 3);
}

TEST_F(ScanErrorTest, ExtendedMultipleMarksCompareWithTheKey) {
  ws.options.format = SheetFormat::Extended;
  RebuildBlankSheetTemplate(ws);
  ws.options.QuestionCount = 3;
  auto block = [](const char* letters) {
    QString b(20, QLatin1Char(' '));
    for (const char* p = letters; *p; ++p) b[*p - 'A'] = QLatin1Char(*p);
    return b;
  };
  ws.keys.AnswerKeys[1] = sheet(kKeyStudentNumber, "   ", "   ", block("A") + block("AC") + block("B"));
  BuildOffQues(ws);
  // q1 two letters for a one-letter key, q2 two for two, q3 blank.
  const QString rec = sheet("123456789", "001", "000", block("AB") + block("BD") + block(""));
  // A multiple mark counts only when a question has more letters than its key: q1 has two against
  // one, while q2 has two against two. Filter 7 finds no error sheet at all.
  ScanErrorCounts c = count(rec, 0);
  EXPECT_EQ(c.multipleMarks, 1);
  EXPECT_EQ(c.blankMarks, 1);
  c = count(rec, 3);
  EXPECT_EQ(c.multipleMarks, 1);
  EXPECT_EQ(c.blankMarks, 0);
  EXPECT_EQ(count(rec, 7).sheets, 0);
}
