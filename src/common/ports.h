#pragma once
// The platform as the core sees it: small interfaces that the app fills with
// Qt adapters and tests fill with fakes. Nothing here links Gui or Widgets.

#include <QDateTime>
#include <QString>
#include <optional>

// Message box answers and style parts, numbered as the program has always
// numbered them.
enum MsgAnswer { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };
enum MsgStyleBits {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64
};

struct FileDialogRequest {
  QString title;
  QString startFolder;  // CurrentDirectory() unless a caller says otherwise
  QString filter;       // "(*.dat)|*.dat|(*.*)|*.*": description|pattern pairs
  QString initialName;
  bool overwritePrompt = true;  // save dialogs only
};

// The extension a save dialog gives a typed name that has none: that of the
// filter's pattern pair `index` ("dat" for "*.dat", the first of
// "*.grv;*.rcl"), none for "*.*" or a pair that is not there.
QString filterSuffix(const QString& filter, int index);
// `path` with "." and `suffix` appended when its file name has no extension.
QString withDefaultSuffix(const QString& path, const QString& suffix);

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Texts keep CR LF; the answer is one of MsgAnswer (Cancel also when the
  // box is closed).
  virtual int msgBox(const QString& text, int style, const QString& title) = 0;
  // Empty text when cancelled.
  virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
  // nullopt when cancelled.
  virtual std::optional<QString> openFile(const FileDialogRequest& req) = 0;
  virtual std::optional<QString> saveFile(const FileDialogRequest& req) = 0;
};

// Per-user settings under the application key "VANTOR".
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual QString get(const QString& section, const QString& key) = 0;  // empty when missing
  virtual bool set(const QString& section, const QString& key, const QString& value) = 0;
};

// Opens files and pages with their associated program; never runs a command
// string. showText shows a plain-text file in the program's own read-only
// window, which needs nothing from the desktop.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  // False when no program could be asked to open it.
  virtual bool openFile(const QString& path) = 0;
  virtual bool openUrl(const QString& url) = 0;
  // False when the file cannot be read.
  virtual bool showText(const QString& path) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
};

// The "Please Wait" frame. show() lets pending paint events run once.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void show(const QString& caption, int minimum, int maximum) = 0;
  virtual void setValue(int value) = 0;
  virtual void hide() = 0;
  // Hourglass pointer over the whole program.
  virtual void setBusyCursor(bool /*busy*/) {}
};

// The system clipboard as plain text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual QString text() = 0;  // empty when the clipboard holds no text
  virtual void setText(const QString& text) = 0;
  virtual void clear() = 0;
};

class PrintTarget;  // common/printtarget.h

struct Ports {
  Prompter* prompter = nullptr;
  SettingsStore* settings = nullptr;
  DesktopShell* shell = nullptr;
  Clock* clock = nullptr;
  ProgressSink* progress = nullptr;
  Clipboard* clipboard = nullptr;
  PrintTarget* printer = nullptr;  // null when the program has no printer
};
