#include "matching/matchfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/analysislists.h"
#include "common/tempfiles.h"
#include "common/textutil.h"

namespace {

constexpr qsizetype kWriteChunk = 1 << 20;
constexpr qint64 kReadChunk = 1 << 20;

QString threeDigits(int v) {
  if (v < 0 || v > 999) return formatPattern(v, QStringLiteral("000"));
  const QChar d[3] = {QChar(u'0' + v / 100), QChar(u'0' + v / 10 % 10), QChar(u'0' + v % 10)};
  return QString(d, 3);
}

// The whole number at the start of a text, 0 when none or out of [lo, hi].
int wholeNumber(const QString& text, int lo, int hi) {
  return toIntChecked(Val(text), lo, hi).value_or(0);
}

bool examMappingOn(const ExamWorkspace& ws) {
  return ws.options.Mapping != 1;
}

int questionsInForce(const ExamWorkspace& ws) {
  return std::clamp(ws.options.QuestionCount, 0, ws.options.maxQuestions());
}

// A field of plain digits is its value; anything else is read as Val reads it.
int digitsOrVal(const QChar* s, int length, int lo, int hi) {
  int v = 0;
  for (int i = 0; i < length; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return wholeNumber(QString(s, length), lo, hi);
    v = v * 10 + (c - u'0');
  }
  return v >= lo && v <= hi ? v : 0;
}

MatchEntries::Entry makeEntry(int group, const QString& record, int slotBytes) {
  MatchEntries::Entry e;
  const int g = std::clamp(group, 0, 999);
  const char g3[3] = {char('0' + g / 100), char('0' + g / 10 % 10), char('0' + g % 10)};
  // The record's Latin-1 bytes, blank to the answers' end; slot padding of
  // whole words for the Standard count, equal in every entry.
  const qsizetype need = 25 + slotBytes;
  char student[9];
  e.answerSlots = QByteArray(slotBytes + 7, '\0');
  char* answers = e.answerSlots.data();
  const QChar* r = record.constData();
  const qsizetype have = record.size();
  auto byteAt = [&](qsizetype i) -> char {
    if (i >= have) return ' ';
    const char16_t c = r[i].unicode();
    return c < 256 ? char(c) : '?';
  };
  for (int i = 0; i < 9; ++i) student[i] = byteAt(i);
  for (qsizetype i = 25; i < need; ++i) answers[i - 25] = byteAt(i);
  e.first[0] = ' ';
  std::memcpy(e.first + 1, g3, 3);
  e.first[4] = ' ';
  std::memcpy(e.first + 5, student, 9);
  e.second[0] = e.second[1] = ' ';
  std::memcpy(e.second + 2, g3, 3);
  e.second[5] = ' ';
  std::memcpy(e.second + 6, student, 9);
  e.group = group;
  if (have >= 17) {
    e.examCode = digitsOrVal(r + 14, 3, 0, 999);
  } else {
    QString code;
    for (qsizetype i = 14; i < 17; ++i) code += QLatin1Char(byteAt(i));
    e.examCode = wholeNumber(code, 0, 999);
  }
  return e;
}

int slotBytesInForce(const ExamWorkspace& ws) {
  return questionsInForce(ws) * (ws.options.standard() ? 1 : kMaxChoices);
}

int matchListRecord(const ExamWorkspace& ws, int p) {
  const QString& e = ws.analysis.lists.MatchList[size_t(p)];
  if (e.size() < 4) return wholeNumber(e, 1, 9999);
  return digitsOrVal(e.constData() + e.size() - 4, 4, 1, 9999);
}

// The students of one group, from the loaded entries or read from the work file.
bool collectGroup(ExamWorkspace& ws, int group, const MatchEntries* entries,
                  std::vector<MatchEntries::Entry>& read, std::vector<const MatchEntries::Entry*>& out,
                  int* failedRecord) {
  const int n = analysedSheetCount(ws);
  const int slotBytes = slotBytesInForce(ws);
  QString record;
  for (int p = ws.match.GroupFirstIndex[size_t(group)]; p >= 1 && p <= n; ++p) {
    if (entries && entries->size() >= p) {
      const MatchEntries::Entry& e = entries->at(p);
      if (e.group > group) break;
      out.push_back(&e);
      continue;
    }
    const int g = matchListGroup(ws, p);
    if (g > group) break;
    const int r = matchListRecord(ws, p);
    if (!ws.workFile.readRecord(r, record)) {
      if (failedRecord) *failedRecord = r;
      return false;
    }
    read.push_back(makeEntry(g, record, slotBytes));
  }
  for (const auto& e : read) out.push_back(&e);
  return true;
}

// Equal bytes of two answer runs, eight at a time: a byte of a ^ b is zero
// where the answers agree, and the high bit of each byte of z marks those.
// The marks are summed per byte lane (at most 23 words of 180 answers) and
// the lanes added at the end. The runs are padded alike to whole words.
int countStandard(const char* a, const char* b, int q) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  const int words = (q + 7) / 8;
  uint64_t lanes = 0;
  for (int w = 0; w < words; ++w) {
    uint64_t x, y;
    std::memcpy(&x, a + 8 * w, 8);
    std::memcpy(&y, b + 8 * w, 8);
    const uint64_t d = x ^ y;
    const uint64_t z = ~((((d & low7) + low7) | d) | low7);
    lanes += z >> 7;
  }
  const int equal = int((lanes * 0x0101010101010101ULL) >> 56);
  return equal - (8 * words - q);
}

