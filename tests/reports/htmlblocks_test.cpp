/*
 * Tests the HTML blocks a report writes for one scored sheet and for the class statistics. Each
 * block is rendered into an in-memory QBuffer through an HtmlOut writer, and the result is
 * compared as Latin-1 text. The fixture builds a sheet from the blank template, with the student
 * number at column 1, the exam code at 15 and the answers from 26. It fills the score fields of
 * one shared ExamWorkspace, then calls HTMLanswers or HTMLstats. The tests pin down exact markup,
 * the colour chosen by each answer's status, open versus closed tag modes, numeric references for
 * characters above ASCII, and a sticky failure flag.
 */
#include "reports/htmlblocks.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <algorithm>

#include "common/textutil.h"
#include "exam/sheetrecord.h"

// Lets gtest print QString values as quoted text in failure messages instead of as raw objects.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kBlue = "<font color=#0000FF>";
const QString kRed = "<font color=#FF0000>";
const QString kBlack = "<font color=#000000>";
// The two ruler lines above standard answer rows. The first puts a digit over every tenth column.
// The second repeats 1234567890 nine times after three spaces, so its 90 columns line up under the
// answers that follow the "00 " row label.
const QString kStdRuler1 =
    "            1         2         3         4         5         6         7         8         9";
const QString kStdRuler2 = "   " + QString("1234567890").repeated(9);

class HtmlBlocks : public ::testing::Test {
 protected:
  QString sheet(const QString& sn, const QString& code, const QString& answers,
                SheetFormat f = SheetFormat::Standard) {
    QString s = BlankSheetTemplateFor(f);
    setCol(s, 1, sn);
    setCol(s, 15, code);
    setCol(s, 26, answers);
    return s;
  }
  // Statuses are stored from AnswerStatus[1] on, one per question. Index 0 and every question past
  // the list stay 0, so {1, 2, 0, 1, 2} sets questions 1 to 5 only.
  void score(int correct, int incorrect, float raw, float percent, std::initializer_list<int> status) {
    ws.score.NumCorrect = correct;
    ws.score.NumIncorrect = incorrect;
    ws.score.RawScore = raw;
    ws.score.GradePercent = percent;
    ws.score.AnswerStatus.fill(0);
    int q = 1;
    for (int s : status) ws.score.AnswerStatus[size_t(q++)] = s;
  }
  // Every answers block is also checked for a write failure, so a test that compares only part of
  // the text still catches a broken writer.
  QString answers(const QString& sheetText, bool substitute, BlockTags tags = BlockTags::Open) {
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    HtmlOut out(buf);
    HTMLanswers(ws, out, sheetText, substitute, tags);
    EXPECT_FALSE(out.failed());
    return QString::fromLatin1(buf.data());
  }
  QString stats() {
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    HtmlOut out(buf);
    HTMLstats(ws, out);
    return QString::fromLatin1(buf.data());
  }
  ExamWorkspace ws;
};

TEST_F(HtmlBlocks, StatisticsTable) {
  // Index 0 is never copied. StatValues[1..14] feed the table rows in order. The expected text
  // shows the rounding per row: one decimal for the Mean through Maximum rows (64.31 gives 64.3),
  // three decimals for Skew (-0.2345 gives -0.235), and whole numbers for N and the grade counts.
  const float values[15] = {0, 64.31f, 12.25f, 65, 70, 20, 100, -0.2345f, 25, 2, 3, 5, 9, 4, 2};
  for (size_t i = 1; i <= 14; ++i) ws.analysis.stats.StatValues[i] = values[i];
  EXPECT_EQ(stats(),
            "<table border=all cols=1 width=50%>\r\n"
            "<tr><td align=center><b>Mean: 64.3</b></tr>\r\n"
            "<tr><td align=center><b>Standard Deviation: 12.3</b></tr>\r\n"
            "<tr><td align=center><b>Median: 65.0</b></tr>\r\n"
            "<tr><td align=center><b>Mode: 70.0</b></tr>\r\n"
            "<tr><td align=center><b>Minimum: 20.0</b></tr>\r\n"
            "<tr><td align=center><b>Maximum: 100.0</b></tr>\r\n"
            "<tr><td align=center><b>Skew: -0.235</b></tr>\r\n"
            "<tr><td align=center><b>N of Statistic: 25</b></tr>\r\n"
            "<tr><td align=center><b>A+: 2</b></tr>\r\n"
            "<tr><td align=center><b>A: 3</b></tr>\r\n"
            "<tr><td align=center><b>B: 5</b></tr>\r\n"
            "<tr><td align=center><b>C: 9</b></tr>\r\n"
            "<tr><td align=center><b>D: 4</b></tr>\r\n"
            "<tr><td align=center><b>F: 2</b></tr>\r\n"
            "</table><p>\r\n");
}

