/*
 * Tests the printout of a match analysis. The fixture puts in a recording printer and a dialog
 * hook that returns dialogAnswer. Its graph hooks only record the kind, the result line's stem,
 * the bottom position and DrawOnPrinter. twoStudents runs the two-student analysis from typed
 * numbers, so List5 holds three result lines before printing. The tests check page layout, fonts,
 * the graph calls, error messages and the view state left after printing.
 */
#include "reports/matchprint.h"

#include "matchclass.h"
#include "matching/matchrun.h"
#include "reports/printing.h"

namespace {

class MatchPrint : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    ws.ports.printer = &printer;
    // If the hook returns false, the print is cancelled, as CancelledDialogPrintsNothing shows.
    ws.hooks.ShowForm3 = [this] { return dialogAnswer; };
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = QStringLiteral("Midterm");
    // "F" marks the MatchGraph hook and "N" marks MatchGraph2, so a test can tell which graph kind
    // printed.
    auto graph = [this](const char* kind) {
      return [this, kind](const QString& line, int bottom) {
        graphs
            << QStringLiteral("%1 %2 %3 %4").arg(kind, line.left(7)).arg(bottom).arg(ws.common.DrawOnPrinter);
      };
    };
    ws.hooks.MatchGraph = graph("F");
    ws.hooks.MatchGraph2 = graph("N");
  }

  // Mode 1 asks for two student numbers. The three lines it lists are the pair file's line and one
  // all-file line for each student's group. Graphs drawn on screen during the run are cleared so
  // that only printed ones are counted.
  void twoStudents(const char* a, const char* b) {
    fakes.prompter.input(a);
    fakes.prompter.input(b);
    MatchingAnalysisClick(ws, 1);
    ASSERT_EQ(ws.analysis.List5.count(), 3);
    graphs.clear();
  }

  // Only trailing blanks are cut, so the left indentation of each row is still compared.
  static QString trimmedRight(const QString& s) {
    QString t = s;
    while (t.endsWith(u' ')) t.chop(1);
    return t;
  }
  QStringList page(int n) const {
    QStringList rows;
    for (const QString& r : printer.pageText(n)) rows << trimmedRight(r);
    return rows;
  }

  RecordingPrintTarget printer;
  bool dialogAnswer = true;
  QStringList graphs;
};

}  // namespace

TEST_F(MatchPrint, OnePageOfAPair) {
  loadSmallClass();
  twoStudents("100000001", "100000004");
  ws.analysis.List5.index = 2;
  ws.analysis.Frame6.visible = true;
  PrintMatchAnalysis(ws);

  EXPECT_EQ(printer.pages(), 1);
  EXPECT_EQ(printer.endDocs, 1);
  const QString pad(15, QLatin1Char(' '));
  const QString ruler = QString(7, QLatin1Char(' ')) + QString(19, QLatin1Char(' '));
  EXPECT_EQ(page(1),
            (QStringList{
                "",
                "       2024/03/05" + QString(75, QLatin1Char(' ')) + " 1",
                QString(45, QLatin1Char(' ')) + "Midterm",
                "",
                "",
                pad + ws.analysis.Label13.caption,
                pad + ws.analysis.Label12.caption,
                pad + ws.analysis.List5.items[0],
                pad + ws.analysis.List5.items[1],
                pad + ws.analysis.List5.items[2],
                "",
                ruler + "         1         2         3         4         5         6",
                "       Student   ExamCode 123456789012345678901234567890123456789012345678901234567890",
                "       100000001          ABCD",
                "       100000004          AB",
            }));
  // Right answers plain, blank and unkeyed ones (past the fourth) italic.
  const auto first = printer.find("ABCD");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(first[0].bold || first[0].italic);
  // The ruler covers 60 columns and the key has 4 questions, so 56 blank columns come after the
  // first student's answers, printed italic.
  const auto blanks = printer.find(QString(56, QLatin1Char(' ')));
  ASSERT_FALSE(blanks.empty());
  EXPECT_TRUE(blanks[0].italic);
  EXPECT_TRUE(printer.find("2024/03/05")[0].bold);
  EXPECT_TRUE(printer.find("Method")[0].bold);
  EXPECT_FALSE(printer.find("004x002")[0].bold);

  // One graph is drawn per listed line, each 2000 units lower on the page than the one before.
  // DrawOnPrinter is 1 while they draw and is reset afterwards.
  EXPECT_EQ(graphs, (QStringList{"F 004x002 4500 1", "F 004xAll 6500 1", "F 002xAll 8500 1"}));
  EXPECT_FALSE(ws.common.DrawOnPrinter);
  EXPECT_FALSE(ws.analysis.Frame6.visible);
  EXPECT_EQ(ws.analysis.List5.index, 2);
  EXPECT_FALSE(ws.analysis.List5Busy);
}

// The printout marks each pair in the buffer of the sheet on screen and puts
// that sheet back, marked, when it ends.
TEST_F(MatchPrint, TheSheetOnScreenIsBackInTheBufferAfterwards) {
  loadSmallClass();
  twoStudents("100000001", "100000004");
  QString screen;
  // Record 2 holds "ABCA", which marks as 3 right.
  ASSERT_TRUE(ws.workFile.readRecord(2, screen));
  ws.current.CurrentRecord = screen;
  MarkSheet(ws, false);
  PrintMatchAnalysis(ws);
  EXPECT_EQ(printer.pages(), 1);
  EXPECT_EQ(ws.current.CurrentRecord, screen);
  EXPECT_EQ(ws.score.NumCorrect, 3);
}

