#include "exam/ui/optiongridwidgets.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <functional>

#include "exam/optiongrid.h"
#include "shell/coveringframes.h"
#include "shell/layoutfactor.h"
#include "shell/qtports.h"
#include "shell/shellbindings.h"

// Grid1's cells straight from the workspace's grid model.
class GridTableModel : public QAbstractTableModel {
 public:
  GridTableModel(const OptionGridEditor& editor, QObject* parent)
      : QAbstractTableModel(parent), m_editor(editor) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_cols; }
  QVariant data(const QModelIndex& index, int role) const override {
    const GridModel& m = m_editor.Grid1;
    if (!index.isValid()) return {};
    const bool fixed = index.row() < m.fixedRows || index.column() < m.fixedCols;
    switch (role) {
      case Qt::DisplayRole:
        return m.cell(index.row(), index.column());
      case Qt::BackgroundRole: {
        if (fixed) return QColor(212, 208, 200);
        const auto& c = m_editor.gridBackground;
        return QColor(c.r, c.g, c.b);
      }
      case Qt::ForegroundRole:
        return QColor(0, 0, 0);
      case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
      default:
        return {};
    }
  }

  // Takes the model's present shape and contents.
  void refresh() {
    const GridModel& m = m_editor.Grid1;
    if (m.rows != m_rows || m.cols != m_cols) {
      beginResetModel();
      m_rows = m.rows;
      m_cols = m.cols;
      endResetModel();
    } else if (m_rows > 0 && m_cols > 0) {
      emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
    }
    m_rev = m.rev;
  }
  quint64 rev() const { return m_rev; }

 private:
  const OptionGridEditor& m_editor;
  int m_rows = 0, m_cols = 0;
  quint64 m_rev = ~quint64(0);
};

// Text1: every key goes to the editor's handlers first. A key they take is
// consumed; a typed character is entered only as the table's filter turns
// it, so nothing reaches a cell unfiltered (no paste, no drop).
class CellEditBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<bool(int key, int shift)> onKeyDown;
  std::function<QChar(QChar)> onKeyPress;
  std::function<void()> onClick;
  // The keys the table itself does not take: Escape, a Tab leaving the
  // grid, Right or Left at the edge of the text (the step, +1 or -1; true
  // when the box moved to another column).
  std::function<void()> onEscape;
  std::function<void()> onTabOut;
  std::function<bool(int step)> onSideKey;

 protected:
  bool event(QEvent* e) override {
    // Tab and Shift+Tab would move the focus before keyPressEvent sees them.
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
        keyPressEvent(k);
        return true;
      }
    }
    return QLineEdit::event(e);
  }

  void keyPressEvent(QKeyEvent* e) override {
    int key = e->key();
    int shift = modifierSum(e->modifiers());
    if (key == Qt::Key_Backtab) {
      key = Qt::Key_Tab;
      shift |= 1;
    }
    if (onKeyDown && onKeyDown(key, shift)) {
      e->accept();
      return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
      selectAll();
      e->accept();
      return;
    }
    // A fresh cell shows its whole text selected: the side keys then leave
    // it at once, as they do from the end (Right) or the start (Left).
    const bool whole = hasSelectedText() && selectedText() == text();
    if ((key == Qt::Key_Right || key == Qt::Key_Left) && shift == 0 && onSideKey &&
        (whole || cursorPosition() == (key == Qt::Key_Right ? text().size() : 0)) &&
        onSideKey(key == Qt::Key_Right ? 1 : -1)) {
      e->accept();
      return;
    }
    switch (key) {
      case Qt::Key_Escape:
        if (onEscape) onEscape();
        e->accept();
        return;
      case Qt::Key_Tab:
        // Out of the grid the keyboard goes to the table's OK, not through
        // the window's controls behind the frame.
        if (onTabOut)
          onTabOut();
        else
          focusNextPrevChild(!(shift & 1));
        e->accept();
        return;
      case Qt::Key_Backspace:
      case Qt::Key_Delete:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || key == Qt::Key_Left ||
            key == Qt::Key_Right) {
          QLineEdit::keyPressEvent(e);
          return;
        }
        e->accept();
        return;
      default:
        break;
    }
    const QString typed = e->text();
    for (QChar ch : typed) {
      if (ch.unicode() < 32 || ch.unicode() == 127) continue;  // control characters: Ctrl+V and the like
      const QChar entered = onKeyPress ? onKeyPress(ch) : ch;
      if (!entered.isNull()) insert(QString(entered));
    }
    e->accept();
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) onClick();
  }
};

