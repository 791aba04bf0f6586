/*
 * Tests the HTML export that HTMLcreate writes from an exam workspace: marks or answers, either as
 * one composite page or as a folder of per-student pages plus a retrieval page. Each test fills a
 * work file with sheet records through the PostIt fixture and scripts the fake prompter with a
 * file name and a yes/no answer to the statistics question. It then runs HTMLcreate and compares
 * the written lines, the prompter transcript and the progress fake. The process's own fsync,
 * fdatasync and syncfs are interposed here to count syncs and to fail a file-system sync on
 * demand. Some tests also read pages back through Python readers or a headless browser, to check
 * that data stays text and that blocks do not nest.
 */
#include "reports/postit.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <atomic>
#include <cerrno>

#include "analysis/analysispass.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/views.h"
#include "reports/keylistings.h"
#include "support/browser.h"
#include "support/fakes.h"
#include "support/pyreaders.h"
#include "support/tempfolder.h"

// gtest calls this to print QString values in failure messages; the quotes keep leading and
// trailing spaces visible.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

// The process's syncs, counted on their way to the system; a sync of a
// whole file system can be made to fail.
namespace {
// The interposed functions only ever increment these counters, so tests compare values read before
// and after a run, and counts from earlier tests do not matter.
std::atomic<int> gFileSyncs{0}, gFileSystemSyncs{0};
// While set, syncfs fails with EIO without reaching the system; the test that sets it must clear
// it again.
std::atomic<bool> gFileSystemSyncFails{false};
template <typename F>
F nextDefinition(const char* name) {
  // RTLD_NEXT finds the next definition of the symbol after this object in lookup order, which is
  // the C library's own function, so each wrapper can pass the call on after counting it.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace
// Defined with C linkage in the test executable, these definitions take the place of the C
// library's for dynamically resolved calls made anywhere in the process, including inside the code
// under test.
extern "C" int fsync(int fd) {
  ++gFileSyncs;
  // The static local makes the symbol lookup happen once, on the first call, with thread-safe
  // initialization.
  static const auto real = nextDefinition<int (*)(int)>("fsync");
  return real(fd);
}
extern "C" int fdatasync(int fd) {
  ++gFileSyncs;
  static const auto real = nextDefinition<int (*)(int)>("fdatasync");
  return real(fd);
}
extern "C" int syncfs(int fd) noexcept {
  // The call is counted before the failure check, so a forced failure still shows up in
  // gFileSystemSyncs.
  ++gFileSystemSyncs;
  if (gFileSystemSyncFails) {
    // The code under test reports this errno as text; AFolderThatCannotBeMadeDurableSaysSo expects
    // strerror(EIO) in the message box.
    errno = EIO;
    return -1;
  }
  static const auto real = nextDefinition<int (*)(int)>("syncfs");
  return real(fd);
}

namespace {

// This is the exact last line of every composite page, for both marks and answers; the folder
// pages end with other footers, which are checked inline.
const QString kFoot = "<p><font color=#000000><font size=3><I>Vantorim 2024/03/05</I></font></body></html>";

// Builds a record on the blank standard template: the number at column 1, "001" at column 11, the
// exam code "000" at column 15, and the answers from column 26 on, so question q sits at column
// 25+q.
QString sheetText(const QString& sn, const QString& answers) {
  QString s = BlankSheetTemplateFor(SheetFormat::Standard);
  setCol(s, 1, sn);
  setCol(s, 11, "001");
  setCol(s, 15, "000");
  setCol(s, 26, answers);
  return s;
}

QString readAll(const QString& path) {
  QFile f(path);
  // "<missing>" makes a comparison against a file that was never written fail with visible text
  // rather than an empty string.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  // Latin-1 maps each byte to one character, so the bytes of a page are compared exactly as they
  // were written.
  return QString::fromLatin1(f.readAll());
}

QStringList lines(const QString& path) {
  // Pages end their lines with CRLF. The final CRLF leaves an empty last element, which is
  // dropped: "a\r\nb\r\n" gives {"a", "b"}.
  QStringList l = readAll(path).split("\r\n");
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

// One composite marks entry in its expected form; the page writes no closing </td>.
QString cell(const QString& entry) {
  return "<td><font color=#0000FF><pre>" + entry + "</pre></font>";
}

// Each test gets a fresh workspace wired to fake ports, with temp holding the work files and work
// receiving the pages.
class PostIt : public TempFolderTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first because it provides the folders. The ports are copied before
    // installViewHooks so that the hooks see the fakes.
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
    installViewHooks(ws);
    // Statistics are drawn through the real DisplayExamStats on this workspace, so the statistics
    // table on the pages comes from real computation.
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    // A title is switched on because a run without one stops with a message, as
    // GuardsEndQuietlyOrWithTheirOwnMessage shows.
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = "Midterm";
  }

  // Students as (number, answers) on the key ABCDE, in work-file order.
  void load(const std::vector<std::pair<QString, QString>>& students) {
    // 207 is the record length used for standard sheets; the extended format in the large browser
    // test uses 927.
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
    int i = 0;
    for (const auto& [sn, answers] : students) {
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, sheetText(sn, answers)));
      // Work-file position i maps to record i+1, so the sheet order is the load order.
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
      ++i;
    }
    ws.sheets.SheetCount = i;
    // The key carries exam code "000" like every student sheet. CalcPerfect runs only after the
    // key and the question count are set, and StatsStale forces the statistics to be computed
    // again for the new data.
    ws.keys.AnswerKeys[1] = sheetText("999999999", "ABCDE");
    ws.options.QuestionCount = 5;
    CalcPerfect(ws);
    ws.common.StatsStale = true;
  }

