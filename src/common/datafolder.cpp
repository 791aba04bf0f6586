/*
 * Finds the folders where per-user files are kept, and reads and writes files in one of them
 * through a directory descriptor that PrivateFolder holds. The constructor makes and checks the
 * folder. write, read, remove and names then act relative to that descriptor, so renaming the path
 * after it is opened does not redirect them. A missing or refused folder leaves the descriptor at
 * -1; every later call then fails or returns nothing, passing on the constructor's error.
 */
#include "common/datafolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/tempfiles.h"

namespace {

QString systemError(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

// The mode every kept file has.
constexpr mode_t kPrivateMode = 0600;

}  // namespace

QString dataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/share");
  // cleanPath drops doubled and trailing slashes: "/data//" gives "/data/vantorim".
  return QDir::cleanPath(base) + QStringLiteral("/vantorim");
}

QString tempKeepFolder() {
  const QString temp = TempFolder();
  // An empty TempFolder() leaves no second place, and keepFolders then lists the data folder
  // alone.
  return temp.isEmpty() ? QString() : temp + QStringLiteral("/vantorim-kept");
}

QList<QString> keepFolders() {
  QList<QString> folders{dataFolder()};
  if (const QString temp = tempKeepFolder(); !temp.isEmpty()) folders << temp;
  return folders;
}

PrivateFolder::PrivateFolder(const QString& path, bool make, bool ownOnly) : m_path(path) {
  const QByteArray name = QFile::encodeName(path);
  if (make) {
    // mkpath makes only the folders above; the folder itself comes from mkdir at 0700. EEXIST is
    // accepted because the open below checks whatever is there.
    QDir().mkpath(QFileInfo(path).path());
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
      m_error = path + QStringLiteral(" could not be made: ") + systemError(errno);
      return;
    }
  }
  // Opened without following a link, then checked by the descriptor: what is
  // checked is what is used, even when someone renames the folder meanwhile.
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    struct stat st;
    // Set even when the open fails, so exists() is true for a link or a plain file at the path
    // while ok() is false.
    m_exists = ::lstat(name.constData(), &st) == 0;
    // A missing folder is not an error: m_error stays empty.
    if (code == ENOENT) return;  // nothing kept there
    // ELOOP comes from O_NOFOLLOW meeting a link, and ENOTDIR from O_DIRECTORY meeting something
    // that is not a folder.
    m_error = (code == ELOOP || code == ENOTDIR)
                  ? path + QStringLiteral(" is not a folder of this user's own")
                  : path + QStringLiteral(" could not be opened: ") + systemError(code);
    return;
  }
  m_exists = true;
  // Without ownOnly, neither the owner nor the mode is checked.
  if (!ownOnly) {
    m_fd = fd;
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    m_error = path + QStringLiteral(" is not a folder of this user's own");
    ::close(fd);
    return;
  }
  // Another user may not even list the names: they are the paths of the DAT files.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    m_error = path + QStringLiteral(" could not be made private: ") + systemError(errno);
    ::close(fd);
    return;
  }
  m_fd = fd;
}

PrivateFolder::~PrivateFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

QString PrivateFolder::filePath(const QByteArray& name) const {
  return m_path + QLatin1Char('/') + QFile::decodeName(name);
}

