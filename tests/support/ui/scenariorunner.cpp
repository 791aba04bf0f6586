/*
 * Plays a scenario file against the main window, one command per line, and writes a transcript
 * line for each prompt, dump and listing. `run` reads the file, strips blanks and comments, and
 * hands each command to `execute`, which sends keys and mouse clicks through QTest, gives answers
 * to the scripted prompter, or reads controls for the `DUMP`, `MENU` and `TEXT` lines. Window
 * commands need `start` first; `env`, `copy`, `setting`, `ls`, `dump-setting` and the prompter
 * answers work before it. Every failure is thrown as a `Failure`, and `run` turns the first one
 * into an error naming the file and line. Transcript lines pass through the prompter, and the
 * constructor sets its `pathFilter` to `filterPaths`.
 */
#include "support/ui/scenariorunner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <csignal>
#include <cstdio>

#include "app/composition.h"
#include "common/currentfolder.h"
#include "common/menulayout.h"
#include "mainwindow/ui/picturebox.h"
#include "shell/sessionsignals.h"

namespace {

// Opens files and pages by writing a transcript line instead.
class ScenarioDesktop : public DesktopShell {
 public:
  // Keeps a reference to the runner's prompter; the runner declares `m_prompter` before
  // `m_desktop`, so the prompter is destroyed after this object.
  explicit ScenarioDesktop(ScriptedPrompter& p) : m_p(p) {}
  bool openFile(const QString& path) override {
    // Returning true reports the file as opened, though nothing is launched.
    m_p.emitLine(QStringLiteral("OPEN file=\"%1\"").arg(transcriptEscape(path)));
    return true;
  }
  bool openUrl(const QString& url) override {
    m_p.emitLine(QStringLiteral("OPEN url=\"%1\"").arg(transcriptEscape(url)));
    return true;
  }
  // The program's own text window.
  bool showText(const QString& path) override {
    m_p.emitLine(QStringLiteral("SHOW file=\"%1\"").arg(transcriptEscape(path)));
    return true;
  }

 private:
  ScriptedPrompter& m_p;
};

// Transcript flags read 1 or 0.
QString flag(bool b) {
  return b ? QStringLiteral("1") : QStringLiteral("0");
}

// The text is escaped with `transcriptEscape` before the quotes are added, so a dumped caption
// always sits on one quoted field.
QString quoted(const QString& s) {
  return QLatin1Char('"') + transcriptEscape(s) + QLatin1Char('"');
}

// The control's own Visible and Enabled, as the program sets them: a control
// inside a hidden frame still reads visible.
bool ownVisible(const QWidget* w) {
  // A window reports its real visibility. A child that is not hidden counts as visible even when
  // an ancestor is hidden. A hidden child counts as visible only if it was never explicitly shown
  // or hidden and its parent is not visible, because then it is hidden only through that parent.
  if (w->isWindow()) return w->isVisible();
  if (!w->isHidden()) return true;
  return !w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->parentWidget() &&
         !w->parentWidget()->isVisible();
}
bool ownEnabled(const QWidget* w) {
  // `WA_ForceDisabled` is set only by `setEnabled(false)` on this widget itself, so a control that
  // is disabled only through a disabled parent still reads enabled.
  return !w->testAttribute(Qt::WA_ForceDisabled);
}

// Bits of the sum: 1 is Shift, 2 is Control, 4 is Alt. For example 3 gives Shift+Control and 6
// gives Control+Alt; higher bits are ignored.
Qt::KeyboardModifiers modifiersFromSum(int sum) {
  Qt::KeyboardModifiers m;
  if (sum & 1) m |= Qt::ShiftModifier;
  if (sum & 2) m |= Qt::ControlModifier;
  if (sum & 4) m |= Qt::AltModifier;
  return m;
}

QString numberText(double v) {
  // Twelve significant digits with no trailing zeros: 1440.0 gives "1440", and 0.1+0.2 gives
  // "0.3".
  return QString::number(v, 'g', 12);
}

}  // namespace

