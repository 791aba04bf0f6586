/*
 * Tests the message helpers that show boxes through the workspace's prompter port, and the path
 * check that refuses network paths and URLs with one fixed box. It also tests the progress frame
 * shown by PleaseWait, the date and current folder helpers, the subset test and title suffix with
 * the print warning that depends on them, and the temporary folder and exclusive file creation.
 * Every test runs in a fresh temporary folder, with the workspace's ports pointed at fakes whose
 * prompter records each box as one transcript line.
 */
#include "common/messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/tempfiles.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

// The ports are assigned after the base SetUp, so every helper under test talks to these fakes.
class MessagesTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
  }
  FakePorts fakes;
  ExamWorkspace ws;
};

// The one box that isUNCpath shows: style 0 and the OK answer, 1; CR LF and tabs appear escaped in
// the transcript.
const QString kRefusal = QStringLiteral(
    "MSGBOX style=0 title=\"Vantorim\" text=\"Use Drive Letter Mapping instead of UNC Network Path File "
    "Specifications\\r\\n\\t\\tRequest Not Completed\" -> 1");

// Both boxes use style 48, the exclamation icon, and FileNotFound sets MsgStyle back to 48 even
// after it was set to 0.
TEST_F(MessagesTest, StandardBoxesAndTheirStyle) {
  GeneralMessage(ws, "Done\r\nall");
  ws.common.MsgStyle = 0;
  FileNotFound(ws, "/x/y.dat");
  EXPECT_EQ(ws.common.MsgStyle, 48);
  EXPECT_EQ(fakes.prompter.transcript,
            QStringList({"MSGBOX style=48 title=\"Vantorim\" text=\"Done\\r\\nall\" -> 1",
                         "MSGBOX style=48 title=\"File Not Found\" text=\"/x/y.dat\" -> 1"}));
}

// By these cases, a prefix before "://" is refused only when it starts with a letter and holds
// only letters, digits, plus, minus or dots; a digit first, a space, an underscore, a slash or an
// empty prefix lets the path pass without a box.
TEST_F(MessagesTest, UsablePathsPassQuietly) {
  for (const char* p :
       {"/home/me/exam.dat", "exam.dat", "C:/exams/a.dat", "./a.dat", "/a//b.dat", "dir\\x.dat", "1x://a.dat",
        "a b://a.dat", "/x/y://a.dat", "a_b://c.dat", "://a.dat"}) {
    EXPECT_FALSE(isUNCpath(ws, QString::fromLatin1(p))) << p;
  }
  EXPECT_TRUE(fakes.prompter.transcript.isEmpty());
}

// An empty path is refused as well; each refusal shows the box once and leaves MsgStyle at 0.
TEST_F(MessagesTest, NetworkPathsAndUrlsAreRefused) {
  for (const char* p : {"", "//server/share/a.dat", "\\\\server\\share\\a.dat", "smb://server/a.dat",
                        "file:///home/me/a.dat", "x-y.z+1://h/a.dat", "Z://a.dat"}) {
    fakes.prompter.transcript.clear();
    ws.common.MsgStyle = 48;
    EXPECT_TRUE(isUNCpath(ws, QString::fromLatin1(p))) << p;
    EXPECT_EQ(fakes.prompter.transcript, QStringList({kRefusal})) << p;
    EXPECT_EQ(ws.common.MsgStyle, 0);
  }
}

// Without a prompter, the refusal still returns true and a subset print warning returns vbCancel,
// since no one can answer it.
TEST_F(MessagesTest, NoPrompterStillRefusesAndCancels) {
  ws.ports.prompter = nullptr;
  EXPECT_TRUE(isUNCpath(ws, "//server/a.dat"));
  GeneralMessage(ws, "x");
  ws.options.Mapping = 2;
  ws.subset.allCodesSelected = false;
  EXPECT_EQ(PrintWarning(ws), vbCancel);
}

// Records the busy cursor state on top of what RecordingProgress already records.
class CursorProgress : public RecordingProgress {
 public:
  void setBusyCursor(bool b) override { busy = b; }
  bool busy = false;
};

// A maximum of 0 or below gives the range 0 to 9999 with the value at 0; hiding the frame also
// clears the busy cursor.
TEST_F(MessagesTest, PleaseWaitShowsAndHidesTheFrame) {
  CursorProgress progress;
  ws.ports.progress = &progress;
  PleaseWait(ws, "Loading...", true, 0, 2500);
  EXPECT_TRUE(progress.visible);
  EXPECT_TRUE(progress.busy);
  EXPECT_EQ(progress.caption, "Loading...");
  EXPECT_EQ(progress.max, 2500);
  for (int maximum : {0, -1}) {
    PleaseWait(ws, "Marking...", true, 0, maximum);
    EXPECT_EQ(progress.min, 0);
    EXPECT_EQ(progress.max, 9999);
    EXPECT_EQ(progress.value, 0);
  }
  PleaseWait(ws, "", false, 0, 0);
  EXPECT_FALSE(progress.visible);
  EXPECT_FALSE(progress.busy);

  ws.ports.progress = nullptr;
  PleaseWait(ws, "x", true, 0, 10);  // no frame: nothing to do, no crash
}

// The fixed date shows that MyDate takes its day from the workspace rather than the system clock.
// CurrentDirectory ends in a slash and starts in the test's work folder.
TEST_F(MessagesTest, DateAndCurrentFolder) {
  EXPECT_EQ(MyDate(ws), "2024/03/05");
  EXPECT_EQ(CurrentDirectory(), work + "/");
  ASSERT_TRUE(enterFolder("/"));
  EXPECT_EQ(CurrentDirectory(), "/");
}

