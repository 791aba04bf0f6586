// The main window by keyboard alone: the drawn sheet and the master key
// edited with the arrows and Space exactly as by clicks (two windows, one
// edited each way, compared), the keyboard cursor kept out of the picture,
// the flag box's blocks by Ctrl+Space and Shift+Space, one menu for each Alt
// letter, and the focus following the views and the option table.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "mainwindow/sheetgeometry.h"
#include "mainwindow/ui/picturebox.h"
#include "support/ui/testwindow.h"

namespace {

QString answers(int n, int shift) {
  QString a;
  for (int q = 0; q < n; ++q) a += QChar(u'A' + (q + shift) % 5);
  return a;
}

std::unique_ptr<TestWindow> openClass() {
  QStringList lines{"999999999|   :   * [0000]" + answers(70, 0)};
  for (int i = 1; i <= 6; ++i)
    lines << QString("%1|001:000* [%2]").arg(QString(9, QChar(u'0' + i))).arg(i, 4, 10, QChar(u'0')) +
                 answers(70, i);
  auto w = TestWindow::open(lines);
  w->shell->activateWindow();
  if (!QTest::qWaitForWindowActive(w->shell.get())) qWarning("the window is not active");
  return w;
}

// One edit of the table: a bubble, or a step both windows take alike.
struct Edit {
  enum Kind { Answer, Student, Section, ExamCode, SheetNo, Flip, KeyView } kind;
  int column = 0;  // the question for an answer
  int row = 0;     // the choice 1-5 for an answer, else the digit row 1-10
  int mods = 0;    // Shift 1, Ctrl 2, Alt 4
};

Qt::KeyboardModifiers modifiers(int sum) {
  Qt::KeyboardModifiers m;
  if (sum & 1) m |= Qt::ShiftModifier;
  if (sum & 2) m |= Qt::ControlModifier;
  if (sum & 4) m |= Qt::AltModifier;
  return m;
}

// The bubble of an edit, in twips, and the page it lies on.
BubbleSpot spotOf(const ExamWorkspace& ws, const Edit& e, int& page) {
  const SheetGeometry& g = ws.main.geometry;
  const auto r = size_t(e.row), c = size_t(e.column);
  page = 0;
  switch (e.kind) {
    case Edit::Answer: {
      RowPlace p;
      questionPlace(g, true, e.column, p);
      page = p.page;
      const auto col = size_t(p.firstColumn + e.row - 1);
      return {g.ColumnLeft[col], g.RowTop[size_t(p.row)], g.ColumnRight[col], g.RowBottom[size_t(p.row)]};
    }
    case Edit::Student:
      return {g.StudentNoLeft[c], g.DigitRowTop[r], g.StudentNoRight[c], g.DigitRowBottom[r]};
    case Edit::Section:
      return {g.SectionLeft[c], g.DigitRowTop[r], g.SectionRight[c], g.DigitRowBottom[r]};
    case Edit::ExamCode:
      return {g.ExamCodeLeft[c], g.DigitRowTop[r], g.ExamCodeRight[c], g.DigitRowBottom[r]};
    default:
      return {g.SheetNoLeft[c], g.DigitRowTop[r], g.SheetNoRight[c], g.DigitRowBottom[r]};
  }
}

PictureBox* pageOf(TestWindow& w, int page) {
  return w.find<PictureBox>(QStringLiteral("Picture1_%1").arg(page));
}

void byClick(TestWindow& w, const Edit& e) {
  int page = 0;
  const BubbleSpot s = spotOf(w.shell->workspace(), e, page);
  const QPoint pos(twipsToPixels(s.centreX()), twipsToPixels(s.centreY()));
  QTest::mouseMove(pageOf(w, page), pos);
  QTest::mouseClick(pageOf(w, page), Qt::LeftButton, modifiers(e.mods), pos);
}

// The arrows bring the cursor to the bubble, then Space acts on it.
bool byKeys(TestWindow& w, const Edit& e) {
  int page = 0;
  const BubbleSpot target = spotOf(w.shell->workspace(), e, page);
  PictureBox* box = pageOf(w, page);
  box->setFocus(Qt::TabFocusReason);
  if (!box->hasFocus()) return false;
  for (int step = 0; step < 200; ++step) {
    BubbleSpot at;
    if (!box->cursorSpot(at)) return false;
    Qt::Key key = Qt::Key_unknown;
    if (at.centreY() < target.centreY())
      key = Qt::Key_Down;
    else if (at.centreY() > target.centreY())
      key = Qt::Key_Up;
    else if (at.centreX() < target.centreX())
      key = Qt::Key_Right;
    else if (at.centreX() > target.centreX())
      key = Qt::Key_Left;
    if (key == Qt::Key_unknown) {
      QTest::keyClick(box, Qt::Key_Space, modifiers(e.mods));
      return true;
    }
    QTest::keyClick(box, key);
  }
  return false;
}

QStringList texts(TestWindow& w) {
  QStringList out;
  for (int page = 0; page < 2; ++page)
    for (const DrawnText& t : pageOf(w, page)->drawnTexts())
      out << QStringLiteral("%1 %2,%3 %4").arg(page).arg(t.x).arg(t.y).arg(t.text);
  return out;
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(qgetenv("QT_QPA_PLATFORM") == "offscreen"); }

