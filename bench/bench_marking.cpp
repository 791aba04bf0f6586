// The analysis pass's marking load: every sheet of the largest class marked in
// full mode with the discrimination and survey switches on, so every counter
// is filled. Reports heap allocations per sheet beside the time.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "exam/answerkeys.h"
#include "exam/marking.h"

namespace {
// Counts every call to the global operator new; relaxed order is enough, since only totals before
// and after a pass are read.
std::atomic<long> g_allocations{0};
}

// Every allocation is counted and goes to malloc. A request of zero bytes asks for one, so a
// distinct pointer comes back; a failed malloc throws as the standard operator does.
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms free with free, pairing with the malloc above.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

const QString kHeadBlank = QStringLiteral("         |   :   * [9999]");

// For example, head("100000000", "111") gives "100000000|001:111* [0001]".
QString head(const QString& number, const QString& code) {
  return number + QStringLiteral("|001:") + code + QStringLiteral("* [0001]");
}

struct Class {
  std::unique_ptr<ExamWorkspace> ws = std::make_unique<ExamWorkspace>();
  std::vector<QString> sheets;
};

// A class of 2500 sheets; mapping 1 (off), 2 (question) or 5 (preset choice).
std::unique_ptr<Class> makeClass(bool standard, int mapping) {
  auto c = std::make_unique<Class>();
  ExamWorkspace& ws = *c->ws;
  // A fixed seed, so every run marks the same class.
  std::mt19937 rng(7);
  // Standard: 180 questions of one column and five letters; Extended: 45 questions of twenty
  // columns and twenty letters.
  const int n = standard ? 180 : 45;
  const int width = standard ? 1 : 20;
  const int letters = standard ? 5 : 20;
  ws.options.format = standard ? SheetFormat::Standard : SheetFormat::Extended;
  ws.options.QuestionCount = n;
  ws.current.BlankSheetTemplate = kHeadBlank + QString(n * width, QLatin1Char(' '));
  ws.options.MarkingMethod = standard ? 3 : 1;
  ws.options.Method3Choices = 5.0f;
  ws.options.Alternates = 2;
  // Questions 1, 8, 15 and every seventh after them get a second, half-mark answer.
  for (int q = 1; q <= n; q += 7)
    ws.options.AlternateAnswers[q][1] = standard ? QStringLiteral("B(0.5)") : QStringLiteral("AB(0.5)");

  // Standard: one column from r in 0..19, where 0 is blank, 1 is '?' and any other r is 'A' + r %
  // 5 (7 gives C). Extended: up to maxLetters draws, each letter at its own column; repeated draws
  // land on the same column, so fewer letters may be marked.
  auto block = [&](int maxLetters) {
    QString b(width, QLatin1Char(' '));
    if (standard) {
      const int r = int(rng() % 20);
      b[0] = r == 0 ? QLatin1Char(' ') : r == 1 ? QLatin1Char('?') : QChar(u'A' + r % 5);
      return b;
    }
    const int count = int(rng() % (maxLetters + 1));
    for (int i = 0; i < count; ++i) {
      const int l = int(rng() % letters);
      b[l] = QChar(u'A' + l);
    }
    return b;
  };
  // Every thirtieth question of the key is left blank, and any '?' drawn for the key becomes A.
  QString key = head(kKeyStudentNumber, QStringLiteral("   "));
  for (int q = 1; q <= n; ++q)
    key +=
        q % 30 == 0 ? QString(width, QLatin1Char(' ')) : block(3).replace(QLatin1Char('?'), QLatin1Char('A'));
  ws.keys.AnswerKeys[1] = key;

  if (mapping == 2) {
    // For codes 1 to 9, question q is mapped to (q - 1 + 7k) % n + 1: with n = 180, question 1
    // under code 1 goes to 8.
    for (int k = 1; k <= 9; ++k)
      for (int q = 1; q <= n; ++q)
        ws.options.CustomQuestionMap.at(q, k) = QLatin1Char(' ') + QString::number((q - 1 + 7 * k) % n + 1);
  }
  ws.options.Mapping = mapping;
  if (mapping == 5) generatePresetMap(ws, QStringLiteral("answer"));
  // Keys are rebuilt from the map only when a mapping is on; the off questions and the perfect
  // score follow.
  if (mapping != 1) BuildAnskeys(ws, *mappingTable(ws));
  BuildOffQues(ws);
  CalcPerfect(ws);

  for (int i = 0; i < kMaxSheets; ++i) {
    // With a mapping on, the codes cycle 111, 222, ..., 999 over the sheets, so every mapped
    // version is used.
    const QString code = mapping == 1 ? QStringLiteral("000") : QString::number(111 * (1 + i % 9));
    QString s = head(QStringLiteral("%1").arg(100000000 + i), code);
    for (int q = 1; q <= n; ++q) s += block(4);
    c->sheets.push_back(s);
  }
  ItemCounters& ic = ws.counters;
  ic.DiscriminaterPass = true;
  // Compared against GroupPassRank, which the loop below sets to 1, 2, 3, ... by sheet order.
  ic.UpperGroupStart = 1800;
  ic.LowerGroupEnd = 700;
  ic.SurveyCapture = standard;
  return c;
}

void markClass(benchmark::State& state, bool standard, int mapping) {
  auto c = makeClass(standard, mapping);
  ExamWorkspace& ws = *c->ws;
  long allocations = 0;
  for (auto _ : state) {
    // Counters are cleared each round, so each pass starts from zero.
    ws.counters.clearAnalysisCounters();
    const long before = g_allocations.load();
    int rank = 0;
    // As the analysis pass: the exam map read once a pass.
    const PassMaps maps(ws);
    for (const QString& sheet : c->sheets) {
      ws.counters.GroupPassRank = ++rank;
      MarkSheet(ws, sheet, true, maps);
    }
    // Only the last round's count survives; it includes the PassMaps construction.
    allocations = g_allocations.load() - before;
    benchmark::DoNotOptimize(ws.counters.RawScoreSum);
  }
  state.counters["allocs/sheet"] = double(allocations) / double(c->sheets.size());
  state.counters["answers"] = double(c->sheets.size()) * ws.options.QuestionCount;
}

void BM_Standard180Full(benchmark::State& s) {
  // Arguments: Standard or Extended, then mapping 1 (off), 2 (question) or 5 (preset choice).
  markClass(s, true, 1);
}
void BM_Standard180FullQuestionMap(benchmark::State& s) {
  markClass(s, true, 2);
}
void BM_Standard180FullPresetChoiceMap(benchmark::State& s) {
  markClass(s, true, 5);
}
void BM_Extended45Full(benchmark::State& s) {
  markClass(s, false, 1);
}
void BM_Extended45FullPresetChoiceMap(benchmark::State& s) {
  markClass(s, false, 5);
}

}  // namespace

BENCHMARK(BM_Standard180Full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard180FullQuestionMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard180FullPresetChoiceMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extended45Full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extended45FullPresetChoiceMap)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