// The "NewDAT" name, which is not a path, and a path in a missing folder both leave the current
// folder where it was; only the missing folder counts as a failure.
TEST_F(MessagesTest, SetCurrentDirFollowsTheDatFile) {
  ASSERT_TRUE(QDir(work).mkpath("exams"));
  ws.common.DatPath = work + "/exams/a.dat";
  EXPECT_TRUE(SetCurrentDir(ws));
  EXPECT_EQ(currentFolder(), work + "/exams");

  ws.common.DatPath = "NewDAT";
  EXPECT_TRUE(SetCurrentDir(ws));
  EXPECT_EQ(currentFolder(), work + "/exams");

  ws.common.DatPath = work + "/missing/a.dat";
  EXPECT_FALSE(SetCurrentDir(ws));
  EXPECT_EQ(currentFolder(), work + "/exams");
}

// One row of the subset table: option values, combo index, filter code and the expected title
// suffix.
struct SubsetCase {
  int sectionCodes, combo2Index, mapping;
  bool allCodes;
  int examCode;
  const char* suffix;  // empty: no subset
};

// By these rows, the section part needs SectionCodes 2 and a combo index above 0, since index 0 is
// the whole range. The code part needs Mapping above 1 and not every code selected, and it is
// written as three digits, so 0 gives 000. The stale text shows that the suffix is overwritten
// rather than appended.
TEST_F(MessagesTest, SubsetTestAndTitleSuffix) {
  ws.subset.Combo2.items = {"001-999", "003", "005"};
  const SubsetCase cases[] = {
      {1, 1, 1, false, 222, ""},  // range off; mapping off ignores Option1
      {2, 0, 1, true, 0, ""},     // whole range selected
      {2, 1, 1, true, 0, " (sect-003)"},
      {1, 0, 2, false, 222, " (code-222)"},
      {2, 1, 3, false, 222, " (sect-003 code-222)"},
      {1, 0, 5, false, 0, " (code-000)"},
      {1, 0, 2, true, 222, ""},
  };
  for (const auto& c : cases) {
    ws.options.SectionCodes = c.sectionCodes;
    ws.subset.Combo2.index = c.combo2Index;
    ws.options.Mapping = c.mapping;
    ws.subset.allCodesSelected = c.allCodes;
    ws.subset.ExamCodeFilter = c.examCode;
    QString s = "stale";
    TitleSubsetSuffix(ws, s);
    EXPECT_EQ(s, QString::fromLatin1(c.suffix));
    EXPECT_EQ(isDatSubSetted(ws), !s.isEmpty()) << c.suffix;
  }
}

// With no subset the answer is vbOK and nothing is asked. With a subset, style 33, OK/Cancel plus
// the question icon, is shown and the scripted answer is returned.
TEST_F(MessagesTest, PrintWarningAsksOnlyForASubset) {
  EXPECT_EQ(PrintWarning(ws), vbOK);
  EXPECT_TRUE(fakes.prompter.transcript.isEmpty());

  ws.options.SectionCodes = 2;
  ws.subset.Combo2.items = {"001-999", "003"};
  ws.subset.Combo2.index = 1;
  fakes.prompter.answer(vbOK);
  fakes.prompter.answer(vbCancel);
  EXPECT_EQ(PrintWarning(ws), vbOK);
  EXPECT_EQ(PrintWarning(ws), vbCancel);
  EXPECT_EQ(ws.common.MsgStyle, 33);
  EXPECT_EQ(
      fakes.prompter.transcript.value(1),
      "MSGBOX style=33 title=\"Vantorim\" text=\"Content will be restricted to current Exam Code and/or "
      "Section Code selections...PROCEED?\" -> 2");
}

class TempFilesTest : public TempFolderTest {};

// A trailing slash is removed and a relative TEMP is resolved against the current folder. A TEMP
// naming no folder, or no TEMP at all, falls back to a per-user folder under the system temporary
// folder, named by the effective user id.
TEST_F(TempFilesTest, TempFolderComesFromTheEnvironmentWhenItExists) {
  EXPECT_EQ(TempFolder(), temp);
  qputenv("TEMP", (temp + "/").toLocal8Bit());
  EXPECT_EQ(TempFolder(), temp);
  // A relative TEMP is fixed to an absolute folder at once.
  ASSERT_TRUE(QDir(work).mkpath("rel"));
  qputenv("TEMP", "rel");
  EXPECT_EQ(TempFolder(), work + "/rel");
  // Without a TEMP that names a folder: this user's own folder.
  const QString own = QDir::cleanPath(QDir::tempPath()) + "/vantorim-" + QString::number(::geteuid());
  qputenv("TEMP", (temp + "/missing").toLocal8Bit());
  EXPECT_EQ(TempFolder(), own);
  qunsetenv("TEMP");
  EXPECT_EQ(TempFolder(), own);
}

// The new file is writable by its owner and gives no read or write rights to group or others.
TEST_F(TempFilesTest, CreateExclusiveMakesAPrivateNewFile) {
  QFile f;
  const QString path = temp + "/vantx001.tmp";
  ASSERT_TRUE(createExclusive(f, path));
  EXPECT_TRUE(f.isOpen());
  EXPECT_EQ(f.write("abc"), 3);
  f.close();
  EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);

  // An existing file is never reused or truncated.
  QFile again;
  EXPECT_FALSE(createExclusive(again, path));
  QFile check(path);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), "abc");
}

// The dangling link is refused rather than followed, so its target is never created.
TEST_F(TempFilesTest, CreateExclusiveRefusesALink) {
  const QString target = work + "/victim.txt";
  const QString link = temp + "/vantx002.tmp";
  ASSERT_TRUE(QFile::link(target, link));  // dangling: the target does not exist yet
  QFile f;
  EXPECT_FALSE(createExclusive(f, link));
  EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
