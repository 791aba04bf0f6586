// The compose dialog as the result mail run opens it in the main window:
// it offers the From text and the subject, and asks for the login when the
// server wants one, whatever the working folder is called (a folder name
// may hold a line break on Linux).

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/ui/scenariorunner.h"

class ComposeDialogTest : public QObject {
  Q_OBJECT

  struct Seen {
    QString from, subject;
    bool loginAsked = false;
    bool senderShown = false;
    QStringList lines;
  };

  // Starts the sample mail run in a working folder named `folderName`, with
  // a server that wants a login: sends from Form5 and cancels the login.
  Seen play(const QString& folderName) {
    QTemporaryDir dir;
    const QString work = dir.filePath(folderName), temp = dir.filePath("temp");
    QDir().mkpath(work);
    QDir().mkpath(temp);
    QFile::copy(QStringLiteral(VT_FIXTURES "/../../scenarios/mail_class.dat"),
                dir.filePath("mail_class.dat"));
    QFile f(dir.filePath("t.scn"));
    f.open(QIODevice::WriteOnly);
    f.write(
        "copy mail_class.dat class.dat\n"
        "start class.dat\n"
        "input Midterm\n"
        "menu Options > Title\n"
        "menu Edit > Flag Operations > Flag/Unflag Current Student\n"
        "answer 6\n"
        "action SendMail_5\n"
        "input prof@x.org\n"
        "action SendMail_2\n");
    f.close();

    Seen seen;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&seen] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Each dialog is answered once, from the event loop: a click that
      // opens the login dialog must not block this timer in its loop.
      const int turn = dialog->property("turn").toInt();
      dialog->setProperty("turn", turn + 1);
      auto click = [dialog](const char* button) {
        QTimer::singleShot(0, dialog->findChild<QPushButton*>(button), &QPushButton::click);
      };
      if (dialog->objectName() == "Form5" && turn == 0) {
        seen.from = dialog->findChild<QLineEdit*>("Text2_4")->text();
        seen.subject = dialog->findChild<QLineEdit*>("Text2_5")->text();
        click("Command1_0");
      } else if (dialog->objectName() == "Form5" && turn == 1) {
        click("Command1_1");  // Send refused the From text: cancel
      } else if (dialog->objectName() == "Form8" && turn == 0) {
        seen.loginAsked = true;
        click("Command2_1");
      } else if (dialog->objectName() == "Form4" && turn == 0) {
        // Only a request that lost its login gets this far: end it unsent.
        seen.senderShown = true;
        QTimer::singleShot(0, dialog, [dialog] { dialog->QDialog::done(QDialog::Rejected); });
      }
    });
    timer.start();
    ScenarioRunner runner(dir.filePath("t.scn"), work, temp, [&](const QString& l) { seen.lines << l; });
    QString error;
    const int status = runner.run(error);
    if (status != 0) qWarning() << error;
    return seen;
  }

 private slots:
  void aFolderNameWithALineBreakShiftsNoField() {
    const Seen plain = play("work");
    QCOMPARE(plain.subject, QString("Midterm"));
    QVERIFY2(plain.from.contains("@"), qPrintable(plain.from));
    QVERIFY(plain.loginAsked);
    QVERIFY(!plain.senderShown);
    QVERIFY(plain.lines.filter("Mail Send Cancelled").size() == 1);
    for (const char* name : {"class\r\n", "a\r\nYes\r\nb"}) {
      const Seen odd = play(QString::fromLatin1(name));
      QCOMPARE(odd.from, plain.from);
      QCOMPARE(odd.subject, plain.subject);
      QVERIFY(odd.loginAsked);
      QVERIFY(!odd.senderShown);
      QVERIFY(odd.lines.filter("Mail Send Cancelled").size() == 1);
    }
  }
};

QTEST_MAIN(ComposeDialogTest)
#include "composedialog_qtest.moc"
