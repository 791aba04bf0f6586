/*
 * Hosts an SmtpSender in a modal window and mirrors its state into labels, a progress bar and one
 * button. The sender's changed and runEnded signals call sync(), which rereads every shown value
 * from it. The run starts from a zero-delay timer after the first show. The window closes only
 * when the sender emits closeRequested, which accepts the dialog; closeEvent refuses every other
 * close. After the run ends, a summary, when there is one, appears on a later event-loop pass.
 */
#include "mail/ui/smtpsenderdialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "common/messages.h"
#include "common/textutil.h"
#include "common/workspace.h"
#include "shell/qtports.h"

SmtpSenderDialog::SmtpSenderDialog(ExamWorkspace& ws, const MailSendRequest& request, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ws(ws) {
  // The sender is built before any widget, since the connects and the first sync() use it.
  m_sender = std::make_unique<SmtpSender>(request, ws.ports.clock);
  m_sender->configure(ws.ports.settings);
  m_sender->setPrompter(ws.ports.prompter, ws.common.AppTitle);

  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(ws.common.WindowCaption);
  setModal(true);
  setFixedSize(twipsToPixels(6360), twipsToPixels(4000));
  if (owner) {
    const QPoint corner = owner->frameGeometry().topLeft();
    move(corner.x() + twipsToPixels(800), corner.y() + twipsToPixels(1500));
  }

  auto* frame = new QGroupBox(QStringLiteral("Mail Send"), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setGeometry(twipsRect(120, 60, 6120, 3820));

  auto* sendingLabel = new QLabel(QStringLiteral("Sending"), frame);
  sendingLabel->setObjectName(QStringLiteral("Label1_0"));
  sendingLabel->setGeometry(twipsRect(120, 360, 840, 315));

  m_sending = new QLabel(frame);
  m_sending->setObjectName(QStringLiteral("Label1_1"));
  m_sending->setTextFormat(Qt::PlainText);
  m_sending->setGeometry(twipsRect(1020, 330, 4980, 375));
  m_sending->setFrameShape(QFrame::Box);
  m_sending->setAutoFillBackground(true);
  QPalette white = m_sending->palette();
  white.setColor(QPalette::Window, Qt::white);
  m_sending->setPalette(white);

  m_progress = new QProgressBar(frame);
  m_progress->setObjectName(QStringLiteral("ProgressBar1"));
  m_progress->setGeometry(twipsRect(120, 840, 5880, 255));
  m_progress->setTextVisible(false);

  m_waiting = new QLabel(frame);
  m_waiting->setObjectName(QStringLiteral("Label4"));
  m_waiting->setTextFormat(Qt::PlainText);
  m_waiting->setWordWrap(true);
  m_waiting->setGeometry(twipsRect(120, 1140, 5880, 400));

  m_status = new QLabel(frame);
  m_status->setObjectName(QStringLiteral("Label2"));
  m_status->setTextFormat(Qt::PlainText);
  m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_status->setGeometry(twipsRect(120, 1600, 5880, 1020));

  m_folder = new QLabel(frame);
  m_folder->setObjectName(QStringLiteral("Label3"));
  m_folder->setTextFormat(Qt::PlainText);
  m_folder->setGeometry(twipsRect(120, 2680, 5880, 375));

  m_button = new QPushButton(frame);
  m_button->setObjectName(QStringLiteral("Command1"));
  m_button->setGeometry(twipsRect(2392, 3220, 1335, 375));
  m_button->setAutoDefault(false);
  // The click goes straight to the sender, which decides between cancelling and closing.
  connect(m_button, &QPushButton::clicked, m_sender.get(), &SmtpSender::command1Click);

  connect(m_sender.get(), &SmtpSender::changed, this, &SmtpSenderDialog::sync);
  connect(m_sender.get(), &SmtpSender::runEnded, this, &SmtpSenderDialog::sync);
  // Slots run in connection order, so sync() refreshes the widgets before this handler queues the
  // summary.
  connect(m_sender.get(), &SmtpSender::runEnded, this, [this] {
    // Out of the socket's event, over the finished window.
    QTimer::singleShot(0, this, [this] {
      const QString summary = m_sender->summaryText();
      if (!summary.isEmpty()) GeneralMessage(m_ws, summary);
    });
  });
  // The only path to Accepted, and so the only close closeEvent lets through.
  connect(m_sender.get(), &SmtpSender::closeRequested, this, [this] { done(QDialog::Accepted); });
  sync();
}

SmtpSenderDialog::~SmtpSenderDialog() = default;

void SmtpSenderDialog::sync() {
  m_sending->setText(m_sender->sendingText());
  m_waiting->setText(m_sender->waitText());
  // Labels break on plain newlines, so CrLf pairs in the status text become newlines.
  m_status->setText(QString(m_sender->statusText()).replace(CrLf, QStringLiteral("\n")));
  // The folder line doubles "&" for labels that take it as a mnemonic; this
  // one shows plain text.
  m_folder->setText(QString(m_sender->folderText()).replace(QStringLiteral("&&"), QStringLiteral("&")));
  m_progress->setRange(m_sender->progressMinimum(), m_sender->progressMaximum());
  // QProgressBar ignores values outside its range; clamping makes a value of 12 with maximum 10
  // show a full bar instead of keeping the old value.
  m_progress->setValue(std::min(m_sender->progressValue(), m_sender->progressMaximum()));
  m_button->setText(m_sender->command1Caption());
  // Once the run has ended, Enter presses OK.
  m_button->setDefault(m_sender->ended());
  // Focus moves to the button only after the run ends and while the window is shown.
  if (m_sender->ended() && isVisible()) m_button->setFocus();
}

void SmtpSenderDialog::reject() {
  // Escape closes the window as OK does, once the run has ended.
  if (m_sender->ended()) m_sender->command1Click();
}

void SmtpSenderDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // showEvent can fire again; the flag starts the run only once.
  if (m_activated) return;
  m_activated = true;
  // The run starts once the window is up, so it shows from the first reply.
  QTimer::singleShot(0, m_sender.get(), &SmtpSender::start);
}

void SmtpSenderDialog::closeEvent(QCloseEvent* e) {
  // Only a close from done(Accepted) passes; any other close request is ignored and the window
  // stays.
  if (result() == QDialog::Accepted) {
    e->accept();
    return;
  }
  e->ignore();
}

// Blocks until the sender asks to close; nothing is returned to the caller.
void RunSmtpSenderDialog(ExamWorkspace& ws, const MailSendRequest& request, QWidget* owner) {
  SmtpSenderDialog dialog(ws, request, owner);
  dialog.exec();
}
