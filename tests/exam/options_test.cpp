/*
 * Tests the Options menu commands. Each click handler reads answers queued on the fake prompter,
 * checks them, stores them in ws.options, updates the menu checks and captions, and raises
 * DatModified and StatsStale where it should. Queued answers are used in order; inputCancel queues
 * a Cancel, and allAnswersUsed confirms nothing is left over. The prompter's transcript records
 * each prompt and message box with its reply, and messages holds the texts shown. The fixture
 * counts calls to the DisplayExamStats and StudentInfo hooks, so tests can check which view a
 * change refreshes.
 */
#include "exam/options.h"

#include <functional>

#include "analysis/analysisview.h"
#include "analysis/matchservices.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/sheettext.h"
#include "support/tempfolder.h"

namespace {

class OptionsMenuTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    // Counting hook calls shows which view an option change refreshes without drawing anything.
    ws.hooks.DisplayExamStats = [this] { ++analysisRuns; };
    ws.hooks.StudentInfo = [this] { ++scoreBoxes; };
    initOptionsMenus(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    // OPTreset raises both flags, as the reset test shows, so they are cleared here. Each test
    // then sees only what its own commands raise.
    ws.common.DatModified = false;
    ws.common.StatsStale = false;
    analysisRuns = scoreBoxes = 0;
  }
  // A master key answering the first n questions with A.
  void setKey(int n) {
    // Builds the master key for the current format from n answers of A, and stores it in slot 1.
    ws.keys.AnswerKeys[1] = sheettext::masterKey(ws.options.format, QString(n, QLatin1Char('A')));
    ws.options.QuestionCount = n;
  }
  QString caption(const char* name) { return ws.menus[QLatin1String(name)].caption; }
  bool checked(const char* name) { return ws.menus.checked(QLatin1String(name)); }
  QString lastMessage() {
    return fake.prompter.messages.isEmpty() ? QString() : fake.prompter.messages.last();
  }

  FakePorts fake;
  ExamWorkspace ws;
  int analysisRuns = 0, scoreBoxes = 0;
};

// The factor prompt offers " 5" as its default. The answer is stored as Method3Choices and shown
// in the method 3 caption as "c=3"; both flags are raised.
TEST_F(OptionsMenuTest, Method3TakesAFactorAndShowsItInTheCaption) {
  fake.prompter.input("3");
  MarkingMethod_Click(ws, 3);
  EXPECT_EQ(ws.options.MarkingMethod, 3);
  EXPECT_FLOAT_EQ(ws.options.Method3Choices, 3.0f);
  EXPECT_TRUE(checked("MarkingMethod_3"));
  EXPECT_FALSE(checked("MarkingMethod_1"));
  EXPECT_EQ(caption("MarkingMethod_3"), "Marking Method-3 (penalty; weight factors c=3)");
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.common.StatsStale);
  EXPECT_EQ(fake.prompter.transcript.value(0),
            "INPUT title=\"Vantorim\" prompt=\"Enter number of choices per question 2 to  5\" default=\" 5\" "
            "-> \"3\"");

  // Method 1 puts the factor back to 5 and the caption to its plain form.
  MarkingMethod_Click(ws, 1);
  // Method 1 puts the factor back to 5 and the plain caption back.
  EXPECT_FLOAT_EQ(ws.options.Method3Choices, 5.0f);
  EXPECT_EQ(caption("MarkingMethod_3"), "Marking Method-3 (penalty; weight factors)");
  EXPECT_TRUE(checked("MarkingMethod_1"));
}

