// The sheet picture on HiDPI screens (QT_SCALE_FACTOR 2 and 1.5): drawn in
// the screen's device pixels rather than blown up from a picture of a
// ratio of 1, and a click on a bubble still takes the bubble drawn there.
// A scale is read once as the application starts, so each scale runs in a
// process of its own: this program starts itself once for each.

#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>
#include <memory>

#include "mainwindow/ui/picturebox.h"
#include "support/ui/testwindow.h"

class HiDpiTest : public QObject {
  Q_OBJECT

 private:
  using Window = TestWindow;

  // The main window at its smallest layout on a key and one sheet that
  // answers question 1 with A (bubble column c of question 1 has its middle
  // at 575 + 304 c, 3125 twips).
  static std::unique_ptr<Window> open() {
    auto w = TestWindow::open({"999999999|   :   * [0000]ABCDEABCDE", "123456789|001:000* [0001]ABCDEABCDE"});
    w->shell->resize(640, 460);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return w;
  }

  static PictureBox* front(Window& w) { return w.shell->findChild<PictureBox*>("Picture1_0"); }

 private slots:
  void sheetIsDrawnInDevicePixels() {
    const double ratio = qApp->devicePixelRatio();
    if (ratio != 2.0) return;  // the run at scale 2 checks this
    auto w = open();
    PictureBox* box = front(*w);
    QVERIFY(box && box->isVisible());
    const QImage picture = box->picture();
    QCOMPARE(picture.devicePixelRatio(), ratio);
    QCOMPARE(picture.size(), box->size() * 2);

    // On screen: a picture blown up from one of ratio 1 is made of 2 x 2
    // blocks of one colour; letters and rings drawn in device pixels are not.
    const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), box->size() * 2);
    int mixed = 0, blocks = 0;
    for (int y = 0; y + 1 < shown.height(); y += 2)
      for (int x = 0; x + 1 < shown.width(); x += 2) {
        const QRgb p = shown.pixel(x, y);
        ++blocks;
        if (shown.pixel(x + 1, y) != p || shown.pixel(x, y + 1) != p || shown.pixel(x + 1, y + 1) != p)
          ++mixed;
      }
    QVERIFY2(mixed > blocks / 200, qPrintable(QString("%1 of %2 blocks mixed").arg(mixed).arg(blocks)));

    // Texts are kept in twips, and drawn where their twips say.
    const DrawnText* title = nullptr;
    for (const DrawnText& t : box->drawnTexts())
      if (t.text == "UNIVERSITY") title = &t;
    QVERIFY(title);
    const QRect inkArea(int(title->x * ratio / 15), int(title->y * ratio / 15), int(60 * ratio),
                        int(16 * ratio));
    int dark = 0;
    for (int y = inkArea.top(); y <= inkArea.bottom(); ++y)
      for (int x = inkArea.left(); x <= inkArea.right(); ++x) dark += qGray(picture.pixel(x, y)) < 96;
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
  }

  void clickHitsTheBubbleDrawnThere() {
    const double ratio = qApp->devicePixelRatio();
    auto w = open();
    PictureBox* box = front(*w);
    QVERIFY(box);
    const QImage picture = box->picture();
    QCOMPARE(picture.devicePixelRatio(), ratio);
    ExamWorkspace& ws = w->shell->workspace();
    QCOMPARE(ws.current.CurrentRecord.mid(25, 1), QString("A"));
    // A marked bubble clears; a blank question takes the bubble clicked.
    const std::pair<int, QChar> steps[] = {{0, u' '}, {3, u'D'}, {3, u' '}, {1, u'B'}, {1, u' '}, {4, u'E'}};
    for (auto [c, answer] : steps) {
      // The middle of the bubble as drawn, in device pixels, and the point
      // of the widget that shows it.
      const QPointF middle((575 + 304 * c) * ratio / 15.0, 3125 * ratio / 15.0);
      int ink = 0;
      const QRgb back = picture.pixel(middle.toPoint());
      for (int dx = -12; dx <= 12; ++dx) ink += picture.pixel(middle.toPoint() + QPoint(dx, 0)) != back;
      QVERIFY2(ink > 0, "no bubble drawn there");
      const QPoint at = (middle / ratio).toPoint();
      QTest::mouseMove(box, at);
      QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, at);
      QCOMPARE(ws.current.CurrentRecord.mid(25, 1), QString(answer));
    }
  }
};

int main(int argc, char** argv) {
  if (argc > 2 && QByteArray(argv[1]) == "--scale") {
    qputenv("QT_SCALE_FACTOR", argv[2]);
    // A screen that holds the designed window at scale 2 (800 x 600 at 1),
    // so the pictures are drawn at the screen's ratio alone.
    QTemporaryDir dir;
    if (!TestWindow::useOffscreenScreen(dir, 1600, 1200)) return 2;
    QApplication app(argc, argv);
    HiDpiTest test;
    QStringList args{QString::fromLocal8Bit(argv[0])};
    for (int i = 3; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return QTest::qExec(&test, args);
  }
  int failed = 0;
  for (const char* scale : {"2", "1.5"}) {
    std::fprintf(stdout, "--- QT_SCALE_FACTOR=%s\n", scale);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      char* args[] = {argv[0], const_cast<char*>("--scale"), const_cast<char*>(scale), nullptr};
      execv("/proc/self/exe", args);
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ++failed;
  }
  return failed;
}

#include "hidpi_qtest.moc"
