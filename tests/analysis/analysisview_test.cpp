/*
 * Tests the analysis view's event handlers against a workspace built from a generated class file.
 * The fixture swaps the graph and cursor hooks for lambdas that append lines such as "cursor 4 3"
 * to `drawn`, so each test can check which graphs were redrawn and in what order. open() writes
 * and loads the class, then marks the statistics stale. showAnalysis() then switches to view 1,
 * which runs an analysis pass, and clears `drawn` so only the clicks under test are recorded.
 */
#include "analysis/analysisview.h"

#include <QFile>

#include "analysis/analysispass.h"
#include "analysis/draw/testclass.h"
#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

class AnalysisView : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The hooks are assigned after installCoreHooks, so these recording lambdas replace whatever
    // it installed; DisplayExamStats still forwards to the real routine.
    ws.ports = fakes.ports();
    installCoreHooks(ws, WithAnalysisView::Yes);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ws.hooks.LetterGraph = [this](int w) { drawn << QString("LetterGraph %1").arg(w); };
    ws.hooks.QuestionGraph = [this](int w) { drawn << QString("QuestionGraph %1").arg(w); };
    ws.hooks.GraphCursor = [this](int w, int q) { drawn << QString("cursor %1 %2").arg(w).arg(q); };
    ws.analysis.Label4Width = 8000;
  }

  // Writes the class as a DAT file (key first) and opens it.
  void open(SheetFormat format, int students, int questions) {
    ws.options.format = format;
    // The blank template is rebuilt and options reset after the format is set and before any sheet
    // is written, so the sheets below are laid out for that format.
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    const bool standard = format == SheetFormat::Standard;
    // Question q is keyed letters[q % 5]: with six Extended questions the key is A B F G K A,
    // which puts some keyed answers past the first choice page.
    const QString letters = standard ? QStringLiteral("ABCDE") : QStringLiteral("ABFGK");
    QString keyAnswers;
    if (standard) {
      for (int q = 0; q < questions; ++q) keyAnswers += letters.at(q % 5);
    } else {
      QStringList blocks;
      for (int q = 0; q < questions; ++q) blocks << QString(letters.at(q % 5));
      keyAnswers = extendedAnswers(blocks);
    }
    // The key sheet goes first under the key student number; the generated students follow it.
    QStringList lines{classSheet(format, kKeyStudentNumber, "   ", "   ", 0, keyAnswers)};
    lines += generatedClass(format, students, questions, letters);
    QFile f(work + "/class.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Lines are joined with CRLF and the last one also ends in CRLF.
    f.write(lines.join("\r\n").toLatin1() + "\r\n");
    f.close();
    ws.common.DatPath = work + "/class.dat";
    ASSERT_TRUE(LoadDAT(ws, false));
    // The key sheet is not counted: SheetCount must equal the student count alone.
    ASSERT_EQ(ws.sheets.SheetCount, students);
    ws.options.QuestionCount = questions;
    CalcPerfect(ws);
    // A stale flag makes the next views() call run a full pass; the prompter is cleared so tests
    // see only messages raised after open().
    ws.common.StatsStale = true;
    fakes.prompter.messages.clear();
    fakes.prompter.transcript.clear();
  }
  void showAnalysis() {
    views(ws, 1);
    drawn.clear();
  }
  // StatValues[8] holds how many students the last pass took in, for example 12 after opening a
  // class of 12.
  int analysed() const { return int(ws.analysis.stats.StatValues[8]); }

  FakePorts fakes;
  ExamWorkspace ws;
  QStringList drawn;
};

}  // namespace

