// A match pair drawn while the sheet view is shown must not leak into the
// sheet on screen: the road plays on the real window, and the saved file is
// compared with the file as it was, byte for byte, but for the one edit.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/mainshell.h"
#include "shell/qtports.h"
#include "support/ui/scenariorunner.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> sheetLines(const QByteArray& file) {
  QList<QByteArray> lines;
  for (const QByteArray& l : file.split('\n')) {
    if (l.startsWith("Vantorima Options")) break;
    if (!l.isEmpty()) lines << l;
  }
  return lines;
}

}  // namespace

class MatchSheetTest : public QObject {
  Q_OBJECT

 private slots:
  // The clicks below land where the designed font places the sheet.
  void initTestCase() {
    QFont designFont(QStringLiteral("MS Sans Serif"));
    designFont.setPointSizeF(8);
    QApplication::setFont(designFont);
  }

  void pairDrawnInTheSheetViewLeavesTheSheetAlone_data() {
    QTest::addColumn<QString>("redraw");
    QTest::addColumn<int>("question");
    QTest::newRow("N") << "action Option3_1" << 1;
    QTest::newRow("F after N") << "action Option3_1\naction Option3_0" << 2;
  }

  void pairDrawnInTheSheetViewLeavesTheSheetAlone() {
    QFETCH(QString, redraw);
    QFETCH(int, question);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.filePath("work"), temp = dir.filePath("temp");
    QVERIFY(QDir().mkpath(work) && QDir().mkpath(temp));
    qputenv("TEMP", QFile::encodeName(temp));
    // The class of the match scenarios.
    const QString fixture = QDir::cleanPath(QStringLiteral(VT_FIXTURES "/../../scenarios/match_std.dat"));
    const QByteArray original = readAll(fixture);
    QVERIFY(!original.isEmpty());
    QVERIFY(QFile::copy(fixture, work + "/a.dat"));

    // A question of the first sheet (500000101) gets A by mouse; each row
    // clicks its own spot, so that no click reads as a double click.
    const QString scenario = dir.filePath("road.scn");
    QFile scn(scenario);
    QVERIFY(scn.open(QIODevice::WriteOnly));
    scn.write(
        ("start a.dat\n"
         "input 500000129\n"
         "input 500000136\n"
         "menu Tools > Cheating Analysis > Match Analysis (two students)\n"
         "menu View > Student Scan Sheets\n" +
         redraw.toUtf8() +
         "\naction Command4\n"
         "click Picture1_0 575 " +
         QByteArray::number(2925 + 200 * question) +
         "\n"
         "action Command1\n"
         "menu File > Save DAT\n"));
    scn.close();
    QStringList transcript;
    QString error;
    {
      ScenarioRunner runner(scenario, work, temp, [&](const QString& l) { transcript << l; });
      QCOMPARE(runner.run(error), 0);
    }

    const QList<QByteArray> before = sheetLines(original), after = sheetLines(readAll(work + "/a.dat"));
    // The key line goes into the options block; the sheets stay in order.
    QCOMPARE(after.size(), before.size() - 1);
    QByteArray edited = before[1];
    QVERIFY(edited.at(24 + question) != 'A');
    edited[24 + question] = 'A';
    QCOMPARE(after[0], edited);
    for (int i = 1; i < after.size(); ++i) QCOMPARE(after[i], before[i + 1]);
  }

  // "F" and "N" show their captions whole in the font in use, in boxes no
  // smaller than their layout's 375 x 200 twips, side by side, also when the
  // substitute font is taller than that box.
  void graphKindButtonsShowTheirCaptionsWhole() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.filePath("work"), temp = dir.filePath("temp");
    QVERIFY(QDir().mkpath(work) && QDir().mkpath(temp));
    qputenv("TEMP", QFile::encodeName(temp));
    const QString fixture = QDir::cleanPath(QStringLiteral(VT_FIXTURES "/../../scenarios/match_std.dat"));
    QVERIFY(QFile::copy(fixture, work + "/a.dat"));
    const QString scenario = dir.filePath("run.scn");
    QFile scn(scenario);
    QVERIFY(scn.open(QIODevice::WriteOnly));
    scn.write(
        "start a.dat\ninput 500000129\ninput 500000136\n"
        "menu Tools > Cheating Analysis > Match Analysis (two students)\n");
    scn.close();
    QString error;
    ScenarioRunner runner(scenario, work, temp, [](const QString&) {});
    MainShell* shell = nullptr;
    runner.onStart = [&](MainShell& s) { shell = &s; };
    QCOMPARE(runner.run(error), 0);
    QVERIFY(shell);
    QRadioButton* f = shell->findChild<QRadioButton*>(QStringLiteral("Option3_0"));
    QRadioButton* n = shell->findChild<QRadioButton*>(QStringLiteral("Option3_1"));
    QVERIFY(f && n && f->isVisible() && n->isVisible());
    // A substitute face as tall as on a denser desktop screen.
    for (QRadioButton* b : {f, n}) {
      QFont big = b->font();
      big.setPixelSize(18);
      b->setFont(big);
    }
    shell->syncWidgets();
    for (QRadioButton* b : {f, n}) {
      const QFontMetrics fm(b->font());
      QVERIFY2(b->height() >= fm.height(), qPrintable(QString::number(fm.height())));
      // The indicator and its gap take 15 pixels before the caption.
      QVERIFY(b->width() >= 15 + fm.horizontalAdvance(b->text()));
      QVERIFY(b->width() >= twipsToPixels(375) && b->height() >= twipsToPixels(200));
    }
    QVERIFY(f->geometry().right() < n->geometry().left());
  }
};

QTEST_MAIN(MatchSheetTest)
#include "matchsheet_qtest.moc"
