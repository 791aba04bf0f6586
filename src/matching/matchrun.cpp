/*
 * Runs the match analysis for two typed students or for every analysed pair. The two-student path
 * loads the work-file entries, writes the pair's group-pair file and its groups' all-students
 * files one after another, and composes three result lines from their statistics. The all-students
 * path counts every distinct pair once into a PairCountTable. It screens each group pair's block
 * and each group's all-students blocks against the Z limit and writes one Z-graph line per group,
 * while MatchFileWriters writes the match files on worker threads. It then removes duplicate
 * suspects, composes three lines per suspect and orders the triples. State is shared through
 * ws.match: SuspectList and SuspectCount fill during screening, MatchResults is filled last, and
 * FileTallies is updated only once every file of a run has been written.
 */
#include "matching/matchrun.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "analysis/analysislists.h"
#include "common/messages.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "mainwindow/views.h"
#include "matching/matchgraphdata.h"
#include "matching/matchview.h"

namespace {

using ShadeRow = std::array<uint32_t, kMaxScoreGroup + 1>;

const QString kMatchCaption = QStringLiteral("Match Analysis...");
const QString kNoPairs = QStringLiteral("No student pairs meet the criterion for suspicion of cheating");

// Without a progress port the value is dropped.
void progressValue(ExamWorkspace& ws, int v) {
  if (ws.ports.progress) ws.ports.progress->setValue(v);
}

// An empty caption with the flag off takes the wait display down.
void hideProgress(ExamWorkspace& ws) {
  PleaseWait(ws, QString(), false, 0, 0);
}

// Keeps the question count within 0 and maxQuestions(), so bounds derived from it never go
// negative through a bad option.
int questionsInForce(const ExamWorkspace& ws) {
  return std::clamp(ws.options.QuestionCount, 0, ws.options.maxQuestions());
}

// A group is present when its first index is nonzero; any group outside 0..kMaxScoreGroup counts
// as absent.
bool groupPresent(const ExamWorkspace& ws, int g) {
  return g >= 0 && g <= kMaxScoreGroup && ws.match.GroupFirstIndex[size_t(g)] != 0;
}

int lowestGroup(const ExamWorkspace& ws) {
  return std::clamp(ws.analysis.MinNumCorrect, 0, kMaxScoreGroup);
}
int highestGroup(const ExamWorkspace& ws) {
  return std::clamp(ws.analysis.MaxNumCorrect, 0, kMaxScoreGroup);
}

// Why a run had to stop: the message is shown once, where the run ends.
struct RunFailure {
  bool failed = false;
  QString message;
  // Only the first failure is recorded, so the message names the file or record where the run
  // first broke and later failures cannot overwrite it.
  void matchFile(const QString& path) {
    if (failed) return;
    failed = true;
    message = QStringLiteral("Match File Failure..") + path + CrLf + QStringLiteral("Match Analysis Stopped");
  }
  void workFile(int record) {
    if (failed) return;
    failed = true;
    message = QStringLiteral("Work File Read Failure..record") + signedForm(int64_t(record)) + CrLf +
              QStringLiteral("Match Analysis Stopped");
  }
};

// Writes the pair file of two groups and gives its statistics.
bool writeGroupPairFile(ExamWorkspace& ws, const MatchEntries& entries, int h, int l, MatchStats& stats,
                        MatchCounts* counts, RunFailure& failure) {
  const QString path = matchFilePath(groupPairStem(h, l));
  // The tally is dropped before writing, so a failed write cannot leave counts that describe the
  // old file.
  ws.match.FileTallies.erase(path);
  MatchFileWriter out;
  if (!out.open(path)) {
    failure.matchFile(path);
    return false;
  }
  int record = 0;
  // MatchFileBuild reports in `record` the work-file record it stopped at, which the failure
  // message shows.
  if (MatchFileBuild(ws, h, l, out, &record, &entries) != MatchBuild::Done) {
    // The close result is ignored here because the work-file failure is the one reported.
    out.close();
    failure.workFile(record);
    return false;
  }
  if (!out.close()) {
    failure.matchFile(path);
    return false;
  }
  // Statistics come from the writer's own counts, so the new file is never read back.
  stats = statsFromCounts(out.counts());
  if (counts) *counts = out.counts();
  keepMatchFileTally(ws.match, path, out.counts());
  return true;
}

// Same steps as writeGroupPairFile, but for the file pairing one group with all students.
bool writeGroupAllFile(ExamWorkspace& ws, const MatchEntries& entries, int group, MatchStats& stats,
                       MatchCounts* counts, RunFailure& failure) {
  const QString path = matchFilePath(groupAllStem(group));
  ws.match.FileTallies.erase(path);
  MatchFileWriter out;
  if (!out.open(path)) {
    failure.matchFile(path);
    return false;
  }
  int record = 0;
  if (buildGroupAllFile(ws, group, out, &record, &entries) != MatchBuild::Done) {
    out.close();
    failure.workFile(record);
    return false;
  }
  if (!out.close()) {
    failure.matchFile(path);
    return false;
  }
  stats = statsFromCounts(out.counts());
  if (counts) *counts = out.counts();
  keepMatchFileTally(ws.match, path, out.counts());
  return true;
}

void prepareFrame6(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  for (auto& o : a.Option3) o.visible = true;
  a.Command5.visible = true;
  a.Grid3.visible = false;
  callHook(ws.hooks.ClearPicture3);
  a.Picture3.visible = true;
  a.List5.clear();
  // A geometry width that is not positive falls back to 9600, which gives Frame6Width 9300,
  // List5Width 8100 and Picture3Width 9000.
  const int minFormWidth = ws.main.geometry.MinFormWidth > 0 ? ws.main.geometry.MinFormWidth : 9600;
  a.Frame6Width = minFormWidth - 300;
  a.List5Width = a.Frame6Width - 1200;
  a.List5Height = 900;
  a.Picture3Width = minFormWidth - 600;
  for (LabelModel* l : {&a.Label11, &a.Label12, &a.Label13, &a.Label14}) l->visible = true;
  a.Label11.caption = QStringLiteral("Match") + CrLf + QStringLiteral("Analysis");
  a.Label13.caption =
      QStringLiteral("Test    Num            Num            Match     Upper  Match  Match    Num");
  a.Label12.caption =
      QStringLiteral("Method  Cor  Student1  Cor  Student2  Count  Z  Bound   Mean   SD     Pairs");
}

// Two students: the three lines of the pair, or none when the pair is in no
// file (different exam codes under exam mapping).
bool twoStudents(ExamWorkspace& ws, QStringList& lines, RunFailure& failure) {
  MatchState& m = ws.match;
  // Both are reset first, so a search that finds nothing leaves no earlier result to be listed.
  m.PairLineFound = 0;
  m.PairsComparedTwo = 0;
  int correct1 = 0, correct2 = 0;
  // correct1 starts at 0, not -1, so FindMatchStudent prompts for the number and returns the
  // student's number correct.
  if (!FindMatchStudent(ws, m.MatchStudent1, correct1)) return false;
  // Picking the same student twice returns false with no failure, so the click ends without a
  // message.
  if (!FindMatchStudent(ws, m.MatchStudent2, correct2) || m.MatchStudent1 == m.MatchStudent2) return false;

  PleaseWait(ws, kMatchCaption, true, 1, 7);
  MatchEntries entries;
  int record = 0;
  if (!entries.load(ws, &record)) {
    failure.workFile(record);
    return false;
  }
  const int q = questionsInForce(ws);
  // The pair file is named by the higher then the lower number correct, whichever student was
  // entered first.
  const int h = std::max(correct1, correct2), l = std::min(correct1, correct2);
  // The bound shown on the pair line; for example q 50, h 40, l 30 gives 50 - 40 + 30 = 40.
  const int bound = q - h + l;

  MatchStats stats;
  if (!writeGroupPairFile(ws, entries, h, l, stats, nullptr, failure)) return false;
  progressValue(ws, 2);
  QString pairLine;
  const QString pairPath = matchFilePath(groupPairStem(h, l));
  // An empty pairLine with a true result means the pair is in no line of the file; the run then
  // ends with PairLineFound 0 and no lines.
  if (!MatchFileStats(pairPath, stats, m.MatchStudent1, m.MatchStudent2, pairLine, true)) {
    failure.matchFile(pairPath);
    return false;
  }
  if (pairLine.isEmpty()) return true;

  m.PairLineFound = 1;
  lines << composeMatchResultLine(groupPairStem(h, l), pairLine, stats, bound);
  // The compared-pairs total adds the n of each of the three files used.
  m.PairsComparedTwo += stats.n;
  progressValue(ws, 3);

  if (!writeGroupAllFile(ws, entries, h, stats, nullptr, failure)) return false;
  progressValue(ws, 4);
  lines << composeMatchResultLine(groupAllStem(h), pairLine, stats, q);
  m.PairsComparedTwo += stats.n;
  progressValue(ws, 5);

  // When both students share a group, its all-students file was already written above, so progress
  // step 6 is skipped.
  if (l != h) {
    if (!writeGroupAllFile(ws, entries, l, stats, nullptr, failure)) return false;
    progressValue(ws, 6);
  }
  // With one group the statistics of line 2 serve again.
  lines << composeMatchResultLine(groupAllStem(l), pairLine, stats, q);
  m.PairsComparedTwo += stats.n;
  progressValue(ws, 7);

  hideProgress(ws);
  // Only the two-student index flag is cleared; the all-students result keeps its own flag.
  ws.analysis.MatchIndexStale = false;
  return true;
}

// Puts the triples in descending order of their summed Z; equal sums keep
// the order of their finding, sums outside (0, 99.9] come last.
void orderTriples(ExamWorkspace& ws) {
  MatchState& m = ws.match;
  std::vector<QString> keyed(size_t(m.SuspectCount) + 1);
  // Results sit from index 1 in triples (d, d+1, d+2); a trailing incomplete triple is not keyed.
  for (int d = 1; d + 2 <= m.SuspectCount; d += 3) {
    double s = 0.0;
    // Column 42 of each line holds the Z read here, and the three Z values of a triple are summed.
    for (int i = 0; i < 3; ++i) s += Val(col(m.MatchResults[size_t(d + i)], 42, 5));
    // Ascending keys give descending sums: sums 12.3 and 8.1 give keys 87.6 and 91.8, so 12.3
    // sorts first.
    const double key = s > 0.0 && s <= 99.9 ? 99.9 - s : 99.9;
    // The key text plus the three-digit index forms the 7-character prefix that mid(7) strips; the
    // three lines of a triple share the key and keep their order through their consecutive
    // indexes.
    const QString keyText = formatPattern(key, QStringLiteral("00.0"));
    for (int i = 0; i < 3; ++i)
      keyed[size_t(d + i)] =
          keyText + formatPattern(d + i, QStringLiteral("000")) + m.MatchResults[size_t(d + i)];
  }
  TreeSort(m.SuspectCount, keyed);
  for (int i = 1; i <= m.SuspectCount; ++i) m.MatchResults[size_t(i)] = keyed[size_t(i)].mid(7);
}

enum class AllOutcome { Completed, Overflow, Failed };

// A match file made of count-table blocks, formatted into `scratch` (kept
// from file to file) about a megabyte at a time and written from there.
bool writeBlocks(const QString& path, const PairCountTable& table, const MatchEntries& entries,
                 const std::vector<const PairCountTable::Block*>& blocks, std::vector<char>& scratch) {
  // Output is collected into 1 MiB chunks, so the file gets a few large writes instead of one per
  // block.
  constexpr qsizetype kChunk = 1 << 20;
  MatchFileWriter out;
  if (!out.open(path)) return false;
  qsizetype used = 0;
  for (const auto* b : blocks) {
    const qsizetype bytes = PairCountTable::lineBytes(*b);
    // A block that would overflow the chunk flushes what is held first; a single block larger than
    // the chunk is then formatted alone into a buffer grown to its size.
    if (used > 0 && used + bytes > kChunk) {
      out.writeBytes(scratch.data(), used);
      used = 0;
    }
    // The buffer only grows, and since scratch is reused across files each worker settles at its
    // largest need.
    if (qsizetype(scratch.size()) < used + bytes) scratch.resize(size_t(std::max(used + bytes, kChunk)));
    table.appendLines(*b, entries, scratch.data() + used);
    used += bytes;
  }
  if (used > 0) out.writeBytes(scratch.data(), used);
  // The file's result is the result of close.
  return out.close();
}

// The match files a run leaves, written by a few workers while the screen
// goes on (the screen needs only the counts). Each file is written whole by
// one worker, so its bytes do not depend on the workers.
class MatchFileWriters {
 public:
  // Workers start at once and wait on m_ready until a job is added or the writers are closed.
  MatchFileWriters(const PairCountTable& table, const MatchEntries& entries, int workers)
      : m_table(table), m_entries(entries) {
    for (int i = 0; i < workers; ++i) m_pool.emplace_back([this] { work(); });
  }
  // Joining in the destructor means no worker outlives the table and entries it refers to, even
  // when computeAll returns early.
  ~MatchFileWriters() { finish(); }
  void add(const QString& path, std::vector<const PairCountTable::Block*> blocks) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // A job starts as written; its worker clears ok when writeBlocks fails.
      m_jobs.push_back(Job{path, std::move(blocks), true});
    }
    m_ready.notify_one();
  }
  // Waits for every file; the path of the first one (in the order added)
  // that could not be written, or the empty text.
  QString finish() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
    }
    m_ready.notify_all();
    for (auto& t : m_pool) t.join();
    m_pool.clear();
    // ok fields are read only after every join, so no lock is needed here.
    for (const Job& j : m_jobs)
      if (!j.ok) return j.path;
    return QString();
  }

 private:
  struct Job {
    QString path;
    std::vector<const PairCountTable::Block*> blocks;
    bool ok;
  };
  void work() {
    // Each worker owns its scratch buffer, so formatting needs no lock.
    std::vector<char> scratch;
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_closed || m_next < m_jobs.size(); });
        // A worker returns only when it was woken by closing and no job is left.
        if (m_next >= m_jobs.size()) return;
        // The job is claimed under the lock, and its address stays valid because push_back on a
        // deque never moves existing elements.
        job = &m_jobs[m_next++];
      }
      job->ok = writeBlocks(job->path, m_table, m_entries, job->blocks, scratch);
    }
  }
  const PairCountTable& m_table;
  const MatchEntries& m_entries;
  std::deque<Job> m_jobs;  // stays in place as it grows
  // The index of the next job no worker has taken.
  size_t m_next = 0;
  bool m_closed = false;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::vector<std::thread> m_pool;
};

