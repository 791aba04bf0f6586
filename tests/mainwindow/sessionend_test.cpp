#include "mainwindow/sessionend.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "exam/datfiles.h"
#include "exam/sheetrecord.h"
#include "mainwindow/startup.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

QString sheet(const QString& sn, const QString& serial) {
  return (sn + "|001:000* [" + serial + "]" + QString("ABCDE").repeated(4)).leftJustified(205, ' ');
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// An ended session keeps the unsaved sheets; the next start offers them.
class SessionEndTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    dat = work + "/exam.dat";
    QFile f(dat);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    original =
        (QStringList{sheet("999999999", "0000"), sheet("123456789", "0001"), sheet("223456789", "0002")}.join(
             "\r\n") +
         "\r\n")
            .toLatin1();
    f.write(original);
  }
  // A fresh window on the command line's file, as the program starts. Each
  // message box that closes activates the window again, as on a desktop.
  void startOn(ExamWorkspace& ws, FakePorts& fp) {
    ws.ports = fp.ports();
    ws.hooks.views = [&ws](int v) { ws.main.view = v; };
    fp.prompter.onLine = [&ws, busy = false](const QString& line) mutable {
      if (busy || !line.startsWith("MSGBOX")) return;
      busy = true;
      Form1Activate(ws);
      busy = false;
    };
    Form1Initialize(ws);
    Form1Load(ws, dat, work);
  }
  QStringList kept() const { return QDir(RecoveryFolder()).entryList({"recovered-*.dat"}, QDir::Files); }
  QString dat;
  QByteArray original;
};

TEST_F(SessionEndTest, UnsavedSheetsAreKeptOwnerOnlyAsASaveWritesThemAndOfferedAtTheNextStart) {
  EXPECT_EQ(RecoveryFolder(), QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/vantorim");
  QByteArray saved;
  {
    FakePorts fp;
    ExamWorkspace ws;
    startOn(ws, fp);
    Form1Activate(ws);
    ASSERT_EQ(ws.sheets.SheetCount, 2);
    // An unsaved flag; what Save As would write of it is the reference.
    ws.sheets.FlagsInUse = true;
    ws.sheets.SheetFlags[1] = 1;
    fp.prompter.file(work + "/reference.dat");
    SaveDATfile(ws, 2);
    saved = bytesOf(work + "/reference.dat");
    ASSERT_FALSE(saved.isEmpty());
    ws.common.DatPath = dat;
    ws.common.DatModified = true;
    fp.prompter.transcript.clear();
    Form1UnloadWithoutQuestions(ws);
    EXPECT_TRUE(fp.prompter.transcript.isEmpty());
  }
  ASSERT_EQ(kept().size(), 1);
  const QString path = RecoveryFolder() + "/" + kept()[0];
  EXPECT_EQ(bytesOf(path), saved);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(RecoveryFolder()), 0700u);
  EXPECT_EQ(bytesOf(dat), original);  // the DAT file itself is never written unasked

  // No: the command line's file opens and the sheets stay kept, start after start.
  for (int run = 0; run < 2; ++run) {
    FakePorts fp;
    ExamWorkspace ws;
    startOn(ws, fp);
    fp.prompter.answer(vbNo);
    Form1Activate(ws);
    ASSERT_FALSE(fp.prompter.messages.isEmpty());
    const QString offer = fp.prompter.messages[0];
    EXPECT_TRUE(offer.startsWith("Unsaved Sheets Recovered\r\n\r\nThe sheets of " + dat + "\r\n"))
        << offer.toStdString();
    EXPECT_TRUE(offer.contains(QFileInfo(path).lastModified().toString("yyyy/MM/dd hh:mm")));
    EXPECT_TRUE(offer.contains(path));
    EXPECT_EQ(ws.common.DatPath, dat);
    EXPECT_FALSE(ws.common.DatModified);
    EXPECT_EQ(ws.sheets.SheetFlags[1], 0);
    EXPECT_EQ(kept().size(), 1);
    Form1UnloadWithoutQuestions(ws);  // nothing unsaved: nothing more is kept
    EXPECT_EQ(kept().size(), 1);
  }

  // Yes: the kept sheets open as a modified file without a name; the
  // command line's file stays closed, also while the load's message closes,
  // and the recovery file goes.
  FakePorts fp;
  ExamWorkspace ws;
  startOn(ws, fp);
  fp.prompter.answer(vbYes);
  Form1Activate(ws);
  ASSERT_EQ(fp.prompter.messages.size(), 2) << fp.prompter.transcript.join("\n").toStdString();
  EXPECT_TRUE(fp.prompter.messages[0].startsWith("Unsaved Sheets Recovered"));
  EXPECT_EQ(ws.sheets.SheetCount, 2);
  EXPECT_EQ(ws.sheets.SheetFlags[1], 1);
  EXPECT_EQ(ws.common.DatPath, "NewDAT");
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(kept().isEmpty());
  EXPECT_TRUE(QDir(RecoveryFolder()).entryList(QDir::Files).isEmpty());
  // Saved, they are the bytes that were kept but for one change: the
  // file never had custom weights, which the options block stores as 0 ("no
  // weight yet"), and the block's reader reads a weight of 0 as 1. Sheets,
  // flags, key and every other option come back byte for byte.
  fp.prompter.file(work + "/again.dat");
  SaveDATfile(ws, 1);
  const QByteArray weights = "Question Weights\r\nTrue\r\nFalse\r\n";
  QByteArray expected = saved;
  ASSERT_TRUE(expected.contains(weights + QByteArray(" 0 \r\n").repeated(180)));
  expected.replace(weights + QByteArray(" 0 \r\n").repeated(180),
                   weights + QByteArray(" 1 \r\n").repeated(180));
  EXPECT_EQ(bytesOf(work + "/again.dat"), expected);
  EXPECT_EQ(bytesOf(dat), original);
}

