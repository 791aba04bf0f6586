#include "exam/workfile.h"

#include "common/tempfiles.h"

#include <algorithm>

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
  return true;
}

int WorkFile::recordCount() const {
  if (!isOpen() || m_length <= 0) return 0;
  const qint64 n = (m_file.size() + m_length - 1) / m_length;
  return int(n);
}

bool WorkFile::readRecord(int n, QString& text) {
  text.clear();
  if (!isOpen() || n < 1) return false;
  const qint64 at = qint64(n - 1) * m_length;
  if (at + 2 > m_file.size()) return false;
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
  if (!isOpen() || n < 1 || text.size() > m_length - 2) return false;
  const qint64 at = qint64(n - 1) * m_length;
  m_buf.resize(m_length);
  char* b = m_buf.data();
  const int count = int(text.size());
  b[0] = char(count & 0xFF);
  b[1] = char((count >> 8) & 0xFF);
  const QChar* s = text.constData();
  for (int i = 0; i < count; ++i) {
    const char16_t c = s[i].unicode();
    b[2 + i] = c < 256 ? char(c) : '?';
  }
  std::fill(b + 2 + count, b + m_length, '\0');
  if (m_file.pos() != at && !m_file.seek(at)) return false;
  return m_file.write(m_buf.constData(), m_length) == m_length;
}

bool WorkFile::flush() { return !isOpen() || m_file.flush(); }

void WorkFile::close() {
  if (m_file.isOpen()) m_file.close();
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
