#pragma once
// Loopback ports for the test servers. A port the kernel hands out (port 0)
// may be handed to another test process at once, whose server the probe
// would then greet; so each test process takes its ports from its own run
// below the kernel's range of ephemeral ports, and checks each is free.

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

inline quint16 testPort() {
  static int next = 0;
  const int base = 10000 + int(QCoreApplication::applicationPid() % 2000) * 10;
  for (int attempt = 0; attempt < 40; ++attempt) {
    const quint16 port = quint16(base + next++ % 10);
    QTcpServer s;
    if (s.listen(QHostAddress::LocalHost, port)) return port;
  }
  // Every port of the run is held: the kernel's choice, as a last resort.
  QTcpServer s;
  return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}
