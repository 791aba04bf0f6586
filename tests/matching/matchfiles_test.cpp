#include "matching/matchfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "matchclass.h"

namespace {

class MatchFiles : public MatchTest {
 protected:
  // The analysis of the small class and its sorted index.
  void SetUp() override {
    MatchTest::SetUp();
    loadSmallClass();
    analyse();
    RebuildMatchIndex(ws);
  }

  QByteArray build(int first, int second) {
    MatchFileWriter out;
    EXPECT_TRUE(out.open(tempFile("build.tmp")));
    EXPECT_EQ(MatchFileBuild(ws, first, second, out), MatchBuild::Done);
    EXPECT_TRUE(out.close());
    return fileBytes("build.tmp");
  }
};

}  // namespace

TEST_F(MatchFiles, IndexSortsTheListAndFindsEachGroupsFirstPosition) {
  const auto& list = ws.analysis.lists.MatchList;
  EXPECT_EQ(list[1], QStringLiteral("000 100000006 0006"));
  EXPECT_EQ(list[2], QStringLiteral("000 100000007 0007"));
  EXPECT_EQ(list[5], QStringLiteral("003 100000002 0002"));
  EXPECT_EQ(list[7], QStringLiteral("004 100000001 0001"));
  const auto& first = ws.match.GroupFirstIndex;
  EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3], first[4], first[5]}),
            (std::vector<int>{1, 3, 4, 5, 7, 0}));
}

TEST_F(MatchFiles, PairFilesListOneStudentOfEachGroupHigherFirst) {
  // Passed lower first: the groups come back exchanged.
  int a = 3, b = 4;
  MatchFileWriter out;
  ASSERT_TRUE(out.open(tempFile("x.tmp")));
  MatchFileBuild(ws, a, b, out);
  out.close();
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(fileBytes("x.tmp"),
            crlfLines({" 004 100000001  003 100000002  003", " 004 100000001  003 100000003  003"}));

  // One group with itself: every two students once, the earlier first;
  // two students who left everything blank match on all four questions.
  EXPECT_EQ(build(3, 3), crlfLines({" 003 100000002  003 100000003  003"}));
  EXPECT_EQ(build(0, 0), crlfLines({" 000 100000006  000 100000007  004"}));
  // A single student: the file exists and is empty.
  EXPECT_EQ(build(2, 2), QByteArray());
  // Blank answers match blanks; wrong answers match equal wrong answers.
  EXPECT_EQ(build(2, 0),
            crlfLines({" 002 100000004  000 100000006  002", " 002 100000004  000 100000007  002"}));
}

TEST_F(MatchFiles, GroupAllFileHoldsEveryPairOfTheGroupBlockByBlock) {
  MatchFileWriter out;
  ASSERT_TRUE(out.open(matchFilePath(groupAllStem(3))));
  ASSERT_EQ(buildGroupAllFile(ws, 3, out), MatchBuild::Done);
  ASSERT_TRUE(out.close());
  EXPECT_EQ(fileBytes("003xAll.tmp"), crlfLines({
                                          " 003 100000002  000 100000006  000",
                                          " 003 100000002  000 100000007  000",
                                          " 003 100000003  000 100000006  000",
                                          " 003 100000003  000 100000007  000",
                                          " 003 100000002  001 100000005  001",
                                          " 003 100000003  001 100000005  001",
                                          " 003 100000002  002 100000004  002",
                                          " 003 100000003  002 100000004  002",
                                          " 003 100000002  003 100000003  003",
                                          // blocks above the group: its student second
                                          " 004 100000001  003 100000002  003",
                                          " 004 100000001  003 100000003  003",
                                      }));
  // 11 pairs, counts summing to 15 (mean 1.36 -> 1), squares to 37.
  const MatchStats expected{1, float(std::sqrt((37.0 - 225.0 / 11.0) / 11.0)), 11};
  EXPECT_EQ(statsFromCounts(out.counts()), expected);
  MatchStats read;
  QString pair = QStringLiteral("kept");
  ASSERT_TRUE(MatchFileStats(matchFilePath("003xAll"), read, "100000002", "100000003", pair, false));
  EXPECT_EQ(read, expected);
  EXPECT_EQ(pair, QStringLiteral("kept"));

  EXPECT_EQ(composeMatchResultLine("003xAll", " 003 100000002  003 100000003  003", read, 4),
            QStringLiteral("003xAll 003 100000002  003 100000003  003  1.6  004     001   1.2       11"));
}

