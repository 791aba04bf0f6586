// The sheet view's controls on the real main window: their places at two
// window sizes and after a window made too small, the two sheet lists kept on
// one position by the user's choices and keys without raising their own
// events from code, and pictures of both pages of a Standard and an Extended
// sheet saved under VT_OUTPUT.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "mainwindow/ui/picturebox.h"
#include "mainwindow/ui/sheetviewwidgets.h"
#include "support/ui/testwindow.h"

namespace {

QString standardRecord(const QString& head, const QString& answers) {
  return head + answers;
}

// An Extended record: each question's marked letters at their own columns.
QString extendedRecord(const QString& head, const QStringList& marks) {
  QString r = head;
  for (const QString& m : marks) {
    QString slot(20, QLatin1Char(' '));
    for (QChar c : m) slot[c.unicode() - 'A'] = c;
    r += slot;
  }
  return r + QString(900 - 20 * marks.size(), QLatin1Char(' '));
}

// 150 keyed questions: A B C D E over and over.
QString standardKeyAnswers() {
  QString a;
  for (int q = 0; q < 150; ++q) a += QChar(u'A' + q % 5);
  return a;
}

}  // namespace

class SheetViewTest : public QObject {
  Q_OBJECT

 private:
  using Window = TestWindow;
  static std::unique_ptr<Window> open(const QStringList& lines) { return TestWindow::open(lines); }

  std::unique_ptr<Window> openSixSheets() {
    const QString key = "999999999|   :   * [0000]ABCDEABCDE";
    QStringList lines{key};
    for (int i = 1; i <= 6; ++i)
      lines << QString("%1|001:000* [%2]ABCDEABCDE")
                   .arg(QString(9, QChar(u'0' + i)))
                   .arg(i, 4, 10, QChar(u'0'));
    return open(lines);
  }

  static void resizeWindow(Window& w, int widthPx, int heightPx) {
    w.shell->resize(widthPx, heightPx);
    // The resize event, and the one a spring-back raises, arrive as events.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  static void save(PictureBox* box, const QString& name) {
    QDir().mkpath(VT_OUTPUT);
    const QString file = QString(VT_OUTPUT) + "/" + name + ".png";
    QVERIFY2(box->grab().save(file, "PNG"), qPrintable(file));
  }

  // Distinct colours in a picture: a drawn sheet has its white, purple, grey
  // and cyan at least; a blank or unsized one has one or two.
  static int colourCount(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    return int(seen.size());
  }

 private slots:
  void initTestCase() { QVERIFY(qgetenv("QT_QPA_PLATFORM") == "offscreen"); }

  void layoutFollowsTheWindowSize_data() {
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("heightPx");
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<int>("backTop");
    QTest::addColumn<int>("counterTop");
    QTest::addColumn<int>("forwardTop");
    QTest::addColumn<int>("findTop");
    QTest::addColumn<int>("flipTop");
    QTest::addColumn<QPoint>("pleaseWait");
    // 9600 by 6900 twips: pages 8200 by 6300, bubble row 18 at 3450.
    QTest::newRow("minimum") << 640 << 460 << QRect(80, 0, 547, 420) << 230 << 257 << 279 << 327 << 377
                             << QPoint(256, 184);
    // 12000 by 9000 twips: pages 10600 wide and of the design's shape, 8144
    // high, bubble row 18 at 4490.
    QTest::newRow("12000x9000") << 800 << 600 << QRect(80, 0, 707, 543) << 299 << 326 << 348 << 467 << 517
                                << QPoint(320, 240);
  }

