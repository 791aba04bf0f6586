#pragma once
// ShellBindings: what a subsystem's ui/ code sees of the main window. Each
// subsystem's installer binds its menu items, keys and view syncs here and
// places its controls on the canvas area; the shell itself knows no
// subsystem.

#include <QKeySequence>
#include <QString>
#include <QWidget>
#include <functional>

#include "common/workspace.h"

// The Shift (1), Ctrl (2) and Alt (4) keys held, summed as the handlers take them.
inline int modifierSum(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) + (m & Qt::AltModifier ? 4 : 0);
}

class ShellBindings {
 public:
  virtual ExamWorkspace& workspace() = 0;
  // The main window: the parent of dialogs and of objects living as long as it.
  virtual QWidget* mainWindow() = 0;
  // Where the views place their controls, in twips from its top-left corner.
  virtual QWidget* canvasArea() const = 0;

  // Makes the menu item `objectName` appear and run `handler` when chosen.
  virtual void bind(const QString& objectName, std::function<void()> handler) = 0;
  // The same for every item "arrayName_<index>" of an indexed menu array.
  virtual void bindArray(const QString& arrayName, std::function<void(int)> handler) = 0;
  // A key anywhere in the window. A menu item showing the same key carries
  // the one binding of it: its key runs `handler`, choosing it runs the
  // item's own handler.
  virtual void bindKey(const QKeySequence& key, std::function<void()> handler) = 0;
  // Called after every handler to mirror the workspace into a view.
  virtual void addSync(std::function<void()> sync) = 0;

  // Runs a handler of a widget event, then mirrors the workspace: every
  // control's slot goes through here.
  virtual void run(const std::function<void()>& handler) = 0;

 protected:
  ~ShellBindings() = default;
};
