/*
 * Tests the CSV exports: all or flagged answer sheets, the general item analysis file, and the
 * exam and survey correlation grids. Each test copies a DAT fixture into the temporary work folder
 * and loads it with `open`, then queues the prompter's replies. Those replies are a message-box
 * answer for the opening note and a path or cancel for the save dialog, and they are consumed in
 * the order the export asks for them. The written file is then read back as CRLF-terminated lines
 * and compared field by field, and the closing message and progress bar state are checked as well.
 */
#include "reports/csvexport.h"

#include <QDir>
#include <QFile>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/pyreaders.h"
#include "support/tempfolder.h"

// Lets googletest print QString values in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// An unreadable or missing file yields an empty array, so a file that was never written compares
// equal to empty contents.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every non-empty export must end with CRLF; chopping that final terminator keeps split from
// adding an empty last entry, and an empty file gives an empty list.
QStringList linesOf(const QString& path) {
  QString text = QString::fromLatin1(readFile(path));
  EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n")) << path.toStdString();
  text.chop(2);
  return text.isEmpty() ? QStringList() : text.split("\r\n");
}

class CsvExportTest : public TempFolderTest {
 protected:
  // The hooks install the analysis view, and DisplayExamStats is routed to the real function so
  // the item and correlation exports have analysis results to write.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws, WithAnalysisView::Yes);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ws.analysis.Label4Width = 8000;
  }

  // Options and the blank sheet template are reset before LoadDAT so each test starts from
  // defaults; the prompt transcript is printed if loading fails, then cleared so only the export's
  // prompts remain.
  void open(const char* fixture) {
    const QString path = work + "/" + fixture;
    ASSERT_TRUE(QFile::copy(QString(VT_FIXTURES "/") + fixture, path));
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    ws.common.DatModified = false;
    ws.common.DatPath = path;
    ASSERT_TRUE(LoadDAT(ws, false)) << fake.prompter.transcript.join("\n").toStdString();
    clearPrompts();
  }
  void clearPrompts() {
    fake.prompter.messages.clear();
    fake.prompter.transcript.clear();
  }
  // Sheet export answered OK at the note and saving to `name`.
  QStringList exportSheets(int index, const QString& name = "out.csv") {
    // The OK answers the note about mapping that every sheet export shows first; allAnswersUsed
    // then proves the note and the save dialog were both asked.
    fake.prompter.answer(vbOK);
    fake.prompter.file(work + "/" + name);
    CSVexportimport(ws, index);
    EXPECT_TRUE(fake.prompter.allAnswersUsed());
    return linesOf(work + "/" + name);
  }
  // With no messages the index is -1, and value() returns an empty string instead of failing.
  QString lastMessage() const { return fake.prompter.messages.value(fake.prompter.messages.size() - 1); }

  FakePorts fake;
  ExamWorkspace ws;
};

}  // namespace

// Index 1 exports every sheet: the header, then the answer key as the 999999999 line, then the
// four sheets in file order.
TEST_F(CsvExportTest, SheetExportWritesHeaderKeyAndEverySheetAsStored) {
  open("csv_standard.dat");
  const QStringList lines = exportSheets(1);
  const QStringList expected{
      R"("Student Number","Section","Exam Code","Answer Sheet Number","Q1","Q2","Q3","Q4","Q5")",
      R"("999999999","   ","   "," ","A","B","","D","E")",
      R"("123456789","001","000"," ","A","B","?","","E")",
      R"("BL?000002","002","111"," ","E","D","C","B","A")",
      R"("987654321","001","000"," ","A","A","A","A","A")",
      R"("555555555","003","222"," ","","","","","")",
  };
  // Blank answers become empty fields while the key's blank section and code keep their spaces.
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(
      fake.prompter.transcript.value(0),
      "MSGBOX style=1 title=\"Vantorim\" text=\"Note: a CSV export cannot include mapping or other custom "
      "Vantor options\" -> 1");
  EXPECT_EQ(lastMessage(),
            "Answer Key and 4 student sheets written to CSV export file\r\n" + work + "/out.csv");
}

