/*
 * Checks that `views` switches the loaded workspace between view 0 (sheet), view 1 (analysis) and
 * view 2 (key) by setting control visibility, menu checks and menu enables, and what each switch
 * loads, writes or asks. The fixture gives the workspace the fakes' ports and the core hooks, and
 * replaces DisplayExamStats with a counter so a test can see how often analysis runs. `load`
 * copies a six-sheet fixture into the temp folder and opens it, then empties the prompter so each
 * test sees only what its own calls produced. Later tests cover the back page across views, the
 * key view's question-count prompt and write-back, and the help items opening files through the
 * fake shell.
 */
#include "mainwindow/views.h"

#include <QDir>
#include <QFile>

#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

// Edit-menu items that are enabled only in the sheet view; mnuFlagUnFlag_4 is left out because no
// view is expected to turn it off.
const char* kEditItems[] = {"ErrorSummary",          "ValidateSN",      "mnuFind",
                            "AddFileSheets",         "AddSheet",        "DeleteSheet",
                            "mnuClipboardFunctions", "mnuFlagUnFlag_1", "mnuFlagUnFlag_2",
                            "mnuFlagUnFlag_3",       "mnuFlagUnFlag_5", "mnuFlagUnFlag_6",
                            "mnuFlagUnFlag_7"};

class ViewsTest : public TempFolderTest {
 protected:
  // mnuFlagUnFlag_4 is enabled here so that every test can check that switching views never
  // disables it.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws);
    // Replaces the installed hook, so each analysis display adds one to analysisRuns and draws
    // nothing.
    ws.hooks.DisplayExamStats = [this] { ++analysisRuns; };
    ws.menus["mnuFlagUnFlag_4"].enabled = true;
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
  }

  void load() {
    // Works on a copy in the temp folder, because loading and switching views can write records
    // back into the file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_FIXTURES "/nav_six.dat"), work + "/nav_six.dat"));
    ws.common.DatPath = work + "/nav_six.dat";
    ASSERT_TRUE(LoadDAT(ws, false));
    // Clears whatever loading said, so that later checks on messages and transcript see only the
    // test's own calls.
    fake.prompter.messages.clear();
    fake.prompter.transcript.clear();
  }

  bool enabled(const char* name) { return ws.menus[name].enabled; }
  bool checked(const char* name) { return ws.menus[name].checked; }

  FakePorts fake;
  ExamWorkspace ws;
  int analysisRuns = 0;
};

}  // namespace

TEST_F(ViewsTest, EachViewShowsItsControls) {
  load();
  struct Case {
    int view;
    bool mapping, sections;
  };
  // The last case goes back to view 0 with both options off, so the sheet view is checked again
  // after all the analysis cases.
  const Case cases[] = {{0, true, true}, {1, false, false}, {1, true, false}, {1, false, true},
                        {1, true, true}, {2, true, true},   {0, false, false}};
  for (const Case& c : cases) {
    // Each case starts from the sheet view, so the result does not depend on which view the
    // previous case left in force.
    views(ws, 0);
    // The options use 2 for on and 1 for off; Frame4 shows only when Mapping is on, and Combo2 and
    // Label15 only when SectionCodes is on.
    ws.options.Mapping = c.mapping ? 2 : 1;
    ws.options.SectionCodes = c.sections ? 2 : 1;
    views(ws, c.view);
    const auto& m = ws.main.controls;
    const bool sheet = c.view == 0, analysis = c.view == 1, key = c.view == 2;
    SCOPED_TRACE(testing::Message() << "view " << c.view << " mapping " << c.mapping << " sections "
                                    << c.sections);
    EXPECT_EQ(ws.main.view, c.view);
    // Exactly one of views_0 to views_2 is checked: the one for the view now in force.
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(checked(QString("views_%1").arg(i).toLatin1()), i == c.view);
    EXPECT_EQ(m.Picture1[0].visible, !analysis);
    // The back page stays hidden in every case because no test step here turns the sheet over.
    EXPECT_FALSE(m.Picture1[1].visible);
    EXPECT_EQ(m.Command1.visible, !analysis);
    for (const auto& b : m.Command2) EXPECT_EQ(b.visible, sheet);
    for (const auto& l : ws.sheets.Combo1) EXPECT_EQ(l.visible, sheet);
    EXPECT_EQ(m.Label1.visible, sheet);
    EXPECT_EQ(m.Label2.visible, sheet);
    EXPECT_EQ(m.Label5.visible, sheet);
    EXPECT_EQ(m.Label17.visible, sheet);
    for (const auto& l : m.Label7) EXPECT_EQ(l.visible, key);
    EXPECT_EQ(m.Frame2.visible, analysis);
    EXPECT_EQ(m.Frame5.visible, analysis);
    EXPECT_EQ(m.Frame4.visible, analysis && c.mapping);
    EXPECT_EQ(ws.subset.Combo2.visible, analysis && c.sections);
    EXPECT_EQ(m.Label15.visible, analysis && c.sections);
    EXPECT_EQ(enabled("EditMenu"), !key);
    // In the key view the whole edit menu is disabled, so its items' own flags are not checked.
    if (!key) {
      for (const char* n : kEditItems) EXPECT_EQ(enabled(n), sheet) << n;
    }
    EXPECT_TRUE(enabled("mnuFlagUnFlag_4"));
  }
}