int countExtended(const char* a, const char* b, int q) {
  int c = 0;
  for (int i = 0; i < q; ++i, a += kMaxChoices, b += kMaxChoices) c += std::memcmp(a, b, kMaxChoices) == 0;
  return c;
}

void writePairLine(MatchFileWriter& out, const MatchEntries::Entry& m, const MatchEntries::Entry& e,
                   int count) {
  char line[34];
  formatPairLine(line, m, e, count);
  out.writePair(line, count);
}

// No clones under ThreadSanitizer: their resolver runs while the program is
// loaded, before the sanitizer's runtime is ready, and crashes it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define VT_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define VT_POPCOUNT_CLONES
#endif

// The answers of a student as bit-planes: each answer that occurs has a
// number, and plane k holds bit k of every question's number. Two answers
// are identical where no plane differs, so a pair's identical answers are
// the questions with no bit set in the OR of its planes' XORs, which takes
// one popcount per word of questions whatever the number of answers.

// Histograms of match counts kept in four parts, so that runs of one count
// do not wait on each other.
using CountParts = std::array<std::array<uint32_t, kMaxScoreGroup + 1>, 4>;

// B planes of WP words each, known when compiling, or 0 for the values given.
template <int B, int WP>
__attribute__((always_inline)) inline void sameAnswersOf(const uint64_t* a, const uint64_t* b, int count,
                                                         int planes, int wordsPerPlane, int pad, uint8_t* out,
                                                         CountParts* parts) {
  const int np = B ? B : planes, nw = WP ? WP : wordsPerPlane;
  for (int k = 0; k < count; ++k, b += np * nw) {
    int c = 0;
    for (int w = 0; w < nw; ++w) {
      uint64_t d = 0;
      for (int p = 0; p < np; ++p) d |= a[p * nw + w] ^ b[p * nw + w];
      c += __builtin_popcountll(~d);
    }
    c -= pad;
    out[k] = uint8_t(c);
    if (parts) ++(*parts)[size_t(k & 3)][size_t(std::min(c, kMaxScoreGroup))];
  }
}

