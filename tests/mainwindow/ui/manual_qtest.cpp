// The manual behind F1 and Help, as the build puts it beside the program
// (VT_BUILD_DIR/help): every menu command a user can reach has its section,
// F1 and the Help items open its pages through the desktop port, and a
// desktop without a browser shows them in the program's own window, links
// between the pages working.

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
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

// The text with the entities the pages use read back.
QString unescaped(QString t) {
  t.replace(QLatin1String("&gt;"), QLatin1String(">"));
  t.replace(QLatin1String("&lt;"), QLatin1String("<"));
  t.replace(QLatin1String("&quot;"), QLatin1String("\""));
  t.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return t;
}

// The text of an element with its tags removed and the entities the pages
// use read back, blanks collapsed.
QString plainText(QString t) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  return collapsed(unescaped(t.remove(tag)));
}

QString pageText(const QString& name) {
  QFile f(kHelp + u'/' + name);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The text of every heading and term of the manual's pages, tags removed and
// the entities the pages use read back.
QStringList sectionTitles() {
  QStringList titles;
  const QRegularExpression element(QStringLiteral("<(h[1-4]|dt)\\b[^>]*>(.*?)</\\1>"),
                                   QRegularExpression::DotMatchesEverythingOption);
  for (const QString& name : QDir(kHelp).entryList({QStringLiteral("*.html")}))
    for (auto it = element.globalMatch(pageText(name)); it.hasNext();)
      titles << plainText(it.next().captured(2));
  return titles;
}

// Every command path the page names (<span class="menu">File &gt; Save DAT</span>),
// in the order the page names them, each split at its " > ".
QList<QStringList> menuPaths(const QString& page) {
  QList<QStringList> paths;
  static const QRegularExpression span(QStringLiteral("<span class=\"menu\">(.*?)</span>"),
                                       QRegularExpression::DotMatchesEverythingOption);
  for (auto it = span.globalMatch(page); it.hasNext();) {
    QStringList path;
    for (const QString& step : plainText(it.next().captured(1)).split(u'>')) path << step.trimmed();
    paths << path;
  }
  return paths;
}

// Whether the item reads so: its caption as shown, or as the menu table
// starts it (before a value is added to it).
bool captionIs(const QAction* a, const QString& caption) {
  if (a->isSeparator() || !a->isVisible()) return false;
  if (collapsed(withoutMnemonic(a->text())) == caption) return true;
  for (const MenuLayoutEntry& e : mainMenuLayout())
    if (QLatin1String(e.name) == a->objectName())
      return collapsed(withoutMnemonic(QString::fromUtf8(e.caption))) == caption;
  return false;
}

bool followPath(const QList<QAction*>& actions, const QStringList& path, int step, QList<QAction*>& road) {
  for (QAction* a : actions) {
    if (!captionIs(a, path[step])) continue;
    road << a;
    if (step + 1 == path.size()) return true;
    if (a->menu() && followPath(a->menu()->actions(), path, step + 1, road)) return true;
    road.removeLast();
  }
  return false;
}

// The item a path leads to: from the menu bar, or, for a path that starts
// inside a menu (as the steps after a first full path do), from any menu.
// The items on the way are returned through `road`.
bool findPath(const QList<QAction*>& actions, const QStringList& path, QList<QAction*>& road) {
  if (followPath(actions, path, 0, road)) return true;
  for (QAction* a : actions) {
    if (a->isSeparator() || !a->isVisible() || !a->menu()) continue;
    road << a;
    if (findPath(a->menu()->actions(), path, road)) return true;
    road.removeLast();
  }
  return false;
}

// The text of the page's <pre id="ID">, as a file holds it: CR LF line ends.
QString example(const QString& page, const QString& id) {
  const QRegularExpression pre(QStringLiteral("<pre id=\"%1\"><code>(.*?)</code></pre>").arg(id),
                               QRegularExpression::DotMatchesEverythingOption);
  QString t = unescaped(pre.match(page).captured(1));
  return t.isEmpty() ? t : t.replace(u'\n', QLatin1String("\r\n")) + QLatin1String("\r\n");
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

  // F1 on a desktop that knows no program for HTML pages (its MIME lists
  // empty): the program's own manual window, or null.
  QDialog* manualWindow(Window& w) {
    w.shell->activateWindow();
    if (!QTest::qWaitForWindowActive(w.shell.get())) return nullptr;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.shell.get(), Qt::Key_F1);
    auto* window = w.shell->findChild<QDialog*>(QStringLiteral("HelpViewer"));
    return window && QTest::qWaitFor([&] { return window->isVisible(); }) ? window : nullptr;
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

  // Every command path a page names leads, caption by caption, to an item
  // of the real menus.
  void everyCommandPathLeadsToAnItem() {
    auto w = open(false);
    QStringList wrong;
    int paths = 0;
    for (const QString& name : QDir(kHelp).entryList({QStringLiteral("*.html")})) {
      for (const QStringList& path : menuPaths(pageText(name))) {
        ++paths;
        QList<QAction*> road;
        if (!findPath(w->shell->menuBar()->actions(), path, road))
          wrong << name + QStringLiteral(": ") + path.join(QStringLiteral(" > "));
      }
    }
    QVERIFY(paths > 40);
    QVERIFY2(wrong.isEmpty(), qPrintable("no such command: " + wrong.join(QStringLiteral(" | "))));
  }

  // The first day as a reader follows it, on a sample class: the commands
  // of the View menu are chosen as the page says, and every other command
  // the page names can be chosen at its step (its item and the menus on
  // the way enabled in the view the steps before have left open).
  void theFirstDayCanBeFollowed() {
    const QString sample = QStringLiteral(VT_BUILD_DIR "/doc/manual/pictures/work/standard.dat");
    QVERIFY2(QFileInfo(sample).isFile(), qPrintable(sample));
    auto w = open(false);
    const QString dat = w->dir.filePath(QStringLiteral("work/class.dat"));
    QVERIFY(QFile::copy(sample, dat));
    w->prompter.file(dat);
    w->shell->menuItem("OpenDAT")->trigger();
    QTRY_VERIFY(w->shell->workspace().sheets.SheetCount > 0);
    QStringList blocked;
    for (const QStringList& path : menuPaths(pageText(QStringLiteral("first-day.html")))) {
      QList<QAction*> road;
      QVERIFY2(findPath(w->shell->menuBar()->actions(), path, road), qPrintable(path.join(" > ")));
      QAction* item = road.last();
      if (item->menu()) continue;  // a menu named on its own, its item named next
      bool enabled = true;
      for (QAction* a : road) enabled = enabled && a->isEnabled();
      if (!enabled) {
        blocked << path.join(QStringLiteral(" > "));
        continue;
      }
      if (road.first()->objectName() == QLatin1String("ViewMenu")) {
        item->trigger();
        QCoreApplication::processEvents();
      }
    }
    QVERIFY2(blocked.isEmpty(), qPrintable("disabled at its step: " + blocked.join(QStringLiteral(" | "))));
  }

  // The files page's examples, loaded in the real window by the scenario
  // runner: the CSV file imports as the class's sheets, and each class list
  // validates every one of them.
  void theFilesExamplesLoad() {
    const QString page = pageText(QStringLiteral("files.html"));
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work")), temp = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(work);
    QDir().mkpath(temp);
    for (const QString& name : {QStringLiteral("csv"), QStringLiteral("rcl"), QStringLiteral("grv")}) {
      const QString text = example(page, QStringLiteral("example-") + name);
      QVERIFY2(!text.isEmpty(), qPrintable("no example " + name));
      QFile f(work + QStringLiteral("/class.") + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text.toLatin1());
    }
    QFile scenario(dir.filePath(QStringLiteral("examples.scn")));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write(
        "start\n"
        "file class.csv\n"
        "menu File > Export / Import CSV > Import CSV File\n"
        "action Form6.Command1_0\n"
        "dump Combo1_0\n"
        "file class.rcl\n"
        "menu Edit > Validate Student Numbers ...\n"
        "file class.grv\n"
        "menu Edit > Validate Student Numbers ...\n");
    scenario.close();
    QProcess runner;
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runner.start(QStringLiteral(VT_BUILD_DIR "/vantorim-scenario"),
                 {QStringLiteral("--work"), work, QStringLiteral("--temp"), temp, scenario.fileName()});
    QVERIFY(runner.waitForFinished(60000));
    const QString transcript = QString::fromUtf8(runner.readAllStandardOutput());
    QVERIFY2(runner.exitCode() == 0, qPrintable(transcript));
    QVERIFY2(transcript.contains(QStringLiteral("One Answer Sheet Loaded 3 Questions Detected")),
             qPrintable(transcript));
    QVERIFY2(transcript.contains(QStringLiteral("DUMP Combo1_0 item[0]=\"100000001\"")) &&
                 transcript.contains(QStringLiteral("DUMP Combo1_0 item[1]=\"100000002\"")) &&
                 !transcript.contains(QStringLiteral("item[2]")),
             qPrintable(transcript));
    for (const char* list : {"class.rcl", "class.grv"})
      QVERIFY2(transcript.contains(QStringLiteral("All Exam Sheet Student Numbers Validate with $WORK/") +
                                   QLatin1String(list)),
               qPrintable(transcript));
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

  // F1 shows the first page in the program's own window, and following a
  // link there shows the linked page; Back returns.
  void init() {
    // No desktop's list of programs: F1 opens the program's own window.
    m_xdg = std::make_unique<QTemporaryDir>();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
      qputenv(name, QFile::encodeName(m_xdg->path()));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("BROWSER");
  }

  void withoutABrowserTheManualWindowShowsIt() {
    auto w = open(true);
    auto* window = manualWindow(*w);
    QVERIFY(window);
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

  // Each page as the manual window lays it out: every picture stands in a
  // line of its own, no taller than itself and close to the text before and
  // after it, and its caption is the paragraph below it.
  void everyPictureStandsAloneInTheManualWindow() {
    auto w = open(true);
    auto* window = manualWindow(*w);
    QVERIFY(window);
    auto* view = window->findChild<QTextBrowser*>(QStringLiteral("HelpViewerText"));
    int pictures = 0;
    QStringList wrong;
    for (const QString& name : QDir(kHelp).entryList({QStringLiteral("*.html")})) {
      view->setSource(QUrl::fromLocalFile(kHelp + u'/' + name));
      QTextDocument* doc = view->document();
      QAbstractTextDocumentLayout* layout = doc->documentLayout();
      const qreal line = QFontMetricsF(doc->defaultFont()).height();
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
          const QTextFragment f = it.fragment();
          if (!f.charFormat().isImageFormat()) continue;
          ++pictures;
          const QString where = name + QStringLiteral(" ") + f.charFormat().toImageFormat().name();
          const QRectF box = layout->blockBoundingRect(b);
          const QImage image =
              doc->resource(QTextDocument::ImageResource, QUrl(f.charFormat().toImageFormat().name()))
                  .value<QImage>();
          if (image.isNull()) {
            wrong << where + QStringLiteral(": not loaded");
            continue;
          }
          QString rest = b.text();
          rest.remove(QChar::ObjectReplacementCharacter);
          if (!rest.trimmed().isEmpty())
            wrong << where + QStringLiteral(": text beside it: ") + rest.trimmed();
          if (box.height() > image.height() + 2 * line)
            wrong << where + QStringLiteral(": a line of %1 for a picture of %2")
                                 .arg(box.height())
                                 .arg(image.height());
          const QTextBlock before = b.previous(), after = b.next();
          if (before.isValid() && box.top() - layout->blockBoundingRect(before).bottom() > 3 * line)
            wrong << where + QStringLiteral(": a blank band above it");
          if (!after.isValid() || after.text().trimmed().isEmpty() ||
              layout->blockBoundingRect(after).top() - box.bottom() > 3 * line)
            wrong << where + QStringLiteral(": no caption right below it");
        }
      }
    }
    QVERIFY(pictures >= 3);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(" | "))));
  }

 private:
  std::unique_ptr<QTemporaryDir> m_xdg;
};

QTEST_MAIN(ManualTest)
#include "manual_qtest.moc"
