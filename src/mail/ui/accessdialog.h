#pragma once
// Form8, the access dialog: asks for an access PIN, a password, or a user
// name and password. Its behaviour is AccessDialogModel; the widget shows the
// boxes, filters keys and keeps the answer once Ok succeeds.

#include <QDialog>
#include <array>

#include "common/access.h"

class QLabel;
class QLineEdit;
class QPushButton;

class AccessDialog : public QDialog {
  Q_OBJECT
 public:
  AccessDialog(ExamWorkspace& ws, const AccessRequest& request, QWidget* owner);

  // Empty until Ok succeeds: every other way out cancels.
  const std::optional<AccessAnswer>& answer() const { return m_answer; }

  // Every way out (Ok, Cancel, the close box, Escape) wipes what the boxes
  // held: a password typed here lives on only in the answer.
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ok();
  void focusFirstVisible();
  void wipeBoxes();

  ExamWorkspace& m_ws;
  AccessDialogModel m_model;
  std::optional<AccessAnswer> m_answer;
  std::array<QLineEdit*, 2> m_box{};
  // Per box: an upper bound on the entries of its undo record, each holding
  // one typed character, and the text length last seen.
  std::array<qsizetype, 2> m_edits{}, m_length{};
};

// Shows Form8 modally over `owner`; its answer, nullopt when cancelled.
std::optional<AccessAnswer> RunAccessDialog(ExamWorkspace& ws, const AccessRequest& request, QWidget* owner);
