// What a screen reader meets on the main window, read through Qt's own
// accessibility interfaces: the keyboard cursor's bubble as the sheet's
// focused part, named by what it is, its state changed by Space; the flag
// box a check box; the sheet lists' entries; a short description of the
// sheet; the match frame's list and picture named. And the keyboard kept
// where the eye is: on the drawn sheet after an edit made from it, in a
// table or frame that covers the view (no key reaches what lies under it).

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "mainwindow/ui/picturebox.h"
#include "support/ui/testwindow.h"

namespace {

// Key ABCDE..., each student's answers one letter on.
std::unique_ptr<TestWindow> openClass() {
  auto answers = [](int shift) {
    QString a;
    for (int q = 0; q < 20; ++q) a += QChar(u'A' + (q + shift) % 5);
    return a;
  };
  QStringList lines{"999999999|   :   * [0000]" + answers(0)};
  for (int i = 1; i <= 5; ++i)
    lines << QString("%1|001:000* [%2]").arg(QString(9, QChar(u'0' + i))).arg(i, 4, 10, QChar(u'0')) +
                 answers(i == 1 ? 0 : i);
  auto w = TestWindow::open(lines);
  w->shell->activateWindow();
  if (!QTest::qWaitForWindowActive(w->shell.get())) qWarning("the window is not active");
  return w;
}

// Forty students answering by chance, and one who copied another's
// answers, wrong ones too: a pair the match analysis lists.
std::unique_ptr<TestWindow> openMatchClass() {
  const QString key(60, QChar(u'A'));
  QStringList lines{"999999999|   :   * [0000]" + key};
  unsigned state = 7;
  QString copied;
  for (int i = 1; i <= 41; ++i) {
    QString a;
    for (int q = 0; q < 60; ++q) {
      state = state * 1103515245u + 12345u;
      a += QChar(u"AABCDE"[(state >> 16) % 6]);
    }
    if (i == 10) copied = a;
    lines << QString("%1|001:000* [%2]").arg(400000000 + i).arg(i, 4, 10, QChar(u'0')) +
                 (i == 41 ? copied : a);
  }
  auto w = TestWindow::open(lines);
  w->shell->activateWindow();
  if (!QTest::qWaitForWindowActive(w->shell.get())) qWarning("the window is not active");
  return w;
}

// What the focused picture's interface names as its focused part.
QString focusedBubble(QWidget* page) {
  QAccessibleInterface* part = QAccessible::queryAccessibleInterface(page)->focusChild();
  return part ? part->text(QAccessible::Name) : QString();
}

// The browsing keys, alone and with Ctrl.
const Qt::Key kBrowseKeys[] = {Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Down};

}  // namespace

class ScreenReaderTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(qgetenv("QT_QPA_PLATFORM") == "offscreen"); }

  // The arrows move the focused part of the drawn sheet, a check box per
  // bubble named by what it is; Space changes its state and leaves the
  // keyboard on the sheet, whose list shows the edited number. (The events
  // a screen reader hears are checked on the accessibility bus by the
  // a11y_tree test.)
  void theCursorBubbleIsTheFocusedPartAndSpaceChangesIt() {
    auto w = openClass();
    auto* front = w->find<PictureBox>("Picture1_0");
    auto* list = w->find<QComboBox>("Combo1_0");
    front->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusedBubble(front), QString("Student number digit 1, 0, not marked"));
    QTest::keyClick(front, Qt::Key_Right);
    QTest::keyClick(front, Qt::Key_Down);
    QCOMPARE(focusedBubble(front), QString("Student number digit 2, 1, marked"));
    QTest::keyClick(front, Qt::Key_Down);
    QCOMPARE(focusedBubble(front), QString("Student number digit 2, 2, not marked"));
    QAccessibleInterface* bubble = QAccessible::queryAccessibleInterface(front)->focusChild();
    QCOMPARE(bubble->role(), QAccessible::CheckBox);
    QVERIFY(bubble->state().focused && !bubble->state().checked);
    QTest::keyClick(front, Qt::Key_Space);
    QCoreApplication::processEvents();
    QCOMPARE(list->currentText(), QString("121111111"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(front));
    QCOMPARE(focusedBubble(front), QString("Student number digit 2, 2, marked"));
    QVERIFY(QAccessible::queryAccessibleInterface(front)->focusChild()->state().checked);
    // An answer: the key is A, and so is this student's.
    for (int i = 0; i < 40 && !focusedBubble(front).startsWith("Question 1,"); ++i)
      QTest::keyClick(front, Qt::Key_Down);
    QCOMPARE(focusedBubble(front), QString("Question 1, B, not marked"));
    QTest::keyClick(front, Qt::Key_Left);
    QCOMPARE(focusedBubble(front), QString("Question 1, A, marked, right"));
    QTest::keyClick(front, Qt::Key_Space);
    QCOMPARE(focusedBubble(front), QString("Question 1, A, not marked"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(front));
  }

  // The flag box is a check box: Ctrl+Space checks it, PageDown shows the
  // next sheet's (unchecked), Shift+Space ends the block.
  void theFlagBoxIsACheckBox() {
    auto w = openClass();
    auto* flag = w->find<QLabel>("Label17");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(flag);
    QCOMPARE(box->role(), QAccessible::CheckBox);
    QCOMPARE(box->text(QAccessible::Name), QString("Flag"));
    flag->setFocus(Qt::TabFocusReason);
    QList<bool> checked{bool(box->state().checked)};
    for (const auto mod : {Qt::ControlModifier, Qt::NoModifier, Qt::ShiftModifier}) {
      QTest::keyClick(flag, mod == Qt::NoModifier ? Qt::Key_PageDown : Qt::Key_Space, mod);
      checked << bool(box->state().checked);
    }
    QCOMPARE(checked, QList<bool>({false, true, false, true}));
    QCOMPARE(w->shell->workspace().sheets.SheetFlags[1], 1);
  }

  // The sheet's description is short; the closed lists show their entry
  // as the selected line of their drop-down list, where readers look.
  void theSheetIsDescribedInShortAndTheListsShowTheirEntry() {
    auto w = openClass();
    const QString description = w->find<QWidget>("Picture1_0")->accessibleDescription();
    QVERIFY2(description.startsWith("Student number 111111111, serial 0001") &&
                 description.contains("not flagged") && !description.contains("Answers"),
             qPrintable(description));
    auto* list = w->find<QComboBox>("Combo1_0");
    QTest::keyClick(list, Qt::Key_PageDown);
    for (const char* name : {"Combo1_0", "Combo1_1"}) {
      auto* box = w->find<QComboBox>(name);
      const QModelIndexList selected = box->view()->selectionModel()->selectedIndexes();
      QCOMPARE(selected.size(), 1);
      QCOMPARE(selected.first().row(), 1);
    }
  }

  // While a table of the options or the match frame covers the view, the
  // browsing keys never reach the sheets or lists under it, even when the
  // keyboard is handed back to one of them (as a window manager does when
  // the window comes back): the keyboard goes into the frame.
  void noKeyReachesTheControlsUnderAFrame_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("under");
    struct Row {
      const char *name, *item, *frame, *under;
    };
    const Row rows[] = {
        {"preset question mapping", "Mapping_3", "Frame3", "Combo1_0"},
        {"custom question mapping", "Mapping_2", "Frame3", "Combo1_0"},
        {"custom choice mapping", "Mapping_4", "Frame3", "Combo1_1"},
        {"custom weights", "Weights_2", "Frame3", "Picture1_0"},
        {"alternate answers", "Alternates_2", "Frame3", "Label17"},
        {"bonus questions", "BonusQuestions_2", "Frame3", "Command2_1"},
        {"match analysis", "MatchingAnalysis_2", "Frame6", "List1"},
        {"match analysis over the sheets' lists", "MatchingAnalysis_2", "Frame6", "Combo1_0"},
    };
    for (const Row& r : rows)
      QTest::newRow(r.name) << QString(r.item) << QString(r.frame) << QString(r.under);
  }
  void noKeyReachesTheControlsUnderAFrame() {
    QFETCH(QString, item);
    QFETCH(QString, frame);
    QFETCH(QString, under);
    auto w = frame == "Frame6" ? openMatchClass() : openClass();
    ExamWorkspace& ws = w->shell->workspace();
    auto* covered = w->find<QWidget>(under);
    w->shell->menuItem(item)->trigger();
    QCoreApplication::processEvents();
    QWidget* table = w->find<QWidget>(frame);
    QVERIFY(table->isVisible());
    QVERIFY(table->isAncestorOf(QApplication::focusWidget()));
    // The weights table opens editing, its editor named by its cell.
    if (item == "Weights_2")
      QCOMPARE(QApplication::focusWidget()->accessibleName(), QString("Weight, Question 1"));
    const int sheet = ws.sheets.Combo1[0].index;
    const int student = ws.analysis.List1.index;
    for (const Qt::Key key : kBrowseKeys) {
      covered->setFocus(Qt::OtherFocusReason);
      for (const Qt::KeyboardModifier mod : {Qt::NoModifier, Qt::ControlModifier}) {
        QTest::keyClick(covered, key, mod);
        QCOMPARE(ws.sheets.Combo1[0].index, sheet);
        QCOMPARE(ws.analysis.List1.index, student);
      }
      QCoreApplication::processEvents();
      QVERIFY(table->isAncestorOf(QApplication::focusWidget()));
    }
  }

  // The match frame opens with the keyboard on its list; the list and the
  // picture are named and described, and Tab goes round the frame's own
  // controls until Close gives the keyboard back.
  void theMatchFrameTakesTheKeyboardAndKeepsTab() {
    auto w = openMatchClass();
    w->shell->menuItem("views_1")->trigger();
    QCoreApplication::processEvents();
    QWidget* before = QApplication::focusWidget();
    w->shell->menuItem("MatchingAnalysis_2")->trigger();
    QCoreApplication::processEvents();
    QWidget* frame = w->find<QWidget>("Frame6");
    QVERIFY2(frame->isVisible(), qPrintable(w->prompter.messages.join(" | ")));
    QWidget* list = w->find<QWidget>("List5");
    QCOMPARE(QApplication::focusWidget(), list);
    auto* picture = w->find<QWidget>("Picture3");
    for (QWidget* named : {list, picture}) {
      QVERIFY2(!named->accessibleName().isEmpty(), qPrintable(named->objectName()));
      QVERIFY2(!named->accessibleDescription().isEmpty(), qPrintable(named->objectName()));
    }
    QStringList round;
    const QImage plain = picture->grab().toImage();
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      QVERIFY2(frame->isAncestorOf(now), qPrintable(round.join(" ")));
      // The picture shows that it has the keyboard.
      if (now == picture) QVERIFY(picture->grab().toImage() != plain);
      round << now->objectName();
    }
    QVERIFY2(round.contains("Picture3") && round.contains("Command4") && round.contains("List5"),
             qPrintable(round.join(" ")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(frame->isAncestorOf(QApplication::focusWidget()));
    w->find<QPushButton>("Command4")->click();
    QCoreApplication::processEvents();
    QVERIFY(!frame->isVisible());
    QCOMPARE(QApplication::focusWidget(), before);
  }
};

QTEST_MAIN(ScreenReaderTest)
#include "screenreader_qtest.moc"
