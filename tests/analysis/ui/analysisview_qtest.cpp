// The Exam Analysis view's controls on the real main window, with a class of
// 60 Standard and one of 40 Extended sheets: which controls each of the five
// analyses shows, clicks on the graphs, the grid and the student list, the
// choice pages of the Extended format and the layout after a resize.
// Pictures of the whole window for every analysis in both formats are saved
// under VT_OUTPUT.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

#include "app/composition.h"
#include "common/currentfolder.h"
#include "exam/answerkeys.h"
#include "exam/marking.h"
#include "exam/optionsmenu.h"
#include "mainwindow/ui/picturebox.h"
#include "mainwindow/views.h"
#include "support/fakes.h"
#include "support/ui/testwindow.h"

class AnalysisViewTest : public QObject {
  Q_OBJECT

 private:
  struct Window {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    RecordingShell desktop;
    FixedClock clock;
    std::unique_ptr<QtSettingsStore> settings;
    std::unique_ptr<MainShell> shell;

    ExamWorkspace& ws() { return shell->workspace(); }
    template <typename T = QWidget>
    T* find(const QString& name) const {
      T* w = shell->findChild<T*>(name);
      if (!w) qWarning("no control %s", qPrintable(name));
      return w;
    }
    bool shown(const QString& name) const { return find(name)->isVisible(); }
  };

