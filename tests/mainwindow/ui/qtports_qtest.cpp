// The Qt adapters of the ports: message-box answers, file filters, the
// settings file and the progress frame.

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "shell/qtports.h"
#include "support/syscalltrace.h"

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

class QtPortsTest : public QObject {
  Q_OBJECT

 private:
  // Answers the next message box by pressing `button` (or Escape when empty)
  // and records what it showed.
  void answerNextBox(const QString& button) {
    QTimer::singleShot(0, this, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shownText = box->text();
      shownFormat = box->textFormat();
      shownIcon = box->icon();
      shownButtons.clear();
      for (QAbstractButton* b : box->buttons()) shownButtons << b->text().remove('&');
      shownButtons.sort();
      if (button.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text().remove('&') == button) b->click();
    });
  }

  QString shownText;
  Qt::TextFormat shownFormat = Qt::AutoText;
  QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
  QStringList shownButtons;

 private slots:
  void messageBoxAnswers() {
    QWidget parent;
    QtPrompter p(&parent);
    struct Case {
      int style;
      QString press;
      int answer;
      QStringList buttons;
    } cases[] = {
        {35, "Yes", vbYes, {"Cancel", "No", "Yes"}},
        {35, "No", vbNo, {"Cancel", "No", "Yes"}},
        {35, "", vbCancel, {"Cancel", "No", "Yes"}},
        {33, "OK", vbOK, {"Cancel", "OK"}},
        {33, "", vbCancel, {"Cancel", "OK"}},
        {48, "", vbOK, {"OK"}},
        {4, "No", vbNo, {"No", "Yes"}},
    };
    for (const Case& c : cases) {
      answerNextBox(c.press);
      QCOMPARE(p.msgBox("Save First ?", c.style, "T"), c.answer);
      QCOMPARE(shownButtons, c.buttons);
    }
    // Texts are never read as markup; CR LF shows as a line break.
    answerNextBox("OK");
    p.msgBox("<b>1</b>\r\nline 2", 48, "T");
    QCOMPARE(shownFormat, Qt::PlainText);
    QCOMPARE(shownText, QString("<b>1</b>\nline 2"));
    QCOMPARE(shownIcon, QMessageBox::Warning);
  }

  void fileFilters() {
    QCOMPARE(qtFileFilter("(*.dat)|*.dat|(*.*)|*.*"), QString("(*.dat);;(*.*)"));
    QCOMPARE(qtFileFilter("Option files|*.opt;*.OPT"), QString("Option files (*.opt *.OPT)"));
    QCOMPARE(qtFileFilter(""), QString());
    // A description that is its own pattern list is not repeated.
    QCOMPARE(qtFileFilter("(*.grv;*.rcl)|*.grv;*.rcl|(*.*)|*.*"), QString("(*.grv *.rcl);;(*.*)"));
  }

  void settingsKeepKeysWithBlanks() {
    QTemporaryDir dir;
    {
      QtSettingsStore s(dir.path());
      QVERIFY(s.set("LastUsedDAT", " 1", "/home/u/exam 1.dat"));
      QVERIFY(s.set("LastUsedPath", "1", "C:\\old\\folder"));
      QCOMPARE(s.get("LastUsedDAT", " 2"), QString());
    }
    QtSettingsStore again(dir.path());
    QCOMPARE(again.get("LastUsedDAT", " 1"), QString("/home/u/exam 1.dat"));
    QCOMPARE(again.get("LastUsedPath", "1"), QString("C:\\old\\folder"));
    QCOMPARE(again.get("LastUsedDAT", "1"), QString());
    QVERIFY(again.fileName().startsWith(dir.path()));
  }

  // A setting reported stored is on the medium: the store's file, renamed
  // into place, is synced, and so is its folder, before set() returns.
  void settingsReachTheMediumBeforeSetReturns() {
    QTemporaryDir dir;
    const QString ini = dir.path() + "/VANTOR.ini";
    const SyscallTrace trace = traceSyscalls(dir.path() + "/trace.log", [&] {
      QtSettingsStore s(dir.path());
      // Made, then replaced.
      if (!s.set("LastUsedPath", "1", "/home/u") || !s.set("LastUsedPath", "1", "/home/v")) ::_exit(1);
    });
    if (!trace.ran && trace.whyNot.startsWith("strace")) QSKIP(qPrintable(trace.whyNot));
    QVERIFY2(trace.ran, qPrintable(trace.whyNot));
    // The second set() renames the new file over the first.
    qsizetype renamed = -1;
    for (qsizetype i = 0; i < trace.lines.size(); ++i)
      if (trace.lines[i].contains("rename") && trace.lines[i].contains("VANTOR.ini\")")) renamed = i;
    QVERIFY2(renamed >= 0, qPrintable(trace.lines.join("\n")));
    bool fileSynced = false, folderSynced = false;
    for (qsizetype i = renamed + 1; i < trace.lines.size(); ++i) {
      const QString& l = trace.lines[i];
      if (!l.contains("fsync(") || !l.endsWith("= 0")) continue;
      fileSynced = fileSynced || l.contains("<" + ini + ">)");
      folderSynced = folderSynced || l.contains("<" + dir.path() + ">)");
    }
    QVERIFY2(fileSynced && folderSynced, qPrintable(trace.lines.join("\n")));
  }

  void progressFrame() {
    QWidget parent;
    parent.show();
    QtProgress progress(&parent);
    QGroupBox* frame = progress.frame();
    QCOMPARE(frame->objectName(), QString("Frame1"));
    QCOMPARE(frame->title(), QString("Please Wait"));
    QVERIFY(!frame->isVisible());
    progress.show("Loading...", 0, 2500);
    auto* bar = frame->findChild<QProgressBar*>("ProgressBar1");
    auto* label = frame->findChild<QLabel*>("Label3");
    QVERIFY(bar && label);
    QVERIFY(frame->isVisible());
    QCOMPARE(label->text(), QString("Loading..."));
    QCOMPARE(bar->maximum(), 2500);
    QCOMPARE(bar->value(), 0);
    progress.setValue(40);
    QCOMPARE(bar->value(), 40);
    progress.setBusyCursor(true);
    QVERIFY(QApplication::overrideCursor());
    progress.setBusyCursor(true);
    progress.setBusyCursor(false);
    QVERIFY(!QApplication::overrideCursor());
    progress.hide();
    QVERIFY(!frame->isVisible());
  }

  // A value per sheet repaints only in visible steps; the last value shows.
  void progressPassesVisibleSteps() {
    QWidget parent;
    parent.show();
    QtProgress progress(&parent);
    progress.show("Loading...", 0, 2500);
    auto* bar = progress.frame()->findChild<QProgressBar*>("ProgressBar1");
    QSignalSpy changes(bar, &QProgressBar::valueChanged);
    progress.setValue(10);  // under 1 %
    QCOMPARE(bar->value(), 0);
    progress.setValue(25);
    QCOMPARE(bar->value(), 25);
    progress.setValue(60);  // a step, but too soon after the last
    QCOMPARE(bar->value(), 25);
    QTest::qWait(25);
    progress.setValue(61);
    QCOMPARE(bar->value(), 61);
    for (int v = 62; v < 2500; ++v) progress.setValue(v);
    QVERIFY(changes.count() < 40);
    progress.setValue(2500);
    QCOMPARE(bar->value(), 2500);
    // A new run starts afresh.
    progress.show("Again", 1, 7);
    progress.setValue(2);
    QCOMPARE(bar->value(), 2);
    progress.hide();
  }

  // The bar paints no more often than the screen shows frames: a run of
  // values within one frame of the frame's own paint paints nothing at once,
  // and the bar shows the last value at the next event yield.
  void progressPaintsAtMostOnceAFrame() {
    QWidget parent;
    parent.resize(800, 600);  // the frame lies inside
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QtProgress progress(&parent);
    auto* bar = progress.frame()->findChild<QProgressBar*>("ProgressBar1");
    PaintCounter paints;
    bar->installEventFilter(&paints);
    const QScreen* screen = bar->screen();
    const double frameMs = 1000.0 / (screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0);
    progress.show("Saving...", 0, 100);
    QVERIFY(paints.count >= 1);  // the yield painted the frame
    QElapsedTimer run;
    run.start();
    paints.count = 0;
    for (int v = 1; v <= 100; ++v) progress.setValue(v);
    const qint64 elapsed = run.elapsed();
    QVERIFY2(paints.count <= int(double(elapsed) / frameMs),
             qPrintable(QString("%1 paints in %2 ms").arg(paints.count).arg(elapsed)));
    QCOMPARE(bar->value(), 100);
    QTRY_VERIFY(paints.count >= 1);
    progress.hide();
  }
};

QTEST_MAIN(QtPortsTest)
#include "qtports_qtest.moc"
