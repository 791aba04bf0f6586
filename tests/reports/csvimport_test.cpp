#include "reports/csvimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "common/access.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"
#include "reports/csvexport.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class CsvImportTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    ws.common.DatModified = false;
    // The dialog as a user answers it: `button` once it has loaded.
    ws.hooks.ShowForm6 = [this](std::function<void()> closed) {
      requests << ws.common.Tag;
      CsvImportForm form(ws);
      shown = form.Load();
      listed = form.List1.items;
      if (shown) form.Command1Click(button);
      answers << ws.common.Tag;
      written = QFileInfo(form.DatOutPath);
      if (written.exists()) writtenPermissions = written.permissions();
      closed();
    };
    // The access dialog answers the PINs queued, then cancels.
    ws.hooks.ShowForm8 = [this](const AccessRequest& r) -> std::optional<AccessAnswer> {
      pinRequests << r.Message;
      if (pins.isEmpty()) return std::nullopt;
      return AccessAnswer{QString(), pins.takeFirst()};
    };
  }

  QString csv(const QString& name, const QByteArray& text) {
    const QString path = work + "/" + name;
    writeFile(path, text);
    return path;
  }
  // File > Export / Import CSV > Import CSV File on `path`.
  void import(const QString& path) {
    fake.prompter.file(path);
    CSVexportimport(ws, 3);
  }
  // The same for a user-id file: the prompt answered `prompt`, then the
  // class list chosen (its dialog cancelled when `classList` is empty).
  void importIds(const QString& path, int prompt, const QString& classList) {
    fake.prompter.file(path);
    fake.prompter.answer(prompt);
    if (classList.isEmpty())
      fake.prompter.fileCancel();
    else
      fake.prompter.file(classList);
    CSVexportimport(ws, 3);
  }
  QString record(int position) { return ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(position)]); }
  QString lastMessage() const { return fake.prompter.messages.value(fake.prompter.messages.size() - 1); }
  QString tmpDat() const { return temp + "/dattmp.tmp"; }
  // The temporary DAT file the last import asked the dialog to write.
  QString requestedDat() const { return requests.value(requests.size() - 1).section(u',', 2, 2); }
  // The sheets of the open file as they stand, identity and answers.
  QStringList openSheets() {
    QStringList sheets;
    for (int p = 0; p < ws.sheets.SheetCount; ++p) sheets << record(p);
    return sheets;
  }
  void openFixture() {
    ws.common.DatPath = work + "/class.dat";
    QFile::remove(ws.common.DatPath);
    ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", ws.common.DatPath));
    ASSERT_TRUE(LoadDAT(ws, false));
    fake.prompter.messages.clear();
  }

  FakePorts fake;
  ExamWorkspace ws;
  int button = 0;
  bool shown = false;
  QStringList requests, answers, listed, pinRequests, pins;
  QFileInfo written;
  QFile::Permissions writtenPermissions;
};

// A protected class-list file: every line after the header scrambled, the
// access code of `pin` held in the first characters of the column headers.
QByteArray protectedGrv(const QString& pin, const QString& id, const QString& email) {
  const QString code = Encrypt("E", pin);
  auto line = [](const QString& first, const QString& content) { return Encrypt("E", first + content); };
  QStringList lines{"GRV SYSTEM FILE", "CHEM||F24||" + QString::number(code.size()) + "||0"};
  lines << line("x", "begin colheaders");
  for (QChar c : code) lines << line(c, "column");
  lines << line("x", "end colheaders") << line("x", "begin student new7");
  for (int k = 1; k <= 7; ++k) lines << line("x", k == 3 ? id : (k == 7 ? email : "field"));
  lines << line("x", "eof");
  return (lines.join("\r\n") + "\r\n").toLatin1();
}

}  // namespace

