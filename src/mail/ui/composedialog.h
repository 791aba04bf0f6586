#pragma once
// Form5, the mail compose dialog: the common message, the From text, the
// subject and up to three attachments of a result mail run. Its logic is
// ComposeSession; the widget only shows the boxes and passes on the clicks.

#include <QDialog>
#include <array>
#include <memory>

#include "mail/compose.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class ComposeDialog : public QDialog {
  Q_OBJECT
 public:
  // `owner` is the main window, from whose top-left corner the dialog
  // places itself.
  ComposeDialog(ExamWorkspace& ws, const ComposeRequest& request, QWidget* owner);
  ~ComposeDialog() override;

  ComposeSession& session() { return *m_session; }

 protected:
  void showEvent(QShowEvent* e) override;
  // Escape cancels as the Cancel button does, so no base64 copy stays behind.
  void reject() override;

 private:
  void boxClicked(int box, bool on);
  void send();
  void cancel();
  void syncBoxes();

  std::unique_ptr<ComposeSession> m_session;
  std::array<QCheckBox*, 4> m_check{};
  std::array<QLineEdit*, 6> m_text{};
  QPlainTextEdit* m_message = nullptr;
  bool m_firstActivateDone = false;
};

// Shows Form5 modally over `owner`; its answer, nullopt when cancelled.
std::optional<ComposeAnswer> ShowComposeDialog(ExamWorkspace& ws, const ComposeRequest& request,
                                               QWidget* owner);
