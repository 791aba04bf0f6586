#include "common/tempfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "common/currentfolder.h"

namespace {

QString privateTempFolder() {
  return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/vantorim-") + QString::number(::geteuid());
}

// Why the last call of TempFolder() gave no folder: 0 for a name that is
// taken by something not of this user's own, else the errno of the failed
// step (the folder could not be made or closed).
thread_local int t_refusalErrno = 0;

}  // namespace

QString TempFolder() {
  const QString env = qEnvironmentVariable("TEMP");
  if (!env.isEmpty()) {
    const QFileInfo fi(inCurrentFolder(env));
    // Made absolute so a later change of the current folder cannot move it.
    if (fi.isDir()) return QDir::cleanPath(fi.absoluteFilePath());
  }
  const QString folder = privateTempFolder();
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
    t_refusalErrno = errno;
    return QString();
  }
  // The shared folder is sticky: a folder of this user there cannot be
  // swapped by anyone else once it has been checked.
  struct stat st;
  if (::lstat(name.constData(), &st) != 0) {
    t_refusalErrno = errno;
    return QString();
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    t_refusalErrno = 0;
    return QString();
  }
  if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
    t_refusalErrno = errno;
    return QString();
  }
  return folder;
}

QString TempFolderRefusal() {
  const QString head = QStringLiteral("Temporary Folder Refused: ") + privateTempFolder();
  if (t_refusalErrno != 0)
    return head + QStringLiteral(" could not be made: ") +
           QString::fromLocal8Bit(std::strerror(t_refusalErrno)) + QStringLiteral("\r\n") +
           QStringLiteral("Set TEMP to a folder of your own");
  return head + QStringLiteral(" is not a folder of this user's own") + QStringLiteral("\r\n") +
         QStringLiteral("Remove it, or set TEMP to a folder of your own");
}

int openPlainFile(const QString& path) {
  // Non-blocking, so opening a pipe without a writer returns at once.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Reads of a plain file never wait anyway; the flag goes for clarity.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool openPlainFile(QFile& file, const QString& path) {
  if (file.isOpen()) file.close();
  const int fd = openPlainFile(path);
  if (fd < 0) return false;
  file.setFileName(path);
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

bool createExclusive(QFile& file, const QString& path) {
  if (file.isOpen()) file.close();
  file.setFileName(path);
  // NewOnly refuses an existing file and a link of any kind; the permissions
  // are given at creation, so the file is never readable by others.
  return file.open(QIODevice::NewOnly | QIODevice::ReadWrite,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool readRefused(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

QString workNameStem(int attempt) {
  if (attempt >= 1 && attempt <= kWorkNameNumbers)
    return QStringLiteral("vantx") + QStringLiteral("%1").arg(attempt, 3, 10, QLatin1Char('0'));
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString stem = QStringLiteral("vantx");
  for (int i = 0; i < 10; ++i) stem += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(36)]);
  return stem;
}
