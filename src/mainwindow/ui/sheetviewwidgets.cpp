#include "mainwindow/ui/sheetviewwidgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <functional>

#include "mainwindow/draw/sheetpicture.h"
#include "mainwindow/navigation.h"
#include "mainwindow/ui/accessiblenames.h"
#include "mainwindow/ui/focusframe.h"
#include "mainwindow/ui/picturebox.h"
#include "shell/qtports.h"
#include "shell/shellbindings.h"

namespace {

// A browse button that reports the modifier keys of every mouse press before
// its click, which reads them.
class BrowseButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  std::function<void(int)> onMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (onMouseDown) onMouseDown(modifierSum(e->modifiers()));
    QPushButton::mousePressEvent(e);
  }
};

// A sheet list whose moving keys go to the program's own handler; a key the
// handler leaves (Alt+Down opening the list, typing a number) keeps the
// combo box's own meaning, which selects through `activated` like a click.
class SheetList : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<bool(int key, int modifiers)> onKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (onKeyDown && onKeyDown(e->key(), modifierSum(e->modifiers()))) {
      e->accept();
      return;
    }
    QComboBox::keyPressEvent(e);
  }
};

// Hands PageDown and PageUp pressed on a watched control to `onPageKey`.
class PageKeyFilter : public QObject {
 public:
  using QObject::QObject;
  std::function<bool(int key, int modifiers)> onPageKey;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && onPageKey) {
      auto* k = static_cast<QKeyEvent*>(e);
      if ((k->key() == Qt::Key_PageDown || k->key() == Qt::Key_PageUp) &&
          onPageKey(k->key(), modifierSum(k->modifiers())))
        return true;
    }
    return QObject::eventFilter(watched, e);
  }
};

// The flag box: a label that takes the keyboard, and shows that it has it.
class FlagBox : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    if (!hasFocus()) return;
    // Shown however the box got the keyboard, which only keys and the
    // program give it.
    QPainter painter(this);
    paintFocusFrame(painter, this, contentsRect().adjusted(1, 1, -1, -1), palette().color(QPalette::Window));
  }
};

// A screen reader reads a closed list's value as the selected line of its
// drop-down list, which the list itself selects only when it opens.
void showSelectedEntry(QComboBox* box) {
  QItemSelectionModel* selection = box->view()->selectionModel();
  const QModelIndex entry = box->model()->index(box->currentIndex(), box->modelColumn());
  if (selection && selection->currentIndex() != entry)
    selection->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
}

// Between the serial list and the flag box beside it, in pixels.
constexpr int kFlagGap = 3;

}  // namespace

int fittedListWidth(const QComboBox* box, int characters) {
  const QFontMetrics fm(box->font());
  // A number of the widest digit (or the question mark of an unread one),
  // or a blank sheet's "BL?" and digits.
  int digit = 0;
  for (QChar c : QStringLiteral("0123456789?")) digit = std::max(digit, fm.horizontalAdvance(c));
  int width = digit * characters;
  if (characters > 3)
    width = std::max(width, fm.horizontalAdvance(QStringLiteral("BL?")) + digit * (characters - 3));
  QStyleOptionComboBox opt;
  opt.initFrom(box);
  opt.editable = box->isEditable();
  const QSize text(width + 1, fm.height());
  return box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, box).width();
}

namespace {

void showState(QWidget* w, const ControlState& s) {
  // Explicitly both ways: a control hidden before the window is first shown
  // must stay hidden when it appears.
  w->setVisible(s.visible);
  w->setEnabled(s.enabled);
}

void showText(QLabel* l, const QString& text) {
  if (l->text() != text) l->setText(text);
}

void showText(QPushButton* b, const QString& text) {
  if (b->text() != text) b->setText(text);
}

QLabel* makeLabel(QWidget* parent, const QString& name, bool bold = false) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFont(applicationControlFont(bold));
  l->setTextFormat(Qt::PlainText);
  return l;
}

QString indexed(const char* base, int i) {
  return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(i);
}

}  // namespace