// The blocks of a group's all-students file, in its line order.
std::vector<const PairCountTable::Block*> groupAllBlocks(const ExamWorkspace& ws, const PairCountTable& table,
                                                         int group) {
  std::vector<const PairCountTable::Block*> blocks;
  const AnalysisState& a = ws.analysis;
  // Groups come in ascending order within the clamped analysis range, which sets the file's line
  // order.
  for (int g = std::max(0, a.MinNumCorrect); g <= std::min(kMaxScoreGroup, a.MaxNumCorrect); ++g) {
    if (ws.match.GroupFirstIndex[size_t(g)] == 0) continue;
    // Blocks are keyed by higher then lower group; a pairing with no block adds nothing.
    if (const auto* b = table.block(std::max(group, g), std::min(group, g))) blocks.push_back(b);
  }
  return blocks;
}

// Screens the pairs of a match file made of `blocks` whose statistics are M
// and S, as ExamineMatches screens the file itself.
void screenBlocks(ExamWorkspace& ws, const PairCountTable& table, const MatchEntries& entries,
                  const std::vector<const PairCountTable::Block*>& blocks, const MatchCounts& counts, int M,
                  float S, bool& caught, bool& overflow, ShadeRow* shades) {
  MatchState& m = ws.match;
  const float limit = ws.options.ZLimit;
  const auto& colors = ws.common.MatchShadeColors;
  // A count's Z grows with the count: the suspect counts are those from the
  // lowest one whose Z reaches the limit.
  int from = kMaxScoreGroup + 1;
  // With a deviation that is not above zero, only the Z at count 0 is tested, so either every
  // count is suspect or none is.
  if (!(S > 0.0f)) {
    if (matchZ(0, M, S) >= limit) from = 0;
  } else {
    // Binary search for the lowest suspect count; if Z first reaches the limit at 30, the search
    // ends with lo 30, and lo kMaxScoreGroup + 1 means no count qualifies.
    int lo = 0, hi = kMaxScoreGroup + 1;  // Z(hi) reaches it, Z(lo - 1) does not
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (matchZ(mid, M, S) >= limit)
        hi = mid;
      else
        lo = mid + 1;
    }
    from = lo;
  }
  // any is set only when a suspect count actually has pairs; otherwise no block is walked at all.
  std::array<bool, kMaxScoreGroup + 1> suspect{};
  bool any = false;
  for (int x = from; x <= kMaxScoreGroup; ++x) {
    suspect[size_t(x)] = true;
    if (counts[size_t(x)] > 0) any = true;
  }
  auto shadeOf = [&](int x) { return shadeValue(colors[size_t(zBand(matchZ(x, M, S)))]); };
  // visited lets the shading pass below stop at the same pair where screening stopped.
  size_t visited = 0;  // pairs looked at, the last one included
  bool stopped = false;
  for (const auto* b : blocks) {
    if (!any) break;
    const bool whole = table.forEachPair(
        *b, entries, [&](const MatchEntries::Entry& f, const MatchEntries::Entry& e, int x) {
          ++visited;
          if (!suspect[size_t(x)]) return true;
          ++m.SuspectCount;
          caught = true;
          // Reaching kMaxSuspects sets overflow and stops the walk; that pair is counted but not
          // stored.
          if (m.SuspectCount >= kMaxSuspects) {
            overflow = true;
            return false;
          }
          char line[34];
          formatPairLine(line, f, e, x);
          // The pair's key (both student numbers), then its line.
          QString entry(18 + 34, Qt::Uninitialized);
          QChar* d = entry.data();
          // Characters 5..13 and 20..28 of the pair line are the two student numbers, giving the
          // same 18-character key ExamineMatches builds from columns 6 and 21.
          for (int i = 0; i < 9; ++i) d[i] = QLatin1Char(line[5 + i]);
          for (int i = 0; i < 9; ++i) d[9 + i] = QLatin1Char(line[20 + i]);
          for (int i = 0; i < 34; ++i) d[18 + i] = QLatin1Char(line[i]);
          m.SuspectList[size_t(m.SuspectCount)] = entry;
          return true;
        });
    if (!whole) {
      stopped = true;
      break;
    }
  }
  // Pair blocks pass no shades; only all-students screening feeds the Z graph.
  if (!shades) return;
  // The shade of every count the pairs looked at had.
  if (!stopped) {
    for (int x = 0; x <= kMaxScoreGroup; ++x)
      if (counts[size_t(x)] > 0) (*shades)[size_t(x)] = shadeOf(x);
    return;
  }
  // After a stop, the pairs are walked again up to the last visited one, so only counts that
  // screening reached get a shade.
  for (const auto* b : blocks) {
    const bool more =
        table.forEachPair(*b, entries, [&](const MatchEntries::Entry&, const MatchEntries::Entry&, int x) {
          (*shades)[size_t(x)] = shadeOf(x);
          // visited is at least 1 here, because a stop happens inside the callback.
          return --visited > 0;
        });
    if (!more) break;
  }
}

