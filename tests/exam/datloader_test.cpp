/*
 * Tests of the DAT loader (LoadDAT, DATreset, UnLoadSheet, isDATempty, AddFileSheets and the
 * sheet-record helpers) in open and insert modes. The LoaderTest fixture wires an ExamWorkspace to
 * fake ports and to hooks that count their calls, then resets it. Tests write a DAT file into the
 * work folder and call LoadDAT through open() or insert(). They then check the sheet table, the
 * records read back from the work file in temp, the prompter's messages and the .tmp, .err and
 * .problem files left in the two folders. InsertTest first opens a small file and snapshots it, so
 * a failed insert can be compared against that snapshot.
 */
#include "exam/datloader.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/linereader.h"
#include "common/textutil.h"
#include "exam/datfiles.h"
#include "exam/optionsblock.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << transcriptEscape(s).toStdString() << '"';
}
// Reads the bytes as Latin-1, so each byte becomes exactly one character before escaping; binary
// test data then prints one symbol per byte in failure output.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"' << transcriptEscape(QString::fromLatin1(b)).toStdString() << '"';
}

namespace {

// The fatal prefix. Each test appends the status text it expects after it, such as "-1", " 0" or "
// 2499", sometimes followed by a further CRLF line.
const QString kFatal = "Fatal DAT File Load Error..record";
// The empty-line gap between the paragraphs of a summary message.
const QString kGap = "\r\n\r\n";
// Fifty answers, ABCDE repeated ten times: the default answer run of every sheet.
const QString kAnswers50 = QString("ABCDE").repeated(10);

// Builds a sheet line with its fields by column: number 1-9, '|' at 10, section 11-13, ':' at 14,
// code 15-17, '*' at 18, flag at 19, '[' at 20, serial 21-24, ']' at 25 and answers from 26. For
// example sheet("100000001") gives "100000001|001:000* [0001]ABCDE...".
QString sheet(const QString& sn, const QString& serial = "0001", const QString& answers = kAnswers50,
              const QString& flag = " ", const QString& code = "000", const QString& section = "001") {
  return sn + "|" + section + ":" + code + "*" + flag + "[" + serial + "]" + answers;
}
// The answer key is a sheet line with number 999999999 and serial 0000.
QString key(const QString& answers = kAnswers50) {
  return sheet("999999999", "0000", answers);
}
// Pads with blanks to the standard record width used by these tests. leftJustified does not
// truncate here, so a longer string stays whole; the too-long cases rely on that.
QString padded(const QString& s, int n = 205) {
  return s.leftJustified(n, ' ');
}

class LoaderTest : public TempFolderTest {
 protected:
  // Each hook only records that it was called, so tests can count list clicks, counter updates,
  // view changes, refreshes and frame hides. Messages and view calls are cleared after DATreset,
  // because the reset itself calls views(0); each test then sees only what the load produced.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fp.ports();
    ws.hooks.Combo1Click = [this] { ++combo1Clicks; };
    ws.hooks.UpdateCounter = [this](int n) { counters << n; };
    ws.hooks.views = [this](int v) { viewCalls << v; };
    ws.hooks.RefreshScreen = [this] { ++refreshes; };
    ws.hooks.HideFrame6 = [this] { ++frame6Hides; };
    DATreset(ws);
    fp.prompter.messages.clear();
    viewCalls.clear();
  }

  // Creates or truncates the file in the work folder and returns its path. If the open fails, the
  // EXPECT records the failure but the path is still returned.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile f(work + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return work + "/" + name;
  }
  // Joins with CRLF and ends the last line with CRLF too. toLatin1 keeps one byte per character.
  QString writeLines(const QString& name, const QStringList& lines) {
    return write(name, (lines.join("\r\n") + "\r\n").toLatin1());
  }
  // QFile::copy will not overwrite, so each fixture is copied once per test. The owner read/write
  // permission lets the repair tests rewrite and rename the copy.
  QString copyFixture(const QString& name) {
    const QString to = work + "/" + name;
    EXPECT_TRUE(QFile::copy(QString(VT_FIXTURES) + "/" + name, to));
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return to;
  }
  // A missing file and an empty file both give an empty array, so tests that check absence list
  // the folder instead.
  static QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Open mode is LoadDAT with false and reads DatPath; insert() sets InsertDatPath and passes
  // true.
  bool open(const QString& path) {
    ws.common.DatPath = path;
    return LoadDAT(ws, false);
  }
  bool insert(const QString& path) {
    ws.common.InsertDatPath = path;
    return LoadDAT(ws, true);
  }
  // Maps a list position to its record number through SheetOrder, then reads that record; after a
  // fresh open, position 0 maps to record 1.
  QString record(int position) { return ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(position)]); }
  QString lastMessage() const {
    return fp.prompter.messages.isEmpty() ? QString() : fp.prompter.messages.last();
  }
  QStringList tempFiles() const { return QDir(temp).entryList(QDir::Files); }
  QStringList workFiles(const QString& pattern) const { return QDir(work).entryList({pattern}, QDir::Files); }

  // An options block as the block writer makes it, under the given header.
  QString optionsBlock(const QString& header, int questions = 50,
                       SheetFormat format = SheetFormat::Standard) {
    // Builds a scratch workspace holding one key and serialises its options with UnloadOPT. The
    // writer's first line is then swapped for the given header, keeping everything from the first
    // CRLF. Tests can so vary the header's case, format or "Flags" word while the body stays
    // valid.
    ExamWorkspace gen;
    gen.options.format = format;
    gen.options.QuestionCount = questions;
    // The key is stored with a blank exam code and padded to the format's sheet length, as the
    // loader itself keeps keys.
    gen.keys.AnswerKeys[1] =
        padded(sheet("999999999", "0000", kAnswers50.left(questions), " ", "   "), sheetLength(format));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(UnloadOPT(gen, buf));
    QString text = QString::fromLatin1(buf.data());
    return header + text.mid(text.indexOf("\r\n"));
  }

  // The state every failed open must leave: list emptied (SheetCount -1), no work file, no temp
  // files, DatPath cleared, progress hidden and no leftover summary text.
  void expectClosedAfterFailure() {
    EXPECT_EQ(ws.sheets.SheetCount, -1);
    EXPECT_EQ(ws.sheets.Combo1[0].count(), 0);
    EXPECT_EQ(ws.sheets.Combo1[1].count(), 0);
    EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
    EXPECT_FALSE(ws.workFile.isOpen());
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(",").toStdString();
    EXPECT_TRUE(ws.common.DatPath.isEmpty());
    EXPECT_FALSE(fp.progress.visible);
    EXPECT_TRUE(ws.sheets.LoadSummaryText.isEmpty());
  }

  FakePorts fp;
  ExamWorkspace ws;
  int combo1Clicks = 0, refreshes = 0, frame6Hides = 0;
  QList<int> counters, viewCalls;
};

// ---- the open road --------------------------------------------------------

