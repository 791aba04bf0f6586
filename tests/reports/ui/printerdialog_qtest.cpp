// The printer dialog as a user meets it in the main window: File > Print
// opens Form3 over the window with the printers, Portrait and Letter
// chosen; OK on "PDF file" asks for the file and the report is written
// there; Cancel and Escape print nothing.

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "common/workspace.h"
#include "reports/printing.h"
#include "shell/mainshell.h"
#include "support/ui/scenariorunner.h"

class PrinterDialogTest : public QObject {
  Q_OBJECT

 private:
  // Runs `act` on Form3 as soon as it shows.
  void whenDialogShows(std::function<void(QDialog&)> act) {
    // Polls every 20 ms for the active modal widget, because Form3 is shown modally while the
    // scenario runs and only the event loop can still reach it.
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [timer, act] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialog->objectName() != "Form3") return;
      // Stopped and deleted before `act` runs, so each call acts on one showing only. deleteLater
      // is used because the timer is still inside its own timeout signal. If Form3 never shows,
      // the timer lives on as a child of the test object.
      timer->stop();
      timer->deleteLater();
      act(*dialog);
    });
    timer->start();
  }

  // What one scenario run leaves behind: the runner's output lines, its work folder, the
  // workspace's PrintWideChars after the run, and each answer Form3 gave.
  struct Played {
    QStringList lines;
    QString work;
    int printWideChars = 0;
    QList<bool> answers;  // the dialog's, one per showing
  };
  Played play(const QString& script) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("work");
    QDir(dir.path()).mkpath("temp");
    QFile::copy(QStringLiteral(VT_FIXTURES "/../../scenarios/print_class.dat"),
                dir.filePath("print_class.dat"));
    QFile f(dir.filePath("t.scn"));
    f.open(QIODevice::WriteOnly);
    f.write(script.toUtf8());
    f.close();
    Played r;
    ScenarioRunner runner(dir.filePath("t.scn"), dir.filePath("work"), dir.filePath("temp"),
                          [&](const QString& l) { r.lines << l; });
    MainShell* shell = nullptr;
    // Wraps the workspace's ShowForm3 hook: the captured original still shows the dialog, and its
    // bool result is appended to answers. The tests expect true after OK and false after Cancel or
    // Escape.
    runner.onStart = [&](MainShell& s) {
      shell = &s;
      Hooks& hooks = s.workspace().hooks;
      hooks.ShowForm3 = [&r, dialog = hooks.ShowForm3] { return r.answers.emplace_back(dialog()); };
    };
    QString error;
    const int status = runner.run(error);
    if (status != 0) qWarning() << error;
    // shell is set only if onStart ran; otherwise printWideChars keeps its 0.
    if (shell) r.printWideChars = shell->workspace().common.PrintWideChars;
    r.work = dir.filePath("work");
    // The PDF goes with the folder: read it back here.
    const QString pdf = r.work + "/report.pdf";
    if (QFile::exists(pdf)) {
      QProcess p;
      p.start("pdftotext", {"-layout", pdf, "-"});
      p.waitForFinished(30000);
      // The text goes into the member pdfText rather than into Played. Each test clears it before
      // play, so a run that writes no report.pdf leaves it empty.
      pdfText = QString::fromUtf8(p.readAllStandardOutput());
    }
    // Moves out of the temporary folder before dir removes it on return.
    QDir::setCurrent(QDir::rootPath());
    return r;
  }

  // Extracted text of the last report.pdf that play found, written by play and read by the test
  // slots.
  QString pdfText;

 private slots:
  void okPrintsToTheChosenFile() {
    QStringList seen;
    whenDialogShows([&](QDialog& d) {
      seen << d.windowTitle();
      auto* combo = d.findChild<QComboBox*>("Combo1");
      QVERIFY(combo);
      // seen is filled in a fixed order: the title, the combo's current text, the number of
      // entries, whether Portrait is checked, then whether Letter is checked. The checks below
      // read it by those indexes.
      seen << combo->currentText() << QString::number(combo->count());
      seen << QString::number(d.findChild<QRadioButton*>("Option1_0")->isChecked())
           << QString::number(d.findChild<QRadioButton*>("Option2_0")->isChecked());
      d.findChild<QRadioButton*>("Option2_1")->click();  // Legal
      d.findChild<QPushButton*>("Command1_0")->click();
    });
    pdfText.clear();
    const Played r = play(
        "copy print_class.dat a.dat\n"
        "start a.dat\n"
        "file report.pdf\n"
        "menu File > Print > Print Exam Analysis > Descriptive\n");
    QCOMPARE(seen.value(0), QString("Vantorim"));
    QVERIFY(seen.size() >= 5);
    QVERIFY(seen[2].toInt() >= 1);
    QCOMPARE(seen[1], QString("PDF file"));
    QCOMPARE(seen[3], QString("1"));
    QCOMPARE(seen[4], QString("1"));
    QVERIFY(r.lines.filter("FILE save title=\"Print to PDF File\"").size() == 1);
    QCOMPARE(r.printWideChars, 162);
    QCOMPARE(r.answers, QList<bool>{true});
    QVERIFY2(pdfText.contains("Standard Deviation:"), qPrintable(pdfText));
    QVERIFY(pdfText.contains("N of Statistic:"));
    // The window's graphs drew on the same page.
    QVERIFY(pdfText.contains(QRegularExpression("F +D +C +B +A +A\\+\\n")));
  }

  void cancelAndEscapePrintNothing() {
    // The same scenario runs twice, once dismissing Form3 with the Cancel button and once with the
    // Escape key.
    for (const bool escape : {false, true}) {
      whenDialogShows([escape](QDialog& d) {
        if (escape)
          QTest::keyClick(&d, Qt::Key_Escape);
        else
          d.findChild<QPushButton*>("Command1_1")->click();
      });
      pdfText.clear();
      const Played r = play(
          "copy print_class.dat a.dat\n"
          "start a.dat\n"
          "menu File > Print > Print Exam Analysis > Distracter Analysis\n"
          "ls $WORK\n");
      // Exactly one showing, answered false, for either way of dismissing.
      QCOMPARE(r.answers, QList<bool>{false});
      QVERIFY(r.lines.filter("report.pdf").isEmpty());
      QVERIFY(r.lines.filter("MSGBOX").size() == 1);  // the load summary only
      QVERIFY(pdfText.isEmpty());
    }
  }
};

// Creates the application and runs every private slot in turn.
QTEST_MAIN(PrinterDialogTest)
#include "printerdialog_qtest.moc"
