// Two machines on one share: a private sshd on loopback and two sshfs
// mounts of one folder stand for them. What one saves through its mount,
// the other's save sees, though its mount's caches still show the old size
// and time; a file nobody else changed raises no question.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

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

}  // namespace