TEST_F(LoaderTest, OpensAStandardFile) {
  // Called during the load with mode 5, after all three sheets are counted. Text it puts in
  // LoadSummaryText becomes the last paragraph of the summary message and is then cleared.
  ws.hooks.Command2Common = [this](int mode) {
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(ws.sheets.SheetCount, 3);  // the count by now, not the last position
    ws.sheets.LoadSummaryText = "Scan errors: none";
  };
  // Key first, then three sheets: the second has lower-case answers "ab", the third carries flag
  // "1" in column 19.
  const QString path =
      writeLines("class.dat", {key(), sheet("100000001", "0001"), sheet("100000002", "0002", "ab"),
                               sheet("100000003", "0003", "E", "1")});
  ws.menus["LastUsedDAT_1"].checked = true;
  EXPECT_TRUE(open(path));

  EXPECT_EQ(ws.sheets.SheetCount, 3);
  EXPECT_EQ(ws.sheets.Combo1[0].items, QStringList({"100000001", "100000002", "100000003"}));
  EXPECT_EQ(ws.sheets.Combo1[1].items, QStringList({"0001", "0002", "0003"}));
  EXPECT_EQ(ws.sheets.Combo1[0].index, 0);
  EXPECT_EQ(ws.sheets.Combo1[1].index, 0);
  // The key is not a record, so positions 0..2 map to records 1..3.
  for (int p = 0; p < 3; ++p) EXPECT_EQ(ws.sheets.SheetOrder[size_t(p)], p + 1);
  // The third sheet's "1" flag is dropped because the file has no "Flags" header.
  EXPECT_EQ(ws.sheets.SheetFlags[2], 0);  // flags travel only with a "Flags" header
  EXPECT_FALSE(ws.sheets.FlagsInUse);

  // The first free work-file number in the temp folder is 001.
  EXPECT_EQ(ws.current.WorkFilePath, temp + "/vantx001.tmp");
  EXPECT_EQ(ws.workFile.recordLength(), 207);
  // Answers are upper-cased, and the record is padded to 205 characters.
  EXPECT_EQ(record(1), padded(sheet("100000002", "0002", "AB")));
  EXPECT_EQ(record(2), padded(sheet("100000003", "0003", "E")));  // column 19 blanked
  // The key keeps its number, serial and answers, but its exam code is blanked.
  EXPECT_EQ(ws.keys.AnswerKeys[1], padded(sheet("999999999", "0000", kAnswers50, " ", "   ")));
  EXPECT_EQ(ws.options.QuestionCount, 50);
  EXPECT_EQ(ws.menus["SetMapQuestions"].caption, "Number of Questions 50");
  EXPECT_TRUE(ws.menus["SetMapQuestions"].checked);
  EXPECT_TRUE(ws.options.questionCountChecked);

  EXPECT_EQ(
      fp.prompter.messages,
      QStringList({" 3 Scan Sheets Loaded" + kGap + " Note: System Default Marking Options in Effect" + kGap +
                   "One Answer Sheet Loaded 50 Questions Detected" + kGap + "Scan errors: none"}));
  EXPECT_TRUE(ws.sheets.LoadSummaryText.isEmpty());
  EXPECT_EQ(combo1Clicks, 1);
  EXPECT_EQ(counters, QList<int>({1}));
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_FALSE(ws.common.SheetEdited);
  EXPECT_TRUE(ws.common.StatsStale);
  EXPECT_EQ(fp.progress.caption, "Loading...");
  // The progress maximum equals the 2500-sheet limit that the fatal cases test.
  EXPECT_EQ(fp.progress.max, 2500);
  EXPECT_EQ(fp.progress.value, 2);
  EXPECT_FALSE(fp.progress.visible);
  EXPECT_TRUE(workFiles("*.err").isEmpty());  // nothing rejected: no reject file
  EXPECT_EQ(ws.common.DatPath, path);
}

// The list texts must be independent strings: editing one in place changes no other, and a copy
// taken before DATreset still holds its value afterwards. The third sheet's blank serial is
// numbered from its position, giving "0003".
TEST_F(LoaderTest, ListTextsChangeAndOutliveTheListOneByOne) {
  EXPECT_TRUE(open(writeLines("three.dat", {key(), sheet("100000001", "0001"), sheet("100000002", "0002"),
                                            sheet("100000003", "    ")})));
  QStringList& numbers = ws.sheets.Combo1[0].items;
  QStringList& serials = ws.sheets.Combo1[1].items;
  ASSERT_EQ(serials, QStringList({"0001", "0002", "0003"}));
  const QString kept = numbers[1];
  numbers[0][0] = QLatin1Char('X');
  serials[1] += "-2";
  serials[2].prepend('>');
  EXPECT_EQ(numbers, QStringList({"X00000001", "100000002", "100000003"}));
  EXPECT_EQ(serials, QStringList({"0001", "0002-2", ">0003"}));
  // Each text ends where it should for a reader of the zero-ended form.
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(serials[0].utf16())), "0001");
  DATreset(ws);
  EXPECT_EQ(kept, "100000002");
  EXPECT_EQ(kept + "!", "100000002!");
}

TEST_F(LoaderTest, OpensAnExtendedFileAndEstimatesItsQuestions) {
  const QString path = copyFixture("extended_small.dat");
  EXPECT_TRUE(open(path));
  EXPECT_FALSE(ws.options.standard());
  // An extended sheet template is 925 characters, and the test expects a work-record length of
  // 927.
  EXPECT_EQ(ws.current.BlankSheetTemplate.size(), 925);
  EXPECT_EQ(ws.current.WorkRecordLength, 927);
  EXPECT_EQ(ws.workFile.recordLength(), 927);
  EXPECT_EQ(ws.options.QuestionCount, 12);
  EXPECT_EQ(ws.sheets.SheetCount, 3);
  EXPECT_EQ(ws.sheets.Combo1[1].items.last(), "0003");  // blank serial numbered
  EXPECT_EQ(record(2).size(), 925);                     // the short line is filled up
  // Each extended answer is a 20-column field; question 2 of record 1 holds "  C" padded to 20.
  EXPECT_EQ(extendedAnswer(record(1), 2), QString("  C").leftJustified(20));
  EXPECT_TRUE(lastMessage().contains("One Answer Sheet Loaded 12 Questions Detected"));
}

// Field readers take fixed columns and give blanks past the end of the text. hasSheetLayout fails
// when column 25, the closing ']', is missing. The extended question columns step by 20: 26 +
// 44*20 = 906 for question 45, whose field ends at column 925, the last of the template.
TEST(SheetRecord, FieldsAreReadByColumnAndBlankPastTheEnd) {
  const QString rec = "123456789|002:111*1[0042]AB?";
  EXPECT_EQ(sheetStudentNumber(rec), "123456789");
  EXPECT_EQ(sheetSection(rec), "002");
  EXPECT_EQ(sheetExamCode(rec), "111");
  EXPECT_EQ(sheetSerial(rec), "0042");
  EXPECT_EQ(standardAnswer(rec, 3), QChar('?'));
  EXPECT_EQ(standardAnswer(rec, 4), QChar(' '));
  EXPECT_EQ(standardAnswer(rec, 180), QChar(' '));
  EXPECT_EQ(sheetSerial("short"), "    ");
  EXPECT_TRUE(hasSheetLayout(rec));
  EXPECT_FALSE(hasSheetLayout(rec.left(24)));
  EXPECT_EQ(BlankSheetTemplateFor(SheetFormat::Extended).size(), 925);
  EXPECT_EQ(extendedQuestionColumn(1), 26);
  EXPECT_EQ(extendedQuestionColumn(45), 906);
}

// Estimate gives the last question whose 20-column field holds any non-blank character. Index
// extendedQuestionColumn(45)+19-1 = 924 is column 925, the last character of field 45, so it
// yields 45. A mark in the first column of field 7 yields 7, and a blank or too-short text yields
// 0.
TEST_F(LoaderTest, EstimateFindsTheLastAnsweredExtendedQuestion) {
  QString k = BlankSheetTemplateFor(SheetFormat::Extended);
  EXPECT_EQ(Estimate(k), 0);
  k[extendedQuestionColumn(45) + 19 - 1] = 'T';
  EXPECT_EQ(Estimate(k), 45);
  k = BlankSheetTemplateFor(SheetFormat::Extended);
  k[extendedQuestionColumn(7) - 1] = 'A';
  EXPECT_EQ(Estimate(k), 7);
  EXPECT_EQ(Estimate("short"), 0);
}

