#include "analysis/ui/analysisviewwidgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTableWidget>
#include <algorithm>
#include <functional>

#include "analysis/analysisview.h"
#include "analysis/draw/analysisgraphs.h"
#include "analysis/matchservices.h"
#include "analysis/ui/analysisdescription.h"
#include "analysis/ui/compactradio.h"
#include "mainwindow/ui/focusframe.h"
#include "mainwindow/ui/picturebox.h"
#include "shell/coveringframes.h"
#include "shell/layoutfactor.h"
#include "shell/qtports.h"
#include "shell/shellbindings.h"

namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kYellow(255, 255, 0);

// Grid columns whose width the analysis leaves open.
constexpr int kDefaultGridColumnTwips = 600;
constexpr int kGridRowTwips = 240;

QString indexed(const char* base, int i) {
  return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(i);
}

// A font of the design at the size the layout factor gives it.
QFont font(const char* family, double points, bool bold = false) {
  QFont f(QString::fromLatin1(family));
  f.setPointSizeF(points);
  f.setBold(bold);
  return layoutFont(f);
}

// The column-formatted lists and their headings line up only in a fixed
// pitch font.
QFont fixedFont(double points, bool bold = false) {
  QFont f = font("Courier New", points, bold);
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  return f;
}

void paintBackground(QWidget* w, const QColor& back, const QColor* text = nullptr) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, back);
  if (text) {
    p.setColor(QPalette::WindowText, *text);
    p.setColor(QPalette::ButtonText, *text);
  }
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Captions keep CR LF in the workspace; a widget breaks lines at LF alone.
QString shownCaption(const QString& caption) {
  QString s = caption;
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return s;
}

void showState(QWidget* w, const ControlState& s) {
  // Explicitly both ways: a control hidden before its frame is first shown
  // must stay hidden when the frame appears.
  w->setVisible(s.visible);
  w->setEnabled(s.enabled);
}

void showText(QLabel* l, const QString& text) {
  const QString shown = shownCaption(text);
  if (l->text() != shown) l->setText(shown);
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QFont& f) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFont(f);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

// A list whose user's choice reaches `onUserRow`: every mouse press on a
// row, also on the row already selected, and every move of the selection by
// the keyboard. Selections made by code under a signal blocker do not.
class ClickList : public QListWidget {
 public:
  explicit ClickList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
      if (!m_inPress && row >= 0 && onUserRow) onUserRow(row);
    });
  }
  std::function<void(int)> onUserRow;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    m_inPress = true;
    QListWidget::mousePressEvent(e);
    m_inPress = false;
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && onUserRow) onUserRow(i.row());
  }
  // Taking the keyboard makes the first row current when none is: that is
  // no choice of the user's.
  void focusInEvent(QFocusEvent* e) override {
    m_inPress = true;
    QListWidget::focusInEvent(e);
    m_inPress = false;
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QListWidget::focusOutEvent(e);
    viewport()->update();
  }
  // Given the keyboard without a choice (no current line), the list shows
  // the keyboard on the line the first key acts on.
  void paintEvent(QPaintEvent* e) override {
    QListWidget::paintEvent(e);
    if (!hasFocus() || currentIndex().isValid() || count() == 0) return;
    QPainter painter(viewport());
    paintFocusFrame(painter, this, visualItemRect(item(0)), palette().color(QPalette::Base));
  }

 private:
  bool m_inPress = false;
};

// A grid whose user's choice of a cell reaches `onUserCell`: a mouse press on
// a cell (also the current one) or a move of the current cell by the
// keyboard. Moves made by code under a signal blocker do not, and they do not
// scroll the grid: only an explicit scroll request does.
class CellGrid : public QTableWidget {
 public:
  explicit CellGrid(QWidget* parent) : QTableWidget(parent) {
    setAutoScroll(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(twipsToPixels(kGridRowTwips));
    horizontalHeader()->setMinimumSectionSize(1);
    setWordWrap(false);
  }
  std::function<void(int, int)> onUserCell;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    m_inPress = true;
    QTableWidget::mousePressEvent(e);
    m_inPress = false;
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && onUserCell) onUserCell(i.row(), i.column());
  }
  void focusInEvent(QFocusEvent* e) override {
    m_inPress = true;
    QTableWidget::focusInEvent(e);
    m_inPress = false;
  }
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    QTableWidget::currentChanged(current, previous);
    if (!m_inPress && !signalsBlocked() && current.isValid() && onUserCell)
      onUserCell(current.row(), current.column());
  }

 private:
  bool m_inPress = false;
};