// Values below 2 or above 5, including 5.01, and text that is not a number each give the same
// error. The method stays 1 and DatModified stays false.
TEST_F(OptionsMenuTest, Method3RefusesFactorsOutsideTwoToFive) {
  for (const char* answer : {"1", "6", "abc", "5.01"}) {
    fake.prompter.messages.clear();
    fake.prompter.input(answer);
    MarkingMethod_Click(ws, 3);
    EXPECT_EQ(lastMessage(), "Error..number of choices must be 2 to  5") << answer;
    EXPECT_EQ(ws.options.MarkingMethod, 1) << answer;
    EXPECT_FALSE(ws.common.DatModified) << answer;
  }
  // Cancel gives no message and leaves method 1 checked.
  fake.prompter.messages.clear();
  fake.prompter.inputCancel();
  MarkingMethod_Click(ws, 3);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_EQ(ws.options.MarkingMethod, 1);
  EXPECT_TRUE(checked("MarkingMethod_1"));

  // Fractions within 2 to 5 are kept as typed, not rounded.
  fake.prompter.input("2.5");  // fractions are kept as they are
  MarkingMethod_Click(ws, 3);
  EXPECT_FLOAT_EQ(ws.options.Method3Choices, 2.5f);
}

// Choosing method 1 in Extended sets the factor to 20. Methods 2 and 3 are refused with a message
// and method 1 stays checked.
TEST_F(OptionsMenuTest, ExtendedFormatRefusesMethodsTwoAndThree) {
  ws.options.format = SheetFormat::Extended;
  MarkingMethod_Click(ws, 1);
  EXPECT_FLOAT_EQ(ws.options.Method3Choices, 20.0f);
  for (int m : {2, 3}) {
    MarkingMethod_Click(ws, m);
    EXPECT_EQ(lastMessage(), "This Marking Method is Not Supported for Extended Multiple Responses");
    EXPECT_EQ(ws.options.MarkingMethod, 1);
    EXPECT_TRUE(checked("MarkingMethod_1"));
  }
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

// Choosing item 1 of a group raises DatModified only for Weights, MarkingMethod and SectionCodes.
// StatsStale is raised by every group, and item 1 is checked each time.
TEST_F(OptionsMenuTest, SwitchingOffRaisesDatModifiedOnlyWhereItShould) {
  struct Case {
    const char* name;
    void (*click)(ExamWorkspace&, int);
    bool modifies;
  };
  const Case cases[] = {
      {"Alternates", Alternates_Click, false},         {"Mapping", Mapping_Click, false},
      {"BonusQuestions", BonusQuestions_Click, false}, {"Weights", Weights_Click, true},
      {"MarkingMethod", MarkingMethod_Click, true},    {"SectionCodes", SectionCodes_Click, true},
  };
  for (const auto& c : cases) {
    ws.common.DatModified = false;
    ws.common.StatsStale = false;
    c.click(ws, 1);
    EXPECT_EQ(ws.common.DatModified, c.modifies) << c.name;
    EXPECT_TRUE(ws.common.StatsStale) << c.name;
    // The menu item name is the group name with "_1" appended.
    EXPECT_TRUE(checked((QString(c.name) + "_1").toLatin1().constData())) << c.name;
  }
}

// In view 1 each option change reruns the exam statistics. In view 2, Mapping refreshes nothing,
// while BonusQuestions refreshes the student's score box once.
TEST_F(OptionsMenuTest, OptionChangesRefreshTheViewInForce) {
  ws.main.view = 1;
  Weights_Click(ws, 1);
  Mapping_Click(ws, 1);
  EXPECT_EQ(analysisRuns, 2);
  EXPECT_EQ(scoreBoxes, 0);

  // The key view is refreshed only by the items that say so.
  ws.main.view = 2;
  analysisRuns = 0;
  setKey(10);
  // The current record is the master key, so the key view has a record to refresh.
  ws.current.CurrentRecord = ws.keys.AnswerKeys[1];
  Mapping_Click(ws, 1);
  EXPECT_EQ(scoreBoxes, 0);
  BonusQuestions_Click(ws, 1);
  EXPECT_EQ(scoreBoxes, 1);
  EXPECT_EQ(analysisRuns, 0);
}

// Limits 5 and 12 give a caption with three-digit codes. The list starts with the whole range,
// then one entry per code from 005 to 012, and the first entry is selected.
TEST_F(OptionsMenuTest, SectionRangeFillsCaptionAndList) {
  fake.prompter.input("5");
  fake.prompter.input("12");
  SectionCodes_Click(ws, 2);
  EXPECT_EQ(caption("SectionCodes_2"), "Section Code Range 005 - 012");
  EXPECT_TRUE(checked("SectionCodes_2"));
  EXPECT_EQ(ws.options.SectionCodes, 2);
  const QStringList expected = {"005-012", "005", "006", "007", "008", "009", "010", "011", "012"};
  EXPECT_EQ(ws.subset.Combo2.items, expected);
  EXPECT_EQ(ws.subset.Combo2.index, 0);

  // Choosing item 1 puts the caption back to its plain form.
  SectionCodes_Click(ws, 1);
  EXPECT_EQ(caption("SectionCodes_2"), "Section Code Range");
  EXPECT_EQ(ws.options.SectionCodes, 1);
}

// A minimum above the maximum, a limit outside 1 to 999, or text that is not a number each give
// the same error. The limits fall back to 1 and 999 and item 1 stays selected, yet DatModified is
// still raised.
TEST_F(OptionsMenuTest, SectionRangeRefusalsKeepTheLimitsButRaiseTheFlags) {
  const std::pair<const char*, const char*> refused[] = {{"12", "5"}, {"0", "10"}, {"1", "1000"}, {"x", "5"}};
  for (const auto& [lo, hi] : refused) {
    ws.common.DatModified = false;
    fake.prompter.input(lo);
    fake.prompter.input(hi);
    SectionCodes_Click(ws, 2);
    EXPECT_EQ(lastMessage(), "Error..Section Code Range Limits are 001-999") << lo << " " << hi;
    EXPECT_EQ(ws.options.SectionCodeMin, 1);
    EXPECT_EQ(ws.options.SectionCodeMax, 999);
    EXPECT_EQ(ws.options.SectionCodes, 1);
    EXPECT_TRUE(ws.common.DatModified);
  }
  // Cancel also raises DatModified while leaving item 1 selected.
  ws.common.DatModified = false;
  fake.prompter.inputCancel();
  SectionCodes_Click(ws, 2);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(ws.options.SectionCodes, 1);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

// Standard allows 1 to 180 questions and Extended 1 to 45. With a 40-question key and a count of
// 45, questions 41 to 45 get an OffQuestions flag of 1 while question 40 stays 0.
TEST_F(OptionsMenuTest, NumberOfQuestionsIsBoundedByTheFormat) {
  setKey(40);
  fake.prompter.input("45");
  SetMapQuestions_Click(ws);
  EXPECT_EQ(ws.options.QuestionCount, 45);
  EXPECT_EQ(caption("SetMapQuestions"), "Number of Questions 45");
  EXPECT_TRUE(checked("SetMapQuestions"));
  EXPECT_TRUE(ws.common.DatModified);
  // Questions the key leaves blank are off questions.
  EXPECT_EQ(ws.keys.OffQuestions[40], 0);
  EXPECT_EQ(ws.keys.OffQuestions[41], 1);
  EXPECT_EQ(ws.keys.OffQuestions[45], 1);

  fake.prompter.input("181");
  SetMapQuestions_Click(ws);
  EXPECT_EQ(lastMessage(), "Questions are restricted to 1 - 180 questions");
  EXPECT_EQ(ws.options.QuestionCount, 45);

  fake.prompter.messages.clear();
  // The same count, 0 and 0.4 give no message and keep the count at 45.
  for (const char* same : {"45", "0", "0.4"}) {
    fake.prompter.input(same);
    SetMapQuestions_Click(ws);
  }
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_EQ(ws.options.QuestionCount, 45);

  ws.options.format = SheetFormat::Extended;
  fake.prompter.input("46");
  SetMapQuestions_Click(ws);
  EXPECT_EQ(lastMessage(), "Questions are restricted to 1 - 45 questions");
  fake.prompter.input("-3");
  SetMapQuestions_Click(ws);
  EXPECT_EQ(lastMessage(), "Questions are restricted to 1 - 45 questions");
}

// Changing the count while a map is in force shows the danger warning and turns Mapping back to
// item 1. The mapped key in slot 2 is cleared, but the custom question map keeps its entries.
TEST_F(OptionsMenuTest, NewQuestionCountTurnsMappingOffButKeepsTheMaps) {
  setKey(20);
  ws.options.Mapping = 2;
  checkMenuGroup(ws, "Mapping", 2, 5);
  ws.options.CustomQuestionMap.at(1, 1) = "2";
  ws.keys.AnswerKeys[2] = "mapped";
  fake.prompter.input("25");
  SetMapQuestions_Click(ws);
  EXPECT_EQ(lastMessage(),
            "*** DANGER ***\r\nThe number of questions have changed after Mapping was set!\r\nMapping "
            "Affected and Turned Off");
  EXPECT_EQ(ws.options.Mapping, 1);
  EXPECT_TRUE(checked("Mapping_1"));
  EXPECT_FALSE(checked("Mapping_2"));
  EXPECT_TRUE(ws.keys.AnswerKeys[2].isEmpty());
  EXPECT_EQ(ws.options.CustomQuestionMap.at(1, 1), "2");
  EXPECT_EQ(ws.options.QuestionCount, 25);
}

// isTITLEempty asks for a title when there is none. A set title is added to the window caption
// after two spaces, raises DatModified, and leaves StatsStale alone.
TEST_F(OptionsMenuTest, TitleSetsAndClearsTheWindowCaption) {
  EXPECT_TRUE(isTITLEempty(ws));
  EXPECT_EQ(lastMessage(), "Please use the Options Menu to first enter a Title");

  fake.prompter.input("Midterm 2");
  ExamTitle_Click(ws);
  EXPECT_EQ(ws.common.WindowCaption, "Vantorim  Midterm 2");
  EXPECT_TRUE(checked("ExamTitle"));
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_FALSE(ws.common.StatsStale);
  fake.prompter.messages.clear();
  EXPECT_FALSE(isTITLEempty(ws));
  EXPECT_TRUE(fake.prompter.messages.isEmpty());

  // Cancel clears the title, its check and the caption suffix.
  fake.prompter.inputCancel();
  ExamTitle_Click(ws);
  EXPECT_EQ(ws.common.WindowCaption, "Vantorim");
  EXPECT_FALSE(checked("ExamTitle"));
  EXPECT_TRUE(ws.options.ExamTitleText.isEmpty());
  EXPECT_TRUE(isTITLEempty(ws));
}

// A title is kept only as the file can hold it: the entry names what it
// cannot and stays open on the text as typed.
TEST_F(OptionsMenuTest, TitleEntryRefusesCharactersTheFileCannotHold) {
  // A first title is set so the rejected entry can show the prompt's default and what replaces it.
  fake.prompter.input("Midterm");
  ExamTitle_Click(ws);
  fake.prompter.transcript.clear();
  fake.prompter.input(QString::fromUtf8("\u8A66\u9A13 \U0001F600 \u8A66 \u00E9"));
  fake.prompter.input(QString::fromUtf8("\u00C9preuve 1"));
  ExamTitle_Click(ws);
  // The warning lists each refused character once, in order of first appearance and separated by
  // spaces; the last character of the entry is not listed. The entry then reopens with the
  // rejected text as its default.
  EXPECT_EQ(fake.prompter.transcript,
            QStringList(
                {QString::fromUtf8("INPUT title=\"Vantorim\" prompt=\"Enter a Title\" default=\"Midterm\" -> "
                                   "\"\u8A66\u9A13 \U0001F600 \u8A66 \u00E9\""),
                 QString::fromUtf8("MSGBOX style=48 title=\"Vantorim\" text=\"A saved file cannot hold these "
                                   "characters of the title:\\r\\n\u8A66 \u9A13 \U0001F600\" -> 1"),
                 QString::fromUtf8("INPUT title=\"Vantorim\" prompt=\"Enter a Title\" default=\"\u8A66\u9A13 "
                                   "\U0001F600 \u8A66 \u00E9\" -> \"\u00C9preuve 1\"")}));
  EXPECT_EQ(ws.options.ExamTitleText, QString::fromUtf8("\u00C9preuve 1"));
  EXPECT_EQ(ws.common.WindowCaption, QString::fromUtf8("Vantorim  \u00C9preuve 1"));

  // Cancel in the entry opened again is the entry's Cancel: no title.
  fake.prompter.input(QString::fromUtf8("\u8A66"));
  fake.prompter.inputCancel();
  ExamTitle_Click(ws);
  EXPECT_FALSE(ws.options.ExamTitle);
  EXPECT_TRUE(ws.options.ExamTitleText.isEmpty());
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

// Options are set directly, along with their menu checks and captions, so the reset has something
// to undo in every group.
TEST_F(OptionsMenuTest, ResetBringsEveryGroupBackButKeepsCustomWeights) {
  setKey(30);
  fake.prompter.input("3");
  MarkingMethod_Click(ws, 3);
  fake.prompter.input("5");
  fake.prompter.input("9");
  SectionCodes_Click(ws, 2);
  fake.prompter.input("Final");
  ExamTitle_Click(ws);
  ws.options.Weights = 2;
  checkMenuGroup(ws, "Weights", 2, 2);
  ws.options.CustomWeightValues[3] = 2.5f;
  ws.options.MarkWeights[3] = 2.5f;
  ws.options.Alternates = 2;
  checkMenuGroup(ws, "Alternates", 2, 2);
  ws.options.AlternateAnswers[2][1] = "B";
  ws.options.Mapping = 4;
  checkMenuGroup(ws, "Mapping", 4, 5);
  ws.options.CustomChoiceMap.at(1, 1) = "BACDE";
  ws.options.BonusQuestions = 2;
  checkMenuGroup(ws, "BonusQuestions", 2, 2);
  ws.menus["BonusQuestions_2"].caption = "Bonus Questions 1";
  ws.options.BonusMarks[4] = "bonus";
  ws.options.ZLimit = 5.5f;
  ws.menus["SetMatchRatio"].caption = "Z Limit for Cheating = 5.5";
  ws.options.DiscriminationSplit = 30;
  ws.sheets.SheetFlags[0] = 1;
  ws.sheets.FlagsInUse = true;
  ws.sheets.FlagBlockStart = 0;

  // Reset checks item 1 in every group and restores the default captions, factor, weights, Z limit
  // and split. It empties the keys and sheet flags, but keeps CustomWeightValues and the section
  // code limits.
  OPTreset(ws);

  for (const char* first :
       {"MarkingMethod_1", "Weights_1", "Alternates_1", "Mapping_1", "SectionCodes_1", "BonusQuestions_1"})
    EXPECT_TRUE(checked(first)) << first;
  for (const char* other : {"MarkingMethod_3", "Weights_2", "Alternates_2", "Mapping_4", "SectionCodes_2",
                            "BonusQuestions_2", "ExamTitle", "SetMapQuestions"})
    EXPECT_FALSE(checked(other)) << other;
  EXPECT_EQ(caption("SetMapQuestions"), "Number of Questions 0");
  EXPECT_EQ(caption("BonusQuestions_2"), "Bonus Questions");
  EXPECT_EQ(caption("SectionCodes_2"), "Section Code Range");
  EXPECT_EQ(caption("MarkingMethod_3"), "Marking Method-3 (penalty; weight factors)");
  EXPECT_EQ(caption("SetCutPoint"), "Discriminater Analysis Split = 50%");
  EXPECT_EQ(caption("SetMatchRatio"), "Z Limit for Cheating = 4.7");
  EXPECT_EQ(ws.common.WindowCaption, "Vantorim");

  const MarkingOptions& o = ws.options;
  EXPECT_EQ(o.QuestionCount, 0);
  EXPECT_FLOAT_EQ(o.Method3Choices, 5.0f);
  EXPECT_FLOAT_EQ(o.MarkWeights[3], 1.0f);
  EXPECT_FLOAT_EQ(o.CustomWeightValues[3], 2.5f);
  EXPECT_TRUE(o.AlternateAnswers[2][1].isEmpty());
  EXPECT_TRUE(o.CustomChoiceMap.at(1, 1).isEmpty());
  EXPECT_TRUE(o.BonusMarks[4].isEmpty());
  EXPECT_EQ(o.SectionCodeMin, 5);  // the limits are left to the file reset
  EXPECT_FLOAT_EQ(o.ZLimit, 4.7f);
  EXPECT_EQ(o.DiscriminationSplit, 50);
  for (const auto& key : ws.keys.AnswerKeys) EXPECT_TRUE(key.isEmpty());
  EXPECT_EQ(ws.sheets.SheetFlags[0], 0);
  EXPECT_FALSE(ws.sheets.FlagsInUse);
  EXPECT_EQ(ws.sheets.FlagBlockStart, -1);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.common.StatsStale);
}

// One numeric prompt case: the command to run, the answers to queue in order, how to read the
// stored value, and the value expected.
struct InputCase {
  const char* what;
  std::function<void(ExamWorkspace&)> command;
  std::vector<const char*> typed;
  std::function<double(const ExamWorkspace&)> result;
  double expected;
};

// Numbers typed into the input boxes: a decimal comma is the decimal point.
TEST_F(OptionsMenuTest, InputBoxesTakeACommaAsThePoint) {
  setKey(4);
  const InputCase cases[] = {
      {"marking method 3 factor",
       [](ExamWorkspace& w) { MarkingMethod_Click(w, 3); },
       {"2,5"},
       [](const ExamWorkspace& w) { return double(w.options.Method3Choices); },
       2.5},
      {"last question",
       [](ExamWorkspace& w) { SetMapQuestions_Click(w); },
       {"2,6"},
       [](const ExamWorkspace& w) { return double(w.options.QuestionCount); },
       3},
      {"section code minimum",
       [](ExamWorkspace& w) { SectionCodes_Click(w, 2); },
       {"1,6", "99,5"},
       [](const ExamWorkspace& w) { return double(w.options.SectionCodeMin); },
       2},
      {"section code maximum",
       [](ExamWorkspace& w) { SectionCodes_Click(w, 2); },
       {"1,6", "99,5"},
       [](const ExamWorkspace& w) { return double(w.options.SectionCodeMax); },
       100},
      {"Z limit",
       [](ExamWorkspace& w) { SetMatchRatioClick(w); },
       {"4,75"},
       [](const ExamWorkspace& w) { return double(w.options.ZLimit); },
       4.75},
      {"upper portion",
       [](ExamWorkspace& w) { SetCutPointClick(w); },
       {"27,9"},
       [](const ExamWorkspace& w) { return double(w.options.DiscriminationSplit); },
       27},
  };
  // Each case must raise no message and use every queued answer. An answer left over would mean
  // the command asked fewer times than expected.
  for (const InputCase& c : cases) {
    fake.prompter.messages.clear();
    for (const char* t : c.typed) fake.prompter.input(QString::fromLatin1(t));
    c.command(ws);
    EXPECT_TRUE(fake.prompter.messages.isEmpty())
        << c.what << ": " << fake.prompter.messages.join('|').toStdString();
    EXPECT_FLOAT_EQ(float(c.result(ws)), float(c.expected)) << c.what;
    EXPECT_TRUE(fake.prompter.allAnswersUsed()) << c.what;
  }
}

}  // namespace