// Every non-empty line ends up listed, as the key, or in the reject file.
TEST_F(LoaderTest, MixedLinesAreRepairedOrRejectedAndNoneIsLost) {
  const QString path = copyFixture("mixed_standard.dat");
  // The queued Yes answers the question about viewing the rejects.
  fp.prompter.answer(vbYes);
  EXPECT_TRUE(open(path));

  // Invalid numbers are repaired with a "BL?" prefix instead of being rejected; the listed serials
  // follow the lines that were kept.
  EXPECT_EQ(ws.sheets.Combo1[0].items,
            QStringList({"100000001", "100000002", "100000003", "BL?000004", "BL?456789", "100000013"}));
  EXPECT_EQ(ws.sheets.Combo1[1].items, QStringList({"0001", "0002", "0003", "0004", "0006", "0013"}));
  // A student sheet may carry any section and code; only the key has its code blanked.
  EXPECT_EQ(record(2), padded(sheet("100000003", "0003", QString("ABCDE").repeated(10), " ", "222", "002")));
  EXPECT_EQ(record(3), padded("BL?000004|002:000* [0004]ABC"));
  EXPECT_EQ(record(4), padded("BL?456789|003:000* [0006]A?C DE"));

  // The reject file goes in the DAT's folder and shares the work file's number.
  const QString rejectPath = work + "/vantx001.err";
  // Rejects keep reading order and their bytes as read. They include a second key (serial 0009),
  // which raises the "first retained" paragraph, a line of ten blanks (not empty, so rejected) and
  // an all-capitals options header, which does not match because case counts.
  const QByteArray expected = "100000007/003:000* [0007]ABCDE\r\n" +
                              padded(sheet("999999999", "0009", "EDCBA", " ", "000", "000")).toLatin1() +
                              "\r\n" +
                              "          \r\n"
                              "VANTORIMA OPTIONS STANDARD\r\n"
                              "hello\r\n";
  EXPECT_EQ(bytesOf(rejectPath), expected);

  // 13 lines, one empty: 6 listed + 1 key + 5 rejected.
  ASSERT_EQ(fp.prompter.messages.size(), 2);
  EXPECT_EQ(fp.prompter.messages[0], " 6 Scan Sheets Loaded" + kGap +
                                         " Note: System Default Marking Options in Effect" + kGap +
                                         "Multiple Answer Sheets Rejected..first retained" + kGap +
                                         " 5 Rejected Scan Sheets placed in" + kGap + rejectPath + kGap);
  // A second question, message style 4, offers to show the reject file.
  EXPECT_EQ(fp.prompter.messages[1],
            " 5 Rejected Scan Sheets were placed in" + kGap + rejectPath + kGap + "View These Now?");
  EXPECT_TRUE(fp.prompter.transcript.last().startsWith("MSGBOX style=4 title=\"Vantorim\""));
  // Shown in the program's own window, never handed to the desktop.
  EXPECT_EQ(fp.shell.shown, QStringList({rejectPath}));
  EXPECT_TRUE(fp.shell.opened.isEmpty());
}

// A No still leaves the reject file written; only its display is skipped.
TEST_F(LoaderTest, DecliningToViewTheRejectsOpensNothing) {
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(open(writeLines("r.dat", {key(), sheet("100000001"), "garbage"})));
  EXPECT_TRUE(fp.shell.opened.isEmpty());
  EXPECT_TRUE(fp.shell.shown.isEmpty());
  EXPECT_EQ(bytesOf(work + "/vantx001.err"), QByteArray("garbage\r\n"));
}

// Per the cases, a valid nine-digit or already repaired number stays. Any other number is
// upper-cased and its first three characters become "BL?". An all-blank number becomes "BL?" plus
// the sheet's six-digit list position, here 000009 for the ninth sheet.
TEST_F(LoaderTest, StudentNumberRepairs) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"123456789", "123456789"}, {"BL?000123", "BL?000123"}, {"12?456789", "BL?456789"},
      {"1234 6789", "BL?4 6789"}, {"+12345678", "BL?345678"}, {"1.2345E10", "BL?345E10"},
      {"12345678x", "BL?45678X"}, {" 12345678", "BL?345678"}, {"         ", "BL?000009"},
  };
  QStringList lines{key()};
  for (const Case& c : cases) lines << sheet(c.in, "0001");
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(open(writeLines("numbers.dat", lines)));
  ASSERT_EQ(ws.sheets.Combo1[0].count(), int(std::size(cases)));
  for (int i = 0; i < int(std::size(cases)); ++i) {
    EXPECT_EQ(ws.sheets.Combo1[0].items[i], cases[i].out) << cases[i].in;
    EXPECT_EQ(record(i).left(9), cases[i].out);
  }
}

// Each separator column in turn gets '#', and the line is lower-cased. Every such line is rejected
// with its case as read. The empty line is dropped, not rejected, and the mixed-case header counts
// as a sixth reject.
TEST_F(LoaderTest, BadSeparatorsAreRejectedAsRead) {
  QStringList bad;
  for (int column : {10, 14, 18, 20, 25}) {
    QString s = sheet("100000001");
    s[column - 1] = '#';
    bad << s.toLower();
  }
  bad << ""
      << "Vantorima options Standard";  // letter case counts in the header
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(open(writeLines("seps.dat", QStringList{key()} + bad + QStringList{sheet("100000002")})));
  EXPECT_EQ(ws.sheets.SheetCount, 1);
  QByteArray expected;
  for (const QString& s : bad)
    if (!s.isEmpty()) expected += s.toLatin1() + "\r\n";
  EXPECT_EQ(bytesOf(work + "/vantx001.err"), expected);
  EXPECT_TRUE(fp.prompter.messages[0].contains(" 6 Rejected Scan Sheets placed in"));
}

TEST_F(LoaderTest, UpperCaseKeepsOneLatin1BytePerCharacter) {
  // "\xff" and "\xb5" have no Latin-1 capital and stay as they are.
  const QByteArray in = "100000001|001:000* [0001]abc\xe9\xff\xb5\xf7z";
  EXPECT_TRUE(open(write("latin.dat", key().toLatin1() + "\r\n" + in + "\r\n")));
  EXPECT_EQ(record(0), padded(QString::fromLatin1("100000001|001:000* [0001]ABC\xc9\xff\xb5\xf7Z")));
  EXPECT_EQ(upperLatin1(QString::fromLatin1("a\xe9\xff|")), QString::fromLatin1("A\xc9\xff|"));
}

// The copy runs 16 or 32 bytes a step with the last step overlapping the
// one before: every length and every byte at every place follows the rule
// of one byte (a-z and the Latin-1 small letters but the division sign).
TEST(UpperLatin1Copy, EveryByteAtEveryPlaceOfEveryLength) {
  // The reference rule: a-z and Latin-1 0xE0-0xFE except 0xF7 move down by 32; every other byte
  // stays.
  const auto upper = [](unsigned char c) {
    const bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    return char(lower ? c - 32 : c);
  };
  // Lengths 0 to 80, every position and every byte value, with 'q' around the tried byte. For
  // length 0 the loop still runs once and places no byte.
  for (int n = 0; n <= 80; ++n)
    for (int at = 0; at < std::max(n, 1); ++at)
      for (int b = 0; b < 256; ++b) {
        QByteArray from(n, 'q');  // a small letter around the byte tried
        if (n > 0) from[at] = char(b);
        // got has one extra '#' byte past the end, which must survive the copy.
        QByteArray want(n, ' '), got(n + 1, '#');
        for (int i = 0; i < n; ++i) want[i] = upper(static_cast<unsigned char>(from[i]));
        upperLatin1Copy(got.data(), from.constData(), n);
        ASSERT_EQ(got.left(n), want) << "length " << n << ", byte " << b << " at " << at;
        ASSERT_EQ(got[n], '#') << "length " << n << ": written past the end";
      }
}

