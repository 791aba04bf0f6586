/*
 * Tests the startup and shutdown of the exam program's main window against a fake set of ports:
 * settings store, prompter and desktop. Each test builds an ExamWorkspace, runs Form1Initialize
 * then Form1Load (through start), and usually Form1Activate, which loads the DAT file named on the
 * command line. The tests check the recent-DAT list and its menu items, the saved working folder,
 * the default captions and options, and the settings written as they change. They also cover how
 * Form1Unload and Form1UnloadWithoutQuestions end a session: the "Save First ?" question, the
 * deleted work file and the settings left in the store.
 */
#include "mainwindow/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "exam/sheetrecord.h"
#include "exam/workfile.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// gtest calls this overload when it prints a QString in a failure message, so mismatched values
// show quoted and passed through transcriptEscape.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << transcriptEscape(s).toStdString() << '"';
}

namespace {

// Builds one fixed-width sheet line: the number, "|001:000* [", the serial, then "ABCDE" four
// times (20 letters), padded with spaces to 205 characters.
QString sheet(const QString& sn, const QString& serial) {
  return (sn + "|001:000* [" + serial + "]" + QString("ABCDE").repeated(4)).leftJustified(205, ' ');
}

class StartupTest : public TempFolderTest {
 protected:
  // HOME is pointed at work/home, so the tests that fall back to the home folder can compare
  // against a known path; the old value is restored in TearDown.
  void SetUp() override {
    TempFolderTest::SetUp();
    home = work + "/home";
    QDir().mkpath(home);
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    ws.ports = fp.ports();
    // The views hook records the view number the code asks for, so OpeningARecentEntry can see it
    // reset to 0.
    ws.hooks.views = [this](int v) { ws.main.view = v; };
  }
  void TearDown() override {
    qputenv("HOME", m_oldHome);
    TempFolderTest::TearDown();
  }

  // A small DAT file: the key and two sheets.
  QString writeDat(const QString& path) {
    // The parent folder is created first because callers pass nested paths such as work/exams/mid
    // term.dat.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    const QStringList lines = {sheet("999999999", "0000"), sheet("123456789", "0001"),
                               sheet("223456789", "0002")};
    // Each line goes out as 205 characters plus CRLF, 207 bytes, in Latin-1.
    f.write((lines.join("\r\n") + "\r\n").toLatin1());
    // Returns the absolute path because the recent list stores full paths and the tests compare
    // against them.
    return QFileInfo(path).absoluteFilePath();
  }
  // Form1Initialize must run before Form1Load; work/program stands as the program folder, which
  // fixes the expected help file path.
  void start(const QString& commandLine = QString()) {
    Form1Initialize(ws);
    Form1Load(ws, commandLine, work + "/program");
  }
  QStringList recent() const {
    QStringList l;
    // RecentDat is indexed from 1, so entries run from 1 to RecentDatCount and slot 0 is never
    // read.
    for (int i = 1; i <= ws.main.RecentDatCount; ++i) l << ws.main.RecentDat[size_t(i)];
    return l;
  }
  // Seeds the list directly, without touching the settings store or the menu items.
  void setRecent(const QStringList& l) {
    ws.main.RecentDatCount = int(l.size());
    for (int i = 0; i < l.size(); ++i) ws.main.RecentDat[size_t(i + 1)] = l[i];
  }
  QString setting(const QString& section, const QString& key) { return fp.settings.get(section, key); }

  FakePorts fp;
  ExamWorkspace ws;
  QString home;

 private:
  QByteArray m_oldHome;
};

TEST_F(StartupTest, CommandLineGivesTheDatPath) {
  struct Case {
    QString arg, path;
  } cases[] = {
      {"/data/exam 1.dat", "/data/exam 1.dat"},
      {"\"/data/exam 1.dat\"", "/data/exam 1.dat"},
      {"exam.dat", "exam.dat"},
      // A quote anywhere costs the first and last character.
      {"/data/ex\"am.dat", "data/ex\"am.da"},
  };
  for (const Case& c : cases) EXPECT_EQ(DatPathFromCommandLine(c.arg), c.path) << c.arg.toStdString();

  // The surrounding spaces are trimmed from StartupArg but its quotes are kept; only DatPath loses
  // the quotes.
  start("   \"" + work + "/x.dat\"  ");
  EXPECT_EQ(ws.common.StartupArg, "\"" + work + "/x.dat\"");
  EXPECT_EQ(ws.common.DatPath, work + "/x.dat");
}

