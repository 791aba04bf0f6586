/*
 * Checks the shared printing layer against a recording print target: number and rounding
 * conventions, column placement, page heads, the printer font check, the printer dialog and the
 * print job frame. The Printing fixture routes the workspace's ports to fakes and swaps in the
 * recording printer, which offers three named printers. answerDialog installs the dialog hook that
 * each PrinterDialogue call runs, so a test sets its answer before the call. PrintJob tests open a
 * job in a scope, so its destructor ends the document before the printer is inspected.
 */
#include "reports/printing.h"

#include <gtest/gtest.h>

#include "common/workspace.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// Lets gtest show QString values quoted in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

class Printing : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.ports.printer = &printer;
    printer.printers = {"Office", "Lab", "Hall"};
  }

  // The dialog as a user answers it: the printer typed or chosen, the
  // orientation and paper options, then OK (0) or Cancel (1).
  void answerDialog(const QString& name, int orientation = 0, int paper = 0, int button = 0) {
    // Captures the answers by value, so the hook keeps giving them to every later dialog until
    // answerDialog is called again; if activation closes the form, as when the printer list fails,
    // the fields are never filled.
    ws.hooks.ShowForm3 = [=, this] {
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (f.closed) return f.chosen;
      f.Combo1Text = name;
      f.Option1 = orientation;
      f.Option2 = paper;
      // Button 0 is OK and 1 is Cancel; the hook returns whatever the click left in chosen.
      Form3Command1Click(ws, f, button);
      return f.chosen;
    };
  }

  FakePorts fakes;
  RecordingPrintTarget printer;
  ExamWorkspace ws;
};

TEST(PrintConventions, NumbersAndRounding) {
  // A number prints with a space or a minus sign in front and one space after, so 4 becomes three
  // characters.
  EXPECT_EQ(printNumberText(4), " 4 ");
  EXPECT_EQ(printNumberText(0), " 0 ");
  EXPECT_EQ(printNumberText(-3), "-3 ");
  EXPECT_EQ(printNumberText(123), " 123 ");
  // Halves go to the even neighbour, so 37.5 gives 38 but 36.5 gives 36, and -0.5 gives 0.
  EXPECT_EQ(printRound(37.5), 38);
  EXPECT_EQ(printRound(36.5), 36);
  EXPECT_EQ(printRound(3.5), 4);
  EXPECT_EQ(printRound(2.5), 2);
  EXPECT_EQ(printRound(-0.5), 0);
}

TEST(PrintConventions, CentredColumns) {
  struct Case {
    double centre;
    int length, column;
  } cases[] = {{50, 25, 38}, {50, 27, 36}, {50, 10, 45},   {50, 97, 2}, {50, 98, 1},
               {50, 99, 1},  {50, 140, 1}, {62.5, 20, 52}, {81, 20, 71}};
  // Each expected column is round(centre - length / 2), halves to even, held at 1 or more: 50 and
  // 25 give 37.5, so 38; 50 and 99 give 0.5, so 0, raised to 1; 62.5 and 20 give 52.5, so 52.
  for (const Case& c : cases) EXPECT_EQ(centredColumn(c.centre, c.length), c.column) << c.length;
}

TEST(PrintConventions, ColumnsContinueTheLineOrBreakIt) {
  RecordingPrintTarget p;
  printAt(p, 3, "abc", 120);  // columns 3-5
  printAt(p, 10, "X", 120);   // further right: same line
  printAt(p, 0, "low", 120);  // below 1 counts as 1, and lies left: next line
  printAt(p, 2, "y", 120);    // column 2 lies inside "low": next line
  printAt(p, 6, "end", 120);
  // Columns are 1-based, so text at column 3 follows two spaces, and later text on the same line
  // is padded out to its own column.
  EXPECT_EQ(p.pageText(1), (QStringList{"  abc    X", "low", " y   end"}));
}

