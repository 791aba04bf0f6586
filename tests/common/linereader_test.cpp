#include "common/linereader.h"

#include <QFile>

#include "support/tempfolder.h"

namespace {

constexpr int kBlock = int(LineReader::kBlockBytes);  // line ends across a block are the hard part
// The 100-byte filler lines before the last line of the first block.
constexpr int kFillers = (kBlock - 1) / 100;

struct Line {
  QByteArray bytes;
  bool bareLf = false;
  bool overlong = false;
};

struct ReaderCase {
  const char* name;
  QByteArray file;
  qint64 max;
  QList<Line> lines;
};

// Filler lines "x...x\r\n" of 100 bytes up to `at`, then one line of `fill`
// bytes so that what follows starts at offset `at` exactly.
QByteArray upTo(int at, char fill = 'y') {
  QByteArray out;
  while (at - out.size() > 100) out += QByteArray(98, 'x') + "\r\n";
  return out + QByteArray(at - out.size(), fill);
}

QList<Line> fillerLines(int count) {
  return QList<Line>(count, Line{QByteArray(98, 'x')});
}

const QByteArray kY(kBlock - 1 - kFillers * 100, 'y');  // the rest of the first block before its last byte

class LineReaderTest : public TempFolderTest, public ::testing::WithParamInterface<ReaderCase> {
 protected:
  QString write(const QByteArray& bytes) {
    const QString path = work + "/lines.txt";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
  }
};

TEST_P(LineReaderTest, SplitsLinesAtEveryKindOfEnd) {
  const ReaderCase& c = GetParam();
  LineReader in(c.max);
  ASSERT_TRUE(in.open(write(c.file)));
  for (int i = 0; i < c.lines.size(); ++i) {
    QByteArrayView line;
    ASSERT_TRUE(in.readLineView(line)) << "line " << i;
    EXPECT_EQ(line.toByteArray(), c.lines[i].bytes) << "line " << i;
    EXPECT_EQ(in.bareLineFeed(), c.lines[i].bareLf) << "line " << i;
    EXPECT_EQ(in.overlong(), c.lines[i].overlong) << "line " << i;
  }
  QByteArrayView rest("x");
  EXPECT_FALSE(in.readLineView(rest));
  EXPECT_TRUE(rest.isEmpty());
  EXPECT_TRUE(in.atEnd());
  EXPECT_FALSE(in.error());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderTest,
    ::testing::Values(
        ReaderCase{
            "EndsOfEachKind", "a\r\nb\nc\rd\r\r\ne", 4096, {{"a"}, {"b", true}, {"c"}, {"d"}, {""}, {"e"}}},
        ReaderCase{"CrAtTheEndOfTheFile", "a\r", 4096, {{"a"}}},
        ReaderCase{"CrLfSplitByTheBlock", upTo(kBlock - 1) + "\r\nz\r\n", 4096,
                   fillerLines(kFillers) + QList<Line>{{kY}, {"z"}}},
        ReaderCase{"BareCrEndsTheBlock", upTo(kBlock - 1) + "\rz\r\n", 4096,
                   fillerLines(kFillers) + QList<Line>{{kY}, {"z"}}},
        ReaderCase{"LfOpensTheNextBlock", upTo(kBlock) + "\nz", 4096,
                   fillerLines(kFillers) + QList<Line>{{kY + "y", true}, {"z"}}},
        ReaderCase{
            "LineAcrossTheBlock", upTo(kBlock - 10) + QByteArray(30, 'w') + "\r\nz\r\n", 4096,
            fillerLines(kFillers) + QList<Line>{{kY.left(kY.size() - 9) + QByteArray(30, 'w')}, {"z"}}},
        // Exactly the longest line is whole; one byte more is cut, and the
        // line after it is read as it stands, across the block or not.
        ReaderCase{
            "LongestLineAcrossTheBlock", upTo(kBlock - 20) + QByteArray(200, 'w') + "\r\nz\r\n",
            kY.size() - 19 + 200,
            fillerLines(kFillers) + QList<Line>{{kY.left(kY.size() - 19) + QByteArray(200, 'w')}, {"z"}}},
        ReaderCase{"OverlongLineAcrossTheBlock", upTo(kBlock - 20) + QByteArray(200, 'w') + "\r\nz\r\n",
                   kY.size() - 19 + 199,
                   fillerLines(kFillers) +
                       QList<Line>{{kY.left(kY.size() - 19) + QByteArray(199, 'w'), false, true}, {"z"}}},
        ReaderCase{
            "OverlongLineInTheBlock", "abcdef\r\nabc\nab", 3, {{"abc", false, true}, {"abc", true}, {"ab"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The line end is looked for 16 or 32 bytes a step: a line of every length
// up to a few steps, ended by each kind of end, is read whole and no more.
TEST_F(LineReaderTest, FindsTheEndOfALineOfEveryLength) {
  QByteArray file;
  QList<QByteArray> lines;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int n = 0; n <= 100; ++n)
    for (int e = 0; e < 3; ++e) {
      QByteArray line(n, 'a');
      for (int i = 0; i < n; ++i) line[i] = char('a' + (i + n) % 26);
      lines << line;
      file += line + ends[e];
    }
  LineReader in(4096);
  ASSERT_TRUE(in.open(write(file + "end")));
  for (int i = 0; i < lines.size(); ++i) {
    QByteArrayView line;
    ASSERT_TRUE(in.readLineView(line)) << "line " << i;
    ASSERT_EQ(line.toByteArray(), lines[i]) << "line " << i;
    EXPECT_EQ(in.bareLineFeed(), i % 3 == 1) << "line " << i;
  }
  QByteArrayView last;
  ASSERT_TRUE(in.readLineView(last));
  EXPECT_EQ(last.toByteArray(), "end");
}

TEST_F(LineReaderTest, RewindStartsAgainFromAnyBlock) {
  const QByteArray file = upTo(kBlock - 1) + "\r\nlast\n";
  for (int skip : {1, kFillers + 1, kFillers + 2}) {
    LineReader in;
    ASSERT_TRUE(in.open(write(file)));
    QByteArrayView line;
    for (int i = 0; i < skip; ++i) ASSERT_TRUE(in.readLineView(line));
    ASSERT_TRUE(in.rewind());
    QString first;
    ASSERT_TRUE(in.readLine(first));
    EXPECT_EQ(first, QString(98, 'x')) << skip;
    EXPECT_FALSE(in.atEnd());
    int count = 1;
    while (in.readLineView(line)) ++count;
    EXPECT_EQ(count, kFillers + 2) << skip;
  }
}

TEST_F(LineReaderTest, SkipsEmptyLinesAsReadLineWould) {
  // A run across the block's end, then an empty line with a bare LF, one
  // with CR LF, and a text: each skip takes at most `most` lines.
  const QByteArray file = upTo(kBlock - 5) + "\r\n" + QByteArray("\r\n").repeated(4) + "\n\r\nz\r\n";
  LineReader in;
  ASSERT_TRUE(in.open(write(file)));
  QByteArrayView line;
  for (int i = 0; i < kFillers + 1; ++i) ASSERT_TRUE(in.readLineView(line));
  int empty = 0, bare = 0;
  for (;;) {
    const qint64 n = in.skipEmptyLines(3);
    ASSERT_LE(n, 3);
    if (n > 0) {
      empty += int(n);
      EXPECT_FALSE(in.bareLineFeed());
      continue;
    }
    ASSERT_TRUE(in.readLineView(line));
    if (!line.isEmpty()) break;
    ++empty;
    bare += in.bareLineFeed();
  }
  EXPECT_EQ(line.toByteArray(), "z");
  EXPECT_EQ(empty, 6);
  EXPECT_EQ(bare, 1);
  EXPECT_EQ(in.skipEmptyLines(3), 0);
  EXPECT_FALSE(in.readLineView(line));
  in.close();
  EXPECT_EQ(in.skipEmptyLines(3), 0);
}

// The digest the reader keeps is the one a stamp takes of the file and the
// one a writer takes of the bytes it wrote, however the bytes were read
// (rewound, left unread) or written (in pieces of any size).
class LineReaderDigest : public TempFolderTest {};

TEST_F(LineReaderDigest, DigestsOfReadAndWrittenBytesAreTheFilesDigest) {
  QByteArray bytes;
  for (int i = 0; bytes.size() < 3 * kBlock; ++i) bytes += "line " + QByteArray::number(i * 7919) + "\r\n";
  bytes += "tail";
  const QString path = temp + "/digest.dat";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Pieces of 1, 31, 33 and 4097 bytes in turn.
    DigestingWriter out(f);
    const int pieces[] = {1, 31, 33, 4097};
    for (qsizetype at = 0, k = 0; at < bytes.size(); at += pieces[k++ % 4])
      ASSERT_GT(out.write(bytes.mid(at, pieces[k % 4])), 0);
    f.close();
    const FileStamp stamp = FileStamp::of(path);
    ASSERT_TRUE(stamp.hasDigest);
    EXPECT_EQ(out.digest().value(), stamp.digest);
    EXPECT_EQ(out.digest().size(), bytes.size());
    EXPECT_EQ(contentDigest(bytes), stamp.digest);
  }
  const uint64_t whole = contentDigest(bytes);
  struct Read {
    const char* name;
    int lines;    // read before the digest is asked for
    bool rewind;  // then rewound and read again
  } reads[] = {{"nothing read", 0, false},
               {"one line, rewound", 1, true},
               {"all", 1 << 20, false},
               {"past the first block, rewound", kBlock / 8, true}};
  for (const Read& r : reads) {
    SCOPED_TRACE(r.name);
    LineReader in;
    in.keepDigest(true);
    ASSERT_TRUE(in.open(path));
    QByteArrayView line;
    for (int i = 0; i < r.lines && in.readLineView(line); ++i) {
    }
    if (r.rewind) {
      ASSERT_TRUE(in.rewind());
      while (in.readLineView(line)) {
      }
    }
    ContentDigest d;
    ASSERT_TRUE(in.digestToEnd(d));
    EXPECT_EQ(d.value(), whole);
    EXPECT_EQ(d.size(), bytes.size());
  }
  // One byte more or another byte: another digest.
  EXPECT_NE(contentDigest(bytes + "x"), whole);
  QByteArray other = bytes;
  other[100] = 'z';
  EXPECT_NE(contentDigest(other), whole);
  // Without keepDigest the reader has none to give.
  LineReader plain;
  ASSERT_TRUE(plain.open(path));
  ContentDigest d;
  EXPECT_FALSE(plain.digestToEnd(d));
}

}  // namespace
