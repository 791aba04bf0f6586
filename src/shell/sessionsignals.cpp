/*
 * Turns SIGTERM and SIGHUP into the `ending` signal: the handler writes the signal number as one
 * byte into one end of a socket pair, and a socket notifier on the other end reads it on the event
 * loop and emits it. The pair and the handlers belong to the process, so an instance made while
 * they exist installs nothing and its destructor undoes nothing.
 */
#include "shell/sessionsignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP};

extern "C" void onSessionSignal(int signalNumber) {
  // Only async-signal-safe calls here.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
  errno = saved;
}

}  // namespace

SessionSignals::SessionSignals(QObject* parent) : QObject(parent) {
  if (g_pipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  // A full socket must never block the handler: the byte already waiting
  // ends the session just as well.
  ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
  m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    if (::read(g_pipe[1], &byte, 1) == 1) emit ending(byte);
  });
  struct sigaction action = {};
  action.sa_handler = onSessionSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

SessionSignals::~SessionSignals() {
  if (!m_notifier) return;
  // The default actions come back before the sockets close, so no handler can write into a closed
  // descriptor.
  for (int s : kSignals) ::signal(s, SIG_DFL);
  delete m_notifier;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}