// Returns fewer than `count` words when the line runs out, so every caller checks the size. For
// example `a "b c" rest here` with count 2 gives ["a", "b c"] and rest "rest here". An unclosed
// quote takes the word to the end of the line, and `""` gives an empty word.
QStringList scenarioWords(const QString& args, int count, QString* rest) {
  QStringList words;
  qsizetype i = 0;
  const qsizetype n = args.size();
  while (words.size() < count) {
    while (i < n && args[i].isSpace()) ++i;
    if (i >= n) break;
    QString w;
    if (args[i] == u'"') {
      ++i;
      while (i < n && args[i] != u'"') {
        // A backslash inside quotes copies the next character as it is, so `\n` in a quoted word
        // becomes a plain `n`; only `scenarioUnescape` turns it into a newline.
        if (args[i] == u'\\' && i + 1 < n) ++i;
        w += args[i++];
      }
      if (i < n) ++i;  // closing quote
    } else {
      while (i < n && !args[i].isSpace()) w += args[i++];
    }
    words << w;
  }
  if (rest) {
    // Only one blank is dropped, so further blanks belong to the text: `type Box   x` gives the
    // word "Box" and the rest "  x".
    if (i < n && args[i].isSpace()) ++i;  // one separating blank
    *rest = args.mid(i);
  }
  return words;
}

