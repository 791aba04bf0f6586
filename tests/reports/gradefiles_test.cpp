/*
 * Checks SaveDPCfile, which writes a tab-separated DPC file or a quoted course-web CSV of marks
 * for the analysed students, and the class-list helpers IsBadUserName and classListUserName. load
 * writes four standard sheets and a five-question key to a work file. Each test queues the file
 * paths and message answers that a scripted prompter hands back, then reads the written file and
 * the prompter transcript. For the web format a class list is asked for before the output file, so
 * paths are queued in that order.
 */
#include "reports/gradefiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include "analysis/analysispass.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/views.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// Builds a standard sheet with the student number in column 1, the section in 11, "000" in 15 and
// the answers from 26.
QString sheetText(const QString& sn, const QString& section, const QString& answers) {
  QString s = BlankSheetTemplateFor(SheetFormat::Standard);
  setCol(s, 1, sn);
  setCol(s, 11, section);
  setCol(s, 15, "000");
  setCol(s, 26, answers);
  return s;
}

// ASSERT macros need a void function. A failure here returns only from this helper, and the
// calling test carries on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as "<missing>", so it never matches the empty string expected
// of an empty file. Latin-1 maps each byte to one character, so tests compare raw bytes.
QString readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return QString::fromLatin1(f.readAll());
}

class GradeFiles : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
    installViewHooks(ws);
    // Any statistics run through this hook is the real DisplayExamStats, so marks come from an
    // actual analysis pass.
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
  }

  // Four students of two sections on a five-question key, listed out of
  // student-number order; one number holds a blank, one was replaced.
  void load() {
    // Against key ABCDE the marks are 100% for ABCDE, 60% for ABCAA (3 of 5), 80% for ABCDA and 0%
    // for the blank answers.
    const QStringList sheets{sheetText("300000001", "001", "ABCDE"), sheetText("1000 0002", "002", "ABCAA"),
                             sheetText("BL?000003", "001", "     "), sheetText("400000004", "002", "ABCDA")};
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
    for (int i = 0; i < sheets.size(); ++i) {
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, sheets[i]));
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.sheets.SheetCount = int(sheets.size());
    ws.keys.AnswerKeys[1] = sheetText("999999999", "   ", "ABCDE");
    ws.options.QuestionCount = 5;
    CalcPerfect(ws);
    ws.common.StatsStale = true;
  }

  FakePorts fakes;
  ExamWorkspace ws;
};

// Rows come out sorted by student number as text ("1000 0002" < "300000001" < "400000004" <
// "BL?000003") with one decimal and CRLF endings. The progress maximum equals the student count.
TEST_F(GradeFiles, DpcPercentageGrades) {
  load();
  fakes.prompter.file(work + "/marks.dpc");
  SaveDPCfile(ws, GradePercentage, GradeFileDpc);
  EXPECT_EQ(readAll(work + "/marks.dpc"),
            "1000 0002\t60.0\r\n300000001\t100.0\r\n400000004\t80.0\r\nBL?000003\t0.0\r\n");
  EXPECT_EQ(ws.main.view, 1);
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_EQ(ws.common.LastDpcPath, work + "/marks.dpc");
  EXPECT_EQ(fakes.prompter.transcript.last(), "MSGBOX style=48 title=\"Vantorim\" text=\"" + work +
                                                  "/marks.dpc completed with 4 students\" -> 1");
  EXPECT_FALSE(fakes.progress.visible);
  EXPECT_EQ(fakes.progress.caption, "DPC or WebCT Load File");
  EXPECT_EQ(fakes.progress.max, 4);
}

// Raw totals are 12.5*3 = 37.5 for ABCAA, 37.5 + 4.5 = 42 for ABCDA and 72 for all correct. A
// shorter output over a 500-byte file shows the old file is fully replaced.
TEST_F(GradeFiles, DpcRawScoresReplaceTheOldFile) {
  load();
  const float weights[6] = {0, 12.5f, 12.5f, 12.5f, 4.5f, 30.0f};
  for (int q = 1; q <= 5; ++q) ws.options.MarkWeights[size_t(q)] = weights[q];
  CalcPerfect(ws);
  QFile old(work + "/raw.dpc");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(QByteArray(500, 'x'));
  old.close();
  fakes.prompter.file(work + "/raw.dpc");
  SaveDPCfile(ws, GradeRawScore, GradeFileDpc);
  EXPECT_EQ(readAll(work + "/raw.dpc"),
            "1000 0002\t37.5\r\n300000001\t72.0\r\n400000004\t42.0\r\nBL?000003\t0.0\r\n");
}

