#include "exam/workfile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstring>

#include "support/tempfolder.h"

namespace {

class WorkFileTest : public TempFolderTest {
 protected:
  QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
};

TEST_F(WorkFileTest, RecordsHoldALittleEndianCountThenLatin1Bytes) {
  WorkFile wf;
  const QString path = temp + "/vantx001.tmp";
  ASSERT_TRUE(wf.create(path, 207));
  const QString one = QString("100000001|001:000* [0001]") + QString(180, 'A');
  QString three = QString(205, ' ');
  three[0] = QChar(0xE9);  // one byte per character, not UTF-8
  ASSERT_TRUE(wf.writeRecord(1, one));
  ASSERT_TRUE(wf.writeRecord(3, three));
  ASSERT_TRUE(wf.flush());

  const QByteArray b = bytesOf(path);
  ASSERT_EQ(b.size(), 3 * 207);
  EXPECT_EQ(quint8(b[0]), 205);
  EXPECT_EQ(quint8(b[1]), 0);
  EXPECT_EQ(b.mid(2, 205), one.toLatin1());
  EXPECT_EQ(quint8(b[414]), 205);
  EXPECT_EQ(quint8(b[416]), 0xE9);
  EXPECT_EQ(b.mid(207, 207), QByteArray(207, '\0'));  // the gap record

  EXPECT_EQ(wf.readRecord(1), one);
  EXPECT_EQ(wf.readRecord(3), three);
  EXPECT_EQ(wf.recordCount(), 3);

  // A rewrite touches only its own record.
  ASSERT_TRUE(wf.writeRecord(1, QString(205, 'Z')));
  EXPECT_EQ(wf.readRecord(1), QString(205, 'Z'));
  EXPECT_EQ(wf.readRecord(3), three);
}

// A record built in place: committed, it is the record writeRecord would
// write; a room not committed, or one that another call to the file came
// between, writes nothing.
TEST_F(WorkFileTest, RecordBuiltInItsRoomIsWrittenOnlyWhenCommitted) {
  WorkFile wf;
  ASSERT_TRUE(wf.create(temp + "/vantx003.tmp", 12));
  EXPECT_EQ(wf.commitRecord(3), false);  // no room handed out

  char* room = wf.recordRoom(1);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "abc", 3);
  ASSERT_TRUE(wf.commitRecord(3));

  room = wf.recordRoom(2);  // abandoned: the next room takes its place
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "KEY", 3);
  room = wf.recordRoom(2);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "de", 2);
  ASSERT_TRUE(wf.commitRecord(2));

  room = wf.recordRoom(3);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "zz", 2);
  EXPECT_EQ(wf.readRecord(1), "abc");  // a read between drops the room
  EXPECT_FALSE(wf.commitRecord(2));
  EXPECT_FALSE(wf.commitRecord(11));  // more than a record holds, and no room either

  room = wf.recordRoom(1);  // a rewrite of a record in the file goes straight through
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "XY", 2);
  ASSERT_TRUE(wf.commitRecord(2));
  ASSERT_TRUE(wf.flush());
  EXPECT_EQ(wf.recordCount(), 2);
  EXPECT_EQ(wf.readRecord(1), "XY");
  EXPECT_EQ(wf.readRecord(2), "de");
  EXPECT_EQ(bytesOf(temp + "/vantx003.tmp"),
            QByteArray("\x02\0XY\0\0\0\0\0\0\0\0\x02\0de\0\0\0\0\0\0\0\0", 24));
  room = wf.recordRoom(1);
  ASSERT_NE(room, nullptr);
  EXPECT_FALSE(wf.commitRecord(11));  // more than the record holds
  wf.close();
  EXPECT_EQ(wf.recordRoom(1), nullptr);
}

TEST_F(WorkFileTest, ExtendedRecordCountIsTwoBytes) {
  WorkFile wf;
  ASSERT_TRUE(wf.create(temp + "/vantx002.tmp", 927));
  const QString text(925, 'T');
  ASSERT_TRUE(wf.writeRecord(2, text));
  ASSERT_TRUE(wf.flush());
  const QByteArray b = bytesOf(temp + "/vantx002.tmp");
  ASSERT_EQ(b.size(), 2 * 927);
  EXPECT_EQ(quint8(b[927]), 925 & 0xFF);
  EXPECT_EQ(quint8(b[928]), 925 >> 8);
  EXPECT_EQ(wf.readRecord(2), text);
}