  void layoutFollowsTheWindowSize() {
    QFETCH(int, widthPx);
    QFETCH(int, heightPx);
    QFETCH(QRect, picture);
    auto w = openSixSheets();
    resizeWindow(*w, 700, 500);
    resizeWindow(*w, widthPx, heightPx);
    QCOMPARE(w->shell->size(), QSize(widthPx, heightPx));
    QCOMPARE(w->at("Picture1_0"), picture);
    QCOMPARE(w->at("Picture1_1"), picture);
    QTEST(w->at("Command2_1").top(), "backTop");
    QTEST(w->at("Label5").top(), "counterTop");
    QTEST(w->at("Command2_0").top(), "forwardTop");
    QTEST(w->at("Command2_2").top(), "findTop");
    QTEST(w->at("Command1").top(), "flipTop");
    QTEST(w->at("Frame1").topLeft(), "pleaseWait");
    // The left column does not depend on the size.
    // The lists are as designed unless the font in use needs them wider.
    const int students = std::max(77, fittedListWidth(w->find<QComboBox>("Combo1_0"), 9));
    QCOMPARE(w->at("Combo1_0"), QRect(2, 24, students, 23));
    QCOMPARE(w->at("Combo1_1").width(), std::max(50, fittedListWidth(w->find<QComboBox>("Combo1_1"), 4)));
    QCOMPARE(w->at("Label7_0").topLeft(), QPoint(16, 140));
    QCOMPARE(w->at("Label7_5").top(), 225);
    QCOMPARE(w->at("Label7_6").topLeft(), QPoint(40, 174));

    // The hidden back page is drawn at the new size too, before it is shown.
    auto* back = w->find<PictureBox>("Picture1_1");
    QVERIFY(!back->isVisible());
    QCOMPARE(back->canvas().widthPixels(), picture.width());
    QCOMPARE(back->canvas().heightPixels(), picture.height());
    QVERIFY(colourCount(back->picture()) >= 3);
  }

  void tooSmallWindowSpringsBack() {
    auto w = openSixSheets();
    w->shell->move(30, 40);
    resizeWindow(*w, 900, 650);
    QCOMPARE(w->shell->y(), 0);
    resizeWindow(*w, 400, 300);
    QCOMPARE(w->shell->size(), QSize(640, 460));
    QCOMPARE(w->at("Picture1_0"), QRect(80, 0, 547, 420));
  }

  void listsKeepOnePosition() {
    auto w = openSixSheets();
    auto* students = w->find<QComboBox>("Combo1_0");
    auto* serials = w->find<QComboBox>("Combo1_1");
    auto* counter = w->find<QLabel>("Label5");
    QSignalSpy studentEvents(students, &QComboBox::activated);
    QSignalSpy serialEvents(serials, &QComboBox::activated);
    QCOMPARE(students->count(), 6);
    QCOMPARE(serials->count(), 6);

    // The user's choice in the serial list.
    serials->setCurrentIndex(3);
    emit serials->activated(3);
    QCOMPARE(students->currentIndex(), 3);
    QCOMPARE(counter->text(), QString(" 0004 of  0006"));
    QCOMPARE(w->shell->workspace().current.CurrentRecordNo, 4);

    struct Step {
      QComboBox* list;
      Qt::Key key;
      int expected;
    } steps[] = {{students, Qt::Key_PageDown, 4}, {students, Qt::Key_End, 5},   {students, Qt::Key_Down, 5},
                 {serials, Qt::Key_Home, 0},      {serials, Qt::Key_PageUp, 0}, {serials, Qt::Key_Down, 1},
                 {students, Qt::Key_Up, 0}};
    for (const Step& s : steps) {
      QTest::keyClick(s.list, s.key);
      QCOMPARE(students->currentIndex(), s.expected);
      QCOMPARE(serials->currentIndex(), s.expected);
      QCOMPARE(w->shell->workspace().sheets.Combo1[0].index, s.expected);
    }
    QCOMPARE(counter->text(), QString(" 0001 of  0006"));

    // Browsing moves both lists from code, which raises neither list's event.
    auto* forward = w->find<QPushButton>("Command2_0");
    QTest::mouseClick(forward, Qt::LeftButton, Qt::ControlModifier, forward->rect().center());
    QTest::mouseClick(forward, Qt::LeftButton, Qt::NoModifier, forward->rect().center());
    QCOMPARE(students->currentIndex(), 2);
    QCOMPARE(serials->currentIndex(), 2);
    QCOMPARE(studentEvents.count(), 0);
    QCOMPARE(serialEvents.count(), 1);  // only the user's own choice above
  }