TEST(CsvImportCells, Conversions) {
  EXPECT_EQ(LeadingZeros("123", 9), "000000123");
  EXPECT_EQ(LeadingZeros("1", 3), "001");
  EXPECT_EQ(LeadingZeros("111", 3), "111");
  EXPECT_EQ(LeadingZeros("1234567890", 9), "1234567890");
  EXPECT_EQ(LeadingZeros("", 3), "");

  const struct {
    const char* cell;
    const char* first;  // the answer the record keeps
  } standard[] = {{"B", "B"}, {"3", "C"}, {"c", ""},   {"?", "?"}, {"6", ""},    {"2.5", "B"},
                  {"", ""},   {"E", "E"}, {"Dx", "D"}, {"EA", ""}, {"3.5", "D"}, {"0", ""}};
  for (const auto& c : standard) {
    const auto letter = NumbersToLetters(c.cell);
    ASSERT_TRUE(letter) << c.cell;
    EXPECT_EQ(letter->left(1), c.first) << c.cell;
  }
  EXPECT_FALSE(NumbersToLetters("40000"));

  QString expected(20, ' ');
  expected[0] = 'A';
  expected[2] = 'C';
  expected[19] = 'T';
  EXPECT_EQ(ExtendedFormat("TAC"), expected);
  EXPECT_EQ(ExtendedFormat("t a, 3 c"), QString(20, ' '));
}

