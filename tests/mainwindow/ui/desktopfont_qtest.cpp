// The desktop's font reaches the sheet views: at a 16-point application font
// on a screen that holds the window, the lists, their headings, the flag
// box, the counter, the browse and flip buttons and the ANSWER KEY letters
// are in it, each as large as its caption needs (the layout factor scales
// the design by the font), none over another or over the sheet, all inside
// the window; and at 144 dpi the sheet's title keeps a blank before "of". A font resolution is
// read once as the application starts, so the 144-dpi run is a process of
// its own: this program starts itself for it.

#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "exam/answerkeys.h"
#include "exam/marking.h"
#include "exam/optionsmenu.h"
#include "mainwindow/ui/picturebox.h"
#include "mainwindow/ui/sheetviewwidgets.h"
#include "mainwindow/views.h"
#include "shell/qtports.h"
#include "support/ui/testwindow.h"

namespace {

std::unique_ptr<TestWindow> openClass() {
  QStringList lines{"999999999|   :   * [0000]ABCDEABCDE"};
  for (int i = 1; i <= 12; ++i)
    lines << QString("%1|001:000* [%2]ABCDEABCDE").arg(200000000 + i).arg(i, 4, 10, QChar(u'0'));
  auto w = TestWindow::open(lines);
  w->shell->resize(640, 460);
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
  return w;
}

const char* const kSheetControls[] = {"Label1",     "Combo1_0", "Label2",     "Combo1_1",   "Label17",
                                      "Command2_1", "Label5",   "Command2_0", "Command2_2", "Command1"};

}  // namespace

class DesktopFontTest : public QObject {
  Q_OBJECT