TEST_F(StartupTest, EmptyCommandLineLoadsNothing) {
  start("   ");
  EXPECT_TRUE(ws.common.StartupArg.isEmpty());
  EXPECT_TRUE(ws.common.DatPath.isEmpty());
  Form1Activate(ws);
  // With no file, SheetCount keeps its starting value of -1, nothing is listed or asked, and
  // dash00 stays hidden because the list is empty.
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_EQ(ws.main.RecentDatCount, 0);
  EXPECT_TRUE(fp.prompter.transcript.isEmpty());
  EXPECT_FALSE(ws.menus.find("dash00")->visible);
}

TEST_F(StartupTest, FirstActivationLoadsTheFileOnce) {
  const QString dat = writeDat(work + "/exams/mid term.dat");
  start("\"" + dat + "\"");
  Form1Activate(ws);
  // The file holds three lines, but the key line is not counted as a sheet, so the count is 2.
  EXPECT_EQ(ws.sheets.SheetCount, 2);
  EXPECT_EQ(recent(), QStringList{dat});
  EXPECT_TRUE(ws.menus.checked("LastUsedDAT_1"));
  EXPECT_TRUE(ws.menus.find("dash00")->visible);
  EXPECT_EQ(currentFolder(), work + "/exams");
  // The program's current folder follows the file, while the process working directory, read
  // through /proc/self/cwd, does not.
  EXPECT_NE(QFileInfo("/proc/self/cwd").symLinkTarget(), work + "/exams");
  // A second activation adds no prompts, which shows the command-line file is loaded only once.
  const int prompts = int(fp.prompter.transcript.size());
  Form1Activate(ws);
  EXPECT_EQ(int(fp.prompter.transcript.size()), prompts);
}

TEST_F(StartupTest, UnreadableCommandLineFileStillEntersTheList) {
  QDir().mkpath(work + "/gone");
  start(work + "/gone/missing.dat");
  Form1Activate(ws);
  // The missing file still raises a message, enters the list and moves the current folder to its
  // own folder.
  EXPECT_FALSE(fp.prompter.messages.isEmpty());
  EXPECT_EQ(recent(), QStringList{work + "/gone/missing.dat"});
  EXPECT_EQ(currentFolder(), work + "/gone");
}

TEST_F(StartupTest, BareCommandLineNameKeepsTheFolder) {
  writeDat(work + "/bare.dat");
  // The bare name is resolved against the current folder, which is work here.
  start("bare.dat");
  Form1Activate(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 2);
  // The list keeps the full path, which still names the file after the
  // current folder moves.
  EXPECT_EQ(recent(), QStringList{work + "/bare.dat"});
  EXPECT_EQ(currentFolder(), work);
}