MatchCounts blockCounts(const std::vector<const PairCountTable::Block*>& blocks) {
  MatchCounts c{};
  for (const auto* b : blocks)
    for (size_t x = 0; x < c.size(); ++x) c[x] += b->histogram[x];
  return c;
}

// Pair files of earlier runs: a pair file this run does not keep must not
// survive it.
QSet<QString> pairFilesPresent() {
  // Lists the names matching the pair-file pattern in the temp folder, hidden and system files
  // included.
  const QStringList names =
      QDir(TempFolder())
          .entryList({QStringLiteral("???x???.tmp")}, QDir::Files | QDir::System | QDir::Hidden);
  return QSet<QString>(names.begin(), names.end());
}

AllOutcome computeAll(ExamWorkspace& ws, RunFailure& failure) {
  MatchState& m = ws.match;
  for (auto& s : m.MatchResults) s.clear();
  for (auto& s : m.SuspectList) s.clear();
  m.SuspectCount = 0;
  m.PairsComparedAll = 0;
  // The run writes its files anew; their counts are kept once all are written.
  m.FileTallies.clear();
  // Each file's path and counts are held here and become tallies only after every write has
  // succeeded.
  std::vector<std::pair<QString, MatchCounts>> written;

  MatchEntries entries;
  int record = 0;
  if (!entries.load(ws, &record)) {
    failure.workFile(record);
    return AllOutcome::Failed;
  }
  MatchFileWriter zgraph;
  if (!zgraph.open(zgraphPath())) {
    failure.matchFile(zgraphPath());
    return AllOutcome::Failed;
  }
  const int lo = lowestGroup(ws), hi = highestGroup(ws);
  // The progress range runs from the lowest to twice the highest group plus 2.
  PleaseWait(ws, kMatchCaption, true, ws.analysis.MinNumCorrect, 2 * ws.analysis.MaxNumCorrect + 2);
  // Every distinct pair is counted once; the files are made from the table.
  PairCountTable table;
  // hardware_concurrency may return 0, so the clamp keeps at least one thread and at most eight.
  const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  table.build(ws, entries, cores);
  // The listing is taken before any writer runs, so only files left by earlier runs can be removed
  // below.
  QSet<QString> earlierPairFiles = pairFilesPresent();
  MatchFileWriters writers(table, entries, std::min(cores, 4));

  int progress = 0;
  std::array<bool, kMaxScoreGroup + 1> done{};
  // The statistics of every file built, which the result lines need again.
  std::array<MatchStats, kMaxScoreGroup + 1> allStats{};
  // Pairs are keyed h * 1000 + l; groups 40 and 30 give 40030.
  std::map<int, MatchStats> pairStats;
  std::set<int> pairFilesKept;
  bool overflow = false;
  ShadeRow shades{};
  std::vector<char> scratch;

  // The key is recorded even when no block exists, so the later search does not try to write that
  // file.
  auto keepPairFile = [&](int h, int l) {
    if (const PairCountTable::Block* b = table.block(h, l)) {
      writers.add(matchFilePath(groupPairStem(h, l)), {b});
      written.push_back({matchFilePath(groupPairStem(h, l)), b->histogram});
    }
    pairFilesKept.insert(h * 1000 + l);
  };

  // Each group's all-students file is queued, counted from its blocks, screened with shading, and
  // its Z-graph line written; false only when that line cannot be written.
  auto screenAll = [&](int g, bool& caught) {
    const auto blocks = groupAllBlocks(ws, table, g);
    writers.add(matchFilePath(groupAllStem(g)), blocks);
    const MatchCounts counts = blockCounts(blocks);
    written.push_back({matchFilePath(groupAllStem(g)), counts});
    const MatchStats st = statsFromCounts(counts);
    allStats[size_t(g)] = st;
    m.PairsComparedAll += st.n;
    shades.fill(0);
    screenBlocks(ws, table, entries, blocks, counts, st.M, st.S, caught, overflow, &shades);
    const QByteArray l = zgraphLine(g, shades);
    zgraph.writeLine(l.constData(), int(l.size()) - 2);
    if (zgraph.failed()) {
      failure.matchFile(zgraphPath());
      return false;
    }
    progress = std::max(progress, g);
    return true;
  };

  // j is the lower group and v runs from j upward, so each unordered pair of groups, a group with
  // itself included, is visited once.
  for (int j = lo; j <= hi && !overflow && !failure.failed; ++j) {
    if (groupPresent(ws, j)) {
      for (int v = j; v <= hi && !overflow && !failure.failed; ++v) {
        bool caught = false;
        if (groupPresent(ws, v)) {
          const int h = v, l = j;
          const PairCountTable::Block* b = table.block(h, l);
          // A missing block means no pairs, so nothing is recorded or shaded for it.
          if (!b) continue;
          const MatchStats st = b->stats;
          pairStats[h * 1000 + l] = st;
          m.PairsComparedAll += st.n;
          // caught is shared with the group screenings below, so a suspect in either keeps this
          // pair file.
          screenBlocks(ws, table, entries, {b}, b->histogram, st.M, st.S, caught, overflow, nullptr);
          // The pair file stays when the run ends here or its pairs or the
          // groups' screening found a suspect.
          bool keep = overflow;
          // Each group's all-students file is screened the first time any of its pairs is met; a
          // failed Z-graph write or an overflow also keeps the pair file.
          if (!overflow && !done[size_t(h)]) keep = !screenAll(h, caught) || overflow;
          if (!keep && l != h && !done[size_t(l)]) keep = !screenAll(l, caught) || overflow;
          if (keep || caught) {
            keepPairFile(h, l);
            // Failure or overflow ends the inner loop, and the outer condition then ends the run.
            if (keep) break;
          } else if (earlierPairFiles.contains(groupPairStem(h, l) + QStringLiteral(".tmp"))) {
            // Only a file from an earlier run is removed; a pair file this run did not queue was
            // never written.
            QFile::remove(matchFilePath(groupPairStem(h, l)));
          }
          done[size_t(h)] = done[size_t(l)] = true;
        }
        progressValue(ws, progress);
      }
    }
    ++progress;
  }

  // A file that could not be written ends the run as if it had stopped there.
  const QString unwritten = writers.finish();
  if (!unwritten.isEmpty()) {
    RunFailure first;
    first.matchFile(unwritten);
    failure = first;
  }
  if (!zgraph.close() && !failure.failed) failure.matchFile(zgraphPath());
  // On failure no tally is kept, since FileTallies was cleared at the start of the run.
  if (failure.failed) return AllOutcome::Failed;
  // Tallies are kept on overflow too, because every queued file was written.
  for (const auto& [path, counts] : written) keepMatchFileTally(m, path, counts);
  if (overflow) return AllOutcome::Overflow;

  if (m.SuspectCount > 0) {
    const int found = m.SuspectCount;
    // A pair can be caught in its pair block and again in each of its groups' all-students blocks;
    // later entries with the same 18-character key are cleared so each pair is listed once.
    for (int i = 1; i <= found; ++i) {
      if (m.SuspectList[size_t(i)].isEmpty()) continue;
      const QString key = m.SuspectList[size_t(i)].left(18);
      for (int k = i + 1; k <= found; ++k)
        if (m.SuspectList[size_t(k)].left(18) == key) m.SuspectList[size_t(k)].clear();
    }
    const int q = questionsInForce(ws);
    m.SuspectCount = 0;
    for (int i = 1; i <= found; ++i) {
      const QString& entry = m.SuspectList[size_t(i)];
      if (entry.isEmpty()) continue;
      const QString pairLine = entry.mid(18);
      // Both groups come back from columns 2 and 17 of the pair line; a value outside
      // 0..kMaxScoreGroup becomes 0.
      const int h = toIntChecked(Val(col(pairLine, 2, 3)), 0, kMaxScoreGroup).value_or(0);
      const int l = toIntChecked(Val(col(pairLine, 17, 3)), 0, kMaxScoreGroup).value_or(0);
      const MatchStats st = pairStats[h * 1000 + l];
      // A suspect found only through an all-students file may have no kept pair file; it is
      // written now, synchronously, since the workers have finished.
      if (!pairFilesKept.count(h * 1000 + l) && !QFile::exists(matchFilePath(groupPairStem(h, l)))) {
        const QString path = matchFilePath(groupPairStem(h, l));
        const PairCountTable::Block* b = table.block(h, l);
        if (!b || !writeBlocks(path, table, entries, {b}, scratch)) {
          failure.matchFile(path);
          return AllOutcome::Failed;
        }
        keepMatchFileTally(m, path, b->histogram);
        pairFilesKept.insert(h * 1000 + l);
      }
      // Three lines per suspect: its pair file with bound q - h + l, then the all-students files
      // of h and l with bound q.
      m.MatchResults[size_t(++m.SuspectCount)] =
          composeMatchResultLine(groupPairStem(h, l), pairLine, st, q - h + l);
      m.MatchResults[size_t(++m.SuspectCount)] =
          composeMatchResultLine(groupAllStem(h), pairLine, allStats[size_t(h)], q);
      m.MatchResults[size_t(++m.SuspectCount)] =
          composeMatchResultLine(groupAllStem(l), pairLine, allStats[size_t(l)], q);
    }
    orderTriples(ws);
  }
  // Recording the limit lets a repeat request with the same Z limit relist these results without
  // computing.
  ws.analysis.MatchAllStale = false;
  ws.options.LastZLimit = ws.options.ZLimit;
  hideProgress(ws);
  return AllOutcome::Completed;
}