// With every value undefined, only Mode and Skew print words ("multi" and "n/a"). The other rows
// print the marker value itself, with one decimal or none as in the normal table.
TEST_F(HtmlBlocks, UndefinedModeAndSkewOnlyThere) {
  ws.analysis.stats.StatValues.fill(kStatUndefined);
  const QStringList lines = stats().split("\r\n");
  EXPECT_EQ(lines[1], "<tr><td align=center><b>Mean: -9999.0</b></tr>");
  EXPECT_EQ(lines[4], "<tr><td align=center><b>Mode: multi</b></tr>");
  EXPECT_EQ(lines[7], "<tr><td align=center><b>Skew: n/a</b></tr>");
  EXPECT_EQ(lines[8], "<tr><td align=center><b>N of Statistic: -9999</b></tr>");
}

TEST_F(HtmlBlocks, StandardAnswers) {
  ws.options.QuestionCount = 5;
  score(2, 2, 2.0f, 40.0f, {1, 2, 0, 1, 2});
  // Statuses 1, 2, 0, 1, 2 colour the answers blue, red, black, blue, red. In the open mode each
  // colour change adds a new font tag without closing the old one, and red or black answers switch
  // back to blue afterwards. The student number 987654321 keeps only its last five digits behind
  // four stars. The "90 " label of the second row appears even with five questions.
  const QString s = sheet("987654321", "111", "AB D?");
  const QString expected = "<pre>" + kBlack + "\r\n" +
                           "Student: ****54321  Exam Code: 111  Mark: 40.0%  Raw Score: 2.0  Correct:  2   "
                           "Incorrect:  2 \r\n" +
                           kStdRuler1 + "\r\n" + kStdRuler2 + "\r\n" + "00 " + kBlue + "A" + kRed + "B" +
                           kBlue + kBlack + " " + kBlue + "D" + kRed + "?" + kBlue + "\r\n" + kBlack + "90 " +
                           kBlue + "\r\n</pre>\r\n";
  EXPECT_EQ(answers(s, false), expected);
  // The instructor's sample never shows the sheet's own number.
  QString sample = expected;
  // With substitute set, only the shown student number changes; the sheet's answers, code and
  // score stay the same.
  sample.replace("****54321", "****56789");
  EXPECT_EQ(answers(s, true), sample);
}

// A block with closed tags shows the same text in the same colours and
// leaves no tag open behind it.
TEST_F(HtmlBlocks, ClosedBlocksCloseEveryTagTheyOpen) {
  ws.options.QuestionCount = 5;
  score(2, 2, 2.0f, 40.0f, {1, 2, 0, 1, 2});
  // In the closed mode blue is opened once per row. Each red or black answer gets its own tag,
  // closed right after the letter, and every row and the block close what they opened before the
  // line end or </pre>.
  EXPECT_EQ(answers(sheet("987654321", "111", "AB D?"), false, BlockTags::Closed),
            "<pre>" + kBlack + "\r\n" +
                "Student: ****54321  Exam Code: 111  Mark: 40.0%  Raw Score: 2.0  Correct:  2   Incorrect:  "
                "2 \r\n" +
                kStdRuler1 + "\r\n" + kStdRuler2 + "\r\n" + "00 " + kBlue + "A" + kRed + "B</font>" + kBlack +
                " </font>D" + kRed + "?</font></font>\r\n90 " + kBlue + "</font>\r\n</font></pre>\r\n");

  // Two full standard rows (180 questions), a part-filled extended layout (45) and an empty one
  // (0), all checked for balanced tags.
  const struct {
    SheetFormat format;
    int questions;
  } cases[] = {{SheetFormat::Standard, 180}, {SheetFormat::Extended, 45}, {SheetFormat::Extended, 0}};
  for (const auto& c : cases) {
    ws.options.format = c.format;
    ws.options.QuestionCount = c.questions;
    // Statuses cycle 0, 1, 2 so that every colour change occurs many times in each row.
    for (size_t q = 0; q < ws.score.AnswerStatus.size(); ++q) ws.score.AnswerStatus[q] = int(q % 3);
    const QString s = sheet("111112222", "000", QString("ABCDE").repeated(36), c.format);
    const QString closed = answers(s, false, BlockTags::Closed);
    EXPECT_EQ(closed.count("<font"), closed.count("</font>")) << c.questions;
    // Tags opened and closed in order: never more closed than open.
    int depth = 0, lowest = 0;
    // Each "font" found is an opening tag when preceded by '<' and a closing one otherwise
    // ("</font>"). The running depth must never drop below zero and must end at zero.
    for (qsizetype i = closed.indexOf("font"); i >= 0; i = closed.indexOf("font", i + 1))
      lowest = std::min(lowest, depth += closed[i - 1] == u'<' ? 1 : -1);
    EXPECT_EQ(lowest, 0) << c.questions;
    EXPECT_EQ(depth, 0) << c.questions;
    static const QRegularExpression tag("<[^>]*>");
    // Stripping every tag from both modes must leave the same text, so the closed mode changes
    // only tags, never visible characters.
    EXPECT_EQ(QString(closed).remove(tag), answers(s, false).remove(tag)) << c.questions;
  }
}

