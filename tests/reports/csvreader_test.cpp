#include "reports/csvreader.h"

#include <gtest/gtest.h>

#include <QBuffer>

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

QStringList readAll(const QByteArray& bytes) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  qint64 left = data.size();
  QStringList lines;
  SkipByteOrderMark(buffer, left);
  const CsvLineEnds ends = LineEndsOf(buffer, left);
  for (int guard = 0; guard < 100; ++guard) {
    QString line;
    const CsvLineRead r = GetLine(buffer, left, line, ends);
    if (r == CsvLineRead::End) return lines;
    EXPECT_EQ(r, CsvLineRead::Line);
    lines << line;
  }
  ADD_FAILURE() << "no EOF";
  return lines;
}

struct Split {
  CsvSplit result;
  QStringList cells;
};

Split split(const QString& line) {
  CsvCells c;
  const CsvSplit r = MySplit(line, c);
  QStringList cells;
  for (int i = 1; i <= c.CsvFieldCount; ++i) cells << c.CsvFields[size_t(i)];
  return {r, cells};
}

}  // namespace

TEST(CsvReader, LinesEndAtLineFeedsAndLoseEveryCarriageReturn) {
  EXPECT_EQ(readAll(""), QStringList());
  EXPECT_EQ(readAll("a,b\r\nc\r\n"), (QStringList{"a,b", "c"}));
  EXPECT_EQ(readAll("a,b\nc\n"), (QStringList{"a,b", "c"}));
  EXPECT_EQ(readAll("a\rb\r\n\r\nc\n"), (QStringList{"ab", "", "c"}));
  // The last line keeps its text without a line end; stray CRs at the end
  // give nothing more.
  EXPECT_EQ(readAll("a\nlast"), (QStringList{"a", "last"}));
  EXPECT_EQ(readAll("a\n\r"), (QStringList{"a"}));
  // Bytes above 127 stand for their Latin-1 characters.
  EXPECT_EQ(readAll("caf\xe9\n"), (QStringList{QString::fromLatin1("caf\xe9")}));
  // The texts that once marked the end are lines like any other.
  EXPECT_EQ(readAll("a\nEOF\nb\n"), (QStringList{"a", "EOF", "b"}));
  // A leading UTF-8 byte-order mark is no part of the first cell; one
  // further on stays.
  EXPECT_EQ(readAll("\xEF\xBB\xBFStudent Number,Q1\n"), (QStringList{"Student Number,Q1"}));
  EXPECT_EQ(readAll("\xEF\xBB\n"), (QStringList{QString::fromLatin1("\xEF\xBB")}));
  EXPECT_EQ(readAll("a\n\xEF\xBB\xBF\n"), (QStringList{"a", QString::fromLatin1("\xEF\xBB\xBF")}));
}

