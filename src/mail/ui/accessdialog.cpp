/*
 * Builds and runs a modal dialog with two input boxes whose labels, masking, visibility and key
 * rules come from AccessDialogModel, plus Ok, Cancel and a drawn padlock. Key presses in either
 * box pass through eventFilter, where the model may refuse a character. Enter asks the model
 * whether to submit, move to the second box or do nothing. ok() keeps a copied answer only when
 * the model accepts both texts. Every close runs done(), which wipes both boxes and their undo
 * history first.
 */
#include "mail/ui/accessdialog.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <cstdlib>

#include "common/workspace.h"
#include "mail/wipe.h"
#include "shell/qtports.h"

namespace {

// Object names of the form base_index: indexed("Label3", 2) gives "Label3_2".
QString indexed(const char* base, int index) {
  return QLatin1String(base) + u'_' + QString::number(index);
}

// Every coordinate is a fraction of the width or height, so the padlock scales with the image
// label; the shackle arc spans 180 degrees, given in Qt's sixteenths of a degree.
QPixmap lockPicture(QSize size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = size.width(), h = size.height();
  p.setPen(QPen(QColor(90, 90, 90), w * 0.12));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(w * 0.22, h * 0.08, w * 0.56, h * 0.6), 0, 180 * 16);
  p.drawLine(QPointF(w * 0.22, h * 0.38), QPointF(w * 0.22, h * 0.48));
  p.drawLine(QPointF(w * 0.78, h * 0.38), QPointF(w * 0.78, h * 0.48));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 160, 40));
  p.drawRoundedRect(QRectF(w * 0.08, h * 0.46, w * 0.84, h * 0.5), w * 0.08, w * 0.08);
  p.setBrush(QColor(60, 40, 0));
  p.drawEllipse(QPointF(w * 0.5, h * 0.66), w * 0.08, w * 0.08);
  return pm;
}

}  // namespace

AccessDialog::AccessDialog(ExamWorkspace& ws, const AccessRequest& request, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ws(ws),
      m_model(request) {
  setObjectName(QStringLiteral("Form8"));
  setWindowTitle(QStringLiteral("Authenticate"));
  setModal(true);
  setFixedSize(twipsToPixels(6030), twipsToPixels(2910));
  if (owner) {
    const QRect o = owner->frameGeometry();
    move(o.center() - QPoint(width() / 2, height() / 2));
  }
  // Restores the normal pointer while the user types; skipped when no progress port is set.
  if (ws.ports.progress) ws.ports.progress->setBusyCursor(false);

  QFont bold(QStringLiteral("MS Sans Serif"));
  bold.setPointSizeF(8.25);
  bold.setBold(true);

  auto* panel = new QFrame(this);
  panel->setGeometry(rect());
  panel->setAutoFillBackground(true);
  QPalette grey = panel->palette();
  grey.setColor(QPalette::Window, QColor(224, 224, 224));
  panel->setPalette(grey);
  auto* box = new QFrame(panel);
  box->setFrameShape(QFrame::Box);
  box->setGeometry(twipsRect(240, 120, 5535, 2535));

  auto label = [&](int index, const QString& text, QRect place) {
    auto* l = new QLabel(text, box);
    l->setObjectName(indexed("Label3", index));
    l->setTextFormat(Qt::PlainText);
    l->setFont(bold);
    l->setGeometry(place);
    return l;
  };
  label(0, m_model.message(), twipsRect(120, 240, 5295, 375))->setWordWrap(true);
  QLabel* first = label(1, m_model.firstLabel(), twipsRect(600, 840, 975, 375));
  QLabel* second = label(2, m_model.secondLabel(), twipsRect(600, 1440, 975, 375));

  // Both boxes are built the same way; i picks the row (0 upper, 1 lower) and indexes m_box,
  // m_edits and m_length.
  for (int i = 0; i < 2; ++i) {
    auto* t = new QLineEdit(box);
    t->setObjectName(indexed("Text3", i));
    t->setGeometry(twipsRect(1680, i == 0 ? 720 : 1320, 3135, 375));
    // Pasted text obeys the same rule as typed keys.
    if (m_model.PinMode())
      t->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), t));
    t->installEventFilter(this);
    connect(t, &QLineEdit::returnPressed, this, [this, i] {
      // The model decides what Enter does in box i; FocusSecond moves to the lower box.
      switch (m_model.enterIn(i)) {
        case AccessDialogModel::EnterAction::Ok:
          ok();
          break;
        case AccessDialogModel::EnterAction::FocusSecond:
          m_box[1]->setFocus();
          break;
        case AccessDialogModel::EnterAction::Nothing:
          break;
      }
    });
    // Each edit leaves at most an entry per character changed and a
    // separator in the box's undo record.
    connect(t, &QLineEdit::textChanged, this, [this, i](const QString& now) {
      // Worked example: typing "ab" key by key adds 2*(1+1)=4 twice, so the count is 8; pasting 5
      // characters into an empty box adds 2*(5+1)=12. m_length keeps the previous size so the
      // difference can be taken.
      m_edits[size_t(i)] += 2 * (std::abs(now.size() - m_length[size_t(i)]) + 1);
      m_length[size_t(i)] = now.size();
    });
    m_box[size_t(i)] = t;
  }
  m_box[1]->setEchoMode(QLineEdit::Password);
  if (m_model.firstBoxMasked()) m_box[0]->setEchoMode(QLineEdit::Password);
  // With the first row hidden, the second label and box move up into its place.
  if (!m_model.firstBoxVisible()) {
    first->hide();
    m_box[0]->hide();
    second->move(second->pos() - QPoint(0, twipsToPixels(300)));
    m_box[1]->move(m_box[1]->pos() - QPoint(0, twipsToPixels(300)));
  }

  auto button = [&](int index, const QString& caption, int left) {
    auto* b = new QPushButton(caption, box);
    b->setObjectName(indexed("Command2", index));
    b->setFont(bold);
    b->setGeometry(twipsRect(left, 1920, 1335, 375));
    // Neither button becomes the default when focused, so Enter is left to the boxes'
    // returnPressed handlers.
    b->setAutoDefault(false);
    return b;
  };
  connect(button(0, QStringLiteral("Ok"), 1320), &QPushButton::clicked, this, &AccessDialog::ok);
  connect(button(1, QStringLiteral("Cancel"), 3120), &QPushButton::clicked, this, &QDialog::reject);

  auto* image = new QLabel(box);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry(twipsRect(5040, 1920, 390, 495));
  image->setPixmap(lockPicture(image->size()));
  image->setVisible(m_model.lockVisible());
}

