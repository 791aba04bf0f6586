#include "common/tempfiles.h"

#include <QDir>
#include <QFileInfo>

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
