/*
 * Tests the options block writer and reader, and the file commands built on them. The fixture
 * wires a workspace to FakePorts, writes its options with UnloadOPT into a buffer, and splits the
 * text into lines. Tests edit those lines, write them to a temp file, consume the header line, and
 * read the rest with LoadOPT or readOptionsBlock. Checks cover the layout at fixed line indices,
 * round trips, older section names, odd values and how each is reported, and what stays in force
 * after a failed block. OptFileTest drives SaveOPTfile and OpenOPT through a scripted prompter
 * whose file names and message-box answers are queued in the order the code asks for them.
 */
#include "exam/optionsblock.h"

#include <QBuffer>
#include <QFile>
#include <functional>

#include "exam/answerkeys.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

// Every line, the last one included, ends in CRLF, the same ending blockOf chops before splitting,
// so joinLines(blockOf(w)) rebuilds the written text with one byte per character.
QByteArray joinLines(const QStringList& lines) {
  QByteArray out;
  for (const QString& l : lines) out += l.toLatin1() + "\r\n";
  return out;
}

// A failed ASSERT_TRUE here only returns from this helper; the calling test goes on and reads
// whatever is on disk.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that cannot be opened yields empty bytes, so to callers a missing file reads the same as
// an empty one.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OptionsBlockTest : public TempFolderTest {
 protected:
  // The base SetUp runs first, then prepare brings the fixture's own workspace to the state every
  // test starts from.
  void SetUp() override {
    TempFolderTest::SetUp();
    prepare(ws, fake);
  }
  // The template is rebuilt for w.options.format, so a caller wanting an Extended workspace sets
  // the format before calling prepare, as several tests do. DatModified is cleared last so a test
  // can tell whether a later load marked it.
  static void prepare(ExamWorkspace& w, FakePorts& f) {
    w.ports = f.ports();
    initOptionsMenus(w);
    RebuildBlankSheetTemplate(w);
    OPTreset(w);
    w.common.DatModified = false;
  }

  // Gives `w` a non-default value for every option the block carries.
  static void setRichOptions(ExamWorkspace& w) {
    // The key starts from the blank template for the format, and its first 9 characters become
    // kKeyStudentNumber.
    MarkingOptions& o = w.options;
    QString key = BlankSheetTemplateFor(o.format);
    key.replace(0, 9, kKeyStudentNumber);
    // Questions 1 to 50 sit at indices 25 to 74 and cycle through the choices by q % 5: question 1
    // gets 'B' and question 5 gets 'A'.
    for (int q = 1; q <= 50; ++q) key[24 + q] = QLatin1Char("ABCDE"[q % 5]);
    w.keys.AnswerKeys[1] = key;
    o.QuestionCount = 50;
    o.ExamTitle = true;
    o.ExamTitleText = "Midterm 2";
    w.common.FromAddress = "prof@example.org";
    w.common.SmtpServer = "mail.example.org";
    w.common.SmtpAuthRequired = "Yes";
    o.MarkingMethod = 3;
    o.Method3Choices = 2.5f;
    o.Weights = 2;
    // Each weight is 1 + (q % 4) * 0.25, so question 1 is 1.25 and question 4 is 1.0. Question 7
    // is then set to 0.5, and MarkWeights copies the values after that change.
    for (int q = 1; q <= 180; ++q) o.CustomWeightValues[size_t(q)] = 1.0f + float(q % 4) * 0.25f;
    o.CustomWeightValues[7] = 0.5f;
    for (int q = 1; q <= 180; ++q) o.MarkWeights[size_t(q)] = o.CustomWeightValues[size_t(q)];
    o.Alternates = 2;
    // Slot 0 stays empty; the writer emits slots 1 to 4 as "B,C(0.5),,E".
    o.AlternateAnswers[3] = {QString(), "B", "C(0.5)", QString(), "E"};
    o.Mapping = 2;
    for (int k = 1; k <= 9; ++k)
      for (int q = 1; q <= 50; ++q) {
        // For code k, question q maps to (q + k - 1) % 50 + 1. With k = 1, question 1 maps to 2
        // and question 50 wraps to 1. The preset map reverses the questions, and the choice map
        // reverses the choices.
        o.CustomQuestionMap.at(q, k) = QString::number((q + k - 1) % 50 + 1);
        o.PresetMap.at(q, k) = QString::number(51 - q);
        o.CustomChoiceMap.at(q, k) = "EDCBA";
      }
    o.SectionCodes = 2;
    o.SectionCodeMin = 5;
    o.SectionCodeMax = 12;
    o.BonusQuestions = 2;
    o.BonusMarks[4] = "bonus";
    o.BonusMarks[9] = "bonus";
  }

  // EXPECT rather than ASSERT lets the lines come back even when a check fails. Chopping the final
  // CRLF keeps split from adding an empty last element, so index 0 is the header and the last
  // index is the closing line.
  static QStringList blockOf(const ExamWorkspace& w) {
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(UnloadOPT(w, buf));
    QString text = QString::fromLatin1(buf.data());
    EXPECT_TRUE(text.endsWith("\r\n"));
    text.chop(2);
    return text.split("\r\n");
  }

  // Reads `lines` as a block (the first line being its header) into `w`.
  bool load(ExamWorkspace& w, const QStringList& lines, OptionsBlockReport* report = nullptr) {
    const QString path = work + "/block.txt";
    writeFile(path, joinLines(lines));
    LineReader in;
    EXPECT_TRUE(in.open(path));
    QString header;
    EXPECT_TRUE(in.readLine(header));
    return LoadOPT(w, in, header, report);
  }
  // This overload loads into the fixture's own workspace, ws.
  bool load(const QStringList& lines) { return load(ws, lines); }

  // The match is on the whole line, and a name that is absent gives -1.
  static int find(const QStringList& lines, const QString& name) { return int(lines.indexOf(name)); }

  FakePorts fake;
  ExamWorkspace ws;
};

TEST_F(OptionsBlockTest, WritesTheDocumentedLayout) {
  setRichOptions(ws);
  const QStringList b = blockOf(ws);
  ASSERT_EQ(b.size(), 5436);
  EXPECT_EQ(b[0], "Vantorima Options Standard");
  EXPECT_EQ(b[1], "Answer Key");
  EXPECT_EQ(b[2].size(), 205);
  EXPECT_EQ(b[4], "Midterm 2");
  EXPECT_EQ(b[5], "True");
  EXPECT_EQ(b[8], "mail.example.org,Yes");
  EXPECT_EQ(b[9], "Marking Method New");
  EXPECT_EQ(b.mid(10, 3), QStringList({"False", "False", "True"}));
  // Numbers are written with a blank on each side; a leading zero is dropped, as " .5 " shows for
  // question 7.
  EXPECT_EQ(b[13], " 2.5 ");
  EXPECT_EQ(b[17], " 1.25 ");        // question 1
  EXPECT_EQ(b[23], " .5 ");          // question 7
  EXPECT_EQ(b[202], "B,C(0.5),,E");  // question 3's alternates
  EXPECT_EQ(b[200], ",,,");
  EXPECT_EQ(b[380], "Question Mapping New5");
  EXPECT_EQ(b[386], " 50 ");
  EXPECT_EQ(b[387], "2");  // code 111, question 1
  EXPECT_EQ(b[5247], "Section Codes");
  EXPECT_EQ(b[5250], " 5 ");
  EXPECT_EQ(b[5255 + 3], "bonus");
  EXPECT_EQ(b[5435], "End of Options");
}

