#include "matching/matchrun.h"

#include "matchclass.h"
#include "matching/matchview.h"

namespace {

const QString kExtendedKey = extendedSlot("A").repeated(5);

class MatchRun : public MatchTest {
 protected:
  QStringList messages() const { return fakes.prompter.messages; }
  const QStringList& list5() const { return ws.analysis.List5.items; }
};

}  // namespace

TEST_F(MatchRun, TwoStudentsOfOneGroup) {
  loadSmallClass();
  fakes.prompter.input("100000002");
  fakes.prompter.input(" 100000003 ");
  MatchingAnalysisClick(ws, 1);
  EXPECT_EQ(fakes.prompter.transcript,
            (QStringList{"INPUT title=\"Match Analysis Two Students\" prompt=\"Enter Student Number\" "
                         "default=\"\" -> \"100000002\"",
                         "INPUT title=\"Match Analysis Two Students\" prompt=\"Enter Student Number\" "
                         "default=\"\" -> \" 100000003 \""}));
  const QString pair = QStringLiteral(" 003 100000002  003 100000003  003");
  EXPECT_EQ(list5(), (QStringList{"003x003" + pair + "  0.0  004     003   0.0        1",
                                  "003xAll" + pair + "  1.6  004     001   1.2       11",
                                  "003xAll" + pair + "  1.6  004     001   1.2       11"}));
  // The group's all-students file is counted twice.
  EXPECT_EQ(ws.analysis.Label14.caption, QStringLiteral("23"));
  EXPECT_EQ(ws.analysis.Label11.caption, QStringLiteral("Match\r\nAnalysis"));
  EXPECT_TRUE(ws.analysis.Frame6.visible);
  EXPECT_TRUE(ws.analysis.Picture3.visible);
  EXPECT_FALSE(ws.analysis.MatchIndexStale);
  EXPECT_TRUE(ws.analysis.MatchAllStale);
  EXPECT_EQ(ws.analysis.List5.index, 0);
  EXPECT_EQ(ws.match.MatchTripleShown, 0);
  EXPECT_EQ(ws.match.ShownPairStudent2, QStringLiteral("100000003"));
  EXPECT_EQ(fakes.progress.max, 7);
  EXPECT_FALSE(fakes.progress.visible);
  EXPECT_TRUE(messages().isEmpty());

  // The numbers typed become the next run's defaults.
  fakes.prompter.transcript.clear();
  fakes.prompter.inputCancel();
  MatchingAnalysisClick(ws, 1);
  EXPECT_TRUE(fakes.prompter.transcript.value(0).contains("default=\"100000002\""));
}

TEST_F(MatchRun, TwoStudentsOfDifferentGroups) {
  loadSmallClass();
  fakes.prompter.input("100000004");
  fakes.prompter.input("100000001");
  MatchingAnalysisClick(ws, 1);
  const QString pair = QStringLiteral(" 004 100000001  002 100000004  002");
  EXPECT_EQ(list5(), (QStringList{"004x002" + pair + "  0.0  002     002   0.0        1",
                                  "004xAll" + pair + "  0.0  004     002   1.3        6",
                                  "002xAll" + pair + "  0.0  004     002   0.7        6"}));
  EXPECT_EQ(ws.analysis.Label14.caption, QStringLiteral("13"));
  // The all-students files of both groups and the pair file stay.
  EXPECT_EQ(tempFiles(), (QStringList{"002xAll.tmp", "004x002.tmp", "004xAll.tmp", "vantx001.tmp"}));
}