// Any other backslash pair is kept as written (`\q` stays `\q`), as is a lone backslash at the
// end. `\\n` gives a backslash followed by `n`, because the pair `\\` is consumed first.
QString scenarioUnescape(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      const QChar c = text[i + 1];
      if (c == u'r') {
        out += u'\r';
        ++i;
        continue;
      }
      if (c == u'n') {
        out += u'\n';
        ++i;
        continue;
      }
      if (c == u't') {
        out += u'\t';
        ++i;
        continue;
      }
      if (c == u'\\') {
        out += u'\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

ScenarioRunner::ScenarioRunner(const QString& scenarioFile, const QString& workFolder,
                               const QString& tempFolder, std::function<void(const QString&)> sink)
    : m_scenario(scenarioFile),
      m_scenarioFolder(QFileInfo(scenarioFile).absolutePath()),
      m_work(QDir(workFolder).absolutePath()),
      m_temp(QDir(tempFolder).absolutePath()),
      m_emit(std::move(sink)) {
  // Both the path as given and its canonical form, with links resolved, map to the token, so
  // either spelling in a line is rewritten. An empty canonical path (no such folder) and a path
  // that is already listed are skipped.
  auto addReplacement = [&](const QString& path, const QString& token) {
    for (const QString& p : {path, QFileInfo(path).canonicalFilePath()})
      if (!p.isEmpty() &&
          std::none_of(m_replacements.begin(), m_replacements.end(), [&](auto& r) { return r.first == p; }))
        m_replacements.push_back({p, token});
  };
  addReplacement(m_work, QStringLiteral("$WORK"));
  addReplacement(m_temp, QStringLiteral("$TEMP"));
  // Longest first, so that a folder inside another gets its own token. If TEMP were /a/work/temp,
  // the path /a/work/temp/f becomes $TEMP/f rather than $WORK/temp/f. Being a stable sort, paths
  // of equal length keep their order.
  std::stable_sort(m_replacements.begin(), m_replacements.end(),
                   [](auto& a, auto& b) { return a.first.size() > b.first.size(); });

  // The program sees the absolute TEMP path even when the caller gave a relative one.
  qputenv("TEMP", QFile::encodeName(m_temp));
  // Both hooks capture `this`; the runner owns the prompter, so they cannot outlive it.
  m_prompter.pathFilter = [this](const QString& line) { return filterPaths(line); };
  m_prompter.onLine = [this](const QString& line) {
    if (m_emit) m_emit(line);
  };
  m_desktop = std::make_unique<ScenarioDesktop>(m_prompter);
  // Settings stay in the working folder, out of `ls` (a hidden folder).
  const QString settingsFolder = m_work + QStringLiteral("/.vantorim");
  QDir().mkpath(settingsFolder);
  m_settings = std::make_unique<QtSettingsStore>(settingsFolder);
}

ScenarioRunner::~ScenarioRunner() {
  // Without `close` the window goes without its shutdown road.
  m_shell.reset();
}

// Work and TEMP are replaced first, so a work folder under the home folder reads $WORK and not
// $HOME/.... A home path of "/" is left alone, since replacing it would rewrite every path.
QString ScenarioRunner::filterPaths(const QString& line) const {
  QString l = line;
  for (const auto& [path, token] : m_replacements) l.replace(path, token);
  const QString home = QDir::homePath();
  if (home.size() > 1) l.replace(home, QStringLiteral("$HOME"));
  return l;
}

// The opposite of `filterPaths` for the scenario's own text. It is plain text replacement with no
// word boundary, so "$WORK/a.dat" becomes "<work>/a.dat" anywhere in an argument.
QString ScenarioRunner::substitute(const QString& text) const {
  QString t = text;
  t.replace(QLatin1String("$WORK"), m_work);
  t.replace(QLatin1String("$TEMP"), m_temp);
  return t;
}

// A relative path is taken from the work folder, not the process folder, which `run` sets to the
// root. For example "sub/../a.dat" becomes "<work>/a.dat".
QString ScenarioRunner::resolve(const QString& path) const {
  const QString p = substitute(path);
  return QDir::isAbsolutePath(p) ? QDir::cleanPath(p) : QDir::cleanPath(m_work + QLatin1Char('/') + p);
}

void ScenarioRunner::out(const QString& line) {
  m_prompter.emitLine(line);
}

// Returns 2 at the first failing line, and later lines are not run.
int ScenarioRunner::run(QString& error) {
  QFile f(m_scenario);
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read %1").arg(m_scenario);
    return 2;
  }
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  // The program's folder is the work folder; the process stays at the root,
  // so a name the program does not resolve itself lands nowhere near $WORK.
  followWorkingFolder();
  enterFolder(m_work);
  QDir::setCurrent(QDir::rootPath());
  int lineNo = 0;
  for (QString line : lines) {
    ++lineNo;
    // Files with CR LF endings play the same as LF files.
    if (line.endsWith(u'\r')) line.chop(1);
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace()) ++start;
    // Blank lines and lines whose first non-blank character is `#` are skipped, but they still
    // count toward `lineNo`, so errors name the real line in the file.
    if (start >= line.size() || line[start] == u'#') continue;
    qsizetype end = start;
    while (end < line.size() && !line[end].isSpace()) ++end;
    const QString command = line.mid(start, end - start);
    // Exactly one character after the command is dropped. `  type Box hello` gives the command
    // "type" and the rest "Box hello".
    const QString rest = end < line.size() ? line.mid(end + 1) : QString();
    try {
      execute(command, rest);
    } catch (const Failure& failure) {
      error = QStringLiteral("%1:%2: %3").arg(m_scenario).arg(lineNo).arg(failure.message);
      return 2;
    }
    // Events queued by the command run before the next line, so later dumps see their effect.
    QCoreApplication::processEvents();
  }
  return 0;
}