// Weights never set are saved as 0 ("no weight yet"); read back, a weight
// of 0 counts as 1.
TEST_F(OptionsBlockTest, WeightsNeverSetAreSavedAsZero) {
  // back gets ports but is never prepared, which shows that LoadOPT reads a block into a bare
  // workspace. The 0 read back becomes 1 in both CustomWeightValues and MarkWeights.
  const QStringList b = blockOf(ws);
  const int w = find(b, "Question Weights");
  ASSERT_GT(w, 0);
  EXPECT_EQ(b.mid(w + 3, 180), QStringList(180, QStringLiteral(" 0 ")));
  ExamWorkspace back;
  back.ports = fake.ports();
  ASSERT_TRUE(load(back, b));
  EXPECT_EQ(back.options.CustomWeightValues[1], 1.0f);
  EXPECT_EQ(back.options.MarkWeights[180], 1.0f);
}

// FlagsInUse alone leaves the header plain; once SheetCount is 3 the word Flags is added, and the
// format word follows options.format.
TEST_F(OptionsBlockTest, HeaderCarriesFlagsOnlyWithListedSheets) {
  ws.sheets.FlagsInUse = true;
  EXPECT_EQ(optionsHeader(ws), "Vantorima Options Standard");
  ws.sheets.SheetCount = 3;
  EXPECT_EQ(optionsHeader(ws), "Vantorima Options Standard Flags");
  ws.options.format = SheetFormat::Extended;
  EXPECT_EQ(optionsHeader(ws), "Vantorima Options Extended Flags");
}

// BuildAnskeys and CalcPerfect fill in the mapped keys 2 to 10 and the perfect score, so the round
// trip also compares the state derived from the written options.
TEST_F(OptionsBlockTest, RoundTripRestoresEveryOption) {
  setRichOptions(ws);
  BuildAnskeys(ws, ws.options.CustomQuestionMap);
  CalcPerfect(ws);
  const QStringList b = blockOf(ws);

  // The second workspace has its own ports, so the only way anything reaches it is through the
  // block text.
  FakePorts fake2;
  ExamWorkspace back;
  prepare(back, fake2);
  ASSERT_TRUE(load(back, b));

  const MarkingOptions& o = ws.options;
  const MarkingOptions& r = back.options;
  EXPECT_EQ(back.keys.AnswerKeys[1], ws.keys.AnswerKeys[1]);
  for (int k = 2; k <= 10; ++k)
    EXPECT_EQ(back.keys.AnswerKeys[size_t(k)], ws.keys.AnswerKeys[size_t(k)]) << k;
  EXPECT_EQ(r.QuestionCount, 50);
  EXPECT_EQ(r.ExamTitleText, "Midterm 2");
  EXPECT_EQ(back.common.WindowCaption, "Vantorim  Midterm 2");
  EXPECT_EQ(back.common.FromAddress, "prof@example.org");
  EXPECT_EQ(back.common.SmtpServer, "mail.example.org");
  EXPECT_EQ(back.common.SmtpAuthRequired, "Yes");
  EXPECT_EQ(back.menus["SendMail_4"].caption, "SMTP Mail Server: mail.example.org");
  EXPECT_EQ(r.MarkingMethod, 3);
  EXPECT_FLOAT_EQ(r.Method3Choices, 2.5f);
  EXPECT_EQ(r.Weights, 2);
  EXPECT_EQ(r.CustomWeightValues, o.CustomWeightValues);
  EXPECT_EQ(r.MarkWeights, o.MarkWeights);
  EXPECT_EQ(r.Alternates, 2);
  EXPECT_EQ(r.AlternateAnswers, o.AlternateAnswers);
  EXPECT_EQ(r.Mapping, 2);
  EXPECT_TRUE(r.CustomQuestionMap == o.CustomQuestionMap);
  EXPECT_TRUE(r.PresetMap == o.PresetMap);
  EXPECT_TRUE(r.CustomChoiceMap == o.CustomChoiceMap);
  EXPECT_EQ(r.SectionCodes, 2);
  EXPECT_EQ(r.SectionCodeMin, 5);
  EXPECT_EQ(r.SectionCodeMax, 12);
  EXPECT_EQ(back.subset.Combo2.count(), 9);
  EXPECT_EQ(back.subset.Combo2.text(), "005-012");
  EXPECT_EQ(r.BonusQuestions, 2);
  EXPECT_EQ(r.BonusMarks, o.BonusMarks);
  EXPECT_FLOAT_EQ(back.score.PerfectScore, ws.score.PerfectScore);
  EXPECT_TRUE(back.common.StatsStale);

  // The menu mirrors what was read.
  for (const char* on : {"ExamTitle", "SetMapQuestions", "MarkingMethod_3", "Weights_2", "Alternates_2",
                         "Mapping_2", "SectionCodes_2", "BonusQuestions_2"})
    EXPECT_TRUE(back.menus.checked(on)) << on;
  for (const char* off :
       {"MarkingMethod_1", "Weights_1", "Alternates_1", "Mapping_1", "SectionCodes_1", "BonusQuestions_1"})
    EXPECT_FALSE(back.menus.checked(off)) << off;
  EXPECT_EQ(back.menus["MarkingMethod_3"].caption, "Marking Method-3 (penalty; weight factors c=3)");
  EXPECT_EQ(back.menus["SectionCodes_2"].caption, "Section Code Range 005 - 012");
  EXPECT_EQ(back.menus["BonusQuestions_2"].caption, "Bonus Questions 2");
  EXPECT_EQ(back.menus["SetMapQuestions"].caption, "Number of Questions 50");

  // Written again, the block is the same text.
  EXPECT_EQ(blockOf(back), b);
}