void listResults(ExamWorkspace& ws, int index, const QStringList& twoLines) {
  AnalysisState& a = ws.analysis;
  MatchState& m = ws.match;
  a.Label14.caption.clear();
  a.List5Busy = true;
  // Item 1 lists its lines only when the pair was found in a file.
  if (index == 1) {
    if (m.PairLineFound > 0) {
      for (const QString& l : twoLines) a.List5.add(l);
      a.Label14.caption = pairsComparedText(m.PairsComparedTwo);
    }
  } else {
    for (int i = 1; i <= m.SuspectCount; ++i) a.List5.add(m.MatchResults[size_t(i)]);
    a.Label14.caption = pairsComparedText(m.PairsComparedAll);
  }
  a.List5Busy = false;
  if (a.List5.count() > 0) {
    // The first line is selected and List5Click shows it, with no triple marked as shown yet.
    m.MatchTripleShown = -1;
    a.List5.index = 0;
    List5Click(ws);
    a.Frame6.visible = true;
  } else {
    hideProgress(ws);
    GeneralMessage(ws, kNoPairs);
  }
}

}  // namespace

QString pairsComparedText(int64_t n) {
  if (n == 0) return QString();
  // Grouping is done on the digits of the magnitude, and the sign is put back at the end.
  QString digits = QString::number(n < 0 ? -n : n);
  // Commas are inserted from the right: "1234567" gets one at 4, giving "1234,567", then at 1,
  // giving "1,234,567".
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return n < 0 ? QStringLiteral("-") + digits : digits;
}

