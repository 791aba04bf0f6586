/*
 * Shows a CsvImportForm in a fixed-size dialog. The form's List1 items are copied into a list
 * widget once, at construction. The OK and Cancel buttons pass their index to the form's
 * Command1Click before the dialog closes. showCsvImportDialog loads the form first, then opens the
 * dialog without blocking and calls the closed callback through the shell when it finishes.
 */
#include "reports/ui/csvimportdialog.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include "shell/qtports.h"
#include "shell/shellbindings.h"

CsvImportDialog::CsvImportDialog(std::unique_ptr<CsvImportForm> form, const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_form(std::move(form)) {
  setObjectName(QStringLiteral("Form6"));
  setWindowTitle(title);
  setFixedSize(twipsToPixels(4800), twipsToPixels(4200));

  auto* frame = new QGroupBox(QStringLiteral("CSV Columns Found"), this);
  frame->setObjectName(QStringLiteral("Form6.Frame1"));
  frame->setGeometry(twipsRect(120, 120, 4560, 3240));
  m_list = new QListWidget(frame);
  m_list->setObjectName(QStringLiteral("Form6.List1"));
  m_list->setGeometry(twipsRect(120, 300, 4320, 2820));
  // The list is filled only here, so later changes to the form's items are not shown.
  for (const QString& cell : m_form->List1.items) m_list->addItem(cell);

  const char* captions[2] = {"OK", "Cancel"};
  for (int i = 0; i < 2; ++i) {
    auto* button = new QPushButton(QLatin1String(captions[i]), this);
    button->setObjectName(QStringLiteral("Form6.Command1_%1").arg(i));
    button->setGeometry(twipsRect(600 + 2040 * i, 3540, 1560, 420));
    connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
    // Only OK is the default button, so Enter presses it.
    if (i == 0) button->setDefault(true);
  }
}

CsvImportDialog::~CsvImportDialog() = default;

void CsvImportDialog::press(int index) {
  m_form->Command1Click(index);
  // The form handles the index first; index 0 then closes as Accepted and any other index as
  // Rejected.
  done(index == 0 ? QDialog::Accepted : QDialog::Rejected);
}

void CsvImportDialog::reject() {
  // Escape goes through the form's Cancel handling instead of just closing.
  press(1);
}

void showCsvImportDialog(ShellBindings& shell, std::function<void()> closed) {
  ExamWorkspace& ws = shell.workspace();
  auto form = std::make_unique<CsvImportForm>(ws);
  if (!form->Load()) {
    // closed still runs when the load fails, so the caller gets one call either way.
    closed();
    return;
  }
  auto* dialog = new CsvImportDialog(std::move(form), ws.common.AppTitle, shell.mainWindow());
  // Deleting the dialog on close also frees the form it owns.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  // shell is captured by reference and closed by copy, and closed runs through shell.run after the
  // dialog finishes.
  QObject::connect(dialog, &QDialog::finished, shell.mainWindow(), [&shell, closed] { shell.run(closed); });
  dialog->show();
}
