// Two machines on one share: a private sshd on loopback and two sshfs
// mounts of one folder stand for them. What one saves through its mount,
// the other's save sees, though its mount's caches still show the old size
// and time; a file nobody else changed raises no question. Saving at once,
// neither takes the other's save in progress for a leftover.

#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

#include "common/durablefile.h"
#include "exam/datfiles.h"
#include "exam/datloader.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/privatesshd.h"
#include "support/tempfolder.h"

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The exit status of child process `pid`; -1 when it did not exit.
int exitStatusOf(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a child that stands for a machine exits with when it cannot be one.
constexpr int kNoMachine = 3;

// A durable save of `bytes` to `path` in a child process with process ids
// of its own, as on a machine where none of this machine's processes run.
// Its exit status: 0 saved, 1 failed, kNoMachine.
int saveInOwnProcessIds(const QString& path, const QByteArray& bytes) {
  const pid_t outer = ::fork();
  if (outer == 0) {
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(kNoMachine);
    const pid_t inner = ::fork();
    if (inner == 0) {
      DurableFile file(path);
      ::_exit(file.open() && file.write(bytes) && file.commit() ? 0 : 1);
    }
    ::_exit(inner < 0 ? kNoMachine : exitStatusOf(inner));
  }
  return outer < 0 ? kNoMachine : exitStatusOf(outer);
}

class SharedSaveTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (!QFileInfo::exists("/dev/fuse")) GTEST_SKIP() << "no FUSE (/dev/fuse) for the sshfs mounts";
    const QString base = QDir(work).absoluteFilePath("..");
    share = base + "/share";
    mountA = base + "/a";
    mountB = base + "/b";
    for (const QString& d : {share, mountA, mountB}) ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(sshd.prepare(base));
    QString why;
    if (!sshd.start(why)) GTEST_SKIP() << why.toStdString();
    for (const QString& mount : {mountA, mountB}) {
      QString said;
      ASSERT_TRUE(sshd.mount(share, mount, sshd.port(), said))
          << said.toStdString() << sshd.output().toStdString();
    }
    wire(a, fakeA);
    wire(b, fakeB);
  }
  void TearDown() override {
    QDir::setCurrent(work);
    // The mounts go before the folders they stand in.
    sshd.stop();
    TempFolderTest::TearDown();
  }
  void wire(ExamWorkspace& w, FakePorts& f) {
    w.ports = f.ports();
    w.hooks.Combo1Click = [&w] {
      const int k = w.sheets.Combo1[0].index;
      if (k < 0) return;
      UnLoadSheet(w);
      w.current.CurrentRecordNo = w.sheets.SheetOrder[size_t(k)];
      w.workFile.readRecord(w.current.CurrentRecordNo, w.current.CurrentRecord);
    };
    w.hooks.UpdateMenu = [](const QString&, const QString&) {};
    w.hooks.views = [&w](int i) { w.main.view = i; };
    initOptionsMenus(w);
    RebuildBlankSheetTemplate(w);
    OPTreset(w);
    w.common.DatModified = false;
  }
  void open(ExamWorkspace& w, FakePorts& f, const QString& path) {
    f.prompter.file(path);
    OpenDAT(w);
    ASSERT_EQ(w.sheets.SheetCount, 5);
    f.prompter.messages.clear();
  }
  // A's save (a question is answered Cancel); whether it asked.
  bool saveAsks() {
    fakeA.prompter.messages.clear();
    a.common.DatModified = true;
    SaveDATfile(a, 1);
    return !fakeA.prompter.messages.isEmpty() &&
           fakeA.prompter.messages.first().contains("was changed by another window or user");
  }

  QString share, mountA, mountB;
  PrivateSshd sshd;
  FakePorts fakeA, fakeB;
  ExamWorkspace a, b;
};

TEST_F(SharedSaveTest, ColleaguesSaveThroughTheOtherMountIsNeverReplacedUnasked) {
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/dat_small.dat", share + "/exam.dat"));
  const QString atA = mountA + "/exam.dat", atB = mountB + "/exam.dat";

  // Nobody else wrote: no question, on the first save nor the next.
  open(a, fakeA, atA);
  EXPECT_FALSE(saveAsks());
  EXPECT_FALSE(a.common.SaveCancelled);
  EXPECT_FALSE(saveAsks());

  // B deletes a sheet and saves through its own mount.
  open(b, fakeB, atB);
  DeleteSheet(b);
  SaveDATfile(b, 1);
  ASSERT_FALSE(b.common.SaveCancelled);
  const QByteArray theirs = readFile(share + "/exam.dat");

  // A saves at once, and again five seconds later: asked both times, B's work kept.
  EXPECT_TRUE(saveAsks());
  EXPECT_TRUE(a.common.SaveCancelled);
  QThread::sleep(5);
  EXPECT_TRUE(saveAsks());
  EXPECT_EQ(readFile(share + "/exam.dat"), theirs);

  // Bytes added at the end, all that was there kept: A's cached size ends before them.
  fakeA.prompter.answer(vbYes);
  a.common.DatModified = true;
  SaveDATfile(a, 1);
  ASSERT_FALSE(a.common.SaveCancelled);
  {
    QFile f(atB);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("appended by B\r\n");
  }
  EXPECT_TRUE(saveAsks());
  EXPECT_TRUE(readFile(share + "/exam.dat").endsWith("appended by B\r\n"));
}

// Machine B saves through its mount, held between its write and its rename
// while machine A saves beside it through the other: A's sweep leaves B's
// temporary, whose process A does not run, and both saves hold.
TEST_F(SharedSaveTest, TwoMachinesSavingAtOnceKeepEachOthersSaveInProgress) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the second machine its own host name";
  const QByteArray ofB = "B's sheets\r\n", ofA = "A's sheets\r\n";
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t b = ::fork();
  ASSERT_GE(b, 0);
  if (b == 0) {
    const char name[] = "second-machine";
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(name, sizeof name - 1) != 0) ::_exit(kNoMachine);
    DurableFile file(mountB + "/b.dat");
    const bool written = file.open() && file.write(ofB);
    char c = written ? 'w' : 'x';
    if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(1);
    const bool saved = written && file.commit();
    if (!saved) std::fprintf(stderr, "B: %s\n", qPrintable(file.failureDetail()));
    ::_exit(saved ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  const bool bWrote = ::read(ready[0], &c, 1) == 1 && c == 'w';
  const QStringList during = QDir(share).entryList({".vt*"}, QDir::Files | QDir::Hidden);
  const int a = bWrote ? saveInOwnProcessIds(mountA + "/a.dat", ofA) : 1;
  // B waits for the word only once it has written; closing the pipe ends its wait in any case.
  c = 'g';
  if (bWrote) {
    EXPECT_EQ(::write(go[1], &c, 1), 1);
  }
  ::close(go[1]);
  const int bSaved = exitStatusOf(b);
  ::close(ready[0]);
  if (bSaved == kNoMachine || a == kNoMachine)
    GTEST_SKIP() << "cannot give a child its own host name or process ids";
  ASSERT_TRUE(bWrote);
  EXPECT_EQ(during.size(), 1) << during.join(' ').toStdString();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(bSaved, 0);
  EXPECT_EQ(readFile(share + "/b.dat"), ofB);
  EXPECT_EQ(readFile(share + "/a.dat"), ofA);
  EXPECT_TRUE(QDir(share).entryList({".vt*"}, QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