bool FindMatchStudent(ExamWorkspace& ws, QString& student, int& value) {
  MatchState& m = ws.match;
  m.MatchStudentFound = false;
  // Only a value other than -1 prompts; a missing prompter fails without a message.
  if (value != -1) {
    if (!ws.ports.prompter) return false;
    const QString answer = trimBlanks(ws.ports.prompter->inputBox(
        QStringLiteral("Enter Student Number"), QStringLiteral("Match Analysis Two Students"), student));
    if (answer.isEmpty()) return false;
    student = answer;
  }
  const auto& list = ws.analysis.lists.MatchList;
  const int n = analysedSheetCount(ws);
  // A stored number may end in blanks ("BL?45    "); a typed one never does.
  const QString wanted = trimRightBlanks(student);
  for (int p = 1; p <= n; ++p) {
    const QString& e = list[size_t(p)];
    // Entries hold the number in characters 4..12, so any entry shorter than 13 is passed over.
    if (e.size() >= 13 && trimRightBlanks(e.mid(4, 9)) == wanted) {
      m.MatchStudentFound = true;
      student = e.mid(4, 9);  // as stored, which is how the match files name it
      // The record is taken from the entry's last four characters and the number correct from its
      // first three; a value outside 0..9999 becomes 0.
      const int field = toIntChecked(Val(value == -1 ? e.right(4) : e.left(3)), 0, 9999).value_or(0);
      value = field;
      return true;
    }
  }
  GeneralMessage(ws, student + QStringLiteral(" not found"));
  return false;
}

