// The result mail run of a class sent to a real mail server: the suite's
// private Postfix on loopback (tests/mail/fixtures/postfix_instance.py),
// every student flagged, one connection per mail. Beside it, in the same
// run and to the same server, Python's smtplib sending the same messages
// one connection per message (bench/smtplib_send.py): the ratio says what
// the program's run costs against a plain sender.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>

#include "analysis/analysispass.h"
#include "benchports.h"
#include "common/mailsettings.h"
#include "common/ports.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/sheetrecord.h"
#include "mail/compose.h"
#include "mail/mailrun.h"
#include "mail/smtpsender.h"
#include "mainwindow/views.h"

namespace {

// A smoke run (VT_BENCH_SMOKE set, as the test suite runs each bench once)
// mails a few students once, only to show that the run works.
const bool kSmoke = qEnvironmentVariableIsSet("VT_BENCH_SMOKE");
// Four sheets in a smoke run, two hundred otherwise; each sheet is one student and becomes one
// mail.
const int kSheets = kSmoke ? 4 : 200;
// Answers sit in columns 26 to 125 of each sheet, one column per question (column 25 + q).
constexpr int kQuestions = 100;

// The bench folder in the source tree; both Python scripts are found relative to it.
const QString kHere = QStringLiteral(VT_SOURCE_DIR "/bench");

// Listens on loopback port 0 so the system picks an unused port, and returns its number; the
// listener closes when the function returns, leaving the port for the Postfix instance to bind.
quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// Runs a script with /usr/bin/python3, its output and errors merged, and returns that output
// trimmed. If it takes longer than waitMs (two minutes by default), the answer is "did not
// finish", which callers treat as a failure, since it is neither "ready" nor a number.
QString python(const QStringList& args, int waitMs = 120000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("/usr/bin/python3"), args);
  if (!p.waitForFinished(waitMs)) return QStringLiteral("did not finish");
  return QString::fromLocal8Bit(p.readAll()).trimmed();
}

// The class to mail and the Postfix it is mailed to. Construction starts Postfix, writes the class
// files, loads them and installs hooks so that the send click runs without dialogs. An empty why
// means all of this succeeded.
struct SendClass {
  QTemporaryDir dir;
  ExamWorkspace ws;
  MailRunPrompter prompter;
  QuietProgress progress;
  FixedTime clock;
  // why stays empty on success and otherwise holds the reason Postfix did not start.
  QString postfixRoot, why;
  quint16 port = 0;
  // Written by the ShowForm4 hook each time the run sends; the benchmark checks FilesSent after
  // each round.
  MailSendOutcome outcome;

  SendClass() {
    // The daemons run as the postfix user and must reach their folder.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ExeOther);
    postfixRoot = dir.path() + QStringLiteral("/postfix");
    // The SMTP port, then three more free ports, are passed to the script's start command after
    // the instance folder.
    port = freePort();
    QStringList ports;
    for (int i = 0; i < 3; ++i) ports << QString::number(freePort());
    const QString started =
        python(QStringList{kHere + QStringLiteral("/../tests/mail/fixtures/postfix_instance.py"),
                           QStringLiteral("start"), postfixRoot, QString::number(port)} +
               ports);
    // Any answer but "ready", "did not finish" included, ends construction with the workspace
    // unloaded; the benchmark then skips.
    if (started != QLatin1String("ready")) {
      why = started.isEmpty() ? QStringLiteral("no answer from postfix_instance.py") : started;
      return;
    }
    const QString work = dir.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    // TEMP and the current folder both point at work; the benchmark later finds the run's mail
    // folder under the current folder.
    qputenv("TEMP", work.toLocal8Bit());
    QDir::setCurrent(work);
    QByteArray dat, rcl;
    QString key = BlankSheetTemplateFor(SheetFormat::Standard);
    setCol(key, 1, QStringLiteral("999999999"));
    // The key's answers cycle through the five letters as 'A' + q % 5: question 1 is B, question 5
    // is A.
    for (int q = 1; q <= kQuestions; ++q) setCol(key, 25 + q, QString(QChar('A' + q % 5)));
    dat += key.toLatin1() + "\r\n";
    for (int i = 0; i < kSheets; ++i) {
      const QString id = formatPattern(100000000 + i, QStringLiteral("000000000"));
      QString s = BlankSheetTemplateFor(SheetFormat::Standard);
      setCol(s, 1, id);
      // Column 11 holds "001:000" and column 21 the sheet number in four digits: the first sheet
      // gets 0001.
      setCol(s, 11, QStringLiteral("001:000"));
      setCol(s, 21, formatPattern(i + 1, QStringLiteral("0000")));
      // Answers differ by student, as 'A' + (q * 7 + i) % 5: for the first student, question 1 is
      // C, since 7 % 5 is 2.
      for (int q = 1; q <= kQuestions; ++q) setCol(s, 25 + q, QString(QChar('A' + (q * 7 + i) % 5)));
      dat += s.toLatin1() + "\r\n";
      // The instance's mailboxes: s1 to s4.
      rcl += "09,A,x,x,x,x,x,x," + id.toLatin1() + ",x,x,x,x,s" + QByteArray::number(i % 4 + 1) +
             "@example.org\r\n";
    }
    // Aborts on a failed open or a short write, so LoadDAT never reads a partial file.
    auto save = [&](const QString& name, const QByteArray& bytes) {
      QFile f(work + "/" + name);
      if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    };
    save("class.dat", dat);
    save("class.rcl", rcl);
    // The prompter is given the class list written above.
    prompter.classList = work + "/class.rcl";

    ws.ports.prompter = &prompter;
    ws.ports.progress = &progress;
    ws.ports.clock = &clock;
    // The ports are set before the view hooks are installed.
    installViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    LoadMailDefaults(ws);
    DATreset(ws);
    // The server is set to loopback before loading and again after it, so the run sends to
    // loopback whatever LoadDAT leaves there.
    ws.common.SmtpServer = QStringLiteral("127.0.0.1");
    ws.common.DefaultSmtpServer = QStringLiteral("127.0.0.1");
    ws.common.DatPath = work + "/class.dat";
    // Loading must succeed and must find exactly the sheets written, or the bench aborts.
    if (!LoadDAT(ws, false) || ws.sheets.SheetCount != kSheets) std::abort();
    ws.common.SmtpServer = QStringLiteral("127.0.0.1");
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = QStringLiteral("Final Examination");
    // Answers the compose form at once, with a fixed sender, the exam title as subject and a short
    // message; it never cancels.
    ws.hooks.ShowForm5 = [this](const ComposeRequest&) {
      ComposeAnswer a;
      a.From = QStringLiteral("Prof <prof@example.org>");
      a.Subject = ws.options.ExamTitleText;
      a.Message = QStringLiteral("Your results are below.");
      return std::optional<ComposeAnswer>(a);
    };
    // The send form itself: RunMailSend goes to the instance's port with 60000 as its last
    // argument, and its outcome is kept for the check.
    ws.hooks.ShowForm4 = [this](const MailSendRequest& request) {
      outcome = RunMailSend(request, &clock, port, 60000);
    };
  }
  // Stops Postfix only if it was started.
  ~SendClass() {
    if (why.isEmpty())
      python({kHere + QStringLiteral("/../tests/mail/fixtures/postfix_instance.py"), QStringLiteral("stop"),
              postfixRoot});
  }
};

