/*
 * Tests the exam-analysis pass on small classes written to a temporary work file. DisplayExamStats
 * marks every listed sheet and fills the statistics panel and the student and item lists;
 * CalcGeneralItem, CalcDistracter, CalcDiscriminater and CalcInterItem then rebuild their lists or
 * grid from that pass. The fixture wires in fake ports, so the prompter's messages and the
 * progress frame can be inspected. The expected strings pin the fixed-width columns. The tests
 * also cover subsets by exam code and section, the sheet being edited on screen, read and write
 * failures, the order of the drawing hooks, and repaging.
 */
#include "analysis/analysispass.h"

#include <gtest/gtest.h>

#include "analysis/analysislists.h"
#include "analysis/discrimination.h"
#include "analysis/itemanalysis.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// Lets gtest print a QString operand of a failed expectation as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// Builds a Standard-format record from the blank template: the student number from column 1, the
// section from 11, the exam code from 15, the serial as four digits from 21, and one answer
// character per question from 26.
QString sheetText(const QString& sn, const QString& section, const QString& code, int serial,
                  const QString& answers) {
  QString s = BlankSheetTemplateFor(SheetFormat::Standard);
  setCol(s, 1, sn);
  setCol(s, 11, section);
  setCol(s, 15, code);
  setCol(s, 21, formatPattern(serial, QStringLiteral("0000")));
  setCol(s, 26, answers);
  return s;
}

// Each test gets a fresh workspace wired to FakePorts, and a temporary folder from TempFolderTest
// in which the work file is created.
class AnalysisPass : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
  }

  // Writes the sheets as work-file records 1..n, listed in that order, and
  // sets the master key and the number of questions.
  void load(const QStringList& sheets, const QString& keyAnswers, int questions) {
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
    for (int i = 0; i < sheets.size(); ++i) {
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, sheets[i]));
      // SheetOrder counts from 0 while records count from 1, so list position i holds record i +
      // 1.
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.sheets.SheetCount = int(sheets.size());
    // A null keyAnswers leaves no master key at all, which EmptyGroupsAndEmptyKey needs; otherwise
    // the key is a sheet with student number 999999999.
    ws.keys.AnswerKeys[1] =
        keyAnswers.isNull() ? QString() : sheetText("999999999", "   ", "   ", 9999, keyAnswers);
    ws.options.QuestionCount = questions;
    // The perfect score is computed from the key before the pass. StatsStale is set because
    // DisplayExamStats does nothing when nothing is stale.
    CalcPerfect(ws);
    ws.common.StatsStale = true;
  }

  // Eight students on five questions: weight 2 on question 1, the wrong
  // answers penalised by their weight, a "?" mark, blanks, and question 5
  // without a key answer.
  void loadClass() {
    // With the key ABCD and weight 2 on question 1, the perfect raw score is 2+1+1+1 = 5. Sheet 7
    // (CABCD) gets -2-1-1-1 = -5, and sheet 3 (AB?DB) loses 1 for its "?", giving 2+1-1+1 = 3. The
    // grades of records 1 to 8 come out 100, 60, 60, 20, 80, 0, 0 and 100.
    ws.options.MarkingMethod = 2;
    ws.options.MarkWeights[1] = 2.0f;
    load({sheetText("300000001", "001", "000", 1, "ABCDE"), sheetText("100000002", "001", "000", 2, "ABCAA"),
          sheetText("500000003", "001", "000", 3, "AB?DB"), sheetText("200000004", "001", "000", 4, "BBCD "),
          sheetText("400000005", "001", "000", 5, "A CDC"), sheetText("600000006", "001", "000", 6, "     "),
          sheetText("700000007", "001", "000", 7, "CABCD"), sheetText("800000008", "001", "000", 8, "ABCDA")},
         "ABCD ", 5);
  }

  // The statistics panel as "label|value" lines, so the whole panel compares as one list.
  QStringList panel() const {
    QStringList out;
    for (const auto& l : ws.analysis.StatsPanel) out << l.label + "|" + l.value;
    return out;
  }

  FakePorts fakes;
  ExamWorkspace ws;
};