TEST_F(StartupTest, RecentListExchangesAndShifts) {
  struct Case {
    QStringList before;
    QString opened;
    QStringList after;
  } cases[] = {
      {{"/r/A", "/r/B", "/r/C"}, "/r/B", {"/r/B", "/r/A", "/r/C"}},
      {{"/r/A", "/r/B", "/r/C"}, "/r/C", {"/r/C", "/r/B", "/r/A"}},
      {{"/r/A", "/r/B", "/r/C"}, "/r/D", {"/r/D", "/r/A", "/r/B"}},
      {{"/r/A", "/r/B", "/r/C"}, "/r/A", {"/r/A", "/r/B", "/r/C"}},
      {{"/r/A", "/r/B"}, "/r/C", {"/r/C", "/r/A", "/r/B"}},
      {{}, "/r/A", {"/r/A"}},
      // Letter case counts.
      {{"/x/a.dat"}, "/x/A.dat", {"/x/A.dat", "/x/a.dat"}},
      // A file that has no name yet is not listed.
      {{"/r/A"}, "NewDAT", {"/r/A"}},
      {{"/r/A"}, "", {"/r/A"}},
      // A name relative to the current folder enters as its full path.
      {{"/r/A"}, "x.dat", {QDir::current().absoluteFilePath("x.dat"), "/r/A"}},
  };
  // Worked case: with A,B,C opening C exchanges it with slot 1, giving C,B,A rather than a shift;
  // a new D shifts the list down and C falls off the third slot.
  for (const Case& c : cases) {
    ExamWorkspace w;
    // Feeds the starting list backwards, because each UpdateMenu puts its file first, so the first
    // entry ends on top.
    for (qsizetype i = c.before.size(); i-- > 0;) UpdateMenu(w, c.before[i], "DAT");
    UpdateMenu(w, c.opened, "DAT");
    QStringList got;
    for (int i = 1; i <= w.main.RecentDatCount; ++i) got << w.main.RecentDat[size_t(i)];
    EXPECT_EQ(got, c.after) << c.before.join(",").toStdString() << " + " << c.opened.toStdString();
    // There are three LastUsedDAT items; each is visible only when its slot is filled, and then
    // its caption is that slot's path.
    for (int i = 1; i <= 3; ++i) {
      const MenuItemModel* m = w.menus.find(QString("LastUsedDAT_%1").arg(i));
      ASSERT_TRUE(m);
      const bool shown = i <= c.after.size();
      EXPECT_EQ(m->visible, shown);
      if (shown) {
        EXPECT_EQ(m->caption, c.after[i - 1]);
      }
    }
  }
  ExamWorkspace w;
  // A kind other than "DAT" leaves the DAT list and its menu items alone.
  UpdateMenu(w, "A", "OPT");
  EXPECT_EQ(w.main.RecentDatCount, 0);
  // The recent-DAT items stay as the menu table starts them.
  EXPECT_FALSE(w.menus.find("LastUsedDAT_1")->visible);
  EXPECT_EQ(w.menus.find("LastUsedDAT_1")->caption, "");
}

TEST_F(StartupTest, SavedWorkingFolderRules) {
  QDir().mkpath(work + "/saved");
  QDir().mkpath(work + "/a:lower");
  QDir().mkpath(work + "/A:upper");
  struct Case {
    QString saved, expected;
  } cases[] = {
      {work + "/saved", work + "/saved"},     {work + "/A:upper", home},        {"A:\\exams", home},
      {work + "/a:lower", work + "/a:lower"}, {work + "/no such folder", home},
  };
  for (const Case& c : cases) {
    enterFolder(work);
    fp.settings.set("LastUsedPath", "1", c.saved);
    ExamWorkspace w;
    w.ports = fp.ports();
    Form1Initialize(w);
    EXPECT_EQ(currentFolder(), c.expected) << c.saved.toStdString();
  }
  // With no saved value at all, Form1Initialize leaves the current folder where it is.
  enterFolder(work);
  fp.settings.values.clear();
  Form1Initialize(ws);
  EXPECT_EQ(currentFolder(), work);
}

TEST_F(StartupTest, DefaultsAndStartCaptions) {
  start();
  // The template is 25 characters plus 180 spaces, 205 in all, the same width as the lines sheet()
  // builds; WorkRecordLength is two more than that.
  EXPECT_EQ(ws.current.BlankSheetTemplate, "         |   :   * [9999]" + QString(180, ' '));
  EXPECT_EQ(ws.current.WorkRecordLength, 207);
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_EQ(ws.common.WindowCaption, "Vantorim");
  EXPECT_EQ(ws.main.controls.Command2[0].caption, "Browse\r\nForward");
  EXPECT_EQ(ws.main.controls.Command2[1].caption, "Browse\r\n  Back");
  EXPECT_EQ(ws.main.controls.Command2[2].caption, "Find Next\r\n ERROR");
  EXPECT_EQ(ws.main.Command2ToolTip, "Supports Click, Ctrl+Click, Alt+Click, Shift+Click, Shift+Ctrl+Click");
  EXPECT_EQ(ws.analysis.Label4[5].caption, QString(63, ' '));
  EXPECT_EQ(ws.analysis.Label4[6].caption, QString(63, ' '));
  EXPECT_EQ(ws.common.HelpFile, work + "/program/help/index.html");
  EXPECT_EQ(ws.options.SectionCodeMin, 1);
  EXPECT_EQ(ws.options.SectionCodeMax, 999);
  EXPECT_EQ(ws.options.DiscriminationSplit, 50);
  EXPECT_FLOAT_EQ(ws.options.ZLimit, 4.7f);
  const auto& shade = ws.common.MatchShadeColors;
  const int expected[6][3] = {{1, 1, 1},     {128, 128, 128}, {192, 192, 192},
                              {0, 128, 128}, {0, 255, 255},   {255, 0, 0}};
  // MatchShadeColors is indexed from 1, so expected[0] is compared with shade[1].
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(shade[size_t(i + 1)].r, expected[i][0]);
    EXPECT_EQ(shade[size_t(i + 1)].g, expected[i][1]);
    EXPECT_EQ(shade[size_t(i + 1)].b, expected[i][2]);
  }
  EXPECT_EQ(ws.menus.find("SendMail_3")->caption, "From Address: " + ws.common.DefaultFromAddress);
  EXPECT_EQ(ws.menus.find("SendMail_5")->caption, "SMTP Requires Authentication: No");
  EXPECT_TRUE(ws.common.StatsStale);
  EXPECT_FALSE(ws.common.DatModified);
}

