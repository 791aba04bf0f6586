#pragma once
// Records the system calls a piece of code makes: the code runs in a child
// process that stops itself, strace attaches to it, and the child goes on.
// Every file descriptor in the record carries its path (strace -y).

#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <csignal>
#include <functional>

struct SyscallTrace {
  bool ran = false;
  QString whyNot;  // why nothing could be recorded
  QStringList lines;
};

// The tracer's process id of `pid`, from /proc; 0 while none.
inline int tracerOf(pid_t pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toInt();
  return 0;
}

inline SyscallTrace traceSyscalls(const QString& log, const std::function<void()>& body,
                                  const QString& calls = QStringLiteral("%file,fsync,fdatasync,syncfs")) {
  SyscallTrace out;
  const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
  if (strace.isEmpty()) {
    out.whyNot = QStringLiteral("strace is not installed");
    return out;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    out.whyNot = QStringLiteral("fork failed");
    return out;
  }
  if (child == 0) {
    ::raise(SIGSTOP);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  QProcess tracer;
  tracer.start(strace, {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"),
                        QStringLiteral("-e"), QStringLiteral("trace=") + calls, QStringLiteral("-o"), log,
                        QStringLiteral("-p"), QString::number(child)});
  bool attached = false;
  for (int i = 0; i < 500 && !attached && tracer.state() != QProcess::NotRunning; ++i) {
    attached = tracerOf(child) != 0;
    if (!attached) QThread::msleep(10);
  }
  if (!attached) {
    tracer.waitForFinished(2000);
    out.whyNot =
        QStringLiteral("strace could not attach: ") + QString::fromLocal8Bit(tracer.readAllStandardError());
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return out;
  }
  ::kill(child, SIGCONT);
  ::waitpid(child, &status, 0);
  tracer.waitForFinished(30000);
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly)) {
    out.whyNot = QStringLiteral("strace wrote no record");
    return out;
  }
  out.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!out.ran) out.whyNot = QStringLiteral("the traced child failed");
  out.lines = QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  return out;
}
