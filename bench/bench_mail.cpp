// The result mail run of a 2500-student class: every student flagged, the
// class list checked, and one mail file written per student (answers of 100
// questions, the statistics and the answer key) into a fresh mail folder;
// the send itself is left out. Beside it, in the same run, the same bytes
// written as plain files (no exclusive create, no rename, no sync): the
// ratio says what the mail run adds to the bare writing.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "analysis/analysispass.h"
#include "benchports.h"
#include "common/mailsettings.h"
#include "common/ports.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/sheetrecord.h"
#include "mail/compose.h"
#include "mail/mailrun.h"
#include "mainwindow/views.h"

namespace {

// A smoke run (VT_BENCH_SMOKE set, as the test suite runs each bench once)
// mails a small class once, only to show that the run works.
const bool kSmoke = qEnvironmentVariableIsSet("VT_BENCH_SMOKE");
const int kSheets = kSmoke ? 100 : 2500;
constexpr int kQuestions = 100;

struct MailClass {
  QTemporaryDir dir;
  ExamWorkspace ws;
  MailRunPrompter prompter;
  QuietProgress progress;
  FixedTime clock;

  MailClass() {
    qputenv("TEMP", dir.path().toLocal8Bit());
    QDir::setCurrent(dir.path());
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> letter(0, 4), roll(0, 99);
    QByteArray dat, rcl;
    QString key = BlankSheetTemplateFor(SheetFormat::Standard);
    setCol(key, 1, QStringLiteral("999999999"));
    for (int q = 1; q <= kQuestions; ++q) setCol(key, 25 + q, QString(QChar('A' + q % 5)));
    dat += key.toLatin1() + "\r\n";
    for (int i = 0; i < kSheets; ++i) {
      const QString id = formatPattern(100000000 + i, QStringLiteral("000000000"));
      QString s = BlankSheetTemplateFor(SheetFormat::Standard);
      setCol(s, 1, id);
      setCol(s, 11, QStringLiteral("001:000"));
      setCol(s, 21, formatPattern(i + 1, QStringLiteral("0000")));
      for (int q = 1; q <= kQuestions; ++q) {
        const int r = roll(rng);
        setCol(s, 25 + q,
               r < 5    ? QStringLiteral(" ")
               : r < 60 ? QString(QChar('A' + q % 5))
                        : QString(QChar('A' + letter(rng))));
      }
      dat += s.toLatin1() + "\r\n";
      rcl += "09,A,x,x,x,x,x,x," + id.toLatin1() + ",x,x,x,x,s" + QByteArray::number(i) + "@example.org\r\n";
    }
    auto save = [&](const QString& name, const QByteArray& bytes) {
      QFile f(dir.path() + "/" + name);
      if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    };
    save("class.dat", dat);
    save("class.rcl", rcl);
    prompter.classList = dir.path() + "/class.rcl";

    ws.ports.prompter = &prompter;
    ws.ports.progress = &progress;
    ws.ports.clock = &clock;
    installViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    LoadMailDefaults(ws);
    DATreset(ws);
    ws.common.DatPath = dir.path() + "/class.dat";
    if (!LoadDAT(ws, false) || ws.sheets.SheetCount != kSheets) std::abort();
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = QStringLiteral("Final Examination");
    ws.hooks.ShowForm5 = [this](const ComposeRequest&) {
      ComposeAnswer a;
      a.From = QStringLiteral("Prof <prof@example.org>");
      a.Subject = ws.options.ExamTitleText;
      a.Message = QStringLiteral("Your results are below.");
      return std::optional<ComposeAnswer>(a);
    };
    ws.hooks.ShowForm4 = [](const MailSendRequest&) {};  // no send
  }
};

void BM_MailRun2500Files(benchmark::State& state) {
  static MailClass mc;
  const QString folder = mc.dir.path() + "/mailfolder1";
  double mailSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    for (int j = 0; j < kSheets; ++j) mc.ws.sheets.SheetFlags[size_t(j)] = 1;
    QElapsedTimer t;
    t.start();
    SendMailClick(mc.ws, 1);
    const double mail = t.nsecsElapsed() / 1e9;

    // The reference: the same bytes as plain files, timed in the same run.
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    if (names.size() != kSheets) {
      state.SkipWithError("not every mail file was written");
      break;
    }
    std::vector<QByteArray> contents;
    contents.reserve(size_t(names.size()));
    for (const QString& n : names) {
      QFile f(dir.filePath(n));
      if (!f.open(QIODevice::ReadOnly)) std::abort();
      contents.push_back(f.readAll());
    }
    const QString plain = mc.dir.path() + "/plain";
    QDir().mkpath(plain);
    t.restart();
    for (int i = 0; i < names.size(); ++i) {
      QFile f(plain + "/" + names[i]);
      if (!f.open(QIODevice::WriteOnly) || f.write(contents[size_t(i)]) != contents[size_t(i)].size())
        std::abort();
    }
    const double reference = t.nsecsElapsed() / 1e9;
    state.SetIterationTime(mail);
    mailSeconds += mail;
    plainSeconds += reference;
    QDir(plain).removeRecursively();
    dir.removeRecursively();
  }
  const double n = double(state.iterations());
  state.counters["mail_run_ms"] = 1000 * mailSeconds / n;
  state.counters["plain_files_ms"] = 1000 * plainSeconds / n;
  state.counters["ratio"] = plainSeconds > 0 ? mailSeconds / plainSeconds : 0;
}
BENCHMARK(BM_MailRun2500Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