bool ExamineMatches(ExamWorkspace& ws, const QString& path, int M, float S, bool& caught, bool& overflow,
                    int group, std::array<uint32_t, kMaxScoreGroup + 1>& shades, MatchFileWriter* zgraph,
                    const MatchCounts* counts) {
  MatchState& m = ws.match;
  const float limit = ws.options.ZLimit;
  const auto& colors = ws.common.MatchShadeColors;
  auto shadeOf = [&](int x) { return shadeValue(colors[size_t(zBand(matchZ(x, M, S)))]); };

  bool mustRead = true;
  // With counts known, the file is read only when some count that has pairs reaches the limit;
  // otherwise shades come straight from the counts.
  if (counts) {
    mustRead = false;
    for (int x = 0; x <= kMaxScoreGroup; ++x)
      if ((*counts)[size_t(x)] > 0 && matchZ(x, M, S) >= limit) mustRead = true;
    if (!mustRead && zgraph)
      for (int x = 0; x <= kMaxScoreGroup; ++x)
        if ((*counts)[size_t(x)] > 0) shades[size_t(x)] = shadeOf(x);
  }

  bool ok = true;
  if (mustRead) {
    ok = forEachMatchLine(path, [&](const char* d, int length) {
      const int x = std::clamp(pairLineCount(d, length), 0, kMaxScoreGroup);
      // Shading follows the lines read, so after an overflow stop only the counts reached so far
      // are shaded.
      if (zgraph) shades[size_t(x)] = shadeOf(x);
      if (matchZ(x, M, S) >= limit) {
        ++m.SuspectCount;
        caught = true;
        // As in screenBlocks, the kMaxSuspects-th suspect sets overflow and is not stored.
        if (m.SuspectCount >= kMaxSuspects) {
          overflow = true;
          return false;
        }
        const QString line = QString::fromLatin1(d, length);
        m.SuspectList[size_t(m.SuspectCount)] = col(line, 6, 9) + col(line, 21, 9) + line;
      }
      return true;
    });
  }
  // The group's Z-graph line is written even when reading failed or stopped early.
  if (zgraph) {
    const QByteArray l = zgraphLine(group, shades);
    zgraph->writeLine(l.constData(), int(l.size()) - 2);
  }
  return ok;
}

