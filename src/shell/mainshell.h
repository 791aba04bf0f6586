#pragma once
// MainShell: the main window. It owns the ExamWorkspace for the whole run,
// gives the core its ports, builds the menus from the menu layout out of the
// handlers that the subsystems bind, and after every handler mirrors the
// workspace into the widgets (menu captions and states, the window caption,
// and the view syncs the subsystems register). What it runs of the
// subsystems comes from a ShellComposition that the composition root makes.

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/workspace.h"
#include "shell/qtports.h"
#include "shell/shellbindings.h"

class QAction;
class QMenu;
class QShortcut;
struct MenuLayoutEntry;

// The subsystems' part of the window: the core's hooks, the menu items and
// views, and the window's own roads (start-up, activation, closing). A
// member left empty is skipped; an empty unload or confirmOpenTable says yes.
struct ShellComposition {
  // Before the menus are seeded: the core's calls upward.
  std::function<void(ExamWorkspace&)> installHooks;
  // After the menus are seeded, before any action is bound.
  std::function<void(ExamWorkspace&)> initialize;
  std::function<void(ShellBindings&)> installActions;
  // The first load, with the raw command line and the program's folder.
  std::function<void(ExamWorkspace&, const QString&, const QString&)> load;
  std::function<void(ExamWorkspace&)> activate;
  // After every handler: the settings that changed are written.
  std::function<void(ExamWorkspace&)> storeChangedSettings;
  // The closing road; false keeps the window open.
  std::function<bool(ExamWorkspace&)> unload;
  // The end of a session that asks nothing.
  std::function<bool(ExamWorkspace&)> unloadWithoutQuestions;
  // An option table left open is confirmed by its OK; false stops a command.
  std::function<bool(ExamWorkspace&)> confirmOpenTable;
};

class MainShell : public QMainWindow, public ShellBindings {
  Q_OBJECT
 public:
  // Ports left null get the Qt adapters. `commandLine` is the raw command
  // line (one DAT path, quoted or not); `programFolder` holds the help file.
  MainShell(const ShellComposition& composition, const Ports& ports, const QString& commandLine,
            const QString& programFolder, QWidget* parent = nullptr);
  ~MainShell() override;

  ExamWorkspace& workspace() override { return m_ws; }
  QWidget* mainWindow() override { return this; }
  QWidget* canvasArea() const override { return m_canvas; }

  void bind(const QString& objectName, std::function<void()> handler) override;
  void bindArray(const QString& arrayName, std::function<void(int)> handler) override;
  void bindKey(const QKeySequence& key, std::function<void()> handler) override;
  void addSync(std::function<void()> sync) override;

  void run(const std::function<void()>& handler) override;
  void syncWidgets();

  // Shows the window and runs its first activation (the command-line load).
  void start();

  QAction* menuItem(const QString& objectName) const;

  // The desktop session is ending: the closing road of the window ("Save
  // First ?" included). False when the user cancels, which asks the session
  // to stay.
  bool commitSessionData();

  // The session ends without questions (SIGTERM, SIGHUP): every event loop is
  // left, so a command under way runs to its end with each further question
  // answered as if cancelled; then finishEndedSession() ends the program as
  // the closing road ends, without saving the DAT file.
  void endSession();
  bool sessionEnded() const { return m_sessionEnded; }
  // False when what the session had unsaved could not be kept.
  bool finishEndedSession();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Item {
    QString name;
    QAction* action = nullptr;
    size_t entry = 0;        // in the menu layout
    size_t menu = 0;         // the entry of the menu holding it
    QString siblingLetters;  // the table's mnemonics of the others in its menu
  };
  // The layout factor for the application's font and the screen.
  void fitLayoutFactor();
  // The display tests' report of the windows, a moment after a change.
  void scheduleLayoutReport();
  void buildMenus();
  void populate(QMenu* menu, size_t first, int depth, const std::vector<bool>& created);
  void addItem(QAction* action, const MenuLayoutEntry& e);
  std::function<void()> handlerFor(const QString& name) const;
  void syncMenus();
  void bindKeysToItems();
  void returnFocusFromMenuBar();
  bool usableControl(const QWidget* w) const;
  QWidget* firstControl() const;
  void keepFocusInSight();
  void activate();
  bool confirmOpenTable();
  bool unload();

  ShellComposition m_composition;
  std::unique_ptr<QtPrompter> m_prompter;
  std::unique_ptr<QtSettingsStore> m_settings;
  std::unique_ptr<QtDesktopShell> m_desktop;
  std::unique_ptr<SystemClock> m_clock;
  std::unique_ptr<QtProgress> m_progress;
  ExamWorkspace m_ws;

  QWidget* m_canvas = nullptr;
  QTimer* m_reportTimer = nullptr;
  std::map<QString, std::function<void()>> m_handlers;
  std::map<QString, std::function<void(int)>> m_arrayHandlers;
  std::vector<std::function<void()>> m_syncs;
  std::vector<Item> m_items;
  std::vector<QMenu*> m_menus;
  struct BoundKey {
    QKeySequence key;
    std::function<void()> handler;
    QShortcut* shortcut = nullptr;  // only while no menu item carries the key
  };
  std::vector<BoundKey> m_boundKeys;
  std::map<const QObject*, size_t> m_keyItems;  // menu item -> its entry in m_boundKeys
  QPointer<QWidget> m_lastFocus;                // in the window, outside the menu bar
  QMetaObject::Connection m_focusWatch;
  bool m_built = false;
  bool m_sessionEnded = false;
  bool m_syncing = false;
  int m_focusView = -1;  // the view the keyboard was last placed for
};
