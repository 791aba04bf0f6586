/*
 * Checks PrintAnswers, the per-student answer report: the page estimate question, how many student
 * blocks fit a page, the layout and styling of a block in the standard and extended formats, the
 * current-student-only mode, and how failures end the print. The fixture's load writes a work file
 * of sheets, sets the key and runs DisplayExamStats so the marks list exists before printing; its
 * dialog hook always presses OK. Each test queues the answer to the estimate question before
 * calling PrintAnswers.
 */
#include "reports/studentanswers.h"

#include <gtest/gtest.h>

#include "analysis/analysispass.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "reports/printing.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// Ruler above each standard block: tens on the first line, units on the second, four spaces in so
// each digit sits over its answer after the row label.
const QString kRuler1 =
    "             1         2         3         4         5         6         7         8         9";
const QString kRuler2 =
    "    123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890";

class StudentAnswers : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.ports.printer = &printer;
    ws.options.ExamTitleText = "Physics";
    ws.hooks.ShowForm3 = [this] {
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (!f.closed) Form3Command1Click(ws, f, 0);
      return f.chosen;
    };
  }

  void useFormat(SheetFormat format) {
    ws.options.format = format;
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(format);
    // 207 and 927 are the work-record lengths load creates for the two formats.
    ws.current.WorkRecordLength = format == SheetFormat::Standard ? 207 : 927;
  }

  // Students 9xxxxxxxx down to the lowest number, so the work-file order is
  // the reverse of the printed order. Standard answers are one letter each.
  void load(const QStringList& answers, const QString& key, int questions) {
    const bool standard = ws.options.standard();
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", standard ? 207 : 927));
    ws.current.WorkFilePath = temp + "/vantx001.tmp";
    for (int i = 0; i < answers.size(); ++i) {
      QString s = ws.current.BlankSheetTemplate;
      // Student numbers fall from 900000000, and column 21 gets the sheet's four-digit sequence
      // number, 0001, 0002 and on.
      setCol(s, 1, QString::number(900000000 - i));
      setCol(s, 11, "001");
      setCol(s, 15, "000");
      setCol(s, 21, formatPattern(i + 1, QStringLiteral("0000")));
      setCol(s, 26, answers[i]);
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, s));
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.sheets.SheetCount = int(answers.size());
    QString k = ws.current.BlankSheetTemplate;
    setCol(k, 1, "999999999");
    setCol(k, 26, key);
    ws.keys.AnswerKeys[1] = k;
    ws.options.QuestionCount = questions;
    CalcPerfect(ws);
    // Forces DisplayExamStats to recompute, since load can run more than once on one fixture.
    ws.common.StatsStale = true;
    ASSERT_TRUE(DisplayExamStats(ws));
  }

  void loadClass(int students, int questions = 5) {
    useFormat(SheetFormat::Standard);
    // Every student answers all A against an all-A key.
    load(QStringList(students, QString(questions, 'A')), QString(questions, 'A'), questions);
  }

  // Page numbers of the lines that contain `needle`.
  std::vector<int> pagesOf(const QString& needle) const {
    std::vector<int> pages;
    for (const auto& it : printer.find(needle)) pages.push_back(it.page);
    return pages;
  }

  FakePorts fakes;
  RecordingPrintTarget printer;
  ExamWorkspace ws;
};

TEST_F(StudentAnswers, PagesAndTheirEstimate) {
  struct Case {
    int students;
    int estimate;
    std::vector<int> perPage;
  } cases[] = {{25, 4, {10, 10, 5}}, {15, 2, {10, 5}}, {20, 3, {10, 10}}, {0, 1, {0}}, {1, 1, {1}}};
  // The estimate differs from the pages printed: 25 students estimate 4 pages but fill 10, 10 and
  // 5 blocks on 3; with none, one page holds only the closing line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.students);
    // Each case starts from a fresh work file.
    ws.workFile.remove();
    loadClass(c.students);
    fakes.prompter.messages.clear();
    fakes.prompter.answer(vbOK);
    PrintAnswers(ws);
    EXPECT_EQ(fakes.prompter.messages,
              QStringList{"Print will produce approximately " + QString::number(c.estimate) + " pages"});
    EXPECT_TRUE(fakes.prompter.transcript.last().startsWith("MSGBOX style=65 title=\"Vantorim\""));
    ASSERT_EQ(printer.pages(), int(c.perPage.size()));
    for (int page = 1; page <= printer.pages(); ++page) {
      int blocks = 0;
      for (const auto& it : printer.find("Student: ")) blocks += it.page == page;
      EXPECT_EQ(blocks, c.perPage[size_t(page - 1)]) << page;
      // The closing line is the page's last line.
      EXPECT_EQ(printer.pageText(page).last(), "  " + kInstructorOnlyLine) << page;
    }
    EXPECT_EQ(pagesOf(kInstructorOnlyLine).size(), c.perPage.size());
    // One more document each round, since the printer is shared by all cases.
    EXPECT_EQ(printer.endDocs, 1 + (&c - cases));
  }
}

