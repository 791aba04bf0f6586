#include "common/tempfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

namespace {

QString privateTempFolder() {
  return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/vantorim-") + QString::number(::geteuid());
}

}  // namespace

QString TempFolder() {
  const QString env = qEnvironmentVariable("TEMP");
  if (!env.isEmpty()) {
    const QFileInfo fi(env);
    // Made absolute so a later change of the current folder cannot move it.
    if (fi.isDir()) return QDir::cleanPath(fi.absoluteFilePath());
  }
  const QString folder = privateTempFolder();
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return QString();
  // The shared folder is sticky: a folder of this user there cannot be
  // swapped by anyone else once it has been checked.
  struct stat st;
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return QString();
  if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) return QString();
  return folder;
}

QString TempFolderRefusal() {
  return QStringLiteral("Temporary Folder Refused: ") + privateTempFolder() +
         QStringLiteral(" is not a folder of this user's own") + QStringLiteral("\r\n") +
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
