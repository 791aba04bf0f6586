/*
 * Checks Statistics, which computes fourteen shown values from the 1-based PercentMarks list. Also
 * checks the marks-list entry builders, GetFromStrings, which reads fields back out of entries,
 * and TreeSort. The tests compare against hand-worked strings, including "n/a" for an undefined
 * skew and "multi" for a shared mode.
 */
#include "analysis/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysislists.h"
#include "common/textutil.h"
#include "common/workspace.h"

namespace {

// Runs Statistics on the marks and returns the fourteen shown values.
std::vector<QString> shown(ExamWorkspace& ws, const std::vector<float>& marks) {
  // Statistics reads N from StatValues[8], so it is set before the call and every other value
  // starts from zero.
  ws.analysis.stats.StatValues = {};
  for (size_t i = 0; i < marks.size(); ++i) ws.analysis.lists.PercentMarks[i + 1] = marks[i];
  ws.analysis.stats.StatValues[8] = float(marks.size());
  Statistics(ws, int(marks.size()));
  std::vector<QString> out;
  for (int i = 1; i <= 14; ++i) out.push_back(statValueText(ws.analysis.stats, i));
  return out;
}

}  // namespace

TEST(Statistics, ShownValuesOfSmallClasses) {
  struct Case {
    const char* name;
    std::vector<float> marks;
    std::vector<const char*> expected;  // mean, sd, median, mode, min, max, skew, N, A+ A B C D F
  };
  // The deviation is the population one: 70, 50, 60, 70, 50 has mean 60 and variance 400 / 5 = 80,
  // giving 8.9. The mode reads "multi" when the longest run of equal marks is shared. The skew
  // reads n/a for one or two marks or a zero deviation.
  const std::vector<Case> cases = {
      {"none", {}, {"0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.000", "0", "0", "0", "0", "0", "0", "0"}},
      {"one",
       {72.5f},
       {"72.5", "0.0", "72.5", "72.5", "72.5", "72.5", "n/a", "1", "0", "0", "1", "0", "0", "0"}},
      {"two",
       {80, 60},
       {"70.0", "10.0", "70.0", "multi", "60.0", "80.0", "n/a", "2", "0", "1", "0", "1", "0", "0"}},
      {"two runs of two",
       {70, 50, 60, 70, 50},
       {"60.0", "8.9", "60.0", "multi", "50.0", "70.0", "0.000", "5", "0", "0", "2", "1", "2", "0"}},
      {"longest run",
       {70, 50, 60, 50, 70, 50},
       {"58.3", "9.0", "55.0", "50.0", "50.0", "70.0", "0.456", "6", "0", "0", "2", "1", "3", "0"}},
      {"symmetric",
       {60, 40, 50},
       {"50.0", "8.2", "50.0", "multi", "40.0", "60.0", "0.000", "3", "0", "0", "0", "1", "1", "1"}},
      {"right skew",
       {90, 10, 20},
       {"40.0", "35.6", "20.0", "multi", "10.0", "90.0", "1.630", "3", "1", "0", "0", "0", "0", "2"}},
      {"all equal",
       {66.7f, 66.7f, 66.7f, 66.7f},
       {"66.7", "0.0", "66.7", "66.7", "66.7", "66.7", "n/a", "4", "0", "0", "0", "4", "0", "0"}},
      {"band bounds",
       {90.0f, 89.9f, 50.0f, 49.9f, 100.0f},
       {"76.0", "21.6", "89.9", "multi", "49.9", "100.0", "-0.471", "5", "2", "1", "0", "0", "1", "1"}},
      // Exact halves of a tenth round away from zero in the median as in the mean.
      {"exact half",
       {5.1f, 30.8f},
       {"18.0", "12.9", "18.0", "multi", "5.1", "30.8", "n/a", "2", "0", "0", "0", "0", "0", "2"}},
      {"exact half above",
       {49.1f, 49.2f, 10.0f, 90.0f},
       {"49.6", "28.3", "49.2", "multi", "10.0", "90.0", "0.078", "4", "1", "0", "0", "0", "0", "3"}},
  };
  // In "band bounds", 90 and 100 count as A+, 89.9 as A, 50 as D and 49.9 as F. Each band's lower
  // bound is therefore inclusive.
  for (const Case& c : cases) {
    ExamWorkspace ws;
    const auto got = shown(ws, c.marks);
    for (int i = 0; i < 14; ++i)
      EXPECT_EQ(got[size_t(i)], QString::fromLatin1(c.expected[size_t(i)])) << c.name << " item " << i + 1;
  }
}

