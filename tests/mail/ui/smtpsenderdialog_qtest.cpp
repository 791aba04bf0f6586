// The Mail Send window (Form4) on the offscreen platform: what it shows
// while it connects and when a run fails, the full progress bar at the end,
// and the keys that close it once the run has ended (never before).

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "common/workspace.h"
#include "mail/smtpsender.h"
#include "mail/ui/smtpsenderdialog.h"
#include "support/fakes.h"
#include "support/testports.h"

class SmtpSenderDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  MemorySettings m_settings;
  FixedClock m_clock;
  ScriptedPrompter m_prompter;
  ExamWorkspace m_ws;

  std::unique_ptr<SmtpSenderDialog> open(int port, const QStringList& mailFiles) {
    const QString folder = m_dir.filePath(QStringLiteral("mail%1").arg(port));
    QDir().mkpath(folder);
    for (const QString& n : mailFiles) {
      QFile f(folder + "/" + n);
      if (!f.open(QIODevice::WriteOnly)) qWarning("cannot write %s", qPrintable(n));
      f.write("a1@x.org,,,\r\n<html>hi</html>\r\n");
    }
    MailSendRequest r;
    r.SmtpServer = "127.0.0.1";
    r.SmtpAuthRequired = "No";
    r.MailFolderPath = folder;
    r.FromText = "Prof <prof@x.org>";
    r.SubjectText = "Results";
    r.ContentType = "text/html";
    m_settings.set("Mail", "SmtpPort", QString::number(port));
    m_ws.ports.settings = &m_settings;
    m_ws.ports.clock = &m_clock;
    m_ws.ports.prompter = &m_prompter;
    m_prompter.messages.clear();
    auto d = std::make_unique<SmtpSenderDialog>(m_ws, r, nullptr);
    d->show();
    return d;
  }
  static QString text(QWidget* d, const char* name) {
    if (auto* l = d->findChild<QLabel*>(name)) return l->text();
    return QString();
  }
  static quint16 freePort() { return testPort(); }

 private slots:
  void finishedRunFillsTheBarAndClosesWithEnterOrEscape() {
    for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
      auto d = open(freePort(), {});  // nothing to send: the run ends at once
      QTRY_VERIFY(d->sender().ended());
      auto* bar = d->findChild<QProgressBar*>("ProgressBar1");
      auto* button = d->findChild<QPushButton*>("Command1");
      QVERIFY(text(d.get(), "Label2").startsWith("Finished.."));
      QCOMPARE(bar->value(), bar->maximum());
      QCOMPARE(button->text(), QString("OK"));
      QVERIFY(button->isDefault());
      QTest::keyClick(d.get(), Qt::Key(key));
      QTRY_VERIFY(!d->isVisible());
    }
  }

  void runningWindowNamesTheServerAndIgnoresEscape() {
    // A server that takes the connection and never greets.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    auto d = open(silent.serverPort(), {"1.mai.html", "2.mai.html"});
    const QString where = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    QTRY_COMPARE(text(d.get(), "Label1_1"), "Connecting to " + where);
    QTRY_COMPARE(text(d.get(), "Label1_1"), QString("a1@x.org"));  // connected: the recipient
    // What it waits for, and the standard wait for a greeting.
    QVERIFY2(text(d.get(), "Label4").startsWith("Waiting for the server's greeting: "),
             qPrintable(text(d.get(), "Label4")));
    QVERIFY(text(d.get(), "Label4").endsWith(" s of up to 5 min (Cancel stops at once)"));
    QTest::keyClick(d.get(), Qt::Key_Escape);
    QVERIFY(d->isVisible());
    QVERIFY(!d->sender().ended());
    // Cancel ends the run at once, though the server never answered.
    QTest::mouseClick(d->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(d->sender().ended());
    QVERIFY(text(d.get(), "Label2").startsWith("Send Terminated.."));
    QCOMPARE(text(d.get(), "Label4"), QString());
    QTest::keyClick(d.get(), Qt::Key_Escape);
    QTRY_VERIFY(!d->isVisible());
  }

  void failureTextNamesTheServerAfterTheDocumentedText() {
    const quint16 port = freePort();  // nothing listens there
    auto d = open(port, {"1.mai.html"});
    QTRY_VERIFY(d->sender().ended());
    QVERIFY(text(d.get(), "Label2").startsWith("Fatal Error.."));
    QVERIFY2(text(d.get(), "Label1_1").endsWith(QStringLiteral(" (127.0.0.1:%1)").arg(port)),
             qPrintable(text(d.get(), "Label1_1")));
    // The run ends with the list of mail not accepted.
    QTRY_COMPARE(m_prompter.messages.size(), 1);
    QVERIFY2(m_prompter.messages[0].startsWith("Mail not accepted for 1 of 1 students:\r\n1 <a1@x.org>: "),
             qPrintable(m_prompter.messages[0]));
  }
};

QTEST_MAIN(SmtpSenderDialogTest)
#include "smtpsenderdialog_qtest.moc"