TEST_F(MatchFiles, FilesAreMadeAnewForTheOwnerOnly) {
  // A link planted under a match file's name is replaced, never written through.
  const QString victim = work + "/victim.txt";
  {
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("untouched");
  }
  ASSERT_TRUE(QFile::link(victim, tempFile("004x003.tmp")));
  MatchFileWriter out;
  ASSERT_TRUE(out.open(matchFilePath(groupPairStem(4, 3))));
  int a = 4, b = 3;
  MatchFileBuild(ws, a, b, out);
  ASSERT_TRUE(out.close());
  const QFileInfo fi(tempFile("004x003.tmp"));
  EXPECT_FALSE(fi.isSymLink());
  EXPECT_EQ(fi.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                QFileDevice::WriteOther),
            QFileDevice::Permissions());
  QFile v(victim);
  ASSERT_TRUE(v.open(QIODevice::ReadOnly));
  EXPECT_EQ(v.readAll(), QByteArray("untouched"));
  EXPECT_EQ(fileBytes("004x003.tmp").size(), 2 * 36);
}

TEST(MatchFileFormats, StatisticsRoundTheMeanHalfToEven) {
  struct Case {
    std::vector<std::pair<int, int64_t>> counts;  // match count, pairs
    int mean;
    double sd;
  };
  const Case cases[] = {
      {{{40, 1}, {41, 1}}, 40, 0.5},  // 40.5
      {{{41, 1}, {42, 1}}, 42, 0.5},  // 41.5
      {{{7, 5}}, 7, 0.0},             // all equal
      {{}, 0, 0.0},                   // no pairs
      {{{0, 27}, {5, 1}}, 0, std::sqrt(25.0 / 28.0 - 25.0 / 784.0)},
  };
  for (const Case& c : cases) {
    MatchCounts counts{};
    for (auto [x, k] : c.counts) counts[size_t(x)] = k;
    const MatchStats s = statsFromCounts(counts);
    EXPECT_EQ(s.M, c.mean);
    EXPECT_FLOAT_EQ(s.S, float(c.sd));
  }
  EXPECT_EQ(matchZ(9, 3, 0.0f), 0.0f);
}

TEST(MatchFileFormats, ResultLineColumns) {
  const QString pair = QStringLiteral(" 045 123456789  032 987654321  007");
  ASSERT_EQ(pair.size(), 34);
  struct Case {
    MatchStats stats;
    const char* z;
  };
  // Z 4.76 and -1.26 shown with one decimal; a Z of 1500 at the column's limit.
  const Case cases[] = {{{0, 7.0f / 4.76f, 120}, "  4.8"},
                        {{9, 2.0f / 1.26f, 120}, " -1.3"},
                        {{6, 1.0f / 1500.0f, 3}, "999.9"}};
  for (const Case& c : cases) {
    const QString line = composeMatchResultLine(groupPairStem(45, 32), pair, c.stats, 180 - 13);
    ASSERT_EQ(line.size(), 74) << line.toStdString();
    EXPECT_EQ(line.left(7), QStringLiteral("045x032"));
    EXPECT_EQ(line.mid(7, 34), pair);
    EXPECT_EQ(line.mid(41, 5), QString::fromLatin1(c.z));
    EXPECT_EQ(line.mid(46, 5), QStringLiteral("  167"));
    EXPECT_EQ(line.mid(56, 3), formatPattern(c.stats.M, QStringLiteral("000")));
    EXPECT_EQ(line.mid(68, 6), QString::number(c.stats.n).rightJustified(6));
  }
  // More than 999999 pairs: the count keeps all its digits at the end.
  const QString big = composeMatchResultLine("045xAll", pair, {7, 1.0f, 1234567}, 180);
  EXPECT_TRUE(big.endsWith(QStringLiteral("   1234567")));
  EXPECT_EQ(big.mid(56, 9), QStringLiteral("007   1.0"));
}