TEST_F(CsvExportTest, SheetExportWritesAnEditedSheetAndTheFlaggedOnesOnly) {
  open("csv_standard.dat");
  // The sheet on screen was edited and not yet written back.
  views(ws, 0);
  // Column 26 is the first answer in a record laid out as number 1-9, section 11-13, code 15-17,
  // sheet digit 19, sequence 21-24; setting it to C makes Q1 differ from the stored A.
  ws.current.CurrentRecord = ws.workFile.readRecord(ws.sheets.SheetOrder[0]);
  setCol(ws.current.CurrentRecord, 26, "C");
  ws.current.CurrentRecordNo = ws.sheets.SheetOrder[0];
  ws.common.SheetEdited = true;
  // Flags at order positions 0 and 2 select 123456789 and 987654321, and the first one's line must
  // carry the unsaved edit from CurrentRecord rather than the file.
  ws.sheets.SheetFlags[0] = 1;
  ws.sheets.SheetFlags[2] = 1;
  const QStringList lines = exportSheets(2);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[2], R"("123456789","001","000"," ","C","B","?","","E")");
  EXPECT_TRUE(lines[3].startsWith(R"("987654321")"));
  EXPECT_TRUE(lastMessage().startsWith("Answer Key and 2 student sheets"));
}

TEST_F(CsvExportTest, FlaggedExportWithoutFlagsHoldsHeaderAndKey) {
  open("csv_standard.dat");
  // With no flags set, index 2 writes only the header and key, two lines in all.
  EXPECT_EQ(exportSheets(2).size(), 2);
  EXPECT_TRUE(lastMessage().startsWith("Answer Key and 0 student sheets"));
}

TEST_F(CsvExportTest, WithoutAKeyTheKeyLineIsAPlaceholder) {
  open("csv_standard.dat");
  // With the key cleared, the key line is written with code 000, sheet digit 1 and empty answers.
  ws.keys.AnswerKeys[1].clear();
  EXPECT_EQ(exportSheets(1).value(1), R"("999999999","000","000","1","","","","","")");
}

TEST_F(CsvExportTest, NoQuestionsGiveFourFieldsALine) {
  open("csv_standard.dat");
  // With zero questions each line keeps only its four identity fields, which means three ","
  // separators per line.
  ws.options.QuestionCount = 0;
  const QStringList lines = exportSheets(1);
  ASSERT_EQ(lines.size(), 6);
  for (const QString& l : lines) EXPECT_EQ(l.count("\",\""), 3) << l.toStdString();
}

// Each Extended slot becomes the letters it marks, joined in order, such as BDT.
TEST_F(CsvExportTest, ExtendedAnswersBecomeTheirLettersInOrder) {
  open("csv_extended.dat");
  ASSERT_FALSE(ws.options.standard());
  const QStringList lines = exportSheets(1);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0].right(14), R"("Q1","Q2","Q3")");
  EXPECT_TRUE(lines[1].endsWith(R"("A","BDT","C")"));
  EXPECT_TRUE(lines[2].endsWith(R"("A","BDT","CE")"));
  EXPECT_TRUE(lines[3].endsWith(R"("","A","C")"));
}

TEST_F(CsvExportTest, SheetExportGuardsAndCancels) {
  // No DAT file open.
  CSVexportimport(ws, 1);
  EXPECT_EQ(fake.prompter.messages, QStringList{"DAT file must be Open for this function"});

  open("csv_standard.dat");
  // Three more calls follow: cancelling the note, cancelling the save dialog, then a network path,
  // and each call shows the note again.
  fake.prompter.answer(vbCancel);  // the note
  CSVexportimport(ws, 1);
  fake.prompter.answer(vbOK);
  fake.prompter.fileCancel();
  CSVexportimport(ws, 1);
  fake.prompter.answer(vbOK);
  // A path without a drive letter is refused with a message, and no file is created.
  fake.prompter.file("//server/share/x.csv");
  CSVexportimport(ws, 1);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
  EXPECT_EQ(fake.prompter.messages.size(), 4);  // three notes, one refusal
  EXPECT_TRUE(fake.prompter.messages.last().startsWith("Use Drive Letter Mapping"));
  EXPECT_EQ(QDir(work).entryList({"*.csv"}, QDir::Files), QStringList());
}

TEST_F(CsvExportTest, AFailedWriteLeavesTheOldFileAndSaysSo) {
  open("csv_standard.dat");
  QFile old(work + "/old.csv");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old contents\r\n");
  old.close();
  // The sheets cannot be read: the work file is gone.
  ws.workFile.close();
  fake.prompter.answer(vbOK);
  fake.prompter.file(work + "/old.csv");
  CSVexportimport(ws, 1);
  EXPECT_EQ(readFile(work + "/old.csv"), "old contents\r\n");
  ASSERT_EQ(fake.prompter.messages.size(), 2);  // the note and the failure
  EXPECT_EQ(fake.prompter.messages.last(), "Unexpected Save Error");
  // The progress bar is hidden even on the failure path.
  EXPECT_FALSE(fake.progress.visible);
}

