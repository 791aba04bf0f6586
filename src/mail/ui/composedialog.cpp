/*
 * Builds a modal compose window over a ComposeSession it owns, which holds all the state.
 * syncBoxes copies the session's check states and attachment paths into the widgets at start and
 * after each check-box click. Send copies From, Subject and the message back into the session and
 * closes only when its Send succeeds. Cancel, Escape and the Cancel button all run the session's
 * cleanup before rejecting. ShowComposeDialog returns the session's answer once the modal loop
 * ends.
 */
#include "mail/ui/composedialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/textutil.h"
#include "shell/qtports.h"

namespace {

QString name(const char* base, int index) {
  return QLatin1String(base) + u'_' + QString::number(index);
}

}  // namespace

ComposeDialog::ComposeDialog(ExamWorkspace& ws, const ComposeRequest& request, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(std::make_unique<ComposeSession>(ws, request)) {
  setObjectName(QStringLiteral("Form5"));
  setWindowTitle(m_session->caption());
  setModal(true);
  setFixedSize(twipsToPixels(7800), twipsToPixels(6450));
  if (owner) {
    const QPoint corner = owner->frameGeometry().topLeft();
    // Placed at a fixed offset from the owner's top-left corner, not centred.
    move(corner.x() + twipsToPixels(600), corner.y() + twipsToPixels(1500));
  }
  // Lets the session repaint the window during long work; user input is excluded, so no click or
  // key is handled meanwhile.
  m_session->repaint = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };

  auto* frame = new QGroupBox(QStringLiteral("Compose a Mail Message"), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setGeometry(twipsRect(120, 60, 7560, 6270));

  // The instruction text breaks lines with CrLf; the label is given plain newlines.
  auto* label1 = new QLabel(ComposeSession::instructionText().replace(CrLf, QStringLiteral("\n")), frame);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setTextFormat(Qt::PlainText);
  label1->setGeometry(twipsRect(120, 300, 7320, 660));

  // m_text indices 0 to 3 are the check-box rows, 4 is From and 5 is Subject; locked boxes are
  // read-only.
  auto textBox = [&](int index, int left, int top, int width, bool locked) {
    auto* t = new QLineEdit(frame);
    t->setObjectName(name("Text2", index));
    t->setGeometry(twipsRect(left, top, width, 315));
    t->setReadOnly(locked);
    m_text[size_t(index)] = t;
    return t;
  };
  auto label = [&](int index, const QString& caption, int top) {
    auto* l = new QLabel(caption, frame);
    l->setObjectName(name("Label2", index));
    l->setGeometry(twipsRect(120, top, 1000, 315));
  };
  label(0, QStringLiteral("FROM:"), 1020);
  textBox(4, 1200, 1020, 6240, false)->setText(m_session->From);
  label(1, QStringLiteral("SUBJECT:"), 1395);
  textBox(5, 1200, 1395, 6240, false)->setText(m_session->Subject);

  m_message = new QPlainTextEdit(frame);
  m_message->setObjectName(QStringLiteral("Text1"));
  m_message->setGeometry(twipsRect(120, 1800, 7320, 2400));
  m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier(QStringLiteral("Courier New"));
  courier.setPointSizeF(9.75);
  m_message->setFont(courier);

  const char* captions[4] = {"Attach File1", "Attach File2", "Attach File3", "Exam Results"};
  const int rows[4] = {4680, 5040, 5400, 4320};
  for (int box = 0; box < 4; ++box) {
    auto* c = new QCheckBox(QLatin1String(captions[box]), frame);
    c->setObjectName(name("Check1", box));
    c->setGeometry(twipsRect(120, rows[box], 1600, 315));
    m_check[size_t(box)] = c;
    textBox(box, 1800, rows[box], 5640, true);
    connect(c, &QCheckBox::clicked, this, [this, box](bool on) { boxClicked(box, on); });
  }
  // The Exam Results row keeps fixed text; syncBoxes refreshes only rows 0 to 2.
  m_text[3]->setText(QStringLiteral("Student Score, Student Answers, Correct Answers"));

  auto* sendButton = new QPushButton(QStringLiteral("Send"), frame);
  sendButton->setObjectName(name("Command1", 0));
  sendButton->setGeometry(twipsRect(2280, 5820, 1335, 375));
  sendButton->setAutoDefault(false);
  connect(sendButton, &QPushButton::clicked, this, &ComposeDialog::send);
  auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), frame);
  cancelButton->setObjectName(name("Command1", 1));
  cancelButton->setGeometry(twipsRect(3960, 5820, 1335, 375));
  cancelButton->setAutoDefault(false);
  connect(cancelButton, &QPushButton::clicked, this, &ComposeDialog::cancel);

  syncBoxes();
}

ComposeDialog::~ComposeDialog() = default;

void ComposeDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Focus goes to the message only on the first show.
  if (!m_firstActivateDone) {
    m_firstActivateDone = true;
    m_message->setFocus();
  }
}

void ComposeDialog::syncBoxes() {
  for (int box = 0; box < 4; ++box) {
    QSignalBlocker block(m_check[size_t(box)]);
    m_check[size_t(box)]->setChecked(m_session->checked(box));
    if (box < 3) m_text[size_t(box)]->setText(m_session->attachmentPath(box));
  }
}

void ComposeDialog::boxClicked(int box, bool on) {
  // All four rows are resynced after the session handles the click, not only the clicked one.
  m_session->Check1Click(box, on);
  syncBoxes();
}

void ComposeDialog::send() {
  m_session->From = m_text[4]->text();
  m_session->Subject = m_text[5]->text();
  QString message = m_message->toPlainText();
  // Each break, typed as "\r\n" or "\n", first becomes one "\n" and then one CrLf; replacing "\n"
  // directly would turn "\r\n" into "\r" followed by CrLf.
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  message.replace(u'\n', CrLf);
  m_session->Message = message;
  // A failed Send leaves the dialog open with its contents.
  if (m_session->Send()) QDialog::accept();
}

void ComposeDialog::cancel() {
  m_session->CancelCleanUp();
  QDialog::reject();
}

// cancel() calls the base reject itself, so the session's cleanup runs once per reject.
void ComposeDialog::reject() {
  cancel();
}

std::optional<ComposeAnswer> ShowComposeDialog(ExamWorkspace& ws, const ComposeRequest& request,
                                               QWidget* owner) {
  ComposeDialog dialog(ws, request, owner);
  dialog.exec();
  return dialog.session().answer();
}
