#include "exam/workfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/tempfiles.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when path still names the file open at fd.
bool pathNamesFile(const QString& path, int fd) {
  struct stat byName {
  }, byFd{};
  return ::lstat(QFile::encodeName(path).constData(), &byName) == 0 && ::fstat(fd, &byFd) == 0 &&
         sameFile(byName, byFd);
}

// Reads up to `length` bytes at `at` without moving the file position;
// the bytes read, fewer at the file's end or on an error.
qint64 readAt(int fd, char* to, qint64 length, qint64 at) {
  qint64 got = 0;
  while (got < length) {
    const ssize_t r = ::pread(fd, to + got, size_t(length - got), off_t(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  return got;
}

// Writes all `length` bytes at `at` without moving the file position.
bool writeAt(int fd, const char* from, qint64 length, qint64 at) {
  qint64 done = 0;
  while (done < length) {
    const ssize_t w = ::pwrite(fd, from + done, size_t(length - done), off_t(at + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += w;
  }
  return true;
}

}  // namespace

bool WorkFile::create(const QString& path, int recordLength) {
  close();
  m_file.setFileName(path);
  // The lock is taken at once; a start-up clean-up of another run that
  // locked the new file first is about to delete it, so it is given up.
  if (recordLength < 3 || !createExclusive(m_file, path) ||
      ::flock(m_file.handle(), LOCK_EX | LOCK_NB) != 0) {
    // Never leave another file's name behind for remove() to delete.
    m_file.close();
    m_file.setFileName(QString());
    m_length = 0;
    return false;
  }
  m_length = recordLength;
  m_fileEnd = 0;
  m_readLength = 0;
  return true;
}

namespace {
constexpr qsizetype kGatherBytes = 1 << 18;
constexpr qint64 kReadBytes = 1 << 15;
}  // namespace

int WorkFile::recordCount() const {
  if (!isOpen() || m_length <= 0) return 0;
  const qint64 size = m_pendingLength == 0 ? m_fileEnd : std::max(m_fileEnd, m_pendingAt + m_pendingLength);
  return int((size + m_length - 1) / m_length);
}

bool WorkFile::writePending() {
  m_roomAt = -1;  // a room handed out lies past what is written now
  if (m_pendingLength == 0) return true;
  m_readLength = 0;  // every write reaches the file here
  // Straight to the descriptor at the records' place, as reads are: no seek,
  // and nothing held back in QFile's buffer.
  const bool ok = writeAt(m_file.handle(), m_pending.constData(), m_pendingLength, m_pendingAt);
  if (ok) m_fileEnd = std::max(m_fileEnd, m_pendingAt + m_pendingLength);
  m_pendingLength = 0;
  return ok;
}

bool WorkFile::readRecord(int n, QString& text) {
  text.clear();
  if (!isOpen() || n < 1) return false;
  writePending();  // a failure there was reported to its writer
  const qint64 at = qint64(n - 1) * m_length;
  if (at + 2 > m_fileEnd) return false;
  if (at < m_readAt || at + m_length > m_readAt + m_readLength) {
    // Read at the record's place without moving the file position: a seek
    // through QFile drops its read buffer, and refilling it for each record
    // read out of order costs far more than the record.
    const qint64 length = std::max<qint64>(kReadBytes, m_length);
    m_read.resize(length);
    m_readAt = at;
    m_readLength = readAt(m_file.handle(), m_read.data(), length, at);
  }
  const qint64 got = std::min<qint64>(m_length, m_readAt + m_readLength - at);
  if (got < 2) return false;
  const char* record = m_read.constData() + (at - m_readAt);
  const auto* b = reinterpret_cast<const unsigned char*>(record);
  const int count = b[0] | (b[1] << 8);
  if (count > m_length - 2 || count > got - 2) return false;
  text = QString::fromLatin1(record + 2, count);
  return true;
}

WorkFile::Span WorkFile::readSpan(int first, int last) {
  Span span;
  span.m_file = this;
  if (!isOpen() || first < 1 || last < first) return span;
  writePending();
  span.m_first = first;
  span.m_length = m_length;
  span.m_fileEnd = m_fileEnd;
  const qint64 from = qint64(first - 1) * m_length;
  span.m_bytes.resize(qint64(last - first + 1) * m_length);
  span.m_readTo = from + readAt(m_file.handle(), span.m_bytes.data(), span.m_bytes.size(), from);
  return span;
}

bool WorkFile::Span::take(int n, QString& text) {
  const qint64 at = qint64(n - m_first) * m_length;
  const qint64 fileAt = qint64(n - 1) * m_length;
  // Outside what was read: the file itself answers, with its own checks.
  if (n < m_first || m_length <= 0 || fileAt + m_length > m_readTo)
    return m_file && m_file->readRecord(n, text);
  if (fileAt + 2 > m_fileEnd) {
    text.clear();
    return false;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(m_bytes.constData() + at);
  const int count = b[0] | (b[1] << 8);
  if (count > m_length - 2) {
    text.clear();
    return false;
  }
  text.resize(count);
  QChar* d = text.data();
  for (int i = 0; i < count; ++i) d[i] = QChar(char16_t(b[2 + i]));
  return true;
}

bool WorkFile::writeRecord(int n, const QString& text) {
  if (text.size() > m_length - 2) return false;
  const int count = int(text.size());
  QByteArray bytes(count, Qt::Uninitialized);
  const QChar* s = text.constData();
  for (int i = 0; i < count; ++i) {
    const char16_t c = s[i].unicode();
    bytes[i] = c < 256 ? char(c) : '?';
  }
  return writeRecord(n, bytes.constData(), count);
}

bool WorkFile::writeRecord(int n, const char* latin1, int count) {
  if (count < 0 || count > m_length - 2) return false;
  char* room = recordRoom(n);
  if (!room) return false;
  std::memcpy(room, latin1, size_t(count));
  return commitRecord(count);
}

char* WorkFile::recordRoom(int n) {
  m_roomAt = -1;
  if (!isOpen() || n < 1 || m_length < 2) return nullptr;
  const qint64 at = qint64(n - 1) * m_length;
  const bool appends = m_pendingLength != 0 && at == m_pendingAt + m_pendingLength;
  if (!appends) {
    if (!writePending()) return nullptr;
    m_pendingAt = at;
  }
  // The gathering buffer holds a full block and one record more; it only
  // grows, so a file of the other format does not make it anew.
  const qsizetype room = kGatherBytes + m_length;
  if (m_pending.size() < room) m_pending.resize(room);
  m_roomAt = at;
  return m_pending.data() + m_pendingLength + 2;
}

bool WorkFile::commitRecord(int count) {
  const qint64 at = m_roomAt;
  m_roomAt = -1;
  if (at < 0 || count < 0 || count > m_length - 2) return false;
  char* b = m_pending.data() + m_pendingLength;
  m_pendingLength += m_length;
  b[0] = char(count & 0xFF);
  b[1] = char((count >> 8) & 0xFF);
  std::fill(b + 2 + count, b + m_length, '\0');
  // Only a run of appends at the end of the file waits for a full block.
  if (at + m_length <= m_fileEnd || m_pendingLength >= kGatherBytes) return writePending();
  return true;
}

bool WorkFile::flush() {
  return !isOpen() || writePending();
}

void WorkFile::close() {
  if (m_file.isOpen()) {
    writePending();
    m_file.close();
  }
  m_pendingLength = 0;
  m_fileEnd = 0;
  m_readLength = 0;
  m_roomAt = -1;
}

bool WorkFile::remove() {
  const QString p = m_file.fileName();
  bool ok = true;
  if (m_file.isOpen()) {
    // Deleted while still open and locked, and only when the name is still
    // this file's, so no other run's file of the same name is ever hit.
    writePending();
    if (pathNamesFile(p, m_file.handle())) ok = ::unlink(QFile::encodeName(p).constData()) == 0;
    close();
  } else if (!p.isEmpty() && QFile::exists(p)) {
    ok = QFile::remove(p);
  }
  m_length = 0;
  // Forget the name, so a later call cannot delete a file made by someone else.
  m_file.setFileName(QString());
  return ok;
}

int removeStaleWorkFiles(const QString& folder, const std::function<bool(const QString&, int)>& mayRemove) {
  const QDir dir(folder);
  const QStringList names = dir.entryList({QStringLiteral("vantx*.tmp")},
                                          QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  int removed = 0;
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    struct stat st {};
    // Only plain files of this user; a link is never followed.
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // A running program holds its work file locked for as long as it uses it.
    if (::fstat(fd, &opened) == 0 && sameFile(st, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        pathNamesFile(QFile::decodeName(path), fd) &&
        (!mayRemove || mayRemove(QFile::decodeName(path), fd)) && ::unlink(path.constData()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}