TEST_F(ViewsTest, BackPageStaysTheVisiblePageAcrossViews) {
  load();
  // Turns to the back page, which sets SheetPage to 1.
  Command1Click(ws);
  views(ws, 1);
  // The analysis view hides both pages, but the sheet page in force is kept.
  EXPECT_FALSE(ws.main.controls.Picture1[1].visible);
  views(ws, 2);
  // The key view shows the back page again, not the front.
  EXPECT_TRUE(ws.main.controls.Picture1[1].visible);
  EXPECT_FALSE(ws.main.controls.Picture1[0].visible);
  views(ws, 0);
  EXPECT_TRUE(ws.main.controls.Picture1[1].visible);
}

TEST_F(ViewsTest, ResetToTheFrontPageShowsTheFrontPage) {
  load();
  Command1Click(ws);
  ws.main.SheetPage = 0;  // as closing a file does
  views(ws, 0);
  EXPECT_TRUE(ws.main.controls.Picture1[0].visible);
  EXPECT_FALSE(ws.main.controls.Picture1[1].visible);
  // From the front page a click turns to the back page again.
  Command1Click(ws);
  EXPECT_EQ(ws.main.SheetPage, 1);
  EXPECT_TRUE(ws.main.controls.Picture1[1].visible);
}

TEST_F(ViewsTest, AnalysisStraightFromKeyViewLeavesOnlyTheSubsetFlagItem) {
  load();
  views(ws, 2);
  EXPECT_FALSE(enabled("EditMenu"));
  // Coming straight from the key view, analysis enables the edit menu again but leaves every item
  // in kEditItems disabled.
  views(ws, 1);
  EXPECT_TRUE(enabled("EditMenu"));
  for (const char* n : kEditItems) EXPECT_FALSE(enabled(n)) << n;
  EXPECT_TRUE(enabled("mnuFlagUnFlag_4"));
  EXPECT_EQ(analysisRuns, 1);
  // Choosing the view already in force still runs the analysis display, so the count goes from 1
  // to 2.
  views(ws, 1);  // the view in force runs again
  EXPECT_EQ(analysisRuns, 2);
}

TEST_F(ViewsTest, KeyViewAsksForTheQuestionCountFirstAndDrawsTheKeyAnyway) {
  // No file is loaded, and QuestionCount is 0 at the start of each pass, so each switch to the key
  // view has to ask for the count.
  for (bool cancel : {true, false}) {
    ws.options.QuestionCount = 0;
    fake.prompter.transcript.clear();
    if (cancel)
      fake.prompter.inputCancel();
    else
      fake.prompter.input("12");
    views(ws, 2);
    ASSERT_FALSE(fake.prompter.transcript.isEmpty());
    EXPECT_TRUE(fake.prompter.transcript.first().contains(
        "prompt=\"Please specify the number of the last exam question\""));
    EXPECT_EQ(ws.options.QuestionCount, cancel ? 0 : 12);
    // The key record is drawn whether or not the prompt was cancelled; its header
    // "999999999|000:000*1[0000]" is 25 characters long, so the answers start at index 25.
    EXPECT_TRUE(ws.current.CurrentRecord.startsWith("999999999|000:000*1[0000]"));
    // Goes back to the sheet view so that the next pass makes a fresh switch into the key view.
    views(ws, 0);
  }
  // With a question count the key view asks nothing.
  fake.prompter.transcript.clear();
  views(ws, 2);
  EXPECT_TRUE(fake.prompter.transcript.isEmpty());
}

TEST_F(ViewsTest, KeyViewWritesTheStudentSheetBackButNeverTheKey) {
  load();
  // Index 25 is the first answer of the student's record, just after the 25-character header.
  ws.current.CurrentRecord[25] = QLatin1Char('E');
  ws.common.SheetEdited = true;
  views(ws, 2);
  // Leaving the sheet view with SheetEdited set writes the edited answer into record 1 of the work
  // file.
  EXPECT_EQ(ws.workFile.readRecord(1).mid(25, 1), "E");
  // The key view then replaces the current record with the key, whose answers start ABCDEABCDE.
  EXPECT_TRUE(ws.current.CurrentRecord.startsWith("999999999|000:000*1[0000]ABCDEABCDE"));

  // A key edit is not written over the student sheet.
  ws.current.CurrentRecord[26] = QLatin1Char('A');
  ws.common.SheetEdited = true;
  views(ws, 2);
  ws.current.CurrentRecord[26] = QLatin1Char('A');
  ws.common.SheetEdited = true;
  views(ws, 0);
  const QString rec = ws.workFile.readRecord(1);
  // The student's second answer stays B: the A written at index 26 was made in the key view and is
  // not written over record 1.
  EXPECT_EQ(rec.mid(25, 2), "EB");
  // Returning to the sheet view reloads record 1 as the current record.
  EXPECT_EQ(ws.current.CurrentRecord, rec);
  EXPECT_EQ(ws.current.CurrentRecordNo, 1);
}