void MatchingAnalysisClick(ExamWorkspace& ws, int index) {
  if (index != 1 && index != 2) return;
  if (!ws.menus.checked(QStringLiteral("views_1"))) views(ws, 1);
  if (analysedSheetCount(ws) == 0) {
    GeneralMessage(ws, QStringLiteral("Empty Set of Students to Analyze"));
    return;
  }
  if (TempFolder().isEmpty()) {
    GeneralMessage(ws, TempFolderRefusal());
    return;
  }
  if (PrintWarning(ws) == vbCancel) return;

  prepareFrame6(ws);
  AnalysisState& a = ws.analysis;
  // The match index is rebuilt only when both results are stale.
  if (a.MatchIndexStale && a.MatchAllStale) RebuildMatchIndex(ws);

  RunFailure failure;
  QStringList twoLines;
  if (index == 1) {
    // false without a failure covers a cancelled prompt, an unknown student or the same student
    // twice; those end silently.
    if (!twoStudents(ws, twoLines, failure)) {
      if (failure.failed) {
        hideProgress(ws);
        GeneralMessage(ws, failure.message);
      }
      return;
    }
  } else if (a.MatchAllStale || ws.options.ZLimit != ws.options.LastZLimit) {
    const AllOutcome outcome = computeAll(ws, failure);
    if (outcome != AllOutcome::Completed) {
      hideProgress(ws);
      // The next request computes again.
      ws.options.LastZLimit = 0.0f;
      ws.match.SuspectCount = 0;
      GeneralMessage(ws, outcome == AllOutcome::Overflow
                             ? QStringLiteral("Match Analysis Overflow..raise Z Limit and run again.")
                             : failure.message);
      return;
    }
  }
  listResults(ws, index, twoLines);
}