  // Every kind of bubble a click edits, with the modifier keys too: the same
  // answers, student numbers, codes, messages, key and scores either way.
  void theSheetByKeysEditsAsByClicks() {
    auto clicks = openClass();
    auto keys = openClass();
    const Edit edits[] = {
        {Edit::Answer, 1, 3, 0},
        {Edit::Answer, 1, 3, 2},
        {Edit::Answer, 2, 5, 1},
        {Edit::Answer, 40, 1, 4},
        {Edit::Student, 3, 8, 0},
        {Edit::Section, 2, 5, 2},
        {Edit::ExamCode, 3, 2, 1},
        {Edit::SheetNo, 2, 1, 0},
        {Edit::Flip},
        {Edit::Answer, 65, 2, 0},
        {Edit::Flip},
        {Edit::Student, 9, 1, 4},
        {Edit::KeyView},
        {Edit::Answer, 3, 1, 0},
        {Edit::Answer, 4, 4, 1},
        {Edit::Answer, 4, 4, 0},
    };
    const QString before = clicks->shell->workspace().current.CurrentRecord;
    for (const Edit& e : edits) {
      if (e.kind == Edit::Flip || e.kind == Edit::KeyView) {
        for (TestWindow* w : {clicks.get(), keys.get()}) {
          if (e.kind == Edit::Flip)
            w->find<QPushButton>("Command1")->click();
          else
            w->shell->menuItem("views_2")->trigger();
        }
        continue;
      }
      byClick(*clicks, e);
      QVERIFY2(byKeys(*keys, e), "the cursor does not reach the bubble");
      const ExamWorkspace &a = clicks->shell->workspace(), &b = keys->shell->workspace();
      QCOMPARE(b.current.CurrentRecord, a.current.CurrentRecord);
      QCOMPARE(b.keys.AnswerKeys[1], a.keys.AnswerKeys[1]);
      QCOMPARE(b.score.RawScore, a.score.RawScore);
      QCOMPARE(b.score.GradePercent, a.score.GradePercent);
      QCOMPARE(b.sheets.Combo1[0].items, a.sheets.Combo1[0].items);
      QCOMPARE(b.common.DatModified, a.common.DatModified);
      QCOMPARE(keys->prompter.messages, clicks->prompter.messages);
      QCOMPARE(texts(*keys), texts(*clicks));
    }
    const ExamWorkspace& ws = clicks->shell->workspace();
    // The table did edit: the sheet, the key and the messages.
    QVERIFY(ws.main.view == 2);
    QVERIFY(ws.keys.AnswerKeys[1].mid(26, 4) != answers(70, 0).mid(0, 4));
    QVERIFY(clicks->prompter.messages.contains("Multi-Sheet Exams are Not Currently Supported"));
    QVERIFY(ws.sheets.Combo1[0].items[0] != "111111111");
    QVERIFY(before.size() > 0);
  }

