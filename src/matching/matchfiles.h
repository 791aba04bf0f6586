#pragma once
// The match files of the cheating match analysis and their statistics.
//
// Students are grouped by number correct (score group). A group-pair file
// ("045x032.tmp") lists every pair of one student of each of two groups with
// the number of questions both answered identically (the match count); a
// group-all file ("045xAll.tmp") every pair that includes a student of one
// group. A file's integer mean and population standard deviation of the
// match counts turn a pair's count into its Z. All files live in the TEMP
// folder, one 34-character line per pair, each ended by CR LF.

#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/workspace.h"

using MatchCounts = std::array<int64_t, kMaxScoreGroup + 1>;

// The statistics of one match file.
struct MatchStats {
  int M = 0;       // mean match count, halves to even
  float S = 0.0f;  // population standard deviation
  int64_t n = 0;   // pairs (lines)
  bool operator==(const MatchStats&) const = default;
};

// Statistics of the match counts counted in `counts` (pairs per count).
MatchStats statsFromCounts(const MatchCounts& counts);
// The Z of a match count against a file: (x - M) / S, 0 when S is not above 0.
inline float matchZ(int x, int M, float S) {
  return S > 0.0f ? float(x - M) / S : 0.0f;
}
// Int(abs(Z)) + 1, at most 5: the Z band of a count, the shade item it takes.
int zBand(float z);
// A shade as the Z-graph file writes it: red + 256 green + 65536 blue.
uint32_t shadeValue(const CommonState::Rgb& c);

// File names and paths.
QString groupPairStem(int higher, int lower);  // "045x032"
QString groupAllStem(int group);               // "045xAll"
QString matchFilePath(const QString& stem);    // TEMP folder, stem, ".tmp"
QString zgraphPath();                          // TEMP folder, "Zgraph.tmp"

// A match file opened for writing: an older file of the name that this
// user made, readable by its owner only, is written over from its start and
// cut to the new length; any other is removed and the file made anew,
// exclusively and readable by its owner only. Lines
// are buffered; the pairs written are also counted by match count, so the
// file's statistics are known without reading it back.
class MatchFileWriter {
 public:
  MatchFileWriter() = default;
  MatchFileWriter(const MatchFileWriter&) = delete;
  MatchFileWriter& operator=(const MatchFileWriter&) = delete;
  ~MatchFileWriter() { close(); }

  // False (nothing open) when the file cannot be made.
  bool open(const QString& path);
  bool isOpen() const { return m_file.isOpen(); }
  QString path() const { return m_path; }
  // Appends `length` bytes and CR LF.
  void writeLine(const char* data, int length);
  // A pair line; its match count (0..180) is counted.
  void writePair(const char* line34, int count);
  // Appends bytes already made into lines (not counted).
  void writeBytes(const char* data, qsizetype length);
  // Writes what is buffered and closes; false when any write failed.
  bool close();
  bool failed() const { return m_failed; }
  const MatchCounts& counts() const { return m_counts; }

 private:
  bool flushBuffer();
  QFile m_file;
  QString m_path;
  bool m_reused = false;  // an earlier file written over
  QByteArray m_buf;       // lines not yet written, the first m_used bytes
  qsizetype m_used = 0;
  MatchCounts m_counts{};
  bool m_failed = false;
};

// Reads a match file line by line, without its line ends; false when it
// cannot be opened or read. `line` stops the reading when it returns false
// (a true result then).
bool forEachMatchLine(const QString& path, const std::function<bool(const char* data, int length)>& line);
// The match count of a pair line (columns 32-34; 0 when none).
int pairLineCount(const char* data, int length);

// Sorts MatchList positions 1..N and rebuilds GroupFirstIndex.
void RebuildMatchIndex(ExamWorkspace& ws);
// N: the analysed sheets, StatValues item 8.
int analysedSheetCount(const ExamWorkspace& ws);
// The number correct of MatchList position p (its first three characters).
int matchListGroup(const ExamWorkspace& ws, int p);

// The analysed students as the pair lines need them, by sorted MatchList
// position: read from the work file once for a whole run, so the many
// builds of one computation do not read every record again.
class MatchEntries {
 public:
  struct Entry {
    char first[14];   // " ggg sssssssss": the student as the first of a line
    char second[15];  // "  ggg sssssssss": the same as the second
    int group = 0;
    int examCode = 0;
    QByteArray answerSlots;  // the answers, Q slots of the format's width
  };
  // False, with nothing loaded, when a record cannot be read
  // (`failedRecord` names it).
  bool load(ExamWorkspace& ws, int* failedRecord = nullptr);
  int size() const { return int(m_entries.size()); }
  const Entry& at(int position) const { return m_entries[size_t(position - 1)]; }

