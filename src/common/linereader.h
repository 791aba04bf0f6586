#pragma once
// Reads a text file line by line as Latin-1 bytes. A line ends at CR LF or
// at a bare LF/CR; bareLineFeed() tells which. A line is never longer than
// maxLineLength: a longer run of bytes without a line end is reported as
// overlong instead of being held whole.

#include <QFile>
#include <QString>

class LineReader {
 public:
  explicit LineReader(qint64 maxLineLength = 4096) : m_max(maxLineLength) {}
  bool open(const QString& path);
  void close() { m_file.close(); }
  bool isOpen() const { return m_file.isOpen(); }
  // False at the end of the file or on a read error (see error()).
  bool readLine(QString& line);
  // The same, giving the line's bytes; reuses the array's storage.
  bool readLineBytes(QByteArray& line);
  bool atEnd() const { return m_eof; }
  bool error() const { return m_error; }
  // The last line was cut at maxLineLength (the rest of it is skipped).
  bool overlong() const { return m_overlong; }
  // The last line ended with a bare line feed (no CR before it).
  bool bareLineFeed() const { return m_bareLf; }

 private:
  int getByte();
  QFile m_file;
  qint64 m_max;
  QByteArray m_buf;
  qint64 m_pos = 0;
  qint64 m_fill = 0;  // bytes of m_buf holding data
  bool m_eof = false, m_error = false, m_overlong = false, m_bareLf = false;
};