// The key may follow a sheet. Its "?" marks are blanked with a message, yet the question count
// still reaches the sixth column.
TEST_F(LoaderTest, KeyWithMultipleMarksIsBlanked) {
  EXPECT_TRUE(open(writeLines("q.dat", {sheet("100000001"), key("AB?DE?"), sheet("100000002")})));
  EXPECT_EQ(fp.prompter.messages.first(),
            "Error..Multiple marks detected on Answer Key, these will be blanked");
  EXPECT_EQ(ws.keys.AnswerKeys[1], padded(sheet("999999999", "0000", "AB DE ", " ", "   ")));
  EXPECT_EQ(ws.options.QuestionCount, 6);  // the "?" in the last column still counts
}

// Without a key the summary says so, and the question-count menu stays unchecked.
TEST_F(LoaderTest, MissingKeyIsReportedInTheSummary) {
  EXPECT_TRUE(open(writeLines("nokey.dat", {sheet("100000001")})));
  EXPECT_EQ(lastMessage(), " 1 Scan Sheets Loaded" + kGap +
                               " Note: System Default Marking Options in Effect" + kGap +
                               "Answer Sheet Missing" + kGap);
  EXPECT_FALSE(ws.menus["SetMapQuestions"].checked);
}

// A 25-character line with every separator in place is accepted and padded out.
TEST_F(LoaderTest, LineShorterThanTheHeadButWithItsSeparatorsIsFilled) {
  EXPECT_TRUE(open(writeLines("short.dat", {key(), "100000001|001:000* [0001]"})));
  EXPECT_EQ(record(0), padded("100000001|001:000* [0001]"));
}

// ---- fatal errors -----------------------------------------------------------

struct FatalCase {
  // Gives the generated test its name.
  const char* name;
  QByteArray bytes;
  // The status text expected after kFatal.
  const char* shown;
};

class LoaderFatalTest : public LoaderTest, public ::testing::WithParamInterface<FatalCase> {};

// Every fatal case must fail the open, show kFatal plus its text, close everything and leave both
// the source file and the folder free of reject files.
TEST_P(LoaderFatalTest, EndsWithNothingOpenAndTheFileUntouched) {
  const FatalCase& c = GetParam();
  const QString path = write("bad.dat", c.bytes);
  fp.prompter.answer(vbNo);  // a repair question, if any, is declined
  EXPECT_FALSE(open(path));
  EXPECT_EQ(lastMessage(), kFatal + c.shown);
  expectClosedAfterFailure();
  EXPECT_EQ(bytesOf(path), c.bytes);
  // No reject file is left: the summary that would name it is never shown.
  EXPECT_EQ(workFiles("*.err"), QStringList());
}

QByteArray lines(const QStringList& l) {
  return (l.join("\r\n") + "\r\n").toLatin1();
}

// A key plus n sheets numbered 100000000+i, with serial i modulo 10000 written as four digits.
QByteArray sheetsLines(int n) {
  QByteArray out = key().toLatin1() + "\r\n";
  for (int i = 0; i < n; ++i)
    out +=
        sheet(QString("%1").arg(100000000 + i), QString("%1").arg(i % 10000, 4, 10, QChar('0'))).toLatin1() +
        "\r\n";
  return out;
}

// 10000 bytes from a linear formula, with any CR or LF byte replaced by zero, so the data has no
// line terminator at all.
QByteArray binaryNoLineEnds() {
  QByteArray b;
  for (int i = 0; i < 10000; ++i)
    b += char((i * 37 + 11) % 256 == '\n' || (i * 37 + 11) % 256 == '\r' ? 0 : (i * 37 + 11) % 256);
  return b;
}

