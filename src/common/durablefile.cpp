#include "common/durablefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

QString systemError(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kRandomLength = 6;
constexpr int kMostPidDigits = 5;  // 36^5 exceeds the largest process id Linux hands out (2^22)

bool isNameDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

QByteArray base36(qint64 n) {
  QByteArray out;
  do {
    out.prepend(kDigits[n % 36]);
    n /= 36;
  } while (n > 0);
  return out;
}

QByteArray newTemporaryName() {
  QByteArray name = ".vt" + base36(::getpid()) + '.';
  for (int i = 0; i < kRandomLength; ++i) name += kDigits[QRandomGenerator::system()->bounded(36)];
  return name;
}

// The process that made a temporary of this program's form; 0 for any other name.
pid_t writerOf(const QByteArray& name) {
  if (!isTemporaryName(name)) return 0;
  qint64 pid = 0;
  for (qsizetype i = 3; name[i] != '.'; ++i)
    pid = pid * 36 + (name[i] <= '9' ? name[i] - '0' : name[i] - 'a' + 10);
  return pid_t(pid);
}

// Creates a new temporary in the folder, owner-only; its name in `name`.
int createTemporary(int dir, QByteArray& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = newTemporaryName();
    const int fd =
        ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int removeLeftoversAt(int dir) {
  const int scan = ::dup(dir);
  if (scan < 0) return 0;
  DIR* d = ::fdopendir(scan);
  if (!d) {
    ::close(scan);
    return 0;
  }
  ::rewinddir(d);
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    const pid_t pid = writerOf(name);
    if (pid <= 0 || pid == ::getpid()) continue;
    // A writer that still runs keeps its file.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    // A writer elsewhere (another machine on a shared folder) holds its lock.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dir, name.constData(), 0) == 0) ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

// A folder of new files is swept once per run of the program, not once per file.
void removeLeftoversOnce(const QString& folder, int dir) {
  static std::mutex lock;
  static QSet<QString> swept;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (swept.contains(folder)) return;
    swept.insert(folder);
  }
  removeLeftoversAt(dir);
}

int openFolder(const QString& folder) {
  return ::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The folder and the name of path.
void splitPath(const QString& path, QString& folder, QByteArray& name) {
  const qsizetype slash = path.lastIndexOf(u'/');
  folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
  name = QFile::encodeName(path.mid(slash + 1));
}

// The mode of a new file: the umask is read where it can be without
// changing it (umask() sets as it reads, for every thread at once).
mode_t newFileMode(mode_t mode) {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = mode_t(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(f);
  }
  return mode & ~mask & 07777;
}

// A folder's own entries. A file system that cannot sync a folder says so
// with EINVAL: its entries are written with the files.
bool syncFolderEntries(int dir) {
  return ::fsync(dir) == 0 || errno == EINVAL;
}

}  // namespace

bool isTemporaryName(const QByteArray& name) {
  if (!name.startsWith(".vt")) return false;
  qsizetype i = 3;
  while (i < name.size() && isNameDigit(name[i])) ++i;
  const qsizetype pidDigits = i - 3;
  if (pidDigits < 1 || pidDigits > kMostPidDigits || i >= name.size() || name[i] != '.') return false;
  if (name.size() - i - 1 != kRandomLength) return false;
  for (++i; i < name.size(); ++i)
    if (!isNameDigit(name[i])) return false;
  return true;
}

int removeLeftoverTemporaries(const QString& folder) {
  const int dir = openFolder(folder);
  if (dir < 0) return 0;
  const int removed = removeLeftoversAt(dir);
  ::close(dir);
  return removed;
}

bool writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes, unsigned mode,
                  QString& error) {
  const int dir = openFolder(folder);
  if (dir < 0) {
    error = systemError(errno);
    return false;
  }
  removeLeftoversOnce(folder, dir);
  QByteArray temp;
  const int fd = createTemporary(dir, temp);
  if (fd < 0) {
    error = systemError(errno);
    ::close(dir);
    return false;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);
  qsizetype done = 0;
  int failure = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  if (failure == 0) ::fchmod(fd, newFileMode(mode_t(mode)));
  if (failure == 0) {
    // Never over a file already there (two files of one name).
    const QByteArray target = QFile::encodeName(name);
    if (::renameat2(dir, temp.constData(), dir, target.constData(), RENAME_NOREPLACE) != 0) {
      failure = errno;
      if (failure == EINVAL) {  // a file system without the flag
        struct stat st;
        failure = ::fstatat(dir, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : 0;
        if (failure == 0 && ::renameat(dir, temp.constData(), dir, target.constData()) != 0) failure = errno;
      }
    }
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlinkat(dir, temp.constData(), 0);
    error = systemError(failure);
  }
  ::close(dir);
  return failure == 0;
}

bool syncFolder(const QString& folder, QString& error) {
  const int fd = openFolder(folder);
  if (fd < 0 || ::syncfs(fd) != 0 || !syncFolderEntries(fd)) {
    error = systemError(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool syncFileAndFolder(const QString& path, QString& error) {
  QString folder;
  QByteArray name;
  splitPath(path, folder, name);
  const int dir = openFolder(folder);
  if (dir < 0) {
    error = systemError(errno);
    return false;
  }
  const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0 && syncFolderEntries(dir);
  if (!ok) error = systemError(errno);
  if (fd >= 0) ::close(fd);
  ::close(dir);
  return ok;
}

bool DurableFile::open() {
  if (m_file.isOpen() || m_failed) {
    fail(EBUSY);
    return false;
  }
  // A link the user chose is saved through: the file it leads to is replaced.
  QString target = m_path;
  const QFileInfo info(m_path);
  if (info.isSymLink()) {
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) target = canonical;
  }
  QString folder;
  splitPath(target, folder, m_name);
  if (m_name.isEmpty()) {
    fail(EISDIR);
    return false;
  }
  m_dir = openFolder(folder);
  if (m_dir < 0) {
    fail(errno);
    return false;
  }
  struct stat st;
  if (::fstatat(m_dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      fail(EISDIR);
      return false;
    }
    // A file the user may not write is not replaced behind their back.
    if (::faccessat(m_dir, m_name.constData(), W_OK, AT_EACCESS) != 0) {
      fail(errno);
      return false;
    }
    m_mode = st.st_mode & 07777;
  } else {
    m_mode = newFileMode(0666);
  }
  removeLeftoversAt(m_dir);
  m_fd = createTemporary(m_dir, m_temp);
  if (m_fd < 0) {
    m_temp.clear();
    fail(errno);
    return false;
  }
  ::flock(m_fd, LOCK_EX | LOCK_NB);
  if (!m_file.open(m_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
    fail();
    return false;
  }
  return true;
}

void DurableFile::fail(int code) {
  if (!m_failed) m_error = systemError(code);
  m_failed = true;
}

void DurableFile::fail() {
  if (!m_failed) m_error = m_file.errorString();
  m_failed = true;
}

bool DurableFile::write(const QByteArray& bytes) {
  if (failed() || !m_file.isOpen()) {
    fail();
    return false;
  }
  if (m_file.write(bytes) != bytes.size() || m_file.error() != QFileDevice::NoError) {
    fail();
    return false;
  }
  return true;
}

bool DurableFile::writeLine(const QByteArray& bytes) {
  return write(bytes) && write(QByteArrayLiteral("\r\n"));
}

bool DurableFile::commit() {
  if (!m_file.isOpen()) {
    fail();
    cancel();
    return false;
  }
  // The buffer is pushed out and checked before anything is renamed.
  if (failed() || !m_file.flush() || m_file.error() != QFileDevice::NoError) {
    fail();
    cancel();
    return false;
  }
  m_file.close();
  // The mode is a courtesy: a file system of fixed modes refuses it.
  ::fchmod(m_fd, mode_t(m_mode));
  if (::fsync(m_fd) != 0 || ::renameat(m_dir, m_temp.constData(), m_dir, m_name.constData()) != 0) {
    fail(errno);
    cancel();
    return false;
  }
  m_temp.clear();
  const bool synced = syncFolderEntries(m_dir);
  if (!synced) fail(errno);
  closeAll();
  return synced;
}

void DurableFile::closeAll() {
  if (m_file.isOpen()) m_file.close();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (m_dir >= 0) {
    if (!m_temp.isEmpty()) ::unlinkat(m_dir, m_temp.constData(), 0);
    ::close(m_dir);
  }
  m_dir = -1;
  m_temp.clear();
}

void DurableFile::cancel() {
  closeAll();
}