namespace {

// The desktop's font and size.
QFont controlFont() {
  return applicationControlFont();
}

// A place inside the frame, twips.
QRect frameRect(const OptionGridEditor::Place& p) {
  return twipsRect(p.left, p.top, p.width, p.height);
}

void setPlace(QWidget* w, const QRect& r) {
  if (w->geometry() != r) w->setGeometry(r);
}

void showState(QWidget* w, const ControlState& s) {
  if (w->isHidden() == s.visible) w->setVisible(s.visible);
  if (w->isEnabled() != s.enabled) w->setEnabled(s.enabled);
}

}  // namespace

OptionGridWidgets::OptionGridWidgets(ShellBindings& shell)
    : QObject(shell.canvasArea()), m_shell(shell), m_ws(shell.workspace()) {
  QWidget* canvas = shell.canvasArea();
  OptionGridEditor& g = m_ws.grid;

  m_frame = new QFrame(canvas);
  m_frame->setObjectName(QStringLiteral("Frame3"));
  m_frame->setFrameShape(QFrame::Box);
  m_frame->setAutoFillBackground(true);
  QPalette fp = m_frame->palette();
  fp.setColor(QPalette::Window, QColor(192, 192, 192));
  m_frame->setPalette(fp);
  m_frame->setFont(controlFont());

  m_ok = new QPushButton(m_frame);
  m_ok->setObjectName(QStringLiteral("Command3"));
  m_ok->setFont(controlFont());
  connect(m_ok, &QPushButton::clicked, this, [this] { m_shell.run([this] { Command3_Click(m_ws); }); });
  // Enter presses it; Escape runs it too; Tab goes back to the grid.
  m_ok->setAutoDefault(true);
  m_ok->installEventFilter(this);

  m_count = new QLabel(m_frame);
  m_count->setObjectName(QStringLiteral("Label8"));
  m_count->setTextFormat(Qt::PlainText);
  m_count->setFont(controlFont());

  m_grid = new QTableView(m_frame);
  m_grid->setObjectName(QStringLiteral("Grid1"));
  m_model = new GridTableModel(g, m_grid);
  m_grid->setModel(m_model);
  m_grid->setFont(controlFont());
  m_grid->horizontalHeader()->hide();
  m_grid->verticalHeader()->hide();
  for (QHeaderView* h : {m_grid->horizontalHeader(), m_grid->verticalHeader()}) {
    h->setMinimumSectionSize(1);
    h->setSectionResizeMode(QHeaderView::Fixed);
  }
  m_grid->verticalHeader()->setDefaultSectionSize(twipsToPixels(g.rowHeight));
  m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_grid->setFrameShape(QFrame::NoFrame);
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionMode(QAbstractItemView::NoSelection);
  m_grid->setFocusPolicy(Qt::NoFocus);
  m_grid->setAutoScroll(false);
  m_grid->setTabKeyNavigation(false);
  m_grid->setWordWrap(false);
  m_grid->setTextElideMode(Qt::ElideNone);
  // The viewport is kept: the filter also sees events while the grid is
  // being destroyed, when it may no longer be asked for it.
  m_gridViewport = m_grid->viewport();
  m_grid->installEventFilter(this);
  m_gridViewport->installEventFilter(this);

  m_gridH = new QScrollBar(Qt::Horizontal, m_frame);
  m_gridH->setObjectName(QStringLiteral("Grid1_HScroll"));
  m_gridV = new QScrollBar(Qt::Vertical, m_frame);
  m_gridV->setObjectName(QStringLiteral("Grid1_VScroll"));
  auto scrolled = [this] {
    if (m_syncing) return;
    m_shell.run([this] { Grid1_Scroll(m_ws, m_gridV->value(), m_gridH->value()); });
  };
  connect(m_gridH, &QScrollBar::valueChanged, this, scrolled);
  connect(m_gridV, &QScrollBar::valueChanged, this, scrolled);

  m_scroll = new QScrollBar(Qt::Vertical, m_frame);
  m_scroll->setObjectName(QStringLiteral("VScroll1"));
  connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
    if (m_syncing) return;
    m_shell.run([this, value] { setVScroll1Value(m_ws, value); });
  });

  m_text = new CellEditBox(m_frame);
  m_text->setObjectName(QStringLiteral("Text1"));
  m_text->setFrame(false);
  m_text->setFont(controlFont());
  m_text->setContextMenuPolicy(Qt::NoContextMenu);
  m_text->setDragEnabled(false);
  m_text->setAcceptDrops(false);
  QPalette tp = m_text->palette();
  tp.setColor(QPalette::Text, QColor(255, 0, 0));
  m_text->setPalette(tp);
  m_text->onKeyDown = [this](int key, int shift) {
    const bool lastRow = m_ws.grid.VScroll1.value >= m_ws.grid.VScroll1.max;
    bool taken = false;
    m_shell.run([&] { taken = Text1_KeyDown(m_ws, key, shift); });
    // Enter on the last question goes on to OK.
    if (taken && lastRow && (key == Qt::Key_Return || key == Qt::Key_Enter))
      m_ok->setFocus(Qt::TabFocusReason);
    return taken;
  };
  m_text->onEscape = [this] { m_shell.run([this] { Command3_Click(m_ws); }); };
  m_text->onTabOut = [this] { m_ok->setFocus(Qt::TabFocusReason); };
  m_text->onSideKey = [this](int step) {
    const GridModel& m = m_ws.grid.Grid1;
    const int row = m.row, col = m.col + step;
    if (m.cols - m.fixedCols < 2 || col < m.fixedCols || col >= m.cols) return false;
    m_shell.run([this, row, col] { Grid1_Click(m_ws, row, col); });
    return true;
  };
  m_text->onKeyPress = [this](QChar ch) { return Text1_KeyPress(m_ws, ch); };
  m_text->onClick = [this] { m_shell.run([this] { Text1_Click(m_ws); }); };
  connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_syncing) return;
    m_shell.run([this, text] { Text1_Change(m_ws, text); });
  });

  // The table covers the controls below it: it takes the keyboard while open
  // (its editor when it edits, else OK) and gives it back when it closes.
  markCovering(m_frame, [this] { return m_text->isVisible() ? static_cast<QWidget*>(m_text) : m_ok; });
  m_frame->hide();
  sync();
}