TEST_F(MatchRun, TwoStudentRunsThatListNothing) {
  struct Case {
    const char* first;
    const char* second;  // nullptr: not asked
    const char* message;
  };
  const Case cases[] = {
      {"100000099", nullptr, "100000099 not found"},
      {"100000001", "100000077", "100000077 not found"},
      {"100000001", "100000001", nullptr},
      {"", nullptr, nullptr},
      {"100000001", "", nullptr},
  };
  loadSmallClass();
  for (const Case& c : cases) {
    fakes.prompter.messages.clear();
    fakes.prompter.input(c.first);
    if (c.second) fakes.prompter.input(c.second);
    MatchingAnalysisClick(ws, 1);
    EXPECT_TRUE(fakes.prompter.allAnswersUsed()) << c.first;
    EXPECT_EQ(messages(), c.message ? QStringList{c.message} : QStringList{}) << c.first;
    EXPECT_TRUE(list5().isEmpty());
    EXPECT_FALSE(ws.analysis.Frame6.visible);
  }
  // A student of another exam code under exam mapping is in no pair file.
  ws.options.Mapping = 2;
  QString r = ws.workFile.readRecord(2);
  setCol(r, 15, QStringLiteral("111"));
  ASSERT_TRUE(ws.workFile.writeRecord(2, r));
  markStale();
  fakes.prompter.messages.clear();
  fakes.prompter.input("100000001");
  fakes.prompter.input("100000002");
  MatchingAnalysisClick(ws, 1);
  EXPECT_EQ(messages(), QStringList{"No student pairs meet the criterion for suspicion of cheating"});
  EXPECT_TRUE(list5().isEmpty());
  EXPECT_FALSE(fakes.progress.visible);
}

TEST_F(MatchRun, NothingToAnalyse) {
  load(SheetFormat::Standard, {}, "ABCD", 4);
  MatchingAnalysisClick(ws, 2);
  EXPECT_EQ(messages(), QStringList{"Empty Set of Students to Analyze"});
  EXPECT_TRUE(tempFiles() == QStringList{"vantx001.tmp"});
}

TEST_F(MatchRun, FindStudentWithoutPromptGivesTheRecord) {
  loadSmallClass();
  analyse();
  QString sn = QStringLiteral("100000005");
  int value = -1;
  EXPECT_TRUE(FindMatchStudent(ws, sn, value));
  EXPECT_EQ(value, 5);
  sn = QStringLiteral("100000009");
  value = -1;
  EXPECT_FALSE(FindMatchStudent(ws, sn, value));
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(ws.match.MatchStudentFound);
  EXPECT_EQ(messages(), QStringList{"100000009 not found"});
  EXPECT_TRUE(fakes.prompter.transcript.filter("INPUT").isEmpty());
}

// A stored number ending in blanks is found by the number typed without
// them, and again by the listed line's nine characters when the pair draws.
TEST_F(MatchRun, StoredNumbersEndingInBlanksAreFound) {
  const SheetFormat f = SheetFormat::Standard;
  const QString c = QStringLiteral("000");
  load(f,
       {matchSheet(f, "BL?45    ", c, "ABCD"), matchSheet(f, "100000002", c, "ABCA"),
        matchSheet(f, "100000003", c, "ABCB")},
       "ABCD", 4);
  fakes.prompter.input("BL?45");
  fakes.prompter.input("100000002");
  MatchingAnalysisClick(ws, 1);
  EXPECT_EQ(messages(), QStringList{});
  ASSERT_EQ(list5().size(), 3);
  EXPECT_EQ(ws.match.MatchRecord1.left(9), QStringLiteral("BL?45    "));
  EXPECT_EQ(ws.match.MatchRecord2.left(9), QStringLiteral("100000002"));
}