TEST_F(AnalysisPass, HandComputedClass) {
  loadClass();
  ASSERT_TRUE(DisplayExamStats(ws));
  const AnalysisState& a = ws.analysis;

  // The mean is 420 / 8 = 52.5. The squared deviations sum to 11950, and 11950 / 8 = 1493.75 gives
  // the population deviation 38.6. The median lies between the two 60s, and 100, 60 and 0 each
  // occur twice, hence "multi".
  EXPECT_EQ(panel(), (QStringList{"Mean:|52.5", "Standard Deviation:|38.6", "Median:|60.0", "Mode:|multi",
                                  "Minimum:|0.0", "Maximum:|100.0", "Skew:|-0.237", "N of Statistic:|8",
                                  "A+:|2", "A:|1", "B:|0", "C:|2", "D:|0", "F:|3"}));
  EXPECT_TRUE(a.CronbachAlphaDefined);
  EXPECT_EQ(formatPattern(a.CronbachAlpha, QStringLiteral("0.0000")), QStringLiteral("0.6624"));
  // This is the population variance of the unraised raw scores 5, 3, 3, 1, 4, 0, -5 and 5: 110 / 8
  // - 2² = 9.75. So sheet 7 counts at -5 here, though List1 shows it raised to 0.
  EXPECT_DOUBLE_EQ(a.RawScoreVariance, 9.75);
  // Correct answers range from 0 (sheets 6 and 7) to 4 (sheets 1 and 8); a "?" does not count as
  // correct.
  EXPECT_EQ(a.MinNumCorrect, 0);
  EXPECT_EQ(a.MaxNumCorrect, 4);

  // Student-number order; the penalised sheet 7 shows its raised raw score.
  EXPECT_EQ(a.Label6.caption, QStringLiteral("  Student Grade RawScore"));
  ASSERT_EQ(a.List1.count(), 8);
  EXPECT_EQ(a.List1.items[0], QStringLiteral("    100000002      60.0       3.0"));
  EXPECT_EQ(a.List1.items[2], QStringLiteral("    300000001     100.0       5.0"));
  EXPECT_EQ(a.List1.items[6], QStringLiteral("    700000007       0.0       0.0"));
  EXPECT_EQ(a.lists.MarksList[1], QStringLiteral("100000002  60.0  3.00002"));
  // MatchList is indexed by record number and holds the number correct, the student number and the
  // record.
  EXPECT_EQ(a.lists.MatchList[1], QStringLiteral("004 300000001 0001"));
  EXPECT_EQ(a.lists.MatchList[7], QStringLiteral("000 700000007 0007"));
  // GradeList is indexed by record too: record 4 scores 2 wrong plus 1+1+1, a raw 1 of 5, which is
  // 20 %.
  EXPECT_EQ(a.lists.GradeList[4], QStringLiteral("020.0 0004"));

  EXPECT_EQ(a.Label4[0].caption,
            QStringLiteral("Ques Diff  Point    Num   Num  Cor   Distribution of Answers "));
  EXPECT_EQ(a.Label4[1].caption,
            QStringLiteral("Num  Rate Biserial Right Wrong Ans  A    B    C    D    E  Blank"));
  // On question 1, A is right for sheets 1, 2, 3, 5 and 8 (5), B and C are wrong (2) and sheet 6
  // is blank, so the difficulty is 2 / 7 = 0.29. The "?" on question 3 counts as wrong but in no
  // letter column. The unkeyed question 5 counts nothing, not even its answers.
  EXPECT_EQ(a.List2.items,
            (QStringList{"001  0.29   0.92   0005  0002 A    0005 0001 0001 0000 0000 0001 ",
                         "002  0.17   0.52   0005  0001 B    0001 0005 0000 0000 0000 0002 ",
                         "003  0.29   0.65   0005  0002 C    0000 0001 0005 0000 0000 0001 ",
                         "004  0.29   0.65   0005  0002 D    0001 0000 0001 0005 0000 0001 ",
                         "005  0.00   0.00   0000  0000      0000 0000 0000 0000 0000 0000 "}));
  EXPECT_EQ(a.List2.index, 0);
  EXPECT_EQ(a.ItemCsvLines[1], QStringLiteral("001,0.29,0.92,0005,0002,A"));
  EXPECT_EQ(a.ItemCsvLines[5], QStringLiteral("005,0.00,0.00,0000,0000, "));

  EXPECT_EQ(a.Label4[3].caption,
            QStringLiteral("Ques Diff  Point    Num   Num  Cor    Mean Grade Distribution"));
  // Each column is the mean grade of the students who gave that answer. For A on question 1 that
  // is (100+60+60+80+100) / 5 = 80.0, and B is sheet 4's 20.0. B on question 2 gives 340 / 5 =
  // 68.0, and its blanks (sheets 5 and 6) give 40.0.
  EXPECT_EQ(a.List3.items[0],
            QStringLiteral("001  0.29   0.92   0005  0002 A    80.0 20.0 00.0 00.0 00.0 00.0 "));
  EXPECT_EQ(a.List3.items[1],
            QStringLiteral("002  0.17   0.52   0005  0001 B    00.0 68.0 00.0 00.0 00.0 40.0 "));
  EXPECT_EQ(a.List3.items[2],
            QStringLiteral("003  0.29   0.65   0005  0002 C    00.0 00.0 72.0 00.0 00.0 00.0 "));
  EXPECT_EQ(a.List3.index, 0);
}

