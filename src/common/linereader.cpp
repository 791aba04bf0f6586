#include "common/linereader.h"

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
    int c = getByte();
    if (c < 0) {
      m_eof = true;
      if (!any) return false;
      break;
    }
    any = true;
    if (c == '\n') { m_bareLf = true; break; }
    if (c == '\r') {
      int d = getByte();
      if (d >= 0 && d != '\n') --m_pos;  // a bare CR ends the line too
      else if (d < 0) m_eof = true;
      break;
    }
    if (bytes.size() < m_max) bytes.append(char(c));
    else m_overlong = true;
  }
  line = QString::fromLatin1(bytes);
  return true;
}
