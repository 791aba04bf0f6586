#include "analysis/statistics.h"

#include <cmath>

#include "analysis/analysislists.h"
#include "common/textutil.h"

void Statistics(ExamWorkspace& ws, int k) {
  auto& v = ws.analysis.stats.StatValues;
  auto& x = ws.analysis.lists.PercentMarks;
  k = std::min(k, int(x.size()) - 1);
  if (k < 1) return;

  // Work in whole tenths of a percent: the marks carry one decimal, so the
  // central sums are exact, an all-equal class has a deviation of exactly 0
  // and a symmetric class a third moment of exactly 0.
  std::vector<long long> t(size_t(k) + 1);
  long long sum = 0;
  for (int i = 1; i <= k; ++i) {
    t[size_t(i)] = std::llround(double(x[size_t(i)]) * 10.0);
    sum += t[size_t(i)];
  }
  __int128 m2 = 0, m3 = 0;  // sums of (k t - sum)^2 and ^3, i.e. k^2 D2 and k^3 D3 in tenths
  for (int i = 1; i <= k; ++i) {
    __int128 a = __int128(k) * t[size_t(i)] - sum;
    m2 += a * a;
    m3 += a * a * a;
  }
  const double n = k;
  v[1] = float(double(sum) / n / 10.0);
  const double d2 = double(m2) / (n * n);  // in tenths squared
  v[2] = float(std::sqrt(d2 / n) / 10.0);

  // Adjusted sample skewness; undefined for two marks or fewer and for a
  // class whose marks are all equal.
  if (k <= 2 || m2 == 0) {
    v[7] = kStatUndefined;
  } else {
    const double d3 = double(m3) / (n * n * n);
    const double s = std::sqrt(d2 / (n - 1.0));
    v[7] = float(n / ((n - 1.0) * (n - 2.0)) * d3 / (s * s * s));
  }

  TreeSort(k, x);
  v[5] = x[1];
  v[6] = x[size_t(k)];
  // The middle pair is averaged in whole tenths, so an exact half (5.1 and
  // 30.8 give 17.95) keeps its half for the format's rounding.
  auto tenths = [&](int i) { return std::llround(double(x[size_t(i)]) * 10.0); };
  v[3] = (k % 2) ? x[size_t((k + 1) / 2)] : float(double(tenths(k / 2) + tenths(k / 2 + 1)) / 20.0);

  // Mode: the value of the longest run of equal marks; two longest runs of
  // the same length (also k >= 2 different marks) give -9999.
  int bestStart = 1, bestLen = 0;
  bool tie = false;
  for (int j = 1; j <= k;) {
    int e = j;
    while (e + 1 <= k && x[size_t(e + 1)] == x[size_t(j)]) ++e;
    int len = e - j + 1;
    if (len > bestLen) {
      bestLen = len;
      bestStart = j;
      tie = false;
    } else if (len == bestLen) {
      tie = true;
    }
    j = e + 1;
  }
  v[4] = tie ? kStatUndefined : x[size_t(bestStart)];

  for (int i = 9; i <= 14; ++i) v[size_t(i)] = 0.0f;
  for (int i = 1; i <= k; ++i) {
    const float g = x[size_t(i)];
    const int item = g >= 90.0f   ? 9
                     : g >= 80.0f ? 10
                     : g >= 70.0f ? 11
                     : g >= 60.0f ? 12
                     : g >= 50.0f ? 13
                                  : 14;
    v[size_t(item)] += 1.0f;
  }
}

QString statValueText(const ExamStatistics& stats, int i) {
  if (i < 1 || i > 14) return QString();
  const float v = stats.StatValues[size_t(i)];
  if (i == 4 && v == kStatUndefined) return QStringLiteral("multi");
  if (i == 7 && v == kStatUndefined) return QStringLiteral("n/a");
  return formatPattern(v, stats.StatFormats[size_t(i)]);
}