// 3000 bytes from a linear formula with each LF turned into CR, so only bare CRs end its lines.
QByteArray binaryWithCrs() {
  QByteArray b;
  for (int i = 0; i < 3000; ++i) {
    const char c = char((i * 131 + 7) % 256);
    b += (c == '\n') ? '\r' : c;
  }
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderFatalTest,
    ::testing::Values(
        FatalCase{"EmptyFile", QByteArray(), "-1"}, FatalCase{"OnlyBlankLines", QByteArray("\r\n\r\n"), "-1"},
        FatalCase{"AllRejectedNoKey", lines({"junk", "more junk"}), "-1"},
        FatalCase{"TooLongStandardLine", lines({key(), sheet("100000001"), padded(sheet("100000002"), 206)}),
                  " 0"},
        FatalCase{"ExtendedLineTooLong", lines({padded(key(), 925), padded(sheet("100000001"), 926)}), "-1"},
        FatalCase{"NoLineEnds", binaryNoLineEnds(), "-1"},
        FatalCase{"BinaryWithCarriageReturns", binaryWithCrs(), "-1"},
        FatalCase{"SheetNumber2501", sheetsLines(2501), " 2499\r\nDAT file is limited to 2500 Sheets"},
        FatalCase{"BrokenOptionsBlockAlone", lines({"Vantorima Options Standard", "nonsense"}),
                  "-1\r\nOptions block unreadable at line 2: default marking options in effect"},
        FatalCase{"DeclinedLineFeedRepair", QByteArray("999999999|000:000* [0000]A\n"), "-1"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, UnreadableSourceIsFatal) {
  EXPECT_FALSE(open(work + "/missing.dat"));
  EXPECT_EQ(lastMessage(), kFatal + "-1");
  expectClosedAfterFailure();
}

// Binary data after valid lines becomes rejects: the expected file is the data split on CR, empty
// pieces dropped, each piece written byte for byte and ended with CRLF.
TEST_F(LoaderTest, BinaryRejectsKeepEveryByteInTheRejectFile) {
  const QByteArray bin = binaryWithCrs();
  fp.prompter.answer(vbNo);  // do not view the rejects
  EXPECT_TRUE(open(write("bin.dat", lines({key(), sheet("100000001")}) + bin)));
  QByteArray expected;
  for (const QByteArray& l : bin.split('\r'))
    if (!l.isEmpty()) expected += l + "\r\n";
  EXPECT_EQ(bytesOf(work + "/vantx001.err"), expected);
}

TEST_F(LoaderTest, LinesAcrossTheReadBlockLoadWholeAndRejectsStayAsRead) {
  // The file is read in blocks: a reject whose CR ends the first block and
  // whose LF opens the second, sheets ended by a bare CR and a bare LF, and
  // sheets that run across the second block's end. Far from the block ends
  // each sheet is followed by empty lines (read and dropped), so that the
  // class stays within its sheet limit.
  constexpr int kBlock = int(LineReader::kBlockBytes);
  QByteArray file = key().toLatin1() + "\r\n";
  QStringList sheets;
  auto add = [&](const QString& s, const char* end) {
    sheets << s;
    file += s.toLatin1() + end;
  };
  const QByteArray emptyLines = QByteArray("\r\n").repeated(400);
  // While more than 2000 bytes remain before the target, each sheet is followed by 400 empty
  // lines; this reaches the target with few sheets. Plain sheets then run up to or past it.
  auto fillTo = [&](qsizetype at) {
    while (file.size() < at - 2000) {
      add(sheet(QString::number(100000001 + sheets.size())), "\r\n");
      file += emptyLines;
    }
    while (file.size() < at) add(sheet(QString::number(100000001 + sheets.size())), "\r\n");
  };
  fillTo(kBlock - 200);
  const QByteArray odd = "odd line \xe9\xff ";
  const QByteArray reject = odd + QByteArray(kBlock - 1 - file.size() - odd.size(), 'q');
  file += reject + "\r\n";
  // A lower-case sheet ended by a bare CR, then one ended by a bare LF.
  add(sheet(QString::number(100000001 + sheets.size())).toLower(), "\r");
  add(sheet(QString::number(100000001 + sheets.size())), "\n");
  fillTo(2 * kBlock + 200);
  ASSERT_EQ(file.mid(kBlock - 1, 2), QByteArray("\r\n"));
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(open(write("blocks.dat", file)));
  ASSERT_EQ(ws.sheets.SheetCount, sheets.size());
  // Every sheet loads whole and upper-cased, with none split at a block edge.
  for (int i = 0; i < sheets.size(); ++i) ASSERT_EQ(record(i), padded(sheets[i].toUpper())) << i;
  EXPECT_EQ(bytesOf(work + "/vantx001.err"), reject + "\r\n");
}

// Exactly 2500 sheets, the limit, followed by an options block.
TEST_F(LoaderTest, A2500SheetFileWithOptionsLoadsWhole) {
  const QString path =
      write("full.dat", sheetsLines(2500) + optionsBlock("Vantorima Options Standard").toLatin1());
  EXPECT_TRUE(open(path));
  EXPECT_EQ(ws.sheets.SheetCount, 2500);
  EXPECT_EQ(ws.workFile.recordCount(), 2500);
  EXPECT_EQ(record(2499).left(9), "100002499");
}

TEST_F(LoaderTest, AllFiftyNumbersTakenFallBackToARandomName) {
  // Work files hold the odd numbers 001-049 in temp, and reject files hold the even numbers in
  // work; "../temp" reaches temp from the work folder.
  for (int n = 1; n <= 50; ++n) {
    const QString nnn = QString("%1").arg(n, 3, 10, QChar('0'));
    // Some numbers are held by a work file, the others by a reject file.
    if (n % 2)
      write("../temp/vantx" + nnn + ".tmp", "x");
    else
      write("vantx" + nnn + ".err", "x");
  }
  fp.prompter.answer(vbNo);  // do not view the rejects
  EXPECT_TRUE(open(writeLines("a.dat", {key(), sheet("100000001"), "junk"})));
  EXPECT_EQ(ws.sheets.SheetCount, 1);
  const QString name = QFileInfo(ws.current.WorkFilePath).fileName();
  // With all fifty taken, the name becomes vantx plus ten lower-case letters or digits, still in
  // temp and readable and writable by the owner only.
  EXPECT_TRUE(QRegularExpression("^vantx[a-z0-9]{10}\\.tmp$").match(name).hasMatch()) << name.toStdString();
  EXPECT_EQ(QFileInfo(ws.current.WorkFilePath).absolutePath(), temp);
  EXPECT_EQ(QFile::permissions(ws.current.WorkFilePath) & 0x0FFF,
            QFileDevice::ReadUser | QFileDevice::WriteUser);
  // The reject file shares the random part.
  const QString err = work + "/" + name.left(name.size() - 4) + ".err";
  EXPECT_EQ(bytesOf(err), "junk\r\n");
  // 25 odd-numbered placeholders plus the new work file.
  EXPECT_EQ(tempFiles().size(), 26);
}

TEST_F(LoaderTest, NoWorkFileCanBeMade) {
  // The loader takes its temp folder from TEMP, so pointing it at /proc makes creating the work
  // file fail; it is restored before the checks run.
  qputenv("TEMP", "/proc");  // a folder where no file can be made
  const QString path = writeLines("a.dat", {key(), sheet("100000001")});
  EXPECT_FALSE(open(path));
  qputenv("TEMP", temp.toLocal8Bit());
  EXPECT_EQ(lastMessage(), "DAT Work or ERR File Creation Failure");
  EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
  EXPECT_FALSE(ws.workFile.isOpen());
  EXPECT_EQ(tempFiles(), QStringList());
  EXPECT_EQ(workFiles("*.err"), QStringList());
  EXPECT_TRUE(ws.common.DatPath.isEmpty());
  EXPECT_FALSE(fp.progress.visible);
}

// A number must be free as both a .tmp in temp and an .err in work: 001 and 002 are each taken
// once, so 003 is used for both.
TEST_F(LoaderTest, TakesTheFirstNumberFreeOfBothFiles) {
  write("../temp/vantx001.tmp", "x");
  write("vantx002.err", "x");
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(open(writeLines("b.dat", {key(), "reject me"})));
  EXPECT_EQ(ws.current.WorkFilePath, temp + "/vantx003.tmp");
  EXPECT_EQ(bytesOf(work + "/vantx003.err"), QByteArray("reject me\r\n"));
}

// A reject file is made with the first rejected line; a name that another
// has taken by then is never written into.
TEST_F(LoaderTest, ARejectFileNameTakenDuringTheLoadGivesWayToTheNext) {
  // Each progress update tries to create vantx001.err without replacing it. The first update
  // plants it after the work file 001 already exists, so the first reject finds the name taken.
  class Planting : public ProgressSink {
   public:
    QString path;
    void show(const QString&, int, int) override {}
    void setValue(int) override {
      QFile f(path);
      if (f.open(QIODevice::NewOnly | QIODevice::WriteOnly)) f.write("planted");
    }
    void hide() override {}
  } planting;
  planting.path = work + "/vantx001.err";
  ws.ports.progress = &planting;
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(open(writeLines("p.dat", {key(), sheet("100000001"), "reject me", sheet("100000002")})));
  ws.ports.progress = &fp.progress;
  EXPECT_EQ(ws.sheets.SheetCount, 2);
  EXPECT_EQ(ws.current.WorkFilePath, temp + "/vantx001.tmp");
  EXPECT_EQ(bytesOf(work + "/vantx001.err"), QByteArray("planted"));
  EXPECT_EQ(bytesOf(work + "/vantx002.err"), QByteArray("reject me\r\n"));
  EXPECT_TRUE(fp.prompter.messages[0].contains("placed in" + kGap + work + "/vantx002.err" + kGap));
}

// ---- the line-feed repair ------------------------------------------------------

TEST_F(LoaderTest, BareLineFeedsAreRepairedOnYes) {
  // On Yes, the file is rewritten with CRLF terminators and its original is kept beside it as
  // ".problem".
  const QString path = copyFixture("lf_only.dat");
  const QByteArray original = bytesOf(path);
  fp.prompter.answer(vbYes);
  EXPECT_TRUE(open(path));
  EXPECT_EQ(fp.prompter.messages[0],
            "Unexpected Record Terminators" + kGap + "Would you like Vantorima to attempt repair of file?");
  // Style 20 for the repair question, style 64 for the note that follows.
  EXPECT_TRUE(fp.prompter.transcript[0].startsWith("MSGBOX style=20 "));
  EXPECT_EQ(fp.prompter.messages[1], "Original Contents Retained in: " + kGap + path + ".problem");
  EXPECT_TRUE(fp.prompter.transcript[1].startsWith("MSGBOX style=64 "));
  EXPECT_EQ(bytesOf(path + ".problem"), original);
  QByteArray repaired = original;
  // CRLF pairs become LF first so they are not doubled, lone CRs become LF, then every LF becomes
  // CRLF.
  repaired.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
  EXPECT_EQ(bytesOf(path), repaired);
  // The original ends without a terminator, and the repair adds none.
  EXPECT_FALSE(bytesOf(path).endsWith("\r\n"));  // nothing added at the end
  EXPECT_FALSE(QFileInfo::exists(path + ".fixed"));
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_TRUE(lastMessage().startsWith(" 4 Scan Sheets Loaded"));
}

TEST_F(LoaderTest, DeclinedRepairLeavesTheFileUntouched) {
  const QString path = copyFixture("lf_only.dat");
  const QByteArray original = bytesOf(path);
  // Declining is fatal: an error box of style 16, then the fatal message, with no file written.
  fp.prompter.answer(vbNo);
  EXPECT_FALSE(open(path));
  EXPECT_EQ(fp.prompter.messages, QStringList({"Unexpected Record Terminators" + kGap +
                                                   "Would you like Vantorima to attempt repair of file?",
                                               "Vantorima Unable to Complete Request", kFatal + "-1"}));
  EXPECT_TRUE(fp.prompter.transcript[1].startsWith("MSGBOX style=16 "));
  EXPECT_EQ(bytesOf(path), original);
  EXPECT_TRUE(workFiles("*.problem").isEmpty());
  expectClosedAfterFailure();
}

// An existing ".problem" file is never replaced, so the repair stops with a fatal error and both
// files keep their bytes.
TEST_F(LoaderTest, RepairRefusesToReplaceAnExistingProblemFile) {
  const QString path = copyFixture("lf_only.dat");
  const QByteArray original = bytesOf(path);
  write("lf_only.dat.problem", "older");
  fp.prompter.answer(vbYes);
  EXPECT_FALSE(open(path));
  EXPECT_EQ(lastMessage(), kFatal + "-1");
  EXPECT_EQ(bytesOf(path), original);
  EXPECT_EQ(bytesOf(path + ".problem"), QByteArray("older"));
  EXPECT_FALSE(QFileInfo::exists(path + ".fixed"));
}

TEST_F(LoaderTest, AFileWhoseLinesAreNoSheetsIsNeverOfferedTheRepair) {
  // A system file with bare line feeds: the repair would rename it.
  const QByteArray passwd =
      "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
      "bin:x:2:2:bin:/bin:/usr/sbin/nologin\n";
  // A sheet line among the first lines, after some that are not, still gets the offer.
  const QString dat = write("late.dat", "junk\nmore junk\n" + key().toLatin1() + "\n");
  fp.prompter.answer(vbNo);
  EXPECT_FALSE(open(dat));
  EXPECT_TRUE(fp.prompter.messages.contains("Unexpected Record Terminators" + kGap +
                                            "Would you like Vantorima to attempt repair of file?"));
  QFile::remove(dat);
  fp.prompter.messages.clear();

  const QString path = write("passwd", passwd);
  // The queued Yes proves no question was asked: had one been, the file would have been repaired
  // and renamed.
  fp.prompter.answer(vbYes);  // Enter on a question, were one asked
  EXPECT_FALSE(open(path));
  EXPECT_EQ(fp.prompter.messages, QStringList({kFatal + "-1"}));
  EXPECT_EQ(bytesOf(path), passwd);
  // Only the passwd file remains: no .problem, .err or other file was made.
  EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList({"passwd"}));
  expectClosedAfterFailure();
}

// A FIFO and a folder are both refused before being opened, with the path named in the message. In
// insert mode the status is " 1" and the open file and its one sheet stay.
TEST_F(LoaderTest, WhatIsNotARegularFileIsRefusedByNameOnOpenAndInsert) {
  const QString fifo = work + "/pipe.dat";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = work + "/folder.dat";
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& path : {fifo, folder}) {
    SCOPED_TRACE(path.toStdString());
    fp.prompter.messages.clear();
    // Nobody writes to the pipe: a blocking open would never return.
    EXPECT_FALSE(open(path));
    EXPECT_EQ(fp.prompter.messages, QStringList({kFatal + "-1\r\n" + path + " is not a regular file"}));
    expectClosedAfterFailure();
  }
  ASSERT_TRUE(open(writeLines("open.dat", {key(), sheet("100000001")})));
  for (const QString& path : {fifo, folder}) {
    SCOPED_TRACE(path.toStdString());
    fp.prompter.messages.clear();
    EXPECT_FALSE(insert(path));
    EXPECT_EQ(fp.prompter.messages, QStringList({kFatal + " 1\r\n" + path + " is not a regular file"}));
    EXPECT_EQ(ws.sheets.SheetCount, 1);
    EXPECT_TRUE(ws.workFile.isOpen());
  }
}