// The block read into one value, no workspace needed, is the value the
// workspace was written from; the old forms mark what they leave out.
TEST_F(OptionsBlockTest, BlockReadsIntoTheValueItWasWrittenFrom) {
  // optionsBlockOf and readOptionsBlock work on a plain value, so the comparison needs no menus or
  // ports.
  setRichOptions(ws);
  const OptionsBlock written = optionsBlockOf(ws);
  const QString path = work + "/block.txt";
  writeFile(path, joinLines(blockOf(ws)));
  LineReader in;
  ASSERT_TRUE(in.open(path));
  QString header;
  ASSERT_TRUE(in.readLine(header));
  const OptionsBlockRead read = readOptionsBlock(in, SheetFormat::Standard);
  EXPECT_TRUE(read.ok());
  EXPECT_TRUE(read.report.replaced.isEmpty());
  EXPECT_EQ(read.block, written);
  EXPECT_EQ(read.block.mail.smtpServer, std::optional<QString>("mail.example.org"));

  // Without "Mail Info", "Section Codes" and "Bonus Questions", and with an
  // empty server line, the value says so.
  QStringList b = blockOf(ws);
  // A server line of blanks leaves smtpServer unset after the read, while the address line before
  // it is still read.
  b[8] = "  ";
  const int sections = find(b, "Section Codes");
  // The erase stops before the last element, so the shortened block still ends with its closing
  // line.
  b.erase(b.begin() + sections, b.end() - 1);
  writeFile(path, joinLines(b));
  ASSERT_TRUE(in.open(path));
  ASSERT_TRUE(in.readLine(header));
  const OptionsBlockRead old = readOptionsBlock(in, SheetFormat::Standard);
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(old.block.mail.fromAddress, std::optional<QString>("prof@example.org"));
  EXPECT_FALSE(old.block.mail.smtpServer);
  EXPECT_FALSE(old.block.hasSections);
  EXPECT_FALSE(old.block.hasBonus);
}

// A block that fails half-way puts nothing of its own in force but the mail
// settings read before the failure: no custom weight, alternate or section
// range of it stays behind under the default options.
TEST_F(OptionsBlockTest, FailedBlockLeavesNothingHalfApplied) {
  // Cutting the list 5 lines after the "Bonus Questions" header makes the file end inside that
  // section.
  setRichOptions(ws);
  QStringList b = blockOf(ws);
  b = b.mid(0, find(b, "Bonus Questions") + 5);  // cut short in its last section

  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  // These values are set before the load so the test can see which ones a failure resets. The test
  // expects MarkWeights, the alternates, the section range and the key to hold their defaults
  // afterwards, while CustomWeightValues keeps the 7.0 it had before the load.
  x.options.CustomWeightValues.fill(7.0f);
  x.options.AlternateAnswers[3][2] = "D";
  OptionsBlockReport report;
  EXPECT_FALSE(load(x, b, &report));
  EXPECT_EQ(report.failedLine, int(b.size()) + 1);
  EXPECT_EQ(x.common.SmtpServer, "mail.example.org");
  EXPECT_EQ(x.common.FromAddress, "prof@example.org");
  EXPECT_EQ(x.menus["SendMail_4"].caption, "SMTP Mail Server: mail.example.org");
  EXPECT_EQ(x.options.CustomWeightValues[1], 7.0f);
  EXPECT_EQ(x.options.MarkWeights[1], 1.0f);
  EXPECT_TRUE(x.options.AlternateAnswers[3][2].isEmpty());  // the defaults have none
  EXPECT_EQ(x.options.SectionCodeMin, 1);
  EXPECT_EQ(x.options.SectionCodeMax, 999);
  EXPECT_EQ(x.subset.Combo2.count(), 0);
  EXPECT_TRUE(x.keys.AnswerKeys[1].isEmpty());
  EXPECT_FALSE(x.options.ExamTitle);
  EXPECT_EQ(x.options.QuestionCount, 0);
}

// The format is set before RebuildBlankSheetTemplate so the key template has the Extended length,
// which the test expects to be 925 characters against 205 for Standard.
TEST_F(OptionsBlockTest, ExtendedBlockRoundTrips) {
  ws.options.format = SheetFormat::Extended;
  RebuildBlankSheetTemplate(ws);
  QString key = BlankSheetTemplateFor(SheetFormat::Extended);
  key.replace(0, 9, kKeyStudentNumber);
  key[25] = 'A';
  key[25 + 20 * 44 + 19] = 'T';
  ws.keys.AnswerKeys[1] = key;
  ws.options.QuestionCount = 45;
  ws.options.Method3Choices = 20;
  const QStringList b = blockOf(ws);
  EXPECT_EQ(b[0], "Vantorima Options Extended");
  EXPECT_EQ(b[2].size(), 925);

  FakePorts fake2;
  ExamWorkspace back;
  // The format is set before prepare so that prepare's template and reset use Extended.
  back.options.format = SheetFormat::Extended;
  prepare(back, fake2);
  ASSERT_TRUE(load(back, b));
  EXPECT_EQ(back.keys.AnswerKeys[1], key);
  EXPECT_EQ(back.options.QuestionCount, 45);
  EXPECT_FLOAT_EQ(back.options.Method3Choices, 20.0f);
  // With the range off, the caption is the one the menu starts with.
  EXPECT_EQ(back.menus["SectionCodes_2"].caption, "Section Code Range");
}

// These values are set before the load to show what the oldest form does to them. The choice-map
// cell comes back empty and the second alternate of question 1 stays "C", while the mail address,
// the section minimum and the bonus mark are absent from this form and keep their values.
TEST_F(OptionsBlockTest, OldestFormReadsWithItsDefaults) {
  LineReader in;
  ASSERT_TRUE(in.open(VT_FIXTURES "/opt_oldest.opt"));
  QString header;
  ASSERT_TRUE(in.readLine(header));
  ws.options.CustomChoiceMap.at(1, 1) = "EDCBA";
  ws.options.AlternateAnswers[1][2] = "C";
  ws.common.FromAddress = "kept@example.org";
  ws.options.SectionCodeMin = 7;
  ws.options.BonusMarks[1] = "bonus";
  ASSERT_TRUE(LoadOPT(ws, in, header));

  const MarkingOptions& o = ws.options;
  // A seven-digit key number gets "99" in front; the key is upper case.
  EXPECT_EQ(ws.keys.AnswerKeys[1].left(35), "999999999|   :   * [0000]ABCDEABCDE");
  EXPECT_EQ(ws.keys.AnswerKeys[1].size(), 205);
  EXPECT_EQ(o.ExamTitleText, "Old Exam");
  EXPECT_EQ(o.MarkingMethod, 2);
  EXPECT_FLOAT_EQ(o.Method3Choices, 5.0f);  // no factor line
  EXPECT_FLOAT_EQ(o.CustomWeightValues[1], 2.0f);
  EXPECT_FLOAT_EQ(o.CustomWeightValues[2], 1.0f);  // 0 reads as 1
  EXPECT_FLOAT_EQ(o.CustomWeightValues[3], 1.0f);  // so does a negative weight
  EXPECT_FLOAT_EQ(o.MarkWeights[1], 2.0f);
  EXPECT_EQ(o.AlternateAnswers[1][1], "B");
  EXPECT_EQ(o.AlternateAnswers[1][2], "C");  // only the first alternate is read
  EXPECT_EQ(o.Mapping, 2);
  EXPECT_EQ(o.QuestionCount, 10);
  EXPECT_EQ(o.CustomQuestionMap.at(1, 1), "10");
  EXPECT_TRUE(o.CustomChoiceMap.at(1, 1).isEmpty());
  // Sections that the old form lacks keep their values.
  EXPECT_EQ(ws.common.FromAddress, "kept@example.org");
  EXPECT_EQ(o.SectionCodeMin, 7);
  EXPECT_EQ(o.BonusMarks[1], "bonus");
  // The mapped keys follow the map: code 111 asks question 10 first.
  EXPECT_EQ(ws.keys.AnswerKeys[2].mid(25, 10), "EDCBAEDCBA");
}

