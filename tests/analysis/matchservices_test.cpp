/*
 * Checks the cheating-match services. Command4Click hides the match frame and grid but leaves
 * List5 filled. SetMatchRatioClick asks for a Z limit through the prompter and keeps values of 4.1
 * and above. Each case uses fresh FakePorts whose prompter answers or cancels and records the
 * dialog.
 */
#include "analysis/matchservices.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace {

// One prompt answer, with the limit and caption expected afterwards and the message shown, if any.
struct ZLimitCase {
  const char* answer;  // nullptr: cancelled
  float limit;
  const char* caption;
  const char* message;
};

}  // namespace

TEST(MatchServices, CloseHidesTheFrameAndTheGrid) {
  ExamWorkspace ws;
  ws.analysis.Frame6.visible = true;
  ws.analysis.Grid3.visible = true;
  ws.analysis.List5.add("kept");
  Command4Click(ws);
  EXPECT_FALSE(ws.analysis.Frame6.visible);
  EXPECT_FALSE(ws.analysis.Grid3.visible);
  EXPECT_EQ(ws.analysis.List5.count(), 1);
}

TEST(MatchServices, ZLimitAnswers) {
  // The caption shows at most two decimals with trailing zeros dropped, so 5.125 reads 5.13 and 6
  // reads "6.". A rejected answer keeps 4.7 and shows the message; a cancel keeps 4.7 silently.
  const ZLimitCase cases[] = {
      {"5.125", 5.125f, "Z Limit for Cheating = 5.13", nullptr},
      {"4.1", 4.1f, "Z Limit for Cheating = 4.1", nullptr},
      {" 6 ", 6.0f, "Z Limit for Cheating = 6.", nullptr},
      {"4.09", 4.7f, "Z Limit for Cheating = 4.7", "Z value is constrained to 4.1 and above"},
      {"abc", 4.7f, "Z Limit for Cheating = 4.7", "Z value is constrained to 4.1 and above"},
      // Past the single-precision range: no number a limit can hold.
      {"1e39", 4.7f, "Z Limit for Cheating = 4.7", "Z value is constrained to 4.1 and above"},
      {nullptr, 4.7f, "Z Limit for Cheating = 4.7", nullptr},
  };
  for (const ZLimitCase& c : cases) {
    FakePorts fakes;
    ExamWorkspace ws;
    ws.ports = fakes.ports();
    ws.menus["SetMatchRatio"].caption = "Z Limit for Cheating = 4.7";
    ws.analysis.Frame6.visible = true;
    if (c.answer)
      fakes.prompter.input(c.answer);
    else
      fakes.prompter.inputCancel();
    SetMatchRatioClick(ws);
    // The frame is hidden whatever the answer is.
    EXPECT_FALSE(ws.analysis.Frame6.visible);
    EXPECT_EQ(ws.options.ZLimit, c.limit) << (c.answer ? c.answer : "cancel");
    EXPECT_EQ(ws.menus["SetMatchRatio"].caption, QString::fromLatin1(c.caption));
    ASSERT_FALSE(fakes.prompter.transcript.isEmpty());
    EXPECT_EQ(fakes.prompter.transcript[0],
              "INPUT title=\"Vantorim\" prompt=\"Please specify the Z Limit for Cheating Analysis\" "
              "default=\"4.7\" -> \"" +
                  QString::fromLatin1(c.answer ? c.answer : "") + "\"");
    EXPECT_EQ(fakes.prompter.messages, c.message ? QStringList{c.message} : QStringList{});
  }
}
