// The manual behind F1 and Help, as the build puts it beside the program
// (VT_BUILD_DIR/help): every menu command a user can reach has its section,
// F1 and the Help items open its pages through the desktop port, and a
// desktop without a browser shows them in the program's own window, links
// between the pages working.

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "app/composition.h"
#include "common/menulayout.h"
#include "support/fakes.h"

namespace {

const QString kHelp = QStringLiteral(VT_BUILD_DIR "/help");

QString collapsed(QString s) {
  return s.simplified();
}

// The text of every heading and term of the manual's pages, tags removed and
// the entities the pages use read back.
QStringList sectionTitles() {
  QStringList titles;
  const QRegularExpression element(QStringLiteral("<(h[1-4]|dt)\\b[^>]*>(.*?)</\\1>"),
                                   QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  for (const QString& name : QDir(kHelp).entryList({QStringLiteral("*.html")})) {
    QFile f(kHelp + u'/' + name);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString page = QString::fromUtf8(f.readAll());
    for (auto it = element.globalMatch(page); it.hasNext();) {
      QString t = it.next().captured(2);
      t.remove(tag);
      t.replace(QLatin1String("&gt;"), QLatin1String(">"));
      t.replace(QLatin1String("&lt;"), QLatin1String("<"));
      t.replace(QLatin1String("&quot;"), QLatin1String("\""));
      t.replace(QLatin1String("&amp;"), QLatin1String("&"));
      titles << collapsed(t);
    }
  }
  return titles;
}

// The object names of every item a user can reach from the menu bar:
// visible items, and the items of visible submenus, menus included.
void reachable(const QList<QAction*>& actions, QSet<QString>& out) {
  for (QAction* a : actions) {
    if (a->isSeparator() || !a->isVisible()) continue;
    out << a->objectName();
    if (a->menu()) {
      out << a->menu()->objectName();
      reachable(a->menu()->actions(), out);
    }
  }
}

}  // namespace

class ManualTest : public QObject {
  Q_OBJECT

  struct Window {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    RecordingShell desktop;
    FixedClock clock;
    std::unique_ptr<QtSettingsStore> settings;
    std::unique_ptr<MainShell> shell;
  };

  // The main window with no file, its program folder the build's, with the
  // recording desktop or, when `realDesktop`, the Qt one.
  std::unique_ptr<Window> open(bool realDesktop) {
    auto w = std::make_unique<Window>();
    const QString work = w->dir.filePath("work"), temp = w->dir.filePath("temp");
    QDir().mkpath(work);
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));
    QDir::setCurrent(work);
    w->settings = std::make_unique<QtSettingsStore>(w->dir.filePath("settings"));
    Ports ports{&w->prompter, w->settings.get(), realDesktop ? nullptr : &w->desktop, &w->clock, nullptr};
    w->shell =
        std::make_unique<MainShell>(programComposition(), ports, QString(), QStringLiteral(VT_BUILD_DIR));
    w->shell->start();
    QCoreApplication::processEvents();
    return w;
  }

 private slots:
  void everyReachableCommandHasItsSection() {
    auto w = open(false);
    QSet<QString> names;
    reachable(w->shell->menuBar()->actions(), names);
    // The table's captions of what is reached: the captions as they start,
    // before a count or an address is added to them. Recent-file entries
    // have no caption of their own.
    QStringList captions;
    for (const MenuLayoutEntry& e : mainMenuLayout()) {
      if ((e.flags & MenuSeparator) || !names.contains(QLatin1String(e.name))) continue;
      const QString caption = collapsed(withoutMnemonic(QString::fromUtf8(e.caption)));
      if (!caption.isEmpty()) captions << caption;
    }
    QVERIFY(captions.size() > 100);
    QVERIFY(captions.contains(QStringLiteral("Help with Vantorima")));
    const QStringList titles = sectionTitles();
    QVERIFY2(!titles.isEmpty(), qPrintable("no manual in " + kHelp));
    QStringList missing;
    for (const QString& c : captions) {
      bool found = false;
      for (const QString& t : titles) found = found || t.contains(c);
      if (!found) missing << c;
    }
    QVERIFY2(missing.isEmpty(), qPrintable("no section for: " + missing.join(QStringLiteral(" | "))));
  }

  void f1AndHelpOpenTheManualsPages() {
    auto w = open(false);
    const QString first = QDir::cleanPath(kHelp + "/index.html");
    QVERIFY(QFileInfo(first).isFile());
    w->shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->shell.get()));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w->shell.get(), Qt::Key_F1);
    w->shell->menuItem("HelpMenu")->trigger();
    w->shell->menuItem("VisitWebSite")->trigger();
    QCOMPARE(w->desktop.opened, QStringList({first, first, QDir::cleanPath(kHelp + "/UpdatesURL.html")}));
    QVERIFY(w->prompter.transcript.isEmpty());
  }

  // A desktop that knows no program for HTML pages (its MIME lists empty):
  // F1 shows the first page in the program's own window, and following a
  // link there shows the linked page; Back returns.
  void withoutABrowserTheManualWindowShowsIt() {
    QTemporaryDir xdg;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
      qputenv(name, QFile::encodeName(xdg.path()));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("BROWSER");
    auto w = open(true);
    w->shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->shell.get()));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w->shell.get(), Qt::Key_F1);
    auto* window = w->shell->findChild<QDialog*>(QStringLiteral("HelpViewer"));
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(w->prompter.transcript.isEmpty());
    auto* view = window->findChild<QTextBrowser*>(QStringLiteral("HelpViewerText"));
    QCOMPARE(view->source(), QUrl::fromLocalFile(QDir::cleanPath(kHelp + "/index.html")));
    QCOMPARE(window->windowTitle(), QStringLiteral("Vantorim manual"));
    QVERIFY(view->toPlainText().contains(QStringLiteral("Contents")));

    // The keyboard's road through a link: Tab past the page's own entry in
    // the page list to the next page, Return.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(view->source() != QUrl::fromLocalFile(QDir::cleanPath(kHelp + "/index.html")));
    const QString shown = view->source().toLocalFile();
    QVERIFY2(QFileInfo(shown).isFile(), qPrintable(shown));
    QVERIFY(QFileInfo(shown).absolutePath() == QDir::cleanPath(kHelp));
    QVERIFY(!view->toPlainText().trimmed().isEmpty());
    auto* back = window->findChild<QPushButton*>(QStringLiteral("HelpViewerBack"));
    QVERIFY(back->isEnabled());
    back->click();
    QCOMPARE(view->source(), QUrl::fromLocalFile(QDir::cleanPath(kHelp + "/index.html")));

    // The page beside it opens in the same window.
    w->shell->menuItem("VisitWebSite")->trigger();
    QCOMPARE(w->shell->findChildren<QDialog*>(QStringLiteral("HelpViewer")).size(), 1);
    QCOMPARE(view->source(), QUrl::fromLocalFile(QDir::cleanPath(kHelp + "/UpdatesURL.html")));
    QVERIFY(view->toPlainText().contains(QStringLiteral("1.2.5")));
  }
};

QTEST_MAIN(ManualTest)
#include "manual_qtest.moc"
