// The durable save of a full class's DAT file (2500 Standard sheets) beside
// the floor any durable replacement pays: one write, fsync, rename and
// folder fsync of the same bytes. The in-place road (a file with a second
// link, so a renamed file would split it) is timed beside them; it writes
// the old bytes to a private copy first, so it costs about two floors.
// VT_BENCH_DIR chooses the folder (an ext4 one for the figure that counts);
// the system's temporary folder otherwise.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "common/durablefile.h"

namespace {

constexpr int kSheets = 2500;
constexpr int kRecord = 230;  // a Standard record of 180 questions and its CR LF

QByteArray classBytes() {
  QByteArray line(kRecord - 2, ' ');
  QByteArray out;
  out.reserve(kSheets * kRecord);
  for (int i = 0; i < kSheets; ++i) {
    for (int c = 0; c < line.size(); ++c) line[c] = char('A' + (i * 7 + c) % 5);
    out += line + "\r\n";
  }
  return out;
}

struct Folder {
  QTemporaryDir dir;
  Folder() : dir(qEnvironmentVariable("VT_BENCH_DIR", QDir::tempPath()) + "/vt-bench-save-XXXXXX") {
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit());
  }
  QString path(const char* name) const { return dir.path() + "/" + name; }
};

const QByteArray& bytes() {
  static const QByteArray b = classBytes();
  return b;
}

void writeOnce(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes());
}

// The floor: the same bytes, written and made durable by hand.
void BM_Floor(benchmark::State& state) {
  Folder folder;
  const QByteArray target = QFile::encodeName(folder.path("exam.dat"));
  const QByteArray temp = QFile::encodeName(folder.path(".exam.tmp"));
  const int dir = ::open(QFile::encodeName(folder.dir.path()).constData(), O_RDONLY | O_DIRECTORY);
  for (auto _ : state) {
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes().constData(), size_t(bytes().size())) != bytes().size() ||
        ::fsync(fd) != 0 || ::rename(temp.constData(), target.constData()) != 0 || ::fsync(dir) != 0)
      state.SkipWithError("floor write failed");
    if (fd >= 0) ::close(fd);
  }
  ::close(dir);
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes().size());
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void save(benchmark::State& state, const QString& path, bool inPlace) {
  for (auto _ : state) {
    DurableFile file(path);
    if (!file.open() || file.inPlace() != inPlace || !file.write(bytes()) || !file.commit())
      state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes().size());
}

// The save that renames a new file into place.
void BM_DurableSave(benchmark::State& state) {
  Folder folder;
  writeOnce(folder.path("exam.dat"));
  save(state, folder.path("exam.dat"), false);
}
BENCHMARK(BM_DurableSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save that replaces the bytes of a hard-linked file in place.
void BM_DurableSaveInPlace(benchmark::State& state) {
  Folder folder;
  writeOnce(folder.path("exam.dat"));
  if (::link(QFile::encodeName(folder.path("exam.dat")).constData(),
             QFile::encodeName(folder.path("backup.dat")).constData()) != 0) {
    state.SkipWithError("no second link");
    return;
  }
  save(state, folder.path("exam.dat"), true);
}
BENCHMARK(BM_DurableSaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