bool AccessDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == m_box[0] || watched == m_box[1])) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Backspace, keys with no text and non-printable characters pass untouched; a printable
    // character the model rejects beeps and is swallowed by returning true.
    if (key->key() != Qt::Key_Backspace && !text.isEmpty() && text[0].isPrint() &&
        !m_model.acceptsKey(text[0])) {
      QApplication::beep();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AccessDialog::focusFirstVisible() {
  (m_box[0]->isVisible() ? m_box[0] : m_box[1])->setFocus();
}

void AccessDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  focusFirstVisible();
}

void AccessDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Before the first show, isVisible is false and showEvent sets the focus instead.
  if (isVisible()) focusFirstVisible();
}

void AccessDialog::ok() {
  QString error;
  const auto answer = m_model.ok(m_box[0]->text(), m_box[1]->text(), error);
  if (!answer) {
    // The error is shown only when a prompter port is set; the boxes are then cleared and the
    // dialog stays open for another try.
    if (m_ws.ports.prompter) m_ws.ports.prompter->msgBox(error, vbOKOnly, m_ws.common.AppTitle);
    wipeBoxes();
    m_box[0]->setFocus();
    return;
  }
  // Copies of their own: the boxes' texts are wiped when the dialog closes,
  // and an answer sharing their buffers would be wiped with them.
  m_answer = AccessAnswer{QString(answer->First.constData(), answer->First.size()),
                          QString(answer->Second.constData(), answer->Second.size())};
  // accept() reaches done(), which wipes the boxes only after the answer has been copied out.
  accept();
}

void AccessDialog::wipeBoxes() {
  for (size_t i = 0; i < m_box.size(); ++i) {
    QLineEdit* box = m_box[i];
    // text() shares the box's own buffer: overwritten in place.
    QString text = box->text();
    WipeSecret(text);
    // The undo record keeps each typed character in an entry of its own and
    // a new text only empties it: filler typed into the emptied box takes
    // the entries' places.
    box->setText(QString());
    // Worked example: with m_edits at 8, nine zeros are inserted, one more than the bound, and
    // cleared again; both counters restart at zero.
    box->insert(QString(m_edits[i] + 1, u'0'));
    box->setText(QString());
    m_edits[i] = m_length[i] = 0;
  }
}

void AccessDialog::done(int result) {
  wipeBoxes();
  QDialog::done(result);
}

// The answer is empty after Cancel, the close box or Escape.
std::optional<AccessAnswer> RunAccessDialog(ExamWorkspace& ws, const AccessRequest& request, QWidget* owner) {
  AccessDialog dialog(ws, request, owner);
  dialog.exec();
  return dialog.answer();
}