TEST_F(CsvImportTest, ExportedFileComesBackAsAnUnsavedDatFile) {
  ws.common.DatPath = work + "/class.dat";
  QFile::copy(VT_FIXTURES "/csv_standard.dat", ws.common.DatPath);
  ASSERT_TRUE(LoadDAT(ws, false));
  fake.prompter.answer(vbOK);
  fake.prompter.file(work + "/class.csv");
  CSVexportimport(ws, 1);
  fake.prompter.messages.clear();

  import(work + "/class.csv");
  EXPECT_EQ(requests, QStringList{"Standard," + work + "/class.csv," + requestedDat() + ","});
  EXPECT_EQ(answers, QStringList{"5,"});
  // The temporary DAT file: in TEMP, owner-only, gone after the load.
  EXPECT_EQ(written.absolutePath(), QFileInfo(temp).absoluteFilePath());
  EXPECT_TRUE(written.fileName().startsWith("dattmpfile_"));
  EXPECT_EQ(writtenPermissions & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_FALSE(QFile::exists(requestedDat()));
  EXPECT_EQ(listed, (QStringList{"Student Number", "Section", "Exam Code", "Answer Sheet Number", "Q1", "Q2",
                                 "Q3", "Q4", "Q5"}));
  EXPECT_EQ(ws.common.DatPath, "NewDAT");
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(ws.options.QuestionCount, 5);
  EXPECT_EQ(col(ws.keys.AnswerKeys[1], 1, 30), "999999999|   :   * [    ]AB DE");
  ASSERT_EQ(ws.sheets.SheetCount, 4);
  // The multiple mark comes back as one, the sheet digit column blank, and
  // every sheet numbered by its position.
  EXPECT_EQ(col(record(0), 1, 30), "123456789|001:000* [0001]AB? E");
  EXPECT_EQ(col(record(1), 1, 30), "BL?000002|002:111* [0002]EDCBA");
  EXPECT_EQ(col(record(3), 1, 30), "555555555|003:222* [0004]     ");
  EXPECT_EQ(record(3).size(), 205);
}

TEST_F(CsvImportTest, HeaderChecksRefuseBeforeTheDialogShows) {
  QString q180, q181, q45, q46;
  for (int q = 1; q <= 181; ++q) {
    (q <= 180 ? q180 : q181) += ",Q" + QString::number(q);
    if (q <= 45) q45 += ",Q" + QString::number(q);
  }
  q181 = q180 + q181;
  q46 = q45 + ",Q46";
  const struct {
    bool extended;
    QByteArray header;
    const char* failure;  // nullptr: the dialog shows
  } cases[] = {
      {false, "", "File Could Not be Interpreted"},
      {false, "\r\r", "File Could Not be Interpreted"},  // no line feed, nothing but CRs
      {false, "Student Number,\"Q1\"x\r\n", "File Could Not be Interpreted"},
      {false, "Name,Q1,Q2\r\n", "Missing Student Number or User Id field"},
      // Semicolons are no separator: the reason given is the separator.
      {false, "Student Number;Q1;Q2\r\n1;A;B\r\n",
       "Fields Must be Separated by Commas or TABs, Not Semicolons"},
      {false, "Name;Q1;Q2\n", "Fields Must be Separated by Commas or TABs, Not Semicolons"},
      {false, "Name;First\tQ1\r\n", "Missing Student Number or User Id field"},
      {false, "Name,Mark;Q1\r\n", "Missing Student Number or User Id field"},
      {false, "Student Number;Section,Q1\r\n", "Missing Student Number or User Id field"},
      {false, "Student Number\tQ1\tNote;x\r\n", nullptr},
      {false, "Student Number,q1,q2\r\n", "Missing Q# answer fields"},
      {false, "Student Number,Section,Exam Code,Answer Sheet Number\r\n", "Missing Q# answer fields"},
      {false, "Student Number" + q181.toLatin1() + "\r\n", "Number of Questions Exceeds Format for Standard"},
      {false, "Student Number" + q180.toLatin1() + "\r\n", nullptr},
      {true, "Student Number" + q46.toLatin1() + "\r\n", "Number of Questions Exceeds Format for Extended"},
      {true, "Student Number" + q45.toLatin1() + "\r\n", nullptr},
      {false, "student number,Q1", nullptr},
  };
  for (const auto& c : cases) {
    ws.common.Tag =
        CsvImportRequestTag(c.extended ? "Extended" : "Standard", csv("h.csv", c.header), tmpDat(), "");
    fake.prompter.messages.clear();
    CsvImportForm form(ws);
    const bool loaded = form.Load();
    EXPECT_EQ(ws.common.Tag, "CANCEL");
    if (c.failure) {
      EXPECT_FALSE(loaded) << c.header.left(40).toStdString();
      EXPECT_EQ(fake.prompter.messages, QStringList{QString(c.failure) + "...Load Cancelled"});
    } else {
      EXPECT_TRUE(loaded) << c.header.left(40).toStdString();
      EXPECT_TRUE(fake.prompter.messages.isEmpty());
    }
  }
  EXPECT_EQ(fake.prompter.transcript.value(0),
            "MSGBOX style=0 title=\"Vantorim\" text=\"File Could Not be Interpreted...Load Cancelled\" -> 1");
}

TEST_F(CsvImportTest, ColumnsAreRecognisedByTheirPlaceOnly) {
  ws.common.Tag = CsvImportRequestTag("Standard", csv("c.csv", "STUDENT NUMBER,EXAM CODE,SECTION,Q1,Q2\r\n"),
                                      tmpDat(), "");
  CsvImportForm form(ws);
  ASSERT_TRUE(form.Load());
  EXPECT_EQ(form.CsvColumns, (std::array<int, 6>{0, 1, 0, 0, 0, 4}));
  EXPECT_EQ(form.CsvQuestions, 2);
  EXPECT_EQ(form.List1.items, (QStringList{"STUDENT NUMBER", "EXAM CODE", "SECTION", "Q1", "Q2"}));
}

TEST_F(CsvImportTest, RowsBecomeSheetLines) {
  const QString path = csv("rows.csv",
                           "Student Number,Section,Exam Code,Answer Sheet Number,Q1,Q2,Q3,Q4,Q5,Q6,Q7\r\n"
                           "123,1,111,7,B,3,c,?,6,2.5,\r\n"
                           "1234567890,22,,,A\r\n"
                           "999999999\t000\t000\t1\tA\tB\tC\tD\tE\tA\tB\tC\r\n"
                           "\"55\" , \"003\",\"222\",\" \",\"\",\"E\"\n");
  ws.common.Tag = CsvImportRequestTag("Standard", path, tmpDat(), "");
  CsvImportForm form(ws);
  ASSERT_TRUE(form.Load());
  ASSERT_TRUE(form.BuildVANTORLoadDAT());
  QFile f(tmpDat());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(f.readAll()).split("\r\n");
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], ("000000123|001:111*7[    ]BC ? B" + QString(174, ' ')));
  EXPECT_EQ(lines[1].left(26), "123456789|022:   * [    ]A");
  // A row with more answers than the header writes them all.
  EXPECT_EQ(lines[2].left(33), "999999999|000:000*1[    ]ABCDEABC");
  EXPECT_EQ(lines[3].left(27), "000000055|003:222* [    ] E");
  EXPECT_EQ(lines[4], "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].size(), 205);
}