TEST_F(CsvExportTest, AFileThatCannotBeMadeIsReported) {
  open("csv_standard.dat");
  fake.prompter.answer(vbOK);
  // "Unexpected Save Error", then the file, its folder and the system's reason.
  const auto refused = [&](const QString& name) {
    return QStringList{"Unexpected Save Error\r\n\r\nFile: " + work + "/missing/" + name +
                       "\r\nFolder: " + work + "/missing\r\nNo such file or directory"};
  };
  fake.prompter.file(work + "/missing/sheets.csv");
  CSVexportimport(ws, 1);
  EXPECT_EQ(QStringList{fake.prompter.messages.last()}, refused("sheets.csv"));
  fake.prompter.messages.clear();
  fake.prompter.file(work + "/missing/gia.csv");
  // The item and correlation exports report a folder that does not exist in the same way as the
  // sheet export.
  SaveCSVGIA(ws);
  EXPECT_EQ(fake.prompter.messages, refused("gia.csv"));
  fake.prompter.messages.clear();
  fake.prompter.file(work + "/missing/corr.csv");
  SaveCSVexam(ws);
  EXPECT_EQ(fake.prompter.messages, refused("corr.csv"));
  // The failed correlation save leaves SaveCancelled set, and the missing folder is never created.
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_FALSE(fake.progress.visible);
  EXPECT_FALSE(QDir(work + "/missing").exists());
}

TEST_F(CsvExportTest, GeneralItemFileHoldsTheAnalysisLineAndOneCountPerChoice) {
  open("csv_standard.dat");
  fake.prompter.file(work + "/gia1.csv");
  // Saving twice must give identical bytes, so the first save leaves no state that changes the
  // second one.
  SaveCSVGIA(ws);
  fake.prompter.file(work + "/gia2.csv");
  SaveCSVGIA(ws);
  // The item export switches to the analysis view and its item page, Option2 being 1.
  EXPECT_EQ(ws.main.view, 1);
  EXPECT_EQ(ws.analysis.Option2, 1);
  const QStringList lines = linesOf(work + "/gia1.csv");
  EXPECT_EQ(readFile(work + "/gia1.csv"), readFile(work + "/gia2.csv"));
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0],
            "Question,Difficulty,Point Biserial,Number Right,Number Wrong,Correct Answer,A,B,C,D,E,Blank");
  for (int q = 1; q <= 5; ++q) {
    const QStringList fields = lines[q].split(',');
    ASSERT_EQ(fields.size(), 12) << lines[q].toStdString();
    // Each question line begins with the analysis line kept in ItemCsvLines, followed by the
    // per-choice counts zero-padded to four digits.
    EXPECT_TRUE(lines[q].startsWith(ws.analysis.ItemCsvLines[size_t(q)] + ","));
  }
  // Question 1: A from sheets 1 and 3, E from sheet 2, a blank on sheet 4.
  EXPECT_TRUE(lines[1].endsWith(",0002,0000,0000,0000,0001,0001")) << lines[1].toStdString();
  // Question 3 has no key letter.
  EXPECT_EQ(lines[3].split(',')[5], " ");
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
}

TEST_F(CsvExportTest, GeneralItemFileOfNoQuestionsIsItsHeader) {
  open("csv_extended.dat");
  // An Extended exam lists twenty choice columns, A to T, before Blank, and zero questions leave
  // only that header.
  ws.options.QuestionCount = 0;
  fake.prompter.file(work + "/gia.csv");
  SaveCSVGIA(ws);
  EXPECT_EQ(
      linesOf(work + "/gia.csv"),
      QStringList{"Question,Difficulty,Point Biserial,Number Right,Number Wrong,Correct Answer,A,B,C,D,E,"
                  "F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,Blank"});
}