SheetViewWidgets::SheetViewWidgets(ShellBindings& shell)
    : QObject(shell.canvasArea()), m_shell(shell), m_ws(shell.workspace()), m_rects(designPlaces()) {
  QWidget* canvas = shell.canvasArea();
  ExamWorkspace& ws = m_ws;

  // The back page lies over the front page; whichever SheetPage names shows.
  for (int i = 0; i < 2; ++i) {
    auto* box = new PictureBox(canvas);
    box->setObjectName(indexed("Picture1", i));
    m_pages[size_t(i)] = box;
  }
  m_picture = std::make_unique<SheetPicture>(ws, m_pages[0]->canvas(), m_pages[1]->canvas());

  m_label1 = makeLabel(canvas, QStringLiteral("Label1"));
  m_label2 = makeLabel(canvas, QStringLiteral("Label2"));

  for (int i = 0; i < 2; ++i) {
    auto* list = new SheetList(canvas);
    list->setObjectName(indexed("Combo1", i));
    list->setFont(applicationControlFont());
    list->setMaxVisibleItems(20);
    list->onKeyDown = [this, i](int key, int modifiers) {
      bool taken = false;
      m_shell.run(
          [&] { taken = Combo1KeyDown(m_ws, i, key, modifiers) || FindKeyDown(m_ws, key, modifiers); });
      return taken;
    };
    // The user's choice only; code sets the lists under a signal blocker.
    connect(list, &QComboBox::activated, this, [this, i](int index) {
      m_shell.run([this, i, index] {
        ListModel& model = m_ws.sheets.Combo1[size_t(i)];
        if (index < 0 || index >= model.count()) return;
        model.index = index;
        Combo1Click(m_ws, i);
      });
    });
    // A class's list is handed over whole (shared, not copied): the combo's
    // own model would make an item and its data for each of 2,500 sheets.
    m_listModels[size_t(i)] = new QStringListModel(list);
    list->setModel(m_listModels[size_t(i)]);
    m_lists[size_t(i)] = list;
  }

  m_flag = new FlagBox(canvas);
  m_flag->setObjectName(QStringLiteral("Label17"));
  m_flag->setFont(applicationControlFont(true));
  m_flag->setTextFormat(Qt::PlainText);
  m_flag->setFrameShape(QFrame::Box);
  m_flag->setAlignment(Qt::AlignCenter);
  m_counter = makeLabel(canvas, QStringLiteral("Label5"));

  for (int i = 0; i < 3; ++i) {
    auto* b = new BrowseButton(canvas);
    b->setObjectName(indexed("Command2", i));
    b->setFont(applicationControlFont());
    b->setStyleSheet(QStringLiteral("padding: 0px;"));
    b->onMouseDown = [this](int modifiers) {
      m_shell.run([this, modifiers] { Command2MouseDown(m_ws, modifiers); });
    };
    connect(b, &QPushButton::clicked, this,
            [this, i] { m_shell.run([this, i] { Command2Click(m_ws, i); }); });
    m_browse[size_t(i)] = b;
  }

  m_flip = new QPushButton(canvas);
  m_flip->setObjectName(QStringLiteral("Command1"));
  m_flip->setFont(applicationControlFont());
  connect(m_flip, &QPushButton::clicked, this, [this] { m_shell.run([this] { Command1Click(m_ws); }); });

  for (int i = 0; i < 9; ++i) {
    m_letters[size_t(i)] = makeLabel(canvas, indexed("Label7", i), true);
    m_letters[size_t(i)]->setAlignment(Qt::AlignCenter);
  }

  // The flag box takes the keyboard too (Space flags, as a click does).
  m_flag->setFocusPolicy(Qt::TabFocus);
  enableSheetKeys();
  applyTabOrder();
  // PageDown and PageUp browse the sheets from every control of the view.
  auto* pageKeys = new PageKeyFilter(this);
  pageKeys->onPageKey = [this](int key, int modifiers) {
    bool taken = false;
    m_shell.run([&] { taken = Combo1KeyDown(m_ws, 0, key, modifiers); });
    return taken;
  };
  for (QWidget* w :
       {static_cast<QWidget*>(m_pages[0]), static_cast<QWidget*>(m_pages[1]), static_cast<QWidget*>(m_flag),
        static_cast<QWidget*>(m_browse[0]), static_cast<QWidget*>(m_browse[1]),
        static_cast<QWidget*>(m_browse[2]), static_cast<QWidget*>(m_flip)})
    w->installEventFilter(pageKeys);

  nameSheetControls(m_label1, m_lists[0], m_label2, m_lists[1], m_flag);
  nameBubbles(m_ws, m_pages);
  for (const auto& [name, rect] : m_rects)
    if (QWidget* w = canvas->findChild<QWidget*>(name)) place(w, rect);
  sync();
}

