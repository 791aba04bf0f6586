// What a user waits for in the real window (offscreen, the real progress
// bar): starting on a 2,500-sheet class beside starting empty, opening Exam
// Analysis from the menu until the view is painted, Open DAT beside a read
// of the file and a write of its work file, Save DAT (and the save in place
// of a file with a second link) beside one durable write of the same bytes,
// the composite Post-it Student Answers page beside one durable write of
// its bytes, Print Student Answers to a PDF file beside a plain QPainter
// drawing as many pages, Save DAT on an sshfs share 5 ms away each way
// beside one read and one durable write there, and the all-students match run from the menu beside the
// popcount count of all pairs plus plain writes of the files it leaves.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/composition.h"
#include "benchdata.h"
#include "benchratio.h"
#include "common/workspace.h"
#include "printclass.h"
#include "support/privatesshd.h"

namespace {

// Every box is answered OK (the printer warning included), no prompt typed,
// the file dialogs answered with `open` and `save` when they are set;
// VT_BENCH_TRACE shows the boxes.
class AnsweringPrompter : public Prompter {
 public:
  QString open, save;
  int msgBox(const QString& text, int, const QString&) override {
    if (qEnvironmentVariableIsSet("VT_BENCH_TRACE")) qWarning("box: %s", qPrintable(text));
    return vbOK;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
  std::optional<QString> openFile(const FileDialogRequest&) override {
    if (open.isEmpty()) return std::nullopt;
    return open;
  }
  std::optional<QString> saveFile(const FileDialogRequest&) override {
    if (save.isEmpty()) return std::nullopt;
    return save;
  }
};

struct Setting {
  QTemporaryDir dir;
  QString dat, keyOnly;
  AnsweringPrompter prompter;
  std::unique_ptr<QtSettingsStore> settings;
  Setting() {
    QDir(dir.path()).mkpath("temp");
    QDir(dir.path()).mkpath("work");
    qputenv("TEMP", QFile::encodeName(dir.path() + "/temp"));
    QDir::setCurrent(dir.path() + "/work");
    dat = dir.path() + "/work/class.dat";
    const QByteArray bytes = benchdata::datFile(kMaxSheets, 180, 5, false);
    benchdata::writeFile(dat, bytes);
    keyOnly = dir.path() + "/work/key.dat";
    benchdata::writeFile(keyOnly, bytes.left(bytes.indexOf('\n') + 1));
    settings = std::make_unique<QtSettingsStore>(dir.path() + "/settings");
  }
  std::unique_ptr<MainShell> window(const QString& commandLine, PrintTarget* printer = nullptr) {
    Ports ports{&prompter, settings.get(), nullptr, nullptr, nullptr};
    ports.printer = printer;
    auto shell = std::make_unique<MainShell>(programComposition(), ports, commandLine, dir.path() + "/work");
    shell->start();
    QCoreApplication::processEvents();
    return shell;
  }
  // A window dropped unclosed leaves its work and reject files; the numbers
  // they take would run out.
  void tidy() {
    for (const QString& folder : {dir.path() + "/temp", dir.path() + "/work"})
      for (const QString& f : QDir(folder).entryList({"vantx*"}, QDir::Files))
        QFile::remove(folder + "/" + f);
  }
};

// Made on first use and dropped by main() while the application still
// stands: windows, settings and devices must go before it.
std::unique_ptr<Setting> g_setting;

Setting& setting() {
  if (!g_setting) g_setting = std::make_unique<Setting>();
  return *g_setting;
}

// A window started on `commandLine` and closed again, the close untimed;
// `sheets` (when not negative) is the class it must have loaded.
void timeStarts(benchmark::State& state, const QString& commandLine, int sheets = -1) {
  Setting& s = setting();
  for (auto _ : state) {
    auto w = s.window(commandLine);
    if (sheets >= 0 && w->workspace().sheets.SheetCount != sheets) {
      state.SkipWithError("class not loaded");
      break;
    }
    benchmark::DoNotOptimize(w.get());
    state.PauseTiming();
    w.reset();
    s.tidy();
    state.ResumeTiming();
  }
}

// The references for the start on a class: the start with no file, and the
// same start on the class's key alone.
void BM_WindowStartNoFile(benchmark::State& state) {
  timeStarts(state, QString());
}
BENCHMARK(BM_WindowStartNoFile)->Unit(benchmark::kMillisecond);

void BM_WindowStartEmpty(benchmark::State& state) {
  timeStarts(state, setting().keyOnly);
}
BENCHMARK(BM_WindowStartEmpty)->Unit(benchmark::kMillisecond);

void BM_WindowStartOn2500(benchmark::State& state) {
  timeStarts(state, setting().dat, kMaxSheets);
}
BENCHMARK(BM_WindowStartOn2500)->Unit(benchmark::kMillisecond);

// Notes when a widget is painted.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
  bool painted = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == m_widget && e->type() == QEvent::Paint) painted = true;
    return false;
  }

 private:
  QWidget* m_widget;
};