  // With the key ABCDE the marks are: ABCDE 100.0, ABCDA 80.0, ABCAA 60.0, ABAAA 40.0, AAAAA 20.0
  // (only question 1 right), BBBBB 20.0 (only question 2 right), and the blank sheet 0.0. The
  // blank sheet is loaded first, yet composite pages list it last, ordered by number.
  void loadSeven() {
    load({{"100000007", "     "},
          {"100000001", "ABCDE"},
          {"100000002", "ABCDA"},
          {"100000003", "ABCAA"},
          {"100000004", "ABAAA"},
          {"100000005", "AAAAA"},
          {"100000006", "BBBBB"}});
  }

  // Reproduces one line of the fake prompter's transcript. Only the text is escaped. The
  // two-argument arg fills %2 and %3 in one step, and answer defaults to 1 for plain message
  // boxes.
  QString msgLine(const QString& text, int style, const QString& title, int answer = 1) {
    return QString("MSGBOX style=%1 title=\"%2\" text=\"%3\" -> %4")
        .arg(style)
        .arg(title, transcriptEscape(text))
        .arg(answer);
  }

  // Whether headless Chromium starts here, tried on a page of its own.
  bool browserStarts(QString& why) {
    // The probe page goes into work so that it shares the folder conditions of the real pages. If
    // the probe cannot be written, the method returns false without setting why.
    QFile probe(work + "/probe.htm");
    if (!probe.open(QIODevice::WriteOnly)) return false;
    probe.write("<html><body><h2>probe<br></body></html>");
    probe.close();
    // dumpDom fills why when the browser cannot produce a DOM.
    return browser::dumpDom(probe.fileName(), &why).has_value();
  }

  FakePorts fakes;
  ExamWorkspace ws;
};

TEST_F(PostIt, CompositeMarksRowsOfFive) {
  // Seven students at five per row make one full row and one row of two. The header cell is
  // written once on the table line and four more times, one per column.
  loadSeven();
  fakes.prompter.file(work + "/Marks.htm");
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItMarks, PostItComposite);
  const QString head = "<td><b>Student # Mark</b>";
  EXPECT_EQ(lines(work + "/Marks.htm"),
            (QStringList{"<html><body bgcolor=#FFFFFF><center>",
                         "<h2>Midterm<br><p>",
                         "<table border=all cols=5 width=100%><colw col=1-5 width=1.0><tr>" + head,
                         head,
                         head,
                         head,
                         head,
                         "</tr>",
                         "<tr>",
                         cell("100000001 100.0"),
                         cell("100000002 80.0"),
                         cell("100000003 60.0"),
                         cell("100000004 40.0"),
                         cell("100000005 20.0"),
                         "</tr>",
                         "<tr>",
                         cell("100000006 20.0"),
                         cell("100000007 0.0"),
                         "</tr></table>",
                         kFoot}));
  EXPECT_EQ(ws.common.HtmlPath, work + "/Marks.htm");
  EXPECT_EQ(ws.main.view, 1);
  EXPECT_EQ(fakes.prompter.transcript.last(),
            msgLine("Include Exam Summary Statistics?", vbYesNo, "Vantorim", vbNo));
  EXPECT_EQ(fakes.progress.caption, "HTML Write...");
  // The progress value ends at 7, one step per student written, and the bar is hidden once the run
  // finishes.
  EXPECT_EQ(fakes.progress.value, 7);
  EXPECT_FALSE(fakes.progress.visible);
}

