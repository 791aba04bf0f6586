#include <QApplication>
#include <QStringList>

#include "app/commandline.h"
#include "app/composition.h"
#include "common/currentfolder.h"
#include "shell/sessionsignals.h"

int main(int argc, char** argv) {
  // --help and --version answer before any window or setting exists.
  if (const auto status = answerCommandLineRequest(argc, argv)) return *status;
  QApplication app(argc, argv);
  // The program keeps its current folder itself: the process's own never
  // holds a medium (a stick a DAT file came from) busy.
  leaveWorkingFolder();
  // Before the window: a signal during the start waits for the event loop.
  SessionSignals sessionSignals;
  // The program takes one DAT path; a path with blanks may arrive in pieces.
  const QString commandLine = app.arguments().mid(1).join(QLatin1Char(' '));
  MainShell shell(programComposition(), Ports{}, commandLine, QCoreApplication::applicationDirPath());
  QObject::connect(&sessionSignals, &SessionSignals::ending, &shell, [&shell] { shell.endSession(); });
  shell.start();
  // A session ended while the start ran has no event loop left to run.
  int status = shell.sessionEnded() ? 0 : app.exec();
  // Unsaved sheets that could not be kept: the session's manager and the log learn it from the status.
  if (shell.sessionEnded() && !shell.finishEndedSession()) status = 1;
  return status;
}
