#pragma once
// Form3, the printer dialog: a modal window over the main window that shows
// the printers, the orientation and the paper size of PrinterDialogForm and
// passes its OK and Cancel to the form's logic, which gives the answer.

#include <QDialog>

struct ExamWorkspace;
struct PrinterDialogForm;
class QButtonGroup;
class QComboBox;

class PrinterDialog : public QDialog {
  Q_OBJECT
 public:
  PrinterDialog(ExamWorkspace& ws, PrinterDialogForm& form, QWidget* owner);

 private:
  void command1(int index);
  void showPaper(const QString& printer);

  ExamWorkspace& m_ws;
  PrinterDialogForm& m_form;
  QComboBox* m_combo = nullptr;
  QButtonGroup* m_orientation = nullptr;
  QButtonGroup* m_paper = nullptr;
};

// Fills the form (the Activate event) and, unless that closed it, shows
// the dialog modally over `owner`. True once a printer is chosen.
bool showPrinterDialog(ExamWorkspace& ws, QWidget* owner);
