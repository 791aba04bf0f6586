#include "common/durablefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "common/datafolder.h"

namespace {

QString systemError(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kRandomLength = 6;
constexpr int kHostLength = 5;
constexpr int kMostPidDigits = 5;  // 36^5 exceeds the largest process id Linux hands out (2^22)
// A temporary without a host part (made before names carried one) may be
// another machine's save in progress on a share; only one untouched this
// long is taken for a leftover.
constexpr time_t kHostlessLeftoverAge = 10 * 60;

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

// This machine among those that save into one share: five base-36 digits
// drawn from its machine id and its host name, which is read each time (a
// process may be given a host name of its own).
QByteArray hostTag() {
  static const QByteArray machine = [] {
    QFile f(QStringLiteral("/etc/machine-id"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
  }();
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  quint64 h = 14695981039346656037ull;  // FNV-1a
  for (const QByteArray& part : {machine, QByteArray("/"), QByteArray(host)})
    for (const char c : part) h = (h ^ uchar(c)) * 1099511628211ull;
  QByteArray tag = base36(qint64(h % 60466176));  // 36^5
  while (tag.size() < kHostLength) tag.prepend('0');
  return tag;
}

QByteArray newTemporaryName() {
  QByteArray name = ".vt" + base36(::getpid()) + '.' + hostTag();
  for (int i = 0; i < kRandomLength; ++i) name += kDigits[QRandomGenerator::system()->bounded(36)];
  return name;
}

// Who made a temporary of this program's form: its process and machine
// (`host` empty for the older form that names no machine). False for any
// other name.
bool writerOf(const QByteArray& name, pid_t& pid, QByteArray& host) {
  if (!isTemporaryName(name)) return false;
  qint64 n = 0;
  qsizetype i = 3;
  for (; name[i] != '.'; ++i) n = n * 36 + (name[i] <= '9' ? name[i] - '0' : name[i] - 'a' + 10);
  pid = pid_t(n);
  const QByteArray tail = name.mid(i + 1);
  host = tail.size() > kRandomLength ? tail.left(kHostLength) : QByteArray();
  return true;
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

// Removes the leftovers of this machine's processes that are gone and that
// nobody holds locked; another machine's temporaries are its own to sweep
// (its process ids mean nothing here).
int removeLeftoversAt(int dir) {
  const int scan = ::dup(dir);
  if (scan < 0) return 0;
  DIR* d = ::fdopendir(scan);
  if (!d) {
    ::close(scan);
    return 0;
  }
  ::rewinddir(d);
  const QByteArray here = hostTag();
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    pid_t pid = 0;
    QByteArray host;
    if (!writerOf(name, pid, host) || pid <= 0) continue;
    if (!host.isEmpty() && host != here) continue;
    if (pid == ::getpid()) continue;
    // A writer that still runs keeps its file.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (host.isEmpty() && now - st.st_mtime < kHostlessLeftoverAge) continue;
    // A writer elsewhere (a share that carries locks, a process out of view) holds its lock.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dir, name.constData(), 0) == 0) ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

// A folder is listed for leftovers once per run of the program, not on
// every save, load and export into it: the leftovers it looks for are
// those of runs killed before, and one look finds them. The folder is known
// by its path and its identity on the medium, its birth time included where
// the medium keeps one (a folder made anew may get the number of one that
// was removed).
int removeLeftoversOnce(const QString& folder, int dir) {
  static std::mutex lock;
  static QSet<QString> swept;
  struct statx st;
  if (::statx(dir, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0) return 0;
  const bool born = (st.stx_mask & STATX_BTIME) != 0;
  const QString key = QStringLiteral("%1:%2:%3:%4.%5:")
                          .arg(st.stx_dev_major)
                          .arg(st.stx_dev_minor)
                          .arg(st.stx_ino)
                          .arg(born ? st.stx_btime.tv_sec : 0)
                          .arg(born ? st.stx_btime.tv_nsec : 0) +
                      QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath();
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (swept.contains(key)) return 0;
    swept.insert(key);
  }
  return removeLeftoversAt(dir);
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

// The file a path leads to. A link is followed to its end, also when that
// end does not exist yet: saving onto a dangling link makes its target and
// keeps the link.
QString followLinks(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  QString at = path;
  for (int hop = 0; hop < 40; ++hop) {
    const QFileInfo link(at);
    if (!link.isSymLink()) return at;
    at = link.symLinkTarget();
  }
  return path;  // a loop: the write fails on it with the system's reason
}

bool inGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[size_t(i)] == gid) return true;
  return false;
}

// The extended attributes a save carries: the access ACL and the user's own.
bool carriedAttribute(const char* name) {
  return std::strcmp(name, "system.posix_acl_access") == 0 || std::strncmp(name, "user.", 5) == 0;
}

bool writeAll(int fd, const char* data, qsizetype size, off_t at) {
  qsizetype done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), at + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

// Reads the whole file into `out`, sized once by what fstat says.
bool readAll(int fd, QByteArray& out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  out.resize(qsizetype(st.st_size) + 1);  // one more to see the end in the same pass
  qsizetype done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::pread(fd, out.data() + done, size_t(out.size() - done), off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += n;
  }
  out.resize(done);
  return true;
}

// The name of a saved copy records the file it belongs to: the path with
// "%" and "/" escaped, then a check of the bytes and a random part, and
// ".saving". The check tells a whole copy from one that was cut short.
constexpr char kCopySuffix[] = ".saving";
constexpr int kCheckLength = 4;

// Stable from run to run, unlike the stamps' digest.
QByteArray copyCheck(const QByteArray& bytes) {
  // OpenSSL uses the processor's SHA instructions; a whole DAT hashed the
  // portable way took most of a save in place.
  unsigned char sha[SHA256_DIGEST_LENGTH];
  ::SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), sha);
  quint64 n = 0;
  for (int i = 0; i < 8; ++i) n = (n << 8) | sha[i];
  QByteArray check = base36(qint64(n % (36ull * 36 * 36 * 36)));
  while (check.size() < kCheckLength) check.prepend('0');
  return check;
}

QByteArray copyNameFor(const QString& path, const QByteArray& check) {
  QByteArray escaped = path.toUtf8().toPercentEncoding("", "");
  // The end of the path names the file; a path too long for one name keeps it.
  constexpr qsizetype kRoom = NAME_MAX - 1 - kRandomLength - qsizetype(sizeof kCopySuffix) -
                              qsizetype(sizeof kPartSuffix) - 1 - kRandomLength;
  if (escaped.size() > kRoom) escaped = "..." + escaped.right(kRoom - 3);
  QByteArray name = escaped + '.' + check;
  for (int i = kCheckLength; i < kRandomLength; ++i) name += kDigits[QRandomGenerator::system()->bounded(36)];
  return name + kCopySuffix;
}

}  // namespace

QString savedCopyFolder() {
  return dataFolder();
}

QStringList leftoverSavedCopies() {
  QStringList lines;
  for (const QString& place : keepFolders()) {
    // A refused folder is named once by the start, not here: nothing in it is read.
    const PrivateFolder folder(place, false);
    for (const QByteArray& name : folder.names()) {
      // A copy's temporary: "NAME.saving.XXXXXX.part".
      const bool part = name.endsWith(kPartSuffix) && name.contains(QByteArray(kCopySuffix) + '.');
      if (!name.endsWith(kCopySuffix) && !part) continue;
      const QString path = folder.filePath(name);
      if (!name.endsWith(kCopySuffix)) {
        lines << path + QStringLiteral(" is damaged (cut short) and was not used; it is kept");
        continue;
      }
      QString why;
      const std::optional<QByteArray> bytes = folder.read(name, why);
      const qsizetype stemEnd = name.size() - (qsizetype(sizeof kCopySuffix) - 1) - kRandomLength;
      if (!bytes) {
        lines << path + QStringLiteral(" was not used: ") + why;
        continue;
      }
      if (stemEnd < 1 || name.mid(stemEnd, kCheckLength) != copyCheck(*bytes)) {
        lines << path + QStringLiteral(" is damaged (cut short) and was not used; it is kept");
        continue;
      }
      // The escaped path, less the check, the random part and the suffix.
      const QString original = QString::fromUtf8(QByteArray::fromPercentEncoding(name.left(stemEnd - 1)));
      lines << path + QStringLiteral(" holds the old contents of ") + original;
    }
  }
  return lines;
}

QString leftoverSavedCopiesNotice() {
  const QStringList copies = leftoverSavedCopies();
  if (copies.isEmpty()) return {};
  return QStringLiteral(
             "A save was interrupted before it finished. The file's previous contents were kept:") +
         QStringLiteral("\r\n\r\n") + copies.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") +
         QStringLiteral("Compare each file with its copy, then remove the copy.");
}

bool isTemporaryName(const QByteArray& name) {
  if (!name.startsWith(".vt")) return false;
  qsizetype i = 3;
  while (i < name.size() && isNameDigit(name[i])) ++i;
  const qsizetype pidDigits = i - 3;
  if (pidDigits < 1 || pidDigits > kMostPidDigits || i >= name.size() || name[i] != '.') return false;
  const qsizetype tail = name.size() - i - 1;
  if (tail != kRandomLength && tail != kHostLength + kRandomLength) return false;
  for (++i; i < name.size(); ++i)
    if (!isNameDigit(name[i])) return false;
  return true;
}

int removeLeftoverTemporaries(const QString& folder) {
  const int dir = openFolder(folder);
  if (dir < 0) return 0;
  const int removed = removeLeftoversOnce(folder, dir);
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
  if (m_file.isOpen() || m_buffer.isOpen() || m_failed) {
    fail(EBUSY);
    return false;
  }
  // A link the user chose is saved through: the file it leads to is replaced.
  m_target = followLinks(m_path);
  splitPath(m_target, m_folder, m_name);
  if (m_name.isEmpty()) {
    fail(EISDIR);
    return false;
  }
  m_dir = openFolder(m_folder);
  if (m_dir < 0) {
    fail(errno);
    return false;
  }
  struct stat st;
  const bool exists =
      ::fstatat(m_dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
  if (exists) {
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
  removeLeftoversOnce(m_folder, m_dir);

  if (exists && S_ISREG(st.st_mode)) {
    // Read or written, the existing file's descriptor carries its identity.
    int old = ::openat(m_dir, m_name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool readable = old >= 0;
    // A file the user may write but not read still carries its identity by this descriptor.
    if (old < 0 && errno == EACCES)
      old = ::openat(m_dir, m_name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) {
      fail(errno);
      return false;
    }
    const uid_t me = ::geteuid();
    struct stat folder;
    const bool folderKnown = ::fstat(m_dir, &folder) == 0;
    const bool sticky = folderKnown && (folder.st_mode & S_ISVTX) && folder.st_uid != me && st.st_uid != me;
    const bool renamable = (me == 0 || (st.st_uid == me && inGroup(st.st_gid))) && st.st_nlink <= 1 &&
                           !(sticky && me != 0) && ::faccessat(m_dir, ".", W_OK | X_OK, AT_EACCESS) == 0;
    if (renamable) {
      m_fd = createTemporary(m_dir, m_temp);
      if (m_fd >= 0 && !carryIdentity(old, st)) {
        // The new file cannot be what the old one was: write in place.
        ::close(m_fd);
        m_fd = -1;
        ::unlinkat(m_dir, m_temp.constData(), 0);
        m_temp.clear();
      }
    }
    if (m_fd < 0) {
      m_temp.clear();
      // The old bytes are kept before they are overwritten: they must be readable.
      if (!readable) {
        ::close(old);
        m_failed = true;
        m_error =
            systemError(EACCES) + QStringLiteral(
                                      ": the file may be written but not read, and a save in place keeps its "
                                      "old contents first");
        return false;
      }
      m_old = old;
      m_inPlace = true;
      m_bytes.clear();
      m_buffer.setBuffer(&m_bytes);
      m_buffer.open(QIODevice::WriteOnly);
      return true;
    }
    ::close(old);
  } else {
    m_fd = createTemporary(m_dir, m_temp);
  }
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

// Gives the new temporary the old file's group (and owner, for root), ACL
// and user attributes. False when any of them cannot be carried.
bool DurableFile::carryIdentity(int old, const struct stat& st) {
  struct stat now;
  if (::fstat(m_fd, &now) != 0) return false;
  const uid_t owner = ::geteuid() == 0 && now.st_uid != st.st_uid ? st.st_uid : uid_t(-1);
  const gid_t group = now.st_gid != st.st_gid ? st.st_gid : gid_t(-1);
  if ((owner != uid_t(-1) || group != gid_t(-1)) && ::fchown(m_fd, owner, group) != 0) return false;
  const ssize_t listed = ::flistxattr(old, nullptr, 0);
  if (listed < 0) return errno == ENOTSUP;
  if (listed == 0) return true;
  QByteArray names(listed, '\0');
  const ssize_t got = ::flistxattr(old, names.data(), size_t(names.size()));
  if (got < 0) return false;
  QByteArray value;
  for (qsizetype at = 0; at < got;) {
    const char* name = names.constData() + at;
    at += qsizetype(std::strlen(name)) + 1;
    if (!carriedAttribute(name)) continue;
    const ssize_t size = ::fgetxattr(old, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(size);
    const ssize_t read = ::fgetxattr(old, name, value.data(), size_t(value.size()));
    if (read < 0 || ::fsetxattr(m_fd, name, value.constData(), size_t(read), 0) != 0) return false;
  }
  return true;
}

QString DurableFile::failureDetail() const {
  if (!m_failed) return {};
  const QString target = m_target.isEmpty() ? m_path : m_target;
  QString folder = m_folder;
  if (folder.isEmpty()) {
    QByteArray name;
    splitPath(target, folder, name);
  }
  return QStringLiteral("File: ") + QFileInfo(target).absoluteFilePath() + QStringLiteral("\r\nFolder: ") +
         QFileInfo(folder).absoluteFilePath() + QStringLiteral("\r\n") + m_error;
}

void DurableFile::fail(int code) {
  if (!m_failed) m_error = systemError(code);
  m_failed = true;
}

void DurableFile::fail() {
  // The system's own reason where a call just gave one; Qt's text says "Unknown error" for some.
  if (!m_failed)
    m_error = errno != 0 ? systemError(errno) : m_inPlace ? m_buffer.errorString() : m_file.errorString();
  m_failed = true;
}

bool DurableFile::write(const QByteArray& bytes) {
  QIODevice& out = device();
  if (failed() || !out.isOpen()) {
    fail();
    return false;
  }
  errno = 0;
  if (out.write(bytes) != bytes.size() || failed()) {
    fail();
    return false;
  }
  return true;
}

bool DurableFile::writeLine(const QByteArray& bytes) {
  return write(bytes) && write(QByteArrayLiteral("\r\n"));
}

bool DurableFile::commit() {
  if (m_inPlace) {
    if (!m_buffer.isOpen() || failed()) {
      fail(EIO);
      cancel();
      return false;
    }
    m_buffer.close();
    const bool ok = commitInPlace();
    closeAll();
    return ok;
  }
  if (!m_file.isOpen()) {
    fail();
    cancel();
    return false;
  }
  // The buffer is pushed out and checked before anything is renamed.
  errno = 0;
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

QString keepSavedCopy(const QString& original, const QByteArray& bytes, QString& error) {
  // The data folder first; when it cannot take the copy, the private folder in TEMP.
  QStringList failures;
  const QString path = QFileInfo(original).absoluteFilePath();
  const QByteArray check = copyCheck(bytes);
  for (const QString& place : keepFolders()) {
    const PrivateFolder folder(place, true);
    if (!folder.ok()) {
      failures << folder.error();
      continue;
    }
    QString failure;
    bool taken = true;
    for (int attempt = 0; attempt < 16 && taken; ++attempt) {
      // Never over another save's copy: a name already there is refused by
      // the rename itself, and another is tried.
      const QByteArray name = copyNameFor(path, check);
      if (folder.write(name, bytes, failure, PrivateFolder::KeepExisting, &taken))
        return folder.filePath(name);
    }
    failures << (failure.isEmpty() ? QStringLiteral("no free name for the copy (") + place + u')' : failure);
  }
  error = failures.join(QStringLiteral("; "));
  return {};
}

// The old bytes go to a private copy first, so a crash half-way through the
// overwrite loses nothing; the copy goes once the new bytes are synced.
bool DurableFile::commitInPlace() {
  QByteArray old;
  if (!readAll(m_old, old)) {
    fail(errno);
    return false;
  }
  QString error;
  const QString copy = keepSavedCopy(m_target, old, error);
  if (copy.isEmpty()) {
    m_failed = true;
    m_error = error;
    return false;
  }
  const bool ok = writeAll(m_old, m_bytes.constData(), m_bytes.size(), 0) &&
                  ::ftruncate(m_old, off_t(m_bytes.size())) == 0 && ::fsync(m_old) == 0;
  if (!ok) {
    fail(errno);
    // Put the old bytes back; when even that fails, the copy stays for the next start to name.
    const bool restored = writeAll(m_old, old.constData(), old.size(), 0) &&
                          ::ftruncate(m_old, off_t(old.size())) == 0 && ::fsync(m_old) == 0;
    if (!restored) {
      m_error += QStringLiteral(" (the previous contents are kept in ") + copy + QLatin1Char(')');
      return false;
    }
  }
  QFile::remove(copy);
  return ok;
}

void DurableFile::closeAll() {
  if (m_file.isOpen()) m_file.close();
  if (m_buffer.isOpen()) m_buffer.close();
  m_bytes.clear();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (m_old >= 0) ::close(m_old);
  m_old = -1;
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
