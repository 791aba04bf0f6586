#pragma once
// The real main window for QtTest: started offscreen on a DAT file of the
// given lines, in a temporary folder of its own (work, TEMP and settings),
// with the scripted prompter and fakes of the other ports.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <memory>

#include "app/composition.h"
#include "common/currentfolder.h"
#include "support/fakes.h"

struct TestWindow {
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  RecordingShell desktop;
  FixedClock clock;
  std::unique_ptr<QtSettingsStore> settings;
  std::unique_ptr<MainShell> shell;

  // The controls take the desktop's font; the tests' desktop has the one
  // the window was designed for, so places and pictures are the designed
  // ones. A test of another font sets its own after this.
  static void useDesignFont() {
    static bool done = false;
    if (done) return;
    done = true;
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8);
    QApplication::setFont(f);
  }

  // Before the application starts: the offscreen platform with one screen
  // of the given size, described in a file in `dir`; false where the file
  // cannot be written.
  static bool useOffscreenScreen(const QTemporaryDir& dir, int width, int height) {
    const QString config = dir.filePath("screens.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(width)
                .arg(height)
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", QFile::encodeName("offscreen:configfile=" + config));
    return true;
  }

  template <typename T>
  T* find(const QString& name) const {
    T* w = shell->findChild<T*>(name);
    if (!w) qWarning("no control %s", qPrintable(name));
    return w;
  }
  QRect at(const QString& name) const { return find<QWidget>(name)->geometry(); }

  // Lines are written as they are, each ended by CR LF, as exam.dat.
  static std::unique_ptr<TestWindow> open(const QStringList& lines) {
    useDesignFont();
    auto w = std::make_unique<TestWindow>();
    const QString work = w->dir.filePath("work"), temp = w->dir.filePath("temp");
    QDir().mkpath(work);
    QDir().mkpath(temp);
    qputenv("TEMP", QFile::encodeName(temp));
    // Sheets an ended session keeps go to the window's own data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(w->dir.filePath("data")));
    QDir::setCurrent(work);
    followWorkingFolder();
    const QString path = work + "/exam.dat";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (const QString& l : lines) f.write(l.toLatin1() + "\r\n");
    f.close();
    w->settings = std::make_unique<QtSettingsStore>(w->dir.filePath("settings"));
    Ports ports{&w->prompter, w->settings.get(), &w->desktop, &w->clock, nullptr};
    w->shell = std::make_unique<MainShell>(programComposition(), ports, path, work);
    w->shell->start();
    QCoreApplication::processEvents();
    return w;
  }
};
