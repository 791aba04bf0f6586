/*
 * Tests the answer key listings. AnswerKeyTable writes an HTML table per exam code,
 * AnswerKeyListing prints the same listing through a recording printer, and CHalter translates an
 * alternate answer through a choice map. The fixture prepares a workspace with fake ports, options
 * menus, a blank sheet template and reset options. setKey stores a master key in AnswerKeys[1],
 * sets the question count from its length and rebuilds the unkeyed-question list. The which
 * argument selects the codes: -1 lists the master and every mapped code, 0 the master only, and 1
 * to 9 one mapped code. The HTML tests inspect heads and rows; the paper tests check text
 * positions per printed page.
 */
#include "reports/keylistings.h"

#include "exam/answerkeys.h"
#include "exam/optiongrid.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/optiontables.h"
#include "exam/sheetrecord.h"
#include "reports/printing.h"
#include "support/fakes.h"
#include "support/sheettext.h"
#include "support/tempfolder.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// The head row written at the start of each exam code's table, with four Alternate columns.
const QString kHead = QStringLiteral(
    "<table border=all cols=7 width=60%><colw col=1-7 width=1.0>\r\n"
    "<tr><td><b>Question</b><td><b>Answer</b><td><b>Weight</b><td><b>Alternate</b><td><b>Alternate</b>"
    "<td><b>Alternate</b><td><b>Alternate</b></tr>\r\n");

QString codeHead(const QString& code) {
  return QStringLiteral("<p><h2>Answer Key for Exam Code ") + code + QStringLiteral("<br>\r\n") + kHead;
}

class KeyListingTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    initOptionsMenus(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    ws.main.geometry.SheetDrawWidth = 8200;
    ws.main.geometry.SheetDrawHeight = 6300;
  }
  // A space in the answers leaves that question unkeyed, and the listings then show it as " off".
  // BuildOffQues must run after the key and the count change so that the list of unkeyed questions
  // matches the new key.
  void setKey(const QString& answers) {
    ws.keys.AnswerKeys[1] = sheettext::masterKey(ws.options.format, answers);
    ws.options.QuestionCount = int(answers.size());
    BuildOffQues(ws);
  }
  // Extended keys need the extended blank template rebuilt before the key is built from one letter
  // string per question.
  void setExtendedKey(const QStringList& answers) {
    ws.options.format = SheetFormat::Extended;
    RebuildBlankSheetTemplate(ws);
    ws.keys.AnswerKeys[1] = sheettext::extendedMasterKey(answers);
    ws.options.QuestionCount = int(answers.size());
    BuildOffQues(ws);
  }
  QString html(int which) {
    QByteArray out;
    AnswerKeyTable(ws, which, out);
    return QString::fromLatin1(out);
  }
  // The exam codes whose tables were written, in order.
  QStringList codes(int which) {
    QStringList found;
    for (const QString& line : html(which).split("\r\n"))
      if (line.startsWith("<p><h2>")) found << line.mid(32, 3);
    return found;
  }
  // The rows of one code's table.
  QStringList rows(int which) {
    QStringList r;
    for (const QString& line : html(which).split("\r\n"))
      if (line.startsWith("<tr><td>") && !line.startsWith("<tr><td><b>")) r << line;
    return r;
  }

  FakePorts fake;
  ExamWorkspace ws;
};

// BonusQuestions 2 adds a tag after the number, Weights 2 prints each custom weight (0.5 as " .5",
// 2 as " 2"), and Alternates 2 adds four alternate cells. Question 2 is blank in "A CD", so its
// row is cut to " off" despite its bonus mark.
TEST_F(KeyListingTest, MasterKeyTableWithTagsWeightsAndAlternates) {
  setKey("A CD");
  ws.options.BonusQuestions = 2;
  ws.options.BonusMarks[1] = "bonus";
  ws.options.BonusMarks[2] = "bonus";  // unkeyed as well: " off" wins
  ws.options.Weights = 2;
  ws.options.CustomWeightValues[1] = 0.5f;
  ws.options.CustomWeightValues[3] = 2.0f;
  ws.options.CustomWeightValues[4] = 2.5f;
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[1][1] = "B(0.5)";
  ws.options.AlternateAnswers[3][4] = "E(0.25)";
  EXPECT_EQ(html(-1), codeHead("000") +
                          "<tr><td> 1 bonus<td>A<td> .5<td>B(0.5)<td><td><td></tr>\r\n"
                          "<tr><td> 2 off</tr>\r\n"
                          "<tr><td> 3 <td>C<td> 2<td><td><td><td>E(0.25)</tr>\r\n"
                          "<tr><td> 4 <td>D<td> 2.5<td><td><td><td></tr>\r\n"
                          "</table>\r\n");

  // Defaults: the weight cell is 1.0 and there are no alternate cells or tags.
  ws.options.BonusQuestions = ws.options.Weights = ws.options.Alternates = 1;
  EXPECT_EQ(rows(-1), (QStringList{"<tr><td> 1<td>A<td>1.0</tr>", "<tr><td> 2 off</tr>",
                                   "<tr><td> 3<td>C<td>1.0</tr>", "<tr><td> 4<td>D<td>1.0</tr>"}));
}

