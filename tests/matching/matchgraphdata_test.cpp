/*
 * Tests the fit of a group's match counts to the normal curve and the reading of the Z-graph file.
 * zBin puts a Z value in one of 18 bins and normalShare gives each bin's share under the curve.
 * normalFit takes a count histogram, the number of pairs, the mean and the deviation, and yields
 * observed shares, six observed and expected cells, a chi-square, its shown value and a verdict.
 * readZgraphFile reads back rows written by zgraphLine.
 */
#include "matching/matchgraphdata.h"

#include "matchclass.h"

// Bins are half a unit wide. A Z on a boundary falls in the bin farther from 0, as -0.5 in 8 and
// 0.5 in 11. Bins 1 and 18 take everything from -4.0 down and from 4.0 up.
TEST(NormalFit, BinsOfZValues) {
  const std::pair<double, int> cases[] = {{-4.0, 1},  {-3.99, 2}, {-0.5, 8},  {-0.49, 9},
                                          {0.01, 10}, {0.5, 11},  {0.99, 11}, {1.0, 12},
                                          {3.99, 17}, {4.0, 18},  {27.0, 18}};
  for (auto [z, bin] : cases) EXPECT_EQ(zBin(z), bin) << z;
  double sum = 0;
  for (int b = 1; b <= 18; ++b) sum += normalShare(b);
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_EQ(normalShare(1), normalShare(18));
  EXPECT_EQ(normalShare(9), 0.19146);
}

// A deviation of 0 with every count at the mean splits the pair half and half between bins 9 and
// 10, so each observed cell is 50.
TEST(NormalFit, OnePairFileHasEveryCountAtTheMean) {
  MatchCounts h{};
  h[12] = 1;
  const NormalFit f = normalFit(h, 1, 12, 0);
  EXPECT_EQ(f.observed[9], 0.5);
  EXPECT_EQ(f.observed[10], 0.5);
  const double expected[7] = {0, 49.865, 47.725, 34.134, 34.134, 47.725, 49.865};
  for (int c = 1; c <= 6; ++c) {
    EXPECT_NEAR(f.expectedCells[size_t(c)], expected[c], 1e-9) << c;
    EXPECT_DOUBLE_EQ(f.observedCells[size_t(c)], 50.0) << c;
  }
  // X is the sum of (O - E)² / E over the six cells; 2 × (0.000365 + 0.1084 + 7.375) ≈ 14.9675,
  // just under the 15.086 that fails, so the verdict is "1%".
  EXPECT_NEAR(f.chiSquare, 14.9675, 1e-3);
  EXPECT_EQ(f.value, QStringLiteral("15.0"));
  EXPECT_EQ(f.verdict, QStringLiteral("1%"));
}

TEST(NormalFit, TestOutcomes) {
  // Every pair above the mean: cells 1 to 3 are empty, no test.
  MatchCounts above{};
  above[10] = 40;
  above[11] = 60;
  const NormalFit none = normalFit(above, 100, 5, 2);
  EXPECT_FALSE(none.tested);
  EXPECT_EQ(none.value, QStringLiteral("N/A"));
  EXPECT_EQ(none.verdict, QStringLiteral("fail"));

  // Counts spread exactly as expected: X is 0 and the fit is capped at 99%.
  MatchCounts exact{};
  const int64_t n = 100000;
  // Mean 90, deviation 4: count 90 + k has Z k / 4, so the odd k put one
  // count inside each bin.
  for (int b = 1; b <= 18; ++b) {
    // The number k runs over odd values: b 10 gives k 1 (Z 0.25), b 18 gives 17 (Z 4.25), b 9
    // gives -1 and b 1 gives -17 (Z -4.25).
    const int k = b >= 10 ? 2 * (b - 10) + 1 : -(2 * (9 - b) + 1);
    exact[size_t(90 + k)] = std::llround(normalShare(b) * n);
  }
  const NormalFit fit = normalFit(exact, n, 90, 4);
  EXPECT_TRUE(fit.tested);
  EXPECT_LT(fit.chiSquare, 0.01);
  EXPECT_EQ(fit.verdict, QStringLiteral("99%"));

  // Far from the curve: the value is shown and the verdict fails.
  MatchCounts wide{};
  wide[60] = 250;
  wide[90] = 500;
  wide[120] = 250;
  // The counts 60, 90 and 120 have Z -3, 0 and 3, so almost nothing lands between them.
  const NormalFit bad = normalFit(wide, 1000, 90, 10);
  EXPECT_TRUE(bad.tested);
  EXPECT_GE(bad.chiSquare, 15.086);
  EXPECT_EQ(bad.verdict, QStringLiteral("fail"));
  EXPECT_EQ(bad.value, formatPattern(bad.chiSquare, QStringLiteral("##0.0")));
}

class ZgraphRead : public TempFolderTest {};

TEST_F(ZgraphRead, RowsOfTheFile) {
  std::array<uint32_t, kMaxScoreGroup + 1> shades{};
  shades[0] = 65793;
  shades[180] = 255;
  QFile f(temp + "/Zgraph.tmp");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(zgraphLine(3, shades));
  // An empty line stands between the two rows, and the reader still returns exactly two rows.
  f.write("\r\n");
  f.write(zgraphLine(45, {}));
  f.close();
  std::vector<ZgraphRow> rows;
  // zgraphPath() names the Zgraph.tmp file written above in the temp folder.
  ASSERT_TRUE(readZgraphFile(zgraphPath(), rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].group, 3);
  EXPECT_EQ(rows[0].shades[0], 65793u);
  EXPECT_EQ(rows[0].shades[180], 255u);
  EXPECT_EQ(rows[1].group, 45);
  EXPECT_FALSE(readZgraphFile(temp + "/none.tmp", rows));
}
