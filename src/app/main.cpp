#include "shell/mainshell.h"
#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program takes one DAT path; a path with blanks may arrive in pieces.
  const QString commandLine = app.arguments().mid(1).join(QLatin1Char(' '));
  MainShell shell(Ports{}, commandLine, QCoreApplication::applicationDirPath());
  shell.start();
  return app.exec();
}