// ---- the options header -------------------------------------------------------

TEST_F(LoaderTest, OptionsBlockWithFlagsKeepsTheFlags) {
  // Sheet flags are kept because the header includes "Flags". A sheet-like line after the options
  // block is not loaded, and the question count, 40, comes from the block.
  const QString path = write(
      "flags.dat", lines({key(), sheet("100000001", "0001", "A", "1"), sheet("100000002", "0002", "B")}) +
                       optionsBlock("Vantorima Options Standard Flags", 40).toLatin1() +
                       "100000003|001:000* [0003]IGNORED\r\n");
  EXPECT_TRUE(open(path));
  EXPECT_TRUE(ws.sheets.FlagsInUse);
  EXPECT_EQ(ws.sheets.SheetFlags[0], 1);
  EXPECT_EQ(ws.sheets.SheetFlags[1], 0);
  EXPECT_EQ(ws.sheets.SheetCount, 2);  // nothing after the header is a sheet
  EXPECT_EQ(ws.options.QuestionCount, 40);
  EXPECT_EQ(lastMessage(), " 2 Scan Sheets Loaded" + kGap + " Note: Associated Options Detected and Loaded" +
                               kGap + "One Answer Sheet Loaded 40 Questions Detected" + kGap);
}

TEST_F(LoaderTest, OptionsOnlyFileLoadsWithAnEmptyList) {
  // With only options, the list stays empty (-1), no click is sent to the list, yet a work file is
  // still made.
  EXPECT_TRUE(open(write("opts.dat", optionsBlock("Vantorima Options Standard", 30).toLatin1())));
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_EQ(lastMessage(), " 0 Scan Sheets Loaded" + kGap + " Note: Associated Options Detected and Loaded" +
                               kGap + "One Answer Sheet Loaded 30 Questions Detected" + kGap);
  EXPECT_EQ(combo1Clicks, 0);
  EXPECT_FALSE(ws.current.WorkFilePath.isEmpty());
}

TEST_F(LoaderTest, HeaderOfTheOtherFormatBeforeAnySheetSwitchesTheFormat) {
  // A header of the other format before any sheet switches the workspace to extended, which gives
  // a record length of 927.
  const QString path =
      write("ext.dat", optionsBlock("Vantorima Options Extended", 12, SheetFormat::Extended).toLatin1());
  EXPECT_TRUE(open(path));
  EXPECT_FALSE(ws.options.standard());
  EXPECT_EQ(ws.current.WorkRecordLength, 927);
  EXPECT_EQ(ws.workFile.recordLength(), 927);
  EXPECT_EQ(ws.current.WorkFilePath, temp + "/vantx001.tmp");
  EXPECT_TRUE(ws.workFile.isOpen());
  EXPECT_EQ(ws.options.QuestionCount, 12);
}