// References use the Unicode code point, not only Latin-1: the en dash becomes &#8211;. This
// applies to keys, bonus marks and alternates alike.
TEST_F(KeyListingTest, TextsBeyondAsciiStandAsReferences) {
  setKey(
      QString::fromLatin1("\xc4"
                          "B"));
  ws.options.BonusQuestions = 2;
  ws.options.BonusMarks[2] = QString::fromUtf8("b\u00f6nus\u2013");
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[1][2] = QString::fromUtf8("\u00c9(\u00bd)");
  EXPECT_EQ(rows(-1), (QStringList{"<tr><td> 1 <td>&#196;<td>1.0<td><td>&#201;(&#189;)<td><td></tr>",
                                   "<tr><td> 2 b&#246;nus&#8211;<td>B<td>1.0<td><td><td><td></tr>"}));
}

// With mapping off, both -1 and 0 list only the master code 000, and no single code from 1 to 9 is
// listed.
TEST_F(KeyListingTest, WhichCodesAreListed) {
  ws.options.QuestionCount = 3;
  EXPECT_EQ(html(-1), "");  // no master key: not even a head

  setKey("ABC");
  EXPECT_EQ(codes(-1), QStringList{"000"});
  EXPECT_EQ(codes(0), QStringList{"000"});
  for (int which = 1; which <= 9; ++which) EXPECT_EQ(codes(which), QStringList{}) << which;

  // Versions 111 to 555 mapped, 666 to 999 empty at question 1.
  ws.options.Mapping = 2;
  // Version k sends question q to (q + k - 1) % 3 + 1, so versions 1 to 5 are all fully mapped.
  for (int k = 1; k <= 5; ++k)
    for (int q = 1; q <= 3; ++q) ws.options.CustomQuestionMap.at(q, k) = QString::number((q + k - 1) % 3 + 1);
  ws.options.CustomQuestionMap.at(2, 6) = "1";  // only question 1's cell decides
  EXPECT_EQ(codes(-1), (QStringList{"000", "111", "222", "333", "444", "555"}));
  EXPECT_EQ(codes(3), QStringList{"333"});
  EXPECT_EQ(codes(7), QStringList{});
}

// Under Mapping 3, PresetMap column 1 gives, for each question of exam 111, the master question it
// shows. Leading spaces are accepted. The row then takes the answer, weight, bonus mark and
// alternates of that master question: question 1 shows master 4's D, weight 3, bonus and C(0.5).
TEST_F(KeyListingTest, QuestionMapsShowTheSourceQuestion) {
  setKey("AB D");
  ws.options.Mapping = 3;
  ws.options.PresetMap.at(1, 1) = "  4";
  ws.options.PresetMap.at(2, 1) = "3";  // unkeyed in the master
  ws.options.PresetMap.at(3, 1) = "1";
  ws.options.PresetMap.at(4, 1) = "9";  // no question of this exam
  ws.options.BonusQuestions = 2;
  ws.options.BonusMarks[4] = "bonus";
  ws.options.Weights = 2;
  ws.options.CustomWeightValues.fill(1.0f);  // as the weights table's OK leaves them
  ws.options.CustomWeightValues[4] = 3.0f;
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[4][2] = "C(0.5)";
  ws.options.AlternateAnswers[1][1] = "B(0.5)";
  EXPECT_EQ(rows(1),
            (QStringList{"<tr><td> 1 bonus<td>D<td> 3<td><td>C(0.5)<td><td></tr>", "<tr><td> 2 off</tr>",
                         "<tr><td> 3 <td>A<td> 1<td>B(0.5)<td><td><td></tr>", "<tr><td> 4 off</tr>"}));
}