TEST_F(CsvImportTest, ExtendedRowsTakeTheirLettersAtTheirPlaces) {
  const QString path = csv("ext.csv", "Student Number,Q1,Q2\r\n111111111,TAC,abc\r\n");
  ws.common.Tag = CsvImportRequestTag("Extended", path, tmpDat(), "");
  CsvImportForm form(ws);
  ASSERT_TRUE(form.Load());
  ASSERT_TRUE(form.BuildVANTORLoadDAT());
  QFile f(tmpDat());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString line = QString::fromLatin1(f.readLine()).chopped(2);
  ASSERT_EQ(line.size(), 925);
  EXPECT_EQ(line.mid(25, 20), "A C                T");
  EXPECT_EQ(line.mid(45, 20), QString(20, ' '));
  EXPECT_EQ(line.left(25), "111111111|   :   * [    ]");
}

TEST_F(CsvImportTest, ABadRowAbandonsTheImport) {
  import(csv("bad.csv", "Student Number,Q1\r\n111111111,A\r\n222222222,\"B\"x\r\n"));
  EXPECT_EQ(lastMessage(), "Bad CSV Record..Aborted\r\n222222222,\"B\"x");
  EXPECT_TRUE(fake.prompter.transcript.last().startsWith("MSGBOX style=48 "));
  EXPECT_EQ(answers, QStringList{"CANCEL"});
  EXPECT_FALSE(QFile::exists(requestedDat()));
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
}

// Every failure of the conversion says where and why, removes what it wrote
// and leaves the file that was open as it was.
TEST_F(CsvImportTest, AFailedImportSaysWhyAndKeepsTheOpenFile) {
  QByteArray header = "Student Number";
  QByteArray wide = "111111111";
  for (int q = 1; q <= 180; ++q) {
    header += ",Q" + QByteArray::number(q);
    wide += ",A";
  }
  QByteArray cells501 = "111111111";
  for (int c = 2; c <= 501; ++c) cells501 += ",";
  const QString failed = "CSV Import Failed..Line 3: ";
  const struct {
    QByteArray text;
    QString message;
  } cases[] = {
      {header + "\r\n111111111,A\r\n" + wide + ",B\r\n",
       failed + "181 Answers, More than the Standard Format Holds (180)"},
      {"Student Number,Q1,Q2\r\n111111111,A,B\r\n222222222,A,99999\r\n",
       failed + "Answer 2 (99999) is a Number Beyond Any Choice"},
      {"Student Number,Q1\r\n111111111,A\r\n" + cells501 + "\r\n", failed + "More than 500 Cells"},
      {"Student Number,Q1\r\n111111111,A\r\n222222222," + QByteArray(70000, 'A') + "\r\n",
       failed + "Longer than 65536 Characters"},
      {"Student Number," + QByteArray(70000, 'Q') + "\r\n111111111,A\r\n",
       "CSV Line 1 Longer than 65536 Characters...Load Cancelled"},
      {"Student Number,Q1\r\n111111111,A\r\n222222222,\"B\"x\r\n",
       "Bad CSV Record..Aborted\r\n222222222,\"B\"x"},
      {"Name,Q1\r\n111111111,A\r\n", "Missing Student Number or User Id field...Load Cancelled"},
      {"Student Number,Q1\r\n\r\n,\r\n", "CSV Import Failed..No Student Rows after the Header"},
  };
  openFixture();
  const QStringList before = openSheets();
  const QString workFile = ws.current.WorkFilePath;
  ASSERT_EQ(before.size(), 4);
  for (const auto& c : cases) {
    fake.prompter.messages.clear();
    import(csv("bad.csv", c.text));
    EXPECT_EQ(fake.prompter.messages, QStringList{c.message});
    EXPECT_EQ(answers.last(), "CANCEL");
    EXPECT_FALSE(QFile::exists(requestedDat()));
    EXPECT_EQ(ws.current.WorkFilePath, workFile);
    EXPECT_EQ(openSheets(), before);
    EXPECT_EQ(ws.common.DatPath, work + "/class.dat");
  }
  EXPECT_TRUE(QDir(temp).entryList({"dattmpfile_*"}, QDir::Files).isEmpty());
}