bool PrivateFolder::write(const QByteArray& name, const QByteArray& bytes, QString& error, Existing existing,
                          bool* taken) const {
  if (taken) *taken = false;
  if (m_fd < 0) {
    // The constructor's reason when it gave one; otherwise the folder was simply missing.
    error = m_error.isEmpty() ? m_path + QStringLiteral(" does not exist") : m_error;
    return false;
  }
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  QByteArray temp;
  int fd = -1;
  // The temporary is the name, a dot, six random base-36 characters and kPartSuffix, as in
  // "a.bin.k3f9q2.part". O_EXCL makes a clash fail with EEXIST, and another name is tried, up to
  // 16 times; any other error ends the loop at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = name + '.';
    for (int i = 0; i < 6; ++i) temp += kLetters[QRandomGenerator::system()->bounded(36)];
    temp += kPartSuffix;
    fd = ::openat(m_fd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  // After 16 clashes errno is still EEXIST.
  int failure = fd < 0 ? errno : 0;
  // The umask may have taken bits the mode needs to be read back.
  if (failure == 0 && ::fchmod(fd, kPrivateMode) != 0) failure = errno;
  // EINTR retries the write, and a write of zero bytes counts as ENOSPC.
  for (qsizetype done = 0; failure == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failure = n < 0 ? errno : ENOSPC;
    else
      done += n;
  }
  // Synced before the rename, so the final name never shows bytes that have not reached the
  // medium.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
  bool renamed = false;
  if (failure == 0) {
    if (existing == KeepExisting) {
      // A link under the final name fails where a file is there already,
      // on every file system, unlike renameat2's RENAME_NOREPLACE.
      if (::linkat(m_fd, temp.constData(), m_fd, name.constData(), 0) != 0) {
        failure = errno;
        // taken is set only when the final name already exists, not for other link failures.
        if (failure == EEXIST && taken) *taken = true;
      } else {
        renamed = true;
        ::unlinkat(m_fd, temp.constData(), 0);
      }
    } else if (::renameat(m_fd, temp.constData(), m_fd, name.constData()) != 0) {
      failure = errno;
    } else {
      renamed = true;
    }
  }
  // A file system that cannot sync a folder says so with EINVAL.
  if (failure == 0 && ::fsync(m_fd) != 0 && errno != EINVAL) failure = errno;
  if (failure != 0) {
    // Nothing of the file is left: under its final name once it got there.
    if (renamed)
      ::unlinkat(m_fd, name.constData(), 0);
    else if (fd >= 0)
      ::unlinkat(m_fd, temp.constData(), 0);
    // A taken name returns without touching `error`, so the caller can try another name.
    if (taken && *taken) return false;
    // As in "No space left on device (/home/u/.local/share/vantorim)".
    error = systemError(failure) + QStringLiteral(" (") + m_path + QLatin1Char(')');
    return false;
  }
  return true;
}

std::optional<QByteArray> PrivateFolder::read(const QByteArray& name, QString& why) const {
  if (m_fd < 0) {
    why = m_error;
    return std::nullopt;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO under the name; the fstat check below then
  // refuses it.
  const int fd = ::openat(m_fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP ? QStringLiteral("a link") : systemError(errno);
    return std::nullopt;
  }
  struct stat st;
  std::optional<QByteArray> bytes;
  if (::fstat(fd, &st) != 0) {
    why = systemError(errno);
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != kPrivateMode) {
    why = QStringLiteral("not this user's own private file");
  } else {
    // Sized once by fstat: a file that shrinks meanwhile gives a short read and is refused.
    QByteArray out(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(fd, out.data() + done, size_t(out.size() - done), off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    if (done == out.size())
      bytes = out;
    else
      why = QStringLiteral("it could not be read");
  }
  ::close(fd);
  return bytes;
}

bool PrivateFolder::remove(const QByteArray& name) const {
  return m_fd >= 0 && ::unlinkat(m_fd, name.constData(), 0) == 0;
}

QList<QByteArray> PrivateFolder::names() const {
  QList<QByteArray> out;
  if (m_fd < 0) return out;
  // The dup is there because closedir closes the descriptor given to fdopendir; m_fd stays open
  // for later calls. The copy shares m_fd's read position, hence the rewind before reading.
  const int scan = ::dup(m_fd);
  DIR* d = scan < 0 ? nullptr : ::fdopendir(scan);
  if (!d) {
    if (scan >= 0) ::close(scan);
    return out;
  }
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..") out << name;
  }
  ::closedir(d);
  // A bytewise sort, so repeated calls list the names in the same order.
  std::sort(out.begin(), out.end());
  return out;
}

QString privateFolderRefusal(const QString& error) {
  // The name and reason, then a CRLF, then the advice line.
  return QStringLiteral("Private Folder Refused: ") + error + QStringLiteral("\r\n") +
         QStringLiteral(
             "Nothing in it is opened. Remove it, or set XDG_DATA_HOME and TEMP to folders of your own");
}
