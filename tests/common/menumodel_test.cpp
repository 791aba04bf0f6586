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