TEST_F(PostIt, CompositeMarksFullRowsAndStatistics) {
  std::vector<std::pair<QString, QString>> ten;
  // The numbers run from 200000000 to 200000009, and all ten sheets are perfect.
  for (int i = 0; i < 10; ++i) ten.push_back({QString("20000000%1").arg(i), "ABCDE"});
  load(ten);
  fakes.prompter.file(work + "/ten.htm");
  // A yes answer puts the statistics table first, from index 2 to the "</table><p>" at index 17,
  // with N of 10.
  fakes.prompter.answer(vbYes);
  HTMLcreate(ws, PostItMarks, PostItComposite);
  const QStringList l = lines(work + "/ten.htm");
  ASSERT_GE(l.size(), 5);
  // Ten entries fill exactly two rows, so the expected ending has the last row's "</tr>" followed
  // by a separate "</tr></table>".
  EXPECT_EQ(l.mid(l.size() - 4), (QStringList{cell("200000009 100.0"), "</tr>", "</tr></table>", kFoot}));
  EXPECT_EQ(l[2], "<table border=all cols=1 width=50%>");
  EXPECT_EQ(l[10], "<tr><td align=center><b>N of Statistic: 10</b></tr>");
  EXPECT_EQ(l[17], "</table><p>");
}

TEST_F(PostIt, FolderOfMarksPages) {
  // A replaced number, and one number on two sheets: each sheet keeps a
  // page of its own and the box counts the files written.
  load({{"BL?000012", "ABCDE"}, {"200000002", "AAAAA"}, {"200000002", "ABCDA"}});
  // A plain file named htmlfolder1 takes that name, so the run picks htmlfolder2 as the next free
  // one.
  QFile taken(work + "/htmlfolder1");
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  fakes.prompter.answer(vbYes);
  // The '?' in the first number is written as '0' in both the file name and the page. The
  // duplicate number keeps work-file order: the first sheet (AAAAA, 20.0) gets 200000002.htm and
  // the second (ABCDA, 80.0) gets the _2 name.
  HTMLcreate(ws, PostItMarks, PostItFolder);

  const QString folder = work + "/htmlfolder2";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{"200000002.htm", "200000002_2.htm", "BL0000012.htm", "retrieve.htm"}));
  EXPECT_EQ(fakes.prompter.transcript.last(),
            msgLine(" 4 Files Created in Folder\r\n" + work + "/htmlfolder2", 0, "HTML Creation"));

  // With the statistics answered yes, the retrieval page holds the title, a lookup script and
  // form, the statistics table from index 15, and its own footer at index 31.
  const QStringList r = lines(folder + "/retrieve.htm");
  ASSERT_EQ(r.size(), 32);
  EXPECT_EQ(
      r.mid(0, 15),
      (QStringList{
          "<html><body bgcolor=#FFFFFF><center>", "<h2>Midterm<br><p>", "<SCRIPT LANGUAGE=\"javascript\">",
          "function getstudent()", "{", "var s = document.forms[0].elements[0];",
          " if (s.value != null && s.value != \"\")", "  {self.location=s.value+\".htm\"}", "return false;",
          "}", "</SCRIPT>", "<form onSubmit=\"return getstudent();\">",
          "Student Number: <INPUT TYPE=text NAME=\"number\"><br><br>", "<INPUT TYPE=submit>", "</form>"}));
  EXPECT_EQ(r[15], "<table border=all cols=1 width=50%>");
  EXPECT_EQ(r[31], "<p><font size=3><I>Vantorim 2024/03/05</I></font></body></html>");

  EXPECT_EQ(lines(folder + "/BL0000012.htm"),
            (QStringList{"<html><body bgcolor=#FFFFFF><center>", "<h2>Midterm<br><p>",
                         "<table border=all cols=2 width=50%>", "<tr><td align=center><b>Student</b>",
                         "<td align=center><b>Mark</b>", "</tr>", "<tr>",
                         "<td align=center><font color=#0000FF>BL0000012 </font>",
                         "<td align=center><font color=#0000FF> 100.0</font>", "</tr>", "</table>",
                         "<p><font size=2><I>Vantorim 2024/03/05</I></font></body></html>"}));
  // Index 8 of a student page is the mark cell.
  EXPECT_EQ(lines(folder + "/200000002.htm")[8], "<td align=center><font color=#0000FF> 20.0</font>");
  EXPECT_EQ(lines(folder + "/200000002_2.htm")[8], "<td align=center><font color=#0000FF> 80.0</font>");
}