// The identical answers of `a` with each of `count` students whose planes
// follow one another from `b`: `planes` planes of `wordsPerPlane` words,
// `pad` bits past the last question in each (equal in everyone); counted
// into `parts` when given. The usual sizes get loops of a fixed length,
// which the compiler unrolls.
VT_POPCOUNT_CLONES void sameAnswersRow(const uint64_t* a, const uint64_t* b, int count, int planes,
                                       int wordsPerPlane, int pad, uint8_t* out, CountParts* parts) {
// clang-format off
#define VT_CASE(B, WP) \
  case B * 4 + WP: return sameAnswersOf<B, WP>(a, b, count, B, WP, pad, out, parts);
  switch (planes * 4 + wordsPerPlane) {
    VT_CASE(1, 1) VT_CASE(1, 2) VT_CASE(1, 3)
    VT_CASE(2, 1) VT_CASE(2, 2) VT_CASE(2, 3)
    VT_CASE(3, 1) VT_CASE(3, 2) VT_CASE(3, 3)
    VT_CASE(4, 1) VT_CASE(4, 2) VT_CASE(4, 3)
    VT_CASE(5, 1) VT_CASE(5, 2) VT_CASE(5, 3)
    default: break;
  }
#undef VT_CASE
  // clang-format on
  sameAnswersOf<0, 0>(a, b, count, planes, wordsPerPlane, pad, out, parts);
}

// The answer numbers fit a byte; beyond that the bytes are compared.
constexpr int kMaxAnswerKinds = 255;

bool sameBytes(const char* a, const QByteArray& b, int length) {
  return b.size() == length && std::memcmp(a, b.constData(), size_t(length)) == 0;
}

}  // namespace

MatchStats statsFromCounts(const MatchCounts& counts) {
  MatchStats s;
  // Whole-number sums, exact, as the sums of doubles they stand for are:
  // every term and partial sum is a whole number far below 2^53.
  int64_t sum = 0, sumSq = 0;
  for (int x = 0; x <= kMaxScoreGroup; ++x) {
    const int64_t k = counts[size_t(x)];
    s.n += k;
    sum += k * x;
    sumSq += k * x * x;
  }
  if (s.n > 0) {
    const double n = double(s.n), total = double(sum);
    s.M = int(roundHalfEven(total / n).value_or(0));
    s.S = float(std::sqrt(std::max(0.0, (double(sumSq) - total * total / n) / n)));
  }
  return s;
}

int zBand(float z) {
  return std::min(int(std::fabs(z)) + 1, 5);
}

uint32_t shadeValue(const CommonState::Rgb& c) {
  return uint32_t(c.r & 255) + 256u * uint32_t(c.g & 255) + 65536u * uint32_t(c.b & 255);
}

QString groupPairStem(int higher, int lower) {
  return threeDigits(higher) + QLatin1Char('x') + threeDigits(lower);
}
QString groupAllStem(int group) {
  return threeDigits(group) + QStringLiteral("xAll");
}
// Nothing is named while the temporary folder is refused: an empty name opens nothing.
QString matchFilePath(const QString& stem) {
  const QString folder = TempFolder();
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + stem + QStringLiteral(".tmp");
}
QString zgraphPath() {
  const QString folder = TempFolder();
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/Zgraph.tmp");
}

bool MatchFileWriter::open(const QString& path) {
  close();
  m_failed = false;
  m_counts.fill(0);
  m_used = 0;
  m_path = path;
  m_reused = false;
  // This program's own file of an earlier run is written over in place:
  // replacing it would free its pages only to take as many new ones. Any
  // other file of the name (a link, another owner's, one others may read)
  // is removed and the file made anew.
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    m_file.setFileName(path);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
        (st.st_mode & 077) == 0 && m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
      m_reused = true;
      return true;
    }
    ::close(fd);
  }
  if (QFile::exists(path) || QFileInfo(path).isSymLink()) QFile::remove(path);
  if (!createExclusive(m_file, path)) {
    m_failed = true;
    return false;
  }
  return true;
}

