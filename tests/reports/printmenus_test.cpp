/*
 * Drives the print menu commands on a workspace holding three marked sheets, checking which
 * commands need an exam title, which questions they ask and what they print. The fixture answers
 * every printer dialog with OK and counts dialogs and match-analysis prints through the hooks, so
 * a refusal shows up as no dialog and an unchanged view. Prompter answers are queued before each
 * command and used in order.
 */
#include "reports/printmenus.h"

#include <gtest/gtest.h>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/views.h"
#include "reports/examreports.h"
#include "reports/printing.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// The message that report items 2 to 6 show while no title is set.
const QString kNoTitle = "Please use the Options Menu to first enter a Title";

class PrintMenus : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.ports.printer = &printer;
    installViewHooks(ws);
    installAnalysisViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    // Presses OK whenever the form stays open, counting each time the dialog is shown.
    ws.hooks.ShowForm3 = [this] {
      ++dialogs;
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (!f.closed) Form3Command1Click(ws, f, 0);
      return f.chosen;
    };
    ws.hooks.PrintMatchAnalysis = [this] { ++matchPrints; };

    ws.options.format = SheetFormat::Standard;
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
    // 207 is the standard record length, matching the Standard format set above.
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
    ws.current.WorkFilePath = temp + "/vantx001.tmp";
    // Student numbers run 500000000 down to 499999998 and sections 001 to 003; only the second
    // sheet has a wrong last answer against the key ABCDE.
    for (int s = 0; s < 3; ++s) {
      QString sheet = ws.current.BlankSheetTemplate;
      setCol(sheet, 1, QString::number(500000000 - s));
      setCol(sheet, 11, QString("00%1").arg(s + 1));
      setCol(sheet, 15, "000");
      setCol(sheet, 26, s == 1 ? "ABCDA" : "ABCDE");
      ASSERT_TRUE(ws.workFile.writeRecord(s + 1, sheet));
      ws.sheets.SheetOrder[size_t(s)] = s + 1;
    }
    ws.sheets.SheetCount = 3;
    QString key = ws.current.BlankSheetTemplate;
    setCol(key, 1, "999999999");
    setCol(key, 26, "ABCDE");
    ws.keys.AnswerKeys[1] = key;
    ws.options.QuestionCount = 5;
    CalcPerfect(ws);
    // The second sheet is loaded and marked as the shown one, which the current-student print
    // uses.
    ws.current.CurrentRecord = ws.workFile.readRecord(2);
    ws.current.CurrentRecordNo = 2;
    MarkSheet(ws, false);
  }

  void setTitle() {
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = "History";
  }

  FakePorts fakes;
  RecordingPrintTarget printer;
  ExamWorkspace ws;
  int dialogs = 0, matchPrints = 0;
};

TEST_F(PrintMenus, EveryItemButTheExamAnalysisNeedsATitle) {
  // Each of report items 2 to 6 refuses at once without a title.
  for (int item = 2; item <= 6; ++item) {
    fakes.prompter.messages.clear();
    PrintReportsClick(ws, item);
    EXPECT_EQ(fakes.prompter.messages, QStringList{kNoTitle}) << item;
  }
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(ws.main.view, 0);

  fakes.prompter.messages.clear();
  // The exam analysis item of the statistics menu prints without a title, switches to view 1 and
  // sends one document.
  PrintStatReportsClick(ws, 1);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(ws.main.view, 1);
  EXPECT_EQ(printer.endDocs, 1);
}

TEST_F(PrintMenus, StudentAnswersInTheSheetView) {
  setTitle();
  // Cancel at "Print Current Student Only" ends the command.
  fakes.prompter.answer(vbCancel);
  PrintReportsClick(ws, 4);
  EXPECT_EQ(fakes.prompter.messages, QStringList{"Print Current Student Only"});
  EXPECT_TRUE(fakes.prompter.transcript.last().startsWith("MSGBOX style=35 title=\"Vantorim\""));
  EXPECT_EQ(dialogs, 0);

  // Yes: the shown sheet, no subset question, no view change.
  ws.options.SectionCodes = 2;
  // A subset is chosen so that Yes can be seen not to ask about it.
  ws.subset.Combo2.items = QStringList{"001-999", "001"};
  ws.subset.Combo2.index = 1;
  fakes.prompter.messages.clear();
  fakes.prompter.answer(vbYes);
  PrintReportsClick(ws, 4);
  EXPECT_EQ(fakes.prompter.messages, QStringList{"Print Current Student Only"});
  EXPECT_TRUE(ws.common.PrintCurrentOnly);
  EXPECT_EQ(ws.main.view, 0);
  ASSERT_EQ(printer.find("Student: ").size(), 1u);
  // 499999999 is the second sheet, the one marked as shown.
  EXPECT_TRUE(printer.find("Student: ")[0].text.contains("499999999"));

  // No: the subset question (Cancel stops there).
  fakes.prompter.messages.clear();
  // No leads to the subset question, which takes the second queued answer, Cancel.
  fakes.prompter.answer(vbNo);
  fakes.prompter.answer(vbCancel);
  PrintReportsClick(ws, 4);
  EXPECT_FALSE(ws.common.PrintCurrentOnly);
  ASSERT_EQ(fakes.prompter.messages.size(), 2);
  EXPECT_TRUE(fakes.prompter.messages[1].startsWith("Content will be restricted"));
  EXPECT_EQ(ws.main.view, 0);
  // Still the single dialog from the Yes round: the No round stopped before any.
  EXPECT_EQ(dialogs, 1);
}

