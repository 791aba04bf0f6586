#include "shell/mainshell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "common/menulayout.h"
#include "shell/coveringframes.h"
#include "shell/layoutreport.h"

namespace {

QString escapeAmpersands(const QString& caption) {
  QString t = caption;
  t.replace(u'&', QLatin1String("&&"));
  return t;
}

// "LastUsedDAT_2" -> ("LastUsedDAT", 2); false for a name without an index.
bool splitIndexed(const QString& name, QString& array, int& index) {
  const qsizetype us = name.lastIndexOf(u'_');
  if (us <= 0 || us + 1 >= name.size()) return false;
  bool ok = false;
  index = name.mid(us + 1).toInt(&ok);
  if (!ok) return false;
  array = name.left(us);
  return true;
}

}  // namespace

MainShell::MainShell(const ShellComposition& composition, const Ports& ports, const QString& commandLine,
                     const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), m_composition(composition) {
  static bool fontsMapped = false;
  if (!fontsMapped) {
    installFontSubstitutions();
    fontsMapped = true;
  }
  setObjectName(QStringLiteral("Form1"));
  fitLayoutFactor();
  m_canvas = new QWidget(this);
  m_canvas->setObjectName(QStringLiteral("canvas"));
  setCentralWidget(m_canvas);
  m_progress = std::make_unique<QtProgress>(m_canvas);

  Ports p = ports;
  if (!p.prompter) p.prompter = (m_prompter = std::make_unique<QtPrompter>(this)).get();
  if (!p.settings) p.settings = (m_settings = std::make_unique<QtSettingsStore>()).get();
  if (!p.shell) p.shell = (m_desktop = std::make_unique<QtDesktopShell>(this)).get();
  if (!p.clock) p.clock = (m_clock = std::make_unique<SystemClock>()).get();
  if (!p.progress) p.progress = m_progress.get();
  m_ws.ports = p;
  // The core's calls upward.
  m_ws.hooks.syncWidgets = [this] { syncWidgets(); };
  if (m_composition.installHooks) m_composition.installHooks(m_ws);

  if (m_composition.initialize) m_composition.initialize(m_ws);

  // Each subsystem's menu items, keys and views.
  if (m_composition.installActions) m_composition.installActions(*this);

  buildMenus();
  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now != menuBar() && isAncestorOf(now)) m_lastFocus = now;
  });

  // A logout with unsaved changes asks as closing the window does.
  // One that may not ask ends the session as a signal does: unsaved sheets
  // are kept for the next start.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    if (!manager.allowsInteraction()) {
      endSession();
      return;
    }
    const bool unloaded = commitSessionData();
    manager.release();
    if (!unloaded) manager.cancel();
  });

  if (const QString report = qEnvironmentVariable("VANTORIM_LAYOUT_REPORT"); !report.isEmpty()) {
    m_reportTimer = new QTimer(this);
    m_reportTimer->setSingleShot(true);
    m_reportTimer->setInterval(150);
    connect(m_reportTimer, &QTimer::timeout, this, [this, report] {
      QSaveFile f(report);
      if (f.open(QIODevice::WriteOnly)) {
        f.write(layoutReport(this).toUtf8());
        f.commit();
      }
    });
  }

  m_ws.common.ResizeBusy = true;
  resize(twipsToPixels(kDesignedWindowWidth), twipsToPixels(kDesignedWindowHeight));
  m_ws.common.ResizeBusy = false;
  if (m_composition.load) m_composition.load(m_ws, commandLine, programFolder);
  syncWidgets();
}

void MainShell::fitLayoutFactor() {
  const double fontFactor = fontLayoutFactor(QApplication::font());
  QSize available;
  // What a window manager's frame takes, in the device pixels it draws in:
  // a title bar and borders, with room to spare, as the frame is known only
  // once the window is shown.
  QSize frame(16, 64);
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    available = s->availableGeometry().size();
    frame = (QSizeF(frame) / s->devicePixelRatio()).toSize();
  }
  setLayoutFactor(fittedLayoutFactor(fontFactor, available, frame), fontFactor, QApplication::font());
  // On a screen too small for the window at the desktop's font, everything
  // the program shows takes the smaller font: the menus, whose height comes
  // off the window's, and the message boxes, which must fit the screen too.
  if (layoutFactor() < fontFactor) QApplication::setFont(applicationControlFont());
}