TEST_F(AnalysisView, SubViewsShowTheirControls) {
  struct Case {
    int index;
    std::vector<int> pictures, lists, labels;
    bool grid, scrollExtended;
  };
  // Each case lists the Picture2 indices, 1-based List numbers and Label4 indices that sub-view
  // `index` must show; every other control of those kinds must be hidden. HScroll1 appears only
  // for scroll-flagged sub-views in the Extended format.
  const Case cases[] = {
      {0, {0, 1, 2, 3}, {1}, {}, false, false}, {1, {4}, {2}, {0, 1}, false, true},
      {2, {5}, {}, {2}, true, false},           {3, {6}, {3}, {3, 4}, false, true},
      {4, {7}, {4}, {5, 6}, false, true},
  };
  for (SheetFormat format : {SheetFormat::Standard, SheetFormat::Extended}) {
    ws.options.format = format;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "sub-view " << c.index << " standard " << (format == SheetFormat::Standard));
      Option2Click(ws, c.index);
      const AnalysisState& a = ws.analysis;
      EXPECT_EQ(a.Option2, c.index);
      // Counting exactly one occurrence in the case's list is how membership is tested here.
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.Picture2[size_t(i)].visible, std::count(c.pictures.begin(), c.pictures.end(), i) == 1)
            << i;
      const ListModel* lists[] = {&a.List1, &a.List2, &a.List3, &a.List4};
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lists[i]->visible, std::count(c.lists.begin(), c.lists.end(), i + 1) == 1)
            << "List" << i + 1;
      for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a.Label4[size_t(i)].visible, std::count(c.labels.begin(), c.labels.end(), i) == 1)
            << "Label4 " << i;
      EXPECT_EQ(a.Grid2.visible, c.grid);
      EXPECT_EQ(a.HScroll1.visible, c.scrollExtended && format == SheetFormat::Extended);
    }
  }
}

TEST_F(AnalysisView, SwitchingBackShowsWhatWasComputed) {
  open(SheetFormat::Standard, 12, 8);
  showAnalysis();
  ASSERT_EQ(analysed(), 12);
  // Progress shows are counted from after the opening pass, so later checks are relative to it.
  const int passes = fakes.progress.shows;

  for (int index : {1, 2, 3, 4}) Option2Click(ws, index);
  // Only the two analyses that read the sheets again ran, each once.
  EXPECT_EQ(drawn, QStringList({"QuestionGraph 5", "QuestionGraph 7"}));
  EXPECT_EQ(fakes.progress.shows, passes + 2);
  const quint64 revs[] = {ws.analysis.List2.rev, ws.analysis.List3.rev, ws.analysis.List4.rev,
                          ws.analysis.Grid2.rev};

  // In the second round each sub-view has already been filled, so switching must redraw nothing,
  // show no progress and leave every list's rev counter unchanged.
  drawn.clear();
  for (int round = 0; round < 2; ++round)
    for (int index : {0, 1, 2, 3, 4}) Option2Click(ws, index);
  EXPECT_TRUE(drawn.isEmpty()) << drawn.join(", ").toStdString();
  EXPECT_EQ(fakes.progress.shows, passes + 2);
  const quint64 after[] = {ws.analysis.List2.rev, ws.analysis.List3.rev, ws.analysis.List4.rev,
                           ws.analysis.Grid2.rev};
  EXPECT_TRUE(std::equal(std::begin(revs), std::end(revs), std::begin(after)));
}

TEST_F(AnalysisView, ChoicePagesRefillTheShownAnalysisNowAndTheOthersLater) {
  open(SheetFormat::Extended, 10, 6);
  showAnalysis();
  Option2Click(ws, 3);
  ws.analysis.List3.index = 4;
  drawn.clear();
  // Page 2 of the Extended choices shows the columns K to O.
  HScroll1Change(ws, 2);
  const AnalysisState& a = ws.analysis;
  EXPECT_EQ(a.ChoicePage, 2);
  EXPECT_TRUE(a.Label4[4].caption.endsWith("K    L    M    N    O  Blank"));
  EXPECT_EQ(a.List3.index, 4);
  EXPECT_TRUE(drawn.contains("LetterGraph 6"));
  // The other choice sub-views are only flagged for a refill here; each flag clears when its
  // sub-view is next shown.
  EXPECT_TRUE(a.GeneralItemRepage);
  EXPECT_TRUE(a.DiscriminaterRepage);

  Option2Click(ws, 1);
  EXPECT_TRUE(a.Label4[1].caption.endsWith("K    L    M    N    O  Blank"));
  EXPECT_FALSE(a.GeneralItemRepage);
  // Question 5 is keyed K: its count of K now stands in the first choice column.
  const QString row = a.List2.items[4];
  // ChoiceCounts index 0 is the blank column, so the letter K is index 11. Its four-digit count
  // must now fill the first choice column, the 30-character tail of the row.
  EXPECT_EQ(row.right(30).left(4), formatPattern(ws.counters.ChoiceCounts[5][11], QStringLiteral("0000")));

  // The Standard format has one page.
  ws.options.format = SheetFormat::Standard;
  Option2Click(ws, 3);
  EXPECT_FALSE(a.HScroll1.visible);
}