TEST_F(PostIt, NoStudentsStillWriteTheFrame) {
  // Even with zero sheets, the composite page keeps its header rows and its closing lines; mid(8)
  // skips the eight header lines.
  load({});
  fakes.prompter.file(work + "/empty.htm");
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItMarks, PostItComposite);
  EXPECT_EQ(lines(work + "/empty.htm").mid(8), (QStringList{"</tr></table>", kFoot}));

  fakes.prompter.answer(vbNo);
  // The answers folder with no students holds only the retrieval page, and the count in the
  // message box includes that page.
  HTMLcreate(ws, PostItAnswers, PostItFolder);
  EXPECT_EQ(QDir(work + "/htmlfolder1").entryList(QDir::Files), QStringList{"retrieve.htm"});
  EXPECT_EQ(fakes.prompter.transcript.last(),
            msgLine(" 1 Files Created in Folder\r\n" + work + "/htmlfolder1", 0, "HTML Creation"));
}

TEST_F(PostIt, NinetyNineFoldersRefuseAnother) {
  loadSeven();
  // With htmlfolder1 to htmlfolder99 all taken, the run refuses. The transcript holds only the
  // error, so the check comes before any question or write, and the existing folders stay empty.
  for (int n = 1; n <= 99; ++n) ASSERT_TRUE(QDir(work).mkdir(QString("htmlfolder%1").arg(n)));
  HTMLcreate(ws, PostItMarks, PostItFolder);
  EXPECT_EQ(fakes.prompter.transcript,
            QStringList{msgLine("No free folder name is left: htmlfolder1 to htmlfolder99 all exist", 0,
                                "HTML Creation Error")});
  EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{});
  EXPECT_TRUE(QDir(work + "/htmlfolder1").isEmpty());
}

TEST_F(PostIt, CompositeAnswersWithTheKeysOfEveryMappedCode) {
  loadSeven();
  // Mapping 2 with a custom map that reverses the five questions. The expected page then embeds
  // exactly the bytes that AnswerKeyTable(ws, -1, ...) produces, which include a key for code 111
  // and none for 222.
  ws.options.Mapping = 2;
  for (int q = 1; q <= 5; ++q) ws.options.CustomQuestionMap.at(q, 1) = QString::number(6 - q);
  fakes.prompter.file(work + "/answers.htm");
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItAnswers, PostItComposite);

  QByteArray keys;
  AnswerKeyTable(ws, -1, keys);
  ASSERT_TRUE(keys.contains("Answer Key for Exam Code 111<br>"));
  ASSERT_FALSE(keys.contains("Answer Key for Exam Code 222"));
  const QString text = readAll(work + "/answers.htm");
  const QString start = "<html><body bgcolor=#FFFFFF><center>\r\n<h2>Midterm<br><p>\r\n" +
                        QString::fromLatin1(keys) + "</center><font size=3>\r\n<pre><font color=#000000>\r\n";
  EXPECT_TRUE(text.startsWith(start));
  EXPECT_TRUE(text.endsWith("</pre>\r\n" + kFoot + "\r\n"));
  // One <pre> per student: seven in all. Masked numbers keep the last five digits, and 00001 comes
  // before 00007.
  EXPECT_EQ(text.count("<pre>"), 7);
  EXPECT_LT(text.indexOf("****00001"), text.indexOf("****00007"));
  // The marking buffer holds the last student's sheet.
  EXPECT_EQ(ws.current.CurrentRecord.left(9), "100000007");
  // NumCorrect is 0 because the last sheet marked is the blank one.
  EXPECT_EQ(ws.score.NumCorrect, 0);
}

// The score box on screen is drawn once for the whole run, showing the
// sheet marked last, whichever layout is written.
TEST_F(PostIt, AnswerPagesDrawTheScoreBoxOnceForTheLastSheet) {
  for (const int layout : {PostItComposite, PostItFolder}) {
    SCOPED_TRACE(layout);
    // Each pass removes the previous work file before loadSeven creates a new one.
    ws.workFile.remove();
    loadSeven();
    QStringList drawn;
    // The lambda records the number and score each time the run calls the hook, so the test can
    // count the draws.
    ws.hooks.StudentInfo = [&] {
      drawn << ws.current.CurrentRecord.left(9) + " " + QString::number(ws.score.NumCorrect);
    };
    if (layout == PostItComposite) fakes.prompter.file(work + "/answers.htm");
    fakes.prompter.answer(vbNo);
    HTMLcreate(ws, PostItAnswers, layout);
    // The run puts back the hook it found, which here is the test's lambda, so calling it once
    // more makes a second entry.
    EXPECT_EQ(drawn, QStringList{"100000007 0"});
    // The hook is the view's again afterwards.
    ws.hooks.StudentInfo();
    EXPECT_EQ(drawn.size(), 2);
  }
}