// Statistics sorts PercentMarks in place from index 1. Here the mode is 10, the only mark that
// repeats.
TEST(Statistics, LeavesTheMarksSortedAndFlagsUndefinedValues) {
  ExamWorkspace ws;
  shown(ws, {30, 10, 20, 10});
  const auto& x = ws.analysis.lists.PercentMarks;
  EXPECT_EQ(std::vector<float>(x.begin() + 1, x.begin() + 5), (std::vector<float>{10, 10, 20, 30}));
  EXPECT_EQ(ws.analysis.stats.StatValues[4], 10.0f);

  // An all-equal class has a deviation of exactly 0 and no skew.
  shown(ws, {33.3f, 33.3f, 33.3f});
  EXPECT_EQ(ws.analysis.stats.StatValues[2], 0.0f);
  // kStatUndefined marks the skew as undefined, and statValueText shows it as n/a.
  EXPECT_EQ(ws.analysis.stats.StatValues[7], kStatUndefined);
}

// An entry is the sheet's first nine characters, a space, a five-wide grade, a five-wide score and
// the four-digit record. A wider score such as 1234.5 pushes the record right, yet GetFromStrings
// still finds it.
TEST(AnalysisLists, EntriesAndTheirFields) {
  ExamWorkspace ws;
  const QString sheet = QStringLiteral("123456789|001:000* [0012]");
  auto& m = ws.analysis.lists.MarksList;
  m[1] = marksListEntry(sheet, 67.5f, 27.0f, 12);
  m[2] = marksListEntry(sheet, 67.5f, 1234.5f, 12);
  EXPECT_EQ(m[1], QStringLiteral("123456789  67.5 27.00012"));
  EXPECT_EQ(m[2], QStringLiteral("123456789  67.51234.50012"));
  EXPECT_EQ(gradeListEntry(67.5f, 12), QStringLiteral("067.5 0012"));
  EXPECT_EQ(matchListEntry(sheet, 27, 12), QStringLiteral("027 123456789 0012"));

  EXPECT_EQ(GetFromStrings(ws, 1, "id"), QStringLiteral("123456789"));
  EXPECT_EQ(GetFromStrings(ws, 1, "grade"), QStringLiteral(" 67.5"));
  EXPECT_EQ(GetFromStrings(ws, 1, "score"), QStringLiteral(" 27.0"));
  EXPECT_EQ(GetFromStrings(ws, 1, "isam"), QStringLiteral("0012"));
  EXPECT_EQ(GetFromStrings(ws, 2, "score"), QStringLiteral("1234.5"));
  EXPECT_EQ(GetFromStrings(ws, 2, "isam"), QStringLiteral("0012"));
  // An unknown field name gives an empty string, and so do indexes 0 and 2501.
  EXPECT_EQ(GetFromStrings(ws, 1, "other"), QString());
  EXPECT_EQ(GetFromStrings(ws, 0, "id"), QString());
  EXPECT_EQ(GetFromStrings(ws, 2501, "id"), QString());

  // A mark of 1000 % or more keeps every field in its columns and ranks
  // with the highest marks that fit.
  m[3] = marksListEntry(sheet, 1250.0f, 50.0f, 7);
  // A mark of 1250 switches to a whole-number pattern to keep five characters, while
  // gradeListEntry caps the mark at 999.9.
  EXPECT_EQ(GetFromStrings(ws, 3, "grade"), QStringLiteral(" 1250"));
  EXPECT_EQ(GetFromStrings(ws, 3, "score"), QStringLiteral(" 50.0"));
  EXPECT_EQ(gradeListEntry(1250.0f, 7), QStringLiteral("999.9 0007"));
}

