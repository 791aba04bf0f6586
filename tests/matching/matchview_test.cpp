#include "matching/matchview.h"

#include "matchclass.h"
#include "matching/matchrun.h"

namespace {

// The result view with its drawing hooks recorded.
class MatchView : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    ws.hooks.ClearPicture3 = [this] { drawn << "clear"; };
    ws.hooks.DisplayCheaterAnswers = [this](const QString& s, const QString&, int offset, int first) {
      drawn << QStringLiteral("answers %1 %2 %3").arg(s).arg(offset).arg(first);
    };
    ws.hooks.MatchGraph = [this](const QString& line, int bottom) {
      drawn << QStringLiteral("F %1 %2").arg(line.left(7)).arg(bottom);
    };
    ws.hooks.MatchGraph2 = [this](const QString& line, int bottom) {
      drawn << QStringLiteral("N %1 %2").arg(line.left(7)).arg(bottom);
    };
    ws.hooks.MatchAllGraph = [this](const QString& line) { drawn << "all " + line.left(7); };
  }

  // The two-student run on students 1 and 4 of the small class.
  void listPair() {
    loadSmallClass();
    fakes.prompter.input("100000004");
    fakes.prompter.input("100000001");
    MatchingAnalysisClick(ws, 1);
    ASSERT_EQ(ws.analysis.List5.count(), 3);
  }

  void clickLine(int row) {
    drawn.clear();
    ws.analysis.List5.index = row;
    List5Click(ws);
  }

  QStringList drawn;
};

}  // namespace

TEST_F(MatchView, ListingDrawsTheFirstPair) {
  listPair();
  EXPECT_EQ(drawn, (QStringList{"clear", "clear", "answers 100000001 220 1", "answers 100000004 420 1",
                                "F 004x002 1900", "F 004xAll 3000", "F 002xAll 4200"}));
  EXPECT_EQ(ws.match.MatchRecord1.left(9), QStringLiteral("100000001"));
  EXPECT_EQ(ws.match.MatchRecord2.left(9), QStringLiteral("100000004"));
}

// The pair is marked in the buffer of the sheet on screen; every drawing
// (a line, "F"/"N", a page of Extended answers) puts that sheet back, marked,
// so an edit or a save afterwards works on it and not on a listed student.
TEST_F(MatchView, DrawingThePairLeavesTheSheetOnScreenInTheBuffer) {
  listPair();
  QString screen;
  ASSERT_TRUE(ws.workFile.readRecord(2, screen));
  ws.current.CurrentRecord = screen;
  MarkSheet(ws, false);
  for (int kind : {1, 0}) {
    drawn.clear();
    Option3Click(ws, kind);
    EXPECT_EQ(drawn.size(), 6);
    EXPECT_EQ(ws.current.CurrentRecord, screen);
    EXPECT_EQ(ws.score.NumCorrect, 3);
  }
}

TEST_F(MatchView, ClicksOnATripleDrawItOnce) {
  listPair();
  clickLine(2);
  EXPECT_EQ(ws.analysis.List5.index, 0);
  EXPECT_TRUE(drawn.isEmpty());

  // "N" draws the same triple with the other graphs.
  drawn.clear();
  Option3Click(ws, 1);
  EXPECT_EQ(drawn.mid(3), (QStringList{"N 004x002 1900", "N 004xAll 3000", "N 002xAll 4200"}));

  // After "All Graph" the unchanged triple is drawn again.
  ws.analysis.MatchAllStale = false;
  drawn.clear();
  Command5Click(ws);
  EXPECT_EQ(drawn, QStringList{"all 004x002"});
  EXPECT_TRUE(ws.match.AllGraphShown);
  clickLine(1);
  EXPECT_EQ(drawn.size(), 6);
  EXPECT_FALSE(ws.match.AllGraphShown);

  // While the list is busy (a survey's lines), a click does nothing.
  ws.analysis.List5Busy = true;
  ws.match.MatchTripleShown = -1;
  clickLine(0);
  EXPECT_TRUE(drawn.isEmpty());
}