// A choice map turns a master letter into the letter whose position it holds in the map: B stands
// third in "CABDE", so it is shown as C, and the alternate A(0.5) becomes B(0.5). Only version 2
// has maps, so only 000 and 222 are listed. Empty alternate cells hold a space under a choice map.
TEST_F(KeyListingTest, ChoiceMapsTranslateAnswersAndAlternates) {
  setKey("BAEC");
  ws.options.Mapping = 4;
  ws.options.CustomChoiceMap.at(1, 2) = "CABDE";  // master B is shown as C
  ws.options.CustomChoiceMap.at(2, 2) = "EDCBA";
  ws.options.CustomChoiceMap.at(3, 2) = "ABCD";    // E is missing: off
  ws.options.CustomChoiceMap.at(4, 2) = "ABDEFC";  // C found at position 6: off
  ws.options.BonusQuestions = 2;
  ws.options.BonusMarks[1] = "bonus";
  ws.options.Weights = 2;
  ws.options.CustomWeightValues.fill(1.0f);  // as the weights table's OK leaves them
  ws.options.CustomWeightValues[2] = 0.5f;
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[1][1] = "A(0.5)";
  ws.options.AlternateAnswers[2][3] = "B(.25)";
  EXPECT_EQ(codes(-1), (QStringList{"000", "222"}));
  EXPECT_EQ(rows(2), (QStringList{"<tr><td> 1 bonus<td>C<td> 1<td>B(0.5)<td> <td> <td> </tr>",
                                  "<tr><td> 2 <td>E<td> .5<td> <td> <td>D(.25)<td> </tr>",
                                  "<tr><td> 3 off</tr>", "<tr><td> 4 off</tr>"}));
}

// Each letter of an extended answer is translated on its own, and the result is sorted. A is third
// in "BCAD..." and becomes C, C is second and becomes B, so "AC" is shown as "BC". T is first in
// the reversed map and becomes A.
TEST_F(KeyListingTest, ExtendedChoiceMapsKeepLettersInOrder) {
  setExtendedKey({"AC", "", "T"});
  ws.options.Mapping = 5;
  ws.options.PresetMap.at(1, 1) = "BCADEFGHIJKLMNOPQRST";
  ws.options.PresetMap.at(2, 1) = "BCADEFGHIJKLMNOPQRST";
  ws.options.PresetMap.at(3, 1) = "TSRQPONMLKJIHGFEDCBA";
  ws.options.Alternates = 2;
  ws.options.AlternateAnswers[1][1] = "AC(0.5)";
  EXPECT_EQ(rows(0), (QStringList{"<tr><td> 1<td>AC<td>1.0<td>AC(0.5)<td><td><td></tr>",
                                  "<tr><td> 2 off</tr>", "<tr><td> 3<td>T<td>1.0<td><td><td><td></tr>"}));
  EXPECT_EQ(rows(1), (QStringList{"<tr><td> 1<td>BC<td>1.0<td>BC(0.5)<td><td><td></tr>",
                                  "<tr><td> 2 off</tr>", "<tr><td> 3<td>A<td>1.0<td><td><td><td></tr>"}));
}

// CHalter takes the text, the question and the version. Mode 4 reads CustomChoiceMap and mode 5
// reads PresetMap, so question 1 of version 1 gets a map in each. A letter that cannot be placed,
// or an empty text, gives a single space in the standard format. A parenthesised weight is kept as
// written.
TEST_F(KeyListingTest, CHalterCases) {
  setKey("ABCDE");
  ws.options.Mapping = 4;
  ws.options.CustomChoiceMap.at(1, 1) = "CABDE";
  ws.options.Mapping = 5;
  ws.options.PresetMap.at(1, 1) = "EDCBA";
  struct Case {
    int mode;
    QString text;
    QString want;
  };
  const Case standard[] = {
      {4, "B(0.5)", "C(0.5)"}, {4, "B", "C"}, {4, "", " "},        {4, " ", " "},
      {4, "Z", " "},           {5, "A", "E"}, {5, "E(1)", "A(1)"},
  };
  for (const Case& c : standard) {
    ws.options.Mapping = c.mode;
    EXPECT_EQ(CHalter(ws, c.text, 1, 1), c.want) << c.mode << " " << c.text.toStdString();
  }
  ws.options.Mapping = 4;
  // Version 2 has no map for question 1, so the letter cannot be translated.
  EXPECT_EQ(CHalter(ws, "A", 1, 2), " ");  // version without a map

  ws.options.format = SheetFormat::Extended;
  ws.options.PresetMap.at(1, 1) = "BCADEFGHIJKLMNOPQRST";
  ws.options.Mapping = 5;
  // In the extended format an empty text stays empty and an opening parenthesis is kept with what
  // follows it. Without one, the text after the letters is dropped, as "A1.5)" gives "C".
  const Case extended[] = {
      {5, "AC(0.5)", "BC(0.5)"}, {5, "CA", "BC"}, {5, "", ""}, {5, "A(", "C("}, {5, "A1.5)", "C"},
  };
  for (const Case& c : extended) EXPECT_EQ(CHalter(ws, c.text, 1, 1), c.want) << c.text.toStdString();
  EXPECT_EQ(CHalter(ws, ExpandAlterans("AT"), 1, 1), "CT");
}

