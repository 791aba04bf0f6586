#pragma once
// Form4, the SMTP sender's window: shows the recipient in progress, what the
// run waits for, the progress bar, the counts and the folder line of an
// SmtpSender, and its one button (Cancel while the run goes on, OK once it
// has ended). A run that leaves mail unaccepted ends with a message listing
// each such student and why.

#include <QDialog>
#include <memory>

#include "mail/smtpsender.h"

class QLabel;
class QProgressBar;
class QPushButton;
struct ExamWorkspace;

class SmtpSenderDialog : public QDialog {
  Q_OBJECT
 public:
  SmtpSenderDialog(ExamWorkspace& ws, const MailSendRequest& request, QWidget* owner);
  ~SmtpSenderDialog() override;

  SmtpSender& sender() { return *m_sender; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // Escape does nothing while the run goes on; afterwards it is OK.
  void reject() override;

 private:
  void sync();

  std::unique_ptr<SmtpSender> m_sender;
  ExamWorkspace& m_ws;
  QLabel* m_sending = nullptr;
  QLabel* m_waiting = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_folder = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_button = nullptr;
  bool m_activated = false;
};

// Shows Form4 modally over `owner` for `request`.
void RunSmtpSenderDialog(ExamWorkspace& ws, const MailSendRequest& request, QWidget* owner);