// Kept sheets that no longer load: the load says so, the command line's file
// opens as it would have, and nothing kept is removed.
TEST_F(SessionEndTest, KeptSheetsThatDoNotLoadLeaveTheCommandLinesFileToOpen) {
  ASSERT_TRUE(QDir().mkpath(RecoveryFolder()));
  const QString path = RecoveryFolder() + "/recovered-20240305-093000-1.dat";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not sheets\r\n");
  }
  FakePorts fp;
  ExamWorkspace ws;
  startOn(ws, fp);
  fp.prompter.answer(vbYes);
  Form1Activate(ws);
  ASSERT_GE(fp.prompter.messages.size(), 3) << fp.prompter.transcript.join("\n").toStdString();
  EXPECT_TRUE(fp.prompter.messages[0].contains("a new file that was never saved"));
  EXPECT_TRUE(fp.prompter.messages[1].startsWith("Fatal DAT File Load Error"))
      << fp.prompter.messages[1].toStdString();
  EXPECT_EQ(ws.common.DatPath, dat);
  EXPECT_EQ(ws.sheets.SheetCount, 2);
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_EQ(kept(), QStringList{"recovered-20240305-093000-1.dat"});
  EXPECT_EQ(bytesOf(path), "not sheets\r\n");
}

// Nothing unsaved, or edits the user chose not to save when the window
// closed: nothing is kept.
TEST_F(SessionEndTest, NothingUnsavedOrLetGoKeepsNothing) {
  for (const bool edited : {false, true}) {
    FakePorts fp;
    ExamWorkspace ws;
    startOn(ws, fp);
    Form1Activate(ws);
    if (edited) {
      ws.common.DatModified = true;
      fp.prompter.answer(vbNo);  // Save First ?
      ASSERT_TRUE(Form1Unload(ws));
      EXPECT_TRUE(fp.prompter.messages.last().contains("Save First ?"));
    } else {
      Form1UnloadWithoutQuestions(ws);
    }
    EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(RecoveryFolder())) << edited;
    EXPECT_EQ(bytesOf(dat), original);
  }
}

}  // namespace
