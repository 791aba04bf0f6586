#include "common/tempfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QString TempFolder() {
  const QString env = qEnvironmentVariable("TEMP");
  if (!env.isEmpty()) {
    const QFileInfo fi(env);
    // Made absolute so a later change of the current folder cannot move it.
    if (fi.isDir()) return QDir::cleanPath(fi.absoluteFilePath());
  }
  return QDir::cleanPath(QDir::tempPath());
}

bool createExclusive(QFile& file, const QString& path) {
  if (file.isOpen()) file.close();
  file.setFileName(path);
  // NewOnly refuses an existing file and a link of any kind; the permissions
  // are given at creation, so the file is never readable by others.
  return file.open(QIODevice::NewOnly | QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool readRefused(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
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
