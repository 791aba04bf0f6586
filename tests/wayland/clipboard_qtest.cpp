// The map clipboard on Wayland, both ways, with wl-copy and wl-paste as the
// other program: a preset map copied by the window is what wl-paste reads,
// and lines put there by wl-copy paste into a custom question map. Run by
// wayland_session.py on a compositor of its own; elsewhere it skips.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "support/ui/testwindow.h"

class WaylandClipboardTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestWindow> m_window;

  void trigger(const char* name) {
    auto* a = m_window->shell->findChild<QAction*>(QString::fromLatin1(name));
    QVERIFY2(a, name);
    a->trigger();
  }

  // Runs a tool while the event loop keeps serving the window's side of the
  // clipboard.
  static QByteArray tool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      p.waitForFinished(20);
    }
    if (p.state() != QProcess::NotRunning) p.kill();
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("(failed) ") + p.readAllStandardError();
  }

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) QSKIP("not on Wayland");
    QStringList lines{"999999999|   :   * [0000]ABCDEABCDE", "100000001|001:000* [0001]ABCDEABCDE",
                      "100000002|001:000* [0002]ABCDEABCDA"};
    m_window = TestWindow::open(lines);
    m_window->shell->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window->shell.get()));
    QCOMPARE(m_window->shell->workspace().options.QuestionCount, 10);
  }

  void presetMapReachesAnotherProgram() {
    ExamWorkspace& ws = m_window->shell->workspace();
    trigger("Mapping_3");
    auto* ok = m_window->shell->findChild<QPushButton*>(QStringLiteral("Command3"));
    QVERIFY(ok);
    ok->click();
    trigger("mnuCopyPCode_2");
    QString expected;
    for (int q = 1; q <= 10; ++q) expected += ws.options.PresetMap.at(q, 2) + QStringLiteral("\r\n");
    QVERIFY(!ws.options.PresetMap.at(1, 2).isEmpty());
    QCOMPARE(QString::fromUtf8(tool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")})), expected);
  }

  void linesOfAnotherProgramPasteIntoAMap() {
    ExamWorkspace& ws = m_window->shell->workspace();
    // As programs on Linux write them: bare LF line ends.
    QByteArray text;
    for (int q = 1; q <= 10; ++q) text += QByteArray::number(11 - q) + '\n';
    tool(QStringLiteral("wl-copy"), {}, text);
    QTRY_COMPARE(QGuiApplication::clipboard()->text().toUtf8(), text);
    trigger("mnuPasteQCode_3");
    for (int q = 1; q <= 10; ++q) QCOMPARE(ws.options.CustomQuestionMap.at(q, 3), QString::number(11 - q));
    QVERIFY(ws.menus.checked(QStringLiteral("Mapping_2")));
  }

  void cleanupTestCase() { m_window.reset(); }
};

QTEST_MAIN(WaylandClipboardTest)
#include "clipboard_qtest.moc"
