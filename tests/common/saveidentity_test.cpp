// A durable save keeps the file's identity as the file's other users see
// it: owner, group, mode, ACL, extended attributes and hard links, whether a
// new file is renamed into place or the bytes are replaced in place.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/durablefile.h"
#include "support/unprivileged.h"

namespace {

// Numeric ids of the test's own users: the saver, a colleague, their course group.
constexpr uid_t kSaver = 41001, kColleague = 41002;
constexpr gid_t kSaverGroup = 41001, kCourse = 41100;

const QByteArray kOld = "old contents\r\n";
const QByteArray kNew = QByteArray("new contents, longer than the old\r\n").repeated(3);

int run(const QString& command) {
  return std::system(command.toLocal8Bit().constData());
}

QByteArray attribute(const QString& path, const char* name) {
  const QByteArray p = QFile::encodeName(path);
  const ssize_t n = ::lgetxattr(p.constData(), name, nullptr, 0);
  if (n < 0) return {};
  QByteArray value(n, '\0');
  ::lgetxattr(p.constData(), name, value.data(), size_t(n));
  return value;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool makeFile(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(kOld) != kOld.size()) return false;
  f.close();
  const QByteArray p = QFile::encodeName(path);
  return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

bool makeFolder(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
  const QByteArray p = QFile::encodeName(path);
  return QDir().mkpath(path) && ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

// The save as the saver; the failure's detail goes to `detail` (a file the
// parent reads back, the save runs in a child).
bool saveAsSaver(const QString& path, const QString& detailFile) {
  return asUser(kSaver, kSaverGroup, {kSaverGroup, kCourse}, [&] {
    DurableFile file(path);
    const bool ok = file.open() && file.write(kNew) && file.commit();
    QFile out(detailFile);
    if (out.open(QIODevice::WriteOnly)) out.write(file.failureDetail().toUtf8());
    return ok;
  });
}

struct Identity {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  nlink_t links;
  QByteArray acl, note;
};

Identity identityOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return {st.st_uid,
          st.st_gid,
          st.st_mode & 07777,
          st.st_nlink,
          attribute(path, "system.posix_acl_access"),
          attribute(path, "user.course")};
}

class SaveIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the saver and the colleague";
    ASSERT_TRUE(m_dir.isValid());
    base = m_dir.path();
    // The saver must reach every folder below.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    data = base + "/data";
    ASSERT_TRUE(makeFolder(data, kSaver, kSaverGroup, 0700));
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
  }
  void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
  QTemporaryDir m_dir;
  QString base, data;
};

TEST_F(SaveIdentityTest, EverySaveKeepsWhatTheFileIsToItsOtherUsers) {
  const struct Case {
    const char* name;
    uid_t folderOwner;
    gid_t folderGroup;
    mode_t folderMode;
    uid_t fileOwner;
    mode_t fileMode;
    const char* setup;  // a command run on the file ("%1"), then checked to hold after the save
    bool saved;
  } cases[] = {
      {"group file of the course", kSaver, kCourse, 0775, kSaver, 0664, "", true},
      {"colleague's file", 0, kCourse, 02775, kColleague, 0664, "", true},
      {"ACL entry for the colleague", kSaver, kSaverGroup, 0755, kSaver, 0640, "setfacl -m u:41002:rw- %1",
       true},
      {"user attribute", kSaver, kSaverGroup, 0755, kSaver, 0644, "setfattr -n user.course -v exam-7 %1",
       true},
      {"hard link kept as a backup", kSaver, kCourse, 0775, kSaver, 0664, "ln %1 %1.backup", true},
      {"sticky folder, colleague's file", 0, 0, 01777, kColleague, 0666, "", true},
      {"folder the saver may not write", 0, 0, 0755, kSaver, 0644, "", true},
      {"own file the saver may write but not read", kSaver, kSaverGroup, 0755, kSaver, 0222, "", true},
      {"file the saver may not write", 0, kCourse, 0775, kColleague, 0644, "", false},
      {"colleague's file the saver may write but not read", 0, 0, 0755, kColleague, 0622, "", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = base + "/case" + QString::number(++n);
    const QString path = folder + "/exam.dat";
    ASSERT_TRUE(makeFolder(folder, c.folderOwner, c.folderGroup, c.folderMode));
    ASSERT_TRUE(makeFile(path, c.fileOwner, kCourse, c.fileMode));
    if (*c.setup) {
      ASSERT_EQ(run(QString(c.setup).replace("%1", path)), 0);
    }
    const Identity before = identityOf(path);
    ino_t inode = 0;
    {
      struct stat st {};
      ::stat(QFile::encodeName(path).constData(), &st);
      inode = st.st_ino;
    }
    const QString detailFile = data + "/detail" + QString::number(n);
    EXPECT_EQ(saveAsSaver(path, detailFile), c.saved);
    const Identity after = identityOf(path);
    EXPECT_EQ(readFile(path), c.saved ? kNew : kOld);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.note, before.note);
    if (before.links > 1) {
      EXPECT_EQ(readFile(path + ".backup"), readFile(path));
      struct stat st {};
      ::stat(QFile::encodeName(path).constData(), &st);
      EXPECT_EQ(st.st_ino, inode);
    }
    // Nothing is left beside the file or in the private folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), before.links > 1 ? 2 : 1);
    EXPECT_TRUE(QDir(data + "/vantorim").entryList(QDir::Files | QDir::Hidden).isEmpty());
    if (!c.saved) {
      // The refusal names the permission that is missing.
      const QString detail = QString::fromUtf8(readFile(detailFile));
      const bool writable = (c.fileMode & 0002) != 0;
      EXPECT_EQ(detail, "File: " + path + "\r\nFolder: " + folder + "\r\nPermission denied" +
                            (writable ? ": the file may be written but not read, and a save in place keeps "
                                        "its old contents first"
                                      : ""));
    }
    QFile::remove(detailFile);
  }
}