// The score box on screen is drawn once after the print, for the sheet
// printed last; the shown sheet alone draws none.
TEST_F(StudentAnswers, TheScoreBoxIsDrawnOnceAfterThePages) {
  useFormat(SheetFormat::Standard);
  load({"AAAAA", "ABAAA", "BBBBB"}, "AAAAA", 5);
  QStringList drawn;
  // Records which sheet and score are on screen each time the score box is drawn.
  ws.hooks.StudentInfo = [&] {
    drawn << ws.current.CurrentRecord.left(9) + " " + QString::number(ws.score.NumCorrect);
  };
  fakes.prompter.answer(vbOK);
  PrintAnswers(ws);
  ASSERT_EQ(printer.find("Student: ").size(), 3u);
  // One draw, for the sheet and correct count the workspace holds after the last page.
  EXPECT_EQ(drawn,
            QStringList{ws.current.CurrentRecord.left(9) + " " + QString::number(ws.score.NumCorrect)});
  drawn.clear();
  ws.common.PrintCurrentOnly = true;
  PrintAnswers(ws);
  EXPECT_TRUE(drawn.isEmpty());
}

TEST_F(StudentAnswers, CancelAtTheEstimatePrintsNothing) {
  loadClass(3);
  fakes.progress.shows = 0;
  bool dialog = false;
  // The hook records whether the dialog ran; Cancel at the estimate must stop before it.
  ws.hooks.ShowForm3 = [&] { return dialog = true; };
  fakes.prompter.answer(vbCancel);
  PrintAnswers(ws);
  EXPECT_FALSE(dialog);
  EXPECT_EQ(printer.endDocs, 0);
  EXPECT_EQ(fakes.progress.shows, 0);
}

TEST_F(StudentAnswers, StandardBlockWithStyledAnswers) {
  useFormat(SheetFormat::Standard);
  // Question 1 right, 2 wrong, 3 blank and unkeyed, 4 blank, 5 wrong as the last one.
  load({"AC  A"}, "AB DB", 5);
  fakes.prompter.answer(vbOK);
  PrintAnswers(ws);
  const QStringList t = printer.pageText(1);
  ASSERT_EQ(t.size(), 12);
  EXPECT_EQ(t[1], "  2024/03/05" + QString(80, ' ') + " 1 ");
  // Physics is 7 characters centred on 50: 46.5 rounds to 46, so 45 spaces.
  EXPECT_EQ(t[2], QString(45, ' ') + "Physics");
  // Four questions are keyed and one is right, so 25.0%; the blank answer to keyed question 4 is
  // not counted, leaving Incorrect at 2.
  EXPECT_EQ(
      t[5],
      "  Student: 900000000  Exam Code: 000  Mark: 25.0%  Raw Score: 1.0  Correct:  1   Incorrect:  2 ");
  EXPECT_EQ(t[6], "  " + kRuler1);
  EXPECT_EQ(t[7], "  " + kRuler2);
  EXPECT_EQ(t[8], "   00 AC  A");
  // Each row holds up to 90 answers; the row labelled 90 prints even when empty.
  EXPECT_EQ(t[9], "   90 ");
  EXPECT_EQ(t[10], "");
  EXPECT_EQ(t[11], "  " + kInstructorOnlyLine);

  struct Style {
    bool bold, italic;
  };
  std::vector<Style> styles;
  bool inAnswers = false;
  // Each answer is printed as its own item, so the five items between the row labels carry the
  // five answers' styles.
  for (const auto& it : printer.items) {
    if (it.text == " 00 ")
      inAnswers = true;
    else if (it.text == " 90 ")
      inAnswers = false;
    else if (inAnswers)
      styles.push_back({it.bold, it.italic});
  }
  ASSERT_EQ(styles.size(), 5u);
  // Right is plain, wrong is bold, and blank is italic whether or not the question is keyed.
  const Style expected[5] = {{false, false}, {true, false}, {false, true}, {false, true}, {true, false}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(styles[size_t(i)].bold, expected[i].bold) << i + 1;
    EXPECT_EQ(styles[size_t(i)].italic, expected[i].italic) << i + 1;
  }
  // A wrong last answer leaves no style on what follows; the student line is bold.
  for (const QString& plainText : {QString(" 90 "), kInstructorOnlyLine, kRuler1}) {
    const auto found = printer.find(plainText);
    ASSERT_FALSE(found.empty());
    EXPECT_FALSE(found[0].bold || found[0].italic) << plainText.toStdString();
  }
  EXPECT_TRUE(printer.find("Student: ")[0].bold);
  EXPECT_FALSE(printer.bold());
}

