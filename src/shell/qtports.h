#pragma once
// The Qt adapters of the core's ports: message, input and file dialogs, the
// settings store, opening files and pages, the clock and the "Please Wait"
// frame of the main window.

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <memory>

#include "common/ports.h"
#include "shell/layoutfactor.h"

// Widgets place themselves in twips, 15 to the pixel of the design, times
// the layout factor.
constexpr int kTwipsPerPixel = 15;
inline int twipsToPixels(double twips) {
  return int(std::lround(twips * layoutFactor() / kTwipsPerPixel));
}
inline double pixelsToTwips(double pixels) {
  return pixels * kTwipsPerPixel / layoutFactor();
}
inline QRect twipsRect(double left, double top, double width, double height) {
  return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

class QGroupBox;
class QLabel;
class QProgressBar;
class QSettings;

// Message boxes show their text as plain text, never as rich text.
class QtPrompter : public Prompter {
 public:
  explicit QtPrompter(QWidget* parent) : m_parent(parent) {}
  int msgBox(const QString& text, int style, const QString& title) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  std::optional<QString> openFile(const FileDialogRequest& req) override;
  std::optional<QString> saveFile(const FileDialogRequest& req) override;

 private:
  QPointer<QWidget> m_parent;
};

// "(*.dat)|*.dat|(*.*)|*.*" in Qt's form: "(*.dat);;(*.*)". A description
// without its patterns in brackets gets them appended.
QString qtFileFilter(const QString& filter);

// Settings in an INI file: the user's own ("VANTOR.ini" in the user's
// configuration folder) or one kept in a given folder (tests, scenarios).
class QtSettingsStore : public SettingsStore {
 public:
  QtSettingsStore();
  explicit QtSettingsStore(const QString& folder);
  ~QtSettingsStore() override;
  QString get(const QString& section, const QString& key) override;
  bool set(const QString& section, const QString& key, const QString& value) override;
  QString fileName() const;

 private:
  std::unique_ptr<QSettings> m_settings;
};

// Files and pages go to the desktop's programs; a plain-text file is shown
// in a read-only window of the program's own (QtTextViewer), and so is an
// HTML page where the desktop has no browser for it (the manual window).
class QtDesktopShell : public DesktopShell {
 public:
  explicit QtDesktopShell(QWidget* parent = nullptr) : m_parent(parent) {}
  bool openFile(const QString& path) override;
  bool openUrl(const QString& url) override;
  bool showText(const QString& path) override;

 private:
  QPointer<QWidget> m_parent;
};

// A read-only plain-text window: the file's bytes as Latin-1 in a
// monospaced font, the file's name as title, closed by Close or Escape.
// Null when the file cannot be read.
QWidget* showTextWindow(const QString& path, QWidget* parent);

class SystemClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The "Please Wait" frame Frame1 with ProgressBar1 and Label3, placed on
// `parent`. show() and hide() repaint once without taking user input, so a
// queued click cannot start a second command inside a long job.
class QtProgress : public ProgressSink {
 public:
  explicit QtProgress(QWidget* parent);
  ~QtProgress() override;
  void show(const QString& caption, int minimum, int maximum) override;
  void setValue(int value) override;
  void hide() override;
  void setBusyCursor(bool busy) override;
  QGroupBox* frame() const;

 private:
  QPointer<QGroupBox> m_frame;
  QPointer<QProgressBar> m_bar;
  QPointer<QLabel> m_label;
  bool m_busy = false;
  int64_t m_shown = 0;  // the value the bar shows
  int m_step = 1;       // 1 % of the range, at least 1
  QElapsedTimer m_lastShown;
  QElapsedTimer m_lastPainted;  // the bar's or the frame's last paint
  int m_frameMs = 17;           // one frame of the screen, in ms
};

// Maps the fonts the program names to installed ones.
void installFontSubstitutions();