ClickList* makeList(QWidget* parent, const QString& name, const QFont& f) {
  auto* l = new ClickList(parent);
  l->setObjectName(name);
  l->setFont(f);
  l->setUniformItemSizes(true);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return l;
}

}  // namespace

AnalysisViewWidgets::AnalysisViewWidgets(ShellBindings& shell)
    : QObject(shell.canvasArea()), m_shell(shell), m_ws(shell.workspace()) {
  QWidget* canvas = shell.canvasArea();
  ExamWorkspace& ws = m_ws;
  const QFont controlFont = font("MS Sans Serif", 8);
  // The selectors of the left column take the desktop's font and size;
  // their captions are set a little narrower, so that each of their words
  // fits the width of the column.
  const QFont selectorFont = applicationControlFont();
  QFont optionFont = selectorFont;
  optionFont.setStretch(90);
  const QColor white(Qt::white);

  // Frame2 lies over the sheet picture. Labels are made first so that the
  // lists and pictures laid over them cover them.
  m_frame2 = new QFrame(canvas);
  m_frame2->setObjectName(QStringLiteral("Frame2"));
  paintBackground(m_frame2, kLightGrey);
  for (int i = 0; i < 7; ++i)
    m_label4[size_t(i)] = makeLabel(m_frame2, indexed("Label4", i), fixedFont(9.75, true));
  m_label6 = makeLabel(m_frame2, QStringLiteral("Label6"), fixedFont(9.75, true));

  for (int i = 0; i < 8; ++i) {
    auto* box = new PictureBox(m_frame2);
    box->setObjectName(indexed("Picture2", i));
    m_pictures[size_t(i)] = box;
    if (i < 4) continue;
    // Only the question graphs answer the mouse.
    connect(box, &PictureBox::mouseMove, this, [this, i](int, int, double x, double) {
      m_shell.run([this, i, x] { Picture2MouseMove(m_ws, i, x); });
    });
    connect(box, &PictureBox::clicked, this,
            [this, i] { m_shell.run([this, i] { Picture2Click(m_ws, i); }); });
  }

  using Handler = void (*)(ExamWorkspace&);
  static const Handler listClicks[4] = {List1Click, List2Click, List3Click, List4Click};
  for (int i = 0; i < 4; ++i) {
    // The student list's lines fit its width at a smaller size.
    ClickList* list =
        makeList(m_frame2, QStringLiteral("List%1").arg(i + 1), fixedFont(i == 0 ? 8.25 : 9.75));
    list->onUserRow = [this, i](int row) {
      m_shell.run([this, i, row] {
        ListModel* models[4] = {&m_ws.analysis.List1, &m_ws.analysis.List2, &m_ws.analysis.List3,
                                &m_ws.analysis.List4};
        ListModel& model = *models[i];
        if (row < 0 || row >= model.count()) return;
        model.index = row;
        listClicks[i](m_ws);
      });
    };
    m_lists[size_t(i)].widget = list;
  }

  auto* grid2 = new CellGrid(m_frame2);
  grid2->setObjectName(QStringLiteral("Grid2"));
  grid2->setFont(controlFont);
  grid2->onUserCell = [this](int row, int col) {
    m_shell.run([this, row, col] {
      GridModel& g = m_ws.analysis.Grid2;
      // The fixed row and column hold the question numbers only.
      if (row < g.fixedRows || col < g.fixedCols || row >= g.rows || col >= g.cols) return;
      g.row = row;
      g.col = col;
      Grid2CellClick(m_ws);
    });
  };
  m_grid2.widget = grid2;
  m_grid2ScrollRev = ws.analysis.Grid2ScrollRev;

  m_hscroll = new QScrollBar(Qt::Horizontal, m_frame2);
  m_hscroll->setObjectName(QStringLiteral("HScroll1"));
  m_hscroll->setRange(0, 3);
  m_hscroll->setPageStep(1);
  // A drag changes the page once, when the thumb is let go.
  m_hscroll->setTracking(false);
  connect(m_hscroll, &QScrollBar::valueChanged, this,
          [this](int value) { m_shell.run([this, value] { HScroll1Change(m_ws, value); }); });

  // The selectors in the left column.
  m_frame5 = new QFrame(canvas);
  m_frame5->setObjectName(QStringLiteral("Frame5"));
  paintBackground(m_frame5, kGrey, &kYellow);
  m_label10 = makeLabel(m_frame5, QStringLiteral("Label10"), applicationControlFont(true));
  m_label10->setText(QStringLiteral(" Statistics"));
  paintBackground(m_label10, kGrey, &white);
  static const char* const option2Captions[5] = {"Descriptive", "General Item Analysis",
                                                 "Inter-Item Correlations", "Distracter Analysis",
                                                 "Discriminater Analysis"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new CompactRadio(QString::fromLatin1(option2Captions[i]), m_frame5, true);
    b->setObjectName(indexed("Option2", i));
    b->setFont(optionFont);
    connect(b, &QRadioButton::clicked, this,
            [this, i] { m_shell.run([this, i] { Option2Click(m_ws, i); }); });
    m_option2[size_t(i)] = b;
  }

  m_frame4 = new QFrame(canvas);
  m_frame4->setObjectName(QStringLiteral("Frame4"));
  paintBackground(m_frame4, kGrey, &kYellow);
  m_label9 = makeLabel(m_frame4, QStringLiteral("Label9"), applicationControlFont(true));
  m_label9->setText(QStringLiteral(" Mapping"));
  paintBackground(m_label9, kGrey, &white);
  for (int i = 0; i <= 10; ++i) {
    const QString caption =
        i == 0 ? QStringLiteral("All Codes")
               : QStringLiteral("Code ") + QStringLiteral("%1").arg(111 * (i - 1), 3, 10, QLatin1Char('0'));
    auto* b = new CompactRadio(caption, m_frame4, true);
    b->setObjectName(indexed("Option1", i));
    b->setFont(optionFont);
    connect(b, &QRadioButton::clicked, this,
            [this, i] { m_shell.run([this, i] { Option1Click(m_ws, i); }); });
    m_option1[size_t(i)] = b;
  }

  m_label15 = makeLabel(canvas, QStringLiteral("Label15"), selectorFont);
  m_combo2 = new QComboBox(canvas);
  m_combo2->setObjectName(QStringLiteral("Combo2"));
  m_combo2->setFont(selectorFont);
  // The user's choice only; code sets the list under a signal blocker.
  connect(m_combo2, &QComboBox::activated, this, [this](int index) {
    m_shell.run([this, index] {
      ListModel& model = m_ws.subset.Combo2;
      if (index < 0 || index >= model.count()) return;
      model.index = index;
      Combo2Click(m_ws);
    });
  });

  // Frame6, shared by the match analysis and the quick surveys, lies over
  // the whole view.
  m_frame6 = new QFrame(canvas);
  m_frame6->setObjectName(QStringLiteral("Frame6"));
  paintBackground(m_frame6, kLightGrey);
  static const char* const frame6Labels[4] = {"Label11", "Label12", "Label13", "Label14"};
  for (int i = 0; i < 4; ++i)
    m_frame6Labels[size_t(i)] = makeLabel(m_frame6, QString::fromLatin1(frame6Labels[i]),
                                          i == 0   ? font("MS Sans Serif", 8.25, true)
                                          : i == 3 ? controlFont
                                                   : fixedFont(8.25));
  ClickList* list5 = makeList(m_frame6, QStringLiteral("List5"), fixedFont(8.25));
  list5->onUserRow = [this](int row) {
    m_shell.run([this, row] {
      ListModel& model = m_ws.analysis.List5;
      if (row >= 0 && row < model.count()) model.index = row;
    });
  };
  m_list5.widget = list5;
  auto* grid3 = new CellGrid(m_frame6);
  grid3->setObjectName(QStringLiteral("Grid3"));
  grid3->setFont(controlFont);
  grid3->onUserCell = [this](int row, int col) {
    m_shell.run([this, row, col] {
      GridModel& g = m_ws.analysis.Grid3;
      if (row < g.fixedRows || col < g.fixedCols || row >= g.rows || col >= g.cols) return;
      g.row = row;
      g.col = col;
    });
  };
  m_grid3.widget = grid3;
  m_command4 = new QPushButton(QStringLiteral("Close"), m_frame6);
  m_command4->setObjectName(QStringLiteral("Command4"));
  m_command4->setFont(controlFont);
  connect(m_command4, &QPushButton::clicked, this, [this] { m_shell.run([this] { Command4Click(m_ws); }); });
  // It lies over the whole view: the keyboard goes round its own controls.
  markCovering(m_frame6, {}, true);

  // The controls stand at their design places until the first layout; the
  // other views' controls are theirs to place.
  const QWidget* own[] = {m_frame2, m_frame4, m_frame5, m_combo2, m_label15, m_frame6};
  for (const auto& [name, rect] : designPlaces()) {
    QWidget* w = canvas->findChild<QWidget*>(name);
    if (w && std::any_of(std::begin(own), std::end(own),
                         [w](const QWidget* o) { return o == w || o->isAncestorOf(w); }))
      placeControl(w, rect);
  }

  std::array<Canvas*, 8> canvases{};
  for (size_t i = 0; i < 8; ++i) canvases[i] = &m_pictures[i]->canvas();
  m_graphs = std::make_unique<AnalysisGraphs>(ws, canvases);
  // The pie's radius is a third of its picture's height as laid out.
  m_graphs->setPieOuterHeight([this] { return pixelsToTwips(m_pictures[1]->height()); });

  nameAnalysisControls({m_lists[0].widget, m_lists[1].widget, m_lists[2].widget, m_lists[3].widget}, grid2,
                       m_hscroll, m_combo2, m_label15);
  place();
  sync();
}