TEST_F(StartupTest, LoadReadsTheRecentList) {
  // The stored keys carry a leading space, " 1" and " 2".
  fp.settings.set("LastUsedDAT", " 1", "/x/one.dat");
  fp.settings.set("LastUsedDAT", " 2", "/x/two.dat");
  start();
  EXPECT_EQ(recent(), (QStringList{"/x/one.dat", "/x/two.dat"}));
  EXPECT_TRUE(ws.menus.find("LastUsedDAT_2")->visible);
  EXPECT_FALSE(ws.menus.find("LastUsedDAT_3")->visible);
  EXPECT_TRUE(ws.menus.find("dash00")->visible);
  EXPECT_FALSE(ws.menus.checked("LastUsedDAT_1"));

  // A gap in the stored keys does not leave an empty entry in the list.
  fp.settings.values.clear();
  fp.settings.set("LastUsedDAT", " 2", "/x/two.dat");
  ExamWorkspace w;
  w.ports = fp.ports();
  Form1Initialize(w);
  // Form1Load reads the list: the lone " 2" entry is packed into slot 1, and the count is 1.
  Form1Load(w, QString(), work);
  EXPECT_EQ(w.main.RecentDatCount, 1);
  EXPECT_EQ(w.main.RecentDat[1], "/x/two.dat");
}

TEST_F(StartupTest, ShutdownWritesTheListAndDeletesTheWorkFile) {
  const QString dat = writeDat(work + "/exam.dat");
  start(dat);
  Form1Activate(ws);
  const QString workFile = ws.current.WorkFilePath;
  ASSERT_TRUE(QFileInfo::exists(workFile));
  enterFolder(work);
  EXPECT_TRUE(Form1Unload(ws));
  EXPECT_EQ(setting("LastUsedDAT", " 1"), dat);
  // The fake store joins section and key with \x1f; only as many entries are written as the list
  // holds.
  EXPECT_FALSE(fp.settings.values.contains("LastUsedDAT\x1f 2"));
  EXPECT_EQ(setting("LastUsedPath", "1"), work);
  EXPECT_FALSE(QFileInfo::exists(workFile));
  EXPECT_TRUE(ws.common.Unloading);
  // The second close request of the same shutdown goes straight through.
  fp.settings.values.clear();
  EXPECT_TRUE(Form1Unload(ws));
  EXPECT_TRUE(fp.settings.values.isEmpty());
}