TEST_F(WorkFileTest, RefusesWhatDoesNotFitOrIsNotThere) {
  WorkFile wf;
  ASSERT_TRUE(wf.create(temp + "/w.tmp", 207));
  EXPECT_FALSE(wf.writeRecord(1, QString(206, 'A')));
  EXPECT_FALSE(wf.writeRecord(0, QString(205, 'A')));
  QString t = "x";
  EXPECT_FALSE(wf.readRecord(1, t));
  EXPECT_TRUE(t.isEmpty());
  ASSERT_TRUE(wf.writeRecord(1, QString(205, 'A')));
  EXPECT_FALSE(wf.readRecord(2, t));
  EXPECT_FALSE(wf.readRecord(-1, t));

  // A corrupt count is not read past its record.
  ASSERT_TRUE(wf.flush());
  QFile f(temp + "/w.tmp");
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.write("\xff\xff");
  f.close();
  EXPECT_FALSE(wf.readRecord(1, t));

  WorkFile closed;
  EXPECT_FALSE(closed.readRecord(1, t));
  EXPECT_FALSE(closed.writeRecord(1, "A"));
}

TEST_F(WorkFileTest, GatheredAppendsAreReadableAndRewritesReachTheFileAtOnce) {
  WorkFile wf;
  const QString path = temp + "/g.tmp";
  ASSERT_TRUE(wf.create(path, 207));
  for (int n = 1; n <= 600; ++n) ASSERT_TRUE(wf.writeRecord(n, QString::number(n).leftJustified(205, ' ')));
  EXPECT_EQ(wf.recordCount(), 600);
  EXPECT_EQ(wf.readRecord(600).left(3), "600");  // a read sees what is still gathered
  EXPECT_EQ(wf.readRecord(1).left(1), "1");
  ASSERT_TRUE(wf.writeRecord(2, QString(205, 'R')));
  QFile other(path);  // no flush: a rewrite is on the file already
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  other.seek(207 + 2);
  EXPECT_EQ(other.read(205), QByteArray(205, 'R'));
  EXPECT_EQ(other.size(), 600 * 207);
}

TEST_F(WorkFileTest, ARecordReadWithOthersIsTheRecordReadAlone) {
  WorkFile wf;
  const QString path = temp + "/s.tmp";
  ASSERT_TRUE(wf.create(path, 207));
  // Records of every length, one of Latin-1 letters, one still gathered.
  for (int n = 1; n <= 5; ++n) ASSERT_TRUE(wf.writeRecord(n, QString(n * 40, QChar(0xC0 + n))));
  ASSERT_TRUE(wf.flush());
  ASSERT_TRUE(wf.writeRecord(6, QString()));
  {
    // Record 4 gets a count its record cannot hold.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(3 * 207);
    f.write("\xff\x00");
  }
  WorkFile::Span span = wf.readSpan(2, 9);
  QString fromSpan = "old", alone;
  for (int n : {3, 2, 1, 4, 5, 6, 7, 0, 9}) {
    const bool a = wf.readRecord(n, alone);
    EXPECT_EQ(span.take(n, fromSpan), a) << n;
    EXPECT_EQ(fromSpan, alone) << n;
  }
  // Nothing read at once: every record comes from the file.
  WorkFile::Span none = wf.readSpan(3, 2);
  EXPECT_TRUE(none.take(2, fromSpan));
  EXPECT_EQ(fromSpan, QString(80, QChar(0xC2)));
}

// Records read one after another come from a block read at once; every
// write must show in the next read all the same.
TEST_F(WorkFileTest, ReadsInTurnSeeEveryWrite) {
  WorkFile wf;
  ASSERT_TRUE(wf.create(temp + "/t.tmp", 207));
  auto text = [](int n, char c) { return QString::number(n).leftJustified(205, QLatin1Char(c)); };
  for (int n = 1; n <= 300; ++n) ASSERT_TRUE(wf.writeRecord(n, text(n, 'a')));
  ASSERT_TRUE(wf.flush());
  for (int n = 1; n <= 300; ++n) ASSERT_EQ(wf.readRecord(n), text(n, 'a')) << n;
  EXPECT_EQ(wf.readRecord(2), text(2, 'a'));
  ASSERT_TRUE(wf.writeRecord(3, text(3, 'b')));      // a rewrite in the file
  ASSERT_TRUE(wf.writeRecord(301, text(301, 'c')));  // an append still gathered
  EXPECT_EQ(wf.readRecord(2), text(2, 'a'));
  EXPECT_EQ(wf.readRecord(3), text(3, 'b'));
  EXPECT_EQ(wf.readRecord(301), text(301, 'c'));
  EXPECT_EQ(wf.readRecord(4), text(4, 'a'));
  ASSERT_TRUE(wf.writeRecord(4, QString(40, 'd')));  // shorter than before
  EXPECT_EQ(wf.readRecord(4), QString(40, 'd'));
  QString t;
  EXPECT_FALSE(wf.readRecord(302, t));
}