TEST(MatchFileFormats, ZgraphLineOfAGroup) {
  std::array<uint32_t, kMaxScoreGroup + 1> shades{};
  shades[1] = 65793;
  shades[2] = 16776960;
  const QByteArray line = zgraphLine(45, shades);
  EXPECT_TRUE(line.startsWith(" 45 , 0 , 65793 , 16776960 , 0 ,"));
  EXPECT_TRUE(line.endsWith(", 0 \r\n"));
  EXPECT_EQ(line.count(','), 181);
  EXPECT_EQ(shadeValue({1, 1, 1}), 65793u);
  EXPECT_EQ(shadeValue({0, 128, 128}), 8421376u);
  EXPECT_EQ(shadeValue({255, 0, 0}), 255u);
  EXPECT_EQ((std::vector<int>{zBand(0.99f), zBand(-1.0f), zBand(3.99f), zBand(4.0f), zBand(-27.0f)}),
            (std::vector<int>{1, 2, 4, 5, 5}));
}

TEST_F(MatchFiles, PairLookupTakesTheFirstLineWithBothNumbers) {
  {
    MatchFileWriter out;
    ASSERT_TRUE(out.open(tempFile("look.tmp")));
    for (const char* l : {" 003 100000002  000 100000006  000", " 003 100000003  000 100000002  001",
                          " 003 100000002  000 100000003  002"})
      out.writeLine(l, 34);
    ASSERT_TRUE(out.close());
  }
  MatchStats s;
  QString pair = QStringLiteral("old");
  ASSERT_TRUE(MatchFileStats(tempFile("look.tmp"), s, "100000002", "100000003", pair, true));
  EXPECT_EQ(pair, QStringLiteral(" 003 100000003  000 100000002  001"));
  EXPECT_EQ(s, (MatchStats{1, float(std::sqrt(2.0 / 3.0)), 3}));
  ASSERT_TRUE(MatchFileStats(tempFile("look.tmp"), s, "100000002", "100000007", pair, true));
  EXPECT_TRUE(pair.isEmpty());

  // An empty file gives no pairs and no deviation; a missing one is a failure.
  build(2, 2);
  ASSERT_TRUE(MatchFileStats(tempFile("build.tmp"), s, "", "", pair, false));
  EXPECT_EQ(s, MatchStats{});
  EXPECT_FALSE(MatchFileStats(tempFile("none.tmp"), s, "", "", pair, false));
}

TEST_F(MatchFiles, ExtendedSlotsMatchOnlyWhenAllTwentyColumnsAgree) {
  const SheetFormat f = SheetFormat::Extended;
  const QString c = QStringLiteral("000");
  load(f,
       {matchSheet(f, "200000001", c, extendedSlot("BC") + extendedSlot("D") + extendedSlot("")),
        matchSheet(f, "200000002", c, extendedSlot("BC") + extendedSlot("DE") + extendedSlot(""))},
       extendedSlot("A") + extendedSlot("A") + extendedSlot("A"), 3);
  analyse();
  RebuildMatchIndex(ws);
  EXPECT_EQ(build(0, 0), crlfLines({" 000 200000001  000 200000002  002"}));
}

TEST_F(MatchFiles, ExamMappingLeavesOutPairsOfDifferentExamCodes) {
  // The group index is what the build reads: the two codes are put in by hand
  // so that the marking under mapping does not matter here.
  ws.options.Mapping = 2;
  QString r = ws.workFile.readRecord(2);
  setCol(r, 15, QStringLiteral("111"));
  ASSERT_TRUE(ws.workFile.writeRecord(2, r));
  r = ws.workFile.readRecord(3);
  setCol(r, 15, QStringLiteral("   "));  // a blank code counts as 0
  ASSERT_TRUE(ws.workFile.writeRecord(3, r));
  EXPECT_EQ(build(4, 3), crlfLines({" 004 100000001  003 100000003  003"}));
}

TEST_F(MatchFiles, CountsOfEveryLengthOfAnswerRun) {
  // Two students with no answer right who differ in `k` questions.
  struct Case {
    int questions;
    std::vector<int> differing;  // 0-based questions
  };
  const Case cases[] = {
      {1, {}}, {1, {0}}, {8, {7}}, {9, {0, 8}}, {61, {3, 30, 60}}, {180, {0, 63, 64, 127, 179}}, {180, {}}};
  const SheetFormat f = SheetFormat::Standard;
  for (const Case& c : cases) {
    QString a(c.questions, QLatin1Char('B')), b = a;
    for (int i : c.differing) b[i] = u'C';
    load(f, {matchSheet(f, "300000001", "000", a), matchSheet(f, "300000002", "000", b)},
         QString(c.questions, QLatin1Char('A')), c.questions);
    analyse();
    RebuildMatchIndex(ws);
    const int expected = c.questions - int(c.differing.size());
    EXPECT_EQ(build(0, 0),
              crlfLines({" 000 300000001  000 300000002  " + formatPattern(expected, QStringLiteral("000"))}))
        << c.questions;
  }
}