// The listing borrows the option grid that the weights editor has open. Afterwards the mode, the
// edit box and the cell text must be back as they were, while the raised rev shows the grid was
// rewritten in between.
TEST_F(KeyListingTest, AnOpenTableInTheEditorSurvivesTheListing) {
  setKey("ABC");
  Weights2_Click(ws);
  ASSERT_TRUE(ws.grid.Frame3.visible);
  ASSERT_TRUE(ws.grid.Text1.visible);
  const QString mode = ws.common.GridMode;
  const QString cell = ws.grid.Grid1.cell(1, 1);
  const quint64 rev = ws.grid.Grid1.rev;
  EXPECT_EQ(rows(0).size(), 3);
  EXPECT_EQ(ws.common.GridMode, mode);
  EXPECT_TRUE(ws.grid.Text1.visible);
  EXPECT_TRUE(ws.grid.GridEditOn);
  EXPECT_EQ(ws.grid.Grid1.cell(1, 1), cell);
  EXPECT_GT(ws.grid.Grid1.rev, rev);

  // With the frame closed the preview's print pass stays behind, as always.
  Command3_Click(ws);
  html(0);
  EXPECT_EQ(ws.common.GridMode, "display");
  EXPECT_EQ(ws.grid.Grid1.cell(0, 0), "Ques");
  EXPECT_EQ(ws.grid.OptionTableWidth, 21);
}

// A page row with the texts placed at their 1-based columns.
QString rowAt(std::initializer_list<std::pair<int, QString>> cells) {
  QString r;
  for (const auto& [column, text] : cells) {
    if (r.size() < column - 1) r = r.leftJustified(column - 1, ' ');
    r = r.left(column - 1) + text;
  }
  return r;
}

class PaperKeyListingTest : public KeyListingTest {
 protected:
  // Printing goes to a recording target. The hook that shows the print form always agrees, and the
  // exam title is switched on so that it appears in each page head.
  void SetUp() override {
    KeyListingTest::SetUp();
    ws.ports.printer = &printer;
    ws.hooks.ShowForm3 = [] { return true; };
    ws.options.ExamTitleText = "Midterm";
    ws.options.ExamTitle = true;
  }
  // The listing after one page of other output, as the option settings
  // print it; answers the number of progress steps.
  int print(int which = -1) {
    // The options page is printed first, so the listing's pages start at page 2.
    PrintJob job(ws);
    EXPECT_TRUE(job.begin(kLandscape, 99));
    printAt(job.page(), 1, "options", 120);
    int progress = 0;
    AnswerKeyListing(ws, job, which, progress);
    return progress;
  }
  QStringList page(int n) { return printer.pageText(n); }

  RecordingPrintTarget printer;
};

TEST_F(PaperKeyListingTest, OnePageOfTheMasterKey) {
  setKey("A C");
  ws.options.BonusQuestions = 2;
  ws.options.BonusMarks[1] = "bonus";
  EXPECT_EQ(print(), 1);  // mapping off: the listing stops at code 111
  ASSERT_EQ(printer.pages(), 2);
  // Widths: "Ques" 10 (" 1 bonus" and 2), "Ans" 5, "Def Wght" 10: 25, so
  // the table starts at column round((125 - 25) / 2) = 50.
  EXPECT_EQ(page(2), (QStringList{rowAt({{3, "2024/03/05"}, {123, " 2 "}}), rowAt({{62, "Midterm"}}), "",
                                  rowAt({{60, "Exam Code 000"}}), "",
                                  rowAt({{50, "Ques"}, {60, "Ans"}, {65, "Def Wght"}}),
                                  rowAt({{50, "  1 bonus"}, {60, "A"}, {65, "1.0"}}),
                                  rowAt({{50, "  2 off"}}), rowAt({{50, "  3 "}, {60, "C"}, {65, "1.0"}})}));
  // Headings are bold and the values are not.
  EXPECT_TRUE(printer.find("Exam Code 000")[0].bold);
  EXPECT_TRUE(printer.find("Def Wght")[0].bold);
  EXPECT_FALSE(printer.find("1.0")[0].bold);
  EXPECT_EQ(printer.pageOrientations, (std::vector<int>{kLandscape, kLandscape}));
}

