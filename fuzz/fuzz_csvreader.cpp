// The CSV reader alone: lines from a byte stream and the cells of each line.

#include <QBuffer>

#include "fuzzsupport.h"
#include "reports/csvreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  qint64 left = buffer.size();
  static CsvCells cells;
  SkipByteOrderMark(buffer, left);
  const CsvLineEnds ends = LineEndsOf(buffer, left);
  // Each call takes at least one byte, so the input bounds the lines.
  QString line;
  for (size_t lines = 0; lines <= size + 1; ++lines) {
    if (GetLine(buffer, left, line, ends) != CsvLineRead::Line) break;
    MySplit(line, cells);
  }
  return 0;
}
