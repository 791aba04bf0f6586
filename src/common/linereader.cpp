#include "common/linereader.h"

#include <cstring>

bool LineReader::open(const QString& path) {
  m_file.close();
  m_file.setFileName(path);
  m_pos = m_fill = 0;
  m_eof = m_error = m_overlong = m_bareLf = false;
  return m_file.open(QIODevice::ReadOnly);
}

int LineReader::getByte() {
  if (m_pos >= m_fill) {
    // One block buffer for the reader's life: no allocation per block.
    constexpr qint64 kBlock = 1 << 16;
    if (m_buf.size() != kBlock) m_buf.resize(kBlock);
    const qint64 got = m_file.read(m_buf.data(), kBlock);
    m_pos = 0;
    m_fill = got > 0 ? got : 0;
    if (got <= 0) {
      if (got < 0 || m_file.error() != QFileDevice::NoError) m_error = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(m_buf[m_pos++]);
}

bool LineReader::readLine(QString& line) {
  QByteArray bytes;
  const bool ok = readLineBytes(bytes);
  line = QString::fromLatin1(bytes);
  return ok;
}

bool LineReader::readLineBytes(QByteArray& line) {
  line.resize(0);
  m_overlong = m_bareLf = false;
  if (m_eof || m_error || !m_file.isOpen()) return false;
  bool any = false;
  for (;;) {
    if (m_pos >= m_fill) {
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
    const qint64 avail = m_fill - m_pos;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', size_t(avail)));
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', size_t(lf ? lf - start : avail)));
    const char* end = cr ? cr : lf;
    const qint64 run = end ? end - start : avail;
    any = true;
    const qint64 room = m_max - line.size();
    if (run > room) {
      if (room > 0) line.append(start, room);
      m_overlong = true;
    } else if (run > 0) {
      line.append(start, run);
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
  return true;
}
