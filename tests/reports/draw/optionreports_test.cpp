/*
 * Checks the option-settings, marks-sheet and survey reports by printing them into a recording
 * print target and comparing the text placed on each page, row by row or by position. Each test
 * gets one workspace: fake ports whose printer is swapped for the recorder, a ShowForm3 hook that
 * answers with dialogAnswer, and options reset and then given a title and a drawing size. Helpers
 * fill the answer key, the marks list or the survey list before a print call, and rowAt builds the
 * expected rows. The last test prints to a real PDF instead and reads the pages back through
 * pdftotext.
 */
#include "reports/optionreports.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "reports/draw/printerpage.h"
#include "reports/printing.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

// Built once, on the first call, and kept for the whole test run. argc and argv are static because
// Qt holds on to them for as long as the application lives.
QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "optionreports_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

// A page row with the texts placed at their 1-based columns.
QString rowAt(std::initializer_list<std::pair<int, QString>> cells) {
  QString r;
  for (const auto& [column, text] : cells) {
    // Pads with spaces up to the column when the row is still short. Cells must come in rising
    // column order, because left() cuts off anything past the new column. For example, {{3, "ab"},
    // {6, "c"}} gives "  ab" and then "  ab c".
    if (r.size() < column - 1) r = r.leftJustified(column - 1, ' ');
    r = r.left(column - 1) + text;
  }
  return r;
}

// The pages of a PDF as pdftotext lays them out.
QStringList pdfPages(const QString& path) {
  QProcess p;
  // The -layout flag keeps the horizontal spacing of the text, so the tests can match columns with
  // regular expressions. The trailing "-" sends the output to stdout.
  p.start("pdftotext", {"-layout", path, "-"});
  EXPECT_TRUE(p.waitForFinished(30000));
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
  // pdftotext ends every page with a form feed, so splitting leaves an empty last piece, which is
  // dropped here.
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

class OptionReportsTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    guiApp();
    // The whole fake port set is copied first and only then is its printer replaced, so the
    // reports draw into the recorder while every other port stays fake.
    ws.ports = fake.ports();
    ws.ports.printer = &printer;
    ws.hooks.ShowForm3 = [this] { return dialogAnswer; };
    initOptionsMenus(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    // The drawing size and the title are set after OPTreset and the template rebuild, so those
    // calls cannot change them.
    ws.main.geometry.SheetDrawWidth = 8200;
    ws.main.geometry.SheetDrawHeight = 6300;
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = "Final Exam";
  }
  void setKey(int questions) {
    QString key = BlankSheetTemplateFor(ws.options.format);
    // The first nine characters become the key's student number, and the answers go from index 25
    // upward in the cycle A to E. Question 1 gets A, question 2 gets B, and question 46 gets 'A' +
    // 45 % 5 = A.
    key.replace(0, 9, kKeyStudentNumber);
    for (int q = 1; q <= questions; ++q) key[24 + q] = QChar('A' + (q - 1) % 5);
    ws.keys.AnswerKeys[1] = key;
    ws.options.QuestionCount = questions;
    BuildOffQues(ws);
  }
  // N analysed students with numbers 100000001.. and marks 50.0..
  void setMarks(int n) {
    // Each line holds the number, the mark right-justified to five places, "  1.0" and k in four
    // digits. For k = 1 that is "100000001  51.0  1.00001". The mark wraps every 50: k = 50 gives
    // 50.0 and k = 217 gives 67.0.
    for (int k = 1; k <= n; ++k)
      ws.analysis.lists.MarksList[size_t(k)] = QString::number(100000000 + k) + " " +
                                               formatPattern(50.0 + k % 50, "##0.0").rightJustified(5) +
                                               "  1.0" + formatPattern(k, "0000");
    ws.analysis.stats.StatValues[8] = float(n);
  }
  void setSurvey(int lines) {
    ws.analysis.Frame6.visible = true;
    ws.analysis.Label13.caption = "  Survey   Head";
    ws.analysis.Label12.caption = " Question    Mean";
    ws.analysis.List5.clear();
    for (int i = 1; i <= lines; ++i) ws.analysis.List5.add(QString("line %1").arg(i));
  }
  QStringList page(int n) { return printer.pageText(n); }

  FakePorts fake;
  ExamWorkspace ws;
  RecordingPrintTarget printer;
  bool dialogAnswer = true;
};

