// The temporaries of durable saves and the private temporary folder.

#include "common/durablefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>

#include "common/tempfiles.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

namespace {

QByteArray base36(qint64 n) {
  return QByteArray::number(n, 36);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// The id of a process that has ended.
pid_t goneProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The machine's part of the temporaries this process makes, read off one
// made in `folder`.
QByteArray thisMachine(const QString& folder) {
  DurableFile file(folder + "/probe");
  if (!file.open()) return {};
  const QStringList names = QDir(folder).entryList({".vt*"}, QDir::Files | QDir::Hidden);
  return names.size() == 1 ? QFile::encodeName(names[0].section('.', 2).left(5)) : QByteArray();
}

void touchMinutesAgo(const QString& path, int minutes) {
  const timespec at = {::time(nullptr) - minutes * 60, 0};
  const timespec times[2] = {at, at};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class DurableFileTest : public TempFolderTest {};

TEST_F(DurableFileTest, TemporaryNamesHaveOneShortForm) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".vt1.abc12xyz123", true}, {".vt2hkt0.zzzzzzzzzzz", true}, {".vt1.abc123", true},
      {".vt2hkt0.zzzzz", false},  {".vt1.abc12xyz12", false},     {".vt1.abc12xyz1234", false},
      {".vt.abc123", false},      {".vt123456.abc123", false},    {".vtA.abc123", false},
      {"vt1.abc123", false},      {".vt1.abc123.dat", false},     {".vt1-abc123", false},
      {".vt1.ABC123", false},     {".vt1.abc12.xyz123", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTemporaryName(c.name), c.ours) << c.name;

  // What a save makes has that form with this machine's part, whatever the
  // target's name, and is gone once the save is done.
  for (const QString& name : {QString("a"), QString(NAME_MAX, u'n')}) {
    const QString target = work + "/" + name;
    DurableFile file(target);
    ASSERT_TRUE(file.open());
    const QStringList during = QDir(work).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(during.size(), 1);
    EXPECT_TRUE(isTemporaryName(QFile::encodeName(during[0]))) << during[0].toStdString();
    EXPECT_TRUE(during[0].startsWith(".vt" + QString(base36(::getpid())) + ".")) << during[0].toStdString();
    EXPECT_EQ(during[0].size(), 3 + base36(::getpid()).size() + 1 + 5 + 6);
    EXPECT_LE(during[0].size(), 20);
    EXPECT_EQ(QFileInfo(work + "/" + during[0]).permissions() & 0x0077, 0);
    ASSERT_TRUE(file.write("bytes"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    QFile::remove(target);
  }
}

TEST_F(DurableFileTest, OnlyTheLeftoversOfThisMachinesGoneProcessesAreRemoved) {
  ASSERT_TRUE(QDir().mkpath(temp + "/probe"));
  const QByteArray here = thisMachine(temp + "/probe");
  ASSERT_EQ(here.size(), 5);
  const QByteArray elsewhere = here == "zzzzz" ? "00000" : "zzzzz";
  const QByteArray gone = base36(goneProcess());
  const pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(live, 0);
  writeFile(work + "/keep.dat", "the user's file");
  const QStringList removed = {".vt" + gone + "." + here + "aaaaaa",  // this machine's, its writer gone
                               ".vt" + gone + ".aaaaaa"};             // no machine named, untouched long
  for (const QString& name : removed) writeFile(work + "/" + name, "student data");
  touchMinutesAgo(work + "/" + removed[1], 11);
  const QStringList kept = {
      ".vt" + QString(base36(live)) + "." + here + "aaaaaa",  // its writer runs
      ".vt" + gone + "." + here + "bbbbbb",                   // still locked by a writer elsewhere
      ".vt" + gone + "." + here + "cccccc",                   // a link
      ".vt" + gone + "." + here + "dddddd.dat",               // not of the form
      ".vt" + gone + "." + elsewhere + "aaaaaa",              // another machine's save, its pid not ours
      ".vt" + gone + ".bbbbbb",                               // no machine named, written just now
      ".vt" + gone + "." + here + "eeeeee"};                  // another user's (checked as root)
  writeFile(work + "/" + kept[0], "");
  writeFile(work + "/" + kept[1], "");
  ASSERT_TRUE(QFile::link(work + "/keep.dat", work + "/" + kept[2]));
  writeFile(work + "/" + kept[3], "");
  writeFile(work + "/" + kept[4], "");
  touchMinutesAgo(work + "/" + kept[4], 60);
  writeFile(work + "/" + kept[5], "");
  writeFile(work + "/" + kept[6], "");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(QFile::encodeName(work + "/" + kept[6]).constData(), 65534, 65534), 0);
  }
  const int locked = ::open(QFile::encodeName(work + "/" + kept[1]).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);

  EXPECT_EQ(removeLeftoverTemporaries(work), root ? 2 : 3);
  const auto entries = [&] {
    return QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  };
  QStringList now = entries();
  for (const QString& name : removed) EXPECT_FALSE(now.contains(name)) << name.toStdString();
  for (int i = 0; i < (root ? 7 : 6); ++i) EXPECT_TRUE(now.contains(kept[i])) << kept[i].toStdString();
  EXPECT_TRUE(now.contains("keep.dat"));
  QFile f(work + "/keep.dat");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "the user's file");

