#pragma once
// SheetViewWidgets: the controls of the Student Scan Sheets and Master Answer
// Key views on the main window's canvas: the two sheet pages, "Flip Page",
// the three browse buttons, the two sheet lists with their headings, the flag
// box, the position counter and the ANSWER KEY letters. They show the
// workspace's models and hand every user action to its handler through
// ShellBindings::run. The object also lays the whole window out on a resize:
// every widget on the canvas whose object name the layout knows gets its
// place, so the other views only need to name their controls.

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <memory>

#include "mainwindow/layout.h"

class ShellBindings;
class PictureBox;
class QComboBox;
class QStringListModel;
class QLabel;
class QPushButton;
class QWidget;
class SheetPicture;
struct ExamWorkspace;

// The width a sheet list needs to show `characters` of a sheet number whole
// in its own font, arrow and frame included.
int fittedListWidth(const QComboBox* box, int characters);

class SheetViewWidgets : public QObject {
  Q_OBJECT
 public:
  // Creates the controls on shell.canvasArea(), at their design places; the
  // object belongs to the canvas and goes with it.
  explicit SheetViewWidgets(ShellBindings& shell);
  ~SheetViewWidgets() override;

  // Mirrors the models into the controls: captions, visibility, enabled
  // states, the lists (refilled only when their contents changed) and their
  // selected entries. Raises no control event.
  void sync();
  // The window's resize: sheet geometry, the layout of every control, the
  // window sprung back to its minimum size, and the redraw.
  void formResize();

  SheetPicture& picture() { return *m_picture; }
  PictureBox* page(int index) const { return m_pages[index == 1 ? 1 : 0]; }
  // The places of the controls in twips as the last layout left them.
  const ControlRects& rects() const { return m_rects; }

 private:
  void enableSheetKeys();
  bool keyboardOnSheet() const;
  void applyTabOrder();
  // Moves the sheet right of the sheet lists.
  void clearSheetLists();
  void applyLayout(const LayoutResult& result);
  void place(QWidget* w, const TwipRect& r);
  QRect geometryFor(QWidget* w, const TwipRect& r) const;

  ShellBindings& m_shell;
  ExamWorkspace& m_ws;
  std::array<PictureBox*, 2> m_pages{};
  QPushButton* m_flip = nullptr;
  std::array<QPushButton*, 3> m_browse{};
  std::array<QComboBox*, 2> m_lists{};
  std::array<QStringListModel*, 2> m_listModels{};
  std::array<quint64, 2> m_listRevs{};
  bool m_listsFilled = false;
  bool m_focusPlaced = false;
  QString m_listedPath;  // the file whose sheets the lists show
  QLabel* m_label1 = nullptr;
  QLabel* m_label2 = nullptr;
  QLabel* m_flag = nullptr;
  QLabel* m_counter = nullptr;
  std::array<QLabel*, 9> m_letters{};
  std::unique_ptr<SheetPicture> m_picture;
  ControlRects m_rects;
  QSize m_maximisedSize;  // the window's size while it was last laid out maximised
};
