#include "mainwindow/ui/flagactions.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "mainwindow/flagging.h"
#include "mainwindow/sheetedit.h"
#include "mainwindow/ui/picturebox.h"
#include "shell/shellbindings.h"

namespace {

// Hands every mouse release over the flag box to its handler.
class FlagBoxFilter : public QObject {
 public:
  FlagBoxFilter(ShellBindings& shell, QObject* parent) : QObject(parent), m_shell(shell) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      const int shift = modifierSum(static_cast<QMouseEvent*>(e)->modifiers());
      ExamWorkspace& ws = m_shell.workspace();
      m_shell.run([&ws, shift] { FlaggingByMouseUp(ws, shift); });
      return true;
    }
    if (e->type() == QEvent::KeyPress && spaceAsClick(static_cast<QKeyEvent*>(e))) return true;
    return QObject::eventFilter(watched, e);
  }

 private:
  // Space on the focused box is its click, with the same modifier keys:
  // Ctrl+Space starts a block of flags, Shift+Space ends it.
  bool spaceAsClick(const QKeyEvent* k) {
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    if (k->key() != Qt::Key_Space || (mods & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
      return false;
    const int shift = modifierSum(mods);
    ExamWorkspace& ws = m_shell.workspace();
    m_shell.run([&ws, shift] { FlaggingByMouseUp(ws, shift); });
    return true;
  }

  ShellBindings& m_shell;
};

}  // namespace

void installFlagActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();

  shell.bindArray(QStringLiteral("mnuFlagUnFlag"), [&ws](int index) { mnuFlagUnFlag_Click(ws, index); });
  shell.bindKey(QKeySequence(Qt::Key_F2), [&ws] { FlagKeyDown(ws, Qt::Key_F2, 0); });

  QWidget* canvas = shell.canvasArea();
  if (auto* flagBox = canvas->findChild<QLabel*>(QStringLiteral("Label17")))
    flagBox->installEventFilter(new FlagBoxFilter(shell, flagBox));

  for (int i = 0; i < 2; ++i) {
    auto* page = canvas->findChild<PictureBox*>(QStringLiteral("Picture1_") + QString::number(i));
    if (!page) continue;
    // Only the position is stored: nothing on screen changes, so the widgets
    // are not synced on every pointer move.
    QObject::connect(page, &PictureBox::mouseMove, page, [&ws, i](int button, int shift, double x, double y) {
      Picture1MouseMove(ws, i, button, shift, x, y);
    });
    QObject::connect(page, &PictureBox::clicked, page,
                     [&shell, &ws, i] { shell.run([&ws, i] { Picture1Click(ws, i); }); });
  }
}
