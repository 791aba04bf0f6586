#pragma once
// Ports the benches share: a progress bar nobody watches and a fixed clock,
// so a run's files hold the same dates every time.

#include "common/ports.h"
#include <QDateTime>

class QuietProgress : public ProgressSink {
 public:
  void show(const QString&, int, int) override {}
  void setValue(int) override {}
  void hide() override {}
};

class FixedTime : public Clock {
 public:
  QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(9, 30)); }
};
