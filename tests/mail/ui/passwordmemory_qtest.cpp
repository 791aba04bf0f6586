// The SMTP password typed into the real access dialog (Form8) on the
// offscreen platform, in a mail run that logs in to the private Postfix
// (STARTTLS, AUTH LOGIN): once the run has ended, neither the password nor
// its base64 form is anywhere in the writable memory of the process, which
// stays alive as the program does; nor are the typed characters one by one,
// as an editor's undo record keeps them. The same after a refused login and
// after the dialog was cancelled.
//
// The run goes on in a child (this program started again), so the test's
// own copies of the password are never in the memory scanned; the child
// types it from read-only data, one key at a time.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <iostream>

#include "analysis/analysispass.h"
#include "common/currentfolder.h"
#include "common/mailsettings.h"
#include "exam/datloader.h"
#include "mail/compose.h"
#include "mail/mailrun.h"
#include "mail/postfixrig.h"
#include "mail/smtpsender.h"
#include "mail/ui/accessdialog.h"
#include "mainwindow/views.h"
#include "support/fakes.h"

namespace {

// Read-only data: the scan looks at writable memory only.
const char kUser[] = "jo@example.org";
const char kRight[] = "pass word";  // the instance's own account
const char kWrong[] = "wrong word";

bool copyFile(const QString& from, const QString& to, const QByteArray& extra = {}) {
  QFile in(from), out(to);
  return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) &&
         out.write(in.readAll() + extra) >= 0;
}

// Types into the access dialog that is up: the user name, the password,
// then Ok (or Cancel).
void typeIntoTheDialog(const QString& variant) {
  QWidget* d = QApplication::activeModalWidget();
  auto* user = d ? d->findChild<QLineEdit*>(QStringLiteral("Text3_0")) : nullptr;
  auto* password = d ? d->findChild<QLineEdit*>(QStringLiteral("Text3_1")) : nullptr;
  if (!user || !password) {
    std::fprintf(stderr, "no access dialog\n");
    return;
  }
  for (const char* c = kUser; *c; ++c) QTest::keyClick(user, *c);
  const char* typed = variant == QLatin1String("refused") ? kWrong : kRight;
  // A slip mended on the way, as users type.
  QTest::keyClick(password, 'x');
  QTest::keyClick(password, Qt::Key_Backspace);
  for (const char* c = typed; *c; ++c) QTest::keyClick(password, *c);
  const char* button = variant == QLatin1String("cancelled") ? "Command2_1" : "Command2_0";
  d->findChild<QPushButton*>(QLatin1String(button))->click();
}

// The child: a real mail run to one student through the real dialog. It
// reports the files sent and a marker it holds on its heap, then waits.
int runChild(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString variant = qEnvironmentVariable("VT_PASSWORD_CHILD");
  const QString work = qEnvironmentVariable("VT_PASSWORD_WORK");
  const quint16 port = quint16(qEnvironmentVariableIntValue("VT_PASSWORD_PORT"));
  QDir::setCurrent(work);
  followWorkingFolder();
  FakePorts fakes;
  ExamWorkspace ws;
  ws.ports = fakes.ports();
  installViewHooks(ws);
  ws.hooks.DisplayExamStats = [&ws] { DisplayExamStats(ws); };
  if (!copyFile(VT_FIXTURES "/mail_class.dat", work + "/class.dat") ||
      !copyFile(VT_FIXTURES "/mail_class.rcl", work + "/class.rcl"))
    return 2;
  fakes.settings.set("Mail", "DefaultSmtpServer", "127.0.0.1");
  fakes.settings.set("Mail", "DefaultFromAddress", "prof@example.org");
  fakes.settings.set("Mail", "CaFile", qEnvironmentVariable("VT_PASSWORD_CA"));
  LoadMailDefaults(ws);
  DATreset(ws);
  ws.common.DatPath = work + "/class.dat";
  if (!LoadDAT(ws, false)) return 2;
  ws.options.ExamTitle = true;
  ws.options.ExamTitleText = "Midterm";
  ws.common.SmtpAuthRequired = "Yes";
  ws.hooks.ShowForm5 = [&ws](const ComposeRequest& request) {
    ComposeSession s(ws, request);
    s.Message = "Dear class,";
    s.Send();
    return s.answer();
  };
  ws.hooks.ShowForm8 = [&ws, variant](const AccessRequest& request) {
    QTimer::singleShot(0, [variant] { typeIntoTheDialog(variant); });
    return RunAccessDialog(ws, request, nullptr);
  };
  int sent = -1;
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    sent = RunMailSend(request, &fakes.clock, port, 20000, &fakes.settings).FilesSent;
  };
  fakes.prompter.answer(vbNo);  // the statistics
  fakes.prompter.file(work + "/class.rcl");
  ws.sheets.SheetFlags[1] = 1;
  SendMailClick(ws, 1);
  // The dialog's own deletions happen in the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  const QByteArray marker = "vt-heap-marker-" + QByteArray::number(QCoreApplication::applicationPid());
  std::cout << sent << ' ' << marker.constData() << std::endl;
  std::string line;
  std::getline(std::cin, line);
  return 0;
}

