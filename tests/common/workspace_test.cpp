/*
 * A new workspace holds no sheets, shown by a count of -1.
 */
#include "common/workspace.h"

#include <gtest/gtest.h>

TEST(Workspace, StartsWithNoSheets) {
  ExamWorkspace ws;
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_EQ(ws.common.AppTitle, "Vantorim");
}