TEST_F(PostIt, FolderOfAnswerPages) {
  // For ABCDA against ABCDE: 4 correct and 1 incorrect, a raw score of 4.0 and a mark of 80.0%.
  // The number 300000001 is shown as ****00001.
  load({{"300000001", "ABCDA"}});
  fakes.prompter.answer(vbYes);
  HTMLcreate(ws, PostItAnswers, PostItFolder);
  const QStringList p = lines(work + "/htmlfolder1/300000001.htm");
  ASSERT_EQ(p.size(), 10);
  EXPECT_EQ(p[0], "<html><body bgcolor=#FFFFFF><center>");
  EXPECT_EQ(p[1], "<h2>Midterm<br></center><font size=3><p>");
  EXPECT_EQ(p[2], "<pre><font color=#000000>");
  EXPECT_EQ(p[3],
            "Student: ****00001  Exam Code: 000  Mark: 80.0%  Raw Score: 4.0  Correct:  4   Incorrect:  1 ");
  // The wrong fifth answer is set in a font colour of its own between the right ones.
  EXPECT_EQ(p[6], "00 <font color=#0000FF>ABCD<font color=#FF0000>A<font color=#0000FF>");
  EXPECT_EQ(p[8], "</pre>");
  EXPECT_EQ(p[9], "<p><font color=#000000><I>Vantorim 2024/03/05</I></html>");
  // Statistics and keys stand once, on the retrieval page.
  const QString r = readAll(work + "/htmlfolder1/retrieve.htm");
  EXPECT_TRUE(r.contains("<table border=all cols=1 width=50%>"));
  EXPECT_TRUE(r.contains("Answer Key for Exam Code 000<br>"));
  EXPECT_FALSE(r.contains("<pre>"));
  // The retrieval page carries the statistics and keys and no <pre> block; the student page
  // carries no table.
  EXPECT_FALSE(readAll(work + "/htmlfolder1/300000001.htm").contains("<table"));
}

TEST_F(PostIt, GuardsEndQuietlyOrWithTheirOwnMessage) {
  loadSeven();
  // Three refusals in a row. A cancelled save dialog ends silently. A network-share path brings
  // the drive-letter message. A missing title stops the folder run, which asks for no file first;
  // with the save prompt for the second run, this makes four transcript entries.
  fakes.prompter.fileCancel();
  HTMLcreate(ws, PostItMarks, PostItComposite);
  fakes.prompter.file("//server/share/x.htm");
  HTMLcreate(ws, PostItMarks, PostItComposite);
  ws.options.ExamTitle = false;
  HTMLcreate(ws, PostItAnswers, PostItFolder);
  ASSERT_EQ(fakes.prompter.transcript.size(), 4);
  EXPECT_TRUE(fakes.prompter.transcript[0].startsWith("FILE save"));
  EXPECT_TRUE(fakes.prompter.transcript[2].contains("Use Drive Letter Mapping"));
  EXPECT_TRUE(fakes.prompter.transcript[3].contains("Please use the Options Menu to first enter a Title"));
  // Nothing at all is written to work, and the view is left at 0.
  EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
  EXPECT_EQ(ws.main.view, 0);
}

TEST_F(PostIt, FailuresShowTheirTextAndKeepFinishedPages) {
  load({{"100000001", "ABCDE"}, {"100000002", "ABCDE"}});
  // A save path inside a folder that does not exist yields an error box after the FILE prompt.
  fakes.prompter.file(work + "/no-such-folder/x.htm");
  HTMLcreate(ws, PostItMarks, PostItComposite);
  ASSERT_EQ(fakes.prompter.transcript.size(), 2);
  EXPECT_TRUE(
      fakes.prompter.transcript[1].startsWith("MSGBOX style=0 title=\"HTML Creation Error\" text=\""));

  // The second page cannot be made (a folder stands at its name); the
  // retrieval page and the first stay.
  struct BlockingProgress : RecordingProgress {
    QString work;
    void setValue(int v) override {
      RecordingProgress::setValue(v);
      if (v == 1) QDir(work).mkpath("htmlfolder1/100000002.htm");
    }
  } progress;
  progress.work = work;
  ws.ports.progress = &progress;
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItMarks, PostItFolder);
  EXPECT_TRUE(fakes.prompter.transcript.last().startsWith("MSGBOX style=0 title=\"HTML Creation Error\""));
  EXPECT_EQ(QDir(work + "/htmlfolder1").entryList(QDir::Files, QDir::Name),
            (QStringList{"100000001.htm", "retrieve.htm"}));
  // The progress bar is hidden after a failure as well.
  EXPECT_FALSE(progress.visible);
}

