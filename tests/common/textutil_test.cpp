/*
 * Checks the text helpers against tables of inputs: reading numbers, rounding with range checks,
 * signed and patterned printing, fixed columns, blank trimming, and HTML or CSV escaping. Each
 * loop streams the failing input into its message, and the tests share no state.
 */
#include "common/textutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct ValCase {
  const char* text;
  double expected;
};

// Spaces, tabs and newlines are skipped anywhere, so " 5 0 . 2 5" reads 50.25. A carriage return,
// comma, second point or letter ends the number, and an exponent without digits, as in "2e+", is
// ignored.
TEST(Val, ReadsTheLeadingNumber) {
  const ValCase cases[] = {
      {"", 0},        {"abc", 0},     {"  12", 12}, {"1 2", 12},         {"\t-\n3.5", -3.5},
      {"+7", 7},      {"1.2.3", 1.2}, {".5", 0.5},  {"-.5", -0.5},       {"1e3", 1000},
      {"1E-2", 0.01}, {"2e", 2},      {"2e+", 2},   {"12abc", 12},       {"--5", 0},
      {"e5", 0},      {".", 0},       {"-", 0},     {"3,5", 3},          {" 5 0 . 2 5", 50.25},
      {"1 e 2", 100}, {"\r5", 0},     {"007", 7},   {"4.7 points", 4.7},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
}

// What a user types: a decimal comma is the decimal point.
TEST(EntryVal, ReadsACommaAsTheDecimalPoint) {
  // "1,2,3" stops at the second comma and reads 1.2, just as Val reads "1.2.3".
  const std::pair<const char*, double> cases[] = {{"0,5", 0.5}, {"2,5", 2.5}, {"-1,25", -1.25}, {",75", 0.75},
                                                  {"3.5", 3.5}, {"12", 12},   {"1,2,3", 1.2},   {"", 0}};
  for (auto [text, expected] : cases) EXPECT_DOUBLE_EQ(entryVal(QString::fromLatin1(text)), expected) << text;
  EXPECT_DOUBLE_EQ(Val(QStringLiteral("0,5")), 0.0);  // files keep the point alone
}

// Overflow in either sign, a run of 400 digits included, and underflow such as 1e-400 all give
// exactly 0.
TEST(Val, NeverGivesInfinityOrNaN) {
  for (const QString& t : {QStringLiteral("1e400"), QStringLiteral("-1e400"), QString(400, QLatin1Char('9')),
                           QStringLiteral("1e99999999999999999999"), QStringLiteral("1e-400")}) {
    const double v = Val(t);
    EXPECT_TRUE(std::isfinite(v)) << t.toStdString();
    EXPECT_EQ(v, 0.0) << t.toStdString();
  }
}

TEST(Rounding, HalvesGoToEven) {
  const std::pair<double, int64_t> cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},       {-0.5, 0}, {-1.5, -2},
                                              {-2.5, -2}, {2.4999, 2}, {2.5000001, 3}, {7.0, 7},  {-7.6, -8}};
  for (auto [v, r] : cases) {
    auto got = roundHalfEven(v);
    ASSERT_TRUE(got.has_value()) << v;
    EXPECT_EQ(*got, r) << v;
  }
  // NaN, infinity and 1e19, which is above the int64 maximum of about 9.22e18, give no value.
  EXPECT_FALSE(roundHalfEven(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(roundHalfEven(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(roundHalfEven(1e19));
  EXPECT_EQ(roundHalfEven(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(Rounding, RangeChecksAfterRounding) {
  EXPECT_EQ(CInt(32767.4), int16_t(32767));
  EXPECT_FALSE(CInt(32767.5));  // rounds to 32768
  EXPECT_EQ(CInt(-32768.5), int16_t(-32768));
  EXPECT_FALSE(CInt(-32769));
  EXPECT_FALSE(CInt(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(toIntChecked(2.5, 0, 2), 2);
  EXPECT_FALSE(toIntChecked(3.5, 0, 3));  // rounds to 4
  EXPECT_FALSE(toIntChecked(-0.6, 0, 3));
}

// Integers print every digit, the int64 minimum included.
TEST(SignedForm, BlankOrMinusInFront) {
  EXPECT_EQ(signedForm(25), " 25");
  EXPECT_EQ(signedForm(-3), "-3");
  EXPECT_EQ(signedForm(0), " 0");
  EXPECT_EQ(signedForm(int16_t(2500)), " 2500");
  EXPECT_EQ(signedForm(std::numeric_limits<int64_t>::min()), "-9223372036854775808");

  // Doubles drop the zero before a point and keep at most 15 significant digits, so 0.1 + 0.2
  // prints .3. They use an E form with a two-digit signed exponent for 1e20, and print negative
  // zero as 0.
  const std::pair<double, const char*> doubles[] = {{0.5, " .5"},     {-0.25, "-.25"},    {1.5, " 1.5"},
                                                    {1e20, " 1E+20"}, {0.1 + 0.2, " .3"}, {-0.0, " 0"},
                                                    {100.0, " 100"}};
  for (auto [v, s] : doubles) EXPECT_EQ(signedForm(v), s) << v;

  // Single precision keeps 7 digits, so a float weight reads as typed.
  EXPECT_EQ(signedForm(4.7f), " 4.7");
  EXPECT_EQ(signedForm(0.1f), " .1");
  EXPECT_EQ(signedForm(double(0.1f)), " .100000001490116");
  // Eight integer digits exceed the 7 kept, so the float takes the E form, rounded at the seventh
  // digit.
  EXPECT_EQ(signedForm(12345678.0f), " 1.234568E+07");
}

struct FormatCase {
  double value;
  const char* pattern;
  const char* expected;
};

// A 0 always prints a digit and a # only a needed one, yet a wider integer part still prints whole
// (12345 with "000#"). In the decimals a final 0 forces every place before it, so 1.5 with
// "##0.##0" gives 1.500.
TEST(FormatPattern, Patterns) {
  const FormatCase cases[] = {
      // Half away from zero on the decimal value as written.
      {0.125, "0.00", "0.13"},
      {2.675, "0.00", "2.68"},
      {1.005, "0.00", "1.01"},
      {9.995, "0.00", "10.00"},
      {0.05, "0.0", "0.1"},
      {12.5, "0", "13"},
      {-12.5, "0", "-13"},
      {2.5, "#", "3"},
      // Leading zero dropped.
      {0.5, ".00", ".50"},
      {0.5, "#.00", ".50"},
      {-0.25, "#.00", "-.25"},
      {1, "#.00", "1.00"},
      {-1, ".00", "-1.00"},
      // Optional decimals; the point stays.
      {4.7, "#.##", "4.7"},
      {5, "#.##", "5."},
      {4.756, "#.##", "4.76"},
      {0.5, "#.##", ".5"},
      // Integer digits.
      {0, "##0.0", "0.0"},
      {100, "##0.0", "100.0"},
      {1234.5, "##0.0", "1234.5"},
      {67.44, "##0.0", "67.4"},
      {7, "000#", "0007"},
      {125, "000#", "0125"},
      {12345, "000#", "12345"},
      {7, " 000#", " 0007"},
      {0.35, "0.00", "0.35"},
      {-0.25, "0.00", "-0.25"},
      {1, "0.00", "1.00"},
      {7.5, "00.0", "07.5"},
      {1.5, "##0.##0", "1.500"},
      {-0.1234, "##0.##0", "-0.123"},
      {0.0005, "##0.##0", "0.001"},
      {12, "###0", "12"},
      {0, "###0", "0"},
      {0, "###", ""},
      {111, "###", "111"},
      {0.4, "#", ""},
      {7, "0000", "0007"},
      {43210, "#####0", "43210"},
      {0, "#####0", "0"},
      {0.0001234, "0.0000", "0.0001"},
      {1e20, "0", "100000000000000000000"},
      // Other characters stand as written.
      {12, "   000", "   012"},
      {1, "00  ", "01  "},
      // No negative zero.
      {-0.001, "0.00", "0.00"},
      {-0.4, "0", "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatPattern(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
        << c.value << " with \"" << c.pattern << '"';
}

// A minus precedes the padded zeros, so -7 with "000" gives -007.
TEST(FormatPattern, IntegersFloatsAndOddValues) {
  EXPECT_EQ(formatPattern(-7, "000"), "-007");
  EXPECT_EQ(formatPattern(int64_t(9223372036854775807LL), "0"), "9223372036854775807");
  EXPECT_EQ(formatPattern(std::numeric_limits<int64_t>::min(), "0"), "-9223372036854775808");
  // A single-precision mark is rounded as it reads (67.45), not as its
  // double widening (67.4499969...).
  EXPECT_EQ(formatPattern(67.45f, "##0.0"), "67.5");
  // NaN and infinity print as zero in the pattern's layout.
  EXPECT_EQ(formatPattern(std::numeric_limits<double>::quiet_NaN(), "0.00"), "0.00");
  EXPECT_EQ(formatPattern(std::numeric_limits<double>::infinity(), "##0.0"), "0.0");
}

// The first column is 1-based and the result always has the requested length. Blanks stand for
// columns before 1 or past the end, so col("ABC", 0, 2) is a blank then A.
TEST(Columns, ReadPastTheEndGivesBlanks) {
  EXPECT_EQ(col("ABC", 2, 2), "BC");
  EXPECT_EQ(col("ABC", 3, 3), "C  ");
  EXPECT_EQ(col("", 1, 3), "   ");
  EXPECT_EQ(col("ABC", 0, 2), " A");
  EXPECT_EQ(col("ABC", 9, 2), "  ");
  EXPECT_EQ(col("ABC", 1, 0), "");
}

TEST(Columns, BlankTestAgreesWithTheColumnsRead) {
  // Columns past either end count as blanks, as col gives them.
  const struct {
    const char* text;
    int first, length;
    bool blank;
  } cases[] = {{"AB  C", 3, 2, true}, {"AB  C", 2, 2, false}, {"AB  C", 4, 2, false}, {"AB", 3, 4, true},
               {"", 1, 20, true},     {"A", 0, 1, true},      {"A", 0, 2, false},     {"A\t ", 2, 1, false},
               {"ABC", 1, 0, true},   {"ABC", 2, -1, true}};
  // A tab counts as not blank, and a zero or negative length reads nothing and so counts as blank.
  for (const auto& c : cases) {
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(colIsBlank(text, c.first, c.length), c.blank) << c.text << " " << c.first << " " << c.length;
    const QString read = col(text, c.first, c.length);
    EXPECT_EQ(read.count(QLatin1Char(' ')) == read.size(), c.blank) << c.text;
  }
}

// Text past the end lengthens the string, and a column beyond the end is reached through blanks:
// "ABC" with Z at 5 becomes "ABC Z".
TEST(Columns, WriteExtendsWithBlanks) {
  QString s = "ABCDE";
  setCol(s, 2, "x");
  EXPECT_EQ(s, "AxCDE");
  s = "ABC";
  setCol(s, 2, "xyz");
  EXPECT_EQ(s, "Axyz");
  s = "ABC";
  setCol(s, 5, "Z");
  EXPECT_EQ(s, "ABC Z");
  s.clear();
  setCol(s, 1, "999999999");
  EXPECT_EQ(s, "999999999");
}

// FX trims blanks and pads on the left to the width, leaving longer text whole. CollapseBlanks
// removes every space but keeps tabs.
TEST(Blanks, OnlyCharacter32Counts) {
  EXPECT_EQ(trimBlanks("  \t a \n  "), "\t a \n");
  EXPECT_EQ(trimLeftBlanks("  a  "), "a  ");
  EXPECT_EQ(trimRightBlanks("  a  "), "  a");
  EXPECT_EQ(trimBlanks("    "), "");

  EXPECT_EQ(FX("  ab ", 5), "   ab");
  EXPECT_EQ(FX("abcdef", 3), "abcdef");
  EXPECT_EQ(FX(" abcdef ", 6), "abcdef");
  EXPECT_EQ(FX("   ", 4), "    ");
  EXPECT_EQ(FX("x", 0), "x");

  EXPECT_EQ(CollapseBlanks(" a\tb c "), "a\tbc");
  EXPECT_EQ(CollapseBlanks("   "), "");
}

// The HTML forms replace <, >, & and the double quote, even inside an existing entity. csvSafe
// only turns the double quote into a question mark.
TEST(Escaping, HtmlAndCsvTextsKeepNormalTextAsIs) {
  const struct {
    QString in, html, csv;
  } cases[] = {
      {"Midterm 2 (A-B) 85.5%", "Midterm 2 (A-B) 85.5%", "Midterm 2 (A-B) 85.5%"},
      {"12<b>&\"56", "12&lt;b&gt;&amp;&quot;56", "12<b>&?56"},
      {"<!--", "&lt;!--", "<!--"},
      {"&amp;", "&amp;amp;", "&amp;"},
      {"BL?B>&\"56", "BL?B&gt;&amp;&quot;56", "BL?B>&?56"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(htmlEscape(c.in), c.html) << c.in.toStdString();
    EXPECT_EQ(csvSafe(c.in), c.csv) << c.in.toStdString();
    EXPECT_EQ(htmlText(c.in), c.html) << c.in.toStdString();
  }
}

// A surrogate pair gives its single code point, 128512, and a lone surrogate gives 65533, the
// replacement character. DEL, tab and tilde stay as they are.
TEST(Escaping, HtmlTextCarriesEveryOtherCharacterAsAReference) {
  const struct {
    QString in, html;
  } cases[] = {
      {QString::fromUtf8("Pr\u00fcfung \u2013 Teil 2"), "Pr&#252;fung &#8211; Teil 2"},
      {QString::fromUtf8("\u00d1<\u00eb>&\u00ff\u0080"), "&#209;&lt;&#235;&gt;&amp;&#255;&#128;"},
      {QString::fromUtf8("\U0001F600 x"), "&#128512; x"},  // one character, not two halves
      {QString(QChar(0xD83D)) + "a" + QChar(0xDE00), "&#65533;a&#65533;"},
      {QString::fromLatin1("\x7f\t~"), QString::fromLatin1("\x7f\t~")},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlText(c.in), c.html) << c.in.toStdString();
}

}  // namespace