TEST_F(AnalysisPass, RowsKeepTheirLengthForNegativeAndUnansweredQuestions) {
  // Question 1 is right only for the two weaker students; nobody answers
  // question 4.
  load({sheetText("100000001", "001", "000", 1, "BBC "), sheetText("100000002", "001", "000", 2, "BBC "),
        sheetText("100000003", "001", "000", 3, "A   "), sheetText("100000004", "001", "000", 4, "A   ")},
       "ABCD", 4);
  ASSERT_TRUE(DisplayExamStats(ws));
  const AnalysisState& a = ws.analysis;
  // Sheets 1 and 2 score 2 of 4 (50 %) and sheets 3 and 4 only 1 (25 %). Question 1 is right only
  // for the two 25 % students, which gives a point biserial of -1.00 and a difficulty of 2 / 4 =
  // 0.50, with the minus sign kept inside the column width.
  EXPECT_EQ(a.List2.items[0],
            QStringLiteral("001  0.50  -1.00   0002  0002 A    0002 0002 0000 0000 0000 0000 "));
  EXPECT_EQ(a.List2.items[3],
            QStringLiteral("004  0.00   0.00   0000  0000 D    0000 0000 0000 0000 0000 0000 "));
  // All four sheets leave question 4 blank, so its blank column holds the mean of every grade:
  // (50+50+25+25) / 4 = 37.5.
  EXPECT_EQ(a.List3.items[3],
            QStringLiteral("004  0.00   0.00   0000  0000 D    00.0 00.0 00.0 00.0 00.0 37.5 "));
  EXPECT_EQ(a.ItemCsvLines[1], QStringLiteral("001,0.50,-1.00,0002,0002,A"));

  // A list 9000 twips wide puts one blank between the columns.
  ws.analysis.Label4Width = 9000;
  ws.common.RedrawAfterResize = true;
  // The new width reaches the lists through RedrawAfterResize and the two Calc calls, without
  // another DisplayExamStats.
  CalcGeneralItem(ws);
  CalcDistracter(ws);
  EXPECT_EQ(a.Label4[0].caption.size(), 67);
  EXPECT_EQ(a.List2.items[0],
            QStringLiteral("001   0.50   -1.00    0002   0002  A     0002 0002 0000 0000 0000 0000 "));
  EXPECT_EQ(a.List3.items[3],
            QStringLiteral("004   0.00    0.00    0000   0000  D     00.0 00.0 00.0 00.0 00.0 37.5 "));
}

TEST_F(AnalysisPass, DiscriminaterGroupsSplitTiesByRecord) {
  loadClass();
  ASSERT_TRUE(DisplayExamStats(ws));
  CalcDiscriminater(ws);
  const AnalysisState& a = ws.analysis;
  // Ranks 1-4 (sheets 6, 7, 4, 2) form the lower group; sheet 3 shares
  // sheet 2's 60.0 but ranks 5 by its record number and is upper.
  EXPECT_EQ(ws.counters.UpperGroupStart, 5);
  EXPECT_EQ(ws.counters.LowerGroupEnd, 4);
  EXPECT_EQ(a.Label4[5].caption,
            QStringLiteral("Ques Diff Discriminater Coeff Cor     Distribution of Answers "));
  EXPECT_EQ(a.Label4[6].caption,
            QStringLiteral("Num  Rate Upper 50% Lower 50% Ans  A    B    C    D    E  Blank"));
  // Each question takes two rows: first the upper group's counts with the question data, then the
  // lower group's counts after 34 blanks. Question 1's lower row counts sheets 6, 7, 4 and 2 as
  // blank, C, B and A.
  const QString lowerLead(34, ' ');
  EXPECT_EQ(a.List4.items, (QStringList{"001  0.29     .77            A    0004 0000 0000 0000 0000 0000 ",
                                        lowerLead + "0001 0001 0001 0000 0000 0001 ",
                                        "002  0.17     .26            B    0000 0003 0000 0000 0000 0001 ",
                                        lowerLead + "0001 0002 0000 0000 0000 0001 ",
                                        "003  0.29     .26            C    0000 0000 0003 0000 0000 0000 ",
                                        lowerLead + "0000 0001 0002 0000 0000 0001 ",
                                        "004  0.29     .77            D    0000 0000 0000 0004 0000 0000 ",
                                        lowerLead + "0001 0000 0001 0001 0000 0001 ",
                                        "005  0.00     off                 0000 0000 0000 0000 0000 0000 ",
                                        lowerLead + "0000 0000 0000 0000 0000 0000 "}));
  EXPECT_FALSE(a.DiscriminaterStale);
  EXPECT_FALSE(ws.counters.DiscriminaterPass);

  // A relist for a new split regroups; the same split again does nothing.
  ws.options.DiscriminationSplit = 25;
  // 25 % of 8 sheets is 2, so the upper group is ranks 7 and 8 and the lower group is the other
  // six.
  CalcDiscriminater(ws);
  EXPECT_EQ(ws.counters.UpperGroupStart, 7);
  EXPECT_EQ(ws.counters.LowerGroupEnd, 6);
  EXPECT_TRUE(a.Label4[6].caption.contains("Upper 25% Lower 75%"));
  const quint64 rev = a.List4.rev;
  CalcDiscriminater(ws);
  // An unchanged rev shows that the list was not rebuilt.
  EXPECT_EQ(a.List4.rev, rev);
}

