#include "fuzzsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "exam/datloader.h"
#include "exam/options.h"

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

QDateTime FuzzClock::now() const {
  return QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0));
}

namespace {
// In memory where the system has a tmpfs: every input creates and removes
// files, and a disk would make that the whole cost of a run.
QTemporaryDir& root() {
  static const QString base =
      QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  static QTemporaryDir dir(base + "/vantorim-fuzz-XXXXXX");
  return dir;
}
// Removes what the last input left; the folder itself stays (an input
// leaves one or two files, and every call to the system counts, so the
// folder is read with the system's own calls, through a descriptor kept
// open from input to input and rewound, into a buffer on the stack).
void emptyFolder(const QString& path) {
  static std::map<QString, int> open;
  auto [at, added] = open.try_emplace(path, -1);
  if (added) at->second = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = at->second;
  if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return;
  alignas(8) char buf[4096];
  long n;
  while ((n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
    for (long off = 0; off < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + off);
      off += e->d_reclen;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      // A folder an input made (mail or page folders): removed with what it holds.
      if (unlinkat(fd, e->d_name, 0) != 0 && errno == EISDIR)
        QDir(path + QLatin1Char('/') + QFile::decodeName(e->d_name)).removeRecursively();
    }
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

// Files of the harness itself are written and read with the system's own
// calls: a QFile costs several more calls and allocations than the bytes.
QString FuzzEnv::writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = work + "/" + name;
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0) std::abort();
    done += n;
  }
  ::close(fd);
  return path;
}

QByteArray FuzzEnv::readFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  // Sized once from the file's length; the read goes on past it, should the file grow.
  struct stat st;
  if (::fstat(fd, &st) != 0) std::abort();
  QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
  qsizetype done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
    if (n < 0) std::abort();
    if (n == 0) break;
    done += n;
  }
  ::close(fd);
  bytes.truncate(done);
  return bytes;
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

ExamWorkspace& fuzzWorkspace() {
  fuzzEnv();
  static ExamWorkspace ws;
  return ws;
}

void resetWorkspace(ExamWorkspace& ws, bool extended) {
  ws.ports = fuzzEnv().ports();
  CommonState& c = ws.common;
  c.DatModified = false;  // never "Save First ?"
  c.SaveCancelled = false;
  c.DatPath.clear();
  c.InsertDatPath.clear();
  ws.current.CurrentRecord.clear();
  ws.current.CurrentRecordNo = 0;
  // The format switch empties the workspace itself; otherwise one reset does.
  if (ws.options.standard() == extended)
    MultChoiceType(ws, extended ? 1 : 0);
  else
    DATreset(ws);
}

ExamWorkspace& freshWorkspace(bool extended) {
  ExamWorkspace& ws = fuzzWorkspace();
  resetWorkspace(ws, extended);
  fuzzEnv().reset();
  return ws;
}

namespace {
// The format the last input's end left the workspace fresh in; none (-1)
// while an input runs or before the first one.
int g_leftFresh = -1;
}  // namespace

InputWorkspace::InputWorkspace(bool extended) : ws(fuzzWorkspace()), m_extended(extended) {
  if (g_leftFresh != int(extended)) freshWorkspace(extended);
  g_leftFresh = -1;
}

InputWorkspace::~InputWorkspace() {
  resetWorkspace(ws, m_extended);
  fuzzEnv().reset();
  g_leftFresh = int(m_extended);
}

FuzzInput::FuzzInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  mode = data[0];
  bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
}