// The static fixture is built on the first call and shared by every iteration; at program exit its
// destructor stops Postfix.
void BM_MailRunToPostfix(benchmark::State& state) {
  static SendClass sc;
  if (!sc.why.isEmpty()) {
    // No private Postfix on this machine (it needs root): nothing to time.
    std::fprintf(stderr, "bench_mailsend: Postfix cannot start: %s\n", qPrintable(sc.why));
    // The state loop must still be run through before returning.
    for (auto _ : state) {
    }
    state.SetLabel("skipped: no Postfix");
    return;
  }
  // The folder the reference script sends from; it is removed at the end of each round.
  const QString folder = QDir::currentPath() + QStringLiteral("/mailfolder1");
  double runSeconds = 0, pythonSeconds = 0;
  for (auto _ : state) {
    // Every student is flagged again before each round, so each round mails the whole class.
    for (int j = 0; j < kSheets; ++j) sc.ws.sheets.SheetFlags[size_t(j)] = 1;
    QElapsedTimer t;
    t.start();
    // With the hooks above, this call composes and sends every mail; only it is timed.
    SendMailClick(sc.ws, 1);
    const double run = t.nsecsElapsed() / 1e9;
    // Unless every sheet was sent, the round fails with the run's own sending text.
    if (sc.outcome.FilesSent != kSheets) {
      state.SkipWithError(qPrintable(QStringLiteral("the run sent ") + QString::number(sc.outcome.FilesSent) +
                                     QStringLiteral(": ") + sc.outcome.sendingText));
      break;
    }
    // The reference: the same messages, the same server, in the same run.
    bool ok = false;
    // The script prints its sending time in seconds; any other output, "did not finish" among it,
    // fails the number parse.
    const double reference = python({kHere + QStringLiteral("/smtplib_send.py"), QStringLiteral("127.0.0.1"),
                                     QString::number(sc.port), folder})
                                 .toDouble(&ok);
    if (!ok) {
      state.SkipWithError("smtplib did not send the mails");
      break;
    }
    // Only the program's run becomes the iteration time; the Python time goes only into the
    // counters.
    state.SetIterationTime(run);
    runSeconds += run;
    pythonSeconds += reference;
    QDir(folder).removeRecursively();
  }
  // At least 1, so a run that broke off before any iteration counted does not divide by zero.
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["mail_run_ms"] = 1000 * runSeconds / n;
  state.counters["smtplib_ms"] = 1000 * pythonSeconds / n;
  // For example, a 2.0 second run against 0.5 seconds of smtplib gives 4; with no reference time
  // it is 0.
  state.counters["ratio"] = pythonSeconds > 0 ? runSeconds / pythonSeconds : 0;
}
// Manual time, so the setup and the Python reference stay outside what is reported; one round in a
// smoke run, three otherwise.
BENCHMARK(BM_MailRunToPostfix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 3);

}  // namespace

int main(int argc, char** argv) {
  // The Qt application object lives through the whole benchmark run.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
