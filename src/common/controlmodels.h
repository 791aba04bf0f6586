#pragma once
// Models of the controls whose contents the program reads back. The core
// owns them; widgets display them. `rev` grows on every change so a view can
// skip refilling an unchanged list.

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

struct ControlState {
  bool visible = true;
  bool enabled = true;
};

struct LabelModel : ControlState {
  QString caption;
};

struct ListModel : ControlState {
  QStringList items;
  int index = -1;  // selected item, -1 when none
  quint64 rev = 0;
  void clear() {
    items.clear();
    index = -1;
    ++rev;
  }
  void add(const QString& s) {
    items.push_back(s);
    ++rev;
  }
  void add(QString&& s) {
    items.push_back(std::move(s));
    ++rev;
  }
  int count() const { return int(items.size()); }
  QString text() const { return index >= 0 && index < count() ? items[index] : QString(); }
};

// A grid of text cells, row 0 and column 0 included.
struct GridModel : ControlState {
  int rows = 0, cols = 0, fixedRows = 1, fixedCols = 1;
  int row = 0, col = 0;  // current cell
  std::vector<QString> cells;
  std::vector<int> colWidths;  // twips, per column
  quint64 rev = 0;
  void resize(int r, int c) {
    rows = r;
    cols = c;
    cells.assign(size_t(r) * size_t(c), QString());
    colWidths.resize(size_t(c), 0);
    ++rev;
  }
  QString cell(int r, int c) const {
    return r >= 0 && c >= 0 && r < rows && c < cols ? cells[size_t(r) * size_t(cols) + size_t(c)] : QString();
  }
  void setCell(int r, int c, const QString& s) {
    if (r >= 0 && c >= 0 && r < rows && c < cols) {
      cells[size_t(r) * size_t(cols) + size_t(c)] = s;
      ++rev;
    }
  }
};

struct MenuItemModel : ControlState {
  QString caption;
  bool checked = false;
};

// Menu items by object name ("Mapping_1", "views_0", "LastUsedDAT_2"): one
// for each named entry of the menu table, starting with the table's caption,
// check mark and visibility, so the table is the one place they are written.
class MenuModel {
 public:
  MenuModel();
  // The item named `name`. A name the table does not hold is a fault of the
  // caller (a misspelt name): a debug build, and every test run by ctest
  // (VANTORIM_STRICT_MENUS set), stops on it with the name; otherwise it is
  // logged once and answered with a scratch item that no menu shows, so a
  // user's session goes on unharmed.
  MenuItemModel& operator[](const QString& name);
  const MenuItemModel* find(const QString& name) const {
    auto it = m_items.find(name);
    return it == m_items.end() ? nullptr : &it->second;
  }
  bool checked(const QString& name) const {
    auto* m = find(name);
    return m && m->checked;
  }
  // Puts the caption and check mark of every item the table holds below the
  // entry `parent` (a menu or submenu) back to the table's.
  void restoreItemsBelow(const QString& parent);
  // Puts the caption of item `name` back to the table's.
  void restoreCaption(const QString& name);
  const std::map<QString, MenuItemModel>& items() const { return m_items; }

 private:
  std::map<QString, MenuItemModel> m_items;
  MenuItemModel m_scratch;
};