// Each weight is 600, so three correct answers give 1800. Totals of a thousand or more still print
// with one decimal.
TEST_F(GradeFiles, RawScoresOfAThousandAndMoreStayWhole) {
  load();
  for (int q = 1; q <= 5; ++q) ws.options.MarkWeights[size_t(q)] = 600.0f;
  CalcPerfect(ws);
  fakes.prompter.file(work + "/big.dpc");
  SaveDPCfile(ws, GradeRawScore, GradeFileDpc);
  EXPECT_EQ(readAll(work + "/big.dpc"),
            "1000 0002\t1800.0\r\n300000001\t3000.0\r\n400000004\t2400.0\r\nBL?000003\t0.0\r\n");
}

// A created work file with zero sheets still writes an empty file and reports 0 students, unlike
// the no-sheets case below. The progress maximum becomes 9999.
TEST_F(GradeFiles, NoAnalysedStudentsGiveAnEmptyFile) {
  ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
  ws.sheets.SheetCount = 0;
  fakes.prompter.file(work + "/none.dpc");
  fakes.prompter.file(work + "/none.csv");
  SaveDPCfile(ws, GradePercentage, GradeFileDpc);
  EXPECT_EQ(readAll(work + "/none.dpc"), "");
  EXPECT_TRUE(fakes.prompter.transcript.last().contains("none.dpc completed with 0 students"));
  EXPECT_EQ(fakes.progress.max, 9999);
}

// Combo index 1 picks section "001". Cancelling the restriction warning ends the command before
// any file dialog, and OK writes only that section's two students.
TEST_F(GradeFiles, RestrictedAnalysisWritesItsSubsetAfterTheWarning) {
  load();
  ws.options.SectionCodes = 2;
  ws.subset.Combo2.items = {"001-999", "001", "002"};
  ws.subset.Combo2.index = 1;
  fakes.prompter.answer(vbCancel);
  SaveDPCfile(ws, GradePercentage, GradeFileDpc);
  EXPECT_EQ(fakes.prompter.transcript.size(), 1);
  EXPECT_TRUE(fakes.prompter.transcript[0].contains("Content will be restricted"));

  fakes.prompter.answer(vbOK);
  fakes.prompter.file(work + "/sect1.dpc");
  SaveDPCfile(ws, GradePercentage, GradeFileDpc);
  EXPECT_EQ(readAll(work + "/sect1.dpc"), "300000001\t100.0\r\nBL?000003\t0.0\r\n");
  EXPECT_TRUE(fakes.prompter.transcript.last().contains("completed with 2 students"));
}

