/*
 * Tests the quick survey analyses: GetNum's reading of question ranges, SurveyPrompts' choice of
 * questions, the mean, SD and percentage list from SurveyAnalysisClick, and the correlation grid
 * from SurveyInterItemClick. Each test writes hand-built Standard sheets into a work file in the
 * fixture's temp folder through load. load also sets answer key 1 and the question count, then
 * marks the statistics stale so each click recomputes them. Entries and messages pass through a
 * scripted fake prompter: a test queues an entry, runs the click, then checks the messages and the
 * list, grid, labels and progress left in ws.analysis. Answers A to E count as ratings 5 to 1.
 */
#include "analysis/surveys.h"

#include <gtest/gtest.h>

#include "analysis/analysispass.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// Lets gtest print a QString in quotes when an expectation fails; gtest finds it by
// argument-dependent lookup on QString.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// Fills a Standard blank sheet at fixed columns: the student number from column 1, two fixed
// fields at 11 and 15, a four-digit serial at 21 and the answer string from 26, one character per
// question.
QString sheetText(const QString& sn, int serial, const QString& answers) {
  QString s = BlankSheetTemplateFor(SheetFormat::Standard);
  setCol(s, 1, sn);
  setCol(s, 11, QStringLiteral("001"));
  setCol(s, 15, QStringLiteral("000"));
  setCol(s, 21, formatPattern(serial, QStringLiteral("0000")));
  setCol(s, 26, answers);
  return s;
}

const QString kQuestionPrompt =
    QStringLiteral("Enter a Range eg. 25-30 or a List of Questions, eg. 25,27,29");

class Surveys : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ws.menus[QStringLiteral("views_0")].checked = true;
  }

  void load(const QStringList& sheets, const QString& keyAnswers, int questions) {
    // Record length 207 must match what the analysis reads back. Sheets go to records 1..n, and
    // SheetOrder lists them in that order so every student is analysed.
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
    for (int i = 0; i < sheets.size(); ++i) {
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, sheets[i]));
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.sheets.SheetCount = int(sheets.size());
    // A null keyAnswers leaves key 1 empty, which the click treats as having no key. Any other
    // string is wrapped in a sheet with its own number and serial.
    ws.keys.AnswerKeys[1] = keyAnswers.isNull() ? QString() : sheetText("999999999", 9999, keyAnswers);
    ws.options.QuestionCount = questions;
    // Perfect scores must be recomputed for the new key and count. StatsStale makes the next click
    // rebuild the exam statistics before the survey runs.
    CalcPerfect(ws);
    ws.common.StatsStale = true;
  }

  // Six students on seven questions. Questions 1 to 3 are keyed and answered
  // A, B, C by everyone; 4 to 7 are unkeyed survey questions. Question 4 has
  // a blank (student 4) and a multiple mark (student 5), question 6 a blank
  // (student 6), question 7 only multiple marks.
  void loadClass() {
    load({sheetText("100000001", 1, "ABCABE?"), sheetText("200000002", 2, "ABCBBD?"),
          sheetText("300000003", 3, "ABCCDC?"), sheetText("400000004", 4, "ABC AA?"),
          sheetText("500000005", 5, "ABC?EA?"), sheetText("600000006", 6, "ABCAC ?")},
         "ABC    ", 7);
  }

  // Dumps Grid3 one row per line with cells joined by '|', so a whole matrix, headers included,
  // can be compared as one string.
  QString cells() const {
    const GridModel& g = ws.analysis.Grid3;
    QString out;
    for (int r = 0; r < g.rows; ++r) {
      for (int c = 0; c < g.cols; ++c) out += (c ? "|" : "") + g.cell(r, c);
      out += "\n";
    }
    return out;
  }

  FakePorts fakes;
  ExamWorkspace ws;
};