TEST_F(AnalysisPass, InterItemGridOfTheClass) {
  loadClass();
  ASSERT_TRUE(DisplayExamStats(ws));
  CalcInterItem(ws);
  const GridModel& g = ws.analysis.Grid2;
  // Row 0 and column 0 hold the question numbers, so five questions make a 6 by 6 grid.
  ASSERT_EQ(g.rows, 6);
  ASSERT_EQ(g.cols, 6);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(g.cell(0, i), QString::number(i));
    EXPECT_EQ(g.cell(i, 0), QString::number(i));
  }
  // Questions 1 to 4 correlate at .47 with each other and 1.00 with themselves; question 5 has no
  // key, so its row and column read "off".
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(g.cell(k, j), k == j ? "1.00" : ".47") << k << "," << j;
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(g.cell(5, i), "off");
    EXPECT_EQ(g.cell(i, 5), "off");
  }
  EXPECT_EQ(g.row, 1);
  EXPECT_FALSE(ws.analysis.InterItemStale);
}

TEST_F(AnalysisPass, InterItemCoefficientsAndUndefinedCells) {
  // Questions 1 and 2: both right 4, only 2 right 1, only 1 right 2, neither
  // 3; question 3 right for everybody.
  QStringList sheets;
  const char* answers[] = {"AAA", "AAA", "AAA", "AAA", "BAA", "ABA", "ABA", "BBA", "BBA", "BBA"};
  for (int i = 0; i < 10; ++i)
    sheets << sheetText(QString::number(100000001 + i), "001", "000", i + 1, answers[i]);
  load(sheets, "AAA", 3);
  ASSERT_TRUE(DisplayExamStats(ws));
  CalcInterItem(ws);
  const GridModel& g = ws.analysis.Grid2;
  // The four counts give (4·3 − 1·2) / √((4+1)(2+3)(4+2)(1+3)) = 10 / 24.49 ≈ .41, the same in
  // both directions.
  EXPECT_EQ(g.cell(1, 2), ".41");
  EXPECT_EQ(g.cell(2, 1), ".41");
  EXPECT_EQ(g.cell(1, 1), "1.00");
  // Question 3 is right for everybody, so every cell with it, even its own diagonal, reads "Ind".
  EXPECT_EQ(g.cell(1, 3), "Ind");
  EXPECT_EQ(g.cell(3, 3), "Ind");
}

TEST_F(AnalysisPass, InterItemOfOneQuestionKeepsTwoHeaders) {
  load({sheetText("100000001", "001", "000", 1, "A"), sheetText("100000002", "001", "000", 2, "B")}, "A", 1);
  ASSERT_TRUE(DisplayExamStats(ws));
  CalcInterItem(ws);
  const GridModel& g = ws.analysis.Grid2;
  // One question still gets rows and columns 0 to 2: the header shows the number 2, and the cell
  // beside the diagonal stays empty.
  ASSERT_EQ(g.rows, 3);
  EXPECT_EQ(g.cell(0, 2), "2");
  EXPECT_EQ(g.cell(2, 0), "2");
  EXPECT_EQ(g.cell(1, 1), "1.00");
  EXPECT_EQ(g.cell(1, 2), QString());
}

