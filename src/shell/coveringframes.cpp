/*
 * Keeps the keyboard inside frames that lie over a view's other controls. markCovering records a
 * Cover for each frame in a shared static list and installs a single application-wide CoverGuard
 * filter. The guard sees key presses and focus arrivals: a key on a control under a shown frame,
 * or focus reaching it other than by a click, sends the keyboard to the frame's first control. In
 * frames marked tabRound, Tab and Shift+Tab cycle among the frame's own controls. followCovering
 * must be called after a frame may have shown or hidden, so its Cover moves the keyboard in or
 * back.
 */
#include "shell/coveringframes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

bool takesTab(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// A marked frame's state, kept as its child.
class Cover : public QObject {
 public:
  Cover(QWidget* frame, std::function<QWidget*()> first, bool tabRound)
      : QObject(frame), m_frame(frame), m_first(std::move(first)), m_tabRound(tabRound) {}

  QWidget* frame() const { return m_frame; }
  bool tabRound() const { return m_tabRound; }

  // The frame's controls that take Tab, in the Tab order.
  std::vector<QWidget*> controls() const {
    std::vector<QWidget*> out;
    QWidget* w = m_frame;
    // The focus chain is circular: the walk ends on returning to the frame or on null, and the cap
    // ends it should it never return.
    for (int guard = 0; guard < 10000; ++guard) {
      w = w->nextInFocusChain();
      if (!w || w == m_frame) break;
      if (m_frame->isAncestorOf(w) && takesTab(w)) out.push_back(w);
    }
    return out;
  }
  QWidget* first() const {
    // The given control wins only while it is visible and enabled; otherwise the first Tab-order
    // control is used, or null for a frame with none.
    if (m_first)
      if (QWidget* w = m_first(); w && w->isVisible() && w->isEnabled()) return w;
    const std::vector<QWidget*> c = controls();
    return c.empty() ? nullptr : c.front();
  }
  void enter() {
    if (QWidget* w = first()) focusWithoutChoosing(w);
  }

  void follow() {
    const bool shown = m_frame->isVisible();
    // Only a change of visibility acts, so repeated syncs with the frame unchanged leave the
    // keyboard alone.
    if (shown == m_shown) return;
    m_shown = shown;
    QWidget* now = QApplication::focusWidget();
    if (shown) {
      // Focus already inside the frame is left where it is, and m_before keeps its old value.
      if (!m_frame->isAncestorOf(now)) {
        m_before = now;
        enter();
      }
      return;
    }
    // The QPointer clears itself when that widget is destroyed, so a deleted control is never
    // given the keyboard.
    QWidget* back = m_before;
    m_before = nullptr;
    // Where Qt put the keyboard when the frame hid is not the user's choice.
    if (back && back->isVisible() && back->isEnabled()) back->setFocus(Qt::OtherFocusReason);
  }

 private:
  QWidget* m_frame;
  std::function<QWidget*()> m_first;
  bool m_tabRound;
  bool m_shown = false;
  QPointer<QWidget> m_before;  // where the keyboard was when the frame opened
};

std::vector<QPointer<Cover>>& covers() {
  // QPointers, because each Cover is a child of its frame and dies with it; dead entries are
  // skipped here and pruned in markCovering.
  static std::vector<QPointer<Cover>> all;
  return all;
}

Cover* coverOf(const QWidget* frame) {
  for (const QPointer<Cover>& c : covers())
    if (c && c->frame() == frame) return c;
  return nullptr;
}

// The first registered frame that is shown, is neither w nor holds w, and whose parent holds w.
Cover* coverOver(const QWidget* w) {
  if (!w) return nullptr;
  for (const QPointer<Cover>& c : covers()) {
    if (!c) continue;
    QWidget* frame = c->frame();
    QWidget* parent = frame->parentWidget();
    // The whole view lies under it, including what shows beside it.
    if (frame->isVisible() && frame != w && !frame->isAncestorOf(w) && parent && parent->isAncestorOf(w))
      return c;
  }
  return nullptr;
}

// The frame inside which `w` lies and whose Tab goes round, or null.
Cover* roundCoverHolding(const QWidget* w) {
  for (const QPointer<Cover>& c : covers())
    if (c && c->tabRound() && c->frame()->isVisible() && c->frame()->isAncestorOf(w)) return c;
  return nullptr;
}

// Sees every key and focus change of the application, before the widgets.
class CoverGuard : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusIn) return QObject::eventFilter(watched, e);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || covers().empty()) return QObject::eventFilter(watched, e);
    if (Cover* over = coverOver(w)) {
      // Guarded because the deferred call may run after the frame and its Cover are gone.
      QPointer<Cover> cover = over;
      if (type == QEvent::FocusIn) {
        // A click chooses where the keyboard goes; the keys and the program
        // do not, under a frame.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason)
          return QObject::eventFilter(watched, e);
        // Not from within the focus change itself.
        QTimer::singleShot(0, over, [cover] {
          if (cover && coverOver(QApplication::focusWidget()) == cover) cover->enter();
        });
        return QObject::eventFilter(watched, e);
      }
      // The key is swallowed, so the covered control never acts on it.
      cover->enter();
      return true;
    }
    if (type == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
      if (tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        if (Cover* round = roundCoverHolding(w)) {
          const std::vector<QWidget*> c = round->controls();
          // A frame with nothing to focus still eats Tab, so the keyboard cannot leave it.
          if (c.empty()) return true;
          const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
          auto at = std::find(c.begin(), c.end(), w);
          size_t i = at == c.end() ? 0 : size_t(at - c.begin());
          // With three controls and focus on the last (i = 2), Tab gives (2 + 1) % 3 = 0 and
          // Shift+Tab gives 1. A widget not in the list goes to the first on Tab and to the last
          // on Shift+Tab, since (0 + 3 - 1) % 3 = 2.
          i = back ? (i + c.size() - 1) % c.size() : (at == c.end() ? 0 : (i + 1) % c.size());
          c[i]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
          return true;
        }
    }
    return QObject::eventFilter(watched, e);
  }
};

}  // namespace

void focusWithoutChoosing(QWidget* w) {
  auto* view = qobject_cast<QAbstractItemView*>(w);
  QItemSelectionModel* model = view ? view->selectionModel() : nullptr;
  // Anything but an item view without a current index takes focus the usual way.
  if (!model || model->currentIndex().isValid()) {
    w->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Signals are blocked so the current index set on focus-in reaches no listener before it is
  // cleared again; the viewport repaint drops its marker.
  const QSignalBlocker block(model);
  w->setFocus(Qt::OtherFocusReason);
  model->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  view->viewport()->update();
}

void markCovering(QWidget* frame, std::function<QWidget*()> first, bool tabRound) {
  // Made once, only when an application exists; the QPointer lets a deleted guard be made again.
  static QPointer<CoverGuard> guard;
  if (!guard && qApp) {
    guard = new CoverGuard;
    guard->setParent(qApp);
    qApp->installEventFilter(guard);
  }
  auto& all = covers();
  all.erase(std::remove_if(all.begin(), all.end(), [](const QPointer<Cover>& c) { return !c; }), all.end());
  // Marking one frame twice records two Covers, and coverOf finds the earlier one.
  all.emplace_back(new Cover(frame, std::move(first), tabRound));
}

QWidget* coveringFrame(const QWidget* w) {
  Cover* c = coverOver(w);
  return c ? c->frame() : nullptr;
}

void followCovering(QWidget* frame) {
  if (Cover* c = coverOf(frame)) c->follow();
}
