// The sheet pictures keep what is on them, not their history: browsing a
// class of 2,500 sheets with PageDown, thousands of times, leaves each
// picture's text record at the size it had after the first sheet. The
// process's memory after the first sheet and after the browsing is written
// out for a look.

#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/composition.h"
#include "common/currentfolder.h"
#include "mainwindow/ui/picturebox.h"
#include "support/fakes.h"

namespace {

constexpr int kSheets = 2500;
// Fewer under the address sanitizer, whose every allocation costs a full
// stack walk: the record is checked after every press, so a few hundred
// presses still show any growth.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPresses = 300;
#else
constexpr int kPresses = 3000;
#endif

// Resident memory of this process, in MB.
double residentMB() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

}  // namespace

class PictureRecordTest : public QObject {
  Q_OBJECT

 private slots:
  void browsingKeepsOneSheetsTexts() {
    QTemporaryDir dir;
    const QString work = dir.filePath("work"), temp = dir.filePath("temp");
    QDir().mkpath(work);
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));
    QDir::setCurrent(work);
    followWorkingFolder();
    // Sheets that differ from one another: answers, blanks, multiple marks,
    // unreadable digits in some numbers.
    QFile f(work + "/exam.dat");
    QVERIFY(f.open(QIODevice::WriteOnly));
    QString key = "999999999|   :   * [0000]";
    for (int q = 0; q < 60; ++q) key += QChar(u'A' + q % 5);
    f.write(key.toLatin1() + "\r\n");
    for (int i = 1; i <= kSheets; ++i) {
      QString number = QString("%1").arg(300000000 + i * 7, 9, 10, QChar(u'0'));
      if (i % 97 == 0) number[4] = QChar(u'?');
      QString r =
          number +
          QString("|%1:000* [%2]").arg(1 + i % 3, 3, 10, QChar(u'0')).arg(i % 10000, 4, 10, QChar(u'0'));
      for (int q = 0; q < 60; ++q) {
        const int v = (i * 31 + q * 7) % 11;
        r += v < 5 ? QChar(u'A' + v) : v == 5 ? QChar(u'?') : v == 6 ? QChar(u' ') : QChar(u'A' + q % 5);
      }
      f.write(r.toLatin1() + "\r\n");
    }
    f.close();

    ScriptedPrompter prompter;
    RecordingShell desktop;
    FixedClock clock;
    QtSettingsStore settings(dir.filePath("settings"));
    Ports ports{&prompter, &settings, &desktop, &clock, nullptr};
    MainShell shell(programComposition(), ports, work + "/exam.dat", work);
    shell.start();
    QCoreApplication::processEvents();
    auto* students = shell.findChild<QComboBox*>("Combo1_0");
    auto* front = shell.findChild<PictureBox*>("Picture1_0");
    auto* back = shell.findChild<PictureBox*>("Picture1_1");
    QVERIFY(students && front && back);
    QCOMPARE(students->count(), kSheets);
    QCOMPARE(students->currentIndex(), 0);

    const size_t frontTexts = front->drawnTexts().size(), backTexts = back->drawnTexts().size();
    // A sheet's texts: the four blocks, the score box and the rows.
    QVERIFY2(frontTexts > 300 && backTexts > 300,
             qPrintable(QString("%1 %2").arg(frontTexts).arg(backTexts)));
    const double firstMB = residentMB();

    int moved = 0;
    for (int press = 0; press < kPresses; ++press) {
      // From the last sheet back to the first, so every press shows a new sheet.
      if (students->currentIndex() == kSheets - 1) QTest::keyClick(students, Qt::Key_Home);
      const int before = students->currentIndex();
      QTest::keyClick(students, Qt::Key_PageDown);
      if (students->currentIndex() != before) ++moved;
      if (front->drawnTexts().size() != frontTexts || back->drawnTexts().size() != backTexts)
        QFAIL(qPrintable(
            QString("after %1 presses on sheet %2: %3 and %4 texts, %5 and %6 after the first sheet")
                .arg(press + 1)
                .arg(students->currentIndex() + 1)
                .arg(front->drawnTexts().size())
                .arg(back->drawnTexts().size())
                .arg(frontTexts)
                .arg(backTexts)));
    }
    QCOMPARE(moved, kPresses);
    const double lastMB = residentMB();
    qInfo("resident memory: %.1f MB after the first sheet, %.1f MB after %d PageDown presses (%+.1f MB)",
          firstMB, lastMB, kPresses, lastMB - firstMB);
  }
};

QTEST_MAIN(PictureRecordTest)
#include "picturerecord_qtest.moc"