TEST_F(WorkFileTest, CreatesExclusivelyWithOwnerOnlyPermissions) {
  const QString path = temp + "/vantx003.tmp";
  {
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
  }
  WorkFile wf;
  EXPECT_FALSE(wf.create(path, 207));
  EXPECT_FALSE(wf.isOpen());
  EXPECT_TRUE(wf.remove());  // must not delete the file it failed to create
  EXPECT_EQ(bytesOf(path), QByteArray("someone else's"));

  const QString link = temp + "/vantx004.tmp";
  ASSERT_TRUE(QFile::link(temp + "/nowhere", link));
  EXPECT_FALSE(wf.create(link, 207));
  EXPECT_FALSE(QFileInfo::exists(temp + "/nowhere"));

  const QString fresh = temp + "/vantx005.tmp";
  ASSERT_TRUE(wf.create(fresh, 207));
  const auto perms = QFileInfo(fresh).permissions();
  EXPECT_TRUE(perms & QFileDevice::ReadOwner);
  EXPECT_TRUE(perms & QFileDevice::WriteOwner);
  EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                        QFileDevice::WriteOther));
  EXPECT_TRUE(wf.remove());
  EXPECT_FALSE(QFileInfo::exists(fresh));
  EXPECT_FALSE(wf.isOpen());
}

// Another run of the program: a child process that makes and holds the work
// file at path until it is killed.
class OtherRun {
 public:
  explicit OtherRun(const QString& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      WorkFile wf;
      const char ok =
          wf.create(path, 207) && wf.writeRecord(1, QStringLiteral("x")) && wf.flush() ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    m_started = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~OtherRun() { kill(); }
  bool started() const { return m_started; }
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_started = false;
};

TEST_F(WorkFileTest, StartUpRemovesOnlyTheLeftoversOfKilledRuns) {
  const QString killed = temp + "/vantx001.tmp", live = temp + "/vantx002.tmp", own = temp + "/vantx003.tmp";
  OtherRun crashed(killed), running(live);
  ASSERT_TRUE(crashed.started());
  ASSERT_TRUE(running.started());
  crashed.kill();  // its work file stays behind, unlocked
  WorkFile mine;
  ASSERT_TRUE(mine.create(own, 207));
  // Names that are no work file of this user's are never touched.
  QFile::link(work + "/target.dat", temp + "/vantx004.tmp");
  QFile target(work + "/target.dat");
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("kept");
  target.close();
  for (const char* name : {"/vantx005.err", "/other.tmp", "/vantx006.tmp.bak"}) {
    QFile f(temp + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const bool root = ::geteuid() == 0;
  if (root) {
    QFile f(temp + "/vantx007.tmp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_EQ(::chown(QFile::encodeName(f.fileName()).constData(), 65534, 65534), 0);
  }

  EXPECT_EQ(removeStaleWorkFiles(temp), 1);
  QStringList left = QDir(temp).entryList(QDir::Files | QDir::System);
  QStringList want{"other.tmp",    "vantx002.tmp", "vantx003.tmp",
                   "vantx004.tmp", "vantx005.err", "vantx006.tmp.bak"};
  if (root) want << "vantx007.tmp";
  EXPECT_EQ(left, want);
  EXPECT_EQ(bytesOf(work + "/target.dat"), "kept");
  EXPECT_EQ(mine.readRecord(1), QString());
  EXPECT_TRUE(mine.writeRecord(1, QStringLiteral("mine")) && mine.flush());
  EXPECT_EQ(mine.readRecord(1), "mine");

  // Once the other run has ended its file goes too; a run's own is deleted
  // by its own removal, which holds the lock until the name is gone.
  running.kill();
  EXPECT_EQ(removeStaleWorkFiles(temp), 1);
  EXPECT_FALSE(QFileInfo::exists(live));
  EXPECT_TRUE(mine.remove());
  EXPECT_FALSE(QFileInfo::exists(own));
}

TEST_F(WorkFileTest, RemovalLeavesAFileThatTookTheNameMeanwhile) {
  const QString path = temp + "/vantx001.tmp";
  WorkFile wf;
  ASSERT_TRUE(wf.create(path, 207));
  // Another run's clean-up removed it and a third run made a new one there.
  ASSERT_TRUE(QFile::remove(path));
  WorkFile other;
  ASSERT_TRUE(other.create(path, 207));
  ASSERT_TRUE(other.writeRecord(1, QStringLiteral("theirs")) && other.flush());
  EXPECT_TRUE(wf.remove());
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(other.readRecord(1), "theirs");
}

}  // namespace
