#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

int FuzzPrompter::msgBox(const QString&, int style, const QString&) {
  ++boxes;
  const int buttons = style & 7;
  if (buttons == vbYesNo || buttons == vbYesNoCancel) return yes ? vbYes : vbNo;
  return vbOK;
}

std::optional<QString> FuzzPrompter::next() {
  if (files.empty()) return std::nullopt;
  QString f = files.front();
  files.pop_front();
  return f;
}

QDateTime FuzzClock::now() const { return QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0)); }

namespace {
// In memory where the system has a tmpfs: every input creates and removes
// files, and a disk would make that the whole cost of a run.
QTemporaryDir& root() {
  static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                  : QDir::tempPath();
  static QTemporaryDir dir(base + "/vantorim-fuzz-XXXXXX");
  return dir;
}
// Removes what the last input left; the folder itself stays (an input
// leaves one or two files, and every call to the system counts).
void emptyFolder(const QString& path) {
  QDir d(path);
  const QFileInfoList left = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& f : left) {
    if (f.isDir() && !f.isSymLink())
      QDir(f.absoluteFilePath()).removeRecursively();
    else
      QFile::remove(f.absoluteFilePath());
  }
}
}  // namespace

FuzzEnv::FuzzEnv() {
  if (!root().isValid()) std::abort();
  work = root().path() + "/work";
  temp = root().path() + "/temp";
  QDir().mkpath(work);
  QDir().mkpath(temp);
  qputenv("TEMP", temp.toLocal8Bit());
  QDir::setCurrent(work);
}

void FuzzEnv::reset() {
  QDir::setCurrent(work);
  emptyFolder(work);
  emptyFolder(temp);
  prompter.yes = true;
  prompter.files.clear();
  prompter.boxes = 0;
}

QString FuzzEnv::writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = work + "/" + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
  return path;
}

QString FuzzEnv::writeFile(const QString& name, const uint8_t* data, size_t size) {
  return writeFile(name, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
}

FuzzEnv& fuzzEnv() {
  static int argc = 1;
  static char name[] = "vantorim-fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static FuzzEnv env;
  return env;
}

FuzzInput::FuzzInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  mode = data[0];
  bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
}