OptionGridWidgets::~OptionGridWidgets() = default;

bool OptionGridWidgets::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ok && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      m_shell.run([this] { Command3_Click(m_ws); });
      return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      // Never on to the controls that the table covers.
      if (m_text->isVisible()) m_text->setFocus(Qt::TabFocusReason);
      return true;
    }
    return false;
  }
  if (watched != m_grid && watched != m_gridViewport) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return true;
      QPoint pos = e->position().toPoint();
      if (watched == m_grid) pos = m_grid->viewport()->mapFrom(m_grid, pos);
      const QModelIndex index = m_grid->indexAt(pos);
      if (index.isValid()) m_shell.run([this, index] { Grid1_Click(m_ws, index.row(), index.column()); });
      return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      // The grid scrolls only through its own scroll bars and the editor.
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}

void OptionGridWidgets::sync() {
  if (m_syncing) return;
  m_syncing = true;
  const OptionGridEditor& g = m_ws.grid;

  // The frame stays where it is placed.
  const auto& f = g.framePlace;
  setPlace(m_frame, twipsRect(f.left, f.top, f.width, f.height));
  showState(m_frame, g.Frame3);
  if (g.Frame3.visible && !m_wasShown) m_frame->raise();
  const bool opened = g.Frame3.visible && !m_wasShown, closed = !g.Frame3.visible && m_wasShown;
  m_wasShown = g.Frame3.visible;

  if (m_ok->text() != g.Command3.caption) m_ok->setText(g.Command3.caption);
  setPlace(m_ok, frameRect(g.command3Place));
  if (m_count->text() != g.Label8.caption) m_count->setText(g.Label8.caption);
  setPlace(m_count, frameRect(g.label8Place));
  showState(m_count, g.Label8);

  syncGrid();

  const auto& bar = g.VScroll1;
  setPlace(m_scroll, frameRect(bar.place));
  m_scroll->setRange(bar.min, std::max(bar.min, bar.max));
  if (m_scroll->value() != bar.value) m_scroll->setValue(bar.value);
  showState(m_scroll, bar);

  syncText1();
  if (opened || closed) followCovering(m_frame);
  m_syncing = false;
}

