#include "common/currentfolder.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Only the user-interface thread changes or reads it.
QString g_folder;

}  // namespace

QString currentFolder() {
  return g_folder.isEmpty() ? QDir::currentPath() : g_folder;
}

bool enterFolder(const QString& path) {
  if (path.isEmpty()) return false;
  const QString folder = QDir::cleanPath(inCurrentFolder(path));
  const QFileInfo fi(folder);
  // What the system would let the process enter: a folder it may search.
  if (!fi.isDir() || ::access(QFile::encodeName(folder).constData(), X_OK) != 0) return false;
  g_folder = folder;
  return true;
}

QString inCurrentFolder(const QString& name) {
  if (name.isEmpty() || QDir::isAbsolutePath(name)) return name;
  return QDir(currentFolder()).absoluteFilePath(name);
}

void leaveWorkingFolder() {
  g_folder = QDir::currentPath();
  QDir::setCurrent(QDir::rootPath());
}

void followWorkingFolder() {
  g_folder.clear();
}
