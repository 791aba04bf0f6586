/*
 * Reads CSV text of answer sheets as lines and cells, and decides which fields carry the export's
 * apostrophe against formula reading. GetLine reads byte by byte, counting bytesLeft down, and
 * ends lines at the byte that LineEndsOf chose. MySplit calls takeField again and again, up to the
 * last non-blank, storing cells 1-based in CsvCells until a cell ends without a separator.
 * needsTextApostrophe and FromSpreadsheetText share formulaShaped, so the guard the export puts on
 * and the one the import takes off agree on the same fields.
 */
#include "reports/csvreader.h"

#include <algorithm>

namespace {

// A semicolon is no separator, so a semicolon-separated line reads as one cell.
bool isSeparator(QChar c) {
  return c == u',' || c == u'\t';
}

// The cell that starts at `pos` of `s`, looking no further than `end` (the
// text after `end` is blanks). Moves `pos` past what it read.
std::optional<QString> takeField(const QString& s, qsizetype& pos, qsizetype end, QString& separator) {
  // Leading blanks are skipped. A separator at once gives an empty cell, so ",x" yields "" with
  // separator ",", and the next call yields "x".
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
    // The first quote after the opening one closes the cell, since there is no escape. In "a""b"
    // the close is followed by a quote, not a separator, so the cell is malformed.
    const qsizetype close = s.indexOf(u'"', pos);
    if (close < 0 || close >= end) {
      pos = end;
      return std::nullopt;
    }
    cell = s.mid(pos, close - pos);
    pos = close + 1;
    while (pos < end && s[pos] == u' ') ++pos;
    // After the closing quote only blanks may come before a separator or the end of the line.
    if (pos < end) {
      if (!isSeparator(s[pos])) {
        pos = end;
        return std::nullopt;
      }
      separator = QStringLiteral(",");
      ++pos;
    }
  } else {
    const qsizetype start = pos - 1;
    while (pos < end && !isSeparator(s[pos]) && s[pos] != u'"') ++pos;
    // A quote inside an unquoted cell, as in ab"c, makes the cell malformed.
    if (pos < end && s[pos] == u'"') {
      pos = end;
      return std::nullopt;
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

// Blanks at the end of a line are ignored. A trailing separator still gives a last empty cell: "a,
// " splits into "a" and "".
qsizetype endWithoutBlanks(const QString& s) {
  qsizetype end = s.size();
  while (end > 0 && s[end - 1] == u' ') --end;
  return end;
}

}  // namespace

CsvLineEnds LineEndsOf(QIODevice& file, qint64 bytesLeft) {
  const qint64 start = file.pos();
  bool returns = false, text = false;
  while (bytesLeft > 0) {
    // The scan reads ahead in 64 KiB chunks, and one line feed anywhere decides LineFeed. So
    // "a\rb\r" reads with CR ends, while "\r\r" (no other byte) reads with LineFeed ends and so
    // holds no line.
    const QByteArray chunk = file.read(std::min<qint64>(bytesLeft, 64 * 1024));
    if (chunk.isEmpty()) break;
    bytesLeft -= chunk.size();
    if (chunk.contains('\n')) {
      returns = false;
      break;
    }
    const qsizetype crs = chunk.count('\r');
    returns = returns || crs > 0;
    text = text || crs < chunk.size();
  }
  file.seek(start);
  return returns && text ? CsvLineEnds::CarriageReturn : CsvLineEnds::LineFeed;
}

CsvLineRead GetLine(QIODevice& file, qint64& bytesLeft, QString& line, CsvLineEnds ends) {
  const char lineEnd = ends == CsvLineEnds::CarriageReturn ? '\r' : '\n';
  QByteArray bytes;
  bool gathered = false;
  line.clear();
  while (bytesLeft > 0) {
    char c = 0;
    if (!file.getChar(&c)) return CsvLineRead::End;
    --bytesLeft;
    // In LineFeed mode a CR is dropped wherever it appears in the line, not only before the LF.
    if (c == '\r' && lineEnd != '\r') continue;
    if (c == lineEnd) {
      line = QString::fromLatin1(bytes);
      return CsvLineRead::Line;
    }
    // The length is tested before the byte is added, so a line of exactly kMaxCsvLineBytes bytes
    // passes and one byte more is TooLong. Each byte becomes one Latin-1 character.
    if (bytes.size() >= kMaxCsvLineBytes) return CsvLineRead::TooLong;
    bytes += c;
    gathered = true;
  }
  // Nothing after the last line end gives End, so a file that ends with a line end has no empty
  // last line.
  if (!gathered) return CsvLineRead::End;
  line = QString::fromLatin1(bytes);
  return CsvLineRead::Line;
}

void SkipByteOrderMark(QIODevice& file, qint64& bytesLeft) {
  static const QByteArray bom("\xEF\xBB\xBF");
  // The mark is skipped only at the current position, and only when at least three bytes remain.
  if (bytesLeft < bom.size() || file.peek(bom.size()) != bom) return;
  file.skip(bom.size());
  bytesLeft -= bom.size();
}

bool isEmptyCsvRow(const QString& line) {
  for (QChar c : line)
    if (c != u' ' && !isSeparator(c)) return false;
  return true;
}

std::optional<QString> GetField(QString& rest, QString& separator) {
  qsizetype pos = 0;
  auto cell = takeField(rest, pos, endWithoutBlanks(rest), separator);
  // Once the end of the line is reached, rest becomes empty, trailing blanks included.
  rest = pos >= rest.size() ? QString() : rest.mid(pos);
  return cell;
}

CsvSplit MySplit(const QString& line, CsvCells& cells) {
  cells.CsvFieldCount = 0;
  const qsizetype end = endWithoutBlanks(line);
  qsizetype pos = 0;
  QString separator;
  for (;;) {
    auto cell = takeField(line, pos, end, separator);
    if (!cell) return CsvSplit::Malformed;
    // The test comes before the store, so 500 cells fit and the 501st fails. "a,b," splits into
    // three cells.
    if (cells.CsvFieldCount >= kMaxCsvCells) return CsvSplit::TooManyCells;
    cells.CsvFields[size_t(++cells.CsvFieldCount)] = std::move(*cell);
    if (separator.isEmpty()) return CsvSplit::Split;
  }
}

namespace {

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The byte is read as unsigned, so bytes 128..255 keep their Latin-1 code and no byte turns
// negative.
char16_t charAt(QByteArrayView t, qsizetype i) {
  return char16_t(uchar(t[i]));
}
char16_t charAt(QStringView t, qsizetype i) {
  return t[i].unicode();
}

// Digits with at most one point, an optional exponent, then blanks alone.
template <typename Text>
bool isPlainNumber(const Text& t, qsizetype i) {
  const qsizetype n = t.size();
  bool digits = false, point = false;
  for (; i < n; ++i) {
    const char16_t c = charAt(t, i);
    if (isDigit(c))
      digits = true;
    else if (c == u'.' && !point)
      point = true;
    else
      break;
  }
  if (!digits) return false;
  if (i < n && (charAt(t, i) == u'E' || charAt(t, i) == u'e')) {
    ++i;
    if (i < n && (charAt(t, i) == u'+' || charAt(t, i) == u'-')) ++i;
    const qsizetype start = i;
    while (i < n && isDigit(charAt(t, i))) ++i;
    if (i == start) return false;
  }
  while (i < n && charAt(t, i) == u' ') ++i;
  return i == n;
}

template <typename Text>
bool formulaShaped(const Text& t) {
  if (t.isEmpty()) return false;
  const char16_t c = charAt(t, 0);
  if (c == u'=' || c == u'@' || c == u'\t' || c == u'\r') return true;
  if (c != u'+' && c != u'-') return false;
  // "+5" and "-1.5e3" stay numbers, while "+A1" or "-x" read as formulas. A lone "+" or "-" is not
  // one.
  return t.size() > 1 && !isPlainNumber(t, 1);
}

}  // namespace

bool readsAsFormula(QByteArrayView text) {
  return formulaShaped(text);
}

bool readsAsFormula(QStringView text) {
  return formulaShaped(text);
}

bool needsTextApostrophe(QByteArrayView text) {
  // The field as the reader gives it back: without the blanks at its ends.
  qsizetype i = 0, end = text.size();
  while (i < end && text[i] == ' ') ++i;
  while (end > i && text[end - 1] == ' ') --end;
  while (i < end && text[i] == '\'') ++i;
  return readsAsFormula(text.sliced(i, end - i));
}

QString FromSpreadsheetText(const QString& cell) {
  if (!cell.startsWith(u'\'')) return cell;
  QStringView rest = QStringView(cell).sliced(1);
  qsizetype i = 0;
  while (i < rest.size() && rest[i] == u'\'') ++i;
  // "'=A1" comes back as "=A1". A cell such as "'abc", whose rest is no formula, carried no export
  // apostrophe and stays whole.
  return readsAsFormula(rest.sliced(i)) ? rest.toString() : cell;
}
