/*
 * Builds each MenuModel's items from the menu layout table and reports names the table lacks.
 * Every entry with a non-empty name starts with its caption stripped of the mnemonic, and with
 * visibility and check mark taken from its flags; the restore calls later copy those start states
 * back from the table.
 */
#include "common/controlmodels.h"

#include <QSet>
#include <QtGlobal>

#include "common/menulayout.h"

namespace {

MenuItemModel startState(const MenuLayoutEntry& e) {
  MenuItemModel m;
  m.caption = e.caption ? withoutMnemonic(QLatin1String(e.caption)) : QString();
  m.visible = !(e.flags & MenuStartsHidden);
  m.checked = e.flags & MenuStartsChecked;
  return m;
}

// Built once on first use; each MenuModel copies the map, so edits to one model never change the
// start states the restore calls read.
const std::map<QString, MenuItemModel>& tableItems() {
  static const std::map<QString, MenuItemModel> items = [] {
    std::map<QString, MenuItemModel> m;
    for (const MenuLayoutEntry& e : mainMenuLayout())
      if (*e.name) m.emplace(QLatin1String(e.name), startState(e));
    return m;
  }();
  return items;
}

void unknownMenuItem(const QString& name) {
#ifdef QT_NO_DEBUG
  if (qEnvironmentVariableIsSet("VANTORIM_STRICT_MENUS"))
    qFatal("unknown menu item \"%s\": the menu table holds no such name", qPrintable(name));
  // In a release build without the variable, each unknown name is logged only the first time it is
  // used.
  static QSet<QString> reported;
  if (reported.contains(name)) return;
  reported.insert(name);
  qCritical("unknown menu item \"%s\": the menu table holds no such name", qPrintable(name));
#else
  qFatal("unknown menu item \"%s\": the menu table holds no such name", qPrintable(name));
#endif
}

}  // namespace

MenuModel::MenuModel() : m_items(tableItems()) {}

MenuItemModel& MenuModel::operator[](const QString& name) {
  if (auto it = m_items.find(name); it != m_items.end()) return it->second;
  unknownMenuItem(name);
  // Reset on every miss, so a value a caller wrote into the scratch item never reaches the next
  // caller.
  m_scratch = MenuItemModel();
  return m_scratch;
}

void MenuModel::restoreItemsBelow(const QString& parent) {
  const auto& layout = mainMenuLayout();
  for (size_t i = 0; i < layout.size(); ++i) {
    if (parent != QLatin1String(layout[i].name)) continue;
    // The entries below `parent` are the run after it with greater depth; the first entry at its
    // depth or shallower ends the submenu. Visibility is not restored.
    for (size_t j = i + 1; j < layout.size() && layout[j].depth > layout[i].depth; ++j) {
      if (!*layout[j].name) continue;
      const MenuItemModel start = startState(layout[j]);
      MenuItemModel& m = m_items[QLatin1String(layout[j].name)];
      m.caption = start.caption;
      m.checked = start.checked;
    }
    // Only the first entry named `parent` is used.
    return;
  }
  // Reached only when no table entry has that name.
  unknownMenuItem(parent);
}

void MenuModel::restoreCaption(const QString& name) {
  auto start = tableItems().find(name);
  if (start == tableItems().end()) {
    unknownMenuItem(name);
    return;
  }
  m_items[name].caption = start->second.caption;
}
