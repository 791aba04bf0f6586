// vantorim-scenario [--work DIR] [--temp DIR] FILE
// Plays FILE against the main window offscreen; the transcript goes to
// standard output. Without --work/--temp, fresh folders are made and removed
// afterwards; given folders are kept for inspection.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "support/ui/scenariorunner.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QString work, temp, file;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if ((a == QLatin1String("--work") || a == QLatin1String("--temp")) && i + 1 < argc)
      (a == QLatin1String("--work") ? work : temp) = QString::fromLocal8Bit(argv[++i]);
    else if (file.isEmpty() && !a.startsWith(QLatin1String("--")))
      file = a;
    else {
      std::fprintf(stderr, "usage: vantorim-scenario [--work DIR] [--temp DIR] FILE\n");
      return 2;
    }
  }
  if (file.isEmpty()) {
    std::fprintf(stderr, "usage: vantorim-scenario [--work DIR] [--temp DIR] FILE\n");
    return 2;
  }
  file = QDir().absoluteFilePath(file);
  for (const QString& dir : {work, temp}) {
    if (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
      std::fprintf(stderr, "vantorim-scenario: no folder %s\n", qPrintable(dir));
      return 2;
    }
  }

  QTemporaryDir fresh;
  if (work.isEmpty() || temp.isEmpty()) {
    if (!fresh.isValid()) {
      std::fprintf(stderr, "vantorim-scenario: cannot make a temporary folder\n");
      return 2;
    }
    if (work.isEmpty()) {
      work = fresh.filePath(QStringLiteral("work"));
      QDir().mkpath(work);
    }
    if (temp.isEmpty()) {
      temp = fresh.filePath(QStringLiteral("temp"));
      QDir().mkpath(temp);
    }
  }
  // TEMP must name the folder before anything reads it.
  qputenv("TEMP", QFile::encodeName(QDir(temp).absolutePath()));
  // Sheets kept by an ended session of the machine's user are never offered here.
  const QString data = QDir(temp).absoluteFilePath(QStringLiteral("../vantorim-scenario-data"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(QDir::cleanPath(data)));

  QApplication app(argc, argv);
  // The controls take the desktop's font; the scenarios' desktop has the one
  // the window was designed for, so every transcript shows the designed
  // places.
  QFont designFont(QStringLiteral("MS Sans Serif"));
  designFont.setPointSizeF(8);
  QApplication::setFont(designFont);
  // A modal window that no scenario command can answer would wait forever.
  QTimer watchdog;
  int modalTicks = 0;
  QObject::connect(&watchdog, &QTimer::timeout, [&modalTicks] {
    QWidget* modal = QApplication::activeModalWidget();
    modalTicks = modal ? modalTicks + 1 : 0;
    if (modalTicks < 20) return;
    std::fprintf(stderr, "vantorim-scenario: the modal window %s waits for input no scenario command gives\n",
                 qPrintable(modal->objectName().isEmpty() ? modal->windowTitle() : modal->objectName()));
    std::fflush(stdout);
    std::_Exit(2);
  });
  watchdog.start(500);
  QString error;
  int status = 0;
  {
    ScenarioRunner runner(file, work, temp, [](const QString& line) {
      const QByteArray bytes = line.toUtf8() + '\n';
      std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
      std::fflush(stdout);
    });
    status = runner.run(error);
  }
  if (status != 0) std::fprintf(stderr, "vantorim-scenario: %s\n", qPrintable(error));
  // Leave the working folder before it is removed.
  QDir::setCurrent(QDir::rootPath());
  return status;
}