void OptionGridWidgets::syncGrid() {
  const OptionGridEditor& g = m_ws.grid;
  const GridModel& m = g.Grid1;
  const bool reshaped = m.rows != m_layoutRows || m.cols != m_layoutCols;
  if (m_model->rev() != m.rev) m_model->refresh();

  // A preview column is never narrower than its heading in the font really used:
  // the designed widths assume the original face, and a wider substitute
  // would cut the heading ("CCode11" for CCode111).
  const QFontMetrics fm(m_grid->font());
  const int cellMargin =
      2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1);
  for (int c = 0; c < m.cols; ++c) {
    int px = twipsToPixels((c < int(m.colWidths.size()) ? m.colWidths[size_t(c)] : 0));
    const QString heading = m.fixedRows > 0 ? m.cell(0, c) : QString();
    if (px > 0 && !heading.isEmpty() && !g.GridEditOn)
      px = std::max(px, fm.horizontalAdvance(heading) + cellMargin);
    if (m_grid->columnWidth(c) != px) m_grid->setColumnWidth(c, px);
  }
  const int rowPx = twipsToPixels(g.rowHeight);
  if (m_grid->verticalHeader()->defaultSectionSize() != rowPx)
    m_grid->verticalHeader()->setDefaultSectionSize(rowPx);

  // Rows and columns scrolled past are hidden; the heading row and the fixed
  // columns stay where they are.
  if (reshaped || g.topRow != m_hiddenTop) {
    for (int r = m.fixedRows; r < m.rows; ++r) m_grid->setRowHidden(r, r < g.topRow);
    m_hiddenTop = g.topRow;
  }
  if (reshaped || g.leftCol != m_hiddenLeft) {
    for (int c = m.fixedCols; c < m.cols; ++c) m_grid->setColumnHidden(c, c < g.leftCol);
    m_hiddenLeft = g.leftCol;
  }
  m_layoutRows = m.rows;
  m_layoutCols = m.cols;

  const bool hShown = gridHScrollShown(g), vShown = gridVScrollShown(g);
  const auto& p = g.gridPlace;
  const int bar = kGridScrollBarTwips;
  setPlace(m_grid, twipsRect(p.left, p.top, p.width - (vShown ? bar : 0), p.height - (hShown ? bar : 0)));
  setPlace(m_gridH, twipsRect(p.left, p.top + p.height - bar, p.width - (vShown ? bar : 0), bar));
  setPlace(m_gridV, twipsRect(p.left + p.width - bar, p.top, bar, p.height - (hShown ? bar : 0)));
  m_gridH->setRange(std::min(m.fixedCols, m.cols), gridMaxLeftCol(g));
  m_gridV->setRange(1, gridMaxTopRow(g));
  if (m_gridH->value() != g.leftCol) m_gridH->setValue(g.leftCol);
  if (m_gridV->value() != g.topRow) m_gridV->setValue(g.topRow);
  m_gridH->setVisible(hShown);
  m_gridV->setVisible(vShown);

  showState(m_grid, m);
  const QModelIndex current = m_model->index(m.row, m.col);
  if (current.isValid() && m_grid->currentIndex() != current) {
    const QSignalBlocker block(m_grid->selectionModel());
    m_grid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  }
  m_grid->verticalScrollBar()->setValue(0);
  m_grid->horizontalScrollBar()->setValue(0);
}

void OptionGridWidgets::syncText1() {
  const auto& box = m_ws.grid.Text1;
  setPlace(m_text, frameRect(box.place));
  if (m_text->text() != box.text) {
    const QSignalBlocker block(m_text);
    m_text->setText(box.text);
  }
  if (m_caretRev != box.caretRev) {
    m_text->setCursorPosition(std::clamp(box.caret, 0, int(m_text->text().size())));
    m_caretRev = box.caretRev;
  }
  if (m_selectRev != box.selectRev) {
    m_text->selectAll();
    m_selectRev = box.selectRev;
  }
  showState(m_text, box);
  if (box.visible) {
    m_text->raise();
    // Named by the cell it edits: "Weight, Question 3".
    const GridModel& m = m_ws.grid.Grid1;
    QStringList parts;
    if (m.fixedRows > 0) parts << m.cell(0, m.col).simplified();
    if (m.fixedCols > 0 && m.col > 0)
      parts << (m.cell(0, 0).simplified() + QLatin1Char(' ') + m.cell(m.row, 0).simplified()).trimmed();
    parts.removeAll(QString());
    const QString name = parts.isEmpty() ? QStringLiteral("Cell") : parts.join(QStringLiteral(", "));
    if (m_text->accessibleName() != name) m_text->setAccessibleName(name);
  }
  if (m_focusRev != box.focusRev) {
    if (box.visible) m_text->setFocus(Qt::OtherFocusReason);
    m_focusRev = box.focusRev;
  }
}