// From the menu's trigger until the view is on the screen: the handler, then
// the window's layout and paint (the whole window is painted in one go, so
// the frame's paint comes with the rest of it).
void BM_WindowOpenExamAnalysis(benchmark::State& state) {
  Setting& s = setting();
  auto w = s.window(s.dat);
  QWidget* frame = w->canvasArea()->findChild<QWidget*>(QStringLiteral("Frame2"));
  if (!frame) {
    state.SkipWithError("no Frame2");
    return;
  }
  PaintWatch watch(frame);
  double handlerSeconds = 0;
  for (auto _ : state) {
    watch.painted = false;
    QElapsedTimer t;
    t.start();
    w->menuItem("views_1")->trigger();
    handlerSeconds += t.nsecsElapsed() / 1e9;
    while (!watch.painted && t.elapsed() < 5000) QCoreApplication::processEvents();
    state.PauseTiming();
    if (!watch.painted) {
      state.SkipWithError("the view was not painted");
      break;
    }
    // Back to the sheets, with the marks to be worked out again.
    w->menuItem("views_0")->trigger();
    QCoreApplication::processEvents();
    w->workspace().common.StatsStale = true;
    state.ResumeTiming();
  }
  state.counters["handler_ms"] = 1000 * handlerSeconds / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_WindowOpenExamAnalysis)->Unit(benchmark::kMillisecond);

using benchdata::durableWrite;
using benchdata::readAll;

using benchratio::ratioCounters;
using benchratio::timeBesideFloor;

// File > Open DAT of the class from the menu, until the window shows its
// first sheet; the floor: one read of the file and one write of as many
// bytes as its work file holds.
void BM_WindowOpenDAT(benchmark::State& state) {
  Setting& s = setting();
  auto w = s.window(QString());
  const QString plain = s.dir.path() + "/temp/plain-work.tmp";
  qint64 workBytes = 0;
  timeBesideFloor(
      state, [&s] { s.prompter.open = s.dat; }, [&w] { w->menuItem("OpenDAT")->trigger(); },
      [&w, &workBytes] {
        workBytes = QFileInfo(w->workspace().current.WorkFilePath).size();
        return w->workspace().sheets.SheetCount == kMaxSheets;
      },
      [&s, &plain, &workBytes] {
        const QByteArray bytes = readAll(s.dat);
        QFile f(plain);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(QByteArray(workBytes, ' ')) != workBytes)
          std::abort();
        f.close();
        benchmark::DoNotOptimize(bytes.constData());
      },
      "class not loaded");
  s.prompter.open.clear();
  QFile::remove(plain);
  w.reset();
  s.tidy();
}
BENCHMARK(BM_WindowOpenDAT)->UseManualTime()->Unit(benchmark::kMillisecond);

// File > Save DAT of the class from the menu; the floor: one durable write
// of the bytes it saved. `secondLink` gives the file another name, so the
// save takes the in-place road.
void saveDat(benchmark::State& state, bool secondLink) {
  Setting& s = setting();
  const QString path = s.dir.path() + "/work/save.dat", link = s.dir.path() + "/work/save-link.dat";
  QFile::remove(path);
  QFile::remove(link);
  if (!QFile::copy(s.dat, path)) std::abort();
  if (secondLink && ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) != 0)
    std::abort();
  auto w = s.window(path);
  ExamWorkspace& ws = w->workspace();
  const QString plain = s.dir.path() + "/work/plain.dat";
  QByteArray bytes;
  timeBesideFloor(
      state, [&ws] { ws.common.DatModified = true; }, [&w] { w->menuItem("SaveDATfile_1")->trigger(); },
      [&ws, &bytes, &path] {
        bytes = readAll(path);
        return !ws.common.SaveCancelled && !ws.common.DatModified;
      },
      [&plain, &bytes] { durableWrite(plain, bytes); }, "the save failed");
  w.reset();
  s.tidy();
  for (const QString& f : {path, link, plain}) QFile::remove(f);
}

void BM_WindowSaveDAT(benchmark::State& state) {
  saveDat(state, false);
}
BENCHMARK(BM_WindowSaveDAT)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WindowSaveDATInPlace(benchmark::State& state) {
  saveDat(state, true);
}
BENCHMARK(BM_WindowSaveDATInPlace)->UseManualTime()->Unit(benchmark::kMillisecond);