TEST_F(PaperKeyListingTest, CodesPagesAndProgress) {
  ws.options.QuestionCount = 3;
  // Without a master key the listing neither prints nor counts progress, and only the options page
  // exists.
  EXPECT_EQ(print(), 0);  // no master key: nothing at all
  EXPECT_EQ(printer.pages(), 1);

  setKey(QString(46, 'B'));
  ws.options.Mapping = 4;
  for (int k = 1; k <= 5; ++k)
    for (int q = 1; q <= 46; ++q) ws.options.CustomChoiceMap.at(q, k) = "EDCBA";
  // Versions 1 to 5 are mapped, so codes 000 to 555 print two pages each, while all ten codes from
  // 000 to 999 count a step.
  EXPECT_EQ(print(), 10);  // every code visited, listed or not
  ASSERT_EQ(printer.pages(), 1 + 6 * 2);
  // The 46th question starts a new page with the full head.
  for (int pg = 2; pg <= 13; ++pg) {
    const QStringList text = page(pg);
    // Pages 2 and 3 belong to 000, pages 4 and 5 to 111, and so on.
    const QString code = QString::number(111 * ((pg - 2) / 2)).rightJustified(3, '0');
    EXPECT_EQ(text.value(3).trimmed(), "Exam Code " + code) << pg;
    // Six head lines, then 45 rows on a code's first page and the one remaining row on its second.
    EXPECT_EQ(text.size(), pg % 2 == 0 ? 6 + 45 : 6 + 1) << pg;
    // The page number stands from column 123 on.
    EXPECT_EQ(text.value(0).mid(122).trimmed(), QString::number(pg));
  }
  EXPECT_TRUE(page(3).value(6).contains(" 46 "));
  // B is fourth in "EDCBA", so exam 111 shows it as D.
  EXPECT_TRUE(page(4).value(6).contains("  1   D"));  // 111: B shown as D
  // A single code still visits all ten codes for progress but prints only 222's two pages after
  // the options page.
  EXPECT_EQ(print(2), 10);
  EXPECT_EQ(printer.pages(), 3);
  EXPECT_EQ(page(2).value(3).trimmed(), "Exam Code 222");
}

TEST_F(PaperKeyListingTest, AlternatesAndLegalPaperPlaceTheTable) {
  setKey("AB");
  ws.options.Alternates = 2;
  for (int i = 1; i <= 4; ++i)
    ws.options.AlternateAnswers[1][size_t(i)] = QString("CDEA")[i - 1] + QString("(0.5)");
  printer.setPaperSize(kPaperLegal);  // the printer dialogue makes the line 162 wide
  print();
  // Widths 6, 5, 10 and 9 for each alternate: the table width counts 6, 5,
  // 10 and three alternates (48), so it stands right of centre on 162.
  EXPECT_EQ(ws.grid.OptionTableWidth, 48);
  const int d = 57;  // round((162 - 48) / 2)
  EXPECT_EQ(page(2).value(0), rowAt({{3, "2024/03/05"}, {123, " 2 "}}));
  // Columns follow the widths: Ques 6, Ans 5, Def Wght 10, then 9 for each Alt Ans.
  EXPECT_EQ(page(2).value(5), rowAt({{d, "Ques"},
                                     {d + 6, "Ans"},
                                     {d + 11, "Def Wght"},
                                     {d + 21, "Alt Ans"},
                                     {d + 30, "Alt Ans"},
                                     {d + 39, "Alt Ans"},
                                     {d + 48, "Alt Ans"}}));
  EXPECT_EQ(page(2).value(6), rowAt({{d, "  1"},
                                     {d + 6, "A"},
                                     {d + 11, "1.0"},
                                     {d + 21, "C(0.5)"},
                                     {d + 30, "D(0.5)"},
                                     {d + 39, "E(0.5)"},
                                     {d + 48, "A(0.5)"}}));
  EXPECT_EQ(page(2).value(7), rowAt({{d, "  2"}, {d + 6, "B"}, {d + 11, "1.0"}}));
}

}  // namespace