TEST_F(AnalysisView, ExamCodeChoiceRemarksOnlyWhileMappingIsOn) {
  open(SheetFormat::Standard, 12, 5);
  showAnalysis();
  // Mapping off: the frame is hidden and only the filter changes.
  Option1Click(ws, 2);
  EXPECT_EQ(ws.subset.ExamCodeFilter, 111);
  EXPECT_FALSE(ws.subset.allCodesSelected);
  EXPECT_EQ(selectedOption1(ws), 2);
  // The count stays at 12 because no new pass ran while mapping was off.
  EXPECT_EQ(analysed(), 12);

  ws.options.Mapping = 2;
  ws.common.StatsStale = true;  // as every option change does
  views(ws, 1);
  ASSERT_TRUE(ws.main.controls.Frame4.visible);
  Option1Click(ws, 2);  // "Code 111": students 1, 4, 7 and 10
  EXPECT_EQ(analysed(), 4);
  // A new pass returns the sub-view to 0.
  EXPECT_EQ(ws.analysis.Option2, 0);
  Option1Click(ws, 1);  // "Code 000"
  EXPECT_EQ(analysed(), 8);
  EXPECT_EQ(ws.subset.ExamCodeFilter, 0);
  Option1Click(ws, 0);
  EXPECT_EQ(ws.subset.ExamCodeFilter, -111);
  EXPECT_EQ(selectedOption1(ws), 0);
  EXPECT_EQ(analysed(), 12);
}

TEST_F(AnalysisView, SectionChoiceRemarksWhileTheRangeIsOn) {
  open(SheetFormat::Standard, 12, 5);
  ws.options.SectionCodes = 2;
  ws.options.SectionCodeMin = 1;
  ws.options.SectionCodeMax = 2;
  ListModel& combo = ws.subset.Combo2;
  combo.clear();
  // The first entry covers the whole range; index 2 picks section 002, which holds 6 of the 12
  // students.
  for (const char* s : {"001-002", "001", "002"}) combo.add(s);
  combo.index = 0;
  showAnalysis();
  ASSERT_EQ(analysed(), 12);
  combo.index = 2;
  Combo2Click(ws);
  EXPECT_EQ(analysed(), 6);

  // Range off: the choice waits for the next pass.
  ws.options.SectionCodes = 1;
  combo.index = 1;
  Combo2Click(ws);
  EXPECT_EQ(analysed(), 6);
}

TEST_F(AnalysisView, SplitAnswers) {
  struct Case {
    const char* answer;
    int split;
    bool refused;
  };
  // Accepted answers from 1 to 99 are truncated, so 30.9 gives 30 and 99.99 gives 99. Values below
  // 1 or above 99, or text that is not a number, keep 50 and raise the restriction message. A
  // leading space is allowed.
  const Case cases[] = {
      {"30.9", 30, false}, {"99", 99, false},    {"1", 1, false},   {" 7", 7, false},
      {"0", 50, true},     {"100", 50, true},    {"-5", 50, true},  {"abc", 50, true},
      {"1e30", 50, true},  {"99.99", 99, false}, {"0.5", 50, true},
  };
  for (const Case& c : cases) {
    ws.options.DiscriminationSplit = 50;
    ws.menus["SetCutPoint"].caption = "Discriminater Analysis Split = 50%";
    fakes.prompter.messages.clear();
    fakes.prompter.transcript.clear();
    fakes.prompter.input(c.answer);
    SetCutPointClick(ws);
    EXPECT_EQ(ws.options.DiscriminationSplit, c.split) << c.answer;
    EXPECT_EQ(ws.menus["SetCutPoint"].caption, QString("Discriminater Analysis Split = %1%").arg(c.split))
        << c.answer;
    EXPECT_EQ(fakes.prompter.messages,
              c.refused ? QStringList{"Discrimination Analysis is restricted to 1 - 99"} : QStringList{})
        << c.answer;
  }
  // The prompt offers the current split as its default.
  EXPECT_TRUE(fakes.prompter.transcript.first().contains(
      "title=\"Vantorim\" prompt=\"Please specify the upper portion of the class for item discrimination "
      "analysis\" default=\"50\""));

  // An empty answer or Cancel changes nothing.
  ws.options.DiscriminationSplit = 27;
  fakes.prompter.input("");
  SetCutPointClick(ws);
  fakes.prompter.inputCancel();
  SetCutPointClick(ws);
  EXPECT_EQ(ws.options.DiscriminationSplit, 27);
  EXPECT_TRUE(fakes.prompter.transcript.last().contains("default=\"27\""));
}

