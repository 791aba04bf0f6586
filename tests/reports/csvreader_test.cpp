#include "reports/csvreader.h"

#include <QBuffer>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QStringList readAll(const QByteArray& bytes) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  qint64 left = data.size();
  QStringList lines;
  for (int guard = 0; guard < 100; ++guard) {
    const QString line = GetLine(buffer, left);
    if (line == kCsvEof) return lines;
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
}

TEST(CsvReader, GetLineStopsWhenTheCounterRunsOut) {
  QByteArray data = "one\ntwo\nthree\n";
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  qint64 left = 8;  // only "one\ntwo\n"
  EXPECT_EQ(GetLine(buffer, left), "one");
  EXPECT_EQ(GetLine(buffer, left), "two");
  EXPECT_EQ(GetLine(buffer, left), kCsvEof);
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
      {"a,\"b\"c", {"a"}},          // quote followed by a letter
      {"a,b\"c", {"a"}},            // quote inside an unquoted cell
      {"\"ab\"\"c\",d", {}},        // doubled quote
      {"a,\"unclosed", {"a"}},
      {"x,ParseError,y", {"x"}},    // indistinguishable from a malformed cell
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
  EXPECT_EQ(GetField(rest, sep), "a b");
  EXPECT_EQ(sep, ",");
  EXPECT_EQ(GetField(rest, sep), "c");
  EXPECT_EQ(sep, "");
  EXPECT_TRUE(rest.isEmpty());
  rest = "\"x\"y";
  EXPECT_EQ(GetField(rest, sep), kCsvParseError);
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