TEST_F(ViewsTest, SheetViewAgainReloadsTheSheet) {
  load();
  // Sheet 3 of the fixture starts with the number 444444444.
  selectSheet(ws, 3);
  ws.current.CurrentRecord = QStringLiteral("scribbled");
  // Choosing the sheet view while already in it reloads the sheet and drops the scribbled record.
  views(ws, 0);
  EXPECT_TRUE(ws.current.CurrentRecord.startsWith("444444444"));
  // View numbers outside 0 to 2 are ignored: the view stays 0 and views_0 stays checked.
  views(ws, 3);  // no such view
  views(ws, -1);
  EXPECT_EQ(ws.main.view, 0);
  EXPECT_TRUE(checked("views_0"));
}

TEST_F(ViewsTest, HelpItemsOpenTheirFilesWhenPresent) {
  ws.common.ProgramFolder = work;
  ws.common.HelpFile = work + "/VantorimHelp.chm";
  // Neither file exists yet, so each item reports "File Not Found" and the shell opens nothing;
  // the first message names UpdatesURL.html in the program folder.
  VisitWebSite_Click(ws);
  HelpMenu_Click(ws);
  ASSERT_EQ(fake.prompter.transcript.size(), 2);
  EXPECT_TRUE(fake.prompter.transcript[0].contains("title=\"File Not Found\""));
  EXPECT_TRUE(fake.prompter.messages[0].endsWith("/UpdatesURL.html"));
  EXPECT_TRUE(fake.shell.opened.isEmpty());

  // Creates both files empty, since only their presence matters to the menu items.
  for (const char* name : {"/UpdatesURL.html", "/VantorimHelp.chm"}) {
    QFile f(work + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  VisitWebSite_Click(ws);
  HelpMenu_Click(ws);
  EXPECT_EQ(fake.shell.opened, QStringList({work + "/UpdatesURL.html", work + "/VantorimHelp.chm"}));

  // A desktop with no program for them says so, with the file's full path.
  fake.shell.opens = false;
  fake.prompter.messages.clear();
  // A relative help path is reported as an absolute path resolved against the current folder.
  ws.common.HelpFile = "VantorimHelp.chm";  // relative to the current folder
  VisitWebSite_Click(ws);
  HelpMenu_Click(ws);
  ASSERT_EQ(fake.prompter.messages.size(), 2);
  EXPECT_EQ(fake.prompter.messages[0], "No program could open\r\n\r\n" + work + "/UpdatesURL.html");
  EXPECT_EQ(fake.prompter.messages[1],
            "No program could open\r\n\r\n" + QDir::current().absoluteFilePath("VantorimHelp.chm"));
}

// The page of versions and answers stands beside the manual, wherever the
// program itself stands.
TEST_F(ViewsTest, VisitWebSiteOpensThePageBesideTheManual) {
  // The program folder and the help folder differ, so the page can only be found beside the
  // manual.
  ws.common.ProgramFolder = work + "/bin";
  ws.common.HelpFile = work + "/share/help/index.html";
  ASSERT_TRUE(QDir().mkpath(work + "/share/help"));
  QFile page(work + "/share/help/UpdatesURL.html");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  VisitWebSite_Click(ws);
  EXPECT_EQ(fake.shell.opened, QStringList{work + "/share/help/UpdatesURL.html"});
  EXPECT_TRUE(fake.prompter.transcript.isEmpty());
}

TEST_F(ViewsTest, StartsOnTheSheetView) {
  // Without any switch or load, the workspace set up by the fixture is already in the sheet view
  // with the sheet controls shown.
  EXPECT_TRUE(ws.sheets.Combo1[0].visible);
  EXPECT_FALSE(ws.subset.Combo2.visible);
  EXPECT_FALSE(ws.main.controls.Frame2.visible);
  EXPECT_FALSE(ws.main.controls.Label7[0].visible);
  EXPECT_TRUE(enabled("ErrorSummary"));
  EXPECT_TRUE(checked("views_0"));
  EXPECT_FALSE(checked("views_1"));
  EXPECT_FALSE(checked("views_2"));
  EXPECT_EQ(ws.menus["views_2"].caption, "Master Answer Key");
  EXPECT_EQ(ws.menus["FindStudent_7"].caption, "Next Error-Multiple Response Only (Shift+Ctrl+Click)");
  EXPECT_EQ(ws.menus["AboutMenu_0"].caption, "Version: 1.2.5");
}
