/*
 * Gives the sheet's drawn pictures and the flag label their faces for assistive tools, through a
 * factory that Qt asks for each object's interface. A PictureBox becomes a graphic whose children
 * are BubbleInterface objects, made on first request for a spot index, registered with Qt and
 * cached by index until the picture's interface is destroyed. A QLabel marked by exposeAsCheckBox
 * becomes a check box, checked while its caption is not blank. The announce functions send focus,
 * name and state events; the label's last announced state lives in a dynamic property, so only
 * changes are told.
 */
#include "mainwindow/ui/sheetaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWindow>

#include "mainwindow/ui/picturebox.h"

namespace {

// Dynamic property names: the first marks a label for the factory, the second holds the checked
// state last announced for it.
const char* const kCheckBoxProperty = "vantorimCheckBox";
const char* const kCheckedProperty = "vantorimChecked";

// Checked when the caption has any non-space character: "X" is checked, a caption of only spaces
// is not.
bool labelChecked(const QLabel* flag) {
  return !flag->text().trimmed().isEmpty();
}

// One bubble of a picture; it has no widget of its own, so its parent's
// interface makes it and forgets it.
class BubbleInterface : public QAccessibleInterface {
 public:
  BubbleInterface(PictureBox* box, int index) : m_box(box), m_index(index) {}

  // Valid only while the box lives, since the QPointer goes null when it is destroyed, and while
  // the index is below the current spot count; a layout with fewer spots leaves higher-numbered
  // bubbles invalid rather than deleted.
  bool isValid() const override { return m_box && size_t(m_index) < m_box->spotCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_box ? m_box->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_box); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? m_box->spotText(size_t(m_index)).name : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_box->spotRect(size_t(m_index));
    // spotRect is in the picture's pixels; assistive tools expect screen coordinates.
    return QRect(m_box->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    // Focused only while the picture has the keyboard and its key cursor stands on this index.
    s.focused = m_box->hasFocus() && m_box->keyCursor() == size_t(m_index);
    s.checkable = true;
    s.checked = m_box->spotText(size_t(m_index)).marked;
    s.invisible = !m_box->isVisible();
    s.offscreen = s.invisible;
    return s;
  }

  int index() const { return m_index; }
  const PictureBox* box() const { return m_box; }

 private:
  QPointer<PictureBox> m_box;
  int m_index;
};

class PictureInterface : public QAccessibleWidget {
 public:
  explicit PictureInterface(PictureBox* box) : QAccessibleWidget(box, QAccessible::Graphic) {}
  // Qt's registry owns each registered bubble and nothing else removes them, so they are deleted
  // by id here.
  ~PictureInterface() override {
    for (QAccessible::Id id : std::as_const(m_bubbles)) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return int(box()->spotCount()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // A cached id returns the same interface each time; otherwise a new bubble is registered and
    // cached, which is why the hash is mutable in this const method.
    if (const auto it = m_bubbles.constFind(index); it != m_bubbles.cend())
      return QAccessible::accessibleInterface(*it);
    auto* bubble = new BubbleInterface(box(), index);
    m_bubbles.insert(index, QAccessible::registerAccessibleInterface(bubble));
    return bubble;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* bubble = dynamic_cast<const BubbleInterface*>(child);
    // The dynamic_cast yields null for any other kind of interface, and a bubble of another
    // picture also gives -1.
    return bubble && bubble->box() == box() ? bubble->index() : -1;
  }
  QAccessibleInterface* focusChild() const override {
    // No focused child without the keyboard or without spots; spotCount of 0 would otherwise ask
    // for child 0 and get null anyway.
    return box()->hasFocus() && box()->spotCount() ? child(int(box()->keyCursor())) : nullptr;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The global point is mapped into the picture's pixels; spotAt gives -1 where no bubble lies.
    const int at = box()->spotAt(box()->mapFromGlobal(QPoint(x, y)));
    return at >= 0 ? child(at) : nullptr;
  }

 private:
  PictureBox* box() const { return static_cast<PictureBox*>(widget()); }
  mutable QHash<int, QAccessible::Id> m_bubbles;
};

class CheckLabelInterface : public QAccessibleWidget {
 public:
  explicit CheckLabelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::CheckBox) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = labelChecked(static_cast<QLabel*>(widget()));
    return s;
  }
};

// Objects that match neither case get nullptr, leaving Qt's own interfaces to them.
QAccessibleInterface* sheetInterface(const QString&, QObject* object) {
  if (auto* box = qobject_cast<PictureBox*>(object)) return new PictureInterface(box);
  auto* label = qobject_cast<QLabel*>(object);
  if (label && label->property(kCheckBoxProperty).toBool()) return new CheckLabelInterface(label);
  return nullptr;
}

}  // namespace

void installSheetAccessibility() {
  // The static flag keeps a second call from installing the factory twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(sheetInterface);
}

void announceKeyCursor(PictureBox* box, bool edited) {
  if (!box->spotCount()) return;
  const int index = int(box->keyCursor());
  // The focus first, so that a bubble not yet announced is read whole with
  // its new state; one already focused tells the change.
  QAccessibleEvent focus(box, QAccessible::Focus);
  focus.setChild(index);
  QAccessible::updateAccessibility(&focus);
  if (!edited) return;
  QAccessibleEvent name(box, QAccessible::NameChanged);
  name.setChild(index);
  QAccessible::updateAccessibility(&name);
  // Only the checked bit is set: it names which state changed, not its new value.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent state(box, changed);
  state.setChild(index);
  QAccessible::updateAccessibility(&state);
}

void exposeAsCheckBox(QLabel* flag) {
  flag->setProperty(kCheckBoxProperty, true);
  // Records the present state, so announceCheckState reports only later changes.
  flag->setProperty(kCheckedProperty, labelChecked(flag));
}

void announceCheckState(QLabel* flag) {
  const bool checked = labelChecked(flag);
  // For example, a stored false with caption "X" gives true, so the property becomes true and one
  // event is sent; a second call with the same caption returns here.
  if (flag->property(kCheckedProperty).toBool() == checked) return;
  flag->setProperty(kCheckedProperty, checked);
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(flag, changed);
  QAccessible::updateAccessibility(&event);
}