// Each way the command stops before writing, and what it does to
// SaveCancelled (true beforehand, so "left alone" shows).
TEST_F(GradeFiles, StopsBeforeWriting) {
  // Each case gets its own workspace and fakes so transcripts do not mix. &c - cases numbers the
  // work file. All four cases expect SaveCancelled to be unchanged.
  struct Case {
    const char* name;
    bool loaded;
    const char* path;  // nullptr: dialog cancelled
    bool saveCancelled;
    const char* message;  // expected in the last transcript line, "" for no message
  };
  const Case cases[] = {
      {"no sheets", false, "x.dpc", true, "Empty..Use File Menu"},
      {"dialog cancelled", true, nullptr, true, "FILE save"},
      {"network path", true, "//server/share/x.dpc", true, "Use Drive Letter Mapping"},
      {"cannot create", true, "missing-folder/x.dpc", true, "\"Unexpected Save Error\\r\\n\\r\\nFile: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExamWorkspace w;
    FakePorts f;
    w.ports = f.ports();
    installViewHooks(w);
    if (c.loaded) {
      ASSERT_TRUE(w.workFile.create(temp + "/vantx00" + QString::number(&c - cases) + ".tmp", 207));
      // A loaded file with zero sheets gets as far as the save dialog, which is where the last
      // three cases stop.
      w.sheets.SheetCount = 0;
    }
    w.common.SaveCancelled = true;
    if (c.path)
      f.prompter.file(c.path);
    else
      f.prompter.fileCancel();
    SaveDPCfile(w, GradePercentage, GradeFileDpc);
    EXPECT_EQ(w.common.SaveCancelled, c.saveCancelled);
    ASSERT_FALSE(f.prompter.transcript.isEmpty());
    EXPECT_TRUE(f.prompter.transcript.last().contains(c.message))
        << f.prompter.transcript.last().toStdString();
    EXPECT_FALSE(QFile::exists(work + "/x.dpc"));
    EXPECT_FALSE(f.progress.visible);
  }
}

TEST_F(GradeFiles, DialogOffersTheFileType) {
  load();
  // The prompter records the request and returns no path, acting as a cancelled dialog.
  struct Request : ScriptedPrompter {
    std::optional<QString> saveFile(const FileDialogRequest& r) override {
      seen.push_back(r);
      return std::nullopt;
    }
    std::vector<FileDialogRequest> seen;
  } p;
  ws.ports.prompter = &p;
  SaveDPCfile(ws, GradePercentage, GradeFileDpc);
  ASSERT_EQ(p.seen.size(), 1u);
  EXPECT_EQ(p.seen[0].filter, "(*.dpc)|*.dpc|(*.*)|*.*");
  EXPECT_EQ(p.seen[0].initialName, "*.dpc");
  EXPECT_EQ(p.seen[0].startFolder, work + "/");
  EXPECT_TRUE(p.seen[0].overwritePrompt);
}

// Rows follow student-number order, as in the DPC file. All queued answers are consumed: the class
// list and then the output.
TEST_F(GradeFiles, WebCTUserNamesFromTheClassList) {
  load();
  fakes.prompter.file(QString(VT_FIXTURES) + "/webct_class.rcl");
  fakes.prompter.file(work + "/webct.csv");
  SaveDPCfile(ws, GradePercentage, GradeFileWebCT);
  // 400000004's address begins with "@", BL?000003's has none: both are
  // left out, and still counted.
  EXPECT_EQ(readAll(work + "/webct.csv"),
            "\"User Id\",\"WebCT DPC\"\r\n\"bob\",\"60.0\"\r\n\"first.user\",\"100.0\"\r\n");
  EXPECT_TRUE(fakes.prompter.transcript.last().contains("webct.csv completed with 4 students"));
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
}

// Record 1's number is missing from the class list. Two messages result: the non-validating
// numbers, then the cancel. No save dialog opens, and on this path SaveCancelled is cleared.
TEST_F(GradeFiles, WebCTStopsWhenTheClassListCheckFails) {
  load();
  ASSERT_TRUE(ws.workFile.writeRecord(1, sheetText("999000111", "001", "ABCDE")));
  fakes.prompter.file(QString(VT_FIXTURES) + "/webct_class.rcl");
  ws.common.SaveCancelled = true;
  SaveDPCfile(ws, GradePercentage, GradeFileWebCT);
  EXPECT_EQ(fakes.prompter.messages.last(), "DPC Cancelled..Bad or Missing Student Usernames");
  EXPECT_TRUE(fakes.prompter.messages[fakes.prompter.messages.size() - 2].startsWith(
      "Exam Sheet Student Numbers which do not validate with "));
  for (const QString& l : fakes.prompter.transcript) EXPECT_FALSE(l.startsWith("FILE save"));
  EXPECT_FALSE(ws.common.SaveCancelled);
}

// The course-web file of a class list given as bytes: what it holds and
// the message that names the user names left out (empty when none).
struct WebCTRun {
  QString file, badNames;
};

TEST_F(GradeFiles, WebCTBadUserNamesAreNamedAndNeverWritten) {
  load();
  // Queues the class list and output paths, clears earlier messages, and keeps the text after the
  // first blank line of the bad-names message.
  auto run = [&](const QByteArray& classList) {
    writeBytes(work + "/class.rcl", classList);
    fakes.prompter.file(work + "/class.rcl");
    fakes.prompter.file(work + "/webct.csv");
    fakes.prompter.messages.clear();
    SaveDPCfile(ws, GradePercentage, GradeFileWebCT);
    WebCTRun r{readAll(work + "/webct.csv"), QString()};
    for (const QString& m : fakes.prompter.messages)
      if (m.startsWith("Bad User Names in " + work + "/class.rcl (never written to a grade file):\r\n\r\n"))
        r.badNames = m.section("\r\n\r\n", 1);
    return r;
  };
  const struct {
    const char* name;
    QByteArray classList, file;
    QString badNames;
  } cases[] = {
      // Names a spreadsheet would run as formulas, and one holding a CR.
      {"formulas",
       "09,A,x,x,x,x,x,x,1000 0002,x,x,x,x,=1+1@example.edu\r\n"
       "09,A,x,x,x,x,x,x,300000001,x,x,x,x,=HYPERLINK(http://x.org)@example.edu\r\n"
       "09,A,x,x,x,x,x,x,400000004,x,x,x,x,\"ann\rx@example.edu\"\r\n"
       "09,A,x,x,x,x,x,x,BL?000003,x,x,x,x,ok.user@example.edu\r\n",
       "\"User Id\",\"WebCT DPC\"\r\n\"ok.user\",\"0.0\"\r\n",
       "300000001  =HYPERLINK(http://x.org)\r\n1000 0002  =1+1\r\n400000004  ann^Mx\r\n"},
      // Signed numbers are user ids as the sheet CSV files treat them. A
      // double quote would end the cell early.
      {"signed numbers and a quote",
       "09,A,x,x,x,x,x,x,1000 0002,x,x,x,x,-5@example.edu\r\n"
       "09,A,x,x,x,x,x,x,300000001,x,x,x,x,+1@example.edu\r\n"
       "09,A,x,x,x,x,x,x,400000004,x,x,x,x,-@example.edu\r\n"
       "09,A,x,x,x,x,x,x,BL?000003,x,x,x,x,q\"r@example.edu\r\n",
       "\"User Id\",\"WebCT DPC\"\r\n\"-5\",\"60.0\"\r\n\"+1\",\"100.0\"\r\n\"-\",\"80.0\"\r\n",
       "BL?000003  q\"r\r\n"},
      // A list saved in UTF-8 gives its names back in UTF-8, the bytes it
      // held; a Latin-1 list its own bytes.
      {"utf-8",
       "\xEF\xBB\xBF"
       "09,A,x,x,x,x,x,x,300000001,x,x,x,x,j\xC3\xBCrgen@example.edu\r\n",
       "\"User Id\",\"WebCT DPC\"\r\n\"j\xC3\xBCrgen\",\"100.0\"\r\n", ""},
      {"latin-1", "09,A,x,x,x,x,x,x,300000001,x,x,x,x,j\xFCrgen@example.edu\r\n",
       "\"User Id\",\"WebCT DPC\"\r\n\"j\xFCrgen\",\"100.0\"\r\n", ""},
  };
  for (const auto& c : cases) {
    // Every sheet must be in the list; the ones the case leaves out have no user name.
    QByteArray list = c.classList;
    // Ids missing from a case get an empty user name. Empty is not bad, so such students are
    // neither written nor named.
    for (const char* id : {"1000 0002", "300000001", "400000004", "BL?000003"})
      if (!list.contains(id)) list += QByteArray("09,A,x,x,x,x,x,x,") + id + ",x,x,x,x,\r\n";
    const WebCTRun r = run(list);
    EXPECT_EQ(r.file, QString::fromLatin1(c.file)) << c.name;
    EXPECT_EQ(r.badNames, c.badNames) << c.name;
  }
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
}

// A leading '=' or '@', a double quote or a control character makes a name bad. A leading sign is
// accepted only for a bare sign or a number ("-5.5" passes, "-x" and "+1a" do not). Characters
// such as '|' later in a name are not checked.
TEST(ClassListUserName, BadNamesBeginAsFormulasOrHoldControls) {
  const std::pair<const char*, bool> cases[] = {
      {"ann", false},  {"o'neil-2", false}, {"", false},
      {"=1+1", true},  {"+cmd", true},      {"-2", false},
      {"+1", false},   {"-5.5", false},     {"-", false},
      {"+", false},    {"-x", true},        {"+1a", true},
      {"q\"r", true},  {"@SUM(A1)", true},  {"\tann", true},
      {"\rann", true}, {"an\x01n", true},   {"cmd|' /C calc'!A0", false}};
  for (const auto& [name, bad] : cases) EXPECT_EQ(IsBadUserName(QString::fromLatin1(name)), bad) << name;
}

// Entries are stored from index 1, with the count raised first. For a repeated id the first entry
// wins. A missing '@' or a leading one gives an empty name, "d@e@f" gives "d", and ids match
// exactly, spaces included.
TEST(ClassListUserName, FirstEntryUpToTheAtSign) {
  ClassList list;
  const std::pair<const char*, const char*> entries[] = {
      {"111", "ann@x.org"}, {"222", "@x.org"}, {"333", "plain"}, {"111", "other@x.org"}, {" 44 ", "d@e@f"}};
  for (const auto& [id, email] : entries) {
    ++list.ClassListCount;
    list.ClassListIds[size_t(list.ClassListCount)] = id;
    list.ClassListEmails[size_t(list.ClassListCount)] = email;
  }
  const std::pair<const char*, const char*> cases[] = {{"111", "ann"}, {"222", ""}, {"333", ""},
                                                       {" 44 ", "d"},  {"44", ""},  {"999", ""}};
  for (const auto& [id, name] : cases) EXPECT_EQ(classListUserName(list, id), name) << id;
}

}  // namespace