MainShell::~MainShell() {
  // Focus moves while the widgets go; the shell's members go first.
  disconnect(m_focusWatch);
  // The views hold references into the workspace: they go first.
  m_syncs.clear();
  delete takeCentralWidget();
}

void MainShell::bind(const QString& objectName, std::function<void()> handler) {
  m_handlers[objectName] = std::move(handler);
  if (m_built) buildMenus();
}

void MainShell::bindArray(const QString& arrayName, std::function<void(int)> handler) {
  m_arrayHandlers[arrayName] = std::move(handler);
  if (m_built) buildMenus();
}

void MainShell::bindKey(const QKeySequence& key, std::function<void()> handler) {
  m_boundKeys.push_back({key, std::move(handler), nullptr});
  if (m_built)
    buildMenus();
  else
    bindKeysToItems();
}

// Two bindings of one key (a window shortcut beside a menu item's) match
// together whenever the menu bar has the keyboard, and then neither fires:
// a key that a menu item shows is bound through that item alone.
void MainShell::bindKeysToItems() {
  for (size_t k = 0; k < m_boundKeys.size(); ++k) {
    BoundKey& b = m_boundKeys[k];
    bool carried = false;
    for (const auto& [item, index] : m_keyItems) carried = carried || index == k;
    if (carried) {
      delete b.shortcut;
      b.shortcut = nullptr;
    } else if (!b.shortcut) {
      b.shortcut = new QShortcut(b.key, this);
      const auto handler = b.handler;
      connect(b.shortcut, &QShortcut::activated, this, [this, handler] { run(handler); });
    }
  }
}

void MainShell::addSync(std::function<void()> sync) {
  m_syncs.push_back(std::move(sync));
}

void MainShell::run(const std::function<void()>& handler) {
  if (handler) handler();
  syncWidgets();
  if (m_composition.storeChangedSettings) m_composition.storeChangedSettings(m_ws);
}

bool MainShell::confirmOpenTable() {
  return !m_composition.confirmOpenTable || m_composition.confirmOpenTable(m_ws);
}

void MainShell::activate() {
  if (m_composition.activate) m_composition.activate(m_ws);
}

bool MainShell::unload() {
  return !m_composition.unload || m_composition.unload(m_ws);
}

std::function<void()> MainShell::handlerFor(const QString& name) const {
  if (auto it = m_handlers.find(name); it != m_handlers.end()) return it->second;
  QString array;
  int index = 0;
  if (splitIndexed(name, array, index)) {
    if (auto it = m_arrayHandlers.find(array); it != m_arrayHandlers.end()) {
      auto f = it->second;
      return [f, index] { f(index); };
    }
  }
  return {};
}

void MainShell::buildMenus() {
  menuBar()->clear();
  m_keyItems.clear();
  for (QMenu* m : m_menus) delete m;
  m_menus.clear();
  m_items.clear();
  menuBar()->installEventFilter(this);

  const auto& layout = mainMenuLayout();
  const std::vector<bool> created =
      createdEntries(layout, [this](const QString& name) { return bool(handlerFor(name)); });

  for (size_t i = 0; i < layout.size(); ++i) {
    const MenuLayoutEntry& e = layout[i];
    if (e.depth != 0 || !created[i]) continue;
    auto* menu = new QMenu(QLatin1String(e.caption), menuBar());
    m_menus.push_back(menu);
    menuBar()->addMenu(menu);
    addItem(menu->menuAction(), e);
    menu->setObjectName(QLatin1String(e.name));
    menu->installEventFilter(this);
    populate(menu, i + 1, 1, created);
  }
  m_built = true;
  bindKeysToItems();
  syncMenus();
}