void MatchFileWriter::writeLine(const char* data, int length) {
  if (!m_file.isOpen()) {
    m_failed = true;
    return;
  }
  // The buffer is made on first use: files written whole need none.
  if (m_buf.size() < kWriteChunk) m_buf.resize(kWriteChunk);
  if (m_used + length + 2 > m_buf.size()) {
    flushBuffer();
    if (length + 2 > m_buf.size()) m_buf.resize(length + 2);
  }
  char* at = m_buf.data() + m_used;
  std::memcpy(at, data, size_t(length));
  at[length] = '\r';
  at[length + 1] = '\n';
  m_used += length + 2;
}

void MatchFileWriter::writeBytes(const char* data, qsizetype length) {
  if (!m_file.isOpen()) {
    m_failed = true;
    return;
  }
  if (m_used > 0 && m_used + length <= m_buf.size()) {
    std::memcpy(m_buf.data() + m_used, data, size_t(length));
    m_used += length;
    return;
  }
  flushBuffer();
  if (m_file.write(data, length) != length) m_failed = true;
}

void MatchFileWriter::writePair(const char* line34, int count) {
  ++m_counts[size_t(std::clamp(count, 0, kMaxScoreGroup))];
  writeLine(line34, 34);
}

bool MatchFileWriter::flushBuffer() {
  if (m_used > 0 && m_file.isOpen()) {
    if (m_file.write(m_buf.constData(), m_used) != m_used) m_failed = true;
  }
  m_used = 0;
  return !m_failed;
}

bool MatchFileWriter::close() {
  if (!m_file.isOpen()) return !m_failed;
  flushBuffer();
  if (!m_file.flush()) m_failed = true;
  // What is left of the earlier file past the new end goes.
  if (m_reused && m_file.size() != m_file.pos() && !m_file.resize(m_file.pos())) m_failed = true;
  m_file.close();
  return !m_failed;
}

bool forEachMatchLine(const QString& path, const std::function<bool(const char*, int)>& line) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray carry;
  QByteArray chunk;
  for (;;) {
    chunk = f.read(kReadChunk);
    if (chunk.isEmpty()) {
      if (f.error() != QFileDevice::NoError) return false;
      break;
    }
    if (!carry.isEmpty()) {
      carry.append(chunk);
      chunk.swap(carry);
      carry.clear();
    }
    const char* d = chunk.constData();
    const qsizetype size = chunk.size();
    qsizetype start = 0;
    for (;;) {
      const char* lf = static_cast<const char*>(std::memchr(d + start, '\n', size_t(size - start)));
      if (!lf) break;
      qsizetype end = lf - d;
      const qsizetype next = end + 1;
      if (end > start && d[end - 1] == '\r') --end;
      if (!line(d + start, int(end - start))) return true;
      start = next;
    }
    carry = chunk.mid(start);
  }
  if (!carry.isEmpty()) {
    qsizetype end = carry.size();
    if (carry.endsWith('\r')) --end;
    line(carry.constData(), int(end));
  }
  return true;
}

int pairLineCount(const char* data, int length) {
  int v = 0;
  for (int i = 31; i < 34 && i < length; ++i) {
    const char c = data[i];
    if (c >= '0' && c <= '9')
      v = v * 10 + (c - '0');
    else if (c != ' ')
      break;
  }
  return v;
}

int analysedSheetCount(const ExamWorkspace& ws) {
  return std::clamp(int(roundHalfEven(ws.analysis.stats.StatValues[8]).value_or(0)), 0, kMaxSheets);
}

int matchListGroup(const ExamWorkspace& ws, int p) {
  const QString& e = ws.analysis.lists.MatchList[size_t(p)];
  if (e.size() < 3) return wholeNumber(e, 0, kMaxScoreGroup);
  return digitsOrVal(e.constData(), 3, 0, kMaxScoreGroup);
}