TEST_F(MatchFiles, CountTableAgreesWithTheByteComparisonForAnyAnswerMix) {
  // Kinds of answers that occur (1 to 40: one to six bit-planes) and
  // question counts around the word lengths.
  struct Case {
    int questions, kinds;
  };
  const Case cases[] = {{1, 1}, {63, 2}, {64, 3}, {65, 5}, {130, 9}, {180, 8}, {180, 17}, {128, 40}};
  const QString alphabet = QStringLiteral(" ABCDE?FGHIJKLMNOPQRSTUVWXYZ0123456789!#$%");
  const SheetFormat f = SheetFormat::Standard;
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (const Case& c : cases) {
    QStringList sheets;
    for (int i = 0; i < 30; ++i) {
      QString a;
      // Every kind once in the first sheet, so all of them occur.
      for (int k = 0; k < c.questions; ++k)
        a += alphabet[int(i == 0 && k < c.kinds ? k : next() % uint32_t(c.kinds))];
      sheets << matchSheet(f, QStringLiteral("%1").arg(300000001 + i), "000", a);
    }
    load(f, sheets, QString(c.questions, QLatin1Char('A')), c.questions);
    analyse();
    RebuildMatchIndex(ws);
    MatchEntries entries;
    ASSERT_TRUE(entries.load(ws));
    PairCountTable table;
    table.build(ws, entries, 3);
    for (int h = 0; h <= kMaxScoreGroup; ++h)
      for (int l = 0; l <= h; ++l) {
        const PairCountTable::Block* b = table.block(h, l);
        if (!b) continue;
        std::vector<char> lines(size_t(PairCountTable::lineBytes(*b)));
        table.appendLines(*b, entries, lines.data());
        EXPECT_EQ(std::string(lines.data(), lines.size()), build(h, l).toStdString())
            << c.questions << " questions, " << c.kinds << " kinds, groups " << h << "x" << l;
      }
  }
}

TEST_F(MatchFiles, OwnEarlierFileIsWrittenOverAndCutAnyOtherReplaced) {
  const QString path = tempFile("004x003.tmp");
  auto writeOld = [&](QFileDevice::Permissions mode) {
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
    f.close();
    ASSERT_TRUE(f.setPermissions(mode));
  };
  auto rebuild = [&] {
    MatchFileWriter out;
    ASSERT_TRUE(out.open(path));
    int a = 4, b = 3;
    MatchFileBuild(ws, a, b, out);
    ASSERT_TRUE(out.close());
  };
  const QByteArray expected = build(4, 3);
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const auto others =
      QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  auto inode = [&] {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  // A longer file of an earlier run is written over: the new lines and
  // nothing after them, in the same file.
  writeOld(ownerOnly);
  const ino_t earlier = inode();
  {
    // Held open, so that a new file could not take the old one's number.
    QFile keep(path);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    rebuild();
    EXPECT_EQ(inode(), earlier);
  }
  EXPECT_EQ(fileBytes("004x003.tmp"), expected);
  EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
  // One that others may read is not reused: it is made anew, owner-only.
  writeOld(ownerOnly | QFileDevice::ReadOther | QFileDevice::ReadGroup);
  const ino_t readable = inode();
  {
    QFile keep(path);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    rebuild();
    EXPECT_NE(inode(), readable);
  }
  EXPECT_EQ(fileBytes("004x003.tmp"), expected);
  EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
  // A second name for another file (a hard link) is replaced; the other
  // file keeps its bytes.
  const QString other = work + "/other.txt";
  {
    QFile v(other);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("untouched");
    v.close();
    ASSERT_TRUE(v.setPermissions(ownerOnly));
  }
  QFile::remove(path);
  ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
  rebuild();
  EXPECT_EQ(fileBytes("004x003.tmp"), expected);
  QFile v(other);
  ASSERT_TRUE(v.open(QIODevice::ReadOnly));
  EXPECT_EQ(v.readAll(), QByteArray("untouched"));
}