// The process ends here as the program ends on the signal: KILL at once,
// TERM and HUP through the session's end without questions, its exit status
// the program's.
void ScenarioRunner::endBySignal(const QString& name) {
  // Flushed first, because SIGKILL ends the process with no chance to write buffered transcript
  // lines.
  std::fflush(stdout);
  if (name == QLatin1String("KILL")) ::raise(SIGKILL);
  // KILL has already ended the process above, so only TERM and HUP reach this point; any other
  // name fails.
  const int number = name == QLatin1String("TERM") ? SIGTERM : name == QLatin1String("HUP") ? SIGHUP : 0;
  if (number == 0) throw Failure{QStringLiteral("signal KILL|TERM|HUP")};
  // The connection uses the shell as its context, so it is dropped if the shell goes away before
  // the signal arrives.
  SessionSignals sessionSignals;
  QObject::connect(&sessionSignals, &SessionSignals::ending, m_shell.get(),
                   [this] { m_shell->endSession(); });
  ::raise(number);
  // Up to 200 rounds of event processing, each limited to 50 ms, give the session its chance to
  // end.
  for (int i = 0; i < 200 && !m_shell->sessionEnded(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!m_shell->sessionEnded()) throw Failure{QStringLiteral("the session did not end on SIG%1").arg(name)};
  // Status 0 when `finishEndedSession` succeeds and 1 otherwise. `_Exit` runs no destructors and
  // flushes nothing, so the line is flushed by hand.
  const int status = m_shell->finishEndedSession() ? 0 : 1;
  out(QStringLiteral("ENDED status=%1").arg(status));
  std::fflush(stdout);
  std::_Exit(status);
}

void ScenarioRunner::requireShell(const QString& command) const {
  if (!m_shell) throw Failure{command + QStringLiteral(" needs the window: use start first")};
}

// Search order: the window itself, named menu items, then widget and action children of the
// window, then each top-level window and its children. The first match wins, so a name used both
// in the window and in a dialog finds the window's control.
QObject* ScenarioRunner::findControl(const QString& name) const {
  if (!m_shell) return nullptr;
  if (name == m_shell->objectName()) return m_shell.get();
  if (QAction* a = m_shell->menuItem(name)) return a;
  if (auto* w = m_shell->findChild<QWidget*>(name)) return w;
  if (auto* a = m_shell->findChild<QAction*>(name)) return a;
  // Dialogs open as windows of their own.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == name) return top;
    if (auto* w = top->findChild<QWidget*>(name)) return w;
  }
  return nullptr;
}

QWidget* ScenarioRunner::findWidget(const QString& name) const {
  // Menu items are actions, not widgets, so naming one here fails as "no control named".
  auto* w = qobject_cast<QWidget*>(findControl(name));
  if (!w) throw Failure{QStringLiteral("no control named %1").arg(name)};
  return w;
}

// `isVisible` and `isEnabled` take ancestors into account, unlike `ownVisible`/`ownEnabled` in
// `dump`: a button in a hidden frame is refused here but dumps as visible.
QWidget* ScenarioRunner::reachableWidget(const QString& name) const {
  QWidget* w = findWidget(name);
  if (!w->isVisible()) throw Failure{QStringLiteral("%1 is not visible").arg(name)};
  if (!w->isEnabled()) throw Failure{QStringLiteral("%1 is disabled").arg(name)};
  return w;
}

// Each caption is matched against the item text without its mnemonic, and the first match at each
// level is used; "File > Open" matches "&File", then "&Open". A caption after a plain item finds
// an empty list and fails as a missing item.
QAction* ScenarioRunner::menuPath(const QStringList& captions) const {
  QList<QAction*> actions = m_shell->menuBar()->actions();
  QAction* found = nullptr;
  for (const QString& caption : captions) {
    found = nullptr;
    for (QAction* a : actions) {
      if (!a->isSeparator() && withoutMnemonic(a->text()) == caption) {
        found = a;
        break;
      }
    }
    if (!found) throw Failure{QStringLiteral("no menu item \"%1\"").arg(caption)};
    if (!found->isVisible()) throw Failure{QStringLiteral("menu item \"%1\" is not visible").arg(caption)};
    if (!found->isEnabled()) throw Failure{QStringLiteral("menu item \"%1\" is disabled").arg(caption)};
    actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
  }
  return found;
}

