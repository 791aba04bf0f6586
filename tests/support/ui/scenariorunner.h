#pragma once
// Plays a scenario file against the real main window, offscreen, with the
// scripted prompter: one command a line, every prompt and every dump written
// to a transcript in which the working and TEMP folders read $WORK and $TEMP
// (and the home folder $HOME). The program folder of the window is the
// working folder, so a scenario can put a help file there with `copy`.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "shell/qtports.h"
#include "support/fakes.h"

class MainShell;
class QAction;
class QMenu;
class QObject;
class QWidget;

class ScenarioRunner {
 public:
  // Folders must exist. Lines go to `emit` as they are made.
  ScenarioRunner(const QString& scenarioFile, const QString& workFolder, const QString& tempFolder,
                 std::function<void(const QString&)> sink);
  ~ScenarioRunner();
  // 0 when every line ran; 2 (after a message on `error`) on an unknown
  // command, a missing control or a control a user could not reach.
  int run(QString& error);
  // Called right after `start` has made the window, before it is shown.
  std::function<void(MainShell&)> onStart;

 private:
  struct Failure {
    QString message;
  };
  void execute(const QString& command, const QString& rest);
  void requireShell(const QString& command) const;
  [[noreturn]] void endBySignal(const QString& name);
  QString resolve(const QString& path) const;
  QString substitute(const QString& text) const;
  QString filterPaths(const QString& line) const;
  QObject* findControl(const QString& name) const;
  QWidget* findWidget(const QString& name) const;
  QWidget* reachableWidget(const QString& name) const;
  QAction* menuPath(const QStringList& captions) const;
  void dump(const QString& name);
  void dumpMenu(QMenu* menu, int depth);
  void dumpTexts(const QString& name);
  bool actionEnabled(QAction* a) const;
  void out(const QString& line);

  QString m_scenario, m_scenarioFolder, m_work, m_temp;
  std::function<void(const QString&)> m_emit;
  ScriptedPrompter m_prompter;
  FixedClock m_clock;
  std::unique_ptr<DesktopShell> m_desktop;
  std::unique_ptr<QtSettingsStore> m_settings;
  std::unique_ptr<MainShell> m_shell;
  std::vector<std::pair<QString, QString>> m_replacements;  // absolute path -> token, longest first
};

// Splits a scenario line's arguments: blank-separated words, a word in double
// quotes may hold blanks (\" and \\ inside). `count` words are taken; the rest
// of the line (after one blank) is returned through `rest`.
QStringList scenarioWords(const QString& args, int count, QString* rest = nullptr);
// \r, \n, \t and \\ in a text argument.
QString scenarioUnescape(const QString& text);