// Where the characters of `text` stand one by one, each in a record of its
// own (UTF-16, `stride` bytes apart, for strides from 4 to 64), in the
// writable memory of `pid`.
QStringList foundOneByOne(pid_t pid, const QString& text) {
  QStringList found;
  const QByteArray first = utf16(text.left(1));
  const qsizetype span = 64 * text.size();
  const QString why = scanWritableMemory(
      pid, span, [&](const QString& region, quint64 offset, const QByteArray& bytes, qsizetype own) {
        const char* b = bytes.constData();
        for (qsizetype i = bytes.indexOf(first); i >= 0 && i < own; i = bytes.indexOf(first, i + 1)) {
          for (qsizetype stride = 4; stride <= 64; stride += 2) {
            qsizetype k = 1;
            for (; k < text.size(); ++k) {
              const qsizetype at = i + k * stride;
              if (at + 1 >= bytes.size() || b[at] != char(text[k].unicode()) || b[at + 1] != 0) break;
            }
            if (k == text.size())
              found << region + "+" + QString::number(offset + quint64(i), 16) + " every " +
                           QString::number(stride) + " bytes";
          }
        }
      });
  if (!why.isEmpty()) found << why;
  return found;
}

}  // namespace

class PasswordMemoryTest : public QObject {
  Q_OBJECT

 public:
  bool skipped = false;

 private slots:
  void noPasswordOutlivesTheDialogOrTheRun_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("sent");
    QTest::newRow("accepted") << QStringLiteral("accepted") << 1;
    QTest::newRow("refused") << QStringLiteral("refused") << 0;
    // Cancelled: the compose ends, nothing is sent.
    QTest::newRow("cancelled") << QStringLiteral("cancelled") << -1;
  }
  void noPasswordOutlivesTheDialogOrTheRun() {
    QFETCH(QString, variant);
    QFETCH(int, sent);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The daemons run as the postfix user and must reach the instance.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ExeOther);
    Postfix postfix;
    const QString why = postfix.start(dir.path() + "/postfix");
    if (!why.isEmpty()) {
      skipped = true;
      QSKIP(qPrintable("Postfix cannot start on this machine: " + why));
    }
    const QString work = dir.path() + "/work";
    QDir().mkpath(work);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VT_PASSWORD_CHILD", variant);
    env.insert("VT_PASSWORD_WORK", work);
    env.insert("VT_PASSWORD_PORT", QString::number(postfix.secure));
    env.insert("VT_PASSWORD_CA", postfix.caFile());
    env.insert("TEMP", dir.path());
    env.insert("XDG_DATA_HOME", dir.path() + "/data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (!child.canReadLine() && child.state() == QProcess::Running && t.elapsed() < 90000)
      child.waitForReadyRead(500);
    const QList<QByteArray> report = child.readLine().trimmed().split(' ');
    QStringList leftovers, marker;
    const QString password = variant == QLatin1String("refused") ? kWrong : kRight;
    if (report.size() == 2) {
      const pid_t pid = pid_t(child.processId());
      const QString base64 = QString::fromLatin1(password.toLatin1().toBase64());
      leftovers =
          foundInMemory(pid, {password.toLatin1(), utf16(password), base64.toLatin1(), utf16(base64)});
      leftovers += foundOneByOne(pid, password);
      marker = foundInMemory(pid, {report[1]});
    }
    child.write("x\n");
    child.closeWriteChannel();
    if (!child.waitForFinished(10000)) child.kill();
    QCOMPARE(report.size(), 2);
    QCOMPARE(report[0].toInt(), sent);
    QVERIFY2(!marker.isEmpty(), "the scan did not see the child's heap");
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(", ")));
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("VT_PASSWORD_CHILD")) return runChild(argc, argv);
  QApplication app(argc, argv);
  PasswordMemoryTest test;
  const int failed = QTest::qExec(&test, argc, argv);
  // A peer that cannot start shows as skipped, not passed.
  return failed == 0 && test.skipped ? 77 : failed;
}

#include "passwordmemory_qtest.moc"