TEST_F(AnalysisPass, GroupBoundaries) {
  struct Case {
    int n, split, upper, lower, upperCount, lowerCount;
  };
  // Each case gives N, the split, the expected UpperGroupStart and LowerGroupEnd, and the group
  // sizes. Here 25 × 50 % = 12.5 gives groups of 12, so the upper group runs from rank 14 to 25.
  // 27 × 50 % = 13.5 gives 14, so both groups hold rank 14. With 27 % of 100, the lower group is
  // the other 73.
  for (const Case c : {Case{25, 50, 14, 12, 12, 12}, Case{27, 50, 14, 14, 14, 14},
                       Case{100, 27, 74, 73, 27, 73}, Case{2, 50, 2, 1, 1, 1}}) {
    QStringList sheets;
    for (int i = 0; i < c.n; ++i)
      sheets << sheetText(QString::number(100000001 + i), "001", "000", i + 1, "A");
    // Each case starts from a removed work file and a blank AnalysisState, so groups and lists
    // from the previous case cannot carry over.
    ws.workFile.remove();
    ws.analysis = AnalysisState();
    ws.options.DiscriminationSplit = c.split;
    load(sheets, "A", 1);
    ASSERT_TRUE(DisplayExamStats(ws));
    CalcDiscriminater(ws);
    EXPECT_EQ(ws.counters.UpperGroupStart, c.upper) << c.n;
    EXPECT_EQ(ws.counters.LowerGroupEnd, c.lower) << c.n;
    EXPECT_EQ(ws.counters.GroupChoiceCounts[1][1][1], c.upperCount) << c.n;
    EXPECT_EQ(ws.counters.GroupChoiceCounts[1][2][1], c.lowerCount) << c.n;
    // Everybody right in both groups: undefined.
    EXPECT_EQ(ws.analysis.DiscriminationCoeffs[1], "Ind") << c.n;
  }
}

TEST_F(AnalysisPass, EmptyGroupsAndEmptyKey) {
  // One sheet at 50 %: the upper group would start past N, nothing is
  // re-marked and even an unkeyed question shows "Ind".
  load({sheetText("100000001", "001", "000", 1, "AB")}, "A ", 2);
  ASSERT_TRUE(DisplayExamStats(ws));
  CalcDiscriminater(ws);
  EXPECT_EQ(ws.analysis.DiscriminationCoeffs[1], "Ind");
  EXPECT_EQ(ws.analysis.DiscriminationCoeffs[2], "Ind");
  EXPECT_FALSE(ws.analysis.CronbachAlphaDefined);
  EXPECT_EQ(ws.analysis.CronbachAlpha, -1.0f);

  // No master key at all: every question is off, nothing is scored.
  ws.workFile.remove();
  ws.analysis = AnalysisState();
  load({sheetText("100000001", "001", "000", 1, "AB"), sheetText("100000002", "001", "000", 2, "BA"),
        sheetText("100000003", "001", "000", 3, "AA"), sheetText("100000004", "001", "000", 4, "BB")},
       QString(), 2);
  ASSERT_TRUE(DisplayExamStats(ws));
  // StatValues[8] is N: all four sheets are counted even though no question is scored.
  EXPECT_EQ(ws.analysis.stats.StatValues[8], 4.0f);
  EXPECT_EQ(ws.analysis.stats.StatValues[2], 0.0f);
  EXPECT_EQ(ws.analysis.List2.items[0],
            QStringLiteral("001  0.00   0.00   0000  0000      0000 0000 0000 0000 0000 0000 "));
  CalcDiscriminater(ws);
  // With no key the questions read "off"; in the first part, the empty groups showed "Ind" even
  // for the unkeyed question.
  EXPECT_EQ(ws.analysis.DiscriminationCoeffs[1], "off");
  EXPECT_EQ(ws.analysis.DiscriminationCoeffs[2], "off");
  CalcInterItem(ws);
  EXPECT_EQ(ws.analysis.Grid2.cell(1, 1), "off");
  EXPECT_EQ(ws.analysis.Grid2.cell(1, 2), "off");
  EXPECT_FALSE(ws.analysis.CronbachAlphaDefined);
}