TEST_F(MatchRun, AllStudentsWithoutSuspectsWritesTheZgraphAndIsCached) {
  loadSmallClass();
  MatchingAnalysisClick(ws, 2);
  EXPECT_EQ(messages(), QStringList{"No student pairs meet the criterion for suspicion of cheating"});
  // C(7,2) pairs in the pair files, 11 + 6 + 6 + 11 + 6 in the all files.
  EXPECT_EQ(ws.analysis.Label14.caption, QStringLiteral("61"));
  EXPECT_FALSE(ws.analysis.MatchAllStale);
  EXPECT_EQ(ws.options.LastZLimit, ws.options.ZLimit);
  EXPECT_EQ(fakes.progress.min, 0);
  EXPECT_EQ(fakes.progress.max, 10);
  // Pair files that caught nothing are gone.
  EXPECT_EQ(tempFiles(), (QStringList{"000xAll.tmp", "001xAll.tmp", "002xAll.tmp", "003xAll.tmp",
                                      "004xAll.tmp", "Zgraph.tmp", "vantx001.tmp"}));
  const QList<QByteArray> z = fileBytes("Zgraph.tmp").split('\n');
  ASSERT_EQ(z.size(), 6);
  EXPECT_TRUE(z[0].startsWith(" 0 ,"));
  // Group 3: counts 0..2 within one deviation of the mean 1, count 3 at 1.6.
  EXPECT_TRUE(z[3].startsWith(" 3 , 65793 , 65793 , 65793 , 8421504 , 0 , 0 ,")) << z[3].toStdString();
  EXPECT_TRUE(z[3].endsWith(", 0 \r"));
  EXPECT_TRUE(z[5].isEmpty());

  // Asked again with nothing changed: the same answer, no file touched.
  QFile::remove(tempFile("Zgraph.tmp"));
  QFile::remove(tempFile("003xAll.tmp"));
  fakes.prompter.messages.clear();
  MatchingAnalysisClick(ws, 2);
  EXPECT_EQ(messages(), QStringList{"No student pairs meet the criterion for suspicion of cheating"});
  EXPECT_EQ(ws.analysis.Label14.caption, QStringLiteral("61"));
  EXPECT_FALSE(QFile::exists(tempFile("Zgraph.tmp")));
  // A new limit computes again.
  ws.options.ZLimit = 5.0f;
  MatchingAnalysisClick(ws, 2);
  EXPECT_TRUE(QFile::exists(tempFile("Zgraph.tmp")));
}

TEST_F(MatchRun, AllStudentsListsACopiedPairOnce) {
  // 8 students, one copying another on all five questions: 28 pairs, one
  // with count 5, the rest 0; mean 0, deviation 0.93, Z 5.4.
  auto s = cliques({2}, 6);
  load(SheetFormat::Extended, patternClass(s), kExtendedKey, 5);
  MatchingAnalysisClick(ws, 2);
  const QString pair = QStringLiteral(" 000 300000001  000 300000002  005");
  // Caught in the pair file and again in the all file: listed once.
  EXPECT_EQ(list5(), (QStringList{"000x000" + pair + "  5.4  005     000   0.9       28",
                                  "000xAll" + pair + "  5.4  005     000   0.9       28",
                                  "000xAll" + pair + "  5.4  005     000   0.9       28"}));
  EXPECT_EQ(ws.analysis.Label14.caption, QStringLiteral("56"));
  EXPECT_TRUE(QFile::exists(tempFile("000x000.tmp")));
  EXPECT_TRUE(fileBytes("Zgraph.tmp").startsWith(" 0 , 65793 , 0 , 0 , 0 , 0 , 16776960 , 0 ,"));
  EXPECT_TRUE(ws.analysis.Frame6.visible);

  // The cached lines are listed again without a file being built.
  QFile::remove(tempFile("000x000.tmp"));
  ws.analysis.List5.clear();
  MatchingAnalysisClick(ws, 2);
  EXPECT_EQ(list5().size(), 3);
  EXPECT_FALSE(QFile::exists(tempFile("000x000.tmp")));
  // A new marking computes again.
  markStale();
  MatchingAnalysisClick(ws, 2);
  EXPECT_TRUE(QFile::exists(tempFile("000x000.tmp")));
}

