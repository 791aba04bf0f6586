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

TEST_F(SheetDescriptionTest, TellsTheSheetItsScoreAndEveryAnswerReadAndMarked) {
  load("nav_six.dat");
  struct Case {
    int position;
    const char* front;
  };
  // Key ABCDEABCDE, ten questions.
  const Case cases[] = {
      {0,
       "Student number 111111111, serial 0001, section 001, exam code 111. Number correct 10, number "
       "incorrect "
       "0, score 10.00, 100.0 %. Answers: 1 A right, 2 B right, 3 C right, 4 D right, 5 E right, 6 A right, "
       "7 B "
       "right, 8 C right, 9 D right, 10 E right."},
      {1,
       "Student number 222222222, serial 0002, section 002, exam code 111. Number correct 9, number "
       "incorrect "
       "0, score 9.00, 90.0 %. Answers: 1 A right, 2 B right, 3 blank, 4 D right, 5 E right, 6 A right, 7 B "
       "right, 8 C right, 9 D right, 10 E right."},
      {4,
       "Student number 555555555, serial 0005, section 001, exam code 111. Number correct 7, number "
       "incorrect "
       "1, score 7.00, 70.0 %. Answers: 1 A right, 2 B right, 3 C right, 4 D right, 5 ? wrong (key E), 6 A "
       "right, 7 B right, 8 C right, 9 blank, 10 blank."},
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
  EXPECT_EQ(sheetPageDescription(ws, 0),
            "Master answer key. Answers: 1 A, 2 B, 3 C, 4 D, 5 E, 6 A, 7 B, 8 C, 9 D, 10 E.");
}

TEST_F(SheetDescriptionTest, ExtendedAnswersNameEveryMarkedLetter) {
  load("flag_ext.dat");
  show(1);
  const QString front = sheetPageDescription(ws, 0);
  EXPECT_TRUE(front.startsWith("Student number 300000002, serial 0002")) << front.toStdString();
  EXPECT_NE(front.indexOf("Answers: 1 AB"), -1) << front.toStdString();
}
