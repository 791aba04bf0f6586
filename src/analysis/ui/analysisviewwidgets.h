#pragma once
// AnalysisViewWidgets: the controls of the Exam Analysis view on the main
// window's canvas: the frame Frame2 with the graphs Picture2(0..7), the lists
// List1 to List4, the grid Grid2, the scroll bar HScroll1 and the headings;
// the selectors Frame5 (sub-views), Frame4 (exam codes) and Combo2 (section);
// and the frame Frame6 that the match analysis and the quick surveys share.
// The controls show the workspace's models and hand every user action to its
// handler through ShellBindings::run; the graphs draw on the picture boxes.

#include <QObject>
#include <array>
#include <memory>

#include "mainwindow/layout.h"

class AnalysisGraphs;
class ShellBindings;
class PictureBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTableWidget;
class QWidget;
struct ExamWorkspace;
struct GridModel;
struct ListModel;

class AnalysisViewWidgets : public QObject {
  Q_OBJECT
 public:
  // Creates the controls on shell.canvasArea(); the object belongs to the
  // canvas and goes with it.
  explicit AnalysisViewWidgets(ShellBindings& shell);
  ~AnalysisViewWidgets() override;

  // Mirrors the models into the controls: visibility, captions, the lists
  // and grids (refilled only when their contents changed), the selections,
  // and the grid's pending scroll request. Raises no control event.
  void sync();
  // Lays the analysis controls out for the sheet geometry of the last window
  // layout and the sub-view shown, and records the heading width that the
  // item lists space their columns by. Does nothing before the first layout.
  void place();

  AnalysisGraphs& graphs() { return *m_graphs; }
  PictureBox* picture(int index) const { return m_pictures[size_t(index)]; }

 private:
  struct ListView {
    QListWidget* widget = nullptr;
    quint64 rev = 0;
  };
  struct GridView {
    QTableWidget* widget = nullptr;
    quint64 rev = 0;
  };
  void syncList(ListView& view, const ListModel& model);
  void syncGrid(GridView& view, const GridModel& model);
  void placeControl(QWidget* w, const TwipRect& r);

  ShellBindings& m_shell;
  ExamWorkspace& m_ws;
  bool m_filled = false;

  QFrame* m_frame2 = nullptr;
  std::array<PictureBox*, 8> m_pictures{};
  std::array<ListView, 4> m_lists{};  // List1..List4
  GridView m_grid2;
  quint64 m_grid2ScrollRev = 0;
  QScrollBar* m_hscroll = nullptr;
  std::array<QLabel*, 7> m_label4{};
  QLabel* m_label6 = nullptr;

  QFrame* m_frame5 = nullptr;
  QLabel* m_label10 = nullptr;
  std::array<QRadioButton*, 5> m_option2{};
  QFrame* m_frame4 = nullptr;
  QLabel* m_label9 = nullptr;
  std::array<QRadioButton*, 11> m_option1{};
  QComboBox* m_combo2 = nullptr;
  quint64 m_combo2Rev = 0;
  QLabel* m_label15 = nullptr;

  QFrame* m_frame6 = nullptr;
  ListView m_list5;
  GridView m_grid3;
  std::array<QLabel*, 4> m_frame6Labels{};  // Label11..Label14
  QPushButton* m_command4 = nullptr;

  std::unique_ptr<AnalysisGraphs> m_graphs;
  ControlRects m_rects;  // the analysis controls' places as last computed
  // The selector frames' rows, in twips.
  struct SelectorRows {
    int indent = 60, heading = 255, option1Top = 270, option1Step = 200, option2Top = 300, option2Step = 480,
        option2Height = 450;
  } m_selectorRows;
  std::array<int, 5> m_layoutKey{};
};