TEST_F(Printing, PageHeadPortrait) {
  ws.options.ExamTitleText = "Chemistry 101";
  PageHead h = portraitHead(ws, " (sect-2)");
  printPageHead(ws, printer, h);
  printer.newPage();
  // Only the date moves on page 2; the page number keeps its column, since 7 + 10 + 75 and 2 + 10
  // + 80 both put it at index 92.
  h.dateColumn = 3;
  printPageHead(ws, printer, h);
  for (int page = 1; page <= 2; ++page) {
    const QStringList t = printer.pageText(page);
    // Each head is three lines: the leading empty line, the date and page line, then the title.
    ASSERT_EQ(t.size(), 3) << page;
    EXPECT_EQ(t[0], "");
    // Date at column 8 (3 on page 2), the page number's digit at column 94.
    EXPECT_EQ(t[1], QString(page == 1 ? 7 : 2, ' ') + "2024/03/05" + QString(page == 1 ? 75 : 80, ' ') + " " +
                        QString::number(page) + " ");
    // "Chemistry 101 (sect-2)", 22 characters, starts at column 39.
    EXPECT_EQ(t[2], QString(38, ' ') + "Chemistry 101 (sect-2)");
  }
  // The title is printed once per page, so two items are found; bold is checked on the first.
  const auto title = printer.find("Chemistry");
  ASSERT_EQ(title.size(), 2u);
  EXPECT_TRUE(title[0].bold);
  EXPECT_FALSE(printer.find("2024/03/05")[0].bold);
  EXPECT_FALSE(printer.bold());  // off after the head
  // Two empty lines after the title: the report goes on at line 6.
  EXPECT_EQ(printer.currentY(), 5 * printer.lineHeight);
}

TEST_F(Printing, PageHeadVariants) {
  ws.options.ExamTitleText = "T";
  // Starts from a default PageHead and sets each field, so every field's effect shows apart from
  // portraitHead.
  PageHead h;
  h.leadingEmptyLine = false;
  h.dateColumn = 3;
  h.pageColumn = 123;
  h.dateBold = true;
  h.title = "Answer Keys";
  h.centreColumn = 65;
  h.emptyLinesAfter = 1;
  h.boldAfterTitle = true;
  printPageHead(ws, printer, h);
  const QStringList t = printer.pageText(1);
  // With no leading empty line the head takes two lines.
  ASSERT_EQ(t.size(), 2);
  EXPECT_TRUE(t[0].startsWith("  2024/03/05"));
  // The page number's leading space lands at index 122, which is pageColumn 123.
  EXPECT_EQ(t[0].indexOf(" 1 "), 122);
  EXPECT_EQ(t[1].indexOf("Answer Keys"), 59);  // round(65 - 5.5) = 60 (half to even)
  EXPECT_TRUE(printer.find("2024")[0].bold);
  // boldAfterTitle leaves bold on for whatever the report prints next.
  EXPECT_TRUE(printer.bold());
  EXPECT_EQ(printer.currentY(), 3 * printer.lineHeight);
}

TEST(PrinterFontCheck, PicksCourierThatTakesTenPoint) {
  struct Case {
    QStringList fonts;
    std::map<QString, double> fixed;
    QString chosen;
  } cases[] = {
      {{"Courier", "Arial"}, {}, "Courier"},
      {{"Arial", "courier"}, {}, "courier"},  // any case, spelled as listed
      {{"Arial", "COURIER NEW"}, {}, "COURIER NEW"},
      {{"Courier New", "Courier"}, {}, "Courier"},
      {{"Courier", "Courier New"}, {{"Courier", 12}}, "Courier New"},
      {{"Courier", "Courier New"}, {{"Courier", 12}, {"Courier New", 9}}, ""},
      {{"Courier10 BT", "Courier New Bold", "Arial"}, {}, ""},
      {{}, {}, ""},
      {{"Courier", "Courier"}, {}, "Courier"},
  };
  // Each case lists the printer's fonts and the sizes they read back after being set to 10 point;
  // a font missing from fixed reads back 10. The result is the accepted font's name as listed, or
  // empty: the shorter name wins whatever the order, the longer one is the fallback when the
  // shorter won't take 10 point, and names that only begin with either are refused.
  for (const Case& c : cases) {
    RecordingPrintTarget p;
    p.fontList = c.fonts;
    p.fixedSizes = c.fixed;
    EXPECT_EQ(PrinterFontCheck(p), c.chosen) << c.fonts.join(",").toStdString();
  }
  // A size read back as 9.6 counts as 10.
  RecordingPrintTarget p;
  p.fontList = {"Courier"};
  p.fixedSizes = {{"Courier", 9.6}};
  EXPECT_EQ(PrinterFontCheck(p), "Courier");
}

