/*
 * Builds the modal printer dialog over a PrinterDialogForm and keeps the two in step.
 * showPrinterDialog runs Form3Activate first, which may settle the answer without any window.
 * Otherwise the constructor copies the form's printer list, printer text, orientation and paper
 * into the controls. OK and Cancel both go through command1, which writes the controls back into
 * the form before Form3Command1Click decides, and the dialog closes only when that logic sets
 * closed.
 */
#include "reports/ui/printerdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "common/workspace.h"
#include "reports/printing.h"
#include "shell/qtports.h"

namespace {

// A named constant because showPaper puts this caption back on the first paper button whenever the
// chosen printer has no paper of its own.
const QString kLetterCaption = QStringLiteral("Letter (8.5x11)");

// Places and sizes are in twips, turned into a pixel rectangle on the parent by twipsRect.
QGroupBox* frame(const QString& caption, QWidget* parent, double left, double top, double width,
                 double height) {
  auto* box = new QGroupBox(caption, parent);
  box->setGeometry(twipsRect(left, top, width, height));
  return box;
}

QRadioButton* option(const QString& caption, const QString& name, QWidget* parent, double left, double top) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(twipsRect(left, top, 1900, 300));
  return b;
}

}  // namespace

PrinterDialog::PrinterDialog(ExamWorkspace& ws, PrinterDialogForm& form, QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ws(ws),
      m_form(form) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(ws.common.AppTitle);
  setModal(true);
  setFixedSize(twipsToPixels(4830), twipsToPixels(3195));

  QGroupBox* outer = frame(QStringLiteral("Printer Selection and Options"), this, 120, 60, 4590, 3000);
  m_combo = new QComboBox(outer);
  m_combo->setObjectName(QStringLiteral("Combo1"));
  m_combo->setEditable(true);
  m_combo->setGeometry(twipsRect(120, 300, 4350, 315));
  m_combo->addItems(form.Combo1List);
  m_combo->setEditText(form.Combo1Text);

  QGroupBox* orientation = frame(QStringLiteral("Orientation"), outer, 120, 780, 2100, 1140);
  m_orientation = new QButtonGroup(this);
  // Button ids 0 and 1 are the form's Option1 values; any Option1 other than 1 checks Portrait.
  m_orientation->addButton(
      option(QStringLiteral("Portrait"), QStringLiteral("Option1_0"), orientation, 120, 300), 0);
  m_orientation->addButton(
      option(QStringLiteral("Landscape"), QStringLiteral("Option1_1"), orientation, 120, 660), 1);
  m_orientation->button(form.Option1 == 1 ? 1 : 0)->setChecked(true);

  QGroupBox* paper = frame(QStringLiteral("Paper Size"), outer, 2370, 780, 2100, 1140);
  m_paper = new QButtonGroup(this);
  m_paper->addButton(option(kLetterCaption, QStringLiteral("Option2_0"), paper, 120, 300), 0);
  m_paper->addButton(option(QStringLiteral("Legal (8.5x14)"), QStringLiteral("Option2_1"), paper, 120, 660),
                     1);
  m_paper->button(form.Option2 == 1 ? 1 : 0)->setChecked(true);
  // Run once before the signal is connected, so the printer's paper rule holds from the start; it
  // may override the Option2 choice just made.
  showPaper(form.Combo1Text);
  connect(m_combo, &QComboBox::currentTextChanged, this, &PrinterDialog::showPaper);

  const char* captions[2] = {"OK", "Cancel"};
  for (int i = 0; i < 2; ++i) {
    auto* b = new QPushButton(QLatin1String(captions[i]), outer);
    b->setObjectName(QStringLiteral("Command1_%1").arg(i));
    b->setGeometry(twipsRect(720 + i * 1740, 2160, 1320, 435));
    // Only OK is the default button, so Enter acts as OK.
    b->setAutoDefault(i == 0);
    b->setDefault(i == 0);
    connect(b, &QPushButton::clicked, this, [this, i] { command1(i); });
  }
}

void PrinterDialog::showPaper(const QString& printer) {
  // A printer with a paper of its own (A4) prints every report on it, the
  // page fitted to it: that paper is shown, and no other can be chosen.
  const QString own = m_form.PaperNames.value(m_form.Combo1List.indexOf(printer));
  QAbstractButton* first = m_paper->button(0);
  first->setText(own.isEmpty() ? kLetterCaption : own + QStringLiteral(" (printer's paper)"));
  m_paper->button(1)->setEnabled(own.isEmpty());
  if (!own.isEmpty()) first->setChecked(true);
}

void PrinterDialog::command1(int index) {
  m_form.Combo1Text = m_combo->currentText();
  m_form.Option1 = m_orientation->checkedId() == 1 ? 1 : 0;
  m_form.Option2 = m_paper->checkedId() == 1 ? 1 : 0;
  Form3Command1Click(m_ws, m_form, index);
  // While the form's logic leaves the form open, the dialog stays up for another choice.
  if (m_form.closed) accept();
}

bool showPrinterDialog(ExamWorkspace& ws, QWidget* owner) {
  PrinterDialogForm form;
  Form3Activate(ws, form);
  // Activate may settle the answer itself; then no window is built.
  if (form.closed) return form.chosen;
  PrinterDialog dialog(ws, form, owner);
  // Escape closes it as Cancel does: nothing is chosen.
  dialog.exec();
  return form.chosen;
}