void RebuildMatchIndex(ExamWorkspace& ws) {
  const int n = analysedSheetCount(ws);
  TreeSort(n, ws.analysis.lists.MatchList);
  auto& first = ws.match.GroupFirstIndex;
  first.fill(0);
  for (int p = 1; p <= n; ++p) {
    const int g = matchListGroup(ws, p);
    if (first[size_t(g)] == 0) first[size_t(g)] = p;
  }
}

bool MatchEntries::load(ExamWorkspace& ws, int* failedRecord) {
  m_entries.clear();
  const int n = analysedSheetCount(ws);
  const int slotBytes = slotBytesInForce(ws);
  m_entries.reserve(size_t(n));
  // Every record the list names, read in one go.
  int highest = 0;
  for (int p = 1; p <= n; ++p) highest = std::max(highest, matchListRecord(ws, p));
  WorkFile::Span records = ws.workFile.readSpan(1, highest);
  QString record;
  for (int p = 1; p <= n; ++p) {
    const int r = matchListRecord(ws, p);
    if (!records.take(r, record)) {
      if (failedRecord) *failedRecord = r;
      m_entries.clear();
      return false;
    }
    m_entries.push_back(makeEntry(matchListGroup(ws, p), record, slotBytes));
  }
  return true;
}

MatchBuild MatchFileBuild(ExamWorkspace& ws, int& first, int& second, MatchFileWriter& out, int* failedRecord,
                          const MatchEntries* entries) {
  if (first < second) std::swap(first, second);
  const int h = std::clamp(first, 0, kMaxScoreGroup), l = std::clamp(second, 0, kMaxScoreGroup);
  const bool standard = ws.options.standard();
  const int q = questionsInForce(ws);

  std::vector<MatchEntries::Entry> readHigh, readLow;
  std::vector<const MatchEntries::Entry*> high, low;
  if (!collectGroup(ws, h, entries, readHigh, high, failedRecord)) return MatchBuild::WorkFileFailed;
  if (h != l && !collectGroup(ws, l, entries, readLow, low, failedRecord)) return MatchBuild::WorkFileFailed;
  if (high.empty() || (h != l && low.empty())) return MatchBuild::Done;

  const bool mapping = examMappingOn(ws);
  auto pair = [&](const MatchEntries::Entry& m, const MatchEntries::Entry& e) {
    if (mapping && m.examCode != e.examCode) return;
    const int count = standard ? countStandard(m.answerSlots.constData(), e.answerSlots.constData(), q)
                               : countExtended(m.answerSlots.constData(), e.answerSlots.constData(), q);
    writePairLine(out, m, e, count);
  };
  if (h == l) {
    for (size_t i = 0; i < high.size(); ++i)
      for (size_t j = i + 1; j < high.size(); ++j) pair(*high[i], *high[j]);
  } else {
    for (const auto* m : high)
      for (const auto* e : low) pair(*m, *e);
  }
  return MatchBuild::Done;
}

MatchBuild buildGroupAllFile(ExamWorkspace& ws, int group, MatchFileWriter& out, int* failedRecord,
                             const MatchEntries* entries) {
  const AnalysisState& a = ws.analysis;
  for (int g = std::max(0, a.MinNumCorrect); g <= std::min(kMaxScoreGroup, a.MaxNumCorrect); ++g) {
    if (ws.match.GroupFirstIndex[size_t(g)] == 0) continue;
    int h = group, l = g;
    if (MatchFileBuild(ws, h, l, out, failedRecord, entries) != MatchBuild::Done)
      return MatchBuild::WorkFileFailed;
  }
  return MatchBuild::Done;
}