// A header of the other format after a sheet is fatal, with status " 0".
TEST_F(LoaderTest, HeaderOfTheOtherFormatAfterSheetsIsFatal) {
  const QString path =
      write("mix.dat", lines({key(), sheet("100000001")}) +
                           optionsBlock("Vantorima Options Extended", 12, SheetFormat::Extended).toLatin1());
  EXPECT_FALSE(open(path));
  EXPECT_EQ(lastMessage(), kFatal + " 0");
  expectClosedAfterFailure();
}

// ---- insert mode -------------------------------------------------------------

class InsertTest : public LoaderTest {
 protected:
  // Opens three sheets and a junk line, so vantx001.err exists and inserts reject into 002.
  // Turning flags on and setting one flag then lets tests see how an insert treats flags. The
  // snapshot taken last is what a failed insert must leave unchanged.
  void SetUp() override {
    LoaderTest::SetUp();
    fp.prompter.answer(vbNo);
    ASSERT_TRUE(open(writeLines("open.dat", {key(), sheet("100000001", "0001"), sheet("100000002", "0002"),
                                             sheet("100000003", "0003"), "junk"})));
    fp.prompter.messages.clear();
    combo1Clicks = 0;
    ws.sheets.FlagsInUse = true;
    ws.sheets.SheetFlags[1] = 1;
    before = snapshot();
  }
  struct State {
    SheetTable table;
    QStringList records;
    QByteArray workBytes;
    QString key;
    bool modified;
  };
  // The work file is flushed before its bytes are read, so buffered records are counted.
  State snapshot() {
    State s{ws.sheets, {}, {}, ws.keys.AnswerKeys[1], ws.common.DatModified};
    for (int p = 0; p < ws.sheets.SheetCount; ++p) s.records << record(p);
    ws.workFile.flush();
    s.workBytes = bytesOf(ws.current.WorkFilePath);
    return s;
  }
  void expectUnchanged() {
    const State now = snapshot();
    EXPECT_EQ(now.table.SheetCount, before.table.SheetCount);
    EXPECT_EQ(now.table.SheetOrder, before.table.SheetOrder);
    EXPECT_EQ(now.table.SheetFlags, before.table.SheetFlags);
    EXPECT_EQ(now.table.Combo1[0].items, before.table.Combo1[0].items);
    EXPECT_EQ(now.table.Combo1[1].items, before.table.Combo1[1].items);
    EXPECT_EQ(now.table.FlagsInUse, before.table.FlagsInUse);
    EXPECT_EQ(now.records, before.records);
    // Records written by a failed insert may remain past the old end of the file, but no list
    // position reaches them.
    EXPECT_TRUE(now.workBytes.startsWith(before.workBytes));  // appended records are merely unlisted
    EXPECT_EQ(now.key, before.key);
    EXPECT_EQ(now.modified, before.modified);
    EXPECT_TRUE(ws.workFile.isOpen());
    EXPECT_EQ(ws.common.DatPath, work + "/open.dat");
    EXPECT_FALSE(fp.progress.visible);
  }
  State before;
};

TEST_F(InsertTest, AppendsSheetsToFreshRecordsAfterADelete) {
  // Drop position 2 (record 3) as the delete command does.
  ws.sheets.SheetOrder[2] = 0;
  ws.sheets.SheetCount = 2;
  ws.sheets.Combo1[0].items.removeLast();
  ws.sheets.Combo1[1].items.removeLast();
  const QString oldFirst = record(0), oldSecond = record(1);

  fp.prompter.answer(vbNo);
  EXPECT_TRUE(insert(writeLines(
      "more.dat", {padded(sheet("200000001", "    ", kAnswers50, "1")), key(), sheet("200000002", "0102")})));
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_EQ(ws.sheets.Combo1[0].items, QStringList({"100000001", "100000002", "200000001", "200000002"}));
  EXPECT_EQ(ws.sheets.Combo1[1].items, QStringList({"0001", "0002", "0003", "0102"}));
  // New records are numbered from one past the highest record still listed, 2, giving 3 and 4. The
  // blank serial is numbered from its position, 0003.
  EXPECT_EQ(ws.sheets.SheetOrder[2], 3);  // one past the highest listed record
  EXPECT_EQ(ws.sheets.SheetOrder[3], 4);
  EXPECT_EQ(ws.sheets.SheetFlags[2], 1);  // an insert keeps the flags it read
  EXPECT_TRUE(ws.sheets.FlagsInUse);
  EXPECT_EQ(record(0), oldFirst);
  EXPECT_EQ(record(1), oldSecond);
  // In insert mode a key line is rejected, and the open key stays.
  EXPECT_EQ(ws.keys.AnswerKeys[1], before.key);  // an inserted key is rejected
  EXPECT_EQ(bytesOf(work + "/vantx002.err"), padded(key()).toLatin1() + "\r\n");
  // An insert's summary has no options note and no answer-sheet paragraph.
  EXPECT_EQ(fp.prompter.messages[0], " 2 Scan Sheets Loaded" + kGap + " 1 Rejected Scan Sheets placed in" +
                                         kGap + work + "/vantx002.err" + kGap);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.common.SheetEdited);
  EXPECT_EQ(combo1Clicks, 1);
  EXPECT_EQ(ws.sheets.Combo1[0].index, 0);
}

TEST_F(InsertTest, IncompatibleFirstLineChangesNothing) {
  // A first line of extended length against a standard open file is refused before any sheet is
  // read.
  EXPECT_FALSE(insert(writeLines("ext.dat", {padded(sheet("200000001"), 925)})));
  EXPECT_EQ(fp.prompter.messages, QStringList({"Fatal Insert Sheets...file is not compatible"}));
  expectUnchanged();
  EXPECT_EQ(fp.progress.shows, 1);  // only the open's frame was shown
}

TEST_F(InsertTest, HeaderOfTheOtherFormatChangesNothing) {
  const QString path = write(
      "other.dat", lines({padded(sheet("200000001")), "junk"}) +
                       optionsBlock("Vantorima Options Extended", 12, SheetFormat::Extended).toLatin1());
  EXPECT_FALSE(insert(path));
  EXPECT_EQ(fp.prompter.messages, QStringList({"Fatal Insert Sheets...file is not compatible"}));
  expectUnchanged();
  EXPECT_TRUE(ws.options.standard());
  EXPECT_TRUE(workFiles("vantx002.err").isEmpty());
}

// A too-long third line is fatal with status " 4". The list, records, key and flags return to the
// snapshot, and no reject file remains. A later insert still numbers its record 4.
TEST_F(InsertTest, FatalErrorRestoresTheOpenFile) {
  const QString path = writeLines(
      "long.dat", {padded(sheet("200000001")), sheet("200000002"), padded(sheet("200000003"), 206)});
  EXPECT_FALSE(insert(path));
  EXPECT_EQ(lastMessage(), kFatal + " 4");
  expectUnchanged();
  EXPECT_TRUE(workFiles("vantx002.err").isEmpty());

  // The open file still takes a later insert.
  EXPECT_TRUE(insert(writeLines("ok.dat", {padded(sheet("300000001"))})));
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_EQ(record(3).left(9), "300000001");
  EXPECT_EQ(ws.sheets.SheetOrder[3], 4);
}

// Three open sheets plus 2498 inserted exceed the 2500-sheet limit.
TEST_F(InsertTest, PassingTheSheetLimitIsFatalAndRestores) {
  QByteArray many;
  for (int i = 0; i < 2498; ++i) many += padded(sheet(QString::number(400000000 + i))).toLatin1() + "\r\n";
  EXPECT_FALSE(insert(write("many.dat", many)));
  EXPECT_EQ(lastMessage(), kFatal + " 2499\r\nDAT file is limited to 2500 Sheets");
  expectUnchanged();
}

