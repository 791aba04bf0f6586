#pragma once
// The main window's menus as one ordered table: every menu, submenu, item
// and separator with its object name and caption, in the order shown. The
// shell creates an item only when some subsystem has bound a handler to its
// name; submenus appear when they hold a created item.

#include <QString>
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
  const char* caption;  // the caption as documented; a menu of the menu bar may carry an "&" mnemonic
  unsigned flags = MenuNone;
  const char* shortcut = nullptr;  // a QKeySequence text such as "F3"
};

const std::vector<MenuLayoutEntry>& mainMenuLayout();

// The caption without mnemonic markers: "&File" gives "File", "&&" gives "&".
QString withoutMnemonic(const QString& shown);
