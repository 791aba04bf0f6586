#pragma once
// What every fuzz target shares: a Qt core application, private working and
// TEMP folders (the working one is also the current folder), ports that
// answer every prompt without a person, and the file an input is written to.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "common/ports.h"
#include "common/workspace.h"

class FuzzPrompter : public Prompter {
 public:
  // A question with Yes and No is answered Yes while `yes` holds, else No;
  // every other box OK. An input box is cancelled.
  int msgBox(const QString& text, int style, const QString& title) override;
  QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
  // File dialogs answer the queued paths, then cancel.
  std::optional<QString> openFile(const FileDialogRequest&) override { return next(); }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return next(); }

  bool yes = true;
  std::deque<QString> files;
  int boxes = 0;  // message boxes shown since the last reset

 private:
  std::optional<QString> next();
};

class FuzzSettings : public SettingsStore {
 public:
  QString get(const QString&, const QString&) override { return QString(); }
  bool set(const QString&, const QString&, const QString&) override { return true; }
};

class FuzzShell : public DesktopShell {
 public:
  bool openFile(const QString&) override { return true; }
  bool openUrl(const QString&) override { return true; }
  bool showText(const QString&) override { return true; }
};

class FuzzClock : public Clock {
 public:
  QDateTime now() const override;
};

class FuzzProgress : public ProgressSink {
 public:
  void show(const QString&, int, int) override {}
  void setValue(int) override {}
  void hide() override {}
};

class FuzzEnv {
 public:
  FuzzEnv();
  // Empties both folders and the prompter's queue, for the next input.
  void reset();
  Ports ports() { return Ports{&prompter, &settings, &shell, &clock, &progress}; }
  // Writes the bytes to `name` in the working folder; returns its path.
  QString writeFile(const QString& name, const uint8_t* data, size_t size);
  QString writeFile(const QString& name, const QByteArray& bytes);
  // The whole file at `path`; aborts when it cannot be read.
  QByteArray readFile(const QString& path);

  QString work, temp;  // absolute, without a trailing slash
  FuzzPrompter prompter;
  FuzzSettings settings;
  FuzzShell shell;
  FuzzClock clock;
  FuzzProgress progress;
};

// The one environment of this process (created with the Qt application).
FuzzEnv& fuzzEnv();

// The one workspace of this process, made once: building and destroying a
// workspace per input would cost more than most inputs' whole run.
ExamWorkspace& fuzzWorkspace();
// Brings the workspace back to the state of a fresh start in the given
// format: no file, no work file, default options, no sheets, the fuzz
// ports. Run it before FuzzEnv::reset, which removes the files it closes.
void resetWorkspace(ExamWorkspace& ws, bool extended = false);
// The start of every input of a workspace target: the workspace reset, then
// both folders emptied and the prompter's queue cleared.
ExamWorkspace& freshWorkspace(bool extended = false);
// The workspace of one input: fresh when the input starts, and reset again
// when it ends, so that what the input loaded is freed within its own run
// (the fuzzer runs an input once more, and may scan the whole heap for a
// leak, whenever it ends holding more memory than it began with). An input
// that follows one ended so in the same format starts from that reset.
class InputWorkspace {
 public:
  explicit InputWorkspace(bool extended = false);
  ~InputWorkspace();
  InputWorkspace(const InputWorkspace&) = delete;
  InputWorkspace& operator=(const InputWorkspace&) = delete;
  ExamWorkspace& ws;

 private:
  bool m_extended;
};

// The first byte of an input chooses a variant (its low bits); the rest is
// the data. An empty input is variant 0 with no data.
struct FuzzInput {
  FuzzInput(const uint8_t* data, size_t size);
  unsigned mode = 0;
  QByteArray bytes;
};
