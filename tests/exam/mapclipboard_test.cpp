/*
 * Tests the menu commands that copy a preset mapping column to the clipboard and paste, validate
 * and clear custom question and choice mapping columns. Each test fills the workspace through
 * `setQuestions`, runs one or more `mnu*_Click` handlers with a mapping code column number, and
 * then checks the clipboard text, the prompter's last message, the affected map column, the
 * `Mapping` selection and the grid mode.
 */
#include "exam/mapclipboard.h"

#include "exam/answerkeys.h"
#include "exam/optiongrid.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/sheettext.h"
#include "support/tempfolder.h"

namespace {

// Holds clipboard text in a plain field so tests can seed what a paste reads and inspect what a
// copy wrote.
class FakeClipboard : public Clipboard {
 public:
  QString text() override { return contents; }
  void setText(const QString& t) override { contents = t; }
  void clear() override {
    contents.clear();
    // Counts clears so a test can confirm that a copy empties the clipboard before writing to it.
    ++clears;
  }
  QString contents;
  int clears = 0;
};

class MapClipboardTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    // Replaces the clipboard in the copied fake ports, so the map commands reach this
    // `FakeClipboard` rather than the fake's own.
    ws.ports.clipboard = &clipboard;
    initOptionsMenus(ws);
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
  }
  void setQuestions(int n) {
    // The master key holds n answers of "A"; it is written to key slot 1 next to the question
    // count the map commands read.
    ws.keys.AnswerKeys[1] = sheettext::masterKey(ws.options.format, QString(n, QLatin1Char('A')));
    ws.options.QuestionCount = n;
  }
  QString lastMessage() {
    return fake.prompter.messages.isEmpty() ? QString() : fake.prompter.messages.last();
  }
  // Returns rows 1 to `rows` of mapping code column k, one string per question.
  QStringList column(const MapTable& map, int k, int rows) {
    QStringList out;
    for (int q = 1; q <= rows; ++q) out << map.at(q, k);
    return out;
  }

  FakePorts fake;
  FakeClipboard clipboard;
  ExamWorkspace ws;
};

TEST_F(MapClipboardTest, PresetQuestionMapCopiesAndPastesIntoAnotherCode) {
  setQuestions(10);
  generatePresetMap(ws, "question");
  mnuCopyPCode_Click(ws, 1);
  EXPECT_EQ(clipboard.clears, 1);
  EXPECT_EQ(lastMessage(), "Preset Mapping Code111 copied to Clipboard");
  EXPECT_TRUE(clipboard.contents.startsWith("9\r\n 10\r\n 1\r\n"));
  EXPECT_TRUE(clipboard.contents.endsWith(" 8\r\n"));

  // Pasting into column 2 also selects that column's mapping and shows it in the grid: row 2 of
  // column 2 shows the pasted "10".
  mnuPasteQCode_Click(ws, 2);
  EXPECT_EQ(column(ws.options.CustomQuestionMap, 2, 10),
            (QStringList{"9", "10", "1", "2", "3", "4", "5", "6", "7", "8"}));
  // The custom question map is chosen and opened for checking.
  EXPECT_EQ(ws.options.Mapping, 2);
  EXPECT_TRUE(ws.menus.checked("Mapping_2"));
  EXPECT_EQ(ws.common.GridMode, "mappings");
  EXPECT_EQ(ws.grid.Grid1.cell(2, 2), "10");
}

TEST_F(MapClipboardTest, CopyOfAnEmptyPresetMapGivesEmptyLines) {
  setQuestions(3);
  mnuCopyPCode_Click(ws, 9);
  // With no preset map built, code 9 copies one empty CR LF line per question and the message
  // names Code999.
  EXPECT_EQ(clipboard.contents, "\r\n\r\n\r\n");
  EXPECT_EQ(lastMessage(), "Preset Mapping Code999 copied to Clipboard");
}

TEST_F(MapClipboardTest, QuestionMapPasteChecksEveryLineAndTheCount) {
  setQuestions(3);
  const QString refused = "Bad code value or incorrect number of mapping codes found";
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {
      {"2\r\n1\r\n3\r\n", true},
      {"2\r\n1\r\n3", false},  // the last line has no CR LF: two lines
      {"2\r\n1\r\n3\r\n1\r\n", false},
      {"2\r\n0\r\n3\r\n", false},
      {"2\r\n4\r\n3\r\n", false},
      {"2\r\n\r\n3\r\n", false},
      {"", false},
      {"2\n1\n3\n", true},  // line feeds as Linux programs copy them
      {"2\n1\r\n3\n", true},
      {"2\n1\n3", false},
      {"2\n1\n3\n1\n", false},
      {"2.5\r\n1\r\n 3\r\n", true},  // 2.5 reads as 2
  };
  // Each case starts from an empty column 3 and mapping 1, so a refused paste is seen to write
  // nothing and select nothing.
  for (const Case& c : cases) {
    fake.prompter.messages.clear();
    ws.options.CustomQuestionMap.clear();
    ws.options.Mapping = 1;
    clipboard.contents = c.text;
    mnuPasteQCode_Click(ws, 3);
    EXPECT_EQ(lastMessage().isEmpty(), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(ws.options.Mapping, 2) << c.text;
    } else {
      EXPECT_EQ(lastMessage(), refused) << c.text;
      EXPECT_EQ(column(ws.options.CustomQuestionMap, 3, 3), (QStringList{"", "", ""})) << c.text;
      EXPECT_EQ(ws.options.Mapping, 1) << c.text;
    }
  }
  // The column keeps the values of the last accepted case, "2.5\r\n1\r\n 3\r\n", which reads as 2,
  // 1, 3.
  EXPECT_EQ(column(ws.options.CustomQuestionMap, 3, 3), (QStringList{"2", "1", "3"}));
}