// File > Create HTML Post-it Student Answers as a composite file, from the
// menu; the floor: one durable write of the page's bytes.
void BM_WindowPostItAnswersComposite(benchmark::State& state) {
  Setting& s = setting();
  auto w = s.window(s.dat);
  const QString page = s.dir.path() + "/work/answers.htm", plain = s.dir.path() + "/work/plain.htm";
  // The pages are titled; the user sets the title first.
  w->workspace().options.ExamTitle = true;
  w->workspace().options.ExamTitleText = QStringLiteral("Midterm");
  QByteArray bytes;
  timeBesideFloor(
      state,
      [&s, &page] {
        QFile::remove(page);
        s.prompter.save = page;
      },
      [&w] { w->menuItem("HTMLpostanswers_1")->trigger(); },
      [&bytes, &page] {
        bytes = readAll(page);
        return !bytes.isEmpty();
      },
      [&plain, &bytes] { durableWrite(plain, bytes); }, "no page written");
  s.prompter.save.clear();
  state.counters["MB"] = double(bytes.size()) / 1e6;
  w.reset();
  s.tidy();
  QFile::remove(page);
  QFile::remove(plain);
}
BENCHMARK(BM_WindowPostItAnswersComposite)->UseManualTime()->Unit(benchmark::kMillisecond);

// File > Print > Print Student Answers from the menu, to the "PDF file"
// printer, the printer dialog answered OK; the floor: a plain QPainter on a
// QPdfWriter drawing as many pages.
void BM_WindowPrintStudentAnswers(benchmark::State& state) {
  Setting& s = setting();
  const std::unique_ptr<PrinterPage> printer = PrinterPage::pdf(QString());
  auto w = s.window(s.dat, printer.get());
  ExamWorkspace& ws = w->workspace();
  ws.hooks.ShowForm3 = [&ws] {
    PrinterDialogForm f;
    Form3Activate(ws, f);
    if (!f.closed) Form3Command1Click(ws, f, 0);
    return f.chosen;
  };
  ws.options.ExamTitle = true;
  ws.options.ExamTitleText = QStringLiteral("Final Exam");
  // The analysis the print reads is current first, as after Exam Analysis.
  w->menuItem("views_1")->trigger();
  const QString pdf = s.dir.path() + "/work/answers.pdf", plain = s.dir.path() + "/work/plain.pdf";
  int pages = 0;
  timeBesideFloor(
      state, [&s, &pdf] { s.prompter.save = pdf; }, [&w] { w->menuItem("PrintReports_4")->trigger(); },
      [&pages, &pdf] {
        pages = pdfPages(pdf);
        return pages > 0;
      },
      [&plain, &pages] { plainPages(plain, pages); }, "nothing printed");
  s.prompter.save.clear();
  state.counters["pages"] = pages;
  w.reset();
  s.tidy();
  QFile::remove(pdf);
  QFile::remove(plain);
}
BENCHMARK(BM_WindowPrintStudentAnswers)->UseManualTime()->Unit(benchmark::kMillisecond);

// A folder of this machine mounted through sshfs from a private sshd on
// loopback, reached through bench/delayrelay.py, which holds every packet
// back 5 ms each way, as a share across a network. `why` tells what did not
// start.
struct DelayedShare {
  QTemporaryDir dir;
  PrivateSshd sshd;
  QProcess relay;
  QString mount, why;
  bool mounted = false;

  DelayedShare() {
    if (!QFileInfo::exists("/dev/fuse")) {
      why = "no FUSE (/dev/fuse)";
      return;
    }
    const QString base = dir.path(), share = base + "/share";
    mount = base + "/mount";
    QDir().mkpath(share);
    QDir().mkpath(mount);
    if (!sshd.prepare(base)) {
      why = "the server's keys cannot be made";
      return;
    }
    if (!sshd.start(why)) return;
    const quint16 relayPort = privatesshd::freePort();
    relay.start("/usr/bin/python3", {QStringLiteral(VT_SOURCE_DIR "/bench/delayrelay.py"),
                                     QString::number(relayPort), QString::number(sshd.port()), "5"});
    if (!relay.waitForReadyRead(10000) || !relay.readLine().startsWith("ready")) {
      why = "the delay relay cannot start";
      return;
    }
    QString said;
    mounted = sshd.mount(share, mount, relayPort, said);
    if (!mounted) why = "sshfs cannot mount: " + said.trimmed();
  }
  ~DelayedShare() {
    sshd.stop();
    if (relay.state() != QProcess::NotRunning) {
      relay.terminate();
      relay.waitForFinished(5000);
    }
  }
};

