#pragma once
// OptionGridWidgets: the controls of the options grid editor on the main
// window's canvas: the frame Frame3 with its "OK" button Command3, the
// question count Label8, the grid Grid1 with its own scroll bars, the
// question scroll bar VScroll1 and the floating cell editor Text1. They show
// the workspace's OptionGridEditor and hand every user action to its
// handler through ShellBindings::run.
//
// Grid1 keeps its heading row and fixed columns in place by hiding the rows
// and columns scrolled past, so the grid's cells sit exactly where the
// editor's geometry says and the box floats over the right cell.

#include <QObject>

class ShellBindings;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QTableView;
class GridTableModel;
class CellEditBox;
struct ExamWorkspace;

class OptionGridWidgets : public QObject {
  Q_OBJECT
 public:
  // Creates the controls on shell.canvasArea(); the object belongs to the
  // canvas and goes with it.
  explicit OptionGridWidgets(ShellBindings& shell);
  ~OptionGridWidgets() override;

  // Mirrors the editor state into the controls. Raises no control event.
  void sync();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void syncGrid();
  void syncText1();

  ShellBindings& m_shell;
  ExamWorkspace& m_ws;
  QFrame* m_frame = nullptr;
  QPushButton* m_ok = nullptr;
  QLabel* m_count = nullptr;
  QTableView* m_grid = nullptr;
  QObject* m_gridViewport = nullptr;
  GridTableModel* m_model = nullptr;
  QScrollBar* m_gridH = nullptr;
  QScrollBar* m_gridV = nullptr;
  QScrollBar* m_scroll = nullptr;
  CellEditBox* m_text = nullptr;
  bool m_wasShown = false;
  bool m_syncing = false;
  quint64 m_caretRev = 0, m_focusRev = 0, m_selectRev = 0;
  int m_hiddenTop = -1, m_hiddenLeft = -1, m_layoutRows = -1, m_layoutCols = -1;
};
