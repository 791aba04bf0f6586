#include "analysis/itemanalysis.h"

#include <gtest/gtest.h>

#include "common/workspace.h"

// Distracter means are grades summed per choice; an exact half of a tenth
// rounds away from zero as the format says, whatever binary error the
// single-precision grades bring into the sum.
TEST(Distracter, MeansOfExactHalvesRoundUp) {
  struct Case {
    std::vector<float> grades;
    const char* shown;
  };
  const Case cases[] = {
      {{5.1f, 30.8f}, "18.0 "},                 // 17.95
      {{49.1f, 49.2f}, "49.2 "},                // 49.15
      {{10.0f, 20.1f, 20.0f, 20.0f}, "17.5 "},  // 17.525
      {{33.3f}, "33.3 "},
  };
  for (const Case& c : cases) {
    ExamWorkspace ws;
    ws.options.QuestionCount = 1;
    ws.counters.ChoiceCounts[1][1] = int(c.grades.size());
    for (float g : c.grades) ws.counters.ChoiceGradeSums[1][1] += double(g);
    ws.analysis.DistracterStale = true;
    CalcDistracter(ws);
    ASSERT_EQ(ws.analysis.List3.count(), 1);
    const QString row = ws.analysis.List3.items[0];
    EXPECT_TRUE(row.contains(QString::fromLatin1(c.shown))) << row.toStdString();
  }
}