TEST_F(MatchRun, TriplesStandInDescendingOrderOfSummedZ) {
  // 64 students; pairs A (count 5), B (count 2), C (count 3) in that list
  // order among 58 who agree with nobody. S = sqrt(38 / 2016): Z of A 36.4
  // (summed above 99.9, so listed last), of C 21.9, of B 14.6.
  std::vector<std::array<int, 5>> s;
  s.push_back({0, 0, 0, 0, 0});
  s.push_back({0, 0, 0, 0, 0});
  s.push_back({1, 1, 1, 1, 1});
  s.push_back({1, 1, 2, 2, 2});
  s.push_back({3, 3, 3, 3, 3});
  s.push_back({3, 3, 3, 4, 4});
  for (int k = 0; k < 58; ++k) s.push_back({10 + k, 10 + k, 10 + k, 10 + k, 10 + k});
  load(SheetFormat::Extended, patternClass(s), kExtendedKey, 5);
  MatchingAnalysisClick(ws, 2);
  ASSERT_EQ(list5().size(), 9);
  EXPECT_EQ(list5()[0].mid(7, 34), QStringLiteral(" 000 300000005  000 300000006  003"));
  EXPECT_EQ(list5()[3].mid(7, 34), QStringLiteral(" 000 300000003  000 300000004  002"));
  EXPECT_EQ(list5()[6].mid(7, 34), QStringLiteral(" 000 300000001  000 300000002  005"));
  EXPECT_EQ(list5()[6].mid(41, 5), QStringLiteral(" 36.4"));
  EXPECT_EQ(list5()[0].mid(41, 5), QStringLiteral(" 21.9"));
  EXPECT_EQ(list5()[1].left(7), QStringLiteral("000xAll"));
}

TEST_F(MatchRun, TheHundredthSuspectEndsTheComputation) {
  // In one group every suspect is found twice (pair file and all file).
  // 49 copied pairs: 98 finds, listed; 50: the 100th find overflows.
  load(SheetFormat::Extended, patternClass(cliques({10, 3, 2}, 32)), kExtendedKey, 5);
  MatchingAnalysisClick(ws, 2);
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_EQ(list5().size(), 147);

  load(SheetFormat::Extended, patternClass(cliques({10, 3, 2, 2}, 30)), kExtendedKey, 5);
  fakes.prompter.messages.clear();
  MatchingAnalysisClick(ws, 2);
  EXPECT_EQ(messages(), QStringList{"Match Analysis Overflow..raise Z Limit and run again."});
  EXPECT_TRUE(list5().isEmpty());
  EXPECT_EQ(ws.options.LastZLimit, 0.0f);
  EXPECT_TRUE(ws.analysis.MatchAllStale);
  EXPECT_FALSE(fakes.progress.visible);
  // Stopped in the all file after the pair file's 50: the Z-graph file
  // holds the group's line as far as it was screened.
  EXPECT_TRUE(QFile::exists(tempFile("000x000.tmp")));
  EXPECT_EQ(fileBytes("Zgraph.tmp").count('\n'), 1);
}

TEST_F(MatchRun, AMatchFileThatCannotBeMadeStopsTheRun) {
  loadSmallClass();
  // Something that is no file stands under the Z-graph file's name.
  ASSERT_TRUE(QDir(temp).mkdir("Zgraph.tmp"));
  MatchingAnalysisClick(ws, 2);
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(
      messages()[0].startsWith("Match File Failure.." + temp + "/Zgraph.tmp\r\nMatch Analysis Stopped"));
  EXPECT_EQ(ws.options.LastZLimit, 0.0f);
  EXPECT_TRUE(list5().isEmpty());
}

TEST(MatchRunText, PairsComparedGroupsThousands) {
  EXPECT_EQ(pairsComparedText(0), QString());
  EXPECT_EQ(pairsComparedText(999), QStringLiteral("999"));
  EXPECT_EQ(pairsComparedText(1000), QStringLiteral("1,000"));
  EXPECT_EQ(pairsComparedText(3123750), QStringLiteral("3,123,750"));
}