// Every page of every kind, once with normal data and once with text that a
// browser would otherwise read as markup; the pages in their file order.
class PostItHostile : public PostIt {
 protected:
  // Writes a single sheet with the given title, number, code and answers against the key A<CDE.
  // For marks and then answers, it writes a composite page and then a folder. The pages are
  // returned in the order composite, then the folder's two files by name: the student page, then
  // retrieve.htm. That gives six pages, with index 3 for the answers composite, 4 for its student
  // page and 5 for its retrieval page.
  std::vector<pyreaders::HtmlPage> run(const QString& title, const QString& sn, const QString& code,
                                       const QString& answers, const QString& name) {
    ws.options.ExamTitleText = title;
    QString s = sheetText(sn, answers);
    setCol(s, 15, code);
    EXPECT_TRUE(ws.workFile.create(temp + "/" + name + ".tmp", 207));
    EXPECT_TRUE(ws.workFile.writeRecord(1, s));
    ws.sheets.SheetOrder[0] = 1;
    ws.sheets.SheetCount = 1;
    ws.keys.AnswerKeys[1] = sheetText("999999999", "A<CDE");
    ws.options.QuestionCount = 5;
    CalcPerfect(ws);
    ws.common.StatsStale = true;
    ws.main.view = 0;
    std::vector<pyreaders::HtmlPage> pages;
    for (int info : {PostItMarks, PostItAnswers}) {
      const QString composite = work + "/" + name + QString::number(info) + ".htm";
      fakes.prompter.file(composite);
      fakes.prompter.answer(vbYes);
      HTMLcreate(ws, info, PostItComposite);
      pages.push_back(pyreaders::htmlPage(composite));
      fakes.prompter.answer(vbYes);
      HTMLcreate(ws, info, PostItFolder);
      QDir folder(work);
      // Time with Reversed sorts oldest first, so the last entry is the folder this run just made.
      const QStringList folders = folder.entryList({"htmlfolder*"}, QDir::Dirs, QDir::Time | QDir::Reversed);
      folder.cd(folders.last());
      const QStringList files = folder.entryList(QDir::Files, QDir::Name);
      EXPECT_EQ(files.size(), 2) << files.join(' ').toStdString();
      for (const QString& f : files) pages.push_back(pyreaders::htmlPage(folder.filePath(f)));
    }
    return pages;
  }
};

TEST_F(PostItHostile, DataAndTitleShowAsTextInTheTagsOfANormalPage) {
  const auto normal = run("Midterm", "123456789", "001", "B<DEA", "normal");
  const QString title = "<script>document.title='INJECTED'</script><!--";
  const auto hostile = run(title, "12<b>&\"56", "&#1", "<<\"&>", "hostile");
  ASSERT_EQ(normal.size(), 6u);
  ASSERT_EQ(hostile.size(), normal.size());
  for (size_t i = 0; i < normal.size(); ++i) {
    ASSERT_TRUE(normal[i].read && hostile[i].read) << i;
    // Equal tag sequences show that the hostile strings added no elements, and the title found
    // verbatim in the text shows that it was written as escaped text.
    EXPECT_EQ(hostile[i].tags, normal[i].tags) << "page " << i;
    EXPECT_TRUE(hostile[i].text.contains(title)) << "page " << i;
  }
  // The marks pages name the student; the answers pages show the masked
  // number, the code, the answers and the key as written.
  EXPECT_TRUE(hostile[0].text.contains("12<b>&\"56 20.0"));
  EXPECT_TRUE(hostile[1].text.contains("12<b>&\"56 "));
  for (size_t i : {3u, 4u}) {
    // The masked number drops the first four of nine characters, so "12<b>&\"56" shows as
    // "****>&\"56".
    EXPECT_TRUE(hostile[i].text.contains("Student: ****>&\"56  Exam Code: &#1  ")) << i;
    EXPECT_TRUE(hostile[i].text.contains("00 <<\"&>")) << i;
  }
  // The key's second answer is '<', and it appears as text in the key's cell.
  for (size_t i : {3u, 5u}) EXPECT_TRUE(hostile[i].text.contains(" 2<1.0")) << i;  // the key's answer cell
}

TEST_F(PostIt, AFolderIsMadeDurableOnceNotPageByPage) {
  loadSeven();
  // The marks run makes htmlfolder1 and the answers run makes htmlfolder2. Each holds seven
  // student pages plus the retrieval page, and each run makes one file-system sync and at most one
  // file sync, however many pages it writes.
  for (int info : {PostItMarks, PostItAnswers}) {
    fakes.prompter.answer(vbNo);
    const int files = gFileSyncs, fileSystems = gFileSystemSyncs;
    HTMLcreate(ws, info, PostItFolder);
    EXPECT_EQ(gFileSystemSyncs - fileSystems, 1) << info;
    EXPECT_LE(gFileSyncs - files, 1) << info;  // the folder's own entries
    EXPECT_TRUE(fakes.prompter.transcript.last().contains(" 8 Files Created in Folder")) << info;
  }
  EXPECT_EQ(QDir(work + "/htmlfolder2").entryList(QDir::Files).size(), 8);
}