TEST_F(AnalysisPass, SubsetByExamCodeAndSection) {
  ws.options.Mapping = 2;  // exam mapping on
  ws.options.SectionCodes = 2;
  ws.options.SectionCodeMin = 5;
  ws.options.SectionCodeMax = 10;
  ws.subset.Combo2.items = QStringList{"005-010", "005", "006", "007", "008", "009", "010"};
  ws.subset.Combo2.index = 0;
  // The sheets vary section and exam code around the section range 005 to 010 and the code 222,
  // and the last digit of each student number names its sheet.
  load({sheetText("100000001", "007", "222", 1, "A"), sheetText("100000002", "007", "   ", 2, "A"),
        sheetText("100000003", "   ", "222", 3, "A"), sheetText("100000004", "011", "222", 4, "A"),
        sheetText("100000005", "005", "222", 5, "A"), sheetText("100000006", "010", "000", 6, "A")},
       "A", 1);
  // Collects that last digit for analysed sheets 1 to N, in the order the pass keeps them.
  auto analysed = [&] {
    QStringList ids;
    for (int k = 1; k <= int(ws.analysis.stats.StatValues[8]); ++k)
      ids << GetFromStrings(ws, k, "id").right(1);
    return ids;
  };
  ws.subset.allCodesSelected = false;
  ws.subset.ExamCodeFilter = 222;
  ASSERT_TRUE(DisplayExamStats(ws));
  // Sheet 3 has no section and sheet 4's 011 lies outside 5 to 10, so of the code-222 sheets only
  // 1 and 5 remain.
  EXPECT_EQ(analysed(), (QStringList{"1", "5"}));
  EXPECT_TRUE(ws.analysis.Frame4.visible);
  EXPECT_TRUE(ws.subset.Combo2.visible);
  EXPECT_TRUE(ws.analysis.Label15.visible);

  ws.subset.ExamCodeFilter = 0;  // "Code 000" takes the blank code too
  // Each change sets StatsStale again, since the pass skips its work when nothing is stale.
  ws.common.StatsStale = true;
  ASSERT_TRUE(DisplayExamStats(ws));
  EXPECT_EQ(analysed(), (QStringList{"2", "6"}));

  ws.subset.allCodesSelected = true;
  ws.subset.Combo2.index = 3;  // section 007 only
  ws.common.StatsStale = true;
  ASSERT_TRUE(DisplayExamStats(ws));
  EXPECT_EQ(analysed(), (QStringList{"1", "2"}));

  // Mapping off: the code filter is ignored and "All Codes" comes back.
  ws.options.Mapping = 1;
  ws.options.SectionCodes = 1;
  ws.subset.allCodesSelected = false;
  ws.subset.ExamCodeFilter = 222;
  ws.common.StatsStale = true;
  ASSERT_TRUE(DisplayExamStats(ws));
  EXPECT_EQ(analysed().size(), 6);
  EXPECT_TRUE(ws.subset.allCodesSelected);
  EXPECT_FALSE(ws.analysis.Frame4.visible);
  EXPECT_FALSE(ws.subset.Combo2.visible);
}

TEST_F(AnalysisPass, SubsetTestTable) {
  ws.options.Mapping = 3;
  ws.options.SectionCodes = 2;
  ws.options.SectionCodeMin = 5;
  ws.options.SectionCodeMax = 10;
  ws.subset.allCodesSelected = false;
  ws.subset.ExamCodeFilter = 333;
  struct Case {
    const char* section;
    const char* code;
    int chosen;
    bool in;
  };
  for (const Case c :
       {Case{"005", "333", 0, true}, Case{"010", "333", 0, true}, Case{"004", "333", 0, false},
        Case{"011", "333", 0, false}, Case{"   ", "333", 0, false}, Case{"007", "333", 7, true},
        Case{"008", "333", 7, false}, Case{"007", "222", 0, false}, Case{"007", " 33", 0, false},
        Case{"007", "333", 0, true}}) {
    // Choice 0 takes any section within 5 to 10, and choice 7 takes section 007 only. The code
    // must read 333 exactly, so 222 and " 33" are out, and a blank section is out too.
    EXPECT_EQ(sheetInSubset(ws, sheetText("100000001", c.section, c.code, 1, "A"), c.chosen), c.in)
        << c.section << "/" << c.code << "/" << c.chosen;
  }
}

TEST_F(AnalysisPass, KeepsTheSheetOnScreenAndWritesItsEditFirst) {
  loadClass();
  // Sheet 8 is on screen with an unsaved edit of its last answer.
  ASSERT_TRUE(ws.workFile.writeRecord(8, sheetText("800000008", "001", "000", 8, "ABCDB")));
  const QString onScreen = sheetText("800000008", "001", "000", 8, "CCCCC");
  ws.current.CurrentRecord = onScreen;
  ws.current.CurrentRecordNo = 8;
  ws.common.SheetEdited = true;
  ws.score.NumCorrect = 42;
  int studentInfoCalls = 0;
  ws.hooks.StudentInfo = [&] { ++studentInfoCalls; };

  ASSERT_TRUE(DisplayExamStats(ws));
  // The pass writes the edit back and clears SheetEdited, but it leaves the on-screen record and
  // its score of 42 as they were.
  EXPECT_EQ(ws.current.CurrentRecord, onScreen);
  EXPECT_EQ(ws.score.NumCorrect, 42);
  EXPECT_FALSE(ws.common.SheetEdited);
  EXPECT_EQ(ws.workFile.readRecord(8), onScreen);
  // CCCCC has only question 3 right against ABCD, while ABCDB has four, so the count 001 shows
  // that the pass marked the edit.
  EXPECT_EQ(ws.analysis.lists.MatchList[8], QStringLiteral("001 800000008 0008"));

  CalcDiscriminater(ws);
  CalcInterItem(ws);
  EXPECT_EQ(ws.current.CurrentRecord, onScreen);
  EXPECT_EQ(ws.score.NumCorrect, 42);
  // StudentInfo is never called and the hook is still set.
  EXPECT_EQ(studentInfoCalls, 0);
  ASSERT_TRUE(bool(ws.hooks.StudentInfo));
}