// Mapping 4 is chosen so the test below can check that the four-Boolean mapping section still
// selects it.
TEST_F(OptionsBlockTest, OlderSectionNamesReadTheirOwnFields) {
  setRichOptions(ws);
  ws.options.Mapping = 4;
  const QStringList b = blockOf(ws);

  // "Marking Method" has no factor line: 20 in the Extended format.
  {
    QStringList old = b;
    old[9] = "Marking Method";
    old[10] = "True";
    old[12] = "False";
    old.removeAt(13);
    QString key = old[2];
    // 720 blanks stretch the 205-character Standard key to the 925 characters of an Extended key.
    old[2] = key + QString(720, ' ');
    old[0] = "Vantorima Options Extended";
    // The index is found after removeAt, so the shift from the removed factor line is already
    // counted. The count is set to 40 to keep it within the 45-question Extended limit tested
    // further down.
    const int count = find(old, "Question Mapping New5") + 6;
    old[count] = " 40 ";
    FakePorts f;
    ExamWorkspace x;
    x.options.format = SheetFormat::Extended;
    prepare(x, f);
    ASSERT_TRUE(load(x, old));
    EXPECT_FLOAT_EQ(x.options.Method3Choices, 20.0f);
    EXPECT_EQ(x.options.MarkingMethod, 1);
  }
  // "Question Mapping New" reads four Booleans and all three maps.
  {
    QStringList old = b;
    const int at = find(old, "Question Mapping New5");
    old[at] = "Question Mapping New";
    // The removed line is the fifth mapping Boolean, which leaves the four that the older name
    // reads.
    old.removeAt(at + 5);
    FakePorts f;
    ExamWorkspace x;
    prepare(x, f);
    ASSERT_TRUE(load(x, old));
    EXPECT_EQ(x.options.Mapping, 4);
    EXPECT_TRUE(x.options.CustomChoiceMap == ws.options.CustomChoiceMap);
  }
  // Blocks without the optional sections keep the values in force.
  {
    QStringList old = b;
    const int mail = find(old, "Mail Info");
    // Three lines go: the "Mail Info" header and its two value lines.
    old.erase(old.begin() + mail, old.begin() + mail + 3);
    const int sec = find(old, "Section Codes");
    // The span is the 5-line section-code part, then the bonus header and its 2 lines, then the
    // 180 bonus lines, so the closing line follows the mapping section directly.
    old.erase(old.begin() + sec, old.begin() + sec + 5 + 3 + 180);
    FakePorts f;
    ExamWorkspace x;
    prepare(x, f);
    x.common.SmtpServer = "old.server";
    x.options.BonusMarks[1] = "bonus";
    ASSERT_TRUE(load(x, old));
    EXPECT_EQ(x.common.SmtpServer, "old.server");
    EXPECT_EQ(x.options.SectionCodes, 1);
    EXPECT_EQ(x.options.BonusMarks[1], "bonus");
    EXPECT_EQ(x.options.Mapping, 4);
  }
}

// The question-count line is rewritten for each case, so the count the test expects comes from
// that line and not from the key. A blank key line becomes the blank template. A key line shorter
// than 205 characters is padded to 205, its letters are upper-cased, and the digits after ':' are
// blanked.
TEST_F(OptionsBlockTest, KeyLineForms) {
  const QStringList b = blockOf(ws);
  struct Case {
    QString keyLine;
    QString expectedStart;
    int count;
  };
  const Case cases[] = {
      {"", "         |   :   * [9999]", 0},
      {"   ", "         |   :   * [9999]", 0},
      {"999999999|000:222* [0000]abc", "999999999|000:   * [0000]ABC", 50},  // exam code blanked
  };
  for (const auto& c : cases) {
    QStringList x = b;
    x[2] = c.keyLine;
    x[find(x, "Question Mapping New5") + 6] = " " + QString::number(c.count) + " ";
    ASSERT_TRUE(load(x)) << c.keyLine.toStdString();
    EXPECT_EQ(ws.keys.AnswerKeys[1].size(), 205);
    EXPECT_TRUE(ws.keys.AnswerKeys[1].startsWith(c.expectedStart)) << ws.keys.AnswerKeys[1].toStdString();
    EXPECT_EQ(ws.options.QuestionCount, c.count);
  }
}

// Control characters are dropped and ordinary blanks kept: "Mid\x01term\t 2" becomes "Midterm 2".
// The Boolean "true" is accepted in lower case, although "Yes" fails in MalformedBlocksFail. The
// server line is trimmed and split at its comma.
TEST_F(OptionsBlockTest, TextsLoseControlCharacters) {
  QStringList b = blockOf(ws);
  b[4] = "Mid\x01term\t 2";
  b[5] = "true";
  b[7] =
      "me@\x1b"
      "example.org";
  b[8] = "  smtp.example.org,No  ";
  ASSERT_TRUE(load(b));
  EXPECT_EQ(ws.options.ExamTitleText, "Midterm 2");
  EXPECT_EQ(ws.common.FromAddress, "me@example.org");
  EXPECT_EQ(ws.common.SmtpServer, "smtp.example.org");
  EXPECT_EQ(ws.common.SmtpAuthRequired, "No");

  // Blanks behind a control character are trimmed too.
  b[8] = QString("\x01 smtp.example.org,No") + QChar(0);
  ASSERT_TRUE(load(b));
  EXPECT_EQ(ws.common.SmtpServer, "smtp.example.org");

  // A server line without a comma means no authentication.
  b[8] = "smtp.example.org";
  ws.common.SmtpAuthRequired = "Yes";
  ASSERT_TRUE(load(b));
  EXPECT_EQ(ws.common.SmtpAuthRequired, "No");
}

