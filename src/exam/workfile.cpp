#include "exam/workfile.h"

#include "common/tempfiles.h"

#include <algorithm>
#include <cstring>

bool WorkFile::create(const QString& path, int recordLength) {
  close();
  m_file.setFileName(path);
  if (recordLength < 3 || !createExclusive(m_file, path)) {
    // Never leave another file's name behind for remove() to delete.
    m_file.close();
    m_file.setFileName(QString());
    m_length = 0;
    return false;
  }
  m_length = recordLength;
  m_fileEnd = 0;
  return true;
}

namespace {
constexpr qsizetype kGatherBytes = 1 << 16;
}

int WorkFile::recordCount() const {
  if (!isOpen() || m_length <= 0) return 0;
  const qint64 size = m_pending.isEmpty() ? m_fileEnd : std::max(m_fileEnd, m_pendingAt + m_pending.size());
  return int((size + m_length - 1) / m_length);
}

bool WorkFile::writePending() {
  if (m_pending.isEmpty()) return true;
  const bool ok = (m_file.pos() == m_pendingAt || m_file.seek(m_pendingAt)) &&
                  m_file.write(m_pending) == m_pending.size() && m_file.flush();
  if (ok) m_fileEnd = std::max(m_fileEnd, m_pendingAt + m_pending.size());
  m_pending.resize(0);
  return ok;
}

bool WorkFile::readRecord(int n, QString& text) {
  text.clear();
  if (!isOpen() || n < 1) return false;
  writePending();  // a failure there was reported to its writer
  const qint64 at = qint64(n - 1) * m_length;
  if (at + 2 > m_fileEnd) return false;
  if (m_file.pos() != at && !m_file.seek(at)) return false;
  m_buf.resize(m_length);
  const qint64 got = m_file.read(m_buf.data(), m_length);
  if (got < 2) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(m_buf.constData());
  const int count = b[0] | (b[1] << 8);
  if (count > m_length - 2 || count > got - 2) return false;
  text = QString::fromLatin1(m_buf.constData() + 2, count);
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
  if (!isOpen() || n < 1 || count < 0 || count > m_length - 2) return false;
  const qint64 at = qint64(n - 1) * m_length;
  const bool appends = !m_pending.isEmpty() && at == m_pendingAt + m_pending.size();
  if (!appends) {
    if (!writePending()) return false;
    m_pendingAt = at;
  }
  const qsizetype from = m_pending.size();
  m_pending.resize(from + m_length);
  char* b = m_pending.data() + from;
  b[0] = char(count & 0xFF);
  b[1] = char((count >> 8) & 0xFF);
  std::memcpy(b + 2, latin1, size_t(count));
  std::fill(b + 2 + count, b + m_length, '\0');
  // Only a run of appends at the end of the file waits for a full block.
  if (at + m_length <= m_fileEnd || m_pending.size() >= kGatherBytes) return writePending();
  return true;
}

bool WorkFile::flush() {
  if (!isOpen()) return true;
  const bool ok = writePending();
  return m_file.flush() && ok;
}

void WorkFile::close() {
  if (m_file.isOpen()) {
    writePending();
    m_file.close();
  }
  m_pending.resize(0);
  m_fileEnd = 0;
}

bool WorkFile::remove() {
  close();
  const QString p = m_file.fileName();
  m_length = 0;
  // Forget the name, so a later call cannot delete a file made by someone else.
  m_file.setFileName(QString());
  if (p.isEmpty() || !QFile::exists(p)) return true;
  return QFile::remove(p);
}