// Each case gives what is left after one item is taken. "25-30,32" yields 25..30 and leaves "32".
// A reversed range, a dangling dash, 0, anything over the limit of 40, and a 20-digit overflow all
// yield 0.
TEST_F(Surveys, GetNumTakesOneItemOffTheFront) {
  struct Case {
    const char* text;
    int a, b;
    const char* rest;
  } cases[] = {
      {"25-30,32", 25, 30, "32"},
      {"32", 32, 32, ""},
      {"25;27", 25, 25, "27"},
      {"25,", 25, 25, ""},
      {", 27", 0, 0, ", 27"},
      {" 27", 27, 27, "27"},
      {"25 27", 0, 0, "25 27"},
      {"25 ,27", 25, 25, ",27"},
      {"25 - 30", 25, 25, "- 30"},
      {"- 30", 0, 0, "- 30"},
      {"25- 30,1", 25, 30, "30,1"},
      {"30-25", 0, 0, ""},
      {"25-", 0, 0, ""},
      {"0", 0, 0, "0"},
      {"41", 0, 0, "41"},
      {"40-41", 0, 0, ""},
      {"2.5", 2, 2, "5"},
      {"99999999999999999999", 0, 0, "99999999999999999999"},
  };
  for (const Case& c : cases) {
    QString text = QString::fromLatin1(c.text);
    int a = -1, b = -1;
    GetNum(text, a, b, 40);
    EXPECT_EQ(a, c.a) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
    // When the entry is refused, what remains of the text is not checked.
    if (c.a != 0) {
      EXPECT_EQ(text, QString::fromLatin1(c.rest)) << c.text;
    }
  }
}

// With 40 questions, the chosen set is read back from SurveySelected. Duplicates collapse:
// "3,3-4,4" gives just 3 and 4. A space before a separator, an empty item or a spaced dash refuses
// the whole entry with one message.
TEST_F(Surveys, PromptChoosesTheListedQuestionsOrRefusesTheEntry) {
  load({sheetText("100000001", 1, "ABCDE")}, "A", 40);
  struct Case {
    const char* entry;
    std::vector<int> chosen;  // empty: refused
  } cases[] = {
      {"25-30,32", {25, 26, 27, 28, 29, 30, 32}},
      {"25;27", {25, 27}},
      {"25,", {25}},
      {"  25, 27  ", {25, 27}},
      {"3,3-4,4", {3, 4}},
      {"25 27", {}},
      {"25 ,27", {}},
      {"25,,27", {}},
      {"25 - 30", {}},
      {"30-25", {}},
      {"25-", {}},
      {"0", {}},
      {"41", {}},
  };
  for (const Case& c : cases) {
    fakes.prompter.messages.clear();
    fakes.prompter.input(QString::fromLatin1(c.entry));
    const bool goOn = SurveyPrompts(ws);
    EXPECT_EQ(goOn, !c.chosen.empty()) << c.entry;
    if (c.chosen.empty()) {
      EXPECT_EQ(fakes.prompter.messages, QStringList{"Incorrect Syntax or Requested Questions out of Range"})
          << c.entry;
      continue;
    }
    EXPECT_TRUE(fakes.prompter.messages.isEmpty()) << c.entry;
    std::vector<int> chosen;
    // Scans past the 40 questions, so any stray flag set out of range would also show up.
    for (int q = 1; q <= 181; ++q)
      if (ws.analysis.SurveySelected[size_t(q)]) chosen.push_back(q);
    EXPECT_EQ(chosen, c.chosen) << c.entry;
  }
  // The list is kept trimmed and offered again.
  fakes.prompter.messages.clear();
  fakes.prompter.inputCancel();
  EXPECT_FALSE(SurveyPrompts(ws));
  // The last entry, "41", was refused, yet it comes back trimmed as the default. A cancel then
  // clears the stored list and shows no message.
  EXPECT_TRUE(fakes.prompter.transcript.last().contains("default=\"41\""))
      << fakes.prompter.transcript.last().toStdString();
  EXPECT_TRUE(ws.analysis.SurveyQuestionList.isEmpty());
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
}

// Each refusal comes before any prompt, which the empty INPUT transcript confirms. The frame stays
// hidden.
TEST_F(Surveys, RefusalsBeforeAndAfterThePrompt) {
  // No questions, no key: refused before the prompt.
  load({sheetText("100000001", 1, "AB")}, "AB", 0);
  SurveyAnalysisClick(ws);
  ws.options.QuestionCount = 2;
  ws.keys.AnswerKeys[1].clear();
  SurveyInterItemClick(ws);
  // Extended: refused before anything else is looked at.
  ws.menus[QStringLiteral("MultChoiceType_1")].checked = true;
  SurveyAnalysisClick(ws);
  SurveyInterItemClick(ws);
  EXPECT_EQ(fakes.prompter.messages,
            (QStringList{"Empty Survey Question Set?..\r\nuse Options and specify the number of questions",
                         "Null Answer Key?..\r\nuse View, Master Answer Key and set question 1 to any answer",
                         "Not Available for Extended Multiple Responses",
                         "Not Available for Extended Multiple Responses"}));
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
  EXPECT_EQ(fakes.prompter.transcript.filter("INPUT").size(), 0);
  EXPECT_FALSE(ws.analysis.Frame6.visible);
}

