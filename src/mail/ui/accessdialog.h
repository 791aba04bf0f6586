#pragma once
// Form8, the access dialog: asks for an access PIN, a password, or a user
// name and password. Its behaviour is AccessDialogModel; the widget shows the
// boxes, filters keys and leaves the answer in ws.common.Tag.

#include "common/access.h"
#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class AccessDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads the request from ws.common.Tag and leaves "CANCEL" there until Ok
  // succeeds.
  AccessDialog(ExamWorkspace& ws, QWidget* owner);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ok();
  void focusFirstVisible();

  ExamWorkspace& m_ws;
  AccessDialogModel m_model;
  std::array<QLineEdit*, 2> m_box{};
};

// Shows Form8 modally over `owner`; the answer is in ws.common.Tag.
void RunAccessDialog(ExamWorkspace& ws, QWidget* owner);