// Tab goes round the controls as they stand on screen, the drawn sheet last
// (the page shown; the other one is hidden).
void SheetViewWidgets::applyTabOrder() {
  QWidget* order[] = {m_lists[0],  m_lists[1], m_flag,     m_browse[1], m_browse[0],
                      m_browse[2], m_flip,     m_pages[0], m_pages[1]};
  for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void SheetViewWidgets::enableSheetKeys() {
  // The bubbles a click can edit, where the layout has put them now; the key
  // view edits only the answers.
  for (int i = 0; i < 2; ++i)
    m_pages[size_t(i)]->setKeySpots(
        [this, i] { return clickableBubbles(m_ws.main.geometry, i, m_ws.main.view == 2); });
}

SheetViewWidgets::~SheetViewWidgets() {
  m_ws.hooks.FormResize = nullptr;
}

void SheetViewWidgets::sync() {
  const MainControls& c = m_ws.main.controls;
  for (size_t i = 0; i < 2; ++i) showState(m_pages[i], c.Picture1[i]);
  // Widgets made after this view can leave the pages out of place in the chain.
  if (m_flip->nextInFocusChain() != m_pages[0]) applyTabOrder();

  showText(m_flip, c.Command1.caption);
  showState(m_flip, c.Command1);
  for (size_t i = 0; i < 3; ++i) {
    // Qt breaks a caption at CR LF as at LF: the caption is shown as it is.
    showText(m_browse[i], c.Command2[i].caption);
    showState(m_browse[i], c.Command2[i]);
  }
  if (m_browse[2]->toolTip() != m_ws.main.Command2ToolTip) m_browse[2]->setToolTip(m_ws.main.Command2ToolTip);

  for (size_t i = 0; i < 2; ++i) {
    QComboBox* box = m_lists[i];
    const ListModel& model = m_ws.sheets.Combo1[i];
    const QSignalBlocker block(box);
    const bool refill = !m_listsFilled || m_listRevs[i] != model.rev || box->count() != model.count();
    // An edit made on the drawn sheet (a student number changed by keys)
    // replaces one entry of the same file's list: the keyboard stays on
    // the sheet.
    const bool editedHere = refill && m_listsFilled && box->count() == model.count() &&
                            m_listedPath == m_ws.common.DatPath && keyboardOnSheet();
    if (refill) {
      m_listModels[i]->setStringList(model.items);
      m_listRevs[i] = model.rev;
    }
    const int index = model.index < box->count() ? model.index : -1;
    if (box->currentIndex() != index) box->setCurrentIndex(index);
    showSelectedEntry(box);
    showState(box, model);
    // At start and after every load the keyboard is on the Student # list,
    // so the browsing keys work at once.
    if (i == 0 && ((refill && !editedHere) || !m_focusPlaced) && box->isEnabled() && !box->isHidden() &&
        m_ws.main.view == 0) {
      box->setFocus(Qt::OtherFocusReason);
      m_focusPlaced = true;
    }
  }
  m_listsFilled = true;
  m_listedPath = m_ws.common.DatPath;

  const std::pair<QLabel*, const LabelModel*> labels[] = {
      {m_label1, &c.Label1}, {m_label2, &c.Label2}, {m_flag, &c.Label17}, {m_counter, &c.Label5}};
  for (const auto& [widget, model] : labels) {
    showText(widget, model->caption);
    showState(widget, *model);
  }
  for (size_t i = 0; i < 9; ++i) {
    showText(m_letters[i], c.Label7[i].caption);
    showState(m_letters[i], c.Label7[i]);
  }
  describeSheetControls(m_ws, m_pages, m_flag);
}

bool SheetViewWidgets::keyboardOnSheet() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == m_pages[0] || focus == m_pages[1]);
}

void SheetViewWidgets::formResize() {
  QWidget& window = *m_shell.mainWindow();
  // The layout works in the design's twips; the factor shows them larger or
  // smaller, so a window of W pixels is W * 15 / factor twips wide.
  ScreenMetrics screen;
  screen.twipsPerPixelX = screen.twipsPerPixelY = kTwipsPerPixel;
  if (const QScreen* s = window.screen()) {
    screen.screenWidth = pixelsToTwips(s->geometry().width());
    screen.screenHeight = pixelsToTwips(s->geometry().height());
  }
  screen.windowWidth = pixelsToTwips(window.width());
  screen.windowHeight = pixelsToTwips(window.height());
  clearSheetLists();
  const TwipRect& front = m_rects[QStringLiteral("Picture1_0")];
  screen.pictureLeft = front.left;
  screen.pictureTop = front.top;
  Form1Resize(m_ws, screen, int(std::lround(pixelsToTwips(window.y()))), window.isMaximized(),
              window.isMinimized(), m_rects, [this](const LayoutResult& r) { applyLayout(r); });
}

