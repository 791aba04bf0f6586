// The CSV reader alone: lines from a byte stream and the cells of each line;
// and every cell through the text apostrophe of the export and back, which
// must give the cell exactly, also when the field had blanks at its ends
// (which the reader drops, and the mark goes after).

#include <QBuffer>
#include <cstdlib>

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
    for (int i = 1; i <= cells.CsvFieldCount; ++i) {
      const QString& cell = cells.CsvFields[size_t(i)];
      const QByteArray latin1 = cell.toLatin1();
      const QString written = needsTextApostrophe(latin1) ? u'\'' + cell : cell;
      if (readsAsFormula(QStringView(written)) || FromSpreadsheetText(written) != cell) std::abort();
      if (needsTextApostrophe("  " + latin1 + ' ') != needsTextApostrophe(latin1)) std::abort();
    }
  }
  return 0;
}