TEST_F(StartupTest, StartRemovesWorkFilesLeftByEndedRunsAndKeepsHeldOnes) {
  for (const char* name : {"/vantx001.tmp", "/vantx002.tmp", "/vantxk3j9a0b2c1.tmp"}) {
    QFile f(temp + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // held must stay alive until the check below, so its file is still held while start cleans up.
  WorkFile held;  // as another running program holds its own
  ASSERT_TRUE(held.create(temp + "/vantx004.tmp", 207));
  start(writeDat(work + "/exam.dat"));
  // Leftover vantx*.tmp files go at start, whatever their names, but a held one stays.
  EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{"vantx004.tmp"});
  // The freed first number is used again.
  Form1Activate(ws);
  EXPECT_EQ(ws.current.WorkFilePath, temp + "/vantx001.tmp");
}

TEST_F(StartupTest, ShutdownOfAModifiedFile) {
  const QString dat = writeDat(work + "/exam.dat");
  start(dat);
  Form1Activate(ws);
  const QString workFile = ws.current.WorkFilePath;
  ws.common.DatModified = true;
  // What the load stored as it changed is not the close's.
  fp.settings.values.clear();

  // With a modified file and a Cancel answer, Form1Unload returns false, writes nothing, keeps the
  // work file and leaves Unloading false.
  fp.prompter.answer(vbCancel);
  EXPECT_FALSE(Form1Unload(ws));
  EXPECT_TRUE(fp.settings.values.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(workFile));
  EXPECT_FALSE(ws.common.Unloading);
  EXPECT_TRUE(fp.prompter.transcript.last().startsWith(
      "MSGBOX style=35 title=\"DAT File Modifications Will be Lost\" text=\"Save First ?\""));

  // Yes with a save whose dialog is cancelled keeps the program running.
  ws.common.DatPath = "NewDAT";
  fp.prompter.answer(vbYes);
  fp.prompter.fileCancel();
  EXPECT_FALSE(Form1Unload(ws));
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_TRUE(QFileInfo::exists(workFile));
  EXPECT_TRUE(fp.settings.values.isEmpty());

  // No closes without saving, and the list and work file are handled as in a normal shutdown.
  fp.prompter.answer(vbNo);
  EXPECT_TRUE(Form1Unload(ws));
  EXPECT_EQ(setting("LastUsedDAT", " 1"), dat);
  EXPECT_FALSE(QFileInfo::exists(workFile));
  EXPECT_TRUE(fp.prompter.allAnswersUsed());
}

// A session that ends without the shutdown road keeps what changed: each
// setting is in the store as soon as it changes.
TEST_F(StartupTest, SettingsGoToTheStoreAsTheyChange) {
  const QString a = writeDat(work + "/a/a.dat");
  const QString b = writeDat(work + "/b/b.dat");
  start();
  // Each UpdateMenu writes the list straight away: after b, b is " 1" and a has moved to " 2".
  UpdateMenu(ws, a, "DAT");
  EXPECT_EQ(setting("LastUsedDAT", " 1"), a);
  UpdateMenu(ws, b, "DAT");
  EXPECT_EQ(setting("LastUsedDAT", " 1"), b);
  EXPECT_EQ(setting("LastUsedDAT", " 2"), a);

  // The working folder, whoever moved it, goes with the next command's end;
  // a write that fails is tried again then.
  enterFolder(work + "/a");
  // A failed write leaves LastUsedPath unchanged, and the next StoreChangedSettings writes it.
  fp.settings.failWrites = true;
  StoreChangedSettings(ws);
  EXPECT_NE(setting("LastUsedPath", "1"), work + "/a");
  fp.settings.failWrites = false;
  StoreChangedSettings(ws);
  EXPECT_EQ(setting("LastUsedPath", "1"), work + "/a");
  // Nothing unchanged is written again.
  fp.settings.values.clear();
  // With nothing changed since the last store, no key is written.
  StoreChangedSettings(ws);
  EXPECT_TRUE(fp.settings.values.isEmpty());
}

// The end of a session by a signal: no question, the settings written, the
// work file gone and the modified DAT file as it was on disk.
TEST_F(StartupTest, UnloadWithoutQuestionsNeverSaves) {
  const QString dat = writeDat(work + "/exam.dat");
  QFile original(dat);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The bytes before the session are kept, to show the modified DAT file is never saved.
  const QByteArray before = original.readAll();
  original.close();
  start(dat);
  Form1Activate(ws);
  const QString workFile = ws.current.WorkFilePath;
  ws.common.DatModified = true;
  fp.settings.values.clear();
  fp.prompter.transcript.clear();
  enterFolder(work);
  // No prompt is made even though DatModified is true; the settings are still written and the work
  // file is deleted.
  Form1UnloadWithoutQuestions(ws);
  EXPECT_TRUE(fp.prompter.transcript.isEmpty());
  EXPECT_EQ(setting("LastUsedDAT", " 1"), dat);
  EXPECT_EQ(setting("LastUsedPath", "1"), work);
  EXPECT_FALSE(QFileInfo::exists(workFile));
  EXPECT_TRUE(ws.common.Unloading);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
}

TEST_F(StartupTest, WorkFileGoesEvenWhenSettingsCannotBeWritten) {
  start(writeDat(work + "/exam.dat"));
  Form1Activate(ws);
  const QString workFile = ws.current.WorkFilePath;
  fp.settings.failWrites = true;
  // Failing settings writes do not stop the close: the work file is deleted and WorkFilePath is
  // cleared.
  EXPECT_TRUE(Form1Unload(ws));
  EXPECT_FALSE(QFileInfo::exists(workFile));
  EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
}

TEST_F(StartupTest, OpeningARecentEntry) {
  const QString a = writeDat(work + "/a/a.dat");
  const QString b = writeDat(work + "/b/b.dat");
  start();
  // The list is seeded without touching the store; updating with a, which is already first, leaves
  // it in place.
  setRecent({a, work + "/gone.dat", b});
  UpdateMenu(ws, a, "DAT");

  // A missing entry gives a "File Not Found" message, and the list order and loaded sheets stay as
  // they were.
  LastUsedDAT_Click(ws, 2);
  EXPECT_EQ(fp.prompter.transcript.last(),
            "MSGBOX style=48 title=\"File Not Found\" text=\"" + work + "/gone.dat\" -> 1");
  EXPECT_EQ(recent(), (QStringList{a, work + "/gone.dat", b}));
  EXPECT_EQ(ws.sheets.SheetCount, -1);

  ws.main.view = 1;
  // Opening slot 3 sets the view back to 0, loads b and exchanges it with slot 1, giving b,
  // gone.dat, a.
  LastUsedDAT_Click(ws, 3);
  EXPECT_EQ(ws.main.view, 0);
  EXPECT_EQ(ws.sheets.SheetCount, 2);
  EXPECT_EQ(ws.common.DatPath, b);
  EXPECT_EQ(recent(), (QStringList{b, work + "/gone.dat", a}));
  EXPECT_TRUE(ws.menus.checked("LastUsedDAT_1"));
  EXPECT_EQ(currentFolder(), work + "/b");
  EXPECT_FALSE(ws.common.SaveCancelled);

  // A modified file asks first; Cancel keeps everything.
  ws.common.DatModified = true;
  fp.prompter.answer(vbCancel);
  LastUsedDAT_Click(ws, 3);
  EXPECT_EQ(ws.common.DatPath, b);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(recent(), (QStringList{b, work + "/gone.dat", a}));
}

}  // namespace