TEST_F(OptionReportsTest, OptionSettingsTable) {
  setKey(3);
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[2][2] = "B(0.5)";  // columns 4, 6 and 7 stay empty: left out
  PrintOptions(ws);
  ASSERT_EQ(printer.endDocs, 1);
  ASSERT_EQ(printer.pages(), 1);
  // Widths 6, 5, 10 and 9: 30, so the table starts at round(95 / 2) = 48.
  EXPECT_EQ(page(1), (QStringList{rowAt({{3, "2024/03/05"}, {123, " 1 "}}), rowAt({{58, "Final Exam"}}), "",
                                  rowAt({{48, "Ques"}, {54, "Ans"}, {59, "Def Wght"}, {69, "Alt Ans"}}),
                                  rowAt({{48, " 1"}, {54, "A"}, {59, "1.0"}}),
                                  rowAt({{48, " 2"}, {54, "B"}, {59, "1.0"}, {69, "B(0.5)"}}),
                                  rowAt({{48, " 3"}, {54, "C"}, {59, "1.0"}})}));
  EXPECT_TRUE(printer.find("Final Exam")[0].bold);
  EXPECT_TRUE(printer.find("Alt Ans")[0].bold);
  EXPECT_FALSE(printer.find("B(0.5)")[0].bold);
  EXPECT_EQ(printer.pageOrientations, std::vector<int>{kLandscape});
  EXPECT_EQ(printer.orientation(), kPortrait);
  EXPECT_FALSE(printer.bold());
  EXPECT_EQ(ws.common.GridMode, "display");
  EXPECT_EQ(fake.progress.caption, "Printing");
  EXPECT_EQ(fake.progress.max, 3 + 13);
  EXPECT_EQ(fake.progress.value, 4);
  EXPECT_FALSE(fake.progress.visible);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
}

TEST_F(OptionReportsTest, OptionSettingsPagesAndKeys) {
  for (int q : {45, 46}) {
    setKey(q);
    PrintOptions(ws);
    // Forty-five questions fill page 1 below its four head rows. The 46th question needs a second
    // page.
    ASSERT_EQ(printer.pages(), q == 45 ? 1 : 2) << q;
    EXPECT_EQ(page(1).size(), 4 + 45);
  }
  // The 46th row under a repeated head and headings.
  EXPECT_EQ(page(2).size(), 4 + 1);
  EXPECT_EQ(page(2).value(0).mid(122).trimmed(), "2");
  EXPECT_TRUE(page(2).value(3).contains("Ques"));
  EXPECT_TRUE(page(2).value(4).contains(" 46"));

  // Mapping on: the keys of 000 and of each mapped code follow on new pages.
  ws.options.Mapping = 2;
  // Code 3 maps question q to 47 - q, so its row 1 is question 46, whose key answer is A.
  for (int q = 1; q <= 46; ++q) ws.options.CustomQuestionMap.at(q, 3) = QString::number(47 - q);
  PrintOptions(ws);
  // The three PrintOptions calls in this test ended three documents in all, so the mapped keys
  // share one document with the table. That document runs to six pages: two for the table, two for
  // code 000 and two for code 333.
  ASSERT_EQ(printer.endDocs, 3);
  ASSERT_EQ(printer.pages(), 2 + 2 + 2);
  EXPECT_EQ(page(3).value(3).trimmed(), "Exam Code 000");
  EXPECT_EQ(page(5).value(3).trimmed(), "Exam Code 333");
  EXPECT_TRUE(page(5).value(6).contains("  1 "));
  EXPECT_EQ(page(5).value(6).trimmed().split(' ', Qt::SkipEmptyParts).value(1), "A");  // question 46's answer
  EXPECT_EQ(printer.pageOrientations, std::vector<int>(6, kLandscape));
  EXPECT_EQ(fake.progress.value, 48 + 10);
  EXPECT_LE(fake.progress.value, fake.progress.max);
}

TEST_F(OptionReportsTest, OptionSettingsOnLegalPaper) {
  setKey(2);
  printer.setPaperSize(kPaperLegal);
  PrintOptions(ws);
  EXPECT_EQ(ws.common.PrintWideChars, 162);
  // Title round(81 - 5) = 76, page number 160, table round((162 - 21) / 2) = 70.
  EXPECT_EQ(page(1).value(0), rowAt({{3, "2024/03/05"}, {160, " 1 "}}));
  EXPECT_EQ(page(1).value(1), rowAt({{76, "Final Exam"}}));
  EXPECT_EQ(page(1).value(3), rowAt({{70, "Ques"}, {76, "Ans"}, {81, "Def Wght"}}));
}

