#pragma once
// Reads a text file line by line as Latin-1 bytes. A line ends at CR LF or
// at a bare LF/CR; bareLineFeed() tells which. A line is never longer than
// maxLineLength: a longer run of bytes without a line end is reported as
// overlong instead of being held whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "common/filestamp.h"

class LineReader {
 public:
  // The file is read in blocks of this size (a whole class file in two or three).
  static constexpr qint64 kBlockBytes = 1 << 18;
  explicit LineReader(qint64 maxLineLength = 4096) : m_max(maxLineLength) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // False for a file that cannot be read and for anything but a plain file
  // (a folder, a pipe, a device), which is refused without waiting.
  bool open(const QString& path);
  // Drops the bytes still held, so a closed reader reads no more lines.
  void close();
  bool isOpen() const { return m_fd >= 0; }
  // The path last opened (kept after close).
  const QString& path() const { return m_path; }
  // The open file is a plain file (not a device or pipe), as QFileInfo's
  // isFile() would say of its path.
  bool isPlainFile() const { return m_plain; }
  // Starts again at the first line of the open file; false when that fails.
  bool rewind();
  // False at the end of the file or on a read error (see error()).
  bool readLine(QString& line);
  // The same, giving the line's bytes without a copy: the view is valid
  // until the next read, rewind, open or close.
  bool readLineView(QByteArrayView& line);
  // Consumes the empty lines (each ended by CR LF) that follow, at most
  // `most`, as readLineView would read them; returns how many. It may stop
  // early (at the end of a block): the next read tells what follows. A
  // block's long runs of empty cells are read this way.
  qint64 skipEmptyLines(qint64 most);
  bool atEnd() const { return m_eof; }
  // Keeps, from the next open() on, a digest of the file's bytes as they are
  // read (each byte once, a rewind reads nothing twice).
  void keepDigest(bool keep) { m_keepDigest = keep; }
  // Reads what is left of the file, so the digest covers every byte of it,
  // and gives it; false on a read error or without keepDigest. The lines
  // not yet read are passed over.
  bool digestToEnd(ContentDigest& digest);
  // The open descriptor, -1 when closed.
  int handle() const { return m_fd; }
  bool error() const { return m_error; }
  // The last line was cut at maxLineLength (the rest of it is skipped).
  bool overlong() const { return m_overlong; }
  // The last line ended with a bare line feed (no CR before it).
  bool bareLineFeed() const { return m_bareLf; }

 private:
  bool fill();
  bool readLineSlow(QByteArrayView& line);
  int m_fd = -1;  // read directly: the reader keeps its own block
  qint64 m_max;
  QByteArray m_buf;
  QByteArray m_line;  // a line that straddles blocks, gathered
  qint64 m_pos = 0;
  qint64 m_fill = 0;     // bytes of m_buf holding data
  qint64 m_blockAt = 0;  // file offset of m_buf's first byte
  bool m_eof = false, m_error = false, m_overlong = false, m_bareLf = false;
  bool m_plain = false;
  bool m_keepDigest = false;
  ContentDigest m_digest;
  qint64 m_digested = 0;  // the digest covers the file's bytes up to here
  QString m_path;
};