 private:
  std::vector<Entry> m_entries;
};

// One 34-character pair line: the first student, the second, two blanks and
// the count of identical answers in three digits.
void formatPairLine(char (&line)[34], const MatchEntries::Entry& first, const MatchEntries::Entry& second,
                    int count);

// The match counts of all pairs of analysed students, each pair counted once
// and kept by pair of score groups in the order the pair file lists them.
// The answers are compared as bit-planes of the numbers given to the answers
// that occur: a pair's identical answers are the questions where none of
// its planes differ.
class PairCountTable {
 public:
  static constexpr uint8_t kNoPair = 255;  // different exam codes under exam mapping
  struct Block {
    int higher = 0, lower = 0;
    uint8_t* counts = nullptr;  // high x low, or the pairs i < j of one group
    MatchCounts histogram{};
    MatchStats stats;  // of the histogram
  };
  // `threads` above 1 counts blocks side by side.
  void build(const ExamWorkspace& ws, const MatchEntries& entries, int threads = 1);
  // Nullptr when a group is not in the index; h >= l.
  const Block* block(int h, int l) const;
  // MatchEntries positions of a group, in list order.
  const std::vector<int>& members(int group) const { return m_members[size_t(group)]; }
  // The pairs of a block in line order: f(first entry, second entry, count)
  // returns false to stop; false then.
  template <class F>
  bool forEachPair(const Block& b, const MatchEntries& entries, F&& f) const;
  // The lines of a block, appended to `out` (sized to take them).
  char* appendLines(const Block& b, const MatchEntries& entries, char* out) const;
  // Bytes of a block's lines.
  static qsizetype lineBytes(const Block& b) { return 36 * qsizetype(pairs(b)); }
  static int64_t pairs(const Block& b);

 private:
  std::vector<std::vector<int>> m_members = std::vector<std::vector<int>>(kMaxScoreGroup + 1);
  std::vector<int> m_blockIndex;  // (h * 181 + l) -> blocks index + 1
  std::vector<Block> m_blocks;
  std::vector<uint8_t> m_counts;  // every block's counts, one after another
};

template <class F>
bool PairCountTable::forEachPair(const Block& b, const MatchEntries& entries, F&& f) const {
  const auto& high = m_members[size_t(b.higher)];
  const auto& low = m_members[size_t(b.lower)];
  const uint8_t* c = b.counts;
  if (b.higher == b.lower) {
    for (size_t i = 0; i < high.size(); ++i) {
      const MatchEntries::Entry& m = entries.at(high[i]);
      for (size_t j = i + 1; j < high.size(); ++j, ++c)
        if (*c != kNoPair && !f(m, entries.at(high[j]), int(*c))) return false;
    }
  } else {
    for (int hp : high) {
      const MatchEntries::Entry& m = entries.at(hp);
      for (int lp : low) {
        if (*c != kNoPair && !f(m, entries.at(lp), int(*c))) return false;
        ++c;
      }
    }
  }
  return true;
}

enum class MatchBuild { Done, WorkFileFailed };
// Appends to `out` the pair lines of the two score groups; on return `first`
// holds the higher and `second` the lower group. Both groups must be
// non-empty in GroupFirstIndex. The students come from `entries` when given,
// else from the work file; on WorkFileFailed `failedRecord` names the
// work-file record that could not be read and nothing is written.
MatchBuild MatchFileBuild(ExamWorkspace& ws, int& first, int& second, MatchFileWriter& out,
                          int* failedRecord = nullptr, const MatchEntries* entries = nullptr);
// Builds the group-all file of `group` into `out` (already open): one call
// of MatchFileBuild per non-empty group from MinNumCorrect to MaxNumCorrect.
MatchBuild buildGroupAllFile(ExamWorkspace& ws, int group, MatchFileWriter& out, int* failedRecord = nullptr,
                             const MatchEntries* entries = nullptr);

// The statistics of an existing match file. With `lookup` the first line
// holding both student numbers (in either order) is returned in pairLine,
// which is emptied first; without it pairLine keeps its value. False when
// the file cannot be read (the results are then those of the lines read).
bool MatchFileStats(const QString& path, MatchStats& stats, const QString& student1, const QString& student2,
                    QString& pairLine, bool lookup);

// One result line: the stem of the file the statistics come from, the pair
// line, its Z, the upper bound, the mean, the standard deviation and the
// number of pairs, in their fixed columns.
QString composeMatchResultLine(const QString& stem, const QString& pairLine, const MatchStats& stats,
                               int bound);
// The line of one group for the Z-graph file: the group and the 181 shades,
// each with a blank on either side, joined by commas.
QByteArray zgraphLine(int group, const std::array<uint32_t, kMaxScoreGroup + 1>& shades);