// The rows of the file are the students: no text ends the rows early, lines
// of nothing but separators are no students, and a spreadsheet's UTF-8 mark
// is no part of the header.
// Rows of empty cells, quoted as spreadsheets write them or not, are no
// students.
TEST_F(CsvImportTest, EveryStudentRowAndNoOther) {
  import(csv("rows.csv",
             "\xEF\xBB\xBFStudent Number,Q1,Q2\r\n111111111,A,B\r\n\r\nEOF\r\n , ,\r\n,,\r\n"
             "333333333,ParseError,D\r\n\t\r\n\"\",\"\",\"\"\r\n \"\" ,\t\"  \",\r\n222222222,C,D\r\n\r\n"));
  ASSERT_EQ(ws.sheets.SheetCount, 4) << fake.prompter.messages.join('\n').toStdString();
  EXPECT_EQ(col(record(0), 1, 27), "111111111|   :   * [0001]AB");
  EXPECT_EQ(col(record(1), 1, 9), "BL?000EOF");  // the id "EOF", repaired as any non-number
  EXPECT_EQ(col(record(2), 1, 27), "333333333|   :   * [0003] D");
  EXPECT_EQ(col(record(3), 1, 27), "222222222|   :   * [0004]CD");
}

// A name taken already at the temporary file's place is never written
// through, and what stands there stays.
TEST_F(CsvImportTest, TheTemporaryFileIsCreatedAnew) {
  const QString target = work + "/target.txt";
  writeFile(target, "keep");
  ASSERT_TRUE(QFile::link(target, tmpDat()));
  ws.common.Tag =
      CsvImportRequestTag("Standard", csv("a.csv", "Student Number,Q1\r\n111111111,A\r\n"), tmpDat(), "");
  CsvImportForm form(ws);
  ASSERT_TRUE(form.Load());
  EXPECT_FALSE(form.BuildVANTORLoadDAT());
  EXPECT_EQ(fake.prompter.messages,
            QStringList{"CSV Import Failed..Temporary DAT File Could Not be Created\r\n" + tmpDat()});
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "keep");
  EXPECT_TRUE(QFileInfo(tmpDat()).isSymLink());
}

// Exported and imported back, a class keeps every sheet and every mark, its
// multiple marks included (under method 3 a "?" costs a share of a blank's
// nothing).
TEST_F(CsvImportTest, AnExportImportedBackKeepsEverySheetAndMark) {
  openFixture();
  auto marks = [this] {
    ws.options.MarkingMethod = 3;
    QStringList m;
    for (const QString& sheet : openSheets()) {
      MarkSheet(ws, sheet, false);
      m << QString("%1 %2 %3 %4")
               .arg(ws.score.GradePercent)
               .arg(ws.score.RawScore)
               .arg(ws.score.NumCorrect)
               .arg(ws.score.NumIncorrect);
    }
    return m;
  };
  const QStringList sheets = openSheets();
  const QStringList before = marks();
  ASSERT_TRUE(sheets.join("").contains('?'));
  fake.prompter.answer(vbOK);
  fake.prompter.file(work + "/class.csv");
  CSVexportimport(ws, 1);
  import(work + "/class.csv");
  ASSERT_EQ(ws.common.DatPath, "NewDAT");
  EXPECT_EQ(openSheets(), sheets);
  EXPECT_EQ(marks(), before);
}

// The apostrophes the export put before fields a spreadsheet would read as
// formulas come off again: the sheets come back with their own text, and an
// apostrophe that was the sheet's own stays.
TEST_F(CsvImportTest, FormulaShapedFieldsComeBackAsTheSheetHeldThem) {
  ws.common.DatPath = work + "/class.dat";
  writeFile(ws.common.DatPath,
            "999999999|   :   * [    ]ABCDE\r\n"
            "111111111|=A1:=C1* [    ]A?CDE\r\n"
            "222222222|-55:'=B* [    ]EDCBA\r\n"
            "333333333|+A2:'AB* [    ]AB DE\r\n");
  ASSERT_TRUE(LoadDAT(ws, false));
  fake.prompter.messages.clear();
  const QStringList sheets = openSheets();
  ASSERT_EQ(sheets.size(), 3);
  ASSERT_EQ(sheets[1].left(19), "222222222|-55:'=B* ");
  fake.prompter.answer(vbOK);
  fake.prompter.file(work + "/class.csv");
  CSVexportimport(ws, 1);
  ASSERT_TRUE(lastMessage().contains("111111111  222222222  333333333")) << lastMessage().toStdString();
  import(work + "/class.csv");
  ASSERT_EQ(ws.common.DatPath, "NewDAT");
  EXPECT_EQ(openSheets(), sheets);

  // A file a spreadsheet saved: quoted or not, the marked cells lose their mark.
  ws.common.DatModified = false;
  import(csv("sheet.csv",
             "Student Number,Section,Exam Code,Answer Sheet Number,Q1,Q2\r\n"
             "123456789,'=A1,\"''@B\",'+,A,B\r\n"
             "234567890,'AB,'-12,',C,D\r\n"));
  ASSERT_EQ(ws.sheets.SheetCount, 2) << lastMessage().toStdString();
  EXPECT_EQ(record(0).left(19), "123456789|=A1:'@B* ");
  EXPECT_EQ(record(1).left(19), "234567890|'AB:'-1* ");
}

