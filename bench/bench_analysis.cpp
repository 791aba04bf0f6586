// The analysis pass and the two re-reading item analyses at the largest
// class the program takes: 2500 Standard sheets of 180 questions.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <random>

#include "analysis/analysispass.h"
#include "analysis/discrimination.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"

namespace {

// Question q is written at column 25 + q, so the 180 answers fill columns 26 to 205 of the key and
// of every sheet.
constexpr int kSheets = 2500;
constexpr int kQuestions = 180;

// Built once through largeClass() and shared by all three benchmarks, so each sees the workspace
// that the constructor and any earlier benchmark left behind.
struct LargeClass {
  QTemporaryDir dir;
  ExamWorkspace ws;

  LargeClass() {
    // A fixed seed gives the same key and the same answers on every run.
    std::mt19937 rng(20240305);
    std::uniform_int_distribution<int> letter(0, 4), roll(0, 99);
    QString key = BlankSheetTemplateFor(SheetFormat::Standard);
    setCol(key, 1, QStringLiteral("999999999"));
    for (int q = 1; q <= kQuestions; ++q) setCol(key, 25 + q, QString(QChar('A' + letter(rng))));
    ws.keys.AnswerKeys[1] = key;
    ws.options.QuestionCount = kQuestions;
    ws.options.MarkingMethod = 2;
    CalcPerfect(ws);

    ws.workFile.create(dir.path() + "/vantx001.tmp", kStandardRecordLength + 2);
    for (int i = 0; i < kSheets; ++i) {
      QString s = BlankSheetTemplateFor(SheetFormat::Standard);
      // Student numbers stay at nine digits because they are 100000000 plus a remainder below
      // 900000000: sheet 1 gets 100007919 and sheet 2 gets 100015838.
      setCol(s, 1, formatPattern(100000000 + (i * 7919) % 900000000, QStringLiteral("000000000")));
      setCol(s, 11, QStringLiteral("001"));
      setCol(s, 21, formatPattern(i + 1, QStringLiteral("0000")));
      // Each sheet draws an ability from 0 to 99. A question whose roll is below it copies the
      // key's letter, the next five roll values leave it blank, and the rest pick a random letter.
      // With ability 60, rolls 0 to 59 are right and 60 to 64 are blank.
      const int ability = roll(rng);
      for (int q = 1; q <= kQuestions; ++q) {
        const int r = roll(rng);
        // The index 25 + q - 1 reads column 25 + q of the key, counted from zero.
        QChar a = r < ability ? key[25 + q - 1] : r < ability + 5 ? QChar(' ') : QChar('A' + letter(rng));
        setCol(s, 25 + q, QString(a));
      }
      ws.workFile.writeRecord(i + 1, s);
      // SheetOrder is indexed from 0, while records are numbered from 1.
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.workFile.flush();
    ws.sheets.SheetCount = kSheets;
    ws.analysis.Label4Width = 9000;
    ws.common.StatsStale = true;
    DisplayExamStats(ws);
  }
};

LargeClass& largeClass() {
  static LargeClass c;
  return c;
}

void BM_AnalysisPass(benchmark::State& state) {
  ExamWorkspace& ws = largeClass().ws;
  for (auto _ : state) {
    // Marked stale on every iteration, as it is before the constructor's first pass.
    ws.common.StatsStale = true;
    DisplayExamStats(ws);
    benchmark::DoNotOptimize(ws.analysis.List3.count());
  }
  // StatValues[8] of the last pass is reported as the sheet count.
  state.counters["sheets"] = ws.analysis.stats.StatValues[8];
}
BENCHMARK(BM_AnalysisPass)->Unit(benchmark::kMillisecond);

void BM_Discriminater(benchmark::State& state) {
  ExamWorkspace& ws = largeClass().ws;
  for (auto _ : state) {
    // The same pattern as the analysis pass: the stale flag is set before every call.
    ws.analysis.DiscriminaterStale = true;
    CalcDiscriminater(ws);
    benchmark::DoNotOptimize(ws.analysis.List4.count());
  }
}
BENCHMARK(BM_Discriminater)->Unit(benchmark::kMillisecond);

void BM_InterItem(benchmark::State& state) {
  ExamWorkspace& ws = largeClass().ws;
  for (auto _ : state) {
    ws.analysis.InterItemStale = true;
    CalcInterItem(ws);
    benchmark::DoNotOptimize(ws.analysis.Grid2.rev);
  }
}
BENCHMARK(BM_InterItem)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