TEST_F(OptionReportsTest, CancelAndPrinterFailure) {
  setKey(3);
  // Declining the dialog must leave all three reports unprinted, while the orientation still goes
  // back to portrait and the survey frame is still hidden.
  dialogAnswer = false;
  printer.setOrientation(kLandscape);
  PrintOptions(ws);
  PrintPostIt(ws);
  setSurvey(3);
  PrintSurveyAnalysis(ws);
  EXPECT_EQ(printer.endDocs, 0);
  EXPECT_TRUE(printer.items.empty());
  EXPECT_EQ(printer.orientation(), kPortrait);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_FALSE(ws.analysis.Frame6.visible);  // hidden even when nothing printed
  EXPECT_FALSE(ws.analysis.List5Busy);

  dialogAnswer = true;
  ws.common.DrawOnPrinter = true;
  // The print target fails partway through the job. The report must show one error, still end the
  // document, and put the orientation, the DrawOnPrinter flag, the progress bar and the grid mode
  // back.
  printer.failAfterPrints = 5;
  PrintOptions(ws);
  EXPECT_EQ(fake.prompter.messages, QStringList{"Unexpected Print Error..Print Ended"});
  EXPECT_EQ(printer.endDocs, 1);
  EXPECT_EQ(printer.orientation(), kPortrait);
  EXPECT_FALSE(ws.common.DrawOnPrinter);
  EXPECT_FALSE(fake.progress.visible);
  EXPECT_EQ(ws.common.GridMode, "display");
}

TEST_F(OptionReportsTest, MarksSheetGeometry) {
  setMarks(3);
  PrintPostIt(ws);
  ASSERT_EQ(printer.pages(), 1);
  // Head: the date at the left margin, the page number at 94; the title
  // centred on 50 with no empty line after it.
  EXPECT_EQ(page(1).value(1), rowAt({{8, "2024/03/05"}, {94, " 1 "}}));
  EXPECT_EQ(page(1).value(2), rowAt({{45, "Final Exam"}}));
  std::vector<std::pair<double, double>> heads;
  for (const auto& it : printer.find("Student    Mark")) {
    heads.push_back({it.x, it.y});
    EXPECT_TRUE(it.bold);
  }
  // The four heads sit 2640 apart on one line. The column rules checked below sit 120 to their
  // left, at 840 + 2640 per column.
  EXPECT_EQ(heads,
            (std::vector<std::pair<double, double>>{{960, 995}, {3600, 995}, {6240, 995}, {8880, 995}}));
  const auto first = printer.find("100000001");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text, "100000001  51.0");
  EXPECT_EQ(first[0].x, 960);
  // Row r of a column sits at y = 959 + 240 * r, so the first student is at 1199 and the third at
  // 1679.
  EXPECT_EQ(first[0].y, 1199);
  EXPECT_FALSE(first[0].bold);
  EXPECT_EQ(printer.find("100000003")[0].y, 959 + 240 * 3);
  const auto closing = printer.find("....Do Not Post, for Instructor Use Only");
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_EQ(closing[0].x, 840);
  EXPECT_EQ(closing[0].y, 14394);
  // Four column rules, the right border and 55 horizontal rules.
  std::vector<std::pair<double, double>> expected;
  for (double x : {840, 3480, 6120, 8760, 11280}) expected.push_back({x, 995});
  for (int k = 1; k <= 55; ++k) expected.push_back({840, 954 + 240 * k});
  EXPECT_EQ(printer.lines, expected);
  EXPECT_EQ(printer.pageOrientations, std::vector<int>{kPortrait});
  EXPECT_EQ(fake.progress.max, 4);
  EXPECT_EQ(fake.progress.value, 4);
}

TEST_F(OptionReportsTest, MarksSheetPages) {
  struct Case {
    int n;
    int pages;
  };
  // A column holds 54 students and a page holds four columns, 216 in all. So 216 students still
  // fit on one page and the 217th starts page 2. With no students at all, one page with its heads
  // and closing line is still printed.
  for (const Case c : {Case{0, 1}, Case{216, 1}, Case{217, 2}}) {
    setMarks(c.n);
    PrintPostIt(ws);
    EXPECT_EQ(printer.pages(), c.pages) << c.n;
    EXPECT_EQ(printer.find("Student    Mark").size(), size_t(4 * c.pages)) << c.n;
    EXPECT_EQ(printer.find("Do Not Post").size(), size_t(c.pages)) << c.n;
  }
  const auto last = printer.find("100000217");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].page, 2);
  EXPECT_EQ(last[0].x, 960);
  EXPECT_EQ(last[0].y, 1199);
  // Student 216 is the 54th and last row of the fourth column.
  EXPECT_EQ(printer.find("100000216")[0].x, 8880);
  EXPECT_EQ(printer.find("100000216")[0].y, 959 + 240 * 54);

  // A line too narrow for four columns of 17 characters prints nothing.
  ws.common.PrintLineChars = 75;  // (75 - 8) / 4 rounds to 17: still fits
  PrintPostIt(ws);
  // Four documents in all: one for each of the three loop runs and one for the run at 75. The run
  // at 74 adds none and reports the error instead.
  EXPECT_EQ(printer.endDocs, 4);
  ws.common.PrintLineChars = 74;  // 16.5 rounds to 16
  PrintPostIt(ws);
  EXPECT_EQ(printer.endDocs, 4);
  EXPECT_EQ(fake.prompter.messages, QStringList{"Unexpected Print Error..Print Ended"});
  EXPECT_FALSE(fake.progress.visible);
}