TEST_F(Surveys, NoStudentsToAnalyse) {
  load({}, "AB", 2);
  fakes.prompter.input("1-2");
  SurveyAnalysisClick(ws);
  // The click switches to the analysis view first; only then is the empty class found.
  EXPECT_TRUE(ws.menus.checked("views_1"));  // the analysis was brought up to date
  EXPECT_EQ(fakes.prompter.messages, QStringList{"Empty Set of Students to Analyze"});
  EXPECT_FALSE(ws.analysis.Frame6.visible);
  EXPECT_EQ(ws.analysis.List5.count(), 0);
}

TEST_F(Surveys, MeanRatingsAndPercentages) {
  loadClass();
  ws.analysis.List5.add("an old match line");
  ws.analysis.Grid3.visible = true;
  ws.analysis.Picture3.visible = true;
  fakes.prompter.input(" 1,4-5;7 ");
  SurveyAnalysisClick(ws);

  const AnalysisState& a = ws.analysis;
  EXPECT_TRUE(fakes.prompter.messages.isEmpty()) << fakes.prompter.messages.join("/").toStdString();
  EXPECT_EQ(a.SurveyQuestionList, "1,4-5;7");
  // Question 4: ratings 5, 4, 3, 5 and one blank, the multiple mark counts
  // nowhere: mean 4.25, SD sqrt(0.6875), percentages of 5 answers.
  // Question 5: ratings 4, 4, 2, 5, 1, 3. ALL pools questions 1, 4, 5 and 7.
  EXPECT_EQ(a.List5.items,
            (QStringList{"   001       5.0    0.00   100.0    0.0    0.0    0.0    0.0    0.0",
                         "   004       4.3    0.83    40.0   20.0   20.0    0.0    0.0   20.0",
                         "   005       3.2    1.34    16.7   33.3   16.7   16.7   16.7    0.0",
                         "   007       0.0    0.00             ",
                         "   ALL       4.1    1.22    52.9   17.6   11.8    5.9    5.9    5.9"}));
  // Question 7 has only multiple marks, so it has no distribution and its line is shorter than the
  // 67 characters of the others.
  for (const QString& line : a.List5.items)
    if (!line.startsWith("   007")) {
      EXPECT_EQ(line.size(), 67);
    }
  // Slot 8 holds the pooled ALL counts: 1 blank, then 9 A, 3 B, 2 C, 1 D and 1 E, 17 answers in
  // all. So 9/17 is 52.9%, and the mean over 16 ratings is 66/16, shown as 4.1.
  const auto& all = ws.counters.SurveyCounts[8];
  EXPECT_EQ((std::vector<int>(all.begin(), all.begin() + 6)), (std::vector<int>{1, 9, 3, 2, 1, 1}));

  EXPECT_EQ(a.Label11.caption, "Quick\r\nSurvey");
  EXPECT_EQ(a.Label12.caption, " Question    Mean    SD      5(A)   4(B)   3(C)   2(D)   1(E)   N/A");
  EXPECT_EQ(a.Label13.caption, "  Survey                       Rating Distribution as Percentages");
  EXPECT_TRUE(a.Label14.caption.isEmpty());
  EXPECT_TRUE(a.Frame6.visible);
  EXPECT_FALSE(a.Grid3.visible);
  EXPECT_FALSE(a.Picture3.visible);
  EXPECT_FALSE(a.Command5.visible || a.Option3[0].visible || a.Option3[1].visible);
  EXPECT_TRUE(a.List5Busy);
  EXPECT_EQ(a.Frame6Width, 8900);
  EXPECT_EQ(a.List5Width, 7700);
  EXPECT_EQ(a.List5Height, 6135 - 803);

  // A second run rebuilds the ALL row instead of adding to it.
  fakes.prompter.input("5");
  SurveyAnalysisClick(ws);
  EXPECT_EQ(a.List5.items,
            (QStringList{"   005       3.2    1.34    16.7   33.3   16.7   16.7   16.7    0.0",
                         "   ALL       3.2    1.34    16.7   33.3   16.7   16.7   16.7    0.0"}));
}