TEST_F(Printing, DialogListsThePrintersAndKeepsTheCurrentOne) {
  // Makes the second printer current first, to show the form starts on the current printer rather
  // than the first one.
  printer.makeCurrent(1);
  PrinterDialogForm f;
  Form3Activate(ws, f);
  EXPECT_FALSE(f.closed);
  EXPECT_EQ(f.Combo1List, (QStringList{"Office", "Lab", "Hall"}));
  EXPECT_EQ(f.Combo1Text, "Lab");
  EXPECT_EQ(f.DefaultPrinterIndex, 1);
  // Activation reads the list without changing which printer is current.
  EXPECT_EQ(printer.currentPrinter(), 1);
  EXPECT_EQ(f.Option1, 0);
  EXPECT_EQ(f.Option2, 0);
  EXPECT_FALSE(f.chosen);
}

TEST_F(Printing, DialogOkSetsThePrinterOrientationAndPaper) {
  // Office, landscape and legal paper; another printer is then made current, so the dialog must
  // switch back to Office.
  answerDialog("Office", 1, 1);
  printer.makeCurrent(2);
  EXPECT_TRUE(PrinterDialogue(ws));
  EXPECT_EQ(printer.deviceName(), "Office");
  EXPECT_EQ(printer.orientation(), kLandscape);
  EXPECT_EQ(printer.paperSize(), kPaperLegal);
  // Accepting the dialog also selects the font the font check finds, at 10 point.
  EXPECT_EQ(printer.fontName(), "Courier");
  EXPECT_EQ(printer.fontSize(), 10);
  // The report width follows the orientation: 162 characters landscape, 125 portrait, as the
  // second round shows.
  EXPECT_EQ(ws.common.PrintWideChars, 162);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());

  answerDialog("Office", 0, 0);
  EXPECT_TRUE(PrinterDialogue(ws));
  EXPECT_EQ(ws.common.PrintWideChars, 125);
  EXPECT_EQ(printer.orientation(), kPortrait);
}

TEST_F(Printing, UnknownNameLeavesTheLastPrinterWithItsOwnSettings) {
  printer.makeCurrent(2);
  printer.setPaperSize(kPaperLegal);
  printer.makeCurrent(0);
  // No printer has this name, so the last printer in the list ends up current with its own legal
  // paper; the landscape answer is not applied to it, yet the width still follows option 1.
  answerDialog("Nowhere", 1, 0);
  EXPECT_TRUE(PrinterDialogue(ws));
  EXPECT_EQ(printer.deviceName(), "Hall");
  EXPECT_EQ(printer.orientation(), kPortrait);
  EXPECT_EQ(printer.paperSize(), kPaperLegal);
  EXPECT_EQ(ws.common.PrintWideChars, 162);
}

TEST_F(Printing, DialogRefusals) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    QStringList messages;
  } cases[] = {
      {"cancel", [this] { answerDialog("Office", 0, 0, 1); }, {}},
      {"no hook", [this] { ws.hooks.ShowForm3 = nullptr; }, {}},
      {"no printers",
       [this] {
         printer.failListing = true;
         answerDialog("Office");
       },
       {"Printer Problems...check your printer list"}},
      {"settings fail",
       [this] {
         printer.failSettings = true;
         answerDialog("Lab", 1, 1);
       },
       {"Fatal System Error..Printer Driver Codes for Paper Size or Orientation Not Supported?"}},
      {"no courier",
       [this] {
         // Neither name is one the font check accepts.
         printer.fontList = {"Arial", "Courier 10cpi"};
         answerDialog("Lab");
       },
       {"Error.. Printer must support Courier 10 point in Portrait"}},
  };
  for (const Case& c : cases) {
    // Flags and fonts are reset each round because all cases share one fixture.
    printer.failListing = printer.failSettings = false;
    printer.fontList = {"Courier"};
    fakes.prompter.messages.clear();
    c.setup();
    // A sentinel width that every refused dialog must leave untouched.
    ws.common.PrintWideChars = 7;
    EXPECT_FALSE(PrinterDialogue(ws)) << c.what;
    EXPECT_EQ(fakes.prompter.messages, c.messages) << c.what;
    EXPECT_EQ(ws.common.PrintWideChars, 7) << c.what;
  }
}

