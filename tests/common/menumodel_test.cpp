#include <gtest/gtest.h>

#include "common/controlmodels.h"
#include "common/menulayout.h"
#include "common/workspace.h"
#include "exam/optionsmenu.h"
#include "mainwindow/views.h"

namespace {

QString tableCaption(const MenuLayoutEntry& e) {
  return e.caption ? withoutMnemonic(QLatin1String(e.caption)) : QString();
}

// The menu table is the one place an item's name and start caption are
// written: a workspace holds exactly its named entries, as the table starts
// them, and the core's own starts of the Options, Format, Edit and View menus
// leave the table's captions.
TEST(MenuModel, HoldsTheTablesItemsAsTheTableStartsThem) {
  ExamWorkspace ws;
  initOptionsMenus(ws);
  initViewMenus(ws);
  size_t named = 0;
  for (const MenuLayoutEntry& e : mainMenuLayout()) {
    if (!*e.name) continue;
    ++named;
    const MenuItemModel* m = ws.menus.find(QLatin1String(e.name));
    ASSERT_TRUE(m) << e.name;
    EXPECT_EQ(m->caption, tableCaption(e)) << e.name;
    EXPECT_EQ(m->visible, !(e.flags & MenuStartsHidden)) << e.name;
    EXPECT_EQ(m->checked, bool(e.flags & MenuStartsChecked)) << e.name;
  }
  EXPECT_EQ(ws.menus.items().size(), named);
}

TEST(MenuModel, OptionsMenusStartAgainFromTheTable) {
  ExamWorkspace ws;
  const MenuModel table;
  const QStringList changed = {"MarkingMethod_3", "SetCutPoint", "MultChoiceType_0"};
  for (const QString& name : changed) {
    ws.menus[name].caption = QStringLiteral("changed");
    ws.menus[name].checked = !ws.menus[name].checked;
  }
  initOptionsMenus(ws);
  for (const QString& name : changed) {
    EXPECT_EQ(ws.menus[name].caption, table.find(name)->caption) << name.toStdString();
    EXPECT_EQ(ws.menus[name].checked, table.find(name)->checked) << name.toStdString();
  }
  ws.menus[QStringLiteral("SetMatchRatio")].caption = QStringLiteral("Z Limit for Cheating = 3");
  ws.menus.restoreCaption(QStringLiteral("SetMatchRatio"));
  EXPECT_EQ(ws.menus[QStringLiteral("SetMatchRatio")].caption, "Z Limit for Cheating = 4.7");
}

// Alt with one letter opens one menu, and one more letter one item: every
// caption of the table marks a letter of its own among the entries of its
// menu, those that start hidden too, as they can appear.
TEST(MenuModel, EveryCaptionMarksALetterNoSiblingShares) {
  const auto& layout = mainMenuLayout();
  for (size_t i = 0; i < layout.size(); ++i) {
    const MenuLayoutEntry& e = layout[i];
    if (e.flags & MenuSeparator) continue;
    const QString caption = QLatin1String(e.caption);
    // A recent file's item takes its caption and its letter at run time.
    if (caption.isEmpty()) continue;
    const QChar letter = mnemonicLetter(caption);
    EXPECT_FALSE(letter.isNull()) << e.name << " \"" << e.caption << "\" marks no letter";
    EXPECT_FALSE(siblingMnemonics(layout, i).contains(letter))
        << e.name << " \"" << e.caption << "\" shares its letter in its menu";
  }
  // The menu bar's own titles; Options and Format used to share O.
  QString bar;
  for (const MenuLayoutEntry& e : layout)
    if (e.depth == 0) bar += mnemonicLetter(QLatin1String(e.caption));
  EXPECT_EQ(bar, "fevorth");
}

TEST(MenuModel, ACaptionChangedAtRunTimeKeepsOrFindsItsLetter) {
  struct Case {
    const char* table;
    const char* plain;
    const char* taken;
    const char* shown;
  };
  const Case cases[] = {
      // The letter stays while the text up to it stays.
      {"&Number of Questions", "Number of Questions 40", "t", "&Number of Questions 40"},
      {"&Discriminater Analysis Split = 50%", "Discriminater Analysis Split = 27%", "",
       "&Discriminater Analysis Split = 27%"},
      {"Section Code &Range", "Section Code Range 001-099", "", "Section Code &Range 001-099"},
      {"&From Address: ", "From Address: a&b@example.org", "", "&From Address: a&&b@example.org"},
      // A caption replaced whole marks a free letter of its file name.
      {"", "/home/ann/exams/fall.dat", "nosafepx", "/home/ann/exams/fa&ll.dat"},
      {"", "/srv/x/a.dat", "adt", "/&srv/x/a.dat"},
      // Nothing free: no letter, the text as it is.
      {"", "a&e", "ae", "a&&e"},
      // Another caption where the table's letter was.
      {"Save DAT &as ...", "Save it", "", "&Save it"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        markedCaption(QString::fromUtf8(c.table), QString::fromUtf8(c.plain), QString::fromUtf8(c.taken)),
        QString::fromUtf8(c.shown))
        << c.plain;
}

// A misspelt name stops a test run (ctest sets VANTORIM_STRICT_MENUS for
// every test; set here too, so the test program run by hand checks it).
TEST(MenuModelDeathTest, AnUnknownNameStopsUnderTheStrictCheck) {
  qputenv("VANTORIM_STRICT_MENUS", "1");
  ExamWorkspace ws;
  EXPECT_DEATH(ws.menus[QStringLiteral("Mapping_9")].checked = true, "unknown menu item \"Mapping_9\"");
  EXPECT_DEATH(ws.menus[QStringLiteral("mapping_1")].caption = QString(), "unknown menu item \"mapping_1\"");
}

// In a user's session the fault is logged and the write goes nowhere: no
// phantom item is made, no real item changes.
TEST(MenuModel, AnUnknownNameInASessionChangesNoItem) {
#ifndef QT_NO_DEBUG
  GTEST_SKIP() << "a debug build stops on an unknown name";
#endif
  qunsetenv("VANTORIM_STRICT_MENUS");
  ExamWorkspace ws;
  const auto before = ws.menus.items();
  MenuItemModel& phantom = ws.menus[QStringLiteral("Mapping_9")];
  phantom.checked = true;
  phantom.caption = QStringLiteral("phantom");
  EXPECT_FALSE(ws.menus.find(QStringLiteral("Mapping_9")));
  EXPECT_FALSE(ws.menus[QStringLiteral("Mapping_9")].checked);
  ASSERT_EQ(ws.menus.items().size(), before.size());
  for (const auto& [name, item] : before) {
    const MenuItemModel& now = ws.menus.items().at(name);
    EXPECT_EQ(now.caption, item.caption) << name.toStdString();
    EXPECT_EQ(now.checked, item.checked) << name.toStdString();
  }
  qputenv("VANTORIM_STRICT_MENUS", "1");
}

}  // namespace