TEST_F(Surveys, RatingCorrelationsOverStudentsWhoRatedBoth) {
  loadClass();
  // Sets values the correlation run must leave untouched. It reads sheets without loading them as
  // the current student or counting their scores.
  ws.current.CurrentRecord = "the sheet on screen";
  ws.score.RawScore = 42.0f;
  ws.score.GradePercent = 77.0f;
  int scoreBoxes = 0;
  ws.hooks.StudentInfo = [&] { ++scoreBoxes; };
  ws.analysis.List5.add("kept under the grid");
  ws.analysis.List5Busy = false;

  fakes.prompter.input("1,4-6");
  SurveyInterItemClick(ws);

  const AnalysisState& a = ws.analysis;
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
  // Question 5 has mean 3.2 for both students 1–5 columns. Correlations print two decimals with no
  // leading zero. A question with no spread, like 1, shows "Ind" everywhere, its own cell
  // included.
  EXPECT_EQ(a.SurveyMatrixSize, 4);
  // (4,5): students 1, 2, 3, 6 rated both, r = 7/11. (4,6): students 1-3,
  // ratings 5,4,3 against 1,2,3. (5,6): students 1-5, r = -16/sqrt(54*64).
  // Question 1 is rated 5 by everyone: no correlation.
  EXPECT_EQ(cells(), QString("|1|4|5|6\n"
                             "1|Ind|Ind|Ind|Ind\n"
                             "4|Ind|1.00|.64|-1.00\n"
                             "5|Ind|.64|1.00|-.27\n"
                             "6|Ind|-1.00|-.27|1.00\n"));
  EXPECT_EQ(a.Label13.caption, "Survey Question Rating Correlations");
  EXPECT_TRUE(a.Label12.caption.isEmpty());
  EXPECT_EQ(a.Label11.caption, "Quick\r\nSurvey");
  EXPECT_TRUE(a.Grid3.visible);
  EXPECT_TRUE(a.Frame6.visible);
  EXPECT_FALSE(a.Picture3.visible);
  EXPECT_EQ(a.List5.items, QStringList{"kept under the grid"});
  EXPECT_FALSE(a.List5Busy);

  EXPECT_FALSE(ws.counters.SurveyCapture);
  EXPECT_EQ(ws.current.CurrentRecord, "the sheet on screen");
  EXPECT_EQ(ws.score.RawScore, 42.0f);
  EXPECT_EQ(ws.score.GradePercent, 77.0f);
  EXPECT_EQ(scoreBoxes, 0);
  // The progress bar counts one step per student, 6 here, and is hidden once the run ends.
  EXPECT_EQ(fakes.progress.caption, "Processing");
  EXPECT_EQ(fakes.progress.max, 6);
  EXPECT_EQ(fakes.progress.value, 6);
  EXPECT_FALSE(fakes.progress.visible);
}

TEST_F(Surveys, OneChosenQuestionStillGivesTwoRowsAndColumns) {
  loadClass();
  // A leftover 3×3 grid with a stale cell must be cleared. A single question still gets a second,
  // unlabelled "0" slot. Question 7 shows Ind because all of its answers are multiple marks;
  // question 5 shows 1.00 against itself.
  ws.analysis.Grid3.resize(3, 3);
  ws.analysis.Grid3.setCell(2, 2, "stale");
  fakes.prompter.input("7");
  SurveyInterItemClick(ws);
  EXPECT_EQ(ws.analysis.SurveyMatrixSize, 2);
  EXPECT_EQ(cells(), QString("|7|0\n7|Ind|\n0||\n"));
  fakes.prompter.input("5");
  SurveyInterItemClick(ws);
  EXPECT_EQ(cells(), QString("|5|0\n5|1.00|\n0||\n"));
}

TEST_F(Surveys, UnreadableRecordStopsTheCorrelations) {
  loadClass();
  ASSERT_TRUE(DisplayExamStats(ws));
  ws.menus[QStringLiteral("views_1")].checked = true;
  ws.analysis.lists.MarksList[3] =
      ws.analysis.lists.MarksList[3].left(ws.analysis.lists.MarksList[3].size() - 4) + "0099";
  fakes.prompter.input("4-5");
  SurveyInterItemClick(ws);
  EXPECT_EQ(fakes.prompter.messages,
            QStringList{"Work File Read Failure..record 99\r\nExam Analysis Stopped"});
  EXPECT_FALSE(ws.analysis.Grid3.visible);
  EXPECT_FALSE(ws.analysis.Frame6.visible);
  EXPECT_FALSE(ws.counters.SurveyCapture);
  EXPECT_FALSE(fakes.progress.visible);
}

}  // namespace
