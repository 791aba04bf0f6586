#pragma once
// SessionSignals: SIGTERM and SIGHUP (a logout that ends the program, a
// kill) reach the event loop as the `ending` signal. The signal handler only
// writes a byte into a socket pair; a socket notifier reads it on the event
// loop, where the program can end its session in order.

#include <QObject>

class QSocketNotifier;

class SessionSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; one instance at a time. Without a socket pair the
  // signals keep their default action.
  explicit SessionSignals(QObject* parent = nullptr);
  // Gives the signals their default action back.
  ~SessionSignals() override;

 signals:
  void ending(int signalNumber);

 private:
  QSocketNotifier* m_notifier = nullptr;
};