// File > Save DAT of the class in a folder on the delayed share; the floor:
// one read of the file there and one durable write of its bytes there.
void BM_WindowSaveDATOnShare(benchmark::State& state) {
  Setting& s = setting();
  DelayedShare share;
  if (!share.mounted) {
    // Nothing to time here; the run says why.
    state.SetLabel(("no share: " + share.why).toStdString());
    for (auto _ : state) {
    }
    return;
  }
  const QString path = share.mount + "/class.dat", plain = share.mount + "/plain.dat";
  if (!QFile::copy(s.dat, path)) std::abort();
  auto w = s.window(path);
  ExamWorkspace& ws = w->workspace();
  timeBesideFloor(
      state, [&ws] { ws.common.DatModified = true; }, [&w] { w->menuItem("SaveDATfile_1")->trigger(); },
      [&ws] { return !ws.common.SaveCancelled && !ws.common.DatModified; },
      [&path, &plain] { durableWrite(plain, readAll(path)); }, "the save failed");
  w.reset();
  s.tidy();
  QFile::remove(path);
  QFile::remove(plain);
}
BENCHMARK(BM_WindowSaveDATOnShare)->UseManualTime()->Unit(benchmark::kMillisecond);

// The files a match run leaves in TEMP.
QStringList matchFiles(const QString& temp) {
  return QDir(temp).entryList({"???x???.tmp", "???xAll.tmp", "Zgraph.tmp"}, QDir::Files, QDir::Name);
}

// The run from the menu to its result; beside it, timed in the same run,
// the reference: every pair counted by popcounts, and the bytes of the files
// the run left written as plain files into the same folder.
void BM_WindowMatchAllStudents(benchmark::State& state) {
  Setting& s = setting();
  auto w = s.window(s.dat);
  w->menuItem("views_1")->trigger();
  QCoreApplication::processEvents();
  // At the default limit a class this large finds a hundred suspects before
  // the end; the user raises it, as the overflow message asks.
  w->workspace().options.ZLimit = 6.0f;
  std::vector<QByteArray> answers;
  for (int r = 1; r <= w->workspace().sheets.SheetCount; ++r)
    answers.push_back(w->workspace().workFile.readRecord(r).mid(25, 180).toLatin1());
  const benchdata::AnswerPlanes planes(answers);
  const QString temp = s.dir.path() + "/temp";
  double runSeconds = 0, countSeconds = 0, writeSeconds = 0;
  qint64 bytes = 0;
  QStringList names;
  for (auto _ : state) {
    // A changed limit makes the request compute again.
    w->workspace().options.LastZLimit = 0.0f;
    QElapsedTimer t;
    t.start();
    w->menuItem("MatchingAnalysis_2")->trigger();
    QCoreApplication::processEvents();
    const double run = t.nsecsElapsed() / 1e9;

    names = matchFiles(temp);
    std::vector<QByteArray> contents;
    for (const QString& n : names) {
      QFile f(temp + "/" + n);
      if (!f.open(QIODevice::ReadOnly)) std::abort();
      contents.push_back(f.readAll());
    }
    t.restart();
    benchmark::DoNotOptimize(benchdata::popcountAllPairs(planes));
    const double count = t.nsecsElapsed() / 1e9;
    t.restart();
    bytes = 0;
    for (int i = 0; i < names.size(); ++i) {
      QFile f(temp + "/plain-" + names[i]);
      const QByteArray& c = contents[size_t(i)];
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(c) != c.size()) std::abort();
      bytes += c.size();
    }
    const double write = t.nsecsElapsed() / 1e9;
    state.SetIterationTime(run);
    runSeconds += run;
    countSeconds += count;
    writeSeconds += write;
  }
  for (const QString& n : names) QFile::remove(temp + "/plain-" + n);
  const double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["pairs"] = double(w->workspace().match.PairsComparedAll);
  state.counters["lines"] = w->workspace().analysis.List5.count();
  state.counters["files"] = double(names.size());
  state.counters["MB"] = double(bytes) / 1e6;
  state.counters["popcount_ms"] = 1000 * countSeconds / n;
  state.counters["plain_files_ms"] = 1000 * writeSeconds / n;
  state.counters["ratio"] = countSeconds + writeSeconds > 0 ? runSeconds / (countSeconds + writeSeconds) : 0;
}
BENCHMARK(BM_WindowMatchAllStudents)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  g_setting.reset();
  benchmark::Shutdown();
  return 0;
}