  // The folder is listed once a run: a leftover that appears after the
  // sweep waits for the next run, whatever is saved or swept there.
  writeFile(work + "/" + removed[0], "student data");
  EXPECT_EQ(removeLeftoverTemporaries(work), 0);
  DurableFile save(work + "/keep.dat");
  ASSERT_TRUE(save.open());
  ASSERT_TRUE(save.write("saved"));
  ASSERT_TRUE(save.commit());
  QString error;
  ASSERT_TRUE(writeNewFile(work, "new.html", "page", 0644, error)) << error.toStdString();
  now = entries();
  EXPECT_TRUE(now.contains(removed[0]));
  // A folder not swept yet is swept on its first save.
  ASSERT_TRUE(QDir().mkpath(work + "/other"));
  writeFile(work + "/other/" + removed[0], "student data");
  DurableFile first(work + "/other/exam.dat");
  ASSERT_TRUE(first.open());
  EXPECT_FALSE(QFileInfo::exists(work + "/other/" + removed[0]));
  ::close(locked);
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

// Without TEMP the work files go to a folder of this user's own under the
// shared temporary folder; anything else at its name is refused by name.
class PrivateTempTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    shared = temp + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    // The second user must reach the shared folder.
    for (QString up = temp; up.size() > 1; up = QFileInfo(up).path())
      if (QFileInfo(up).ownerId() == ::geteuid()) ::chmod(QFile::encodeName(up).constData(), 0755);
    qunsetenv("TEMP");
    qputenv("TMPDIR", shared.toLocal8Bit());
  }
  void TearDown() override {
    qunsetenv("TMPDIR");
    TempFolderTest::TearDown();
  }
  QString own(uid_t uid) const { return shared + "/vantorim-" + QString::number(uid); }
  QString shared;
};

bool isPrivateFolder(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

TEST_F(PrivateTempTest, EachUserGetsAFolderOfTheirOwn) {
  EXPECT_EQ(TempFolder(), own(::geteuid()));
  EXPECT_TRUE(isPrivateFolder(own(::geteuid())));
  // A folder of this user's own that others could enter is closed again.
  ASSERT_EQ(::chmod(QFile::encodeName(own(::geteuid())).constData(), 0777), 0);
  EXPECT_EQ(TempFolder(), own(::geteuid()));
  EXPECT_TRUE(isPrivateFolder(own(::geteuid())));
  // TEMP set by the user is kept.
  qputenv("TEMP", temp.toLocal8Bit());
  EXPECT_EQ(TempFolder(), temp);
  qunsetenv("TEMP");

  // A second user, after the first, gets a folder of their own, and the
  // fixed names of match files meet nothing of the first user's.
  writeFile(own(::geteuid()) + "/Zgraph.tmp", "first user's");
  EXPECT_TRUE(asUnprivileged([&] {
    const QString mine = TempFolder();
    QFile z(mine + "/Zgraph.tmp");
    return mine == own(::geteuid()) && mine != own(0) && isPrivateFolder(mine) &&
           createExclusive(z, z.fileName());
  }));
}

TEST_F(PrivateTempTest, AnythingButThisUsersFolderIsRefusedByName) {
  const QString name = own(::geteuid());
  ASSERT_TRUE(QDir().mkpath(temp + "/elsewhere"));
  const struct {
    const char* what;
    bool rootOnly;  // only root can make a folder of another user's
    std::function<void()> plant;
  } cases[] = {
      {"a link to a folder", false, [&] { ASSERT_TRUE(QFile::link(temp + "/elsewhere", name)); }},
      {"a plain file", false, [&] { writeFile(name, ""); }},
      {"another user's folder", true,
       [&] {
         ASSERT_TRUE(QDir().mkpath(name));
         ASSERT_EQ(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rootOnly && ::geteuid() != 0) {
      std::printf("skipped: %s (not root)\n", c.what);
      continue;
    }
    QFile::remove(name);
    QDir().rmdir(name);
    c.plant();
    EXPECT_EQ(TempFolder(), QString());
    EXPECT_TRUE(TempFolderRefusal().contains(name)) << TempFolderRefusal().toStdString();
    EXPECT_TRUE(QDir(temp + "/elsewhere").isEmpty());
  }
}

}  // namespace

TEST_F(PrivateTempTest, AFolderThatCannotBeMadeIsRefusedWithTheSystemsReason) {
  // The shared folder is closed to the second user: nothing exists at the
  // name, so nothing is "not your own"; the refusal says what went wrong
  // and that TEMP is the way out.
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), ::geteuid() == 0 ? 0755 : 0555), 0);
  EXPECT_TRUE(asUnprivileged([&] {
    const QString folder = TempFolder();
    const QString text = TempFolderRefusal();
    const bool ok = folder.isEmpty() && text.startsWith("Temporary Folder Refused: " + own(::geteuid())) &&
                    text.contains("could not be made") && text.contains("Permission denied") &&
                    text.contains("TEMP") && !text.contains("not a folder of this user's own");
    if (!ok) std::printf("refusal: %s\n", qPrintable(text));
    return ok;
  }));
  ::chmod(QFile::encodeName(shared).constData(), 01777);
}
