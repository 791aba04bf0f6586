#pragma once
// The main window's menus as one ordered table: every menu, submenu, item
// and separator with its object name and caption, in the order shown. The
// shell creates an item only when some subsystem has bound a handler to its
// name; submenus appear when they hold a created item.

#include <QString>
#include <functional>
#include <vector>

enum MenuEntryFlags : unsigned {
  MenuNone = 0,
  MenuSeparator = 1,      // a separator line; named ones (dash00) are shown and hidden by the workspace
  MenuStartsHidden = 2,   // present but not shown until the workspace shows it
  MenuStartsChecked = 4,  // carries its check mark at start
};

struct MenuLayoutEntry {
  int depth;            // 0 a menu of the menu bar, 1 its items, 2 the items of a submenu, ...
  const char* name;     // object name ("LastUsedDAT_1"); empty for an unnamed separator
  const char* caption;  // the caption at start; a menu of the menu bar may carry an "&" mnemonic
  unsigned flags = MenuNone;
  const char* shortcut = nullptr;  // a QKeySequence text such as "F3"
};

const std::vector<MenuLayoutEntry>& mainMenuLayout();

// Which entries of `layout` the menus hold when `bound` tells which names
// have a handler: such items, the submenus holding one, and the separators
// that stand between two of them in one menu (a named separator, dash00, is
// there with the items right below it even when none stands above).
std::vector<bool> createdEntries(const std::vector<MenuLayoutEntry>& layout,
                                 const std::function<bool(const QString&)>& bound);

// The caption without mnemonic markers: "&File" gives "File", "&&" gives "&".
QString withoutMnemonic(const QString& shown);