// Dispatches on the command name; an unknown name is a failure.
void ScenarioRunner::execute(const QString& command, const QString& rest) {
  QString text;
  if (command == QLatin1String("env")) {
    const QStringList w = scenarioWords(rest, 1, &text);
    if (w.size() < 1) throw Failure{QStringLiteral("env NAME VALUE")};
    // The value is the rest of the line. Substitution comes before unescaping, so `$WORK` inside
    // the value becomes the path.
    qputenv(w[0].toLocal8Bit().constData(), scenarioUnescape(substitute(text)).toLocal8Bit());
  } else if (command == QLatin1String("copy")) {
    const QStringList w = scenarioWords(rest, 2);
    if (w.size() < 2) throw Failure{QStringLiteral("copy SRC DST")};
    // SRC is taken from the scenario file's folder; DST is taken from the work folder. When DST is
    // a folder, the copy keeps the source's file name.
    const QString src = QDir(m_scenarioFolder).filePath(w[0]);
    QString dst = resolve(w[1]);
    if (QFileInfo(dst).isDir()) dst = QDir(dst).filePath(QFileInfo(src).fileName());
    QDir().mkpath(QFileInfo(dst).absolutePath());
    // Removed first because `QFile::copy` does not overwrite an existing file.
    QFile::remove(dst);
    if (!QFile::copy(src, dst)) throw Failure{QStringLiteral("cannot copy %1 to %2").arg(src, dst)};
    // The copy is owner-readable and owner-writable even when the source file is read-only.
    QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  } else if (command == QLatin1String("setting")) {
    const QStringList w = scenarioWords(rest, 2, &text);
    if (w.size() < 2) throw Failure{QStringLiteral("setting SECTION KEY VALUE")};
    m_settings->set(w[0], w[1], scenarioUnescape(substitute(text)));
  } else if (command == QLatin1String("start")) {
    if (m_shell) throw Failure{QStringLiteral("the window has already been started")};
    enterFolder(m_work);
    // The window gets the runner's prompter, settings, desktop and clock. The rest of the line,
    // substituted and unescaped, is passed as the third constructor argument.
    Ports ports{&m_prompter, m_settings.get(), m_desktop.get(), &m_clock, nullptr};
    m_shell =
        std::make_unique<MainShell>(programComposition(), ports, scenarioUnescape(substitute(rest)), m_work);
    if (onStart) onStart(*m_shell);
    m_shell->start();
  } else if (command == QLatin1String("answer")) {
    bool ok = false;
    const QStringList w = scenarioWords(rest, 1);
    const int code = w.isEmpty() ? 0 : w[0].toInt(&ok);
    if (!ok || code < 1 || code > 7) throw Failure{QStringLiteral("answer takes 1, 2, 6 or 7")};
    m_prompter.answer(code);
  } else if (command == QLatin1String("input")) {
    m_prompter.input(scenarioUnescape(substitute(rest)));
  } else if (command == QLatin1String("input-cancel")) {
    m_prompter.inputCancel();
  } else if (command == QLatin1String("file")) {
    // The path is trimmed and taken from the work folder, as in `resolve`.
    if (rest.trimmed().isEmpty()) throw Failure{QStringLiteral("file PATH")};
    m_prompter.file(resolve(rest.trimmed()));
  } else if (command == QLatin1String("file-cancel")) {
    m_prompter.fileCancel();
  } else if (command == QLatin1String("menu")) {
    requireShell(command);
    QStringList captions;
    // Captions are split on `>` and trimmed, so a caption that itself contains `>` cannot be
    // named.
    for (const QString& c : substitute(rest).split(u'>')) captions << c.trimmed();
    QAction* a = menuPath(captions);
    if (a->menu()) throw Failure{QStringLiteral("\"%1\" is a submenu").arg(captions.last())};
    a->trigger();
  } else if (command == QLatin1String("action")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 1);
    if (w.isEmpty()) throw Failure{QStringLiteral("action NAME")};
    QObject* o = findControl(w[0]);
    // An action is only checked for being enabled, not visible, before it is triggered. A button
    // gets a real mouse click at its centre and must be reachable.
    if (auto* a = qobject_cast<QAction*>(o)) {
      if (a->menu()) throw Failure{QStringLiteral("%1 is a submenu").arg(w[0])};
      if (!a->isEnabled()) throw Failure{QStringLiteral("%1 is disabled").arg(w[0])};
      a->trigger();
    } else if (qobject_cast<QAbstractButton*>(o)) {
      QWidget* b = reachableWidget(w[0]);
      QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    } else if (!o) {
      throw Failure{QStringLiteral("no control named %1").arg(w[0])};
    } else {
      throw Failure{QStringLiteral("%1 is neither a menu item nor a button").arg(w[0])};
    }
  } else if (command == QLatin1String("select")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 2);
    bool ok = false;
    // A missing or non-numeric INDEX fails, because `ok` stays false.
    const int index = w.size() < 2 ? 0 : w[1].toInt(&ok);
    if (!ok) throw Failure{QStringLiteral("select NAME INDEX")};
    QWidget* c = reachableWidget(w[0]);
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
      if (index < 0 || index >= combo->count())
        throw Failure{QStringLiteral("%1 has no item %2").arg(w[0]).arg(index)};
      // `setCurrentIndex` alone does not emit the user signals `activated` and `textActivated`, so
      // they are emitted by hand, as a choice made by the user would emit them.
      combo->setCurrentIndex(index);
      emit combo->activated(index);
      emit combo->textActivated(combo->itemText(index));
    } else if (auto* view = qobject_cast<QAbstractItemView*>(c)) {
      QAbstractItemModel* model = view->model();
      if (!model || index < 0 || index >= model->rowCount())
        throw Failure{QStringLiteral("%1 has no item %2").arg(w[0]).arg(index)};
      const QModelIndex mi = model->index(index, 0);
      // The row is scrolled into view first, so its rectangle lies inside the viewport when it is
      // clicked.
      view->scrollTo(mi);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(mi).center());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(c)) {
      // The index is not range-checked here; `QAbstractSlider` clamps the value to its range.
      slider->setValue(index);
    } else {
      throw Failure{QStringLiteral("%1 is not a list, combo box or scroll bar").arg(w[0])};
    }
  } else if (command == QLatin1String("click")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 4);
    bool okX = false, okY = false;
    if (w.size() < 3) throw Failure{QStringLiteral("click NAME X Y [MODS]")};
    // X and Y are twips, turned into pixels by `twipsToPixels`. A non-numeric MODS gives 0 through
    // `toInt`, which means no modifiers.
    const double x = w[1].toDouble(&okX), y = w[2].toDouble(&okY);
    if (!okX || !okY) throw Failure{QStringLiteral("click NAME X Y [MODS]")};
    const Qt::KeyboardModifiers mods = modifiersFromSum(w.size() > 3 ? w[3].toInt() : 0);
    QWidget* c = reachableWidget(w[0]);
    const QPoint pos(twipsToPixels(x), twipsToPixels(y));
    // The pointer moves first, so move and hover handlers see it before the press.
    QTest::mouseMove(c, pos);
    QTest::mouseClick(c, Qt::LeftButton, mods, pos);
  } else if (command == QLatin1String("key")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 3);
    if (w.size() < 2) throw Failure{QStringLiteral("key NAME KEY [MODS]")};
    bool ok = false;
    // The name is looked up as a `Qt::Key` enumerator with `Key_` added: "Return" gives
    // `Qt::Key_Return` and "F5" gives `Qt::Key_F5`. Case matters.
    const int key = QMetaEnum::fromType<Qt::Key>().keyToValue(("Key_" + w[1]).toLatin1().constData(), &ok);
    if (!ok) throw Failure{QStringLiteral("unknown key %1").arg(w[1])};
    QWidget* c = reachableWidget(w[0]);
    QTest::keyClick(c, Qt::Key(key), modifiersFromSum(w.size() > 2 ? w[2].toInt() : 0));
  } else if (command == QLatin1String("type")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 1, &text);
    if (w.isEmpty()) throw Failure{QStringLiteral("type NAME TEXT")};
    // Each character is sent to the control as its own key press.
    QTest::keyClicks(reachableWidget(w[0]), scenarioUnescape(substitute(text)));
  } else if (command == QLatin1String("dump")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 1);
    if (w.isEmpty()) throw Failure{QStringLiteral("dump NAME")};
    dump(w[0]);
  } else if (command == QLatin1String("dump-texts")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 1);
    if (w.isEmpty()) throw Failure{QStringLiteral("dump-texts NAME")};
    dumpTexts(w[0]);
  } else if (command == QLatin1String("dump-menu")) {
    requireShell(command);
    QStringList captions;
    for (const QString& c : substitute(rest).split(u'>')) captions << c.trimmed();
    QList<QAction*> actions = m_shell->menuBar()->actions();
    QAction* found = nullptr;
    for (const QString& caption : captions) {
      found = nullptr;
      // Unlike `menuPath`, the last match at each level wins, and visibility and enabled state are
      // not required, so hidden menus can still be listed.
      for (QAction* a : actions)
        if (!a->isSeparator() && withoutMnemonic(a->text()) == caption) found = a;
      if (!found || !found->menu()) throw Failure{QStringLiteral("no menu \"%1\"").arg(caption)};
      actions = found->menu()->actions();
    }
    dumpMenu(found->menu(), 0);
  } else if (command == QLatin1String("grab")) {
    requireShell(command);
    const QStringList w = scenarioWords(rest, 2);
    if (w.size() < 2) throw Failure{QStringLiteral("grab NAME FILE")};
    const QString path = resolve(w[1]);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Uses `findWidget`, not `reachableWidget`, so a hidden or disabled control can still be
    // grabbed.
    if (!findWidget(w[0])->grab().save(path, "PNG"))
      throw Failure{QStringLiteral("cannot write %1").arg(path)};
  } else if (command == QLatin1String("ls")) {
    const QString dir = resolve(rest.trimmed().isEmpty() ? QStringLiteral("$WORK") : rest.trimmed());
    if (!QFileInfo(dir).isDir()) throw Failure{QStringLiteral("no folder %1").arg(dir)};
    // Only plain files, sorted by name, with their size in bytes. Folders are not listed, and
    // neither are hidden files, because `QDir::Hidden` is not asked for.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& fi : files) out(QStringLiteral("FILE %1 %2").arg(fi.fileName()).arg(fi.size()));
  } else if (command == QLatin1String("dump-setting")) {
    const QStringList w = scenarioWords(rest, 2);
    if (w.size() < 2) throw Failure{QStringLiteral("dump-setting SECTION KEY")};
    out(QStringLiteral("SETTING %1 %2=%3").arg(w[0], w[1], quoted(m_settings->get(w[0], w[1]))));
  } else if (command == QLatin1String("close")) {
    requireShell(command);
    m_shell->close();
  } else if (command == QLatin1String("signal")) {
    requireShell(command);
    endBySignal(rest.trimmed());
  } else {
    throw Failure{QStringLiteral("unknown command %1").arg(command)};
  }
}

