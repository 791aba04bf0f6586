#pragma once
// Scripted and recording fakes of the ports, shared by the unit tests and the
// scenario runner. Every prompt is written to a transcript in the scenario
// format ("MSGBOX style=S title=\"T\" text=\"...\" -> A").

#include <QMap>
#include <QStringList>
#include <deque>
#include <functional>

#include "common/ports.h"
#include "common/workspace.h"

// Escapes CR, LF, tab, backslash and double quote as transcripts write them.
QString transcriptEscape(const QString& s);

class ScriptedPrompter : public Prompter {
 public:
  // Queue the answer (1, 2, 6, 7) of the next message box that asks a question.
  void answer(int code) { m_answers.push_back(code); }
  void input(const QString& text) { m_inputs.push_back({true, text}); }
  void inputCancel() { m_inputs.push_back({false, QString()}); }
  void file(const QString& path) { m_files.push_back({true, path}); }
  void fileCancel() { m_files.push_back({false, QString()}); }

  int msgBox(const QString& text, int style, const QString& title) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  std::optional<QString> openFile(const FileDialogRequest& req) override;
  std::optional<QString> saveFile(const FileDialogRequest& req) override;

  QStringList transcript;                             // one line per prompt
  std::function<QString(const QString&)> pathFilter;  // rewrites paths in the transcript
  // Texts of every message box, in order (for tests that look for one).
  QStringList messages;
  bool allAnswersUsed() const { return m_answers.empty() && m_inputs.empty() && m_files.empty(); }
  void emitLine(const QString& line);
  std::function<void(const QString&)> onLine;  // also called for each transcript line

 private:
  std::optional<QString> fileDialog(const char* kind, const FileDialogRequest& req);
  std::deque<int> m_answers;
  std::deque<std::pair<bool, QString>> m_inputs;
  std::deque<std::pair<bool, QString>> m_files;
};

class MemorySettings : public SettingsStore {
 public:
  QString get(const QString& section, const QString& key) override {
    return values.value(section + "\x1f" + key);
  }
  bool set(const QString& section, const QString& key, const QString& value) override {
    if (failWrites) return false;
    values[section + "\x1f" + key] = value;
    return true;
  }
  QMap<QString, QString> values;
  bool failWrites = false;
};

class RecordingShell : public DesktopShell {
 public:
  bool openFile(const QString& path) override {
    opened << path;
    return opens;
  }
  bool openUrl(const QString& url) override {
    opened << url;
    return opens;
  }
  bool showText(const QString& path) override {
    shown << path;
    return true;
  }
  QStringList opened, shown;
  bool opens = true;  // false: the desktop has no program for it
};

class FixedClock : public Clock {
 public:
  QDateTime now() const override { return when; }
  QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0));
};

class RecordingProgress : public ProgressSink {
 public:
  void show(const QString& caption, int minimum, int maximum) override {
    visible = true;
    this->caption = caption;
    min = minimum;
    max = maximum;
    value = minimum;
    ++shows;
  }
  void setValue(int v) override { value = v; }
  void hide() override { visible = false; }
  bool visible = false;
  QString caption;
  int min = 0, max = 0, value = 0, shows = 0;
};

// A workspace wired to the fakes above.
struct FakePorts {
  ScriptedPrompter prompter;
  MemorySettings settings;
  RecordingShell shell;
  FixedClock clock;
  RecordingProgress progress;
  Ports ports() { return Ports{&prompter, &settings, &shell, &clock, &progress}; }
};
