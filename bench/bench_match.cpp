// The match screen at the largest class the program takes: 2500 Standard sheets of
// 180 questions. The all-students computation writes and screens every
// group's files; the pair view draws the first listed pair with its graphs.
// Two classes: abilities spread evenly from 20 to 80 percent (many small
// score groups) and one ability for all (few large groups, the largest files).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "analysis/analysispass.h"
#include "benchdata.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/draw/imagecanvas.h"
#include "matching/draw/matchgraphs.h"
#include "matching/matchrun.h"
#include "matching/matchview.h"

namespace {

constexpr int kSheets = 2500;
constexpr int kQuestions = 180;
// These are the last ten sheets of the class.
constexpr int kCopies = 10;  // students who copied another one's sheet

struct LargeClass {
  QTemporaryDir dir;
  ExamWorkspace ws;
  // The match graphs draw on this 600 by 289 picture.
  ImageCanvas picture{600, 289};
  std::unique_ptr<MatchDrawing> drawing;

  explicit LargeClass(bool spread) {
    // TEMP points into this class's own folder.
    qputenv("TEMP", dir.path().toLocal8Bit());
    // A fixed seed per class, so every run builds the same sheets.
    std::mt19937 rng(spread ? 20240305 : 77);
    std::uniform_int_distribution<int> letter(0, 4), roll(0, 99);
    QString key = BlankSheetTemplateFor(SheetFormat::Standard);
    setCol(key, 1, QStringLiteral("999999999"));
    for (int q = 1; q <= kQuestions; ++q) setCol(key, 25 + q, QString(QChar('A' + letter(rng))));
    ws.keys.AnswerKeys[1] = key;
    ws.options.QuestionCount = kQuestions;
    CalcPerfect(ws);
    ws.common.MatchShadeColors = {
        {{0, 0, 0}, {1, 1, 1}, {128, 128, 128}, {192, 192, 192}, {0, 128, 128}, {0, 255, 255}, {255, 0, 0}}};

    // Records are kStandardRecordLength + 2 long; sheets are written to it by number, starting at
    // 1.
    ws.workFile.create(dir.path() + "/vantx001.tmp", kStandardRecordLength + 2);
    std::vector<QString> sheets;
    for (int i = 0; i < kSheets; ++i) {
      QString s = BlankSheetTemplateFor(SheetFormat::Standard);
      // Student numbers as 100000000 + (i * 7919) % 900000000; below 2500 sheets i * 7919 stays
      // under 900000000, so the numbers are distinct nine-digit ones, the last being 119789581.
      setCol(s, 1, formatPattern(100000000 + (i * 7919) % 900000000, QStringLiteral("000000000")));
      setCol(s, 11, QStringLiteral("001"));
      setCol(s, 21, formatPattern(i + 1, QStringLiteral("0000")));
      if (i >= kSheets - kCopies) {
        // The last students copied the answers of earlier ones.
        setCol(s, 26, col(sheets[size_t(i) * 211 % size_t(kSheets - kCopies)], 26, kQuestions));
      } else {
        // Spread: 20 + roll * 6 / 10, so 20 to 79 percent as roll runs 0 to 99; one ability: 55
        // for all.
        const int ability = spread ? 20 + roll(rng) * 6 / 10 : 55;
        for (int q = 1; q <= kQuestions; ++q) {
          const int r = roll(rng);
          // With ability 55: r from 0 to 54 gives the key's answer, 55 to 59 a blank, and 60 to 99
          // a random letter, which can still match the key.
          const QChar a = r < ability       ? key[25 + q - 1]
                          : r < ability + 5 ? QChar(' ')
                                            : QChar('A' + letter(rng));
          setCol(s, 25 + q, QString(a));
        }
      }
      sheets.push_back(s);
    }
    for (int i = 0; i < kSheets; ++i) {
      ws.workFile.writeRecord(i + 1, sheets[size_t(i)]);
      // Sheets are listed in the order they were written.
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.workFile.flush();
    ws.sheets.SheetCount = kSheets;
    ws.menus[QStringLiteral("views_1")].checked = true;
    ws.common.StatsStale = true;
    // Stats marked stale and shown again, so the analysis is current before the match screen runs.
    DisplayExamStats(ws);
    // The match drawing goes onto the picture and is hooked into the workspace.
    drawing = std::make_unique<MatchDrawing>(ws, &picture);
    drawing->installHooks();
  }
};

// Answers the two-student prompts with the numbers it was given, in turn.
class TypingPrompter : public Prompter {
 public:
  QStringList answers;
  int next = 0;
  int msgBox(const QString&, int, const QString&) override { return vbOK; }
  QString inputBox(const QString&, const QString&, const QString&) override {
    // Hands out the answers in turn, from the first again after the last; with none, an empty
    // string.
    return answers.isEmpty() ? QString() : answers[next++ % answers.size()];
  }
  std::optional<QString> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

// On first call it sets the offscreen platform if none is chosen, then builds the application and
// both classes, whichever is asked for. TEMP is set again on every call, since each class's
// constructor set it to its own folder and the last one built wins.
LargeClass& largeClass(bool spread) {
  static int argc = 1;
  static char name[] = "bench_match";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  static LargeClass spreadClass(true), oneAbility(false);
  LargeClass& c = spread ? spreadClass : oneAbility;
  qputenv("TEMP", c.dir.path().toLocal8Bit());
  return c;
}

void BM_MatchAllStudents(benchmark::State& state) {
  // Argument 1 is the spread class, 0 the one-ability class.
  ExamWorkspace& ws = largeClass(state.range(0) != 0).ws;
  for (auto _ : state) {
    // A changed limit makes the request compute again.
    ws.options.LastZLimit = 0.0f;
    ws.analysis.List5.clear();
    MatchingAnalysisClick(ws, 2);
    benchmark::DoNotOptimize(ws.analysis.List5.count());
  }
  // Pairs compared and lines listed, as the last round left them.
  state.counters["pairs"] = double(ws.match.PairsComparedAll);
  state.counters["lines"] = ws.analysis.List5.count();
}
BENCHMARK(BM_MatchAllStudents)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_MatchCachedRequest(benchmark::State& state) {
  ExamWorkspace& ws = largeClass(true).ws;
  ws.options.LastZLimit = 0.0f;
  // One full computation before timing; the loop repeats the request with the limit unchanged.
  MatchingAnalysisClick(ws, 2);
  for (auto _ : state) {
    MatchingAnalysisClick(ws, 2);
    benchmark::DoNotOptimize(ws.analysis.List5.count());
  }
}
BENCHMARK(BM_MatchCachedRequest)->Unit(benchmark::kMillisecond);

void BM_MatchTwoStudents(benchmark::State& state) {
  ExamWorkspace& ws = largeClass(state.range(0) != 0).ws;
  TypingPrompter prompter;
  // The student numbers (columns 1 to 9) of the last sheet, one of the copiers, and of the middle
  // sheet.
  prompter.answers = {col(ws.workFile.readRecord(kSheets), 1, 9),
                      col(ws.workFile.readRecord(kSheets / 2), 1, 9)};
  // The typing prompter stands in for the round and the old one is restored after it.
  Prompter* old = ws.ports.prompter;
  ws.ports.prompter = &prompter;
  for (auto _ : state) {
    MatchingAnalysisClick(ws, 1);
    benchmark::DoNotOptimize(ws.analysis.List5.count());
  }
  ws.ports.prompter = old;
  state.counters["pairs"] = double(ws.match.PairsComparedTwo);
}
BENCHMARK(BM_MatchTwoStudents)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The first listed pair drawn again: answers, rulers and three graphs.
void BM_MatchPairView(benchmark::State& state) {
  ExamWorkspace& ws = largeClass(state.range(0) != 0).ws;
  ws.options.LastZLimit = 0.0f;
  MatchingAnalysisClick(ws, 2);
  if (ws.analysis.List5.count() == 0) {
    state.SkipWithError("no pair listed");
    return;
  }
  for (auto _ : state) {
    // Reset each round, so the click shows the first pair again rather than finding it already
    // shown.
    ws.match.MatchTripleShown = -1;
    ws.analysis.List5.index = 0;
    List5Click(ws);
    benchmark::DoNotOptimize(ws.match.MatchHistogram[0]);
  }
}
BENCHMARK(BM_MatchPairView)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The references the all-students run is compared with, on the same sheets:
// every pair's identical answers counted by a plain loop over the answer
// bytes, and by popcounts of per-answer bit-planes made beforehand.
std::vector<QByteArray> answersOf(ExamWorkspace& ws) {
  // Answer columns 26 to 205 of each record, as Latin-1 bytes, in record order.
  std::vector<QByteArray> out;
  for (int r = 1; r <= kSheets; ++r) out.push_back(col(ws.workFile.readRecord(r), 26, kQuestions).toLatin1());
  return out;
}

void BM_ReferenceByteLoopAllPairs(benchmark::State& state) {
  const std::vector<QByteArray> answers = answersOf(largeClass(true).ws);
  // Kept across rounds and passed to DoNotOptimize, so the loop cannot be dropped.
  int64_t sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < answers.size(); ++i)
      for (size_t j = i + 1; j < answers.size(); ++j) {
        const char* a = answers[i].constData();
        const char* b = answers[j].constData();
        int c = 0;
        for (int q = 0; q < kQuestions; ++q) c += a[q] == b[q];
        sum += c;
      }
    benchmark::DoNotOptimize(sum);
  }
  // 2500 * 2499 / 2 = 3,123,750 pairs.
  state.counters["pairs"] = double(kSheets) * (kSheets - 1) / 2;
}
BENCHMARK(BM_ReferenceByteLoopAllPairs)->Unit(benchmark::kMillisecond);

void BM_ReferencePopcountAllPairs(benchmark::State& state) {
  // The bit-planes are built before timing; only the popcount comparison is timed.
  const benchdata::AnswerPlanes planes(answersOf(largeClass(true).ws));
  for (auto _ : state) benchmark::DoNotOptimize(benchdata::popcountAllPairs(planes));
  state.counters["pairs"] = double(kSheets) * (kSheets - 1) / 2;
}
BENCHMARK(BM_ReferencePopcountAllPairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