bool MatchFileStats(const QString& path, MatchStats& stats, const QString& student1, const QString& student2,
                    QString& pairLine, bool lookup) {
  if (lookup) pairLine.clear();
  stats = MatchStats{};
  const QByteArray s1 = student1.toLatin1(), s2 = student2.toLatin1();
  bool taken = false;
  double sum = 0.0, sumSq = 0.0;
  const bool ok = forEachMatchLine(path, [&](const char* d, int length) {
    ++stats.n;
    if (lookup && !taken && length >= 29) {
      const bool firstIs = sameBytes(d + 5, s1, 9) || sameBytes(d + 5, s2, 9);
      const bool secondIs = sameBytes(d + 20, s1, 9) || sameBytes(d + 20, s2, 9);
      if (firstIs && secondIs) {
        pairLine = QString::fromLatin1(d, length);
        taken = true;
      }
    }
    const double x = pairLineCount(d, length);
    sum += x;
    sumSq += x * x;
    return true;
  });
  if (stats.n > 0) {
    const double n = double(stats.n);
    stats.M = int(roundHalfEven(sum / n).value_or(0));
    stats.S = float(std::sqrt(std::max(0.0, (sumSq - sum * sum / n) / n)));
  }
  return ok;
}

QString composeMatchResultLine(const QString& stem, const QString& pairLine, const MatchStats& stats,
                               int bound) {
  const QByteArray p = pairLine.toLatin1();
  // A Z that would not fit its five columns would move the mean and the
  // deviation that the graphs read from fixed columns: it is shown at the
  // column's limit instead.
  const float z =
      std::clamp(matchZ(pairLineCount(p.constData(), int(p.size())), stats.M, stats.S), -99.9f, 999.9f);
  QString line;
  line.reserve(80);
  line += stem;
  line += pairLine;
  line += FX(formatPattern(z, QStringLiteral("#0.0")), 5);
  line += QStringLiteral("  ");
  line += threeDigits(bound);
  line += QStringLiteral("     ");
  line += threeDigits(stats.M);
  line += QStringLiteral("  ");
  line += FX(formatPattern(stats.S, QStringLiteral("#0.0")), 4);
  line += QStringLiteral("   ");
  line += FX(QString::number(stats.n), 6);
  return line;
}

QByteArray zgraphLine(int group, const std::array<uint32_t, kMaxScoreGroup + 1>& shades) {
  QByteArray out;
  out.reserve(1400);
  out += ' ';
  out += QByteArray::number(group);
  out += ' ';
  for (uint32_t s : shades) {
    out += ", ";
    out += QByteArray::number(s);
    out += ' ';
  }
  out += "\r\n";
  return out;
}

// The statistics were taken from the histogram when the block was counted.
int64_t PairCountTable::pairs(const Block& b) {
  return b.stats.n;
}

const PairCountTable::Block* PairCountTable::block(int h, int l) const {
  if (h < 0 || l < 0 || h > kMaxScoreGroup || l > kMaxScoreGroup || m_blockIndex.empty()) return nullptr;
  const int i = m_blockIndex[size_t(h * (kMaxScoreGroup + 1) + l)];
  return i > 0 ? &m_blocks[size_t(i - 1)] : nullptr;
}