// A file without a single line feed ends its lines with carriage returns
// alone; one line feed anywhere keeps every carriage return a stray.
TEST(CsvReader, CarriageReturnsEndTheLinesOfAFileWithoutLineFeeds) {
  const struct {
    QByteArray bytes;
    QStringList lines;
  } cases[] = {
      {"Student Number,Q1\r111111111,A\r222222222,B\r", {"Student Number,Q1", "111111111,A", "222222222,B"}},
      {"a\rlast", {"a", "last"}},
      {"a\r\rb", {"a", "", "b"}},
      {"\xEF\xBB\xBF"
       "a,b\rc",
       {"a,b", "c"}},
      {"a\rb\r\nc", {"ab", "c"}},
      {"a\rb\rc\n", {"abc"}},
      {"\r\r", {}},
      {"no line end", {"no line end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(c.bytes), c.lines) << c.bytes.toStdString();

  // The look ahead comes back to where it started, and sees no further
  // than the bytes counted.
  QByteArray data = "head\rrest\nmore";
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(5);
  EXPECT_EQ(LineEndsOf(buffer, 4), CsvLineEnds::LineFeed);  // "rest": no CR
  EXPECT_EQ(buffer.pos(), 5);
  buffer.seek(0);
  EXPECT_EQ(LineEndsOf(buffer, 9), CsvLineEnds::CarriageReturn);  // "head\rrest"
  EXPECT_EQ(LineEndsOf(buffer, data.size()), CsvLineEnds::LineFeed);
  EXPECT_EQ(buffer.pos(), 0);
  // A line feed past the first chunk read still counts.
  QByteArray big = "a\r" + QByteArray(200 * 1024, 'x') + "\n";
  QBuffer bigBuffer(&big);
  bigBuffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(LineEndsOf(bigBuffer, big.size()), CsvLineEnds::LineFeed);
}

TEST(CsvReader, ALineIsBoundedAndTheReadingStopsThere) {
  for (const qint64 length : {kMaxCsvLineBytes, kMaxCsvLineBytes + 1}) {
    QByteArray data = QByteArray(length, 'a') + "\r\nnext\n";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qint64 left = data.size();
    QString line;
    if (length <= kMaxCsvLineBytes) {
      EXPECT_EQ(GetLine(buffer, left, line), CsvLineRead::Line);
      EXPECT_EQ(line.size(), length);
      EXPECT_EQ(GetLine(buffer, left, line), CsvLineRead::Line);
      EXPECT_EQ(line, "next");
    } else {
      EXPECT_EQ(GetLine(buffer, left, line), CsvLineRead::TooLong);
      // It stopped at the bound instead of gathering the rest.
      EXPECT_EQ(left, data.size() - kMaxCsvLineBytes - 1);
    }
  }
}

TEST(CsvReader, RowsOfSeparatorsAndBlanksAreNoRows) {
  for (const char* empty : {"", " ", ",,,", " , \t, "}) EXPECT_TRUE(isEmptyCsvRow(empty)) << empty;
  for (const char* row : {"0", ",,x", "\"\"", "a, "}) EXPECT_FALSE(isEmptyCsvRow(row)) << row;
}

TEST(CsvReader, GetLineStopsWhenTheCounterRunsOut) {
  QByteArray data = "one\ntwo\nthree\n";
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  qint64 left = 8;  // only "one\ntwo\n"
  QString line;
  EXPECT_EQ(GetLine(buffer, left, line), CsvLineRead::Line);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(GetLine(buffer, left, line), CsvLineRead::Line);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(GetLine(buffer, left, line), CsvLineRead::End);
  EXPECT_EQ(left, 0);
}

TEST(CsvReader, SplitsCellsAsTheImportReadsThem) {
  const struct {
    const char* line;
    QStringList cells;
  } cases[] = {
      {"", {""}},
      {"a,b,", {"a", "b", ""}},
      {"a,,b", {"a", "", "b"}},
      {"a,\tb", {"a", "", "b"}},
      {"a\tb,c", {"a", "b", "c"}},
      {"  \"x, y\"  ,z", {"x, y", "z"}},
      {"\" padded \",\"\"", {"padded", ""}},
      {"  two words  , end ", {"two words", "end"}},
      {"\"tab\tinside\"\t\"q\"", {"tab\tinside", "q"}},
      {"x,ParseError,EOF", {"x", "ParseError", "EOF"}},  // texts like any other
  };
  for (const auto& c : cases) {
    const Split s = split(QString::fromLatin1(c.line));
    EXPECT_EQ(s.result, CsvSplit::Split) << c.line;
    EXPECT_EQ(s.cells, c.cells) << c.line;
  }
}

TEST(CsvReader, MalformedCellsFailTheSplitKeepingTheCellsBefore) {
  const struct {
    const char* line;
    QStringList before;
  } cases[] = {
      {"a,\"b\"c", {"a"}},    // quote followed by a letter
      {"a,b\"c", {"a"}},      // quote inside an unquoted cell
      {"\"ab\"\"c\",d", {}},  // doubled quote
      {"a,\"unclosed", {"a"}},
  };
  for (const auto& c : cases) {
    const Split s = split(QString::fromLatin1(c.line));
    EXPECT_EQ(s.result, CsvSplit::Malformed) << c.line;
    EXPECT_EQ(s.cells, c.before) << c.line;
  }
}

TEST(CsvReader, GetFieldReportsTheSeparatorAndConsumesTheRest) {
  QString rest = " \"a b\" ,c";
  QString sep;
  EXPECT_EQ(GetField(rest, sep), std::optional<QString>("a b"));
  EXPECT_EQ(sep, ",");
  EXPECT_EQ(GetField(rest, sep), std::optional<QString>("c"));
  EXPECT_EQ(sep, "");
  EXPECT_TRUE(rest.isEmpty());
  rest = "\"x\"y";
  EXPECT_EQ(GetField(rest, sep), std::nullopt);
  EXPECT_EQ(sep, "");
}

TEST(CsvReader, AtMostFiveHundredCells) {
  QStringList cells;
  for (int i = 1; i <= 500; ++i) cells << QString::number(i);
  Split s = split(cells.join(','));
  EXPECT_EQ(s.result, CsvSplit::Split);
  ASSERT_EQ(s.cells.size(), 500);
  EXPECT_EQ(s.cells.last(), "500");
  cells << "501";
  EXPECT_EQ(split(cells.join(',')).result, CsvSplit::TooManyCells);
}

// Which fields a spreadsheet would take for formulas, and how the apostrophe
// the export adds comes off again: every field survives the pair as the
// reader gives it back (without the blanks at its ends).
TEST(CsvFormulaCells, FormulaShapedFieldsAreMarkedAndUnmarked) {
  struct Case {
    const char* field;
    bool formula;     // readsAsFormula
    bool apostrophe;  // needsTextApostrophe
  };
  const Case cases[] = {
      {"=A1", true, true},     {"=", true, true},           {"@SUM(A1)", true, true},
      {"\tx", true, true},     {"\rx", true, true},         {"+A1", true, true},
      {"-A1", true, true},     {"-1+2", true, true},        {"- 5", true, true},
      {"+1E", true, true},     {"-1e5x", true, true},       {"+5", false, false},
      {"-5", false, false},    {"-1.5", false, false},      {"-.5", false, false},
      {"+1e+5", false, false}, {"-55 ", false, false},      {"-", false, false},
      {"+", false, false},     {"", false, false},          {"A=1", false, false},
      {" =A1", false, true},   {"123456789", false, false}, {"?", false, false},
      {"'=A1", false, true},   {"''+x", false, true},       {"'abc", false, false},
      {"'-5", false, false},   {"'", false, false},         {"BL?000002", false, false},
      {"-  ", true, false},    {"+  ", true, false},        {"'- ", false, false},
      {" '=", false, true},    {"=A1 ", true, true},        {"   ", false, false},
  };
  const auto trimmed = [](const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a);
  };
  for (const Case& c : cases) {
    const QByteArray field(c.field);
    EXPECT_EQ(readsAsFormula(QByteArrayView(field)), c.formula) << c.field;
    EXPECT_EQ(readsAsFormula(QString::fromLatin1(field)), c.formula) << c.field;
    EXPECT_EQ(needsTextApostrophe(field), c.apostrophe) << c.field;
    QString written = QString::fromLatin1(field);
    qsizetype at = 0;  // the mark goes after the leading blanks
    while (at < written.size() && written[at] == u' ') ++at;
    if (c.apostrophe) written.insert(at, u'\'');
    EXPECT_EQ(FromSpreadsheetText(trimmed(written)), trimmed(QString::fromLatin1(field))) << c.field;
  }
  EXPECT_EQ(FromSpreadsheetText("'=C1"), "=C1");
  EXPECT_EQ(FromSpreadsheetText("''=C1"), "'=C1");
  EXPECT_EQ(FromSpreadsheetText("'AB"), "'AB");
}
