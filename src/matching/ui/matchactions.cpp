#include "matching/ui/matchactions.h"

#include <QEvent>
#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <array>

#include "analysis/ui/compactradio.h"
#include "mainwindow/ui/accessiblenames.h"
#include "mainwindow/ui/picturebox.h"
#include "matching/draw/matchgraphs.h"
#include "matching/matchrun.h"
#include "matching/matchview.h"
#include "shell/qtports.h"
#include "shell/shellbindings.h"

namespace {

// The controls the match view adds to Frame6, and the List5 click. A click
// on a line is taken when the list has finished with it (so the view may
// select the triple's first line); a move by the keyboard as it happens.
class MatchViewControls : public QObject {
 public:
  MatchViewControls(ShellBindings& shell, QFrame* frame6)
      : QObject(frame6), m_shell(shell), m_ws(shell.workspace()) {
    // The graph kinds' small captions follow the application's font.
    QFont small = applicationControlFont();
    small.setPointSizeF(small.pointSizeF() * 6.75 / designedControlFont().pointSizeF());

    m_picture = new PictureBox(frame6);
    m_picture->setObjectName(QStringLiteral("Picture3"));
    m_command5 = new QPushButton(QStringLiteral("All Graph"), frame6);
    m_command5->setObjectName(QStringLiteral("Command5"));
    static const char* const kinds[2] = {"F", "N"};
    for (int i = 0; i < 2; ++i) {
      auto* b = new CompactRadio(QString::fromLatin1(kinds[i]), frame6, false);
      b->setObjectName(QStringLiteral("Option3_%1").arg(i));
      b->setFont(small);
      b->setAutoExclusive(false);
      connect(b, &QRadioButton::clicked, this,
              [this, i] { m_shell.run([this, i] { Option3Click(m_ws, i); }); });
      m_option3[size_t(i)] = b;
    }
    if (auto* close = frame6->findChild<QPushButton*>(QStringLiteral("Command4")))
      m_command5->setFont(close->font());
    connect(m_command5, &QPushButton::clicked, this,
            [this] { m_shell.run([this] { Command5Click(m_ws); }); });

    // Only the position is stored: nothing on screen changes.
    connect(m_picture, &PictureBox::mouseMove, this,
            [this](int, int, double x, double y) { Picture3MouseMove(m_ws, x, y); });
    connect(m_picture, &PictureBox::mouseDown, this,
            [this](int, int, double x, double y) { Picture3MouseMove(m_ws, x, y); });
    connect(m_picture, &PictureBox::clicked, this, [this] { m_shell.run([this] { Picture3Click(m_ws); }); });

    m_list = frame6->findChild<QListWidget*>(QStringLiteral("List5"));
    if (m_list) {
      // Kept here: the filter also sees events while the list is being
      // destroyed, when it may no longer be asked for its viewport.
      m_listViewport = m_list->viewport();
      m_listViewport->installEventFilter(this);
      m_list->installEventFilter(this);
      connect(m_list, &QListWidget::clicked, this, [this](const QModelIndex& i) {
        m_pressing = false;
        if (i.isValid()) rowChosen(i.row());
      });
      connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_pressing && row >= 0) rowChosen(row);
      });
    }

    m_drawing = std::make_unique<MatchDrawing>(m_ws, &m_picture->canvas());
    m_drawing->installHooks();
    place();
    nameControls();
  }

  void sync() {
    const AnalysisState& a = m_ws.analysis;
    place();
    setAccessibleText(m_picture, QStringLiteral("Match graphs"),
                      drawnTextsDescription(m_picture->drawnTexts()));
    m_picture->setVisible(a.Picture3.visible);
    m_command5->setVisible(a.Command5.visible);
    // It draws only an all-students run's results.
    m_command5->setEnabled(a.Command5.enabled && !a.MatchAllStale);
    for (size_t i = 0; i < 2; ++i) {
      const QSignalBlocker block(m_option3[i]);
      m_option3[i]->setChecked(int(i) == m_ws.match.GraphKind);
      m_option3[i]->setVisible(a.Option3[i].visible);
    }
  }

 protected:
  // Between a press on the list and its click, moves of the current row
  // belong to the click; a key ends that (a press dragged off its line ends
  // without a click).
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (m_listViewport && watched == m_listViewport && e->type() == QEvent::MouseButtonPress)
      m_pressing = true;
    if (m_list && watched == m_list && e->type() == QEvent::KeyPress) m_pressing = false;
    return QObject::eventFilter(watched, e);
  }

 private:
  void rowChosen(int row) {
    m_shell.run([this, row] {
      ListModel& model = m_ws.analysis.List5;
      if (row < 0 || row >= model.count()) return;
      model.index = row;
      List5Click(m_ws);
    });
  }

  // The list and the picture are named for screen readers; the picture
  // takes Tab so that its description can be read, and Tab goes from the
  // list through the picture and the buttons to Close.
  void nameControls() {
    installPictureAccessibility();
    m_picture->setFocusPolicy(Qt::TabFocus);
    if (!m_list) return;
    setAccessibleText(m_list, QStringLiteral("Match results"),
                      QStringLiteral("One line for each pair of students: test method, number correct and "
                                     "student number of each, match count, Z, upper bound, match mean, "
                                     "standard deviation and number of pairs"));
    auto* close = m_list->parentWidget()->findChild<QPushButton*>(QStringLiteral("Command4"));
    QWidget* order[] = {m_list, m_picture, m_command5, m_option3[0], m_option3[1], close};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
      if (order[i] && order[i + 1]) QWidget::setTabOrder(order[i], order[i + 1]);
  }

  void place() {
    const QRect g = twipsRect(120, 1680, picture3Width(m_ws), picture3Height(m_ws));
    if (m_picture->geometry() != g) m_picture->setGeometry(g);
    // Drawing goes on while the frame is hidden: the picture keeps its size.
    m_picture->fitCanvas(g.size());
    m_command5->setGeometry(twipsRect(75, 1200, 855, 255));
    // At least their laid-out boxes (375 x 200 twips), grown to what the
    // substitute font needs, so "F" and "N" show whole in any font.
    const int lefts[2] = {75, 540};
    for (size_t i = 0; i < 2; ++i) {
      QRect r = twipsRect(lefts[i], 1470, 375, 200);
      const QSize fit = m_option3[i]->captionFit();
      r.setSize(r.size().expandedTo(fit));
      if (m_option3[i]->geometry() != r) m_option3[i]->setGeometry(r);
    }
  }

  ShellBindings& m_shell;
  ExamWorkspace& m_ws;
  PictureBox* m_picture = nullptr;
  QPushButton* m_command5 = nullptr;
  std::array<CompactRadio*, 2> m_option3{};
  QListWidget* m_list = nullptr;
  QObject* m_listViewport = nullptr;
  bool m_pressing = false;
  std::unique_ptr<MatchDrawing> m_drawing;
};

}  // namespace

void installMatchActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  shell.bindArray(QStringLiteral("MatchingAnalysis"), [&ws](int index) { MatchingAnalysisClick(ws, index); });

  auto* frame6 = shell.canvasArea()->findChild<QFrame*>(QStringLiteral("Frame6"));
  if (!frame6) return;
  QPointer<MatchViewControls> controls = new MatchViewControls(shell, frame6);
  shell.addSync([controls] {
    if (controls) controls->sync();
  });
}