void PairCountTable::build(const ExamWorkspace& ws, const MatchEntries& entries, int threads) {
  for (auto& m : m_members) m.clear();
  m_blocks.clear();
  m_blockIndex.assign(size_t((kMaxScoreGroup + 1) * (kMaxScoreGroup + 1)), 0);
  const int n = std::min(analysedSheetCount(ws), entries.size());
  // A group's students as a pair file takes them: from its first position
  // while the list stays in the group.
  for (int g = 0; g <= kMaxScoreGroup; ++g)
    for (int p = ws.match.GroupFirstIndex[size_t(g)]; p >= 1 && p <= n && entries.at(p).group <= g; ++p)
      m_members[size_t(g)].push_back(p);

  const bool standard = ws.options.standard();
  const int q = questionsInForce(ws);
  const int width = standard ? 1 : kMaxChoices;
  const bool mapping = examMappingOn(ws);

  // The answers that occur, each a plane of q bits per student.
  std::map<std::string, int, std::less<>> answerIds;
  std::array<int, 256> byteIds;
  byteIds.fill(-1);
  int answersSeen = 0;
  std::vector<uint8_t> ids(size_t(n + 1) * size_t(q));  // at most kMaxAnswerKinds + 1 answers
  for (int p = 1; p <= n && answersSeen <= kMaxAnswerKinds; ++p) {
    const char* a = entries.at(p).answerSlots.constData();
    for (int i = 0; i < q; ++i) {
      int id;
      if (width == 1) {
        int& b = byteIds[static_cast<unsigned char>(a[i])];
        if (b < 0) b = answersSeen++;
        id = b;
      } else {
        const std::string_view slot(a + i * width, size_t(width));
        auto it = answerIds.find(slot);
        if (it == answerIds.end()) it = answerIds.emplace(std::string(slot), answersSeen++).first;
        id = it->second;
      }
      ids[size_t(p) * size_t(q) + size_t(i)] = uint8_t(id);
    }
  }
  const bool planes = answersSeen <= kMaxAnswerKinds;
  const int wordsPerPlane = (q + 63) / 64;
  int planeCount = 1;
  while ((1 << planeCount) < answersSeen) ++planeCount;
  const int words = planes ? planeCount * wordsPerPlane : 0;
  const int pad = wordsPerPlane * 64 - q;
  std::vector<uint64_t> bits(size_t(n + 1) * size_t(words));
  std::vector<const uint64_t*> planeOf(size_t(n + 1));
  for (int p = 1; planes && p <= n; ++p) {
    uint64_t* b = bits.data() + size_t(p) * size_t(words);
    planeOf[size_t(p)] = b;
    const uint8_t* id = ids.data() + size_t(p) * size_t(q);
    for (int k = 0; k < planeCount; ++k)
      for (int w = 0; w < wordsPerPlane; ++w) {
        uint64_t word = 0;
        for (int i = w * 64, end = std::min(q, i + 64); i < end; ++i)
          word |= uint64_t(id[i] >> k & 1) << (i % 64);
        b[k * wordsPerPlane + w] = word;
      }
  }

  // Made in place: a block holds its histogram, too big to move about.
  size_t groups = 0;
  for (int g = 0; g <= kMaxScoreGroup; ++g) groups += ws.match.GroupFirstIndex[size_t(g)] != 0;
  m_blocks.reserve(groups * (groups + 1) / 2);
  for (int h = 0; h <= kMaxScoreGroup; ++h) {
    if (ws.match.GroupFirstIndex[size_t(h)] == 0) continue;
    for (int l = 0; l <= h; ++l) {
      if (ws.match.GroupFirstIndex[size_t(l)] == 0) continue;
      Block& b = m_blocks.emplace_back();
      b.higher = h;
      b.lower = l;
      m_blockIndex[size_t(h * (kMaxScoreGroup + 1) + l)] = int(m_blocks.size());
    }
  }

  auto countBlock = [&](Block& b) {
    const auto& high = m_members[size_t(b.higher)];
    const auto& low = m_members[size_t(b.lower)];
    const bool one = b.higher == b.lower;
    uint8_t* out = b.counts;
    CountParts parts{};
    for (size_t i = 0; i < high.size(); ++i) {
      const size_t from = one ? i + 1 : 0;
      const auto& row = one ? high : low;
      const MatchEntries::Entry& m = entries.at(high[i]);
      const size_t count = row.size() - from;
      if (count == 0) continue;
      if (planes) {
        // A group's members are consecutive positions: their planes follow
        // one another.
        sameAnswersRow(planeOf[size_t(high[i])], planeOf[size_t(row[from])], int(count), planeCount,
                       wordsPerPlane, pad, out, mapping ? nullptr : &parts);
      } else {
        for (size_t j = from; j < row.size(); ++j) {
          const char* a = m.answerSlots.constData();
          const char* e = entries.at(row[j]).answerSlots.constData();
          out[j - from] = uint8_t(standard ? countStandard(a, e, q) : countExtended(a, e, q));
        }
      }
      if (mapping || !planes) {
        for (size_t j = from; j < row.size(); ++j) {
          uint8_t& c = out[j - from];
          if (mapping && m.examCode != entries.at(row[j]).examCode)
            c = kNoPair;
          else
            ++parts[j & 3][size_t(std::min<int>(c, kMaxScoreGroup))];
        }
      }
      out += count;
    }
    for (size_t x = 0; x <= size_t(kMaxScoreGroup); ++x)
      b.histogram[x] = int64_t(parts[0][x]) + parts[1][x] + parts[2][x] + parts[3][x];
    b.stats = statsFromCounts(b.histogram);
  };

  // The pairs a block counts.
  auto cells = [&](const Block& b) {
    const size_t h = m_members[size_t(b.higher)].size(), l = m_members[size_t(b.lower)].size();
    return b.higher == b.lower ? h * (h - 1) / 2 : h * l;
  };
  // One allocation for all the counts: the workers take no memory of their own.
  size_t total = 0;
  for (const Block& b : m_blocks) total += cells(b);
  m_counts.assign(total, 0);
  total = 0;
  for (Block& b : m_blocks) {
    b.counts = m_counts.data() + total;
    total += cells(b);
  }

  const int workers = std::clamp(threads, 1, int(m_blocks.size()) > 0 ? int(m_blocks.size()) : 1);
  if (workers == 1) {
    for (Block& b : m_blocks) countBlock(b);
    return;
  }
  // Largest blocks first, so no worker is left with a big one at the end;
  // the small ones are handed out in runs, so the workers seldom meet.
  std::vector<std::pair<size_t, size_t>> bySize(m_blocks.size());
  for (size_t i = 0; i < bySize.size(); ++i) bySize[i] = {cells(m_blocks[i]), i};
  std::sort(bySize.begin(), bySize.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  constexpr size_t kRunPairs = 16384;
  std::vector<size_t> runStart{0};
  for (size_t i = 0, pairs = 0; i < bySize.size(); ++i) {
    pairs += bySize[i].first;
    if (pairs >= kRunPairs && i + 1 < bySize.size()) {
      runStart.push_back(i + 1);
      pairs = 0;
    }
  }
  runStart.push_back(bySize.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < workers; ++t)
    pool.emplace_back([&] {
      for (size_t r; (r = next.fetch_add(1)) + 1 < runStart.size();)
        for (size_t i = runStart[r]; i < runStart[r + 1]; ++i) countBlock(m_blocks[bySize[i].second]);
    });
  for (auto& t : pool) t.join();
}

char* PairCountTable::appendLines(const Block& b, const MatchEntries& entries, char* out) const {
  static const auto tails = [] {
    std::array<std::array<char, 7>, kMaxScoreGroup + 1> t{};
    for (int c = 0; c <= kMaxScoreGroup; ++c)
      t[size_t(c)] = {' ', ' ', char('0' + c / 100), char('0' + c / 10 % 10), char('0' + c % 10), '\r', '\n'};
    return t;
  }();
  forEachPair(b, entries, [&](const MatchEntries::Entry& m, const MatchEntries::Entry& e, int count) {
    std::memcpy(out, m.first, 14);
    std::memcpy(out + 14, e.second, 15);
    std::memcpy(out + 29, tails[size_t(std::min(count, kMaxScoreGroup))].data(), 7);
    out += 36;
    return true;
  });
  return out;
}

void formatPairLine(char (&line)[34], const MatchEntries::Entry& first, const MatchEntries::Entry& second,
                    int count) {
  std::memcpy(line, first.first, 14);
  std::memcpy(line + 14, second.second, 15);
  line[29] = line[30] = ' ';
  line[31] = char('0' + count / 100);
  line[32] = char('0' + count / 10 % 10);
  line[33] = char('0' + count % 10);
}