TEST_F(MatchView, AllGraphNeedsAnAllStudentsRun) {
  listPair();
  drawn.clear();
  Command5Click(ws);
  EXPECT_TRUE(drawn.isEmpty());
  EXPECT_EQ(fakes.prompter.messages, QStringList{"Available Only with ALL Match Analysis"});
}

TEST_F(MatchView, LinesThatNameNoListedPairReadNothing) {
  listPair();
  ws.analysis.List5.items[0] = QStringLiteral("   Survey line");
  ws.match.MatchTripleShown = -1;
  clickLine(0);
  EXPECT_TRUE(drawn.isEmpty());

  listPair();
  ws.analysis.List5.items[0].replace(12, 9, QStringLiteral("100000099"));
  ws.match.MatchTripleShown = -1;
  clickLine(0);
  EXPECT_EQ(drawn, QStringList{"clear"});
  EXPECT_EQ(fakes.prompter.messages.last(), QStringLiteral("100000099 not found"));
  EXPECT_EQ(ws.match.MatchTripleShown, -1);
}

TEST_F(MatchView, ExtendedPagingByClicksUnderTheMarks) {
  const SheetFormat f = SheetFormat::Extended;
  const QString answers = extendedSlot("B").repeated(45);
  load(f, {matchSheet(f, "200000001", "000", answers), matchSheet(f, "200000002", "000", answers)},
       extendedSlot("A").repeated(45), 45);
  fakes.prompter.input("200000001");
  fakes.prompter.input("200000002");
  MatchingAnalysisClick(ws, 1);
  ASSERT_EQ(ws.analysis.List5.count(), 3);
  const int sw = picture3Width(ws), sh = picture3Height(ws);
  EXPECT_EQ(sw, 9000);

  auto click = [&](int x, int y) {
    drawn.clear();
    Picture3MouseMove(ws, x, y);
    Picture3Click(ws);
    return ws.match.CheaterFirstQuestion;
  };
  std::vector<int> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(click(sw - 330, sh - 100));
  EXPECT_EQ(pages, (std::vector<int>{10, 19, 28, 37, 37, 37}));
  // No clear: the graphs stay, both rows are drawn again.
  EXPECT_EQ(drawn, (QStringList{"answers 200000001 220 37", "answers 200000002 420 37"}));
  EXPECT_EQ(click(sw - 1080, sh - 300), 28);
  EXPECT_EQ(click(sw - 780, sh), 19);
  // Between the marks, above them, or right of them: nothing.
  for (auto [x, y] :
       {std::pair{sw - 600, sh - 100}, std::pair{sw - 330, sh - 301}, std::pair{sw - 179, sh - 100}}) {
    EXPECT_EQ(click(x, y), 19);
    EXPECT_TRUE(drawn.isEmpty());
  }
  for (int i = 0; i < 4; ++i) click(sw - 900, sh - 10);
  EXPECT_EQ(ws.match.CheaterFirstQuestion, 1);
  // A newly drawn pair starts at question 1.
  click(sw - 330, sh - 100);
  ws.match.MatchTripleShown = -1;
  clickLine(0);
  EXPECT_TRUE(drawn.contains("answers 200000001 220 1"));

  // Nine questions or fewer, or the Standard format: clicks page nothing.
  ws.options.QuestionCount = 9;
  EXPECT_EQ(click(sw - 330, sh - 100), 1);
  EXPECT_TRUE(drawn.isEmpty());
  ws.options.QuestionCount = 45;
  ws.options.format = SheetFormat::Standard;
  EXPECT_EQ(click(sw - 330, sh - 100), 1);
  EXPECT_TRUE(drawn.isEmpty());
}

TEST_F(MatchView, PointerPositionRoundsHalfToEven) {
  Picture3MouseMove(ws, 1000.5, 2001.5);
  EXPECT_EQ(ws.main.MouseX, 1000);
  EXPECT_EQ(ws.main.MouseY, 2002);
}
