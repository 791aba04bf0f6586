#pragma once
// What the match graphs compute before they draw: the pairs of a pair file
// per match count, the comparison of its Z values with the normal
// distribution (18 half-deviation bins and a chi-square test over six
// cumulative cells), and the rows of the Z-graph file.

#include <vector>

#include "matching/matchfiles.h"

// Counts the lines of a pair file by their match count; n is the number of
// lines. False when the file cannot be read.
bool countPairFile(const QString& path, MatchCounts& histogram, int64_t& n);

// The match file's counts as kept in `m`, counted in one pass when none are
// kept or the file has changed since; nullptr (nothing kept) when the file
// cannot be read.
const MatchFileTally* matchFileTally(MatchState& m, const QString& path);
// Keeps the counts of a file just written whole, so that no graph needs to
// read it; a file that cannot be looked at keeps none.
void keepMatchFileTally(MatchState& m, const QString& path, const MatchCounts& counts);

// The standard normal share of bin b (1..18) of half-deviation intervals.
double normalShare(int bin);
// The bin of a Z value (1..18) for a Z other than 0; a Z of 0 is split
// between bins 9 and 10.
int zBin(double z);

struct NormalFit {
  std::array<double, 19> observed{};  // bins 1..18
  std::array<double, 19> expected{};
  double totalObserved = 0.0, totalExpected = 0.0;
  std::array<double, 7> observedCells{};  // cells 1..6, percentages
  std::array<double, 7> expectedCells{};
  double chiSquare = 0.0;
  bool tested = false;  // all six cells held 5 percent or more
  QString value;        // "N/A" or the chi-square, "##0.0"
  QString verdict;      // "fail" or the fit as a percentage
};
// The fit of the counts of a file of n pairs whose mean and standard
// deviation (as the result line shows them) are given; a deviation of 0
// puts every count at Z 0.
NormalFit normalFit(const MatchCounts& histogram, int64_t n, double mean, double sd);

struct ZgraphRow {
  int group = 0;
  std::array<uint32_t, kMaxScoreGroup + 1> shades{};
};
// The lines of the Z-graph file; false when it cannot be read. Lines that
// hold no group are skipped.
bool readZgraphFile(const QString& path, std::vector<ZgraphRow>& rows);