// The entries are written field by field; they must read as the display
// patterns make them, rounding included, for every mark a pass can give.
TEST(AnalysisLists, EntriesReadAsThePatternsMakeThem) {
  // Formats a value with a display pattern and fits it to five characters with FX, the way the
  // entries are built.
  auto field = [](float v, const char* pattern) { return FX(formatPattern(v, QString(pattern)), 5); };
  const QString sheets[] = {QStringLiteral("123456789|001:000* [0012]"), QStringLiteral("BL?000003"),
                            QStringLiteral("12")};
  const float marks[] = {0.0f,   -0.0f,  0.04f,  0.05f,   0.25f,   2.675f,  33.333332f, 66.66667f, 99.95f,
                         99.94f, 100.0f, 0.15f,  12.35f,  999.94f, 999.95f, 1000.05f,   -2.5f,     -0.04f,
                         1e-8f,  55.55f, 87.45f, 4.9999f, 1e7f,    123.25f, 0.95f};
  const int records[] = {0, 1, 12, 9999, 10000, -1};
  for (const QString& sheet : sheets)
    for (float g : marks)
      for (int r : records) {
        const QString rec = formatPattern(r, QStringLiteral("0000"));
        const float capped = std::min(g, 99999.0f);
        // From 999.95 up, the one-decimal pattern would round to six characters such as 1000.0, so
        // the whole-number pattern takes over. Capping at 99999 keeps that within five digits.
        const QString grade = FX(
            formatPattern(capped, capped >= 999.95f ? QStringLiteral("####0") : QStringLiteral("##0.0")), 5);
        EXPECT_EQ(marksListEntry(sheet, g, g / 3, r),
                  col(sheet, 1, 9) + ' ' + grade + field(g / 3, "##0.0") + rec)
            << g << " " << r;
        EXPECT_EQ(gradeListEntry(g, r),
                  formatPattern(std::min(g, 999.9f), QStringLiteral("000.0")) + ' ' + rec)
            << g;
        // matchListEntry takes whole counts, so each mark is turned into a non-negative count.
        const int correct = int(std::fabs(g)) % 1200;
        EXPECT_EQ(matchListEntry(sheet, correct, r),
                  formatPattern(correct, QStringLiteral("000")) + ' ' + col(sheet, 1, 9) + ' ' + rec);
      }
}

// TreeSort sorts elements 1..n in place and leaves element 0 and anything past n alone. Strings
// sort by character code, so a space comes before '9', and digits before '?' and letters.
TEST(AnalysisLists, TreeSortAscending) {
  std::vector<float> numbers{0, 30, 10, 20, 10, 99};
  TreeSort(4, numbers);
  EXPECT_EQ(numbers, (std::vector<float>{0, 10, 10, 20, 30, 99}));  // item 5 not in the sort

  std::vector<QString> texts{
      "", "B", "A", "C", "BL?000001 0003", "123456789 0002", "?23456789 0001", "12345678  0004"};
  TreeSort(7, texts);
  EXPECT_EQ(texts, (std::vector<QString>{"", "12345678  0004", "123456789 0002", "?23456789 0001", "A", "B",
                                         "BL?000001 0003", "C"}));
  // A count of 0 sorts nothing and a count past the list is clamped, so neither disturbs the
  // sorted order.
  TreeSort(0, texts);
  TreeSort(5000, texts);  // clamped to the list
  EXPECT_EQ(texts[1], QStringLiteral("12345678  0004"));
}