TEST_F(HtmlBlocks, StandardSecondRowAndUnchangedExamCode) {
  ws.options.QuestionCount = 120;
  ws.score.AnswerStatus.fill(1);
  QString a;
  // Letters cycle from 'B' ('A' + 1 % 5). With 120 questions the first row shows answers 1 to 90
  // and the second row the last 30.
  for (int q = 1; q <= 120; ++q) a += QChar('A' + (q % 5));
  const QStringList lines = answers(sheet("12345", " 2x", a), false).split("\r\n");
  // The pieces are <pre>, the header, two rulers, two answer rows and </pre>.
  ASSERT_EQ(lines.size(), 8);  // the last piece is empty after the final CR LF
  // A five-digit student number shows as "****5" padded to the usual width, and the exam code "
  // 2x" is printed exactly as written on the sheet.
  EXPECT_TRUE(lines[1].startsWith("Student: ****5      Exam Code:  2x  Mark:"));
  // With every answer at status 1 the row is one blue run, with no tag between letters.
  EXPECT_EQ(lines[4], "00 " + kBlue + a.left(90));
  EXPECT_EQ(lines[5], kBlack + "90 " + kBlue + a.mid(90));
}

TEST_F(HtmlBlocks, BytesBeyondAsciiStandAsReferences) {
  ws.options.QuestionCount = 3;
  score(1, 1, 1.0f, 33.3f, {1, 2, 0});
  // Each character above 127 becomes a decimal numeric reference of its code: 0xDC gives &#220;.
  // This holds in the student number, the exam code and the answers alike.
  const QString out = answers(sheet(QString::fromLatin1("1234\xdc"
                                                        "5678"),
                                    QString::fromLatin1("\xe9"
                                                        "1"),
                                    QString::fromLatin1("A\xc4\xff")),
                              false);
  EXPECT_TRUE(out.contains("Student: ****&#220;5678  Exam Code: &#233;1 ")) << out.toStdString();
  EXPECT_TRUE(
      out.contains("00 " + kBlue + "A" + kRed + "&#196;" + kBlue + kBlack + "&#255;" + kBlue + "\r\n"));
}

// Extended sheets print 20 letter positions per question and four questions per row, labelled by
// question range. The rulers number the questions and repeat A to T. The label is black and each
// block takes its status colour.
TEST_F(HtmlBlocks, ExtendedRows) {
  ws.options.format = SheetFormat::Extended;
  ws.options.QuestionCount = 2;
  score(1, 0, 1.0f, 50.0f, {1, 0});
  const QString block1 = "A C" + QString(17, ' ');
  const QString s = sheet("111112222", "000", block1, SheetFormat::Extended);
  const QStringList lines = answers(s, false).split("\r\n");
  // The pieces are <pre>, the header, two rulers, one row and </pre>.
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[2], "                1                    2                    3                    4");
  EXPECT_EQ(lines[3],
            " Que   ABCDEFGHIJKLMNOPQRST ABCDEFGHIJKLMNOPQRST ABCDEFGHIJKLMNOPQRST ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(lines[4], kBlack + "01-04  " + kBlue + block1 + " " + kBlack + QString(21, ' ') + kBlue);
  EXPECT_EQ(lines[5], "</pre>");
}

// Forty-five questions need ceil(45 / 4) = 12 rows. The last row is labelled 45-48 but holds only
// question 45, red because every status is 2.
TEST_F(HtmlBlocks, ExtendedRowCountsAndLabels) {
  ws.options.format = SheetFormat::Extended;
  const QString s = sheet("111112222", "000", "", SheetFormat::Extended);
  ws.score.AnswerStatus.fill(2);

  ws.options.QuestionCount = 45;
  QStringList rows = answers(s, false).split("\r\n").mid(4);
  rows = rows.mid(0, rows.indexOf("</pre>"));
  ASSERT_EQ(rows.size(), 12);
  EXPECT_TRUE(rows[0].startsWith(kBlack + "01-04  " + kBlue));
  EXPECT_TRUE(rows[10].startsWith(kBlack + "41-44  " + kBlue));
  EXPECT_EQ(rows[11], kBlack + "45-48  " + kBlue + kRed + QString(21, ' ') + kBlue);

  // No question at all: one empty line where the rows would be.
  ws.options.QuestionCount = 0;
  // Rows start after <pre>, the header and the two rulers.
  rows = answers(s, false).split("\r\n").mid(4);
  EXPECT_EQ(rows, (QStringList{"", "</pre>", ""}));
}

// A buffer opened read-only makes the first write fail. failed() stays true after the whole block
// and keeps a non-empty error text.
TEST_F(HtmlBlocks, FailedWriteStaysFailed) {
  QBuffer buf;
  buf.open(QIODevice::ReadOnly);
  HtmlOut out(buf);
  EXPECT_FALSE(out.failed());
  HTMLstats(ws, out);
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.errorString().isEmpty());
}

}  // namespace
