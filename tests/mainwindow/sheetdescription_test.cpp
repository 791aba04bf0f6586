#include "mainwindow/sheetdescription.h"

#include <QFile>

#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/views.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

class SheetDescriptionTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
  }

  void load(const char* name) {
    const QString path = work + "/" + name;
    ASSERT_TRUE(QFile::copy(QString(VT_FIXTURES "/") + name, path));
    ws.common.DatPath = path;
    ws.common.DatModified = false;  // no "Save First ?" on a format switch
    ASSERT_TRUE(LoadDAT(ws, false)) << fake.prompter.messages.join("|").toStdString();
  }

  // The sheet at list position i, drawn as the sheet view draws it.
  void show(int i) {
    ws.sheets.Combo1[0].index = ws.sheets.Combo1[1].index = i;
    views(ws, 0);
  }

  FakePorts fake;
  ExamWorkspace ws;
};

}  // namespace

TEST_F(SheetDescriptionTest, TellsTheSheetFlagAndScoreInShort) {
  load("nav_six.dat");
  struct Case {
    int position;
    const char* front;
  };
  // Key ABCDEABCDE, ten questions.
  const Case cases[] = {
      {0,
       "Student number 111111111, serial 0001, section 001, exam code 111, not flagged. Number correct 10, "
       "number incorrect 0, score 10.00, 100.0 %."},
      {4,
       "Student number 555555555, serial 0005, section 001, exam code 111, not flagged. Number correct 7, "
       "number incorrect 1, score 7.00, 70.0 %."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    show(c.position);
    EXPECT_EQ(sheetPageName(ws, 0), "Scan sheet, front page");
    EXPECT_EQ(sheetPageDescription(ws, 0), c.front);
    // Ten questions all stand on the front page.
    EXPECT_EQ(sheetPageDescription(ws, 1), "");
  }
  ws.sheets.SheetFlags[4] = 1;
  show(4);
  EXPECT_NE(sheetPageDescription(ws, 0).indexOf("exam code 111, flagged."), -1);

  views(ws, 2);
  EXPECT_EQ(sheetPageName(ws, 1), "Master answer key, back page");
  EXPECT_EQ(sheetPageDescription(ws, 0), "Master answer key, 10 questions.");
}

// Each bubble the keyboard reaches, in the order the drawn sheet lists
// them: the identity digits, the answer sheet's bubbles, then the answer
// rows (question 1 on the front page's first answer row, columns A-E).
TEST_F(SheetDescriptionTest, NamesEachBubbleByWhatItIsAndWhetherItIsMarked) {
  load("nav_six.dat");
  show(4);  // 555555555, section 001, exam code 111; 5 "?" wrong, 9 and 10 blank
  const size_t answers = 9 * 10 + 3 * 10 + 3 * 10 + 5;
  struct Case {
    size_t spot;
    const char* name;
    bool marked;
  };
  const Case cases[] = {
      {0, "Student number digit 1, 0, not marked", false},
      {5 * 9 + 2, "Student number digit 3, 5, marked", true},
      {90 + 3 * 1 + 2, "Section digit 3, 1, marked", true},
      {120 + 3 * 1, "Exam code digit 1, 1, marked", true},
      {150 + 4, "Answer sheet bubble 5", false},
      {answers + 0, "Question 1, A, marked, right", true},
      {answers + 1, "Question 1, B, not marked", false},
      {answers + 4 * 1 + 20 * 4 - 4, "Question 5, A, not marked", false},
      {answers + 20 * 8, "Question 9, A, not marked", false},
      // Beyond the ten questions of the exam.
      {answers + 20 * 10, "Question 11, A, not used", false},
      // The second group of five columns holds questions 16-30.
      {answers + 5, "Question 16, A, not used", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spot);
    const BubbleText t = bubbleText(ws, 0, c.spot);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.marked, c.marked);
  }
  // The back page starts at question 61.
  EXPECT_EQ(bubbleText(ws, 1, 0).name, "Question 61, A, not used");
  views(ws, 2);
  // The key view walks the answers alone.
  EXPECT_EQ(bubbleText(ws, 0, 0).name, "Question 1, A, marked");
  EXPECT_EQ(bubbleText(ws, 0, 1).name, "Question 1, B, not marked");
}

TEST_F(SheetDescriptionTest, ExtendedBubblesNameTheirLetterOfTwenty) {
  load("flag_ext.dat");
  show(1);
  const QString front = sheetPageDescription(ws, 0);
  EXPECT_TRUE(front.startsWith("Student number 300000002, serial 0002")) << front.toStdString();
  const size_t answers = 155;
  EXPECT_EQ(bubbleText(ws, 0, answers + 0).name.left(20), "Question 1, A, marke");
  EXPECT_TRUE(bubbleText(ws, 0, answers + 1).marked);
  EXPECT_EQ(bubbleText(ws, 0, answers + 19).name.left(16), "Question 1, T, n");
  EXPECT_EQ(bubbleText(ws, 0, answers + 20).name.left(13), "Question 2, A");
}