// Writes one summary line with defaults index=-1 and count=0, then one line per list item and one
// per table cell. The type tests run in order, so `QTableView` is matched before the more general
// `QAbstractItemView`.
void ScenarioRunner::dump(const QString& name) {
  QObject* o = findControl(name);
  if (!o) throw Failure{QStringLiteral("no control named %1").arg(name)};
  QString caption;
  bool visible = true, enabled = true, checked = false;
  int index = -1, count = 0;
  QStringList items;
  std::vector<std::pair<QString, QString>> cells;  // (r,c) -> text
  if (auto* a = qobject_cast<QAction*>(o)) {
    caption = a->isSeparator() ? QStringLiteral("-") : withoutMnemonic(a->text());
    visible = a->isVisible();
    // Read through `actionEnabled`, so a hidden item shows the enabled state the program set, not
    // Qt's.
    enabled = actionEnabled(a);
    checked = a->isChecked();
  } else if (auto* w = qobject_cast<QWidget*>(o)) {
    visible = ownVisible(w);
    enabled = ownEnabled(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      caption = combo->currentText();
      index = combo->currentIndex();
      count = combo->count();
      for (int i = 0; i < count; ++i) items << combo->itemText(i);
    } else if (auto* table = qobject_cast<QTableView*>(w)) {
      QAbstractItemModel* m = table->model();
      // Cells are keyed "row,column" and listed row by row, starting from 0,0.
      index = table->currentIndex().isValid() ? table->currentIndex().row() : -1;
      count = m ? m->rowCount() : 0;
      if (m) {
        caption = table->currentIndex().data().toString();
        for (int r = 0; r < m->rowCount(); ++r)
          for (int c = 0; c < m->columnCount(); ++c)
            cells.push_back({QStringLiteral("%1,%2").arg(r).arg(c), m->index(r, c).data().toString()});
      }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      QAbstractItemModel* m = view->model();
      index = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
      count = m ? m->rowCount() : 0;
      caption = view->currentIndex().data().toString();
      for (int r = 0; r < count; ++r) items << m->index(r, 0).data().toString();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      caption = withoutMnemonic(button->text());
      checked = button->isChecked();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      caption = label->text();
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
      caption = line->text();
    } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
      caption = edit->toPlainText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
      caption = plain->toPlainText();
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      caption = group->title();
      // An uncheckable group box always reads checked=0.
      checked = group->isCheckable() && group->isChecked();
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
      // For bars and sliders, `index` holds the current value and `count` the maximum.
      index = bar->value();
      count = bar->maximum();
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
      index = slider->value();
      count = slider->maximum();
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
      caption = withoutMnemonic(menu->title());
    } else if (w->isWindow()) {
      // A window of no listed type dumps its title as the text.
      caption = w->windowTitle();
    }
  }
  out(QStringLiteral("DUMP %1 text=%2 visible=%3 enabled=%4 checked=%5 index=%6 count=%7")
          .arg(name, quoted(caption), flag(visible), flag(enabled), flag(checked))
          .arg(index)
          .arg(count));
  for (int i = 0; i < items.size(); ++i)
    out(QStringLiteral("DUMP %1 item[%2]=%3").arg(name).arg(i).arg(quoted(items[i])));
  for (const auto& [rc, t] : cells) out(QStringLiteral("DUMP %1 cell[%2]=%3").arg(name, rc, quoted(t)));
}