// Export then import gives each section and exam code back as the import
// reads the same field written without the export's apostrophe: the field
// itself when it fills its columns, else without its end blanks and with
// zeros in front. The apostrophe leaves no trace either way.
TEST_F(CsvImportTest, EveryFieldComesBackAsWrittenWithoutTheApostrophe) {
  const struct {
    const char* stored;
    const char* back;
  } cases[] = {
      {"-  ", "00-"}, {"+  ", "00+"}, {"'- ", "0'-"}, {"=  ", "00="}, {" '=", "0'="},
      {" =1", "0=1"}, {"-A1", "-A1"}, {"'=B", "'=B"}, {"''@", "''@"}, {"+A ", "0+A"},
      {"-12", "-12"}, {"   ", "   "}, {"'  ", "00'"}, {"@ 1", "@ 1"},
  };
  QByteArray dat = "999999999|   :   * [    ]ABCDE\r\n";
  int n = 0;
  for (const auto& c : cases) {
    const QByteArray id = QByteArray::number(100000000 + ++n);
    dat += id + "|" + c.stored + ":" + c.stored + "* [    ]ABC" + (n % 2 ? "DE" : "?E") + "\r\n";
  }
  ws.common.DatPath = work + "/class.dat";
  writeFile(ws.common.DatPath, dat);
  ASSERT_TRUE(LoadDAT(ws, false));
  const QStringList sheets = openSheets();
  ASSERT_EQ(sheets.size(), n);
  fake.prompter.answer(vbOK);
  fake.prompter.file(work + "/class.csv");
  CSVexportimport(ws, 1);
  {
    // A spreadsheet sees the mark whether it keeps the blanks or not.
    QFile f(work + "/class.csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(R"("100000006"," '=1"," '=1")"));
  }
  import(work + "/class.csv");
  ASSERT_EQ(ws.common.DatPath, "NewDAT");
  const QStringList back = openSheets();
  ASSERT_EQ(back.size(), n);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].stored);
    ASSERT_EQ(sheets[i].mid(10, 3), QString(cases[i].stored));
    EXPECT_EQ(back[i].mid(10, 3), QString(cases[i].back));
    EXPECT_EQ(back[i].mid(14, 3), QString(cases[i].back));
    // Everything else as it was (a multiple mark comes back as one).
    QString expected = sheets[i];
    expected.replace(10, 3, cases[i].back).replace(14, 3, cases[i].back);
    EXPECT_EQ(back[i], expected);
  }
}

// A spreadsheet's CSV with carriage returns alone for line ends imports
// as the same file with CR LF.
TEST_F(CsvImportTest, CarriageReturnLineEndsImportLikeAnyOther) {
  const QByteArray rows = "Student Number,Q1,Q2,Q3\r999999999,A,B,C\r111111111,A,B,D\r222222222,C,,A";
  import(csv("mac.csv", rows));
  ASSERT_EQ(ws.sheets.SheetCount, 2) << lastMessage().toStdString();
  const QStringList mac = openSheets();
  EXPECT_EQ(mac.value(0).left(9) + mac.value(0).mid(25, 4), "111111111ABD ");
  EXPECT_EQ(mac.value(1).left(9) + mac.value(1).mid(25, 4), "222222222C A ");
  QByteArray crlf = rows;
  crlf.replace("\r", "\r\n");
  import(csv("pc.csv", crlf));
  EXPECT_EQ(openSheets(), mac);
}