// The writer keeps one value per line. Each CR or LF becomes one blank, so "Two\r\nLines" keeps
// its width, and a character outside Latin-1 becomes '?'. A comma inside an alternate or a map
// cell becomes a blank, so the comma-separated fields of the line still split the same way: "A,B"
// is written "A B".
TEST_F(OptionsBlockTest, WriterKeepsLineStructureWhateverTheTexts) {
  ws.options.ExamTitleText = "Two\r\nLines \u20AC";
  ws.options.ExamTitle = true;
  ws.options.AlternateAnswers[1] = {QString(), "A,B", QString(), QString(), QString()};
  ws.options.CustomQuestionMap.at(1, 1) = "1,2";
  QString key = BlankSheetTemplateFor(SheetFormat::Standard);
  key.replace(0, 9, kKeyStudentNumber);
  // The five characters at indices 25 to 29 are "A\rB\nC"; the CR lands at 26 and the LF at 28,
  // which is where the test expects blanks in the written key.
  key.replace(25, 5, "A\rB\nC");
  ws.keys.AnswerKeys[1] = key;
  const QStringList b = blockOf(ws);
  ASSERT_EQ(b.size(), 5436);
  // A line end becomes a blank in its column: nothing after it moves.
  EXPECT_EQ(b[2], QString(key).replace(26, 1, " ").replace(28, 1, " "));
  EXPECT_EQ(b[4], "Two  Lines ?");  // one byte per character, as every text
  EXPECT_EQ(b[200], "A B,,,");
  EXPECT_EQ(b[387], "1 2");
  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  EXPECT_TRUE(load(x, b));
}

// A control the reader drops is saved as a blank, so save, open, save gives
// the same file.
TEST_F(OptionsBlockTest, TitleIsSavedAsItReadsBack) {
  // The tab, \x01 and \x7F are each written as one blank, giving "Quiz 1  " followed by the kept
  // character, so the text read back equals the text written.
  ws.options.ExamTitle = true;
  ws.options.ExamTitleText = QString("Quiz\t1\x01\x7F") + QChar(0x9A);  // 0x9A a letter on Windows
  const QStringList first = blockOf(ws);
  EXPECT_EQ(first[4], QString("Quiz 1  ") + QChar(0x9A));
  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  ASSERT_TRUE(load(x, first));
  EXPECT_EQ(x.options.ExamTitleText, first[4]);
  EXPECT_EQ(blockOf(x)[4], first[4]);
}

// The Booleans accept " 0 " as false, "-1" as true and "FALSE" in capitals. With the second of the
// three checked, the method is 2, and " 4.00 " reads as 4.
TEST_F(OptionsBlockTest, BooleanAndNumberForms) {
  QStringList b = blockOf(ws);
  b[10] = " 0 ";
  b[11] = "-1";
  b[12] = "FALSE";
  b[13] = " 4.00 ";
  ASSERT_TRUE(load(b));
  EXPECT_EQ(ws.options.MarkingMethod, 2);
  EXPECT_FLOAT_EQ(ws.options.Method3Choices, 4.0f);
  // A method-3 factor out of range is only wrong while method 3 is chosen.
  b[13] = " 9 ";
  EXPECT_TRUE(load(b));
}

// The factor is line method + 4 and the section limits are lines sections + 3 and sections + 4.
// Leading numbers are taken and trailing text ignored: " 12abc" gives 12. The limits round half to
// even, so 4.5 gives 4 and 12.5 gives 12, while the factor keeps 2.5. A factor with no number
// gives 5 under method 3, a minimum with no number gives 1, and an empty maximum gives 999.
TEST_F(OptionsBlockTest, FactorAndSectionLimitsAreTheNumbersTheirLinesBeginWith) {
  setRichOptions(ws);
  const QStringList good = blockOf(ws);
  const int method = find(good, "Marking Method New");
  const int sections = find(good, "Section Codes");
  struct Case {
    const char* what;
    const char* factor;
    const char* lo;
    const char* hi;
    bool loads;
    float method3;
    int min, max;
  };
  const Case cases[] = {
      {"trailing words", " 3 choices", " 5 codes", " 12abc", true, 3.0f, 5, 12},
      {"halves to even", " 2.5", " 4.5 ", "12.5", true, 2.5f, 4, 12},
      {"factor without a number under method 3", "abc", " 5 ", " 12 ", true, 5.0f, 5, 12},
      {"minimum without a number", " 3 ", "low", " 12 ", true, 3.0f, 1, 12},
      {"empty maximum", " 3 ", " 5 ", "", true, 3.0f, 5, 999},
  };
  for (const auto& c : cases) {
    QStringList b = good;
    b[method + 4] = c.factor;
    b[sections + 3] = c.lo;
    b[sections + 4] = c.hi;
    FakePorts f;
    ExamWorkspace x;
    prepare(x, f);
    ASSERT_EQ(load(x, b), c.loads) << c.what;
    if (!c.loads) continue;
    EXPECT_FLOAT_EQ(x.options.Method3Choices, c.method3) << c.what;
    EXPECT_EQ(x.options.SectionCodeMin, c.min) << c.what;
    EXPECT_EQ(x.options.SectionCodeMax, c.max) << c.what;
  }
  // Under method 1 a factor line without a number reads as 0.
  QStringList b = blockOf(ws);
  // Lines method + 1 to method + 3 are the three method Booleans; checking the first and clearing
  // the third selects method 1.
  b[method + 1] = "True";
  b[method + 3] = "False";
  b[method + 4] = "none";
  ASSERT_TRUE(load(b));
  EXPECT_EQ(ws.options.MarkingMethod, 1);
  EXPECT_FLOAT_EQ(ws.options.Method3Choices, 0.0f);
}

// Every case edits one line of a block that loads, and each edited block must fail. Section names
// and the closing line are matched case-sensitively, a Boolean must not be a word such as "Yes",
// numbers may not carry trailing text, and a 5000-character line is refused.
TEST_F(OptionsBlockTest, MalformedBlocksFail) {
  setRichOptions(ws);
  const QStringList good = blockOf(ws);
  const int method = find(good, "Marking Method New");
  const int weights = find(good, "Question Weights");
  const int mapping = find(good, "Question Mapping New5");
  const int bonus = find(good, "Bonus Questions");
  struct Case {
    const char* what;
    std::function<void(QStringList&)> edit;
  };
  const Case cases[] = {
      {"lower-case section name", [&](QStringList& l) { l[weights] = "question weights"; }},
      {"no Answer Key line", [&](QStringList& l) { l[1] = "Answer key"; }},
      {"no Title line", [&](QStringList& l) { l[3] = "TITLE"; }},
      {"unknown section", [&](QStringList& l) { l[method] = "Marking Method Newer"; }},
      {"Boolean that is a word", [&](QStringList& l) { l[5] = "Yes"; }},
      {"Boolean that is empty", [&](QStringList& l) { l[method + 1] = ""; }},
      {"weight that is no number", [&](QStringList& l) { l[weights + 3] = "abc"; }},
      {"weight with trailing text", [&](QStringList& l) { l[weights + 3] = " 1 x"; }},
      {"question count that is no number", [&](QStringList& l) { l[mapping + 6] = " many "; }},
      {"no End of Options", [&](QStringList& l) { l.last() = "End of options"; }},
      {"ends mid-block", [&](QStringList& l) { l = l.mid(0, bonus + 50); }},
      {"ends after the header", [&](QStringList& l) { l = l.mid(0, 1); }},
      {"overlong line", [&](QStringList& l) { l[4] = QString(5000, 'x'); }},
  };
  for (const auto& c : cases) {
    QStringList bad = good;
    c.edit(bad);
    FakePorts f;
    ExamWorkspace x;
    prepare(x, f);
    EXPECT_FALSE(load(x, bad)) << c.what;
  }
  // The unchanged block still loads, so each failure above is its own edit's.
  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  EXPECT_TRUE(load(x, good));
}