TEST_F(CsvExportTest, ExamCorrelationsWriteTheGridWithoutHeadings) {
  // Without a DAT file the export stops with a message that begins "Empty".
  SaveCSVexam(ws);
  EXPECT_EQ(fake.prompter.messages.value(0).left(5), "Empty");

  open("csv_standard.dat");
  fake.prompter.fileCancel();
  SaveCSVexam(ws);
  EXPECT_TRUE(ws.common.SaveCancelled);
  // A cancelled dialog sets SaveCancelled and leaves the view where it was.
  EXPECT_EQ(ws.main.view, 0);

  fake.prompter.file(work + "/corr.csv");
  SaveCSVexam(ws);
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_EQ(ws.main.view, 1);
  EXPECT_EQ(ws.analysis.Option2, 2);
  const GridModel& g = ws.analysis.Grid2;
  const QStringList lines = linesOf(work + "/corr.csv");
  // Rows 1 to 5 of Grid2, columns 1 to 5, are written; row 0 and column 0, the headings, are not.
  ASSERT_EQ(lines.size(), 5);
  for (int i = 1; i <= 5; ++i) {
    QStringList row;
    for (int j = 1; j <= 5; ++j) row << g.cell(i, j);
    EXPECT_EQ(lines[i - 1], row.join(','));
  }
  EXPECT_EQ(lines[2].split(',')[2], "off");
  EXPECT_EQ(ws.common.LastCsvPath, work + "/corr.csv");
  EXPECT_EQ(lastMessage(), work + "/corr.csv completed with 5 x 5 correlations");
  EXPECT_EQ(fake.progress.caption, "CSV File");
  // The progress maximum equals the five rows of the grid.
  EXPECT_EQ(fake.progress.max, 5);
  EXPECT_FALSE(fake.progress.visible);
}

TEST_F(CsvExportTest, SurveyCorrelationsOnlyWhileShown) {
  open("csv_standard.dat");
  // Unless the survey grid is shown, the export refuses before any file dialog appears.
  SaveCSVsurvey(ws);
  EXPECT_EQ(fake.prompter.messages, QStringList{"You must be displaying the survey correlations"});
  EXPECT_TRUE(fake.prompter.transcript.filter("FILE").isEmpty());

  // A one-question matrix on screen.
  AnalysisState& a = ws.analysis;
  a.Frame6.visible = a.Grid3.visible = true;
  // With a 1 x 1 matrix, only cell (1,1) is written, because heading row 0 and column 0 are left
  // out.
  a.SurveyMatrixSize = 1;
  a.Grid3.resize(2, 2);
  a.Grid3.setCell(0, 1, "Q1");
  a.Grid3.setCell(1, 1, "1.00");
  fake.progress.visible = true;
  fake.prompter.fileCancel();
  SaveCSVsurvey(ws);
  // Cancelling the dialog still hides a progress bar that was already showing.
  EXPECT_FALSE(fake.progress.visible);

  fake.prompter.file(work + "/survey.csv");
  SaveCSVsurvey(ws);
  EXPECT_EQ(readFile(work + "/survey.csv"), "1.00\r\n");
  EXPECT_EQ(lastMessage(), work + "/survey.csv completed with 1 x 1 correlations");
}

// Quotes in records reach every CSV file as "?", so Python's csv module
// reads exactly the fields the program wrote; normal fields stay as they are.
TEST_F(CsvExportTest, QuotesInRecordsNeverBreakAField) {
  const QString path = work + "/quotes.dat";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Three records: the key with a quote as Q2, a sheet with quotes in its number, section and
  // answers, and a normal sheet.
  f.write(
      "999999999|   :   * [    ]A\" DE\r\n"
      "12\"B>&\"56|0\"1:000* [0001]\"B,\"E\r\n"
      "123456789|001:000* [0002]ABCDE\r\n");
  f.close();
  RebuildBlankSheetTemplate(ws);
  OPTreset(ws);
  ws.common.DatPath = path;
  ASSERT_TRUE(LoadDAT(ws, false));
  clearPrompts();

  exportSheets(1);
  const auto rows = pyreaders::csvRows(work + "/out.csv");
  ASSERT_EQ(rows.size(), 4u);
  // Nine fields in every row prove that no quote split or merged a field, and a comma answer stays
  // one field.
  for (const auto& r : rows) EXPECT_EQ(r.size(), 9) << r.join('|').toStdString();
  EXPECT_EQ(rows[1], (QStringList{"999999999", "   ", "   ", " ", "A", "?", "", "D", "E"}));
  EXPECT_EQ(rows[2].mid(0, 2), (QStringList{"BL?B>&?56", "0?1"}));
  EXPECT_EQ(rows[2].mid(4), (QStringList{"?", "B", ",", "?", "E"}));
  EXPECT_EQ(rows[3], (QStringList{"123456789", "001", "000", " ", "A", "B", "C", "D", "E"}));

  fake.prompter.file(work + "/gia.csv");
  SaveCSVGIA(ws);
  const auto gia = pyreaders::csvRows(work + "/gia.csv");
  ASSERT_EQ(gia.size(), 6u);
  for (const auto& r : gia) EXPECT_EQ(r.size(), 12) << r.join('|').toStdString();
  // Row 2 is question 2, and its correct answer column shows the key's quote as "?".
  EXPECT_EQ(gia[2][5], "?");
}