  // The cursor is the focus's alone: the kept picture and its texts are as
  // drawn, and only the focused widget shows the ring; Tab reaches it.
  void theCursorShowsOnlyWhileTheSheetHasTheKeyboard() {
    auto w = openClass();
    PictureBox* front = pageOf(*w, 0);
    const QImage kept = front->picture();
    const auto drawn = front->drawnTexts().size();
    const QImage unfocused = front->grab().toImage();
    w->find<QPushButton>("Command1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Flip Page is pressed by nothing: the front page is the one shown.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(front));
    QTest::keyClick(front, Qt::Key_Down);
    QTest::keyClick(front, Qt::Key_Right);
    BubbleSpot at;
    QVERIFY(front->cursorSpot(at));
    QCOMPARE(at.left, w->shell->workspace().main.geometry.StudentNoLeft[2]);
    QCOMPARE(at.top, w->shell->workspace().main.geometry.DigitRowTop[2]);
    QVERIFY(front->grab().toImage() != unfocused);
    QCOMPARE(front->picture(), kept);
    QCOMPARE(front->drawnTexts().size(), drawn);
    w->find<QWidget>("Combo1_0")->setFocus(Qt::TabFocusReason);
    QCOMPARE(front->grab().toImage(), unfocused);
  }

  // Ctrl+Space starts a block on the flag box, Shift+Space ends it, as the
  // clicks with those keys do.
  void theFlagBoxFlagsABlockByKeys() {
    auto w = openClass();
    ExamWorkspace& ws = w->shell->workspace();
    auto* flag = w->find<QLabel>("Label17");
    auto* list = w->find<QComboBox>("Combo1_0");
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_PageDown);
    const int start = ws.sheets.Combo1[0].index;
    flag->setFocus(Qt::TabFocusReason);
    QTest::keyClick(flag, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(ws.sheets.FlagBlockStart, start);
    for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_PageDown);
    const int end = ws.sheets.Combo1[0].index;
    QVERIFY(end > start);
    QTest::keyClick(flag, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(w->prompter.messages.last(),
             QStringLiteral("Block Flag Completed.. %1 Students Flagged").arg(end - start + 1));
    for (int p = 0; p < 6; ++p) QCOMPARE(ws.sheets.SheetFlags[size_t(p)], p >= start && p <= end ? 1 : 0);
    QCOMPARE(ws.sheets.FlagBlockStart, -1);
  }

  // Alt+O opens Options, every time; Escape closes it.
  void eachAltLetterOpensOneMenu() {
    auto w = openClass();
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(w->shell.get(), Qt::Key_O, Qt::AltModifier);
      QTRY_VERIFY(QApplication::activePopupWidget());
      QCOMPARE(QApplication::activePopupWidget()->objectName(), QString("OptionsMenu"));
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      QTRY_VERIFY(!QApplication::activePopupWidget());
      // The second Escape leaves the menu bar.
      QTest::keyClick(w->shell->menuBar(), Qt::Key_Escape);
    }
    QTest::keyClick(w->shell.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QCOMPARE(QApplication::activePopupWidget()->objectName(), QString("FormatMenu"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  }

  // A view switch hands the keyboard to the view's first control; the
  // preset table takes it while open and gives it back when it closes.
  void theFocusFollowsWhatTheEyeSees() {
    auto w = openClass();
    QWidget* list = w->find<QWidget>("Combo1_0");
    QCOMPARE(QApplication::focusWidget(), list);
    w->shell->menuItem("views_1")->trigger();
    QCoreApplication::processEvents();
    QWidget* now = QApplication::focusWidget();
    QVERIFY(now);
    QVERIFY(now->isVisible());
    // The student list, the first of the view in the Tab order.
    QCOMPARE(now->objectName(), QString("List1"));
    // The keyboard came, and shows on the line the first key acts on; no
    // student was chosen.
    auto* students = qobject_cast<QAbstractItemView*>(now);
    QVERIFY(!students->currentIndex().isValid());
    QCOMPARE(w->shell->workspace().analysis.List1.index, -1);
    const QImage focused = students->grab().toImage();
    w->shell->menuBar()->setFocus(Qt::OtherFocusReason);
    QVERIFY(students->grab().toImage() != focused);
    students->setFocus(Qt::OtherFocusReason);

    w->shell->menuItem("views_0")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), list);

    w->shell->menuItem("Mapping_3")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(w->shell->workspace().grid.Frame3.visible);
    QWidget* table = w->find<QWidget>("Frame3");
    QVERIFY(QApplication::focusWidget());
    QVERIFY(table->isAncestorOf(QApplication::focusWidget()));
    // Tab stays in the table: the controls under it are out of sight.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(table->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(!w->shell->workspace().grid.Frame3.visible);
    QCOMPARE(QApplication::focusWidget(), list);
  }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_qtest.moc"
