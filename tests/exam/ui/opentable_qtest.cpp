// An option table left open (OK not clicked) on the real main window: every
// menu road that saves, re-lays, prints, exports, mails or switches the view
// runs the table's OK first; when OK refuses the table, the command stops
// and nothing reaches a file. The grid's entry box replaces a cell's text
// when the user types.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "shell/mainshell.h"
#include "support/fakes.h"

namespace {

QString record(const QString& head, const QString& answers) { return (head + answers).leftJustified(205, u' '); }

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
    w->path = work + "/exam.dat";
    QFile f(w->path);
    f.open(QIODevice::WriteOnly);
    for (const QString& l : {record("999999999|   :   * [0000]", "ABCDE"), record("100000001|001:000* [0001]", "ABCDE"),
                             record("100000002|001:000* [0002]", "ABCDA"), record("100000003|001:000* [0003]", "EBCDA")})
      f.write(l.toLatin1() + "\r\n");
    f.close();
    w->original = w->fileBytes();
    w->settings = std::make_unique<QtSettingsStore>(w->dir.filePath("settings"));
    Ports ports{&w->prompter, w->settings.get(), &w->desktop, &w->clock, nullptr};
    w->shell = std::make_unique<MainShell>(ports, w->path, work);
    w->shell->start();
    QCoreApplication::processEvents();
    // The printer dialog is cancelled: a print road ends there.
    ExamWorkspace& ws = w->ws();
    ws.hooks.ShowForm3 = [&ws] { ws.common.Tag = QStringLiteral("False"); };
    w->prompter.transcript.clear();
    w->prompter.messages.clear();
    return w;
  }

  static void roads() {
    QTest::addColumn<QString>("item");
    for (const char* item : {"SaveDATfile_1", "SaveDATfile_2", "SaveDATfile_3", "mnuCopyPCode_1", "mnuPasteQCode_1",
                             "mnuClearQuestionMappings_2", "mnuClearChoiceMappings_1", "PrintStatReports_1",
                             "PrintReports_2", "PrintReports_3", "CSVexportimport_1", "SaveCSVGIA",
                             "mnuSaveGRVDPCfile_1", "SendMail_1", "SendMail_2", "views_1", "views_2"})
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
    QCOMPARE(w->prompter.messages.first(), QStringLiteral("Warning 4 questions with zero weight reset to 1.0"));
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