TEST_F(PrintMenus, StudentAnswersOfTheAnalysis) {
  setTitle();
  // In the analysis view there is no current-student question; the page estimate is asked instead
  // and all three sheets print.
  views(ws, 1);
  fakes.prompter.messages.clear();
  fakes.prompter.answer(vbOK);  // the page estimate
  PrintReportsClick(ws, 4);
  EXPECT_EQ(fakes.prompter.messages, QStringList{"Print will produce approximately 1 pages"});
  EXPECT_EQ(printer.find("Student: ").size(), 3u);

  // Without a work file the command refuses before the estimate.
  ws.current.WorkFilePath.clear();
  fakes.prompter.messages.clear();
  PrintReportsClick(ws, 4);
  EXPECT_EQ(fakes.prompter.messages, QStringList{"DAT file must be Open for this function"});
}

TEST_F(PrintMenus, FrameReportsNeedTheirResults) {
  setTitle();
  struct Case {
    int item;
    SheetFormat format;
    QString label11;
    int lines;
    QString message;
  } cases[] = {
      {5, SheetFormat::Standard, "Match\r\nAnalysis", 0, "Match Analysis is empty .. nothing to Print?"},
      {5, SheetFormat::Standard, "Quick\r\nSurvey", 3, "Match Analysis is empty .. nothing to Print?"},
      {6, SheetFormat::Extended, "Quick\r\nSurvey", 3, "Not Available for Extended Multiple Responses"},
      {6, SheetFormat::Standard, "Quick\r\nSurvey", 0, "Quick Survey Analysis is empty .. nothing to Print?"},
      {6, SheetFormat::Standard, "Match\r\nAnalysis", 3,
       "Quick Survey Analysis is empty .. nothing to Print?"},
  };
  // Item 5 needs the frame caption to read Match Analysis and its list to hold lines; item 6 needs
  // Quick Survey and lines, and refuses Extended format first. A caption naming the other analysis
  // counts as empty even with lines.
  for (const Case& c : cases) {
    ws.options.format = c.format;
    ws.analysis.Label11.caption = c.label11;
    ws.analysis.List5.clear();
    for (int i = 0; i < c.lines; ++i) ws.analysis.List5.add("line");
    fakes.prompter.messages.clear();
    PrintReportsClick(ws, c.item);
    EXPECT_EQ(fakes.prompter.messages, QStringList{c.message}) << c.item << c.label11.toStdString();
  }
  EXPECT_EQ(matchPrints, 0);
  EXPECT_EQ(dialogs, 0);

  // The last case left three lines in List5, so with the Match caption item 5 now reaches the
  // hook, with no dialog.
  ws.options.format = SheetFormat::Standard;
  ws.analysis.Label11.caption = "Match\r\nAnalysis";
  fakes.prompter.messages.clear();
  PrintReportsClick(ws, 5);
  EXPECT_EQ(matchPrints, 1);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
}

TEST_F(PrintMenus, SubsetQuestionStopsTheExamAnalysis) {
  ws.options.SectionCodes = 2;
  ws.subset.Combo2.items = QStringList{"001-999", "002"};
  ws.subset.Combo2.index = 1;
  // The analysis print asks about the chosen subset first; Cancel stops before the dialog and
  // leaves Option2 and the view unchanged.
  fakes.prompter.answer(vbCancel);
  PrintStatReportsClick(ws, 3);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(ws.main.view, 0);
  EXPECT_EQ(ws.analysis.Option2, 0);

  // OK: the title of the page names the subset.
  ws.options.ExamTitleText = "History";
  fakes.prompter.answer(vbOK);
  PrintStatReportsClick(ws, 3);
  EXPECT_EQ(ws.analysis.Option2, 3);
  // The third head line is the centred title with the section suffix.
  EXPECT_EQ(printer.pageText(1)[2].trimmed(), "History (sect-002)");
}

}  // namespace
