// The post-it folders of a 2500-student class (marks, and answers of 100
// questions with the statistics and the answer key): one page per student
// and the retrieval page in a new folder. Beside each, in the same run, the
// same bytes written as plain files into another new folder and then one
// sync of that folder's file system: the ratio says what the post-it run
// adds to the bare writing of its pages.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "analysis/analysispass.h"
#include "benchdata.h"
#include "benchports.h"
#include "common/hooks.h"
#include "common/ports.h"
#include "exam/datloader.h"
#include "mainwindow/views.h"
#include "reports/postit.h"

namespace {

// A smoke run (VT_BENCH_SMOKE set, as the test suite runs each bench once)
// writes the folders of a small class once.
const bool kSmoke = qEnvironmentVariableIsSet("VT_BENCH_SMOKE");
const int kSheets = kSmoke ? 100 : 2500;

// Yes to the statistics, OK to the closing box.
class AnsweringPrompter : public Prompter {
 public:
  int msgBox(const QString& text, int, const QString&) override {
    return text.startsWith(QLatin1String("Include Exam Summary")) ? vbYes : vbOK;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

struct PostItClass {
  QTemporaryDir dir;
  ExamWorkspace ws;
  AnsweringPrompter prompter;
  QuietProgress progress;
  FixedTime clock;

  PostItClass() {
    qputenv("TEMP", dir.path().toLocal8Bit());
    QDir::setCurrent(dir.path());
    if (!benchdata::writeFile(dir.path() + "/class.dat", benchdata::datFile(kSheets, 100, 20261216, false)))
      std::abort();
    ws.ports.prompter = &prompter;
    ws.ports.progress = &progress;
    ws.ports.clock = &clock;
    installViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    DATreset(ws);
    ws.common.DatPath = dir.path() + "/class.dat";
    if (!LoadDAT(ws, false) || ws.sheets.SheetCount != kSheets) std::abort();
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = QStringLiteral("Final Examination");
    callHook(ws.hooks.views, 1);  // the analysis is current before any round is timed
  }
};

bool syncFileSystemOf(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::syncfs(fd) == 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

void postItFolder(benchmark::State& state, int info) {
  static PostItClass pc;
  const QString folder = pc.dir.path() + "/htmlfolder1";
  double runSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    syncFileSystemOf(pc.dir.path());  // nothing of the last round is left to flush
    QElapsedTimer t;
    t.start();
    HTMLcreate(pc.ws, info, PostItFolder);
    const double run = t.nsecsElapsed() / 1e9;

    // The reference: the same bytes as plain files and one sync.
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    if (names.size() != kSheets + 1) {
      state.SkipWithError("not every page was written");
      break;
    }
    std::vector<QByteArray> contents;
    contents.reserve(size_t(names.size()));
    for (const QString& n : names) {
      QFile f(dir.filePath(n));
      if (!f.open(QIODevice::ReadOnly)) std::abort();
      contents.push_back(f.readAll());
    }
    const QString plain = pc.dir.path() + "/plain";
    syncFileSystemOf(pc.dir.path());
    t.restart();
    if (!QDir().mkdir(plain)) std::abort();
    for (int i = 0; i < names.size(); ++i) {
      QFile f(plain + "/" + names[i]);
      if (!f.open(QIODevice::WriteOnly) || f.write(contents[size_t(i)]) != contents[size_t(i)].size())
        std::abort();
    }
    if (!syncFileSystemOf(plain)) std::abort();
    const double reference = t.nsecsElapsed() / 1e9;
    state.SetIterationTime(run);
    runSeconds += run;
    plainSeconds += reference;
    QDir(plain).removeRecursively();
    dir.removeRecursively();
  }
  const double n = double(state.iterations());
  state.counters["postit_ms"] = 1000 * runSeconds / n;
  state.counters["plain_files_ms"] = 1000 * plainSeconds / n;
  state.counters["ratio"] = plainSeconds > 0 ? runSeconds / plainSeconds : 0;
}

void BM_PostItMarksFolder2500(benchmark::State& state) {
  postItFolder(state, PostItMarks);
}
void BM_PostItAnswersFolder2500(benchmark::State& state) {
  postItFolder(state, PostItAnswers);
}
BENCHMARK(BM_PostItMarksFolder2500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSmoke ? 1 : 3);
BENCHMARK(BM_PostItAnswersFolder2500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSmoke ? 1 : 3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