TEST_F(PostIt, AFolderThatCannotBeMadeDurableSaysSo) {
  loadSeven();
  fakes.prompter.answer(vbNo);
  // The flag is cleared straight after the run so that the following tests sync normally.
  gFileSystemSyncFails = true;
  HTMLcreate(ws, PostItMarks, PostItFolder);
  gFileSystemSyncFails = false;
  EXPECT_EQ(fakes.prompter.transcript.last(),
            msgLine(QString::fromLocal8Bit(std::strerror(EIO)), 0, "HTML Creation Error"));
  EXPECT_FALSE(fakes.progress.visible);
}

// The pages declare no charset: a real browser must show every character
// of the title whatever it assumes.
TEST_F(PostIt, ABrowserShowsTheTitleAsWritten) {
  QString why;
  // The test is skipped rather than failed where the headless browser cannot run, and the reason
  // is reported.
  if (!browserStarts(why)) GTEST_SKIP() << "Chromium cannot start here: " << why.toStdString();

  load({{"100000001", "ABCDA"}});
  // A title mixing non-ASCII letters, a character outside the BMP, markup, an ampersand, quotes
  // and entity-like text. The pages declare no charset, so the browser must still show all of it
  // exactly.
  const QString title =
      QString::fromUtf8("Pr\u00fcfung \u2013 Teil 2 <br> & \"\u00d1\" \u00eb \U0001F600 &#65;");
  ws.options.ExamTitleText = title;
  fakes.prompter.file(work + "/marks.htm");
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItMarks, PostItComposite);
  fakes.prompter.file(work + "/answers.htm");
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItAnswers, PostItComposite);
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItAnswers, PostItFolder);
  for (const char* name :
       {"marks.htm", "answers.htm", "htmlfolder1/retrieve.htm", "htmlfolder1/100000001.htm"}) {
    const QString page = QString::fromLatin1(name);
    const std::optional<QString> dom = browser::dumpDom(work + "/" + page, &why);
    ASSERT_TRUE(dom) << why.toStdString();
    EXPECT_EQ(browser::shownText(*dom, "<h2>", "<br>"), title) << name;
    if (page.contains("answers") || page.contains("retrieve")) {
      // Only the answers and retrieval pages carry the key heading, so only they are checked for
      // the code "000".
      EXPECT_EQ(browser::shownText(*dom, "Answer Key for Exam Code ", "<br>"), "000") << name;
    }
  }
}