TEST_F(MapClipboardTest, TooManyLinesAreRefusedAndLeaveTheMap) {
  setQuestions(180);
  // A cell set beforehand shows that a refused paste leaves the column as it was rather than
  // filling it in part.
  ws.options.CustomQuestionMap.at(5, 1) = "7";
  QString text;
  // 200 lines against 180 questions breaks the rule that the line count must equal the question
  // count.
  for (int i = 1; i <= 200; ++i) text += "1\r\n";
  clipboard.contents = text;
  mnuPasteQCode_Click(ws, 1);
  EXPECT_EQ(lastMessage(), "Bad code value or incorrect number of mapping codes found");
  EXPECT_EQ(ws.options.CustomQuestionMap.at(5, 1), "7");
  EXPECT_EQ(ws.options.CustomQuestionMap.at(1, 1), "");
}

TEST_F(MapClipboardTest, ChoicesPasteTakesFullOrdersOfTheFormat) {
  setQuestions(2);
  clipboard.contents = "EDCBA\nBACDE\n";
  mnuPasteCCode_Click(ws, 4);
  EXPECT_EQ(column(ws.options.CustomChoiceMap, 4, 2), (QStringList{"EDCBA", "BACDE"}));
  EXPECT_EQ(ws.options.Mapping, 4);
  EXPECT_EQ(ws.common.GridMode, "choices");

  // Refused rows: a repeated letter (BACDD), lower case letters, and a four-letter order, each
  // against the five-letter Standard format.
  for (const char* bad : {"EDCBA\r\nBACDD\r\n", "EDCBA\r\nbacde\r\n", "EDCBA\r\nBACD\r\n"}) {
    fake.prompter.messages.clear();
    clipboard.contents = bad;
    mnuPasteCCode_Click(ws, 5);
    EXPECT_EQ(lastMessage(), "Bad code value or incorrect number of mapping codes found") << bad;
    EXPECT_EQ(ws.options.CustomChoiceMap.at(1, 5), "") << bad;
  }

  // Extended sheets need orders of the 20 letters A to T, so the five-letter orders accepted above
  // are refused here.
  ws.options.format = SheetFormat::Extended;
  fake.prompter.messages.clear();
  clipboard.contents = "EDCBA\r\nBACDE\r\n";
  mnuPasteCCode_Click(ws, 6);
  EXPECT_EQ(lastMessage(), "Bad code value or incorrect number of mapping codes found");
  clipboard.contents = "ABCDEFGHIJKLMNOPQRST\r\nTSRQPONMLKJIHGFEDCBA\r\n";
  mnuPasteCCode_Click(ws, 6);
  EXPECT_EQ(ws.options.CustomChoiceMap.at(2, 6), "TSRQPONMLKJIHGFEDCBA");
}

TEST_F(MapClipboardTest, ClearEmptiesEveryRowOfTheCodeAndOpensTheTable) {
  setQuestions(4);
  // All 180 rows are filled, well past the 4 questions, to show that a clear empties every row of
  // the column and not just the first N.
  for (int q = 1; q <= 180; ++q) {
    ws.options.CustomChoiceMap.at(q, 3) = "ABCDE";
    ws.options.CustomChoiceMap.at(q, 2) = "EDCBA";
    ws.options.CustomQuestionMap.at(q, 3) = "1";
  }
  mnuClearChoiceMappings_Click(ws, 3);
  for (int q = 1; q <= 180; ++q) EXPECT_EQ(ws.options.CustomChoiceMap.at(q, 3), "") << q;
  // Column 2 of the same map keeps its values, so only the column that was named is cleared.
  EXPECT_EQ(ws.options.CustomChoiceMap.at(180, 2), "EDCBA");
  EXPECT_EQ(ws.common.GridMode, "choices");
  EXPECT_EQ(ws.grid.Grid1.cell(1, 3), "");
  EXPECT_EQ(ws.grid.Grid1.cell(1, 2), "EDCBA");

  mnuClearQuestionMappings_Click(ws, 3);
  EXPECT_EQ(ws.options.CustomQuestionMap.at(180, 3), "");
  EXPECT_EQ(ws.common.GridMode, "mappings");
  // Clearing the question map switches the grid to mappings and leaves `Mapping` at 2.
  EXPECT_EQ(ws.options.Mapping, 2);
}

}  // namespace