void MainShell::populate(QMenu* menu, size_t first, int depth, const std::vector<bool>& created) {
  const auto& layout = mainMenuLayout();
  for (size_t j = first; j < layout.size() && layout[j].depth >= depth; ++j) {
    const MenuLayoutEntry& e = layout[j];
    if (e.depth != depth || !created[j]) continue;
    if (e.flags & MenuSeparator) {
      QAction* sep = menu->addSeparator();
      if (*e.name) addItem(sep, e);
      continue;
    }
    const bool parent = j + 1 < layout.size() && layout[j + 1].depth > depth;
    if (parent) {
      QMenu* sub = menu->addMenu(escapeAmpersands(QLatin1String(e.caption)));
      sub->setObjectName(QLatin1String(e.name));
      addItem(sub->menuAction(), e);
      populate(sub, j + 1, depth + 1, created);
      continue;
    }
    QAction* action = menu->addAction(escapeAmpersands(QLatin1String(e.caption)));
    addItem(action, e);
    if (e.shortcut) {
      const QKeySequence key(QLatin1String(e.shortcut));
      action->setShortcut(key);
      for (size_t k = 0; k < m_boundKeys.size(); ++k) {
        if (m_boundKeys[k].key != key) continue;
        // Its key runs the window's handler of the key (eventFilter).
        m_keyItems[action] = k;
        action->installEventFilter(this);
      }
    }
    const auto handler = handlerFor(QLatin1String(e.name));
    // A menu command may save, print, mail, re-lay or hide the options: an
    // option table left open is confirmed by its OK first.
    connect(action, &QAction::triggered, this, [this, handler] {
      run([this, &handler] {
        if (confirmOpenTable() && handler) handler();
      });
    });
  }
}

void MainShell::addItem(QAction* action, const MenuLayoutEntry& e) {
  action->setObjectName(QLatin1String(e.name));
  const auto& layout = mainMenuLayout();
  const size_t entry = size_t(&e - layout.data());
  size_t menu = entry;
  while (menu > 0 && layout[menu].depth >= e.depth) --menu;
  if (e.depth == 0) menu = layout.size();  // the menu bar
  m_items.push_back({QLatin1String(e.name), action, entry, menu, siblingMnemonics(layout, entry)});
}

QAction* MainShell::menuItem(const QString& objectName) const {
  for (const Item& i : m_items)
    if (i.name == objectName) return i.action;
  return nullptr;
}

void MainShell::syncMenus() {
  const auto& layout = mainMenuLayout();
  std::map<size_t, QString> chosenLetters;  // menu entry -> letters taken at run time
  for (const Item& item : m_items) {
    const MenuItemModel* m = m_ws.menus.find(item.name);
    if (!m) continue;
    QAction* a = item.action;
    if (!a->isSeparator()) {
      const MenuLayoutEntry& e = layout[item.entry];
      const QString tableCaption = e.caption ? QString::fromLatin1(e.caption) : QString();
      const QString plain = m->caption.isEmpty() ? withoutMnemonic(tableCaption) : m->caption;
      // A caption of the workspace's own (a recent file) takes a letter
      // that neither the table nor an earlier such item of its menu took.
      QString& chosen = chosenLetters[item.menu];
      const QString text = markedCaption(tableCaption, plain, item.siblingLetters + chosen);
      if (const QChar c = mnemonicLetter(text); !c.isNull() && c != mnemonicLetter(tableCaption)) chosen += c;
      if (a->text() != text) a->setText(text);
      if (!a->menu()) {
        if (m->checked) {
          a->setCheckable(true);
          a->setChecked(true);
        } else if (a->isCheckable()) {
          a->setChecked(false);
          a->setCheckable(false);
        }
      }
    }
    a->setEnabled(m->enabled);
    a->setVisible(m->visible);
  }
}

void MainShell::syncWidgets() {
  if (m_syncing) return;
  m_syncing = true;
  if (windowTitle() != m_ws.common.WindowCaption) setWindowTitle(m_ws.common.WindowCaption);
  syncMenus();
  for (const auto& s : m_syncs) s();
  keepFocusInSight();
  m_syncing = false;
  scheduleLayoutReport();
}