  // The window started on a fixture class and switched to Exam Analysis.
  std::unique_ptr<Window> openAnalysis(const QString& fixture) {
    auto w = std::make_unique<Window>();
    const QString work = w->dir.filePath("work"), temp = w->dir.filePath("temp");
    QDir().mkpath(work);
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));
    QDir::setCurrent(work);
    followWorkingFolder();
    const QString path = work + "/" + fixture;
    if (!QFile::copy(QString(VT_FIXTURES) + "/" + fixture, path))
      qWarning("cannot copy %s", qPrintable(fixture));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    w->settings = std::make_unique<QtSettingsStore>(w->dir.filePath("settings"));
    Ports ports{&w->prompter, w->settings.get(), &w->desktop, &w->clock, nullptr};
    w->shell = std::make_unique<MainShell>(programComposition(), ports, path, work);
    w->shell->start();
    QCoreApplication::processEvents();
    w->shell->menuItem("views_1")->trigger();
    QCoreApplication::processEvents();
    return w;
  }

  static void click(QWidget* w, QPoint pos = QPoint(-1, -1)) {
    if (pos.x() < 0) pos = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, pos);
  }

  // Moves over and clicks a question graph at question q's x.
  static void clickQuestion(Window& w, int picture, int q) {
    const AnalysisState& a = w.ws().analysis;
    const double x = q * a.ItemGraphStep + a.ItemGraphX0;
    auto* box = w.find<PictureBox>(QString("Picture2_%1").arg(picture));
    const QPoint pos(int(std::lround(x / 15.0)), box->height() / 2);
    QTest::mouseMove(box, pos);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, pos);
  }

  static void clickCell(QTableWidget* grid, int row, int col) {
    grid->scrollToItem(grid->item(row, col));
    click(grid->viewport(), grid->visualItemRect(grid->item(row, col)).center());
  }

  static bool drewText(PictureBox* box, const QString& text) {
    for (const DrawnText& t : box->drawnTexts())
      if (t.text == text) return true;
    return false;
  }

 private slots:
  void initTestCase() {
    QVERIFY(qgetenv("QT_QPA_PLATFORM") == "offscreen");
    // Places and pictures in the font the window was designed for.
    TestWindow::useDesignFont();
  }

  void eachAnalysisShowsItsControls_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("questions");
    QTest::newRow("standard") << "class_standard.dat" << 40;
    QTest::newRow("extended") << "class_extended.dat" << 16;
  }

  void eachAnalysisShowsItsControls() {
    QFETCH(QString, fixture);
    QFETCH(int, questions);
    const bool extended = fixture.contains("extended");
    auto w = openAnalysis(fixture);
    QVERIFY(w->shown("Frame2"));
    QVERIFY(w->shown("Frame5"));
    QVERIFY(!w->shown("Frame4"));  // exam mapping is off
    QVERIFY(!w->shown("Combo2"));  // so is the section range
    QVERIFY(!w->shown("Label15"));

    // What each analysis shows, in the order Picture2(0..7), List1..4,
    // Label4(0..6), Grid2.
    const char* shows[5] = {
        "11110000"
        "1000"
        "0000000"
        "0",
        "00001000"
        "0100"
        "1100000"
        "0",
        "00000100"
        "0000"
        "0010000"
        "1",
        "00000010"
        "0010"
        "0001100"
        "0",
        "00000001"
        "0001"
        "0000011"
        "0"};
    for (int i = 0; i < 5; ++i) {
      click(w->find(QString("Option2_%1").arg(i)));
      QCoreApplication::processEvents();
      QVERIFY(w->find<QRadioButton>(QString("Option2_%1").arg(i))->isChecked());
      QStringList names;
      for (int k = 0; k < 8; ++k) names << QString("Picture2_%1").arg(k);
      for (int k = 1; k <= 4; ++k) names << QString("List%1").arg(k);
      for (int k = 0; k < 7; ++k) names << QString("Label4_%1").arg(k);
      names << "Grid2";
      for (int k = 0; k < names.size(); ++k)
        QVERIFY2(w->shown(names[k]) == (shows[i][k] == '1'),
                 qPrintable(QString("analysis %1: %2").arg(i).arg(names[k])));
      QCOMPARE(w->shown("HScroll1"), extended && (i == 1 || i == 3 || i == 4));

      QDir().mkpath(VT_OUTPUT);
      const QString file =
          QString("%1/analysis_%2_%3.png").arg(VT_OUTPUT, extended ? "extended" : "standard").arg(i);
      QVERIFY2(w->shell->grab().save(file, "PNG"), qPrintable(file));
    }
    QCOMPARE(w->find<QListWidget>("List1")->count(), extended ? 40 : 60);
    QCOMPARE(w->find<QListWidget>("List2")->count(), questions);
    QCOMPARE(w->find<QListWidget>("List3")->count(), questions);
    QCOMPARE(w->find<QListWidget>("List4")->count(), 2 * questions);
    QCOMPARE(w->find<QTableWidget>("Grid2")->rowCount(), questions + 1);
    QCOMPARE(w->find<QTableWidget>("Grid2")->item(0, questions)->text(), QString::number(questions));
  }

  void graphClicksSelectTheQuestion() {
    auto w = openAnalysis("class_standard.dat");
    click(w->find("Option2_1"));
    clickQuestion(*w, 4, 7);
    QCOMPARE(w->find<QListWidget>("List2")->currentRow(), 6);
    QVERIFY(w->ws().analysis.CursorOnGraph4);
    // Beyond the last question nothing changes.
    clickQuestion(*w, 4, 42);
    QCOMPARE(w->find<QListWidget>("List2")->currentRow(), 6);

    click(w->find("Option2_4"));
    clickQuestion(*w, 7, 5);
    QCOMPARE(w->find<QListWidget>("List4")->currentRow(), 8);
    // The second row of a question selects its first.
    auto* list4 = w->find<QListWidget>("List4");
    click(list4->viewport(), list4->visualItemRect(list4->item(3)).center());
    QCOMPARE(list4->currentRow(), 2);
    QCOMPARE(w->ws().analysis.CursorDiscQuestion, 1);

    click(w->find("Option2_2"));
    clickQuestion(*w, 5, 12);
    auto* grid = w->find<QTableWidget>("Grid2");
    QCOMPARE(grid->currentColumn(), 12);
    QCOMPARE(w->ws().analysis.Grid2.col, 12);
  }

  void gridCellRedrawsItsRow() {
    auto w = openAnalysis("class_standard.dat");
    click(w->find("Option2_2"));
    auto* grid = w->find<QTableWidget>("Grid2");
    auto* graph = w->find<PictureBox>("Picture2_5");
    QVERIFY(drewText(graph, "Question  1 Inter-item Correlations"));
    clickCell(grid, 3, 30);
    QCOMPARE(w->ws().analysis.Grid2.row, 3);
    QCOMPARE(w->ws().analysis.Grid2.col, 30);
    QVERIFY(drewText(graph, "Question  3 Inter-item Correlations"));
    QVERIFY(grid->viewport()->rect().intersects(grid->visualItemRect(grid->item(3, 30))));
    // The fixed row and column hold question numbers: no cell of the matrix.
    clickCell(grid, 0, 5);
    QCOMPARE(w->ws().analysis.Grid2.row, 3);
    QCOMPARE(w->ws().analysis.Grid2.col, 30);
    QCOMPARE(grid->currentRow(), 3);
    QCOMPARE(grid->currentColumn(), 30);
    // The keyboard moves the current cell as a click does.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(w->ws().analysis.Grid2.row, 4);
    QVERIFY(drewText(graph, "Question  4 Inter-item Correlations"));
  }

  void choicePagesOfTheExtendedFormat() {
    auto w = openAnalysis("class_extended.dat");
    click(w->find("Option2_3"));
    auto* scroll = w->find<QScrollBar>("HScroll1");
    QVERIFY(scroll->isVisible());
    scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(w->ws().analysis.ChoicePage, 2);
    QVERIFY(w->find<QLabel>("Label4_4")->text().endsWith("K    L    M    N    O  Blank"));
    // The other analyses take the new page when they are shown.
    click(w->find("Option2_1"));
    QVERIFY(w->find<QLabel>("Label4_1")->text().endsWith("K    L    M    N    O  Blank"));
    QCOMPARE(scroll->value(), 2);
  }

  void examCodeSelectorRestrictsTheClass() {
    auto w = openAnalysis("class_standard.dat");
    ExamWorkspace& ws = w->ws();
    QVERIFY(!w->shown("Frame4"));
    // Exam mapping on with the preset question map: every fifth sheet is on
    // code 111, the next on 222.
    w->shell->run([&ws] {
      ws.options.Mapping = 3;
      checkMenuGroup(ws, "Mapping", 3, 5);
      generatePresetMap(ws, "question");
      BuildAnskeys(ws, ws.options.PresetMap);
      CalcPerfect(ws);
      ws.common.StatsStale = true;
      views(ws, 1);
    });
    QVERIFY(w->shown("Frame4"));
    QVERIFY(w->find<QRadioButton>("Option1_0")->isChecked());
    QCOMPARE(w->find<QRadioButton>("Option1_2")->text(), QString("Code 111"));
    QCOMPARE(w->find<QListWidget>("List1")->count(), 60);
    click(w->find("Option1_2"));
    QCOMPARE(ws.subset.ExamCodeFilter, 111);
    QCOMPARE(w->find<QListWidget>("List1")->count(), 12);
    QVERIFY(w->find<QRadioButton>("Option1_2")->isChecked());
    QDir().mkpath(VT_OUTPUT);
    QVERIFY(w->shell->grab().save(QString(VT_OUTPUT) + "/analysis_standard_codes_0.png", "PNG"));
    // Every re-mark comes back to the Descriptive view; the code stays.
    click(w->find("Option2_1"));
    click(w->find("Option1_3"));
    QVERIFY(w->find<QRadioButton>("Option2_0")->isChecked());
    QVERIFY(w->find("List1")->isVisible());
    QCOMPARE(w->find<QListWidget>("List1")->count(), 12);
    // Mapping off in the view: the selector goes and all codes count again.
    w->shell->run([&ws] { Mapping_Click(ws, 1); });
    QVERIFY(!w->shown("Frame4"));
    QVERIFY(w->find<QRadioButton>("Option1_0")->isChecked());
    QCOMPARE(w->find<QListWidget>("List1")->count(), 60);
  }

  void studentLineShowsTheSheet() {
    auto w = openAnalysis("class_standard.dat");
    auto* list = w->find<QListWidget>("List1");
    const QString number = list->item(4)->text().trimmed().left(9);
    click(list->viewport(), list->visualItemRect(list->item(4)).center());
    QVERIFY(w->ws().menus.checked("views_0"));
    QVERIFY(!w->shown("Frame2"));
    QVERIFY(!w->shown("Frame5"));
    QCOMPARE(w->find<QComboBox>("Combo1_0")->currentText().left(9), number);
  }

  void widerWindowSpreadsTheItemColumns() {
    auto w = openAnalysis("class_standard.dat");
    click(w->find("Option2_1"));
    auto* label = w->find<QLabel>("Label4_0");
    QVERIFY(label->text().startsWith("Ques Diff "));
    w->shell->resize(1000, 700);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Lists and headings are as wide as the frame less 200 twips.
    const int width = w->ws().main.geometry.SheetDrawWidth - 200;
    QCOMPARE(w->ws().analysis.Label4Width, width);
    QCOMPARE(w->find("List2")->width(), twipsToPixels(width));
    QVERIFY(width >= 10100);
    // Relisted for the new width during the layout: three blanks more
    // between the columns.
    QVERIFY2(label->text().startsWith("Ques    Diff "), qPrintable(label->text()));
    QVERIFY(w->find<QListWidget>("List2")->item(0)->text().startsWith("001    "));
    auto* graph = w->find<PictureBox>("Picture2_4");
    QCOMPARE(graph->canvas().widthPixels(), graph->width());
    QDir().mkpath(VT_OUTPUT);
    QVERIFY(w->shell->grab().save(QString(VT_OUTPUT) + "/analysis_standard_wide_1.png", "PNG"));
  }
};

QTEST_MAIN(AnalysisViewTest)
#include "analysisview_qtest.moc"