TEST_F(MatchPrint, WrongAnswersBoldAndTheBlocksOfLongerExams) {
  struct Case {
    SheetFormat format;
    int questions;
    int blocks;
    const char* secondRuler;
  };
  const QString gap(18, QLatin1Char(' '));
  const Case cases[] = {
      {SheetFormat::Standard, 100, 2, "         7         8         9        10        11        12"},
      {SheetFormat::Extended, 10, 4, "         4                   5                   6"},
  };
  for (const Case& c : cases) {
    const bool standard = c.format == SheetFormat::Standard;
    // An Extended question is a whole slot, so right and wrong answers are built with extendedSlot
    // for that format.
    const QString right = standard ? QStringLiteral("A") : extendedSlot("A");
    const QString wrong = standard ? QStringLiteral("B") : extendedSlot("B");
    load(c.format,
         {matchSheet(c.format, "700000001", "000", right.repeated(c.questions)),
          matchSheet(c.format, "700000002", "000", wrong + right.repeated(c.questions - 1))},
         right.repeated(c.questions), c.questions);
    twoStudents("700000001", "700000002");
    printer.items.clear();
    // GraphKind 1 makes the print call MatchGraph2, which the "N " check at the end relies on.
    ws.match.GraphKind = 1;
    PrintMatchAnalysis(ws);
    const QStringList rows = page(1);
    const int blockLines = standard ? 5 : 4;
    ASSERT_GE(rows.size(), 11 + c.blocks * blockLines - (standard ? 1 : 0)) << c.questions;
    // Row 11 is the first block's ruler, so row 11 + blockLines is the second block's ruler. For
    // 100 Standard questions it numbers questions 61 to 120.
    EXPECT_EQ(rows[11 + blockLines].mid(26), QString::fromLatin1(c.secondRuler));
    EXPECT_EQ(rows.filter("Student   ExamCode").size(), 1);
    EXPECT_EQ(rows.filter("700000002").size(), 1 + 3);  // the result lines and the first block
    // The second student's first answer is wrong: bold.
    const auto items = printer.find(wrong.trimmed());
    // The search finds every item holding the wrong letter. Only an item that is exactly the wrong
    // answer and bold counts.
    bool boldWrong = false;
    for (const auto& it : items) boldWrong |= it.bold && it.text == wrong;
    EXPECT_TRUE(boldWrong) << c.questions;
    EXPECT_EQ(graphs.first().left(2), QStringLiteral("N "));
  }
}

TEST_F(MatchPrint, OnePagePerTripleInListOrder) {
  // Three copied pairs among 46 students give three suspect pairs, and each pair lists a triple of
  // lines: 9 in all.
  load(SheetFormat::Extended, patternClass(cliques({2, 2, 2}, 40)), extendedSlot("A").repeated(5), 5);
  MatchingAnalysisClick(ws, 2);
  ASSERT_EQ(ws.analysis.List5.count(), 9);
  graphs.clear();
  PrintMatchAnalysis(ws);
  EXPECT_EQ(printer.pages(), 3);
  // Row 7 is the first list line under the 15-blank indent, so each page starts with its own
  // triple.
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(page(p)[7].mid(15), ws.analysis.List5.items[3 * (p - 1)]);
  EXPECT_EQ(graphs.size(), 9);
  EXPECT_EQ(fakes.progress.max, 3);
  EXPECT_EQ(fakes.progress.value, 3);
}

TEST_F(MatchPrint, AStudentNoLongerListedEndsThePrint) {
  loadSmallClass();
  twoStudents("100000001", "100000004");
  // Characters 12 to 20 of a result line hold the first student's number.
  ws.analysis.List5.items[0].replace(12, 9, QStringLiteral("100000099"));
  fakes.prompter.messages.clear();
  PrintMatchAnalysis(ws);
  EXPECT_EQ(fakes.prompter.messages,
            (QStringList{"100000099 not found", "Unexpected Print Error..Print Ended"}));
  EXPECT_TRUE(graphs.isEmpty());
  EXPECT_FALSE(ws.common.DrawOnPrinter);
  EXPECT_EQ(ws.analysis.List5.index, 0);
  // The print document is still ended once after the error.
  EXPECT_EQ(printer.endDocs, 1);
}

TEST_F(MatchPrint, CancelledDialogPrintsNothing) {
  loadSmallClass();
  twoStudents("100000001", "100000004");
  dialogAnswer = false;
  ws.analysis.List5.index = 1;
  PrintMatchAnalysis(ws);
  EXPECT_TRUE(printer.items.empty());
  EXPECT_FALSE(ws.analysis.Frame6.visible);
  EXPECT_EQ(ws.analysis.List5.index, 1);
  EXPECT_FALSE(ws.analysis.List5Busy);
  // A cancel is silent: no message, and the selected list line stays where it was.
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
}
