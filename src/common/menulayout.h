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
  const char* caption;  // the caption at start, its mnemonic marked with "&" (a literal "&" as "&&")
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

// The lower-cased character that the shown caption marks as its mnemonic, or
// a null QChar when it marks none.
QChar mnemonicLetter(const QString& shown);

// The mnemonics of the entries that share the menu of entry `index`, the
// entry itself left out, lower-cased.
QString siblingMnemonics(const std::vector<MenuLayoutEntry>& layout, size_t index);

// The text an item shows while the workspace holds `plain` as its caption,
// every "&" of `plain` doubled and one mnemonic marked. The table's letter
// stays while `plain` keeps the table's text up to it (a count or a setting
// added after it); a caption replacing the table's whole (a recent file's
// path) marks the first letter or digit of its file name, else of the whole
// text, that `taken` (lower case) lacks, and none when every one is taken.
QString markedCaption(const QString& tableCaption, const QString& plain, const QString& taken);