TEST_F(AnalysisView, NewSplitRegroupsAtOnceOnlyWhileTheDiscriminatorShows) {
  open(SheetFormat::Standard, 10, 5);
  showAnalysis();
  Option2Click(ws, 4);
  // LastDiscriminationSplit is the split the discriminator's groups were last built with.
  ASSERT_EQ(ws.options.LastDiscriminationSplit, 50);
  fakes.prompter.input("30");
  SetCutPointClick(ws);
  EXPECT_EQ(ws.options.LastDiscriminationSplit, 30);
  EXPECT_TRUE(ws.analysis.Label4[6].caption.contains("Upper 30% Lower 70%"));

  Option2Click(ws, 1);
  fakes.prompter.input("40");
  SetCutPointClick(ws);
  // With another sub-view shown, the new split is stored but the groups are rebuilt only when
  // sub-view 4 is shown again.
  EXPECT_EQ(ws.options.LastDiscriminationSplit, 30);
  Option2Click(ws, 4);
  EXPECT_EQ(ws.options.LastDiscriminationSplit, 40);
}

TEST_F(AnalysisView, StudentLineShowsThatStudentsSheet) {
  open(SheetFormat::Standard, 6, 5);
  showAnalysis();
  ASSERT_EQ(ws.analysis.List1.count(), 6);
  ws.analysis.List1.index = 3;
  // The first nine characters of the trimmed row are the student number.
  const QString number = ws.analysis.List1.text().trimmed().left(9);
  List1Click(ws);
  EXPECT_EQ(ws.main.view, 0);
  EXPECT_TRUE(ws.menus.checked("views_0"));
  // The click goes straight to the sheet view on that record, with no pending search and no
  // prompt.
  EXPECT_EQ(ws.current.CurrentRecord.left(9), number);
  EXPECT_TRUE(ws.common.PendingFindNumber.isEmpty());
  EXPECT_TRUE(fakes.prompter.transcript.isEmpty());
}

TEST_F(AnalysisView, ListClicksMoveTheGraphCursors) {
  AnalysisState& a = ws.analysis;
  for (int i = 0; i < 10; ++i) {
    a.List2.add(QString::number(i));
    a.List4.add(QString::number(i));
  }
  a.List2.index = 2;
  List2Click(ws);
  List2Click(ws);  // the same row: off and on again
  a.List2.index = 5;
  List2Click(ws);
  a.List2Busy = true;
  a.List2.index = 0;
  List2Click(ws);
  a.List2Busy = false;
  // Drawing a cursor where one already stands removes it. Row 2 draws at 3; the repeat click
  // removes it and draws it again; row 5 removes 3 and draws 6. A busy list draws nothing, so five
  // entries in all.
  EXPECT_EQ(drawn, QStringList({"cursor 4 3", "cursor 4 3", "cursor 4 3", "cursor 4 3", "cursor 4 6"}));
  EXPECT_EQ(a.CursorItemRow, 5);

  // The second row of a question selects its first row.
  drawn.clear();
  a.List4.index = 7;
  List4Click(ws);
  // List4 rows come in pairs per question, so row 7 moves to row 6, question 4 on graph 7.
  EXPECT_EQ(a.List4.index, 6);
  EXPECT_FALSE(a.List4Busy);
  a.List4.index = 2;
  List4Click(ws);
  EXPECT_EQ(drawn, QStringList({"cursor 7 4", "cursor 7 4", "cursor 7 2"}));
  // CursorDiscQuestion is 0-based: row 2 is question 2, stored as 1.
  EXPECT_EQ(a.CursorDiscQuestion, 1);

  // A redrawn graph carries no cursor to remove.
  drawn.clear();
  a.CursorOnGraph7 = false;
  List4Click(ws);
  EXPECT_EQ(drawn, QStringList({"cursor 7 2"}));

  drawn.clear();
  a.List3Busy = true;
  List3Click(ws);
  a.List3Busy = false;
  ws.common.DrawOnPrinter = true;
  List3Click(ws);
  ws.common.DrawOnPrinter = false;
  List3Click(ws);
  // List3 redraws the choice graph only when it is not busy and not drawing on the printer.
  EXPECT_EQ(drawn, QStringList({"LetterGraph 6"}));
}