TEST_F(OptionsBlockTest, OddValuesFallBackAndAreNamedByTheirLine) {
  setRichOptions(ws);
  const QStringList good = blockOf(ws);
  const int method = find(good, "Marking Method New");
  const int weights = find(good, "Question Weights");
  const int alternates = find(good, "Alternate Answers New");
  const int mapping = find(good, "Question Mapping New5");
  const int sections = find(good, "Section Codes");
  struct Case {
    const char* what;
    int line;  // 0-based index in the block, as edited
    QString value;
    std::function<bool(const ExamWorkspace&)> fellBack;
    QString replacedBy;  // empty: the value is held as it stands, nothing named
  };
  const Case cases[] = {
      {"method-3 factor above 5", method + 4, " 6 ", [](auto& x) { return x.options.Method3Choices == 6.0f; },
       ""},
      {"method-3 factor 1.5", method + 4, " 1.5 ", [](auto& x) { return x.options.Method3Choices == 1.5f; },
       ""},
      {"method-3 factor 1", method + 4, " 1 ", [](auto& x) { return x.options.Method3Choices == 5.0f; }, "5"},
      {"method-3 factor 1 as a single", method + 4, " 1.00000001 ",
       [](auto& x) { return x.options.Method3Choices == 5.0f; }, "5"},
      {"method-3 factor beyond a single", method + 4, " 1E+60 ",
       [](auto& x) { return x.options.Method3Choices == 5.0f && x.options.MarkingMethod == 3; }, "5"},
      {"two methods checked", method + 1, "True", [](auto& x) { return x.options.MarkingMethod == 1; },
       "the first item only"},
      {"no method checked", method + 3, "False", [](auto& x) { return x.options.MarkingMethod == 1; },
       "the first item only"},
      {"weight beyond a single", weights + 3, " 1E+60 ",
       [](auto& x) {
         // Only question 1 falls back to 1; question 2 keeps 1 + 2 * 0.25 = 1.5, so one line out
         // of range leaves its neighbours alone.
         return x.options.CustomWeightValues[1] == 1.0f && x.options.CustomWeightValues[2] == 1.5f;
       },
       "1"},
      {"key longer than the format", 2, "", [](auto& x) { return x.keys.AnswerKeys[1].size() == 205; },
       "its first 205 characters"},
      {"question count above 180", mapping + 6, " 181 ",
       [](auto& x) { return x.options.QuestionCount == 180; }, "180"},
      {"negative question count", mapping + 6, " -1 ", [](auto& x) { return x.options.QuestionCount == 0; },
       "0"},
      {"five alternates", alternates + 5, "A,B,C,D,E",
       [](auto& x) {
         return x.options.AlternateAnswers[3][2].isEmpty() && x.options.AlternateAnswers[3][4].isEmpty();
       },
       "no alternates"},
      {"comma in a map cell", mapping + 7, "1,2",
       [](auto& x) { return x.options.CustomQuestionMap.at(1, 1).isEmpty(); }, "an empty cell"},
      {"section minimum 0", sections + 3, " 0 ", [](auto& x) { return x.options.SectionCodeMin == 1; }, "1"},
      {"section maximum 1000", sections + 4, " 1000 ",
       [](auto& x) { return x.options.SectionCodeMax == 999; }, "999"},
      {"section range reversed", sections + 3, " 13 ",
       [](auto& x) { return x.options.SectionCodeMin == 13 && x.options.SectionCodeMax == 999; }, "999"},
  };
  for (const auto& c : cases) {
    QStringList b = good;
    // The key case ignores its value field: the key line gets one extra "A", giving 206
    // characters, and the test expects it cut back to 205.
    b[c.line] = c.line == 2 ? b[2] + "A" : c.value;
    FakePorts f;
    ExamWorkspace x;
    prepare(x, f);
    OptionsBlockReport report;
    ASSERT_TRUE(load(x, b, &report)) << c.what;
    EXPECT_TRUE(c.fellBack(x)) << c.what;
    EXPECT_EQ(report.failedLine, 0) << c.what;
    if (c.replacedBy.isEmpty()) {
      EXPECT_TRUE(report.replaced.isEmpty()) << c.what;
      continue;
    }
    ASSERT_EQ(report.replaced.size(), 1) << c.what;
    // Section ranges reversed name the maximum, the line replaced.
    const int named = c.line == sections + 3 && c.value == " 13 " ? sections + 4
                      : c.replacedBy == "the first item only"     ? method + 1
                                                                  : c.line;
    // A group is shown by all its lines.
    const QString shown = c.line == 2                             ? b[2].left(40) + "..."
                          : c.replacedBy == "the first item only" ? b.mid(method + 1, 3).join(",")
                                                                  : b[named];
    // The message names the 1-based line (index + 1) and quotes the text as it was. A key is
    // quoted as its first 40 characters plus "...", and the three method lines are joined with
    // commas.
    EXPECT_EQ(report.replaced[0],
              QString("Options block line %1: \"%2\" replaced by %3").arg(named + 1).arg(shown, c.replacedBy))
        << c.what;
  }

  // Many replaced values: the first ten are named, then how many more.
  QStringList b = good;
  // Twelve map cells with commas give twelve replacements. The message joins entries with CRLF and
  // lists ten of them, and an eleventh line says how many more there were.
  for (int q = 0; q < 12; ++q) b[mapping + 7 + q] = "1,2";
  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  OptionsBlockReport report;
  ASSERT_TRUE(load(x, b, &report));
  const QStringList lines = replacedValuesMessage(report).split("\r\n");
  ASSERT_EQ(lines.size(), 11);
  EXPECT_EQ(lines[10], "...and 2 more");
}

