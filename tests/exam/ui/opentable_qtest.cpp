// An option table left open (OK not clicked) on the real main window: every
// menu road that saves, re-lays, prints, exports, mails or switches the view
// runs the table's OK first; when OK refuses the table, the command stops
// and nothing reaches a file. The grid's entry box replaces a cell's text
// when the user types, and the table is used from the keyboard alone.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/composition.h"
#include "common/currentfolder.h"
#include "support/fakes.h"

namespace {

QString record(const QString& head, const QString& answers) {
  return (head + answers).leftJustified(205, u' ');
}

}  // namespace

class OpenTableTest : public QObject {
  Q_OBJECT

  struct Window {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    RecordingShell desktop;
    FixedClock clock;
    std::unique_ptr<QtSettingsStore> settings;
    std::unique_ptr<MainShell> shell;
    QString path;
    QByteArray original;

    ExamWorkspace& ws() { return shell->workspace(); }
    void choose(const QString& item) {
      QAction* a = shell->menuItem(item);
      QVERIFY2(a, qPrintable(item));
      QVERIFY2(a->isEnabled(), qPrintable(item));
      a->trigger();
      QCoreApplication::processEvents();
    }
    QLineEdit* box() { return shell->findChild<QLineEdit*>(QStringLiteral("Text1")); }
    QPushButton* ok() { return shell->findChild<QPushButton*>(QStringLiteral("Command3")); }
    // A key on whatever has the keyboard.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      QTest::keyClick(focus, k, mods);
    }
    QString focusName() const {
      return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    void type(const QString& text) {
      QLineEdit* b = box();
      QVERIFY(b && b->isVisible());
      QTest::keyClicks(b, text);
    }
    QByteArray fileBytes() {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
  };

  // Key ABCDE; three sheets, the second wrong on question 5.
  std::unique_ptr<Window> open() {
    auto w = std::make_unique<Window>();
    const QString work = w->dir.filePath("work"), temp = w->dir.filePath("temp");
    QDir().mkpath(work);
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));
    QDir::setCurrent(work);
    followWorkingFolder();
    w->path = work + "/exam.dat";
    QFile f(w->path);
    f.open(QIODevice::WriteOnly);
    for (const QString& l :
         {record("999999999|   :   * [0000]", "ABCDE"), record("100000001|001:000* [0001]", "ABCDE"),
          record("100000002|001:000* [0002]", "ABCDA"), record("100000003|001:000* [0003]", "EBCDA")})
      f.write(l.toLatin1() + "\r\n");
    f.close();
    w->original = w->fileBytes();
    w->settings = std::make_unique<QtSettingsStore>(w->dir.filePath("settings"));
    Ports ports{&w->prompter, w->settings.get(), &w->desktop, &w->clock, nullptr};
    w->shell = std::make_unique<MainShell>(programComposition(), ports, w->path, work);
    w->shell->start();
    QCoreApplication::processEvents();
    w->shell->activateWindow();
    if (!QTest::qWaitForWindowActive(w->shell.get())) qWarning("the window is not active");
    // The printer dialog is cancelled: a print road ends there.
    ExamWorkspace& ws = w->ws();
    ws.hooks.ShowForm3 = [] { return false; };
    w->prompter.transcript.clear();
    w->prompter.messages.clear();
    return w;
  }

  static void roads() {
    QTest::addColumn<QString>("item");
    for (const char* item :
         {"SaveDATfile_1", "SaveDATfile_2", "SaveDATfile_3", "mnuCopyPCode_1", "mnuPasteQCode_1",
          "mnuClearQuestionMappings_2", "mnuClearChoiceMappings_1", "PrintStatReports_1", "PrintReports_2",
          "PrintReports_3", "CSVexportimport_1", "SaveCSVGIA", "mnuSaveGRVDPCfile_1", "SendMail_1",
          "SendMail_2", "views_1", "views_2"})
      QTest::newRow(item) << QString::fromLatin1(item);
  }

 private slots:
  void initTestCase() { QVERIFY(qgetenv("QT_QPA_PLATFORM") == "offscreen"); }

  void everyRoadRunsTheTablesOkFirst_data() { roads(); }
  void everyRoadRunsTheTablesOkFirst() {
    QFETCH(QString, item);
    auto w = open();
    w->choose("Weights_2");
    w->type("2");
    QCOMPARE(w->ws().options.CustomWeightValues[1], 2.0f);
    QCOMPARE(w->ws().options.MarkWeights[1], 1.0f);
    w->choose(item);
    // OK ran before the command: the weight counts and the rest were reset.
    QVERIFY(!w->prompter.messages.isEmpty());
    QCOMPARE(w->prompter.messages.first(),
             QStringLiteral("Warning 4 questions with zero weight reset to 1.0"));
    QCOMPARE(w->ws().options.MarkWeights[1], 2.0f);
    QCOMPARE(w->ws().options.MarkWeights[2], 1.0f);
    QVERIFY(w->ws().common.GridMode != QLatin1String("weights"));
    QVERIFY(w->ws().menus[QStringLiteral("OptionsMenu")].enabled || w->ws().grid.Frame3.visible);
  }

  void aRefusedTableStopsTheCommand_data() { roads(); }
  void aRefusedTableStopsTheCommand() {
    QFETCH(QString, item);
    auto w = open();
    w->choose("Mapping_2");
    w->type("1");
    w->choose(item);
    // OK's verdict is all that happened: no dialog, no file, no other message.
    QCOMPARE(w->prompter.transcript.size(), 1);
    QVERIFY(w->prompter.messages.first().startsWith("Exam Code 111 is not mapped correctly"));
    QVERIFY(!w->ws().grid.Frame3.visible);
    QVERIFY(w->ws().menus[QStringLiteral("Mapping_1")].checked);
    QVERIFY(!w->ws().menus[QStringLiteral("Mapping_2")].checked);
    QCOMPARE(w->fileBytes(), w->original);
    QCOMPARE(w->desktop.opened.size(), 0);
  }

  // The box lands on a cell with its whole text selected, so a typed weight
  // replaces the old one (" 1" and 3 gave 31); Ctrl+A selects all again.
  void typingReplacesTheCellsText() {
    auto w = open();
    w->choose("Weights_2");
    w->type("1");
    QPushButton* ok = w->shell->findChild<QPushButton*>(QStringLiteral("Command3"));
    QVERIFY(ok);
    ok->click();
    w->choose("Weights_2");
    QCOMPARE(w->box()->text(), QStringLiteral(" 1"));
    w->type("3");
    QCOMPARE(w->ws().options.CustomWeightValues[1], 3.0f);
    QTest::keyClick(w->box(), Qt::Key_Down);
    w->type("2.5");
    QCOMPARE(w->ws().options.CustomWeightValues[2], 2.5f);
    QTest::keyClick(w->box(), Qt::Key_A, Qt::ControlModifier);
    w->type("4");
    QCOMPARE(w->ws().options.CustomWeightValues[2], 4.0f);
    QCOMPARE(w->box()->text(), QStringLiteral("4"));
  }

  // Escape runs the table's OK road, from the box or from OK itself: a
  // good table is committed, a bad one refused with its message.
  void escapeRunsTheTablesOk_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("fromOk");
    QTest::addColumn<QString>("message");
    const QString weights = "Warning 4 questions with zero weight reset to 1.0";
    QTest::newRow("weights, box") << "Weights_2" << false << weights;
    QTest::newRow("weights, OK") << "Weights_2" << true << weights;
    QTest::newRow("refused map, box") << "Mapping_2" << false << "Exam Code 111 is not mapped correctly";
  }
  void escapeRunsTheTablesOk() {
    QFETCH(QString, table);
    QFETCH(bool, fromOk);
    QFETCH(QString, message);
    auto w = open();
    w->choose(table);
    w->type(table == "Weights_2" ? "2" : "1");
    if (fromOk) w->ok()->setFocus();
    w->key(Qt::Key_Escape);
    QVERIFY(!w->ws().grid.Frame3.visible);
    QVERIFY(w->ws().menus[QStringLiteral("OptionsMenu")].enabled);
    QVERIFY(!w->prompter.messages.isEmpty());
    QVERIFY2(w->prompter.messages.first().startsWith(message), qPrintable(w->prompter.messages.first()));
    if (table == "Weights_2") QCOMPARE(w->ws().options.MarkWeights[1], 2.0f);
  }

  // Tab that the table does not take goes to OK and back, never to the
  // window's controls behind the frame; Enter on the last question goes to
  // OK, and Enter there is OK.
  void tabAndEnterStayInTheTable() {
    auto w = open();
    w->choose("Weights_2");
    QCOMPARE(w->focusName(), QString("Text1"));
    w->key(Qt::Key_Tab);
    QCOMPARE(w->focusName(), QString("Command3"));
    w->key(Qt::Key_Tab);
    QCOMPARE(w->focusName(), QString("Text1"));
    w->key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(w->focusName(), QString("Command3"));
    w->key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(w->focusName(), QString("Text1"));

    const int n = w->ws().grid.VScroll1.max;
    QVERIFY(n > 1);
    for (int q = 1; q < n; ++q) w->key(Qt::Key_Return);
    QCOMPARE(w->ws().grid.VScroll1.value, n);
    QCOMPARE(w->focusName(), QString("Text1"));
    w->key(Qt::Key_Return);
    QCOMPARE(w->focusName(), QString("Command3"));
    QVERIFY(w->ws().grid.Frame3.visible);
    w->key(Qt::Key_Return);
    QVERIFY(!w->ws().grid.Frame3.visible);
  }

  // Right and Left move between the columns of a table that has several,
  // from a fresh cell or from the edge of the text; within the text they
  // move the caret, and a one-column table keeps them for the caret.
  void sideKeysMoveBetweenColumns() {
    auto w = open();
    w->choose("Alternates_2");
    const GridModel& m = w->ws().grid.Grid1;
    QCOMPARE(m.col, 2);
    w->key(Qt::Key_Right);
    QCOMPARE(m.col, 3);
    w->type("B");
    const int caret = w->box()->cursorPosition();
    QVERIFY(caret > 0);
    w->key(Qt::Key_Left);  // the caret moves within the text
    QCOMPARE(m.col, 3);
    QCOMPARE(w->box()->cursorPosition(), caret - 1);
    w->key(Qt::Key_Home);
    w->key(Qt::Key_Left);
    QCOMPARE(m.col, 2);
    w->key(Qt::Key_Left);  // the fixed answer column is never entered
    QCOMPARE(m.col, 2);
    for (int i = 0; i < 6; ++i) w->key(Qt::Key_Right);
    QCOMPARE(m.col, m.cols - 1);
    QCOMPARE(w->focusName(), QString("Text1"));
    w->key(Qt::Key_Escape);
    w->prompter.messages.clear();

    w->choose("Weights_2");
    w->key(Qt::Key_Right);
    w->key(Qt::Key_Left);
    QCOMPARE(w->ws().grid.Grid1.col, 1);
    QVERIFY(w->ws().grid.Frame3.visible);
  }

  // The preview's headings show whole in a font wider than the designed one.
  void previewHeadingsFitTheirColumns() {
    auto w = open();
    auto* grid = w->shell->findChild<QTableView*>(QStringLiteral("Grid1"));
    QVERIFY(grid);
    QFont wide = grid->font();
    wide.setPointSizeF(wide.pointSizeF() * 2);
    grid->setFont(wide);
    w->choose("DisplayOptions");
    const QFontMetrics fm(grid->font());
    int checked = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
      const QString heading = grid->model()->index(0, c).data().toString();
      if (heading.isEmpty() || grid->isColumnHidden(c) || grid->columnWidth(c) == 0) continue;
      QVERIFY2(grid->columnWidth(c) >= fm.horizontalAdvance(heading), qPrintable(heading));
      ++checked;
    }
    QVERIFY(checked > 3);
  }

  // Closing the window with a refused table open keeps it open; the next
  // close asks to save first as usual.
  void closingConfirmsTheTableFirst() {
    auto w = open();
    w->choose("Mapping_2");
    w->type("1");
    QVERIFY(!w->shell->close());
    QCOMPARE(w->prompter.transcript.size(), 1);
    QCOMPARE(w->fileBytes(), w->original);
  }
};

QTEST_MAIN(OpenTableTest)
#include "opentable_qtest.moc"