TEST_F(InsertTest, IntoANeverSavedFileRejectsGoToTheCurrentFolder) {
  // A DatPath with no folder makes the reject name that text plus vantx001.err, a relative path.
  // Number 001 is free because only the unprefixed vantx001.err exists.
  ws.common.DatPath = "NewDAT";
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(insert(writeLines("n.dat", {padded(sheet("200000001")), "bad line"})));
  EXPECT_EQ(bytesOf(work + "/NewDATvantx001.err"), QByteArray("bad line\r\n"));
  EXPECT_TRUE(fp.prompter.messages[0].contains("placed in" + kGap + "NewDATvantx001.err" + kGap));
  EXPECT_EQ(fp.shell.opened, QStringList());
}

// Inserting into an emptied list starts at record 1 and turns FlagsInUse off. The flag read is
// still stored, and the flag set in SetUp is cleared.
TEST_F(InsertTest, IntoAnEmptyListResetsFlagsAndStartsAtRecordOne) {
  ws.sheets.SheetCount = -1;
  ws.sheets.Combo1[0].clear();
  ws.sheets.Combo1[1].clear();
  EXPECT_TRUE(insert(writeLines("one.dat", {padded(sheet("200000001", "0001", "A", "1"))})));
  EXPECT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_EQ(ws.sheets.SheetOrder[0], 1);
  EXPECT_FALSE(ws.sheets.FlagsInUse);
  EXPECT_EQ(ws.sheets.SheetFlags[0], 1);
  EXPECT_EQ(ws.sheets.SheetFlags[1], 0);
}

TEST_F(InsertTest, ThroughTheEditCommandTheEditedSheetIsWrittenBackFirst) {
  // An edited current sheet is written back to its record before AddFileSheets inserts the file
  // that the prompter supplies.
  ws.current.CurrentRecordNo = 1;
  ws.current.CurrentRecord = padded(sheet("100000001", "0001", "EEEEE"));
  ws.common.SheetEdited = true;
  fp.prompter.file(writeLines("add.dat", {padded(sheet("200000001", "0004"))}));
  AddFileSheets(ws);
  EXPECT_EQ(record(0), padded(sheet("100000001", "0001", "EEEEE")));
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_EQ(record(3).left(9), "200000001");
  EXPECT_EQ(lastMessage(), " 1 Scan Sheets Loaded" + kGap);
  EXPECT_TRUE(ws.common.DatModified);
}

// ---- closing, writing back, the empty guard ---------------------------------------

TEST_F(LoaderTest, DATresetClosesTheFileAndResetsTheWorkspace) {
  fp.prompter.answer(vbNo);
  ASSERT_TRUE(open(writeLines("c.dat", {key(), sheet("100000001"), "junk"})));
  ws.menus["LastUsedDAT_1"].checked = true;
  ws.common.DefaultFromAddress = "me@example.org";
  ws.common.DefaultSmtpServer = "mail.example.org";
  ws.common.DatModified = ws.common.SheetEdited = true;
  ws.options.SectionCodeMin = 5;
  ws.main.SheetPage = 1;
  ws.score.NumCorrect = 3;
  ws.score.AnswerStatus[4] = 2;
  ws.main.controls.Label5.caption = " 0001 of  0001";
  viewCalls.clear();
  refreshes = frame6Hides = 0;
  const QString workPath = ws.current.WorkFilePath;

  // DATreset deletes the work file but keeps reject files. It clears the list, key, scores and
  // captions, and restores the option defaults. The mail captions are rebuilt from the default
  // addresses. It calls views(0), the refresh and the frame hide once each, and resets the
  // template to the standard format.
  DATreset(ws);
  EXPECT_FALSE(QFileInfo::exists(workPath));
  EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
  EXPECT_FALSE(ws.workFile.isOpen());
  EXPECT_TRUE(QFileInfo::exists(work + "/vantx001.err"));  // reject files stay
  EXPECT_FALSE(ws.menus["LastUsedDAT_1"].checked);
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_EQ(ws.sheets.Combo1[0].count(), 0);
  EXPECT_EQ(ws.sheets.Combo1[1].count(), 0);
  EXPECT_TRUE(ws.keys.AnswerKeys[1].isEmpty());
  EXPECT_EQ(ws.options.QuestionCount, 0);
  EXPECT_EQ(ws.options.SectionCodeMin, 1);
  EXPECT_EQ(ws.options.SectionCodeMax, 999);
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_FALSE(ws.common.SheetEdited);
  EXPECT_EQ(ws.score.NumCorrect, 0);
  EXPECT_EQ(ws.score.AnswerStatus[4], 0);
  EXPECT_TRUE(ws.main.controls.Label5.caption.isEmpty());
  EXPECT_EQ(ws.main.SheetPage, 0);
  EXPECT_EQ(ws.common.FromAddress, "me@example.org");
  EXPECT_EQ(ws.menus["SendMail_3"].caption, "From Address: me@example.org");
  EXPECT_EQ(ws.menus["SendMail_4"].caption, "SMTP Mail Server: mail.example.org");
  EXPECT_EQ(ws.menus["SendMail_5"].caption, "SMTP Requires Authentication: No");
  EXPECT_EQ(viewCalls, QList<int>({0}));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(frame6Hides, 1);
  EXPECT_EQ(ws.current.BlankSheetTemplate, BlankSheetTemplateFor(SheetFormat::Standard));
  EXPECT_EQ(ws.current.BlankSheetTemplate.left(25), "         |   :   * [9999]");
  EXPECT_EQ(ws.current.WorkRecordLength, 207);
}

TEST_F(LoaderTest, UnLoadSheetWritesBackOnlyAnEditedStudentSheet) {
  ASSERT_TRUE(open(writeLines("u.dat", {key(), sheet("100000001"), sheet("100000002")})));
  const QString original = record(1);
  ws.current.CurrentRecordNo = 2;
  ws.current.CurrentRecord = padded(sheet("100000002", "0002", "EEEEE"));

  // Without SheetEdited nothing is written, even though CurrentRecord differs.
  EXPECT_TRUE(UnLoadSheet(ws));  // not edited: nothing written
  EXPECT_EQ(record(1), original);

  ws.common.SheetEdited = true;
  EXPECT_TRUE(UnLoadSheet(ws));
  EXPECT_EQ(record(1), ws.current.CurrentRecord);
  EXPECT_FALSE(ws.common.SheetEdited);

  ws.common.SheetEdited = true;
  // A key in CurrentRecord is not written back, though the edited flag is still cleared.
  ws.current.CurrentRecord = padded(key("AAAAA"));  // the key is never a work-file record
  EXPECT_TRUE(UnLoadSheet(ws));
  EXPECT_EQ(record(1).left(9), "100000002");
  EXPECT_FALSE(ws.common.SheetEdited);
}

TEST_F(LoaderTest, IsDATemptyRefusesWithoutSheets) {
  // With no sheets it returns true and shows a warning of style 48; once a file is open it returns
  // false silently.
  EXPECT_TRUE(isDATempty(ws));
  EXPECT_EQ(lastMessage(),
            "Empty..Use File Menu to open an existing file of\r\n"
            "scanned exams or click New to create one interactively");
  EXPECT_TRUE(fp.prompter.transcript.last().startsWith("MSGBOX style=48 "));
  ASSERT_TRUE(open(writeLines("e.dat", {key(), sheet("100000001")})));
  fp.prompter.messages.clear();
  EXPECT_FALSE(isDATempty(ws));
  EXPECT_TRUE(fp.prompter.messages.isEmpty());
}

}  // namespace