AnalysisViewWidgets::~AnalysisViewWidgets() = default;

void AnalysisViewWidgets::placeControl(QWidget* w, const TwipRect& r) {
  const QRect g = twipsRect(r.left, r.top, std::max(0, r.width), std::max(0, r.height));
  if (w->geometry() != g) w->setGeometry(g);
  // A hidden picture gets its resize event only when it is shown; its drawing
  // must fit the new size now, as the analysis draws on it at once.
  if (auto* box = qobject_cast<PictureBox*>(w)) box->fitCanvas(g.size());
}

void AnalysisViewWidgets::place() {
  const SheetGeometry& g = m_ws.main.geometry;
  if (g.SheetDrawWidth <= 0 || g.SheetDrawHeight <= 0) return;
  // The places follow from the sheet size and the sub-view alone; they are
  // computed again only when one of them changed.
  const std::array<int, 5> key{g.SheetDrawWidth, g.SheetDrawHeight, g.FormWidthUsed, g.FormHeightUsed,
                               g.MinFormWidth};
  if (key != m_layoutKey || m_rects.empty()) {
    m_rects =
        computeLayout(layoutInputFrom(g, 0, g.FormWidthUsed, g.FormHeightUsed, false, false), designPlaces())
            .rects;
    m_layoutKey = key;
  }
  ControlRects rects = m_rects;
  auto at = [&rects](const QString& name) { return rects[name]; };
  placeControl(m_frame2, at(QStringLiteral("Frame2")));
  for (int i = 0; i < 8; ++i) placeControl(m_pictures[size_t(i)], at(indexed("Picture2", i)));
  for (int i = 0; i < 4; ++i)
    placeControl(m_lists[size_t(i)].widget, at(QStringLiteral("List%1").arg(i + 1)));
  placeControl(m_grid2.widget, at(QStringLiteral("Grid2")));
  placeControl(m_hscroll, at(QStringLiteral("HScroll1")));
  for (int i = 0; i < 7; ++i) placeControl(m_label4[size_t(i)], at(indexed("Label4", i)));
  placeControl(m_label6, at(QStringLiteral("Label6")));
  // The item lists space their columns by the headings' width.
  m_ws.analysis.Label4Width = at(QStringLiteral("Label4_0")).width;

  const TwipRect frame4 = at(QStringLiteral("Frame4"));
  placeControl(m_frame4, frame4);
  placeControl(m_frame5, at(QStringLiteral("Frame5")));
  TwipRect combo2 = at(QStringLiteral("Combo2"));
  // The list ends where the exam-code selector below it begins.
  if (frame4.top > combo2.top) combo2.height = std::min(combo2.height, frame4.top - combo2.top);
  placeControl(m_combo2, combo2);
  placeControl(m_label15, at(QStringLiteral("Label15")));

  // Inside the selectors: a heading line, then one button a row.
  const TwipRect frame5 = at(QStringLiteral("Frame5"));
  const SelectorRows& r = m_selectorRows;
  placeControl(m_label10, {0, 0, frame5.width, r.heading});
  for (int i = 0; i < 5; ++i)
    placeControl(m_option2[size_t(i)],
                 {r.indent, r.option2Top + r.option2Step * i, frame5.width - r.indent, r.option2Height});
  placeControl(m_label9, {0, 0, frame4.width, r.heading});
  const int step = std::max(r.option1Step, (frame4.height - r.option1Top) / 11);
  for (int i = 0; i <= 10; ++i)
    placeControl(m_option1[size_t(i)], {r.indent, r.option1Top + step * i, frame4.width - r.indent, step});

  // Frame6 and its list take the sizes the last survey or match run gave
  // them, else those of a survey.
  const AnalysisState& a = m_ws.analysis;
  TwipRect frame6 = at(QStringLiteral("Frame6"));
  frame6.width = a.Frame6Width > 0 ? a.Frame6Width : g.MinFormWidth - 700;
  placeControl(m_frame6, frame6);
  const int listWidth = a.List5Width > 0 ? a.List5Width : frame6.width - 1200;
  const int listHeight = a.List5Height > 0 ? a.List5Height : frame6.height - 803;
  placeControl(m_frame6Labels[0], {120, 240, 735, 375});        // Label11
  placeControl(m_frame6Labels[1], {960, 500, listWidth, 255});  // Label12
  placeControl(m_frame6Labels[2], {960, 300, listWidth, 255});  // Label13
  placeControl(m_frame6Labels[3], {120, 670, 735, 195});        // Label14
  placeControl(m_command4, {120, 920, 735, 255});
  placeControl(m_list5.widget, {960, 720, listWidth, listHeight});
  placeControl(m_grid3.widget, {960, 720, listWidth, listHeight});
}