TEST_F(AnalysisPass, UnreadableRecordStopsThePass) {
  loadClass();
  // Position 3 now lists record 99, which the work file does not hold, so reading it fails during
  // marking.
  ws.sheets.SheetOrder[3] = 99;
  EXPECT_FALSE(DisplayExamStats(ws));
  ASSERT_EQ(fakes.prompter.messages.size(), 1);
  EXPECT_EQ(fakes.prompter.messages[0],
            QStringLiteral("Work File Read Failure..record 99\r\nExam Analysis Stopped"));
  // A stopped pass keeps StatsStale set and leaves no results, so the next request runs again; the
  // progress frame is hidden on the way out.
  EXPECT_TRUE(ws.common.StatsStale);
  EXPECT_EQ(ws.analysis.stats.StatValues[8], 0.0f);
  EXPECT_EQ(ws.analysis.List1.count(), 0);
  EXPECT_FALSE(fakes.progress.visible);

  // Mended, the next request analyses again.
  ws.sheets.SheetOrder[3] = 4;
  EXPECT_TRUE(DisplayExamStats(ws));
  EXPECT_EQ(ws.analysis.stats.StatValues[8], 8.0f);

  // An edit of the sheet on screen that cannot be written back stops it too.
  ws.current.CurrentRecord = sheetText("100000002", "001", "000", 2, "CCCCC");
  // The edit carries record number 0, which the work file cannot write, so the write-back fails
  // before any marking.
  ws.current.CurrentRecordNo = 0;
  ws.common.SheetEdited = true;
  ws.common.StatsStale = true;
  EXPECT_FALSE(DisplayExamStats(ws));
  EXPECT_EQ(fakes.prompter.messages.last(),
            QStringLiteral("Work File Write Failure..record 0\r\nExam Analysis Stopped"));
  EXPECT_EQ(ws.analysis.stats.StatValues[8], 0.0f);
  EXPECT_TRUE(ws.common.StatsStale);
}

TEST_F(AnalysisPass, DisplaysInOrderAndNeverReenters) {
  loadClass();
  ws.analysis.Option2 = 3;
  QStringList calls;
  ws.hooks.Option2Click = [&](int i) { calls << QString("Option2 %1").arg(i); };
  ws.hooks.LetterGraph = [&](int i) {
    calls << QString("LetterGraph %1").arg(i);
    EXPECT_FALSE(DisplayExamStats(ws));  // a nested request while the pass runs
  };
  ws.hooks.LetterPie = [&] { calls << "LetterPie"; };
  ws.hooks.GradeGraph = [&] { calls << "GradeGraph"; };
  ws.hooks.DrawStatsPanel = [&] { calls << "Panel"; };
  ws.hooks.QuestionGraph = [&](int i) { calls << QString("QuestionGraph %1").arg(i); };
  ASSERT_TRUE(DisplayExamStats(ws));
  // Option2 goes back to 0 through Option2Click. The nested call inside LetterGraph returns false
  // and adds nothing. The drawing ends with the question graph and a second letter graph.
  EXPECT_EQ(calls, (QStringList{"Option2 0", "LetterGraph 0", "LetterPie", "GradeGraph", "Panel",
                                "QuestionGraph 4", "LetterGraph 6"}));
  EXPECT_EQ(ws.analysis.Option2, 0);
  EXPECT_TRUE(ws.analysis.Frame5.visible);
  EXPECT_EQ(fakes.progress.caption, QStringLiteral("Marking..."));
  // The bar's maximum is the eight sheets, and it ends at 7.
  EXPECT_EQ(fakes.progress.max, 8);
  EXPECT_EQ(fakes.progress.value, 7);
  EXPECT_FALSE(fakes.progress.visible);
  EXPECT_FALSE(ws.common.StatsStale);
  EXPECT_TRUE(ws.analysis.MatchIndexStale);
  EXPECT_TRUE(ws.analysis.MatchAllStale);
  EXPECT_FALSE(ws.analysis.Frame6.visible);

  // Nothing stale: nothing happens.
  calls.clear();
  EXPECT_TRUE(DisplayExamStats(ws));
  EXPECT_TRUE(calls.isEmpty());

  // While a report prints, the lists are refilled but no screen graph drawn.
  ws.common.DrawOnPrinter = true;
  // With DrawOnPrinter set, no hook is called, yet the discrimination list still gets two rows for
  // each of the five questions.
  ws.analysis.GeneralItemRepage = ws.analysis.DistracterRepage = ws.analysis.DiscriminaterRepage = true;
  CalcGeneralItem(ws);
  CalcDistracter(ws);
  CalcDiscriminater(ws);
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(ws.analysis.List4.count(), 10);
}

