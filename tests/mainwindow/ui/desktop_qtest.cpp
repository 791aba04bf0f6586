// The main window on a Linux desktop: the reject file shown in the program's
// own text window with no desktop helper, save dialogs that add the
// extension, the keyboard (focus, Tab order, page keys, shortcuts shown in
// the menus), sheet lists that show whole numbers in the font in use, a flag
// box clear of them that shows its focus, "All Graph" only where it works,
// file dialog columns that fit, and a session logout that asks "Save First ?".

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "app/composition.h"
#include "common/currentfolder.h"
#include "mainwindow/ui/sheetviewwidgets.h"
#include "support/fakes.h"
#include "support/ui/scenariorunner.h"

class DesktopTest : public QObject {
  Q_OBJECT

 private:
  struct Window {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    RecordingShell desktop;
    FixedClock clock;
    std::unique_ptr<QtSettingsStore> settings;
    std::unique_ptr<MainShell> shell;
    QString work;

    template <typename T>
    T* find(const QString& name) const {
      T* w = shell->findChild<T*>(name);
      if (!w) qWarning("no control %s", qPrintable(name));
      return w;
    }
  };

  // The main window started on a DAT file made of `lines` (or the bytes of
  // `file`), with the recording desktop or, when `realDesktop`, the Qt one.
  std::unique_ptr<Window> open(const QStringList& lines, bool realDesktop = false, const QString& file = {},
                               const std::function<void(ScriptedPrompter&)>& script = {}) {
    auto w = std::make_unique<Window>();
    w->work = w->dir.filePath("work");
    const QString temp = w->dir.filePath("temp");
    QDir().mkpath(w->work);
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));
    // Sheets an ended session keeps go to the window's own data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(w->dir.filePath("data")));
    QDir::setCurrent(w->work);
    followWorkingFolder();
    const QString path = w->work + "/exam.dat";
    if (!file.isEmpty()) {
      QFile::copy(file, path);
    } else {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      for (const QString& l : lines) f.write(l.toLatin1() + "\r\n");
    }
    if (script) script(w->prompter);
    w->settings = std::make_unique<QtSettingsStore>(w->dir.filePath("settings"));
    Ports ports{&w->prompter, w->settings.get(), realDesktop ? nullptr : &w->desktop, &w->clock, nullptr};
    w->shell = std::make_unique<MainShell>(programComposition(), ports, path, w->work);
    w->shell->start();
    QCoreApplication::processEvents();
    return w;
  }

  std::unique_ptr<Window> openSixSheets(const QString& firstNumber = "111111111") {
    QStringList lines{"999999999|   :   * [0000]ABCDEABCDE"};
    for (int i = 1; i <= 6; ++i)
      lines << QString("%1|001:000* [%2]ABCDEABCDE")
                   .arg(i == 1 ? firstNumber : QString(9, QChar(u'0' + i)))
                   .arg(i, 4, 10, QChar(u'0'));
    return open(lines);
  }

  // Types `name` into the next file dialog, picks filter `filterIndex` as a
  // user would, and accepts; the dialog's detail columns are kept.
  void answerNextFileDialog(const QString& name, int filterIndex) {
    QTimer::singleShot(0, this, [this, name, filterIndex] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      columnsFit = true;
      if (auto* tree = dialog->findChild<QTreeView*>("treeView")) {
        QHeaderView* header = tree->header();
        for (int c = 1; c <= 3 && c < header->count(); ++c) {
          const QString title = tree->model()->headerData(c, Qt::Horizontal).toString();
          if (header->sectionSize(c) < QFontMetrics(header->font()).horizontalAdvance(title) + 8)
            columnsFit = false;
        }
        const QString date =
            QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
        if (header->count() > 3 &&
            header->sectionSize(3) < QFontMetrics(tree->font()).horizontalAdvance(date))
          columnsFit = false;
      }
      if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"); types && filterIndex > 0) {
        types->setCurrentIndex(filterIndex);
        emit types->activated(filterIndex);
      }
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      edit->setText(name);
      QTest::keyClick(edit, Qt::Key_Return);
    });
  }

  bool columnsFit = false;

 private slots:
  void initTestCase() { QVERIFY(qgetenv("QT_QPA_PLATFORM") == "offscreen"); }

  void rejectFileShowsInTheProgramsOwnWindow() {
    // No desktop helper at all: nothing can be started from PATH.
    QTemporaryDir emptyBin;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    auto w = open({}, true, QStringLiteral(VT_FIXTURES "/../../scenarios/load_rejects.dat"),
                  [](ScriptedPrompter& p) { p.answer(vbYes); });
    qputenv("PATH", oldPath);
    QVERIFY(w->prompter.messages.last().endsWith("View These Now?"));

    QDialog* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "TextViewer" && top->isVisible()) viewer = qobject_cast<QDialog*>(top);
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QString("vantx001.err"));
    auto* text = viewer->findChild<QPlainTextEdit*>("TextViewerText");
    QVERIFY(text->isReadOnly());
    QVERIFY(QFontInfo(text->font()).fixedPitch());
    QFile reject(w->work + "/vantx001.err");
    QVERIFY(reject.open(QIODevice::ReadOnly));
    QCOMPARE(text->toPlainText(), QString::fromLatin1(reject.readAll()).replace("\r\n", "\n"));
    QPointer<QDialog> gone = viewer;
    QTest::keyClick(viewer, Qt::Key_Escape);
    QTRY_VERIFY(!gone);

    // The Close button closes it too; a file that cannot be read shows nothing.
    QPointer<QWidget> again = showTextWindow(w->work + "/vantx001.err", w->shell.get());
    QVERIFY(again);
    const auto buttons = again->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    buttons[0]->click();
    QTRY_VERIFY(!again);
    QVERIFY(!showTextWindow(w->work + "/missing.err", w->shell.get()));
  }

  void saveDialogsAddTheSelectedFiltersExtension() {
    QTemporaryDir dir;
    QWidget parent;
    QtPrompter p(&parent);
    struct Case {
      QString filter, typed;
      int filterIndex;
      QString saved;
    } cases[] = {
        {"(*.opt)|*.opt|(*.*)|*.*", "myopts", 0, "myopts.opt"},
        {"(*.dat)|*.dat|(*.*)|*.*", "saved_copy", 0, "saved_copy.dat"},
        {"(*.dpc)|*.dpc|(*.*)|*.*", "grades", 0, "grades.dpc"},
        {"(*.dat)|*.dat|(*.*)|*.*", "notes.txt", 0, "notes.txt"},
        {"(*.dat)|*.dat|(*.*)|*.*", "plain", 1, "plain"},
    };
    for (const Case& c : cases) {
      FileDialogRequest req;
      req.startFolder = dir.path();
      req.filter = c.filter;
      answerNextFileDialog(c.typed, c.filterIndex);
      const auto chosen = p.saveFile(req);
      QVERIFY2(chosen, qPrintable(c.typed));
      QCOMPARE(QFileInfo(*chosen).fileName(), c.saved);
      QVERIFY2(columnsFit, "a detail column is narrower than its text");
    }
  }

  // With a file listed, the detail view's Size, Type and Date columns show
  // their heads and every entry whole, and all of them stand in view.
  void fileDialogColumnsShowWholeInView() {
    QTemporaryDir dir;
    QFile dat(dir.filePath("exam.dat"));
    QVERIFY(dat.open(QIODevice::WriteOnly));
    dat.write("999999999|   :   * [0000]ABCDE\r\n");
    dat.close();
    QWidget parent;
    QtPrompter p(&parent);
    FileDialogRequest req;
    req.startFolder = dir.path();
    req.filter = "(*.dat)|*.dat|(*.*)|*.*";
    QString problem = "no dialog";
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* tree = dialog->findChild<QTreeView*>("treeView");
      auto* model = tree ? tree->model() : nullptr;
      QTRY_VERIFY(model && model->rowCount(tree->rootIndex()) > 0);
      QTest::qWait(50);
      problem.clear();
      QHeaderView* header = tree->header();
      for (int c = 1; c <= 3 && c < header->count(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        int want = QFontMetrics(header->font()).horizontalAdvance(title) + 8;
        for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
          want = std::max(
              want, QFontMetrics(tree->font())
                            .horizontalAdvance(model->index(r, c, tree->rootIndex()).data().toString()) +
                        4);
        const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
        if (header->sectionSize(c) < want)
          problem += QString("%1 cut (%2 of %3 px); ").arg(title).arg(header->sectionSize(c)).arg(want);
        if (right > tree->viewport()->width())
          problem +=
              QString("%1 out of view (%2 > %3); ").arg(title).arg(right).arg(tree->viewport()->width());
      }
      dialog->reject();
    });
    QVERIFY(!p.openFile(req));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  void keyboardReachesTheSheetControlsInScreenOrder() {
    auto w = openSixSheets();
    w->shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->shell.get()));
    // The Student # list has the keyboard after the load.
    QTRY_COMPARE(QApplication::focusWidget(), w->find<QWidget>("Combo1_0"));
    // The drawn sheet comes last, after Flip Page.
    const QStringList order{"Combo1_1",   "Label17",  "Command2_1", "Command2_0",
                            "Command2_2", "Command1", "Picture1_0", "Combo1_0"};
    for (const QString& name : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }

    // PageDown and PageUp browse from a button and from the flag box.
    ExamWorkspace& ws = w->shell->workspace();
    auto* forward = w->find<QPushButton>("Command2_0");
    forward->setFocus();
    QTest::keyClick(forward, Qt::Key_PageDown);
    QCOMPARE(ws.sheets.Combo1[0].index, 1);
    auto* flag = w->find<QLabel>("Label17");
    flag->setFocus();
    QTest::keyClick(flag, Qt::Key_PageDown);
    QTest::keyClick(flag, Qt::Key_PageDown);
    QTest::keyClick(flag, Qt::Key_PageUp);
    QCOMPARE(ws.sheets.Combo1[0].index, 2);
    // Space on the flag box flags the sheet, as a click does.
    QCOMPARE(ws.sheets.SheetFlags[2], 0);
    QTest::keyClick(flag, Qt::Key_Space);
    QCOMPARE(ws.sheets.SheetFlags[2], 1);

    // F1 and F2 stand beside their items and still work from anywhere.
    QCOMPARE(w->shell->menuItem("HelpMenu")->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(w->shell->menuItem("mnuFlagUnFlag_1")->shortcut(), QKeySequence(Qt::Key_F2));
    QCOMPARE(w->shell->menuItem("FindStudent_2")->shortcut(), QKeySequence(Qt::Key_F3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QCOMPARE(ws.sheets.SheetFlags[2], 0);
    QVERIFY(QDir(w->work).mkpath("help"));
    QFile help(w->work + "/help/index.html");
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(w->desktop.opened, QStringList{w->work + "/help/index.html"});
  }

  // While the menu bar holds the keyboard, F2 and F1 still work (one
  // binding each); Escape there gives the keyboard back to the sheet list,
  // where PageDown browses.
  void keysWorkWhileTheMenuBarHasTheKeyboard() {
    auto w = openSixSheets();
    ExamWorkspace& ws = w->shell->workspace();
    w->shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->shell.get()));
    QTRY_COMPARE(QApplication::focusWidget(), w->find<QWidget>("Combo1_0"));
    QMenuBar* bar = w->shell->menuBar();
    bar->setFocus(Qt::MenuBarFocusReason);
    QTest::keyClick(bar, Qt::Key_F2);
    QCOMPARE(ws.sheets.SheetFlags[0], 1);
    w->prompter.messages.clear();
    QTest::keyClick(bar, Qt::Key_F1);
    QCOMPARE(w->prompter.messages.size(), 1);  // no help file here: "File Not Found"
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), w->find<QWidget>("Combo1_0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    QCOMPARE(ws.sheets.Combo1[0].index, 1);
  }

  void sheetListsShowWholeNumbersInTheFontInUse() {
    auto w = openSixSheets("BL?000007");
    for (int i = 0; i < 2; ++i) {
      auto* box = w->find<QComboBox>(QString("Combo1_%1").arg(i));
      QStyleOptionComboBox opt;
      opt.initFrom(box);
      const QRect field =
          box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
      const QString widest = i == 0 ? "BL?000007" : "0001";
      QVERIFY2(field.width() >= QFontMetrics(box->font()).horizontalAdvance(widest),
               qPrintable(QString("%1: %2 px for %3 px")
                              .arg(box->objectName())
                              .arg(field.width())
                              .arg(QFontMetrics(box->font()).horizontalAdvance(widest))));
      QVERIFY(box->width() >= (i == 0 ? 77 : 50));  // never below the designed width
    }
  }

  // The flag box keeps clear of the serial list, which the font in use may
  // have widened, and shows a focus mark while it has the keyboard.
  void flagBoxStandsClearAndShowsItsFocus() {
    auto w = openSixSheets();
    auto* serial = w->find<QComboBox>("Combo1_1");
    auto* flag = w->find<QLabel>("Label17");
    QVERIFY2(flag->geometry().left() > serial->geometry().right() + 2,
             qPrintable(QString("list ends at %1, box starts at %2")
                            .arg(serial->geometry().right())
                            .arg(flag->geometry().left())));
    w->shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->shell.get()));
    serial->setFocus();
    const QImage plain = flag->grab().toImage();
    flag->setFocus();
    QVERIFY(flag->hasFocus());
    QVERIFY(flag->grab().toImage() != plain);
  }

  // "All Graph" draws an all-students run only: it is disabled after a
  // two-student run and usable after an all-students run.
  void allGraphOnlyAfterAnAllStudentsRun() {
    QTemporaryDir dir;
    const QString work = dir.filePath("work"), temp = dir.filePath("temp");
    QVERIFY(QDir().mkpath(work) && QDir().mkpath(temp));
    QVERIFY(QFile::copy(QStringLiteral(VT_FIXTURES "/../../scenarios/match_std.dat"), work + "/a.dat"));
    const QString scenario = dir.filePath("road.scn");
    QFile scn(scenario);
    QVERIFY(scn.open(QIODevice::WriteOnly));
    scn.write(
        "start a.dat\n"
        "input 500000129\n"
        "input 500000136\n"
        "menu Tools > Cheating Analysis > Match Analysis (two students)\n"
        "dump Command5\n"
        "menu Tools > Cheating Analysis > Match Analysis (all students)\n"
        "dump Command5\n");
    scn.close();
    QStringList dumps;
    QString error;
    {
      ScenarioRunner runner(scenario, work, temp, [&](const QString& l) {
        if (l.startsWith("DUMP Command5")) dumps << l.section(' ', -4, -4);
      });
      QCOMPARE(runner.run(error), 0);
    }
    QCOMPARE(dumps, (QStringList{"enabled=0", "enabled=1"}));
  }

  void sessionLogoutAsksSaveFirst() {
    auto w = openSixSheets();
    ExamWorkspace& ws = w->shell->workspace();
    ws.common.DatModified = true;
    w->prompter.messages.clear();
    w->prompter.answer(vbCancel);
    QVERIFY(!w->shell->commitSessionData());
    QCOMPARE(w->prompter.messages.size(), 1);
    QVERIFY(w->prompter.messages[0].contains("Save First ?"));
    QVERIFY(!ws.current.WorkFilePath.isEmpty());
    w->prompter.answer(vbNo);
    QVERIFY(w->shell->commitSessionData());
    QVERIFY(ws.current.WorkFilePath.isEmpty());
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_qtest.moc"