// A composite answers page of a whole class, as Chromium builds it: every
// student's block stands in a <pre> element of its own (so in its monospace
// font) holding its result line, its rulers and its last answer row, and
// no block is nested inside the ones before it.
TEST_F(PostIt, ABrowserShowsEveryBlockOfALargeCompositePage) {
  QString why;
  if (!browserStarts(why)) GTEST_SKIP() << "Chromium cannot start here: " << why.toStdString();

  // For each <pre>: whether it holds the block's three kinds of line; and
  // the deepest nesting of the document.
  const QString reader = QStringLiteral(
      "import json, sys\n"
      "from html.parser import HTMLParser\n"
      "VOID = {'area','base','br','col','embed','hr','img','input','link','meta','source','track','wbr'}\n"
      "class P(HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(convert_charrefs=True)\n"
      "        self.stack = []; self.deepest = 0; self.pres = []; self.loose = 0\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag in VOID: return\n"
      "        self.stack.append(tag); self.deepest = max(self.deepest, len(self.stack))\n"
      "        if tag == 'pre': self.pres.append('')\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag in VOID: return\n"
      "        while self.stack and self.stack.pop() != tag: pass\n"
      "    def handle_data(self, data):\n"
      "        if 'pre' in self.stack: self.pres[-1] += data\n"
      "        elif 'Student:' in data: self.loose += 1\n"
      "p = P()\n"
      "with open(sys.argv[1], encoding='utf-8') as f: p.feed(f.read())\n"
      "print(json.dumps({'deepest': p.deepest, 'loose': p.loose, 'blocks': [\n"
      "    [t.count('Student: ****'), t.count(sys.argv[2]), t.count(sys.argv[3])] for t in p.pres]}))\n");

  // Each format has its question count, the ruler text its blocks contain and the text that begins
  // the last answer row.
  const struct {
    SheetFormat format;
    int questions;
    QString ruler, lastRow;
  } formats[] = {{SheetFormat::Standard, 120, "\n   1234567890", "\n90 "},
                 {SheetFormat::Extended, 45, " Que   ABCDEFGHIJKLMNOPQRST", "\n45-48  "}};
  // With 178 students, any nesting that grew with each block would show up in the depth check.
  const int students = 178;
  for (const auto& f : formats) {
    const bool standard = f.format == SheetFormat::Standard;
    ws.options.format = f.format;
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(f.format);
    const QString name = standard ? "standard" : "extended";
    ASSERT_TRUE(ws.workFile.create(temp + "/" + name + ".tmp", standard ? 207 : 927));
    // Answers right, wrong and blank in turn, so every colour is written.
    auto sheet = [&](const QString& sn, int shift) {
      QString s = BlankSheetTemplateFor(f.format);
      setCol(s, 1, sn);
      setCol(s, 11, "001");
      setCol(s, 15, "000");
      for (int q = 1; q <= f.questions; ++q) {
        // With shift 0, question 1 gives k=1 and letter 'A'+2='C', which matches the key. Shift 1
        // gives k=2, a blank. Shift 2 gives k=0 and letter 'B', a wrong answer. Students take
        // shift i%3, so the sheets are right, blank and wrong in turn.
        const int k = (q + shift) % 3;
        const QChar letter = k == 2 ? QChar(u' ') : QChar(u'A' + (q + k) % 5);
        // Standard sheets put the letter in column 25+q. Extended sheets put it inside the
        // question's 20-column field, at the offset (q+k)%5.
        setCol(s, standard ? 25 + q : 26 + 20 * (q - 1) + (q + k) % 5, letter);
      }
      return s;
    };
    for (int i = 0; i < students; ++i) {
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, sheet(QString::number(100000001 + i), i % 3)));
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.sheets.SheetCount = students;
    ws.keys.AnswerKeys[1] = sheet("999999999", 0);
    ws.options.QuestionCount = f.questions;
    CalcPerfect(ws);
    ws.common.StatsStale = true;
    fakes.prompter.file(work + "/" + name + ".htm");
    fakes.prompter.answer(vbYes);
    HTMLcreate(ws, PostItAnswers, PostItComposite);

    const std::optional<QString> dom = browser::dumpDom(work + "/" + name + ".htm", &why);
    ASSERT_TRUE(dom) << why.toStdString();
    QFile dumped(work + "/" + name + ".dom");
    ASSERT_TRUE(dumped.open(QIODevice::WriteOnly));
    // The DOM is saved to a file because the reader opens its first argument as a UTF-8 file.
    dumped.write(dom->toUtf8());
    dumped.close();
    QProcess p;
    p.start("/usr/bin/python3", {"-c", reader, dumped.fileName(), f.ruler, f.lastRow});
    // The reader is given up to 60 seconds; a non-zero exit shows its stderr in the failure.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject seen = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonArray blocks = seen.value("blocks").toArray();
    EXPECT_EQ(blocks.size(), students) << name.toStdString();
    int whole = 0;
    for (const auto& b : blocks)
      if (b.toArray() == QJsonArray{1, 1, 1}) ++whole;
    EXPECT_EQ(whole, students) << name.toStdString();
    EXPECT_EQ(seen.value("loose").toInt(), 0) << name.toStdString();
    // The depth must stay below 40; a block nested inside the one before would make it grow with
    // the student count.
    EXPECT_LT(seen.value("deepest").toInt(), 40) << name.toStdString();
  }
}

TEST_F(PostIt, PageNamesStayInsideTheFolderAndNeverCollide) {
  load({{"BL?/56789", "ABCDE"},
        {"BL?4 6789", "ABCDE"},
        {"BL?4 1111", "AAAAA"},
        {"retrieve", "ABCDE"},
        {"a\\b:c*d|", "ABCDE"}});
  fakes.prompter.answer(vbNo);
  HTMLcreate(ws, PostItMarks, PostItFolder);
  EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"htmlfolder1"});
  EXPECT_EQ(QDir(work + "/htmlfolder1").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
            (QStringList{"BL04.htm", "BL04_2.htm", "BL0_56789.htm", "a_b_c_d_.htm", "retrieve.htm",
                         "retrieve_2.htm"}));
  EXPECT_EQ(fakes.prompter.transcript.last(),
            msgLine(" 6 Files Created in Folder\r\n" + work + "/htmlfolder1", 0, "HTML Creation"));
  // retrieve.htm is still the retrieval page with its script, not the student named "retrieve".
  EXPECT_TRUE(readAll(work + "/htmlfolder1/retrieve.htm").contains("<SCRIPT"));
}

}  // namespace
