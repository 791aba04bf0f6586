#include "reports/csvreader.h"

namespace {

bool isSeparator(QChar c) { return c == u',' || c == u'\t'; }

// The cell that starts at `pos` of `s`, looking no further than `end` (the
// text after `end` is blanks). Moves `pos` past what it read.
QString takeField(const QString& s, qsizetype& pos, qsizetype end, QString& separator) {
  separator.clear();
  while (pos < end && s[pos] == u' ') ++pos;
  if (pos >= end) {
    pos = end;
    return QString();
  }
  const QChar first = s[pos++];
  if (isSeparator(first)) {
    separator = QStringLiteral(",");
    return QString();
  }
  QString cell;
  if (first == u'"') {
    const qsizetype close = s.indexOf(u'"', pos);
    if (close < 0 || close >= end) {
      pos = end;
      return kCsvParseError;
    }
    cell = s.mid(pos, close - pos);
    pos = close + 1;
    while (pos < end && s[pos] == u' ') ++pos;
    if (pos < end) {
      if (!isSeparator(s[pos])) {
        pos = end;
        return kCsvParseError;
      }
      separator = QStringLiteral(",");
      ++pos;
    }
  } else {
    const qsizetype start = pos - 1;
    while (pos < end && !isSeparator(s[pos]) && s[pos] != u'"') ++pos;
    if (pos < end && s[pos] == u'"') {
      pos = end;
      return kCsvParseError;
    }
    cell = s.mid(start, pos - start);
    if (pos < end) {
      separator = QStringLiteral(",");
      ++pos;
    }
  }
  // Blanks inside the cell stay; those at its ends go.
  qsizetype a = 0, b = cell.size();
  while (a < b && cell[a] == u' ') ++a;
  while (b > a && cell[b - 1] == u' ') --b;
  return cell.mid(a, b - a);
}

qsizetype endWithoutBlanks(const QString& s) {
  qsizetype end = s.size();
  while (end > 0 && s[end - 1] == u' ') --end;
  return end;
}

}  // namespace

QString GetLine(QIODevice& file, qint64& bytesLeft) {
  QByteArray line;
  bool gathered = false;
  while (bytesLeft > 0) {
    char c = 0;
    if (!file.getChar(&c)) return kCsvEof;
    --bytesLeft;
    if (c == '\r') continue;
    if (c == '\n') return QString::fromLatin1(line);
    line += c;
    gathered = true;
  }
  return gathered ? QString::fromLatin1(line) : kCsvEof;
}

QString GetField(QString& rest, QString& separator) {
  qsizetype pos = 0;
  const QString cell = takeField(rest, pos, endWithoutBlanks(rest), separator);
  rest = pos >= rest.size() ? QString() : rest.mid(pos);
  return cell;
}

CsvSplit MySplit(const QString& line, CsvCells& cells) {
  cells.CsvFieldCount = 0;
  const qsizetype end = endWithoutBlanks(line);
  qsizetype pos = 0;
  QString separator;
  for (;;) {
    QString cell = takeField(line, pos, end, separator);
    if (cell == kCsvParseError) return CsvSplit::Malformed;
    if (cells.CsvFieldCount >= kMaxCsvCells) return CsvSplit::TooManyCells;
    cells.CsvFields[size_t(++cells.CsvFieldCount)] = std::move(cell);
    if (separator.isEmpty()) return CsvSplit::Split;
  }
}
