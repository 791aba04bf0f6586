// The access dialog (Form8) on the offscreen platform: however it closes
// (Ok, Cancel, Escape, the close box, or an Ok that SetPassword refuses),
// the boxes' own texts are overwritten in place, while the answer of an Ok
// keeps what was typed.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "common/workspace.h"
#include "mail/ui/accessdialog.h"
#include "support/fakes.h"

class AccessDialogTest : public QObject {
  Q_OBJECT

 private:
  ExamWorkspace m_ws;
  ScriptedPrompter m_prompter;

 private slots:
  void init() {
    m_ws.ports.prompter = &m_prompter;
    m_prompter.messages.clear();
  }

  void everyCloseWipesTheBoxes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answered");
    const int user = int(AccessMode::UserAndPassword), set = int(AccessMode::SetPassword);
    QTest::newRow("Ok") << user << "ok" << true;
    QTest::newRow("Cancel") << user << "cancel" << false;
    QTest::newRow("Escape") << user << "escape" << false;
    QTest::newRow("close box") << user << "close" << false;
    // Two different texts: refused, both boxes emptied, the dialog stays.
    QTest::newRow("SetPassword refused") << set << "refused" << false;
  }
  void everyCloseWipesTheBoxes() {
    QFETCH(int, mode);
    QFETCH(QString, how);
    QFETCH(bool, answered);
    auto dialog = std::make_unique<AccessDialog>(
        m_ws, AccessRequest{QStringLiteral("Enter your Username and Password"), false, AccessMode(mode)},
        nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("Text3_0"));
    auto* second = dialog->findChild<QLineEdit*>(QStringLiteral("Text3_1"));
    QVERIFY(first && second);
    QTest::keyClicks(first, how == "refused" ? "secret-one" : "jo@example.org");
    QTest::keyClicks(second, how == "refused" ? "secret-two" : "pass word");
    // Texts sharing the boxes' own buffers, as text() gives them.
    const QString heldFirst = first->text(), heldSecond = second->text();
    const qsizetype n1 = heldFirst.size(), n2 = heldSecond.size();
    if (how == "ok" || how == "refused")
      dialog->findChild<QPushButton*>(QStringLiteral("Command2_0"))->click();
    else if (how == "cancel")
      dialog->findChild<QPushButton*>(QStringLiteral("Command2_1"))->click();
    else if (how == "escape")
      QTest::keyClick(second, Qt::Key_Escape);
    else
      dialog->close();
    QCOMPARE(heldFirst, QString(n1, QChar(0)));
    QCOMPARE(heldSecond, QString(n2, QChar(0)));
    QVERIFY(first->text().isEmpty() && second->text().isEmpty());
    QCOMPARE(dialog->answer().has_value(), answered);
    if (answered) {
      QCOMPARE(dialog->answer()->First, QStringLiteral("jo@example.org"));
      QCOMPARE(dialog->answer()->Second, QStringLiteral("pass word"));
    }
    // Refused: the message, and the dialog still open for another try.
    QCOMPARE(dialog->isVisible(), how == "refused");
    if (how == "refused") QCOMPARE(m_prompter.messages.size(), 1);
  }
};

QTEST_MAIN(AccessDialogTest)
#include "accessdialog_qtest.moc"
