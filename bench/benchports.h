#pragma once
// Ports the benches share: a progress bar nobody watches, a fixed clock, so
// a run's files hold the same dates every time, and a prompter for printing.

#include <QDateTime>
#include <QStringList>
#include <optional>

#include "common/ports.h"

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

// OK to every question; the PDF path to the printer dialog's file prompt.
class AnsweringPrompter : public Prompter {
 public:
  QString pdf;
  QStringList messages;
  int msgBox(const QString& text, int, const QString&) override {
    messages << text;
    return vbOK;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return pdf; }
};

// Answers every prompt of a result mail run: the class list for the file
// dialog, Yes to the statistics, OK to the rest.
class MailRunPrompter : public Prompter {
 public:
  QString classList;
  int msgBox(const QString& text, int, const QString&) override {
    return text.startsWith(QLatin1String("Include Exam Summary")) ? vbYes : vbOK;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> openFile(const FileDialogRequest&) override { return classList; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};
