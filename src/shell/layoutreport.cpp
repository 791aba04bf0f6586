/*
 * Builds a JSON snapshot of the visible windows. layoutReport records the layout factors, the main
 * window's screen geometry and the designed window size. For each visible top-level window it then
 * lists every control visible within it. For a control with a plain caption, captionRoom measures
 * the caption's advance in the control's font against the width its style leaves it, so need can
 * be compared with room. A control's firstBubble property, when set, is added as a rectangle.
 */
#include "shell/layoutreport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWindow>
#include <algorithm>

#include "shell/layoutfactor.h"
#include "shell/qtports.h"

namespace {

QJsonObject rectJson(const QRect& r) {
  return {{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
}

// The widest line of a caption, or its widest word where it wraps.
int captionAdvance(const QFontMetrics& fm, QString text, bool wraps) {
  // A carriage return would otherwise count toward a line's width.
  text.remove(u'\r');
  // A wrapping caption can break at any space, so its widest word is the least room it needs;
  // "Find Next" wrapped needs the wider of "Find" and "Next".
  const QStringList parts =
      wraps ? text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts) : text.split(u'\n');
  int widest = 0;
  for (const QString& p : parts) widest = std::max(widest, fm.horizontalAdvance(p));
  return widest;
}

QString withoutMnemonics(QString text) {
  // A doubled ampersand is a literal one: it is parked on a private-use character while mnemonic
  // markers go, then restored, so "Save && &Quit" measures as "Save & Quit".
  text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
  text.remove(u'&');
  text.replace(QChar(0xE000), u'&');
  return text;
}

// The caption, its advance and the width it has; false for a control
// without one.
bool captionRoom(QWidget* w, QString& text, int& need, int& room) {
  const QFontMetrics fm(w->font());
  if (auto* l = qobject_cast<QLabel*>(w)) {
    // Rich text and pictures are not measured.
    if (l->textFormat() == Qt::RichText || !l->pixmap().isNull()) return false;
    text = l->text();
    need = captionAdvance(fm, text, l->wordWrap());
    // A negative indent leaves the choice to the style; it is counted as none here.
    const int indent = l->indent() > 0 ? l->indent() : 0;
    room = l->contentsRect().width() - 2 * l->margin() - indent;
  } else if (auto* b = qobject_cast<QPushButton*>(w)) {
    text = withoutMnemonics(b->text());
    need = captionAdvance(fm, text, false);
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.features = b->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    // The style's contents rectangle leaves out the button's bevel and margins.
    room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
  } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
    auto* b = static_cast<QAbstractButton*>(w);
    text = withoutMnemonics(b->text());
    // Buttons that paint their own caption say where it starts.
    const QVariant indent = b->property("captionIndent");
    need = captionAdvance(fm, text, b->property("captionWraps").toBool());
    if (indent.isValid()) {
      // The caption's start is subtracted from the button's width, leaving what lies right of it.
      room = b->width() - indent.toInt();
    } else {
      QStyleOptionButton opt;
      opt.initFrom(b);
      const bool radio = qobject_cast<QRadioButton*>(w);
      room =
          b->style()
              ->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b)
              .width();
    }
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    text = c->currentText();
    need = fm.horizontalAdvance(text);
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    // The room is the edit field that the style leaves beside the arrow.
    room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    text = withoutMnemonics(g->title());
    need = fm.horizontalAdvance(text);
    // A group box title gets the box's width less one average character on each side.
    room = g->width() - 2 * fm.averageCharWidth();
  } else {
    return false;
  }
  return !text.trimmed().isEmpty();
}

QJsonArray controls(QWidget* top) {
  QJsonArray out;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    // A nested window is not a control here; each shown top-level window is reported by itself.
    if (!w->isVisibleTo(top) || w->isWindow()) continue;
    QJsonObject o{{"name", w->objectName()},
                  {"class", QString::fromLatin1(w->metaObject()->className())},
                  {"rect", rectJson(QRect(w->mapTo(top, QPoint(0, 0)), w->size()))}};
    QString text;
    int need = 0, room = 0;
    if (captionRoom(w, text, need, room)) {
      o[QStringLiteral("text")] = text;
      o[QStringLiteral("need")] = need;
      o[QStringLiteral("room")] = room;
      // A font set in pixels reports -1 points.
      o[QStringLiteral("points")] = w->font().pointSizeF();
    }
    const QVariant bubble = w->property("firstBubble");
    if (bubble.isValid()) o[QStringLiteral("bubble")] = rectJson(bubble.toRect());
    out.append(o);
  }
  return out;
}

}  // namespace

QString layoutReport(QWidget* mainWindow) {
  QJsonObject report{{"factor", layoutFactor()}, {"fontFactor", layoutFontFactor()}};
  if (const QScreen* s = mainWindow->screen()) {
    // The screen figures are left out when the main window has no screen.
    report[QStringLiteral("available")] = rectJson(s->availableGeometry());
    report[QStringLiteral("screen")] = rectJson(s->geometry());
    report[QStringLiteral("ratio")] = s->devicePixelRatio();
  }
  report[QStringLiteral("minimumWindow")] =
      rectJson(QRect(0, 0, twipsToPixels(kDesignedWindowWidth), twipsToPixels(kDesignedWindowHeight)));
  QJsonArray windows;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    windows.append(QJsonObject{{"name", top->objectName()},
                               {"title", top->windowTitle()},
                               {"main", top == mainWindow},
                               {"maximised", top->isMaximized()},
                               {"frame", rectJson(top->frameGeometry())},
                               {"rect", rectJson(top->geometry())},
                               {"controls", controls(top)}});
  }
  report[QStringLiteral("windows")] = windows;
  return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
}