TEST_F(AnalysisView, GridCellRedrawsItsRowAndScrollsToTheCell) {
  GridModel& g = ws.analysis.Grid2;
  g.resize(6, 6);
  g.row = 4;
  g.col = 3;
  // The graph reads the row and moves the current column, as drawing does.
  ws.hooks.QuestionGraph = [&](int w) {
    drawn << QString("QuestionGraph %1").arg(w);
    g.col = 5;
  };
  const quint64 rev = ws.analysis.Grid2ScrollRev;
  Grid2CellClick(ws);
  EXPECT_EQ(drawn, QStringList({"QuestionGraph 5", "cursor 5 3"}));
  // The handler puts back the column the graph hook changed, then draws the cursor at column 3.
  EXPECT_EQ(g.col, 3);
  EXPECT_EQ(ws.analysis.Grid2ScrollRow, 4);
  EXPECT_EQ(ws.analysis.Grid2ScrollCol, 3);
  // The scroll target is the clicked cell; the rev bump tells the view to scroll again.
  EXPECT_EQ(ws.analysis.Grid2ScrollRev, rev + 1);
}

TEST_F(AnalysisView, GraphClicksSelectTheNearestQuestion) {
  AnalysisState& a = ws.analysis;
  ws.options.QuestionCount = 5;
  for (int i = 0; i < 10; ++i) {
    a.List2.add(QString::number(i));
    a.List4.add(QString::number(i));
  }
  a.Grid2.resize(6, 6);
  a.Grid2.row = 2;

  // No graph drawn yet: nothing.
  Picture2MouseMove(ws, 4, 900);
  Picture2Click(ws, 4);
  EXPECT_EQ(a.List2.index, -1);

  a.ItemGraphX0 = 380;
  a.ItemGraphStep = 417;
  struct Case {
    double x;
    int picked;
  };  // 0-based question, -1 none
  // Question q (0-based) sits at X0 + step × (q + 1). The pointer offset in steps is rounded, then
  // reduced by 1, and results outside the question range are dropped. For example, 0.6 rounds to 1
  // and picks question 0; 0.4 rounds to 0 and picks none; 5.6 rounds to 6, which is beyond five
  // questions.
  const Case cases[] = {
      {380 + 417, 0},       {380 + 417 * 0.6, 0},  {380 + 417 * 0.4, -1},
      {380 + 417 * 5.4, 4}, {380 + 417 * 5.6, -1}, {380 + 417 * 3, 2},
  };
  for (const Case& c : cases) {
    a.List2.index = -1;
    drawn.clear();
    Picture2MouseMove(ws, 4, c.x);
    Picture2Click(ws, 4);
    EXPECT_EQ(a.List2.index, c.picked) << c.x;
    EXPECT_EQ(drawn.isEmpty(), c.picked < 0) << c.x;
  }

  drawn.clear();
  // On graph 7, question 3 selects List4 row 6, the first row of its pair.
  Picture2MouseMove(ws, 7, 380 + 417 * 4);
  Picture2Click(ws, 7);
  EXPECT_EQ(a.List4.index, 6);
  // On graph 5 the pick sets the grid column, then redraws the row graph with its cursor.
  Picture2MouseMove(ws, 5, 380 + 417 * 2);
  Picture2Click(ws, 5);
  EXPECT_EQ(a.Grid2.col, 2);
  EXPECT_TRUE(drawn.contains("QuestionGraph 5"));
  EXPECT_TRUE(drawn.contains("cursor 5 2"));

  // Other pictures keep no pointer position and ignore clicks.
  drawn.clear();
  Picture2MouseMove(ws, 2, 10);
  // The move over picture 2 leaves the last position recorded over picture 5 unchanged.
  EXPECT_EQ(a.ItemGraphMouseX, float(380 + 417 * 2));
  Picture2Click(ws, 6);
  Picture2Click(ws, 1);
  EXPECT_TRUE(drawn.isEmpty());
}