// The manual's first page: help/ beside the program in the build tree,
// share/vantorim/help/ beside an installed bin/; the build tree's place
// when neither holds it, and when both do.
TEST_F(StartupTest, HelpFileIsTheManualBesideTheProgramOrInstalled) {
  struct Case {
    bool beside, installed;
    const char* expected;
  };
  // Only the installed copy alone gives share/vantorim/help; the other three cases all give the
  // build-tree help folder beside bin.
  const Case cases[] = {{false, false, "/usr/bin/help/index.html"},
                        {false, true, "/usr/share/vantorim/help/index.html"},
                        {true, false, "/usr/bin/help/index.html"},
                        {true, true, "/usr/bin/help/index.html"}};
  for (const Case& c : cases) {
    const QString root = work + "/root";
    // The root is removed each time so that pages from an earlier case do not count.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/usr/bin");
    for (const auto& [present, folder] :
         {std::pair{c.beside, "/usr/bin/help"}, std::pair{c.installed, "/usr/share/vantorim/help"}}) {
      if (!present) continue;
      QDir().mkpath(root + folder);
      QFile page(root + folder + "/index.html");
      ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    ExamWorkspace w;
    w.ports = fp.ports();
    // Form1Load alone sets HelpFile here, with root/usr/bin as the program folder.
    Form1Load(w, QString(), root + "/usr/bin");
    EXPECT_EQ(w.common.HelpFile, root + c.expected) << c.beside << c.installed;
  }
}