void AnalysisViewWidgets::syncList(ListView& view, const ListModel& model) {
  QListWidget* w = view.widget;
  const QSignalBlocker block(w);
  if (!m_filled || view.rev != model.rev || w->count() != model.count()) {
    w->clear();
    w->addItems(model.items);
    view.rev = model.rev;
  }
  const int index = model.index < w->count() ? model.index : -1;
  if (index < 0) {
    if (w->currentRow() != -1) w->setCurrentRow(-1);
    w->clearSelection();
  } else if (w->currentRow() != index || !w->item(index)->isSelected()) {
    w->setCurrentRow(index);
  }
  showState(w, model);
}

void AnalysisViewWidgets::syncGrid(GridView& view, const GridModel& model) {
  QTableWidget* t = view.widget;
  const QSignalBlocker block(t);
  if (!m_filled || view.rev != model.rev || t->rowCount() != model.rows || t->columnCount() != model.cols) {
    t->setUpdatesEnabled(false);
    t->clearContents();
    t->setRowCount(model.rows);
    t->setColumnCount(model.cols);
    for (int r = 0; r < model.rows; ++r) {
      for (int c = 0; c < model.cols; ++c) {
        auto* item = new QTableWidgetItem(model.cell(r, c));
        if (r < model.fixedRows || c < model.fixedCols) {
          item->setFlags(Qt::ItemIsEnabled);
          item->setBackground(kLightGrey);
        } else {
          item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        t->setItem(r, c, item);
      }
    }
    for (int c = 0; c < model.cols; ++c) {
      const int width = size_t(c) < model.colWidths.size() && model.colWidths[size_t(c)] > 0
                            ? model.colWidths[size_t(c)]
                            : kDefaultGridColumnTwips;
      t->setColumnWidth(c, twipsToPixels(width));
    }
    t->setUpdatesEnabled(true);
    view.rev = model.rev;
  }
  if (model.row >= model.fixedRows && model.col >= model.fixedCols && model.row < model.rows &&
      model.col < model.cols && (t->currentRow() != model.row || t->currentColumn() != model.col))
    t->setCurrentCell(model.row, model.col);
  showState(t, model);
}

void AnalysisViewWidgets::sync() {
  const AnalysisState& a = m_ws.analysis;
  const MainControls& c = m_ws.main.controls;
  place();
  describeAnalysisPictures(m_pictures);

  for (size_t i = 0; i < 8; ++i) showState(m_pictures[i], a.Picture2[i]);
  syncList(m_lists[0], a.List1);
  syncList(m_lists[1], a.List2);
  syncList(m_lists[2], a.List3);
  syncList(m_lists[3], a.List4);
  syncGrid(m_grid2, a.Grid2);
  if (a.Grid2ScrollRev != m_grid2ScrollRev) {
    m_grid2ScrollRev = a.Grid2ScrollRev;
    if (QTableWidgetItem* item = m_grid2.widget->item(a.Grid2ScrollRow, a.Grid2ScrollCol))
      m_grid2.widget->scrollToItem(item, QAbstractItemView::EnsureVisible);
    m_grid2.widget->setFocus();
  }
  {
    const QSignalBlocker block(m_hscroll);
    if (m_hscroll->value() != a.ChoicePage) m_hscroll->setValue(a.ChoicePage);
  }
  showState(m_hscroll, a.HScroll1);
  for (size_t i = 0; i < 7; ++i) {
    showText(m_label4[i], a.Label4[i].caption);
    showState(m_label4[i], a.Label4[i]);
  }
  showText(m_label6, a.Label6.caption);
  showState(m_label6, a.Label6);
  m_frame2->setVisible(c.Frame2.visible);

  // The window's view and the analysis pass each say whether a selector
  // frame shows; it shows only while both do.
  for (size_t i = 0; i < 5; ++i) {
    const QSignalBlocker block(m_option2[i]);
    if (m_option2[i]->isChecked() != (int(i) == a.Option2)) m_option2[i]->setChecked(int(i) == a.Option2);
  }
  m_frame5->setVisible(c.Frame5.visible && a.Frame5.visible);
  const int code = selectedOption1(m_ws);
  for (size_t i = 0; i < 11; ++i) {
    const QSignalBlocker block(m_option1[i]);
    if (m_option1[i]->isChecked() != (int(i) == code)) m_option1[i]->setChecked(int(i) == code);
  }
  m_frame4->setVisible(c.Frame4.visible && a.Frame4.visible);

  const ListModel& combo = m_ws.subset.Combo2;
  {
    const QSignalBlocker block(m_combo2);
    if (!m_filled || m_combo2Rev != combo.rev || m_combo2->count() != combo.count()) {
      m_combo2->clear();
      m_combo2->addItems(combo.items);
      m_combo2Rev = combo.rev;
    }
    const int index = combo.index < m_combo2->count() ? combo.index : -1;
    if (m_combo2->currentIndex() != index) m_combo2->setCurrentIndex(index);
  }
  showState(m_combo2, combo);
  // The heading goes with its list: the view switch and the analysis pass
  // always show or hide both together.
  showText(m_label15, a.Label15.caption);
  m_label15->setVisible(combo.visible);

  syncList(m_list5, a.List5);
  syncGrid(m_grid3, a.Grid3);
  const LabelModel* frame6Labels[4] = {&a.Label11, &a.Label12, &a.Label13, &a.Label14};
  for (size_t i = 0; i < 4; ++i) {
    showText(m_frame6Labels[i], frame6Labels[i]->caption);
    showState(m_frame6Labels[i], *frame6Labels[i]);
  }
  showState(m_frame6, a.Frame6);
  if (a.Frame6.visible) m_frame6->raise();
  followCovering(m_frame6);

  m_filled = true;
}