  // Every named control shown: in the font, as large as it needs, inside
  // the canvas, left of the sheet and over no other one.
  static void checkColumn(TestWindow& w, const QStringList& names, double points) {
    auto* sheet = w.find<PictureBox>("Picture1_0");
    QVERIFY(sheet && sheet->isVisible());
    QWidget* canvas = sheet->parentWidget();
    QList<QWidget*> shown;
    for (const QString& name : names) {
      auto* c = w.find<QWidget>(name);
      QVERIFY(c);
      if (!c->isVisible()) continue;
      shown << c;
      QCOMPARE(c->font().pointSizeF(), points);
      QSize need = c->sizeHint();
      // A button's caption: its lines' boxes (whose leading may go, as in
      // the designed font); the style's hint holds a smallest width of its
      // own that no caption needs.
      if (auto* b = qobject_cast<QPushButton*>(c))
        need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()) + QSize(2, -2);
      if (qobject_cast<QComboBox*>(c))
        QVERIFY2(c->height() >= need.height(),
                 qPrintable(QString("%1 %2 high needs %3").arg(name).arg(c->height()).arg(need.height())));
      else
        QVERIFY2(c->width() >= need.width() && c->height() >= need.height(),
                 qPrintable(QString("%1 %2x%3 needs %4x%5")
                                .arg(name)
                                .arg(c->width())
                                .arg(c->height())
                                .arg(need.width())
                                .arg(need.height())));
      // Over the sheet's blank margin at most (200 twips), never its drawing.
      QVERIFY2(c->geometry().right() < sheet->x() + 13, qPrintable(name + " reaches into the sheet"));
      QVERIFY2(canvas->rect().contains(c->geometry()), qPrintable(name + " is outside the window"));
    }
    for (int i = 0; i < shown.size(); ++i)
      for (int j = i + 1; j < shown.size(); ++j) {
        // The heading "Serial #   Flag" lies over its list by design, by
        // less than two pixels.
        const QRect both = shown[i]->geometry() & shown[j]->geometry();
        QVERIFY2(both.isEmpty() || both.height() <= 2,
                 qPrintable(shown[i]->objectName() + " overlaps " + shown[j]->objectName()));
      }
    // The whole sheet at its smallest drawing is in the window.
    QVERIFY2(sheet->geometry().right() < canvas->width(), "the sheet is cut at the right");
  }

 private slots:
  void controlsTakeTheDesktopFont() {
    if (qgetenv("QT_FONT_DPI") == "144") return;  // the run at 96 dpi checks this
    TestWindow::useDesignFont();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(16);
    QApplication::setFont(large);
    auto w = openClass();
    QStringList names;
    for (const char* n : kSheetControls) names << n;
    checkColumn(*w, names, 16);
    QVERIFY(w->find<QLabel>("Label17")->font().bold());

    w->find<QAction>("views_2")->trigger();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QStringList letters{"Command1"};
    for (int i = 0; i < 9; ++i) letters << QString("Label7_%1").arg(i);
    checkColumn(*w, letters, 16);
    w.reset();
    QApplication::setFont(before);
  }

  // The analysis view's selectors, the section list and its heading, and
  // the options table: in the font, every caption and cell whole.
  void analysisAndOptionTableTakeTheDesktopFont() {
    if (qgetenv("QT_FONT_DPI") == "144") return;
    TestWindow::useDesignFont();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(16);
    QApplication::setFont(large);
    auto w = openClass();
    ExamWorkspace& ws = w->shell->workspace();
    w->shell->run([&ws] {
      ws.options.Mapping = 3;
      checkMenuGroup(ws, "Mapping", 3, 5);
      generatePresetMap(ws, "question");
      BuildAnskeys(ws, ws.options.PresetMap);
      CalcPerfect(ws);
      ws.options.SectionCodes = 2;
      ws.common.StatsStale = true;
      views(ws, 1);
    });
    for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
    QWidget* canvas = w->find<QWidget>("Frame2")->parentWidget();
    auto inCanvas = [canvas](QWidget* c) { return QRect(c->mapTo(canvas, QPoint(0, 0)), c->size()); };
    auto fits = [](QWidget* c, QSize need, const char* what) {
      QVERIFY2(c->width() >= need.width() && c->height() >= need.height(),
               qPrintable(QString("%1 \"%2\" %3x%4 needs %5x%6")
                              .arg(c->objectName(), what)
                              .arg(c->width())
                              .arg(c->height())
                              .arg(need.width())
                              .arg(need.height())));
    };
    QStringList names{"Label15", "Combo2", "Label9", "Label10"};
    for (int i = 0; i <= 10; ++i) names << QString("Option1_%1").arg(i);
    for (int i = 0; i < 5; ++i) names << QString("Option2_%1").arg(i);
    for (const QString& name : names) {
      auto* c = w->find<QWidget>(name);
      QVERIFY(c);
      QVERIFY2(c->isVisible(), qPrintable(name + " is hidden"));
      QCOMPARE(c->font().pointSizeF(), 16.0);
      const QFontMetrics fm(c->font());
      if (auto* l = qobject_cast<QLabel*>(c)) {
        fits(c, fm.size(0, l->text()), qPrintable(l->text()));
      } else if (auto* b = qobject_cast<QRadioButton*>(c)) {
        // The caption starts right of the indicator and wraps at its words.
        constexpr int indent = 15;
        const QRect text =
            fm.boundingRect(QRect(0, 0, c->width() - indent, 10000), Qt::TextWordWrap, b->text());
        fits(c, text.size() + QSize(indent, 0), qPrintable(b->text()));
      } else {
        QVERIFY2(c->height() >= c->sizeHint().height(), qPrintable(name + " is too low"));
      }
      QVERIFY2(canvas->rect().contains(inCanvas(c)), qPrintable(name + " is outside the window"));
    }
    const QRect frame2 = inCanvas(w->find<QWidget>("Frame2"));
    // The statistics selector reaches 25 twips over the pictures' frame by
    // design, over its margin; the section heading's box reaches further,
    // its caption does not.
    for (const char* name : {"Frame4", "Frame5", "Combo2"})
      QVERIFY2((inCanvas(w->find<QWidget>(name)) & frame2).width() <= twipsToPixels(25) + 1,
               qPrintable(QString(name) + " is over Frame2"));
    auto* section = w->find<QLabel>("Label15");
    QVERIFY(inCanvas(section).left() + section->fontMetrics().horizontalAdvance(section->text()) <
            frame2.left());
    QVERIFY(!inCanvas(w->find<QWidget>("Frame4")).intersects(inCanvas(w->find<QWidget>("Frame5"))));

    for (const char* table : {"Weights_2", "Alternates_2"}) {
      QAction* a = w->shell->menuItem(table);
      QVERIFY2(a && a->isEnabled(), table);
      a->trigger();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      auto* grid = w->find<QTableView>("Grid1");
      QVERIFY2(grid->isVisible(), table);
      QCOMPARE(grid->font().pointSizeF(), 16.0);
      const QFontMetrics fm(grid->font());
      int cells = 0;
      for (int r = 0; r < grid->model()->rowCount(); ++r)
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
          const QRect cell = grid->visualRect(grid->model()->index(r, c));
          if (grid->isRowHidden(r) || grid->isColumnHidden(c) || !grid->viewport()->rect().intersects(cell))
            continue;
          const QString text = grid->model()->index(r, c).data().toString();
          const QSize need = fm.size(0, text);
          QVERIFY2(cell.width() >= need.width() + 2 && cell.height() >= need.height(),
                   qPrintable(QString("%1 cell %2,%3 \"%4\" %5x%6 needs %7x%8")
                                  .arg(table)
                                  .arg(r)
                                  .arg(c)
                                  .arg(text)
                                  .arg(cell.width())
                                  .arg(cell.height())
                                  .arg(need.width())
                                  .arg(need.height())));
          ++cells;
        }
      QVERIFY2(cells > 2, qPrintable(QString("%1 cells shown").arg(cells)));
      for (const char* name : {"Command3", "Label8"}) {
        auto* c = w->find<QWidget>(name);
        if (!c->isVisible()) continue;
        QCOMPARE(c->font().pointSizeF(), 16.0);
        const QString text = qobject_cast<QPushButton*>(c) ? qobject_cast<QPushButton*>(c)->text()
                                                           : qobject_cast<QLabel*>(c)->text();
        fits(c, QFontMetrics(c->font()).size(Qt::TextShowMnemonic, text), qPrintable(text));
      }
      w->find<QPushButton>("Command3")->click();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    w.reset();
    QApplication::setFont(before);
  }

  void titleKeepsItsBlankBeforeOf_data() {
    QTest::addColumn<int>("width");
    // The words move with the window's width, and with them the pixel
    // grid under the letters.
    for (int width : {640, 677, 703, 751, 800, 913})
      QTest::newRow(qPrintable(QString::number(width))) << width;
  }

  void titleKeepsItsBlankBeforeOf() {
    QFETCH(int, width);
    auto w = openClass();
    w->shell->resize(width, 500);
    for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
    auto* sheet = w->find<PictureBox>("Picture1_0");
    QVERIFY(sheet);
    const DrawnText* of = nullptr;
    for (const DrawnText& t : sheet->drawnTexts())
      if (t.text == "of") of = &t;
    QVERIFY(of);
    const QImage picture = sheet->picture();
    const double ratio = picture.devicePixelRatio();
    // Left of the word's place, over the height of the line: the columns
    // with nothing drawn before the ink of "UNIVERSITY".
    const int x = int(std::floor(of->x / 15.0 * ratio));
    const int top = int(std::ceil(of->y / 15.0 * ratio)), bottom = int((of->y + 13 * 20) / 15.0 * ratio);
    const QRgb back = picture.pixel(x, top);
    auto blankColumn = [&](int px) {
      for (int py = top; py <= bottom; ++py)
        if (picture.pixel(px, py) != back) return false;
      return true;
    };
    int blank = 0;
    while (x - blank - 1 >= 0 && blankColumn(x - blank - 1)) ++blank;
    // Letters of one word stand a pixel apart, or touch.
    QVERIFY2(blank >= 2 * ratio,
             qPrintable(QString("%1 blank columns before \"of\" at a ratio of %2").arg(blank).arg(ratio)));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--run") {
    // A screen that holds the window at a 16-point font, so the layout
    // factor is the font's alone.
    QTemporaryDir dir;
    if (!TestWindow::useOffscreenScreen(dir, 2560, 1600)) return 2;
    QApplication app(argc, argv);
    DesktopFontTest test;
    QStringList args{QString::fromLocal8Bit(argv[0])};
    for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return QTest::qExec(&test, args);
  }
  int failed = 0;
  for (const char* dpi : {"96", "144"}) {
    std::fprintf(stdout, "--- QT_FONT_DPI=%s\n", dpi);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      setenv("QT_FONT_DPI", dpi, 1);
      char* args[] = {argv[0], const_cast<char*>("--run"), nullptr};
      execv("/proc/self/exe", args);
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ++failed;
  }
  return failed;
}

#include "desktopfont_qtest.moc"
