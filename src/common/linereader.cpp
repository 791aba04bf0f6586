#include "common/linereader.h"

#include <cstring>

bool LineReader::open(const QString& path) {
  m_file.close();
  m_file.setFileName(path);
  m_buf.clear();
  m_pos = 0;
  m_eof = m_error = m_overlong = m_bareLf = false;
  return m_file.open(QIODevice::ReadOnly);
}

int LineReader::getByte() {
  if (m_pos >= m_buf.size()) {
    m_buf = m_file.read(1 << 16);
    m_pos = 0;
    if (m_buf.isEmpty()) {
      if (m_file.error() != QFileDevice::NoError) m_error = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(m_buf[m_pos++]);
}

bool LineReader::readLine(QString& line) {
  line.clear();
  m_overlong = m_bareLf = false;
  if (m_eof || m_error || !m_file.isOpen()) return false;
  QByteArray bytes;
  bool any = false;
  for (;;) {
    if (m_pos >= m_buf.size()) {
      const int c = getByte();
      if (c < 0) {
        m_eof = true;
        if (!any) return false;
        break;
      }
      --m_pos;  // the block is loaded; scan it below
    }
    // Scan the rest of the block for the next line end in one go.
    const char* start = m_buf.constData() + m_pos;
    const qint64 avail = m_buf.size() - m_pos;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', size_t(avail)));
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', size_t(lf ? lf - start : avail)));
    const char* end = cr ? cr : lf;
    const qint64 run = end ? end - start : avail;
    any = true;
    if (end && bytes.isEmpty() && run <= m_max) {
      // The whole line lies in the block: no intermediate copy.
      line = QString::fromLatin1(start, run);
      m_pos += run + 1;
      if (*end == '\n') {
        m_bareLf = true;
        return true;
      }
      const int d = getByte();
      if (d >= 0 && d != '\n') --m_pos;
      else if (d < 0) m_eof = true;
      return true;
    }
    const qint64 room = m_max - bytes.size();
    if (run > room) {
      if (room > 0) bytes.append(start, room);
      m_overlong = true;
    } else if (run > 0) {
      bytes.append(start, run);
    }
    m_pos += run;
    if (!end) continue;
    ++m_pos;
    if (*end == '\n') {
      m_bareLf = true;
      break;
    }
    const int d = getByte();  // a bare CR ends the line too
    if (d >= 0 && d != '\n') --m_pos;
    else if (d < 0) m_eof = true;
    break;
  }
  line = QString::fromLatin1(bytes);
  return true;
}