  void picturesOfBothPages_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    const QString key = standardKeyAnswers();
    QString student = key;
    student[2] = u'A';   // wrong
    student[7] = u' ';   // blank
    student[64] = u'?';  // multiple marks, back page
    student[130] = u'E';
    QTest::newRow("standard") << QStringList{standardRecord("999999999|   :   * [0000]", key),
                                             standardRecord("12345 789|007:000* [0001]", student)}
                              << "sheetview_standard";
    QStringList keyMarks, studentMarks;
    for (int q = 0; q < 40; ++q) {
      keyMarks << QString(QChar(u'A' + q % 20));
      studentMarks << (q % 7 == 3 ? QString() : q % 5 == 1 ? QString("BD") : QString(QChar(u'A' + q % 20)));
    }
    QTest::newRow("extended") << QStringList{extendedRecord("999999999|   :   * [0000]", keyMarks),
                                             extendedRecord("223344556|012:000* [0001]", studentMarks)}
                              << "sheetview_extended";
  }

  void picturesOfBothPages() {
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    auto w = open(lines);
    resizeWindow(*w, 800, 600);
    auto* front = w->find<PictureBox>("Picture1_0");
    auto* back = w->find<PictureBox>("Picture1_1");
    QVERIFY(front->isVisible());
    QVERIFY(!back->isVisible());
    QVERIFY(colourCount(front->picture()) >= 4);
    save(front, name + "_front");

    auto* flip = w->find<QPushButton>("Command1");
    QTest::mouseClick(flip, Qt::LeftButton);
    QVERIFY(!front->isVisible());
    QVERIFY(back->isVisible());
    QVERIFY(colourCount(back->picture()) >= 4);
    save(back, name + "_back");
    QDir().mkpath(VT_OUTPUT);
    QVERIFY(w->shell->grab().save(QString(VT_OUTPUT) + "/" + name + "_window.png", "PNG"));
  }

  void openingAgainDrawsTheSheetOnce_data() { picturesOfBothPages_data(); }

  // Open DAT and a recent file draw the picture once, for the sheet they
  // load, and it is the picture the start drew over the blank template:
  // the same pixels and texts on both pages.
  void openingAgainDrawsTheSheetOnce() {
    QFETCH(QStringList, lines);
    auto w = open(lines);
    auto* front = w->find<PictureBox>("Picture1_0");
    auto* back = w->find<PictureBox>("Picture1_1");
    const auto texts = [](PictureBox* box) {
      QStringList out;
      for (const DrawnText& t : box->drawnTexts())
        out << QString("%1 %2 %3 %4 %5").arg(t.x).arg(t.y).arg(t.font).arg(t.size).arg(t.text);
      return out;
    };
    const QImage frontStart = front->picture(), backStart = back->picture();
    const QStringList frontTexts = texts(front), backTexts = texts(back);
    QVERIFY(frontTexts.size() > 100);

    ExamWorkspace& ws = w->shell->workspace();
    int firstRows = 0, resets = 0;
    const auto row = ws.hooks.PrintBubbleRow;
    ws.hooks.PrintBubbleRow = [&firstRows, row](int q, int a, bool h) {
      firstRows += q == 1;
      row(q, a, h);
    };
    const auto reset = ws.hooks.ResetSheetPictures;
    ws.hooks.ResetSheetPictures = [&resets, reset] {
      ++resets;
      reset();
    };
    for (const QString item : {"OpenDAT", "LastUsedDAT_1"}) {
      firstRows = resets = 0;
      if (item == "OpenDAT") w->prompter.file(w->dir.filePath("work/exam.dat"));
      w->shell->menuItem(item)->trigger();
      QCoreApplication::processEvents();
      QCOMPARE(ws.sheets.SheetCount, int(lines.size()) - 1);
      QCOMPARE(firstRows, 1);
      QCOMPARE(resets, 1);
      QVERIFY(front->picture() == frontStart);
      QVERIFY(back->picture() == backStart);
      QCOMPARE(texts(front), frontTexts);
      QCOMPARE(texts(back), backTexts);
    }
  }
};

QTEST_MAIN(SheetViewTest)
#include "sheetview_qtest.moc"