void SheetViewWidgets::clearSheetLists() {
  // The sheet stands right of the sheet lists, which are fitted to their
  // numbers and may reach over the blank margin left of the sheet's drawing
  // (200 twips), as they do in the designed font.
  constexpr int kSheetMarginTwips = 195;
  int right = 0;
  ControlRects placed = m_rects;
  placed[QStringLiteral("Combo1_0")].left = placed[QStringLiteral("Combo1_1")].left = 25;
  for (QComboBox* list : m_lists)
    right = std::max(right, geometryFor(list, placed[list->objectName()]).right() + 1);
  const int designLeft = designPlaces()[QStringLiteral("Picture1_0")].left;
  m_rects[QStringLiteral("Picture1_0")].left =
      std::max(designLeft, int(std::lround(pixelsToTwips(right))) - kSheetMarginTwips);
}

void SheetViewWidgets::applyLayout(const LayoutResult& result) {
  m_rects = result.rects;
  QWidget& window = *m_shell.mainWindow();
  // Just restored, the window keeps its maximised size until the window
  // manager's own size for it arrives (late, on a busy machine); that size
  // imposed now would leave it as large as the screen.
  const bool restoring =
      !window.isMaximized() && !m_maximisedSize.isEmpty() && window.size() == m_maximisedSize;
  if (window.isMaximized())
    m_maximisedSize = window.size();
  else if (!restoring)
    m_maximisedSize = QSize();
  if (!window.isMaximized() && !restoring) {
    // The size changes raise the resize again; the layout's busy flag makes
    // that one return at once, or it lays out the same places again later.
    const int top = twipsToPixels(result.windowTop);
    if (window.y() != top) window.move(window.x(), top);
    // A window sprung back takes the designed size at the factor; one
    // already larger keeps its own pixels.
    const QSize size(result.windowWidth == int(std::lround(pixelsToTwips(window.width())))
                         ? window.width()
                         : twipsToPixels(result.windowWidth),
                     result.windowHeight == int(std::lround(pixelsToTwips(window.height())))
                         ? window.height()
                         : twipsToPixels(result.windowHeight));
    if (window.size() != size) window.resize(size);
  }
  QWidget* canvas = m_shell.canvasArea();
  for (const auto& [name, rect] : m_rects)
    if (QWidget* w = canvas->findChild<QWidget*>(name)) place(w, rect);
  // Where question 1's first bubble stands on the front page, for the
  // display tests' report (pixels of the page).
  const SheetGeometry& g = m_ws.main.geometry;
  m_pages[0]->setProperty("firstBubble",
                          twipsRect(g.ColumnLeft[1], g.RowTop[16], g.BubbleWidth, g.BubbleHeight));
}

QRect SheetViewWidgets::geometryFor(QWidget* w, const TwipRect& r) const {
  QRect g = twipsRect(r.left, r.top, r.width, r.height);
  // The sheet lists show whole numbers in whatever font stands in for the
  // designed one: never narrower than designed, wider when the font is.
  if (w == m_lists[0] || w == m_lists[1])
    g.setWidth(
        std::max(g.width(), fittedListWidth(m_lists[w == m_lists[1] ? 1 : 0], w == m_lists[1] ? 4 : 9)));
  // The flag box beside a serial list grown that way keeps clear of it.
  if (w == m_flag) {
    const auto serial = m_rects.find(QStringLiteral("Combo1_1"));
    if (serial != m_rects.end()) {
      const QRect list = geometryFor(m_lists[1], serial->second);
      if (list.top() <= g.bottom() && g.top() <= list.bottom())
        g.moveLeft(std::max(g.left(), list.right() + 1 + kFlagGap));
    }
  }
  return g;
}

void SheetViewWidgets::place(QWidget* w, const TwipRect& r) {
  const QRect g = geometryFor(w, r);
  if (w->geometry() != g) w->setGeometry(g);
  // A hidden widget gets its resize event only when it is shown; its drawing
  // must fit the new size now, as the redraw follows at once.
  if (auto* box = qobject_cast<PictureBox*>(w)) box->fitCanvas(g.size());
}