TEST_F(Printing, FilePrinterAsksForItsPath) {
  // A printer that writes to a file makes the dialog ask for the output path after OK.
  printer.toFile = true;
  answerDialog("Lab");
  fakes.prompter.fileCancel();
  EXPECT_FALSE(PrinterDialogue(ws));
  EXPECT_EQ(fakes.prompter.transcript.last(),
            "FILE save title=\"Print to PDF File\" filter=\"(*.pdf)|*.pdf|(*.*)|*.*\" -> CANCEL");

  fakes.prompter.file("out/report.pdf");
  EXPECT_TRUE(PrinterDialogue(ws));
  // A relative answer is resolved against the fixture's work folder.
  EXPECT_EQ(printer.outputFile, work + "/out/report.pdf");

  // A network path is refused as everywhere else.
  fakes.prompter.file("//server/share/x.pdf");
  EXPECT_FALSE(PrinterDialogue(ws));
  EXPECT_TRUE(fakes.prompter.messages.last().startsWith("Use Drive Letter Mapping"));
}

TEST_F(Printing, JobFrame) {
  answerDialog("Lab", 1);  // landscape chosen; the report prints portrait all the same
  {
    PrintJob job(ws);
    // begin runs the dialog, forces the report's orientation and shows progress whose maximum is
    // the given count.
    ASSERT_TRUE(job.begin(kPortrait, 12));
    EXPECT_TRUE(fakes.progress.visible);
    EXPECT_EQ(fakes.progress.caption, "Printing");
    EXPECT_EQ(fakes.progress.max, 12);
    EXPECT_EQ(printer.orientation(), kPortrait);
    // Bold left on here must be off once the job ends.
    job.page().setBold(true);
    printAt(ws, job.page(), 1, "x");
    EXPECT_TRUE(job.ok());
  }
  // Leaving the scope destroys the job, which hides progress, clears bold and ends the document
  // exactly once.
  EXPECT_FALSE(fakes.progress.visible);
  EXPECT_FALSE(printer.bold());
  EXPECT_EQ(printer.endDocs, 1);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());

  // Cancelled: nothing printed, no frame.
  answerDialog("Lab", 0, 0, 1);
  // Resets the show count, so any progress shown by the cancelled begin would be seen.
  fakes.progress.shows = 0;
  {
    PrintJob job(ws);
    EXPECT_FALSE(job.begin(kPortrait, 1));
  }
  EXPECT_EQ(fakes.progress.shows, 0);
  // Still one: a job that never began ends no document.
  EXPECT_EQ(printer.endDocs, 1);
}

TEST_F(Printing, FailedPrinterEndsTheDocumentWithTheMessage) {
  answerDialog("Lab");
  printer.failAfterPrints = 2;
  {
    PrintJob job(ws);
    ASSERT_TRUE(job.begin(kPortrait, 3));
    // The loop stops as soon as ok() turns false, as a report's own loop does.
    for (int i = 1; i <= 5 && job.ok(); ++i) {
      printAt(ws, job.page(), 1, QString::number(i));
      job.page().endLine();
    }
    EXPECT_FALSE(job.ok());
  }
  EXPECT_EQ(fakes.prompter.messages, QStringList{"Unexpected Print Error..Print Ended"});
  EXPECT_EQ(printer.endDocs, 1);
  EXPECT_EQ(printer.pageText(1), (QStringList{"1", "2"}));  // what was printed is sent
  EXPECT_FALSE(fakes.progress.visible);
}

// A printer that takes the document but holds it (a paused queue) says so
// once the document is sent; one that failed says only that it failed.
TEST_F(Printing, PrinterThatHoldsTheDocumentSaysSo) {
  answerDialog("Lab");
  printer.notice = "held";
  // -1 lets every print through; 0 fails the first one, so the error message replaces the held
  // notice.
  for (int failAfter : {-1, 0}) {
    printer.failAfterPrints = failAfter;
    fakes.prompter.messages.clear();
    {
      PrintJob job(ws);
      ASSERT_TRUE(job.begin(kPortrait, 1));
      printAt(ws, job.page(), 1, "x");
    }
    EXPECT_EQ(fakes.prompter.messages, QStringList{failAfter < 0 ? "held" : kPrintErrorMessage}) << failAfter;
  }
}

}  // namespace