// A full medium refuses the save with the system's own reason, and the old
// bytes stay; so does an in-place save there.
TEST_F(SaveIdentityTest, FullMediumIsNamedAsTheReason) {
  const QString folder = base + "/small";
  ASSERT_TRUE(QDir().mkpath(folder));
  if (::mount("vt-small", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  const QString path = folder + "/exam.dat";
  ASSERT_TRUE(makeFile(path, 0, 0, 0644));
  const QByteArray big(256 * 1024, 'x');
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "renamed");
    if (linked) {
      ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + "2").constData()), 0);
    }
    DurableFile file(path);
    ASSERT_TRUE(file.open());
    EXPECT_EQ(file.inPlace(), linked);
    file.write(big);
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(file.failureDetail().endsWith("\r\nNo space left on device"))
        << file.failureDetail().toStdString();
    EXPECT_EQ(readFile(path), kOld);
  }
  ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// Save as onto a link that leads nowhere yet makes the file it names.
TEST_F(SaveIdentityTest, DanglingLinkGetsItsTargetAndStaysALink) {
  const QString link = base + "/exam.dat";
  ASSERT_TRUE(QDir().mkpath(base + "/kept"));
  ASSERT_TRUE(QFile::link("kept/real.dat", link));
  DurableFile file(link);
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.write(kNew));
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readFile(base + "/kept/real.dat"), kNew);
}

// A copy that an interrupted in-place save left (the copy made, the file
// not yet overwritten) is named at the next start with the file it belongs
// to, and only such copies are.
TEST_F(SaveIdentityTest, LeftoverCopyIsNamedWithItsFile) {
  EXPECT_TRUE(leftoverSavedCopiesNotice().isEmpty());
  QFile other(data + "/vantorim/recovery.txt");
  ASSERT_TRUE(QDir().mkpath(data + "/vantorim"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  EXPECT_TRUE(leftoverSavedCopiesNotice().isEmpty());

  const QString original = base + "/course 100%/exam.dat";
  QString error;
  const QString copy = keepSavedCopy(original, kOld, error);
  ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
  EXPECT_EQ(readFile(copy), kOld);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(leftoverSavedCopies(), QStringList{copy + " holds the old contents of " + original});
  EXPECT_TRUE(leftoverSavedCopiesNotice().contains(copy + " holds the old contents of " + original));
  // The check in the name is the first 64 bits of the bytes' SHA-256 modulo
  // 36^4 in base 36, as copies of earlier versions were named: those are
  // still read as whole.
  const QByteArray sha = QCryptographicHash::hash(kOld, QCryptographicHash::Sha256);
  quint64 n = 0;
  for (int i = 0; i < 8; ++i) n = (n << 8) | quint8(sha[i]);
  const QString check = QString::number(n % (36ull * 36 * 36 * 36), 36).rightJustified(4, u'0');
  EXPECT_EQ(copy.mid(copy.size() - int(sizeof ".saving") + 1 - 6, 4), check) << copy.toStdString();

  // A path too long for one name keeps its end, the file's own name.
  const QString deep = base + "/" + QString(300, u'd') + "/exam.dat";
  const QString second = keepSavedCopy(deep, kOld, error);
  ASSERT_FALSE(second.isEmpty()) << error.toStdString();
  EXPECT_EQ(leftoverSavedCopies().size(), 2);
  EXPECT_TRUE(leftoverSavedCopiesNotice().contains("holds the old contents of ..."));
  EXPECT_TRUE(leftoverSavedCopiesNotice().contains("d/exam.dat"));
}

}  // namespace
