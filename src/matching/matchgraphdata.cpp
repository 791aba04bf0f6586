/*
 * Caches per-path histograms of pair-line match counts, checked against a stat stamp so an
 * unchanged file is not read again. It also fits a histogram against the normal curve and reads
 * the Z-graph file back into rows. The fit puts counts into 18 half-deviation Z bins and sums them
 * into six cells of percentages for a chi-square test at 5 degrees of freedom.
 */
#include "matching/matchgraphdata.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <cmath>

#include "common/textutil.h"

namespace {

// Bins 10 to 18; bins 1 to 9 mirror them.
constexpr double kUpperShares[9] = {0.19146, 0.14988, 0.09185, 0.04406, 0.01654,
                                    0.00486, 0.00112, 0.00020, 0.00003};

// The 1 % critical value of chi-square with 5 degrees of freedom.
constexpr double kCritical = 15.086;

double binSum(const std::array<double, 19>& bins, int from, int to) {
  double s = 0.0;
  for (int b = from; b <= to; ++b) s += bins[size_t(b)];
  return s;
}

void cells(const std::array<double, 19>& bins, double total, std::array<double, 7>& out) {
  // Cells 1 to 3 widen from the centre downward and cells 4 to 6 upward; row 0 is unused. For
  // example, expected cell 4 sums bins 10 and 11: 0.19146 + 0.14988 = 34.134 % of the total
  // expected.
  static constexpr int ranges[7][2] = {{0, 0}, {4, 9}, {6, 9}, {8, 9}, {10, 11}, {10, 13}, {10, 15}};
  for (int c = 1; c <= 6; ++c)
    out[size_t(c)] = total > 0.0 ? 100.0 * binSum(bins, ranges[c][0], ranges[c][1]) / total : 0.0;
}

bool stampOf(const QString& path, MatchFileStamp& stamp) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.size = int64_t(st.st_size);
  stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.inode = uint64_t(st.st_ino);
  stamp.device = uint64_t(st.st_dev);
  return true;
}

}  // namespace

// The returned pointer is into FileTallies and is only valid until that map is changed. A stat
// failure also drops any kept tally.
const MatchFileTally* matchFileTally(MatchState& m, const QString& path) {
  MatchFileStamp stamp;
  if (!stampOf(path, stamp)) {
    m.FileTallies.erase(path);
    return nullptr;
  }
  const auto kept = m.FileTallies.find(path);
  if (kept != m.FileTallies.end() && kept->second.stamp == stamp) return &kept->second;
  MatchFileTally t;
  MatchFileStamp after;
  // Counts taken while the file changed under them are used once, not kept.
  if (!countPairFile(path, t.counts, t.n) || !stampOf(path, after)) {
    m.FileTallies.erase(path);
    return nullptr;
  }
  // When the stamp moved during counting, a default stamp is stored. The counts are then returned
  // this once, and the next call recounts unless its stamp equals that default.
  t.stamp = after == stamp ? stamp : MatchFileStamp{};
  return &(m.FileTallies[path] = t);
}

// Records counts known from writing, under the file's current stamp, so a later matchFileTally
// finds them without reading the file; n is their sum.
void keepMatchFileTally(MatchState& m, const QString& path, const MatchCounts& counts) {
  MatchFileTally t;
  if (!stampOf(path, t.stamp)) {
    m.FileTallies.erase(path);
    return;
  }
  t.counts = counts;
  for (int64_t k : counts) t.n += k;
  m.FileTallies[path] = t;
}

bool countPairFile(const QString& path, MatchCounts& histogram, int64_t& n) {
  histogram.fill(0);
  n = 0;
  return forEachMatchLine(path, [&](const char* d, int length) {
    // Counts above 180 are put in the last bin rather than indexing past the array.
    ++histogram[size_t(std::clamp(pairLineCount(d, length), 0, kMaxScoreGroup))];
    ++n;
    return true;
  });
}

double normalShare(int bin) {
  if (bin < 1 || bin > 18) return 0.0;
  // Bin 9 mirrors 10 and bin 1 mirrors 18, so bin 1 takes kUpperShares[8].
  return bin >= 10 ? kUpperShares[bin - 10] : kUpperShares[9 - bin];
}

// Each bin is half a deviation wide: z = 0.7 gives 11, z = -0.7 gives 8, and z = 4 is capped at
// 18. The caller splits z = 0 itself.
int zBin(double z) {
  if (z > 0) return std::min(18, 10 + int(std::floor(z / 0.5)));
  return std::max(1, 9 - int(std::floor(-z / 0.5)));
}

NormalFit normalFit(const MatchCounts& histogram, int64_t n, double mean, double sd) {
  NormalFit f;
  for (int i = 0; i <= kMaxScoreGroup; ++i) {
    const double k = double(histogram[size_t(i)]);
    if (k == 0.0) continue;
    // With sd 0 every count gets z 0, so the whole histogram is split evenly between bins 9 and
    // 10.
    const double z = sd != 0.0 ? (double(i) - mean) / sd : 0.0;
    if (z == 0.0) {
      f.observed[9] += k / 2.0;
      f.observed[10] += k / 2.0;
    } else {
      f.observed[size_t(zBin(z))] += k;
    }
  }
  for (int b = 1; b <= 18; ++b) {
    f.expected[size_t(b)] = normalShare(b) * double(n);
    f.totalExpected += f.expected[size_t(b)];
    f.totalObserved += f.observed[size_t(b)];
  }
  cells(f.expected, f.totalExpected, f.expectedCells);
  cells(f.observed, f.totalObserved, f.observedCells);

  f.value = QStringLiteral("N/A");
  f.verdict = QStringLiteral("fail");
  double x = 0.0;
  bool all = true;
  for (int c = 1; c <= 6; ++c) {
    const double e = f.expectedCells[size_t(c)], o = f.observedCells[size_t(c)];
    // Any cell under 5 % ends the test, leaving "N/A" and "fail".
    if (e < 5.0 || o < 5.0) {
      all = false;
      break;
    }
    x += (o - e) * (o - e) / e;
  }
  if (all) {
    f.tested = true;
    f.chiSquare = x;
    f.value = formatPattern(x, QStringLiteral("##0.0"));
    if (x < kCritical) {
      // For example, x = 7.543 gives 1 - 0.5, shown as "50%"; the share is capped at 99 %. An x at
      // or above the critical value keeps "fail".
      const double p = std::min(0.99, 1.0 - x / kCritical);
      f.verdict = formatPattern(p * 100.0, QStringLiteral("##0")) + QLatin1Char('%');
    }
  }
  return f;
}

bool readZgraphFile(const QString& path, std::vector<ZgraphRow>& rows) {
  rows.clear();
  return forEachMatchLine(path, [&](const char* d, int length) {
    const QList<QByteArray> fields = QByteArray(d, length).split(',');
    // Lines whose first field is blank or not a group 0..180 are skipped. A shade that does not
    // parse becomes 0.
    if (fields.isEmpty() || fields[0].trimmed().isEmpty()) return true;
    ZgraphRow row;
    const auto group = toIntChecked(Val(QString::fromLatin1(fields[0])), 0, kMaxScoreGroup);
    if (!group) return true;
    row.group = *group;
    for (int c = 0; c <= kMaxScoreGroup && c + 1 < fields.size(); ++c) {
      bool ok = false;
      const uint v = fields[c + 1].trimmed().toUInt(&ok);
      row.shades[size_t(c)] = ok ? v : 0;
    }
    rows.push_back(row);
    return true;
  });
}