// A sheet's text that a spreadsheet would read as a formula is written with
// a leading apostrophe, and the closing message names those sheets; numbers
// and every other field stay as they are.
TEST_F(CsvExportTest, FormulaShapedFieldsAreWrittenAsTextAndTheirSheetsNamed) {
  const QString path = work + "/formulas.dat";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Fields begin with =, @, +, - or an apostrophe; "-55" and "-12" stay as numbers, and the
  // 444444444 sheet has nothing to mark.
  f.write(
      "999999999|   :   * [    ]A=CDE\r\n"
      "111111111|=A1:=C1*=[0001]A=CDE\r\n"
      "222222222|-55:'=B*@[0002]-+@DE\r\n"
      "333333333|+A2:'AB* [0003]ABCDE\r\n"
      "444444444|-12:000* [0004]AB-DE\r\n");
  f.close();
  RebuildBlankSheetTemplate(ws);
  OPTreset(ws);
  ws.common.DatPath = path;
  ASSERT_TRUE(LoadDAT(ws, false));
  // A student number typed on the sheet can take any form, and so can the
  // sheet digit.
  const int first = ws.sheets.SheetOrder[0];
  // The edit is written straight to the work file, so the export reads it from storage and not
  // from the screen.
  QString edited = ws.workFile.readRecord(first);
  setCol(edited, 1, "@SUM(A:A)");
  // Column 19 is the sheet digit, which also becomes "'=".
  setCol(edited, 19, "=");
  ASSERT_TRUE(ws.workFile.writeRecord(first, edited));
  clearPrompts();

  const QStringList lines = exportSheets(1);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[1], R"("999999999","   ","   "," ","A","'=","C","D","E")");
  EXPECT_EQ(lines[2], R"x("'@SUM(A:A)","'=A1","'=C1","'=","A","'=","C","D","E")x");
  // "'=B" gains a second apostrophe while "'AB" on the next line stays unchanged, and single "-"
  // and "+" answers stay while "@" is marked.
  EXPECT_EQ(lines[3], R"("222222222","-55","''=B"," ","-","+","'@","D","E")");
  EXPECT_EQ(lines[4], R"("333333333","'+A2","'AB"," ","A","B","C","D","E")");
  EXPECT_EQ(lines[5], R"("444444444","-12","000"," ","A","B","-","D","E")");
  // The closing message names each sheet by its stored student number, in order, with the key
  // first.
  EXPECT_EQ(lastMessage(),
            "Answer Key and 4 student sheets written to CSV export file\r\n" + work +
                "/out.csv\r\n\r\nFields that a spreadsheet would read as formulas were written "
                "as text, with a leading apostrophe, for:\r\nAnswer Key  @SUM(A:A)  222222222  333333333");
  // FormExportCSV on the stored record reproduces the exported line exactly, so the sheet export
  // formats each record through it.
  EXPECT_EQ(FormExportCSV(ws, ws.workFile.readRecord(first)), lines[2]);

  // The general item file's one field from a sheet's text is the key's answer.
  fake.prompter.file(work + "/gia.csv");
  SaveCSVGIA(ws);
  const QStringList gia = linesOf(work + "/gia.csv");
  ASSERT_EQ(gia.size(), 6);
  // Question numbers are written zero-padded to three digits.
  EXPECT_TRUE(gia[1].startsWith("001,")) << gia[1].toStdString();
  // Question 2's correct answer comes from the key's "=" and is written as text, "'=".
  EXPECT_EQ(gia[2].section(',', 5, 5), "'=") << gia[2].toStdString();
  EXPECT_EQ(gia[3].section(',', 5, 5), "C");
}

TEST_F(CsvExportTest, GeneralItemFileNeedsSheets) {
  RebuildBlankSheetTemplate(ws);
  OPTreset(ws);
  // A SheetCount of -1 means no sheets are loaded, so the item export only shows the empty message
  // and no file appears in the work folder.
  ws.sheets.SheetCount = -1;
  SaveCSVGIA(ws);
  EXPECT_EQ(
      fake.prompter.messages,
      QStringList{"Empty..Use File Menu to open an existing file of\r\nscanned exams or click New to create "
                  "one interactively"});
  EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{});
}