TEST_F(StudentAnswers, StandardLinesOfNinety) {
  useFormat(SheetFormat::Standard);
  QString answers;
  // 120 answers cycling A to E, split 90 and 30 over the two rows.
  for (int i = 0; i < 120; ++i) answers += QChar('A' + i % 5);
  load({answers}, answers, 120);
  fakes.prompter.answer(vbOK);
  PrintAnswers(ws);
  const QStringList t = printer.pageText(1);
  EXPECT_EQ(t[8], "   00 " + answers.left(90));
  EXPECT_EQ(t[9], "   90 " + answers.mid(90));
}

TEST_F(StudentAnswers, ExtendedBandsOfFour) {
  useFormat(SheetFormat::Extended);
  // Builds one extended answer field: 20 positions, each letter at its own place, blanks
  // elsewhere.
  auto field = [](const QString& letters) {
    QString b(20, ' ');
    for (QChar c : letters) b[c.unicode() - 'A'] = c;
    return b;
  };
  QString answers, key;
  for (int q = 1; q <= 10; ++q) {
    answers += field(q == 2 ? "B" : "A");
    key += field("A");
  }
  QStringList sheets(8, answers);
  load(sheets, key, 10);
  fakes.prompter.answer(vbOK);
  PrintAnswers(ws);
  EXPECT_EQ(fakes.prompter.messages.first(), "Print will produce approximately 2 pages");  // 8 / 7 + 1
  ASSERT_EQ(printer.pages(), 2);
  const QStringList t = printer.pageText(1);
  // Four questions a row, each field followed by a space and the range in front; 10 questions fill
  // rows 01-04 and 05-08 and half of 09-12.
  EXPECT_EQ(t[6], "                  1                    2                    3                    4");
  EXPECT_EQ(t[7],
            "   Que   ABCDEFGHIJKLMNOPQRST ABCDEFGHIJKLMNOPQRST ABCDEFGHIJKLMNOPQRST ABCDEFGHIJKLMNOPQRST");
  const QString a = field("A") + " ";
  EXPECT_EQ(t[8], "  01-04  " + a + field("B") + " " + a + a);
  EXPECT_EQ(t[9], "  05-08  " + a + a + a + a);
  EXPECT_EQ(t[10], "  09-12  " + a + a);
  EXPECT_EQ(t[11], "");
  EXPECT_EQ(t[12].left(11), "  Student: ");  // eight lines a student
  int blocks = 0;
  for (const auto& it : printer.find("Student: ")) blocks += it.page == 1;
  // Seven blocks fit page 1, so the eighth student starts page 2.
  EXPECT_EQ(blocks, 7);
  // The wrong field and its blank are bold.
  const auto wrong = printer.find(field("B") + " ");
  ASSERT_FALSE(wrong.empty());
  EXPECT_TRUE(wrong[0].bold);
  EXPECT_FALSE(printer.find("05-08")[0].bold);
}

TEST_F(StudentAnswers, CurrentOnlyPrintsTheShownSheetAsMarked) {
  loadClass(12);
  ws.current.CurrentRecord = ws.workFile.readRecord(3);
  ws.current.CurrentRecordNo = 3;
  MarkSheet(ws, false);
  ws.score.NumCorrect = 77;  // the marking in force is printed, not redone
  ws.common.PrintCurrentOnly = true;
  PrintAnswers(ws);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
  EXPECT_EQ(printer.pages(), 1);
  ASSERT_EQ(printer.find("Student: ").size(), 1u);
  // Record 3 holds student 899999998.
  EXPECT_TRUE(printer.find("Student: ")[0].text.contains("Student: 899999998"));
  EXPECT_TRUE(printer.find("Student: ")[0].text.contains("Correct:  77 "));
  EXPECT_EQ(printer.pageText(1).last(), "  " + kInstructorOnlyLine);
  // DrawOnPrinter is off again once the print ends.
  EXPECT_FALSE(ws.common.DrawOnPrinter);
}

TEST_F(StudentAnswers, UnreadableRecordEndsLikeAPrinterFailure) {
  loadClass(3);
  // Overwrites four characters from index 20 of the third marks-list entry with 0099, so it no
  // longer reads back as a record; the print ends with the printer error after one block, one
  // document sent and progress hidden.
  ws.analysis.lists.MarksList[2].replace(20, 4, "0099");
  fakes.prompter.answer(vbOK);
  PrintAnswers(ws);
  EXPECT_EQ(fakes.prompter.messages.last(), kPrintErrorMessage);
  EXPECT_EQ(printer.find("Student: ").size(), 1u);
  EXPECT_EQ(printer.endDocs, 1);
  EXPECT_FALSE(fakes.progress.visible);
}

TEST_F(StudentAnswers, PrinterFailureStopsThePrint) {
  loadClass(12);
  // The failure comes on the first page of twelve students, so only one page is sent.
  printer.failAfterPrints = 30;
  fakes.prompter.answer(vbOK);
  PrintAnswers(ws);
  EXPECT_EQ(fakes.prompter.messages.last(), kPrintErrorMessage);
  EXPECT_EQ(printer.endDocs, 1);
  EXPECT_EQ(printer.pages(), 1);
  EXPECT_FALSE(fakes.progress.visible);
}

}  // namespace