TEST_F(OptionReportsTest, QuickSurveyPages) {
  setSurvey(31);
  ws.analysis.List5.index = 3;
  PrintSurveyAnalysis(ws);
  ASSERT_EQ(printer.pages(), 2);
  const QStringList p1 = page(1);
  EXPECT_EQ(p1.value(1), rowAt({{8, "2024/03/05"}, {93, " 1 "}}));
  EXPECT_EQ(p1.value(2), rowAt({{45, "Final Exam"}}));
  EXPECT_EQ(p1.value(5), rowAt({{16, "  Survey   Head"}}));
  EXPECT_EQ(p1.value(6), rowAt({{16, " Question    Mean"}}));
  EXPECT_EQ(p1.value(7), "");
  EXPECT_EQ(p1.value(8), rowAt({{16, "line 1"}}));
  EXPECT_EQ(p1.value(9), "");
  EXPECT_EQ(p1.value(10), rowAt({{16, "line 2"}}));
  // Eight head rows come first, then 30 survey lines, each followed by a blank row except the
  // last: 8 + 60 - 1 = 67 rows.
  EXPECT_EQ(p1.size(), 8 + 2 * 30 - 1);
  EXPECT_EQ(page(2).value(8), rowAt({{16, "line 31"}}));
  EXPECT_EQ(page(2).size(), 9);
  EXPECT_TRUE(printer.find("Head")[0].bold);
  EXPECT_FALSE(printer.find("line 1")[0].bold);
  EXPECT_EQ(ws.analysis.List5.index, 30);
  EXPECT_FALSE(ws.analysis.List5Busy);
  EXPECT_FALSE(ws.analysis.Frame6.visible);
  EXPECT_EQ(fake.progress.max, 31);
  EXPECT_EQ(fake.progress.value, 31);

  setSurvey(30);
  PrintSurveyAnalysis(ws);
  EXPECT_EQ(printer.pages(), 1);
}

// The same reports on the real page, read back from the PDF.
TEST_F(OptionReportsTest, PdfOutput) {
  const QString path = work + "/out.pdf";
  auto pdf = PrinterPage::pdf(path);
  ws.ports.printer = pdf.get();
  setKey(46);
  ws.options.Mapping = 4;
  // A reversed choice map for code 111. The key's A for question 1 is printed as E on that code's
  // page.
  ws.options.CustomChoiceMap.at(1, 1) = "EDCBA";
  PrintOptions(ws);
  ASSERT_TRUE(QFile::exists(path));
  QStringList pages = pdfPages(path);
  ASSERT_EQ(pages.size(), 2 + 2 + 2);
  EXPECT_TRUE(pages[0].contains("Final Exam"));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Ques +Ans +Def Wght +CCode111")));
  EXPECT_TRUE(pages[0].contains(QRegularExpression(" 1 +A +1\\.0 +EDCBA")));
  EXPECT_TRUE(pages[1].contains(QRegularExpression(" 46 +A +1\\.0")));
  EXPECT_TRUE(pages[2].contains("Exam Code 000"));
  EXPECT_TRUE(pages[4].contains("Exam Code 111"));
  EXPECT_TRUE(pages[4].contains(QRegularExpression("Ques +Ans +Def Wght\\s+1 +E +1\\.0")));
  EXPECT_TRUE(pages[5].contains(QRegularExpression("46 off")));

  setMarks(217);
  PrintPostIt(ws);
  pages = pdfPages(path);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[0].count(QRegularExpression("Student +Mark")), 4) << pages[0].toStdString();
  // With 54 students to a column, student 55 heads the second column, level with student 1. Its
  // mark is 50 + 55 % 50 = 55.0.
  EXPECT_TRUE(pages[0].contains(QRegularExpression("100000001 +51\\.0 +100000055 +55\\.0")));
  EXPECT_TRUE(pages[0].contains("....Do Not Post, for Instructor Use Only"));
  // Student 217 is the only one on page 2, with a mark of 50 + 217 % 50 = 67.0.
  EXPECT_TRUE(pages[1].contains(QRegularExpression("100000217 +67\\.0")));
}

}  // namespace
