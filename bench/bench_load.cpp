// Loading the largest DAT files (2500 sheets, Standard and Extended) beside a
// plain copy of the same bytes into a fresh file, run for run.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "benchdata.h"
#include "common/ports.h"
#include "common/workspace.h"
#include "exam/datloader.h"
#include "exam/sheetrecord.h"

namespace {

// Answers No to every message and returns no file from either dialog, so every question a load
// asks gets an immediate negative answer.
class SilentPrompter : public Prompter {
 public:
  int msgBox(const QString&, int, const QString&) override { return vbNo; }
  QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
  std::optional<QString> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

struct Files {
  QTemporaryDir dir;
  QString standard, extended, realistic;
  Files() {
    // TEMP points at a temp folder made here, which also holds the target that copy() writes.
    qputenv("TEMP", (dir.path() + "/temp").toLocal8Bit());
    QDir(dir.path()).mkpath("temp");
    standard = write("standard.dat", SheetFormat::Standard);
    extended = write("extended.dat", SheetFormat::Extended);
    realistic = dir.path() + "/realistic.dat";
    // The realistic file comes from benchdata, with kMaxSheets sheets of 180 questions and seed
    // 11.
    benchdata::writeFile(realistic, benchdata::datFile(kMaxSheets, 180, 11, true));
  }
  // Writes a key line numbered 999999999 followed by kMaxSheets sheets. Each line holds a number,
  // the fixed text |001:000* [, its four-digit index with a closing bracket, and the answers,
  // padded with spaces to sheetLength(format) and ended by CRLF.
  QString write(const QString& name, SheetFormat format) {
    // Seed 7 is set on each call, so both files draw the same sequence of numbers.
    std::mt19937 gen(7);
    const int length = sheetLength(format);
    QByteArray out;
    for (int i = 0; i <= kMaxSheets; ++i) {
      QByteArray line = (i == 0 ? QByteArray("999999999") : QByteArray::number(200000000 + i)) +
                        "|001:000* [" + QByteArray::number(i).rightJustified(4, '0') + "]";
      if (format == SheetFormat::Standard) {
        for (int q = 0; q < 180; ++q) line += char('A' + gen() % 5);
      } else {
        // An Extended question is a block of 20 spaces holding one letter chosen by its place:
        // place 3 holds D, so the letters run from A to T.
        for (int q = 0; q < 45; ++q) {
          QByteArray block(20, ' ');
          const int c = int(gen() % 20);
          block[c] = char('A' + c);
          line += block;
        }
      }
      // leftJustified pads but does not cut, so a line that is already longer stays longer.
      out += line.leftJustified(length, ' ') + "\r\n";
    }
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(out);
    return path;
  }
};

Files& files() {
  static Files f;
  return f;
}

// One workspace serves every iteration; it is reset before the first load and after each one. A
// standard or extended file has kMaxSheets + 1 lines but must load as kMaxSheets sheets, so one
// line is not counted as a sheet.
void load(benchmark::State& state, const QString& path, int sheets = kMaxSheets) {
  SilentPrompter prompter;
  auto ws = std::make_unique<ExamWorkspace>();
  ws->ports.prompter = &prompter;
  DATreset(*ws);
  for (auto _ : state) {
    ws->common.DatPath = path;
    if (!LoadDAT(*ws, false) || ws->sheets.SheetCount != sheets) {
      state.SkipWithError("load failed");
      break;
    }
    // The reset and the clearing of reject files lie outside the timing.
    state.PauseTiming();
    DATreset(*ws);
    // The rejects of the realistic class stay in a reject file; its numbers
    // would run out.
    for (const QString& f : QDir(files().dir.path()).entryList({"vantx*.err"}, QDir::Files))
      QFile::remove(files().dir.path() + "/" + f);
    state.ResumeTiming();
  }
  // Throughput counts the file's size once per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

void copy(benchmark::State& state, const QString& path) {
  const QString target = files().dir.path() + "/temp/copy.tmp";
  QByteArray buf;
  for (auto _ : state) {
    QFile in(path), out(target);
    // NewOnly fails if the target already exists, so the target must be removed after each copy.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
      state.SkipWithError("copy failed");
      break;
    }
    for (;;) {
      // Reads 64 KiB at a time until read returns nothing.
      buf = in.read(1 << 16);
      if (buf.isEmpty()) break;
      out.write(buf);
    }
    out.close();
    state.PauseTiming();
    QFile::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

void BM_LoadStandard2500(benchmark::State& s) {
  load(s, files().standard);
}
void BM_CopyStandard2500(benchmark::State& s) {
  copy(s, files().standard);
}
void BM_LoadExtended2500(benchmark::State& s) {
  load(s, files().extended);
}
void BM_CopyExtended2500(benchmark::State& s) {
  copy(s, files().extended);
}

// Blanks, "?" marks, codes and sections, with repairs and rejects.
void BM_LoadRealistic2500(benchmark::State& s) {
  load(s, files().realistic, kMaxSheets);
}
void BM_CopyRealistic2500(benchmark::State& s) {
  copy(s, files().realistic);
}

// Benchmarks run in registration order, so the realistic pair goes first.
BENCHMARK(BM_LoadRealistic2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRealistic2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStandard2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStandard2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadExtended2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyExtended2500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