TEST_F(CsvImportTest, WithoutAKeyRowTheDialogGivesTheQuestionCount) {
  import(csv("nokey.tsv", "Student Number\tQ1\tQ2\tQ3\n111111111\tA\tB\tC\n222222222\tC\tB\tA\n"));
  ASSERT_EQ(ws.sheets.SheetCount, 2);
  EXPECT_EQ(ws.options.QuestionCount, 3);
  EXPECT_EQ(ws.menus["SetMapQuestions"].caption, "Number of Questions 3");
  EXPECT_TRUE(ws.menus["SetMapQuestions"].checked);
  EXPECT_EQ(ws.keys.OffQuestions[1], 1);  // no key: every question is off
  EXPECT_EQ(ws.main.view, 0);
  EXPECT_EQ(ws.common.DatPath, "NewDAT");
}

TEST_F(CsvImportTest, AHeaderWithoutRowsSaysSoAndLoadsNothing) {
  import(csv("empty.csv", "Student Number,Q1,Q2\r\n"));
  EXPECT_EQ(lastMessage(), "CSV Import Failed..No Student Rows after the Header");
  EXPECT_FALSE(QFile::exists(requestedDat()));
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_NE(ws.common.DatPath, "NewDAT");
  EXPECT_EQ(ws.options.QuestionCount, 0);
}

TEST_F(CsvImportTest, CancelAndSaveFirstEndTheImport) {
  // Cancel in the dialog: no file written, nothing open.
  button = 1;
  import(csv("a.csv", "Student Number,Q1\r\n111111111,A\r\n"));
  EXPECT_TRUE(shown);
  EXPECT_EQ(answers, QStringList{"CANCEL"});
  EXPECT_FALSE(QFile::exists(requestedDat()));
  EXPECT_EQ(ws.sheets.SheetCount, -1);

  // A modified open file: Cancel at "Save First ?" keeps it open.
  ws.common.DatPath = work + "/class.dat";
  QFile::copy(VT_FIXTURES "/csv_standard.dat", ws.common.DatPath);
  ASSERT_TRUE(LoadDAT(ws, false));
  ws.common.DatModified = true;
  fake.prompter.answer(vbCancel);
  CSVexportimport(ws, 3);
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_EQ(fake.prompter.transcript.last(),
            "MSGBOX style=35 title=\"DAT File Modifications Will be Lost\" text=\"Save First ?\" -> 2");
  // No, then the CSV dialog cancelled, or Cancel in the import dialog: the
  // file stays open, its changes with it.
  fake.prompter.answer(vbNo);
  fake.prompter.fileCancel();
  CSVexportimport(ws, 3);
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(requests.size(), 1);
  fake.prompter.answer(vbNo);
  import(work + "/a.csv");
  EXPECT_EQ(requests.size(), 2);
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_EQ(ws.common.DatPath, work + "/class.dat");
}

TEST_F(CsvImportTest, PathsWithCommasTravelWhole) {
  QDir(work).mkpath("a,b%2C");
  const QString path = csv("a,b%2C/x,y.csv", "Student Number,Q1\r\n123456789,A\r\n");
  import(path);
  EXPECT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_EQ(col(record(0), 1, 9), "123456789");
}

TEST_F(CsvImportTest, UserIdsBecomeStudentNumbersThroughTheClassList) {
  QFile::copy(VT_FIXTURES "/csv_class.rcl", work + "/class.rcl");
  importIds(csv("ids.csv", "User Id,Q1\r\njsmith,A\r\nmary,B\r\nnobody,C\r\n"), vbOK, work + "/class.rcl");
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
  EXPECT_EQ(fake.prompter.transcript.value(1),
            "MSGBOX style=1 title=\"Vantorim\" text=\"When prompted, select an existing GRV or RCL file for "
            "User Id "
            "Matching\" -> 1");
  ASSERT_EQ(ws.sheets.SheetCount, 3);
  EXPECT_EQ(col(record(0), 1, 9), "123456789");
  EXPECT_EQ(col(record(1), 1, 9), "222333444");
  EXPECT_EQ(col(record(2), 1, 9), "BL?ODY   ");

  // A plain GRV file; declining the prompt ends the load without a reason.
  QFile::copy(VT_FIXTURES "/csv_class.grv", work + "/class.grv");
  fake.prompter.answer(vbNo);  // "Save First ?" of the import just loaded
  importIds(csv("ids2.csv", "USER ID,Q1\r\nbob,A\r\n"), vbOK, work + "/class.grv");
  EXPECT_EQ(col(record(0), 1, 9), "111222333");
  fake.prompter.answer(vbNo);
  fake.prompter.file(csv("ids3.csv", "USER ID,Q1\r\nbob,A\r\n"));
  fake.prompter.answer(vbCancel);
  CSVexportimport(ws, 3);
  EXPECT_EQ(lastMessage(), "...Load Cancelled");
  EXPECT_FALSE(shown);
}