void MainShell::scheduleLayoutReport() {
  if (m_reportTimer) m_reportTimer->start();
}

bool MainShell::usableControl(const QWidget* w) const {
  return w && w->isVisible() && w->isEnabled() && w->window() == this && m_canvas->isAncestorOf(w) &&
         !coveringFrame(w);
}

// The view's first control in the Tab order, or null when it has none.
QWidget* MainShell::firstControl() const {
  for (QWidget* w = m_canvas->nextInFocusChain(); w && w != m_canvas; w = w->nextInFocusChain())
    if (usableControl(w) && (w->focusPolicy() & Qt::TabFocus)) return w;
  return nullptr;
}

// The keyboard stays where the eye is: a view switch hands it to the new
// view's first control, and a control that has gone out of sight (hidden or
// disabled) or a window that has lost it gives it to the same.
void MainShell::keepFocusInSight() {
  const bool switched = m_ws.main.view != m_focusView;
  m_focusView = m_ws.main.view;
  if (!isVisible()) return;
  QWidget* now = QApplication::focusWidget();
  const bool lost = now ? m_canvas->isAncestorOf(now) && !usableControl(now) : isActiveWindow();
  if (!switched && !lost) return;
  QWidget* first = firstControl();
  if (!first) return;
  // The keyboard was moved for the user, who is shown where it went.
  setAttribute(Qt::WA_KeyboardFocusChange);
  focusWithoutChoosing(first);
}

void MainShell::start() {
  show();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  run([this] { activate(); });
}

bool MainShell::commitSessionData() {
  bool unloaded = false;
  run([&] { unloaded = unload(); });
  // Unloaded: the work file is gone, so the program does not stay on.
  if (unloaded) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  return unloaded;
}

void MainShell::endSession() {
  m_sessionEnded = true;
  QCoreApplication::exit(0);
}

bool MainShell::finishEndedSession() {
  return !m_composition.unloadWithoutQuestions || m_composition.unloadWithoutQuestions(m_ws);
}

void MainShell::closeEvent(QCloseEvent* e) {
  bool close = false;
  run([&] { close = confirmOpenTable() && unload(); });
  if (close)
    e->accept();
  else
    e->ignore();
}

void MainShell::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  scheduleLayoutReport();
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
    // After the event: a message box of the activation must not open inside it.
    QTimer::singleShot(0, this, [this] { run([this] { activate(); }); });
  } else if (e->type() == QEvent::WindowStateChange && m_ws.hooks.FormResize) {
    run(m_ws.hooks.FormResize);
  }
}

void MainShell::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  scheduleLayoutReport();
  if (m_ws.hooks.FormResize) run(m_ws.hooks.FormResize);
}

bool MainShell::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Shortcut) {
    if (auto it = m_keyItems.find(watched); it != m_keyItems.end()) {
      const auto handler = m_boundKeys[it->second].handler;
      run(handler);
      return true;
    }
  } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
             (watched == menuBar() || std::find(m_menus.begin(), m_menus.end(), watched) != m_menus.end())) {
    // After the menu has handled the key.
    QTimer::singleShot(0, this, [this] { returnFocusFromMenuBar(); });
  }
  return QMainWindow::eventFilter(watched, e);
}

// A menu left with Escape would leave the keyboard on the menu bar, where
// the page keys and the first click go to the bar: it goes back to where it
// was in the window, or to the first control of the view.
void MainShell::returnFocusFromMenuBar() {
  if (QApplication::activePopupWidget() || QApplication::focusWidget() != menuBar()) return;
  QWidget* target = m_lastFocus;
  if (!usableControl(target)) target = firstControl();
  (target ? target : m_canvas)->setFocus(Qt::OtherFocusReason);
}

void MainShell::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  scheduleLayoutReport();
  // A maximised window's controls stand relative to its top, and a window
  // manager may report the maximised place only after the new size and
  // state: the layout follows the place the window has now.
  if (isMaximized() && m_ws.hooks.FormResize) run(m_ws.hooks.FormResize);
}