// A hidden action is looked up by object name in the workspace's menu models. When there is no
// window or no model of that name, Qt's own reading is used.
bool ScenarioRunner::actionEnabled(QAction* a) const {
  // Qt reads a hidden action as disabled; its own state is the workspace's.
  if (!a->isVisible() && m_shell)
    if (const MenuItemModel* m = m_shell->workspace().menus.find(a->objectName())) return m->enabled;
  return a->isEnabled();
}

// Unnamed separators are skipped; named ones print with caption "-". Submenus are listed right
// after their item, depth first.
void ScenarioRunner::dumpMenu(QMenu* menu, int depth) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() && a->objectName().isEmpty()) continue;
    const QString caption = a->isSeparator() ? QStringLiteral("-") : withoutMnemonic(a->text());
    out(QStringLiteral("MENU %1 caption=%2 checked=%3 enabled=%4 visible=%5")
            .arg(a->objectName(), quoted(caption), flag(a->isChecked()), flag(actionEnabled(a)),
                 flag(a->isVisible())));
    if (a->menu()) dumpMenu(a->menu(), depth + 1);
  }
}

// One TEXT line for each entry of `drawnTexts`, in the order the box returns them, with numbers
// formatted by `numberText`.
void ScenarioRunner::dumpTexts(const QString& name) {
  auto* box = qobject_cast<PictureBox*>(findControl(name));
  if (!box) throw Failure{QStringLiteral("no picture box named %1").arg(name)};
  for (const DrawnText& t : box->drawnTexts())
    out(QStringLiteral("TEXT %1 x=%2 y=%3 font=%4 size=%5 %6")
            .arg(name, numberText(t.x), numberText(t.y), quoted(t.font), numberText(t.size), quoted(t.text)));
}
