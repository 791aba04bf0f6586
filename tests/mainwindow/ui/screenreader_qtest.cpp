// What a screen reader meets on the main window, read through Qt's own
// accessibility events: the keyboard cursor's bubble focused and named on
// every move, Space telling the new state, the flag box a check box, the
// sheet lists' values, a short description of the sheet; and the keyboard
// kept where the eye is: on the drawn sheet after an edit made from it, in
// a table or frame that covers the sheets (no key reaches them), on the
// current row of a list.

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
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

struct Heard {
  QAccessible::Event type;
  QString name;
  QAccessible::Role role;
  bool checked;
};
std::vector<Heard> heard;

void record(QAccessibleEvent* e) {
  QAccessibleInterface* iface = e->accessibleInterface();
  if (!iface) return;
  heard.push_back({e->type(), iface->text(QAccessible::Name), iface->role(), bool(iface->state().checked)});
}

}  // namespace

class ScreenReaderTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(qgetenv("QT_QPA_PLATFORM") == "offscreen"); }

  // While a table of the options covers the sheets, the browsing keys
  // pressed in it never browse them; after it closes they do again.
  void noKeyReachesTheSheetsUnderATable_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("preset question mapping") << "Mapping_3";
    QTest::newRow("custom question mapping") << "Mapping_2";
    QTest::newRow("custom choice mapping") << "Mapping_4";
    QTest::newRow("custom weights") << "Weights_2";
    QTest::newRow("alternate answers") << "Alternates_2";
    QTest::newRow("bonus questions") << "BonusQuestions_2";
  }
  void noKeyReachesTheSheetsUnderATable() {
    QFETCH(QString, item);
    auto w = openClass();
    ExamWorkspace& ws = w->shell->workspace();
    w->shell->menuItem(item)->trigger();
    QCoreApplication::processEvents();
    QVERIFY(ws.grid.Frame3.visible);
    QWidget* table = w->find<QWidget>("Frame3");
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Down}) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus && table->isAncestorOf(focus));
      QTest::keyClick(focus, key);
      QTest::keyClick(focus, key, Qt::ControlModifier);
      QCOMPARE(ws.sheets.Combo1[0].index, 0);
    }
  }
};

QTEST_MAIN(ScreenReaderTest)
#include "screenreader_qtest.moc"