TEST_F(CsvImportTest, ClassListFailures) {
  writeFile(work + "/empty.grv", "");
  writeFile(work + "/junk.rcl", "10,A,1,2,3,4,5,6,7,8,9,10,11,12\r\n");
  const QString ids = csv("ids.csv", "USER ID,Q1\r\nbob,A\r\n");
  const struct {
    const char* file;  // nullptr: the file dialog is cancelled
    const char* message;
  } cases[] = {
      {nullptr, "...Load Cancelled"},
      {"empty.grv", "...Load Cancelled"},
      {"junk.rcl", "Not a Valid GRV or RCL File...Load Cancelled"},
  };
  for (const auto& c : cases) {
    importIds(ids, vbOK, c.file ? work + "/" + c.file : QString());
    EXPECT_FALSE(shown);
    EXPECT_EQ(lastMessage(), c.message);
  }
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

// A file the user may not read is named as locked, never as a broken file:
// the CSV file itself and a class list, empty or not.
TEST_F(CsvImportTest, UnreadableFilesAreNamedLocked) {
  const QString ids = csv("ids.csv", "USER ID,Q1\r\nbob,A\r\n");
  const QString list = work + "/locked.rcl", empty = work + "/empty.grv";
  writeFile(list, "09,bob,3,4,5,6,7,8,1,10,11,12,13,a\r\n");
  writeFile(empty, "");
  const QString lockedCsv = csv("locked.csv", "Student Number,Q1\r\n111111111,A\r\n");
  for (const QString& f : {list, empty, lockedCsv}) QFile::setPermissions(f, QFileDevice::Permissions());
  const auto anyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  for (const QString& folder : {QFileInfo(work).path(), work, temp}) QFile::setPermissions(folder, anyone);
  const QString locked = "File Currently Locked by Another Application? ...Load Cancelled";
  EXPECT_TRUE(asUnprivileged([&] {
    QStringList seen;
    importIds(ids, vbOK, list);
    seen << lastMessage();
    importIds(ids, vbOK, empty);
    seen << lastMessage();
    import(lockedCsv);
    seen << lastMessage();
    if (seen == QStringList{locked, locked, locked}) return true;
    std::fprintf(stderr, "%s\n", qPrintable(seen.join(" | ")));
    return false;
  }));
}

TEST_F(CsvImportTest, AProtectedClassListAsksThePinOnceARun) {
  writeFile(work + "/prot.grv", protectedGrv("42", "123456789", "ann@uni.edu"));
  const QString ids = csv("ids.csv", "USER ID,Q1\r\nann,A\r\n");
  // Cancelled PIN dialog.
  importIds(ids, vbOK, work + "/prot.grv");
  EXPECT_EQ(lastMessage(), "Unable to Complete Validation ...Load Cancelled");
  EXPECT_EQ(pinRequests, QStringList{"Enter Access PIN"});

  // A wrong PIN, then the right one; the token comes back with the answer.
  pins = {"7", "42"};
  importIds(ids, vbOK, work + "/prot.grv");
  EXPECT_EQ(pinRequests.size(), 3);
  ASSERT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_EQ(col(record(0), 1, 9), "123456789");
  EXPECT_EQ(ws.classList.AccessPinToken, Encrypt("E", "42"));

  // The token is sent with the next request: no PIN asked.
  fake.prompter.answer(vbNo);
  importIds(ids, vbOK, work + "/prot.grv");
  EXPECT_TRUE(requests.last().endsWith("," + Encrypt("E", "42")));
  EXPECT_EQ(pinRequests.size(), 3);
  EXPECT_EQ(ws.sheets.SheetCount, 1);
}
