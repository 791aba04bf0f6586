#pragma once
// The CSV import dialog (Form6): the header cells of the chosen CSV file in
// the frame "CSV Columns Found", with OK and Cancel. Its logic is
// CsvImportForm; this window only shows it.

#include <QDialog>
#include <functional>
#include <memory>

#include "reports/csvimport.h"

class ShellBindings;
class QListWidget;

class CsvImportDialog : public QDialog {
  Q_OBJECT
 public:
  CsvImportDialog(std::unique_ptr<CsvImportForm> form, const QString& title, QWidget* parent);
  ~CsvImportDialog() override;

 protected:
  // Escape answers like Cancel; the window has no close box.
  void reject() override;

 private:
  void press(int index);
  std::unique_ptr<CsvImportForm> m_form;
  QListWidget* m_list = nullptr;
};

// Loads Form6 from the request in the Tag and, unless the load failed, opens
// it modally over the main window without waiting for it. `closed` runs once
// the dialog has closed (at once when it never opened), like any handler of
// the window.
void showCsvImportDialog(ShellBindings& shell, std::function<void()> closed);