// Weights come in runs of one text; each line of a run is still its own:
// its value, and its own note when it is replaced.
TEST_F(OptionsBlockTest, RepeatedWeightLinesAreEachReadAndNamed) {
  // The runs test that identical neighbouring lines are still parsed one by one. Questions 4 and 5
  // hold 1E+60, and each gets its own entry at 1-based line first + 4 and first + 5.
  setRichOptions(ws);
  QStringList b = blockOf(ws);
  const int first = find(b, "Question Weights") + 3;  // question 1
  const QString lines[] = {" 2 ", " 2 ", " 2 ", " 1E+60 ", " 1E+60 ", " 2 ", " .5 ", " .5 ", " 2 "};
  for (int q = 0; q < 9; ++q) b[first + q] = lines[q];
  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  OptionsBlockReport report;
  ASSERT_TRUE(load(x, b, &report));
  const float want[] = {2, 2, 2, 1, 1, 2, 0.5f, 0.5f, 2};
  for (int q = 0; q < 9; ++q)
    EXPECT_EQ(x.options.CustomWeightValues[size_t(q) + 1], want[q]) << "question " << q + 1;
  ASSERT_EQ(report.replaced.size(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(report.replaced[i],
              QString("Options block line %1: \" 1E+60 \" replaced by 1").arg(first + 3 + i + 1));
}

TEST_F(OptionsBlockTest, UnreadableBlockNamesTheLineItFailedAt) {
  const QStringList good = blockOf(ws);
  const struct {
    int keep;  // lines of the block kept (a block cut short)
    int line;
  } cases[] = {{1, 2}, {3, 4}, {5436 - 1, 5436}, {17 + 20, 38}};
  for (const auto& c : cases) {
    FakePorts f;
    ExamWorkspace x;
    prepare(x, f);
    OptionsBlockReport report;
    EXPECT_FALSE(load(x, good.mid(0, c.keep), &report));
    EXPECT_EQ(report.failedLine, c.line) << c.keep;
  }
  EXPECT_EQ(unreadableBlockLine(38),
            "Options block unreadable at line 38: default marking options in effect");
}

// Upper-casing works character by character within Latin-1. a, b and c become A, B and C, and é
// becomes É. ß, ÿ and µ have no single Latin-1 upper-case form and stay as they are, and so does
// ÷. The digits after ':' are blanked as in KeyLineForms.
TEST_F(OptionsBlockTest, KeyIsUpperCasedByteForByte) {
  QStringList b = blockOf(ws);
  b[2] = QString("999999999|000:000* [0000]ab\u00DF\u00FF\u00B5\u00E9\u00F7c").leftJustified(205, ' ');
  ASSERT_TRUE(load(b));
  EXPECT_EQ(ws.keys.AnswerKeys[1],
            QString("999999999|000:   * [0000]AB\u00DF\u00FF\u00B5\u00C9\u00F7C").leftJustified(205, ' '));
}

// A count of 46 is accepted but held at 45 in the Extended format.
TEST_F(OptionsBlockTest, ExtendedBlockLimitsQuestionsTo45) {
  ws.options.format = SheetFormat::Extended;
  RebuildBlankSheetTemplate(ws);
  QStringList b = blockOf(ws);
  b[find(b, "Question Mapping New5") + 6] = " 46 ";
  EXPECT_TRUE(load(b));
  EXPECT_EQ(ws.options.QuestionCount, 45);
  // Method 3 checked, as only a block can set it in this format.
  b = blockOf(ws);
  const int method = find(b, "Marking Method New");
  b[method + 1] = "False";
  b[method + 3] = "True";
  ASSERT_TRUE(load(b));
  EXPECT_EQ(ws.options.MarkingMethod, 3);
  EXPECT_FLOAT_EQ(ws.options.Method3Choices, 5.0f);
}

TEST_F(OptionsBlockTest, SingleValuesAreWrittenSoTheyReadBackTheSame) {
  // 16777217.0f is not exactly representable and is stored as 16777216. The test only requires
  // that the written text, parsed as a double and narrowed to float, gives back the same float.
  const float values[] = {0.5f, 1.25f, 2.3456789f, 16777217.0f, 1e-7f, 3.14159274f};
  for (float v : values) {
    ws.options.CustomWeightValues[1] = v;
    const QStringList b = blockOf(ws);
    EXPECT_EQ(float(b[17].trimmed().toDouble()), v) << b[17].toStdString();
  }
  ws.options.CustomWeightValues[1] = 0.5f;
  EXPECT_EQ(blockOf(ws)[17], " .5 ");
}

class OptFileTest : public OptionsBlockTest {
 protected:
  // The file name is queued in the prompter before SaveOPTfile so that the save dialog returns it.
  QString saveOpt(const QString& name) {
    const QString path = work + "/" + name;
    fake.prompter.file(path);
    SaveOPTfile(ws);
    return path;
  }
};

// Flags are in use and sheets are listed, yet the file's header has no Flags word. Saving leaves
// DatModified unchanged, while opening the file sets it.
TEST_F(OptFileTest, SavedFileLoadsBackAndMarksTheDatFileChanged) {
  setRichOptions(ws);
  ws.sheets.FlagsInUse = true;
  ws.sheets.SheetCount = 4;
  const QString path = saveOpt("exam.opt");
  EXPECT_TRUE(ws.sheets.FlagsInUse);  // restored after the write
  EXPECT_FALSE(ws.common.DatModified);
  const QByteArray bytes = readFile(path);
  EXPECT_TRUE(bytes.startsWith("Vantorima Options Standard\r\nAnswer Key\r\n"));
  EXPECT_TRUE(bytes.endsWith("End of Options\r\n"));

  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  // The answers are queued in the order OpenOPT asks: first OK to the overwrite warning, then the
  // file name for the dialog.
  f.prompter.answer(vbOK);
  f.prompter.file(path);
  OpenOPT(x);
  EXPECT_EQ(f.prompter.transcript.value(0),
            "MSGBOX style=65 title=\"Vantorim\" text=\"Current Option Settings will be Overwritten\" -> 1");
  EXPECT_TRUE(x.common.DatModified);
  EXPECT_EQ(x.options.ExamTitleText, "Midterm 2");
  EXPECT_EQ(x.options.Mapping, 2);
  EXPECT_EQ(x.keys.AnswerKeys[1], ws.keys.AnswerKeys[1]);
  EXPECT_EQ(f.prompter.messages.size(), 1);
}

// Records the file name each dialog starts with.
class NamingPrompter : public ScriptedPrompter {
 public:
  // Each override records the dialog's starting name and then delegates, so the scripted answers
  // still decide the result.
  std::optional<QString> openFile(const FileDialogRequest& req) override {
    names << "open " + req.initialName;
    return ScriptedPrompter::openFile(req);
  }
  std::optional<QString> saveFile(const FileDialogRequest& req) override {
    names << "save " + req.initialName;
    return ScriptedPrompter::saveFile(req);
  }
  QStringList names;
};

// The save dialog is cancelled. Then OK is given at the warning and the open dialog is cancelled,
// so each dialog records its starting name exactly once.
TEST_F(OptFileTest, DialogsStartWithTheOptPattern) {
  NamingPrompter p;
  ws.ports.prompter = &p;
  p.fileCancel();
  SaveOPTfile(ws);
  p.answer(vbOK);
  p.fileCancel();
  OpenOPT(ws);
  EXPECT_EQ(p.names, QStringList({"save *.opt", "open *.opt"}));
}

// The three refused cases are a header in lower case, an empty file and a missing file. The
// refusal is the second message, after the overwrite warning, and neither the options nor
// DatModified change.
TEST_F(OptFileTest, RefusedFilesChangeNothing) {
  ws.options.ExamTitle = true;
  ws.options.ExamTitleText = "Keep";
  const QString notOptions = "Not an Options File\r\n...Load Ignored";
  writeFile(work + "/lower.opt", "vantorima options Standard\r\nAnswer Key\r\n");
  writeFile(work + "/empty.opt", "");
  const QString cases[] = {work + "/lower.opt", work + "/empty.opt", work + "/missing.opt"};
  for (const QString& path : cases) {
    fake.prompter.messages.clear();
    fake.prompter.answer(vbOK);
    fake.prompter.file(path);
    OpenOPT(ws);
    EXPECT_EQ(fake.prompter.messages.value(1), notOptions) << path.toStdString();
    EXPECT_EQ(ws.options.ExamTitleText, "Keep");
    EXPECT_FALSE(ws.common.DatModified);
  }
  // Cancel at the warning, or in the dialog, ends quietly.
  fake.prompter.messages.clear();
  fake.prompter.answer(vbCancel);
  OpenOPT(ws);
  fake.prompter.answer(vbOK);
  fake.prompter.fileCancel();
  OpenOPT(ws);
  EXPECT_EQ(fake.prompter.messages.size(), 2);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
  EXPECT_EQ(ws.options.ExamTitleText, "Keep");
}

// The file is cut 5 lines after the weights header. The options and the menu go back to their
// defaults, while the server read from the mail lines before the cut is kept.
TEST_F(OptFileTest, BrokenBlockResetsTheOptionsButKeepsMailReadBeforeIt) {
  setRichOptions(ws);
  QStringList b = blockOf(ws);
  b = b.mid(0, find(b, "Question Weights") + 5);  // the file ends mid-block
  writeFile(work + "/cut.opt", joinLines(b));

  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  f.prompter.answer(vbOK);
  f.prompter.file(work + "/cut.opt");
  OpenOPT(x);
  EXPECT_EQ(f.prompter.messages.last(), "Fatal Options File Load Error\r\nAll Options Lost");
  EXPECT_FALSE(x.options.ExamTitle);
  EXPECT_TRUE(x.keys.AnswerKeys[1].isEmpty());
  EXPECT_EQ(x.options.MarkingMethod, 1);
  EXPECT_TRUE(x.menus.checked("MarkingMethod_1"));
  EXPECT_EQ(x.common.SmtpServer, "mail.example.org");
}

// The file is Extended and the workspace is Standard, so OpenOPT asks "Save First ?" before
// switching. The answers are queued in order: OK to the warning, the file name, then the Save
// First answer.
TEST_F(OptFileTest, OtherFormatSwitchesFirstUnlessSaveFirstIsCancelled) {
  ws.options.format = SheetFormat::Extended;
  RebuildBlankSheetTemplate(ws);
  ws.options.QuestionCount = 30;
  writeFile(work + "/ext.opt", joinLines(blockOf(ws)));

  FakePorts f;
  ExamWorkspace x;
  prepare(x, f);
  x.sheets.SheetCount = 2;  // stands for an open, changed file
  x.common.DatModified = true;
  x.options.ExamTitle = true;
  f.prompter.answer(vbOK);
  f.prompter.file(work + "/ext.opt");
  // Cancel here leaves the format, the sheet count and the title as they were, and only two
  // messages are shown.
  f.prompter.answer(vbCancel);  // "Save First ?"
  OpenOPT(x);
  EXPECT_TRUE(x.options.standard());
  EXPECT_EQ(x.sheets.SheetCount, 2);
  EXPECT_TRUE(x.options.ExamTitle);
  EXPECT_EQ(f.prompter.messages.value(1), "Save First ?");
  EXPECT_EQ(f.prompter.messages.size(), 2);

  f.prompter.answer(vbOK);
  f.prompter.file(work + "/ext.opt");
  // No switches to Extended without saving. The test expects SheetCount -1, the question count of
  // 30 from the file, the first MultChoiceType item checked and DatModified set.
  f.prompter.answer(vbNo);
  OpenOPT(x);
  EXPECT_FALSE(x.options.standard());
  EXPECT_EQ(x.sheets.SheetCount, -1);
  EXPECT_EQ(x.options.QuestionCount, 30);
  EXPECT_TRUE(x.menus.checked("MultChoiceType_1"));
  EXPECT_TRUE(x.common.DatModified);
}

// Each failure sets SaveCancelled. The message gives the file, its folder and the system's reason,
// separated by CRLF.
TEST_F(OptFileTest, FailedSaveLeavesTheOldFileAndRaisesSaveCancelled) {
  // The target's folder does not exist.
  fake.prompter.file(work + "/nowhere/exam.opt");
  SaveOPTfile(ws);
  // "Unexpected Options File Save Error", then the file, its folder and the system's reason.
  EXPECT_EQ(fake.prompter.messages.last(),
            "Unexpected Options File Save Error\r\n...Contents may be Corrupted or Incomplete\r\n\r\nFile: " +
                work + "/nowhere/exam.opt\r\nFolder: " + work + "/nowhere\r\nNo such file or directory");
  EXPECT_TRUE(ws.common.SaveCancelled);

  // A target that is a folder stays as it was.
  ws.common.SaveCancelled = false;
  // A folder with the target's name keeps the save from replacing it, and the test checks that it
  // is still a folder afterwards.
  QDir(work).mkdir("taken.opt");
  fake.prompter.file(work + "/taken.opt");
  SaveOPTfile(ws);
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_TRUE(QFileInfo(work + "/taken.opt").isDir());

  // Replacing an existing file writes the whole block.
  writeFile(work + "/old.opt", "old");
  ws.common.SaveCancelled = false;
  saveOpt("old.opt");
  EXPECT_FALSE(ws.common.SaveCancelled);
  // 5436 CRLF endings, one per line, means every line of the block was written over the old
  // contents.
  EXPECT_EQ(readFile(work + "/old.opt").count("\r\n"), 5436);
}

}  // namespace