TEST_F(AnalysisPass, ResizeRedrawsWithoutRemarking) {
  loadClass();
  ws.analysis.Option2 = 0;
  ASSERT_TRUE(DisplayExamStats(ws));
  CalcInterItem(ws);  // computed once, so the resize redraws it
  // Record 1 is blanked in the file after the pass, so a re-read would change its score.
  ASSERT_TRUE(ws.workFile.writeRecord(1, sheetText("300000001", "001", "000", 1, "     ")));
  QStringList calls;
  ws.hooks.QuestionGraph = [&](int i) { calls << QString::number(i); };
  ws.common.RedrawAfterResize = true;
  ASSERT_TRUE(DisplayExamStats(ws));
  // Sheet 300000001 still shows 100.0, so the resize re-marked nothing and only redrew the
  // question graphs.
  EXPECT_EQ(ws.analysis.List1.items[2], QStringLiteral("    300000001     100.0       5.0"));
  EXPECT_EQ(ws.analysis.List2.count(), 5);
  EXPECT_EQ(calls, (QStringList{"4", "5"}));
  EXPECT_FALSE(ws.common.RedrawAfterResize);
}

TEST_F(AnalysisPass, RepageKeepsTheSelectedRows) {
  ws.options.format = SheetFormat::Extended;
  ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Extended);
  // The Extended format needs its own template and a work file created with the longer record.
  ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 927));
  auto block = [](const QString& letters) {
    // One 20-character block per question, with each chosen letter at its place in the alphabet:
    // "AK" puts A at 0 and K at 10.
    QString b(20, ' ');
    for (QChar c : letters) b[c.unicode() - 'A'] = c;
    return b;
  };
  // An Extended sheet with the student number, a four-digit record number at column 21, and two
  // answer blocks from column 26.
  auto ext = [&](const QString& sn, int rec, const QString& a1, const QString& a2) {
    QString s = BlankSheetTemplateFor(SheetFormat::Extended);
    setCol(s, 1, sn);
    setCol(s, 21, formatPattern(rec, QStringLiteral("0000")));
    setCol(s, 26, block(a1) + block(a2));
    return s;
  };
  ASSERT_TRUE(ws.workFile.writeRecord(1, ext("100000001", 1, "ACDFGH", "KL")));
  ASSERT_TRUE(ws.workFile.writeRecord(2, ext("100000002", 2, "AK", "K")));
  ws.sheets.SheetOrder[0] = 1;
  ws.sheets.SheetOrder[1] = 2;
  ws.sheets.SheetCount = 2;
  QString key = BlankSheetTemplateFor(SheetFormat::Extended);
  setCol(key, 1, "999999999");
  setCol(key, 26, block("ACDFGH") + block("AB"));
  ws.keys.AnswerKeys[1] = key;
  ws.options.QuestionCount = 2;
  CalcPerfect(ws);
  ASSERT_TRUE(DisplayExamStats(ws));
  const AnalysisState& a = ws.analysis;
  // The key column is five characters wide, so question 1's key ACDFGH shows as ACDF+, while the
  // CSV line keeps the whole key, AB for question 2.
  EXPECT_EQ(a.List2.items[0].mid(30, 5), QStringLiteral("ACDF+"));
  EXPECT_EQ(a.List2.items[1].mid(30, 5), QStringLiteral("AB   "));
  EXPECT_EQ(a.ItemCsvLines[2].section(',', 5), QStringLiteral("AB"));

  int list2Clicks = 0, list3Clicks = 0;
  ws.hooks.List2Click = [&] { ++list2Clicks; };
  ws.hooks.List3Click = [&] { ++list3Clicks; };
  ws.analysis.List2.index = 1;
  ws.analysis.List3.index = 1;
  // Page 2 of the choices is requested with row 1 selected in both lists.
  ws.analysis.ChoicePage = 2;
  ws.analysis.GeneralItemRepage = ws.analysis.DistracterRepage = true;
  CalcGeneralItem(ws);
  CalcDistracter(ws);
  EXPECT_TRUE(a.Label4[1].caption.endsWith("K    L    M    N    O  Blank"));
  // Page 2 shows K to O: question 1 had K from sheet 2, question 2 K twice
  // and L once.
  EXPECT_EQ(a.List2.items[0].mid(35), QStringLiteral("0001 0000 0000 0000 0000 0000 "));
  EXPECT_EQ(a.List2.items[1].mid(35), QStringLiteral("0002 0001 0000 0000 0000 0000 "));
  EXPECT_EQ(a.List2.index, 1);
  EXPECT_EQ(a.List3.index, 1);
  // The repage keeps each list's selection and runs that list's click hook once.
  EXPECT_EQ(list2Clicks, 1);
  EXPECT_EQ(list3Clicks, 1);
}

}  // namespace
