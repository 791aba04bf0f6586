/*
 * Parses numbers leniently, rounds and range-checks them, and formats them with "0"/"#" patterns
 * or a leading-blank signed form; column slicing, blank trimming and HTML and CSV escaping sit
 * alongside. Formatting goes through Decimal: decimalOf turns a float, double or 64-bit integer
 * into its shortest decimal digits and the place of the point. applyPattern then rounds those
 * digits half away from zero to the pattern's decimals and lays them into its placeholders.
 * Working on decimal digits rather than the binary value makes 2.675 with "0.00" give "2.68".
 */
#include "common/textutil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool isValBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n';
}
bool isDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// A non-negative decimal number as its digits and the place of the point:
// value = 0.d1d2d3... * 10^point.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  // The count of digits before the point, negative when zeros follow the point first: 0.05 is
  // digits "5" with point -1.
  int point = 0;
};

// The shortest scientific text ("2.675e+00") split into digits and point.
Decimal decimalFromScientific(const char* first, const char* last) {
  Decimal d;
  const char* p = first;
  if (p < last && *p == '-') {
    d.negative = true;
    ++p;
  }
  int exponent = 0;
  for (; p < last; ++p) {
    if (*p >= '0' && *p <= '9')
      d.digits += *p;
    else if (*p == 'e' || *p == 'E') {
      // from_chars takes no '+', so it is stepped over: "e+00" reads 0 and "e-02" reads -2.
      std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, exponent);
      break;
    }
  }
  // Scientific form has one digit before its point, so "2.675e+00" gives point 1 and digits
  // "2675".
  d.point = exponent + 1;
  size_t lead = 0;
  while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
  d.digits.erase(0, lead);
  d.point -= int(lead);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Zero ("0e+00") ends with no digits and point 0, the same as a default Decimal.
  if (d.digits.empty()) d.point = 0;
  return d;
}

template <typename F>
Decimal decimalOf(F v) {
  // Infinity and NaN format as zero.
  if (!std::isfinite(v)) return Decimal{};
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return decimalFromScientific(buf, r.ptr);
}

Decimal decimalOf(int64_t v) {
  Decimal d;
  d.negative = v < 0;
  // Through the unsigned magnitude so the most negative value survives.
  uint64_t m = d.negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  d.digits = std::to_string(m);
  if (m == 0) d.digits.clear();
  // 1200 gives digits "1200" and point 4, then "12" once trailing zeros go: 0.12 * 10^4.
  d.point = int(d.digits.size());
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Digit at place i (0 = first after the point, -1 = units, -2 = tens ...).
char digitAt(const Decimal& d, int i) {
  const int idx = d.point + i;
  // Places outside the stored digits read as '0', so padding and rounding need no bounds checks.
  return idx >= 0 && idx < int(d.digits.size()) ? d.digits[size_t(idx)] : '0';
}

QString applyPattern(const Decimal& d, const QString& pattern) {
  const int pointAt = int(pattern.indexOf(u'.'));
  const QString intPat = pointAt < 0 ? pattern : pattern.left(pointAt);
  const QString fracPat = pointAt < 0 ? QString() : pattern.mid(pointAt + 1);
  auto isPlace = [](QChar c) { return c == u'0' || c == u'#'; };

  // minFrac is the place of the last '0' after the point: "0.0#" gives fracPlaces 2 and minFrac 1,
  // so at most one trailing zero is kept.
  int fracPlaces = 0, minFrac = 0;
  for (QChar c : fracPat)
    if (isPlace(c)) {
      ++fracPlaces;
      if (c == u'0') minFrac = fracPlaces;
    }
  // minInt counts placeholders from the first '0' on: "#0" gives 1 and "000" gives 3, so zero
  // shows as "0" or "000".
  int intPlaces = 0, minInt = 0;
  bool seenZero = false;
  for (QChar c : intPat)
    if (isPlace(c)) {
      ++intPlaces;
      if (c == u'0') seenZero = true;
      if (seenZero) ++minInt;
    }

  // Integer digits and fracPlaces decimals, rounded half away from zero.
  std::string whole;
  // Starts at the highest integer place, or at the first decimal when the value is below 1, so
  // whole holds the integer digits followed by exactly fracPlaces decimals.
  for (int i = -std::max(d.point, 0); i < fracPlaces; ++i) whole += digitAt(d, i);
  // A carry past the first digit adds a leading '1': 0.996 with "0.00" turns whole "99" into
  // "100", that is 1.00.
  if (digitAt(d, fracPlaces) >= '5') {
    int i = int(whole.size()) - 1;
    for (; i >= 0 && whole[size_t(i)] == '9'; --i) whole[size_t(i)] = '0';
    if (i >= 0)
      ++whole[size_t(i)];
    else
      whole.insert(whole.begin(), '1');
  }
  std::string intDigits = whole.substr(0, whole.size() - size_t(fracPlaces));
  std::string fracDigits = whole.substr(whole.size() - size_t(fracPlaces));
  const bool nonZero = whole.find_first_not_of('0') != std::string::npos;
  size_t lead = 0;
  while (lead < intDigits.size() && intDigits[lead] == '0') ++lead;
  intDigits.erase(0, lead);
  // 5 with "000" is padded to "005".
  if (int(intDigits.size()) < minInt) intDigits.insert(0, size_t(minInt) - intDigits.size(), '0');
  while (int(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();

  // Integer part: placeholders take digits from the right; digits beyond the
  // placeholders all go where the leftmost one stands.
  QString intOut;
  int left = int(intDigits.size());
  int placesSeen = 0;
  for (int i = int(intPat.size()) - 1; i >= 0; --i) {
    const QChar c = intPat[i];
    if (!isPlace(c)) {
      intOut.prepend(c);
      continue;
    }
    ++placesSeen;
    // For 12345 with "#0", the '0' takes "5", then the '#' takes "1234", so no digit is lost.
    if (placesSeen == intPlaces) {
      intOut.prepend(QString::fromLatin1(intDigits.data(), left));
      left = 0;
    } else if (left > 0) {
      intOut.prepend(QChar::fromLatin1(intDigits[size_t(--left)]));
    }
  }
  // A pattern with no integer placeholders, such as ".00", still shows the integer digits: 3.5
  // gives "3.50".
  if (intPlaces == 0 && left > 0) intOut.append(QString::fromLatin1(intDigits.data(), left));

  QString out = intOut;
  if (pointAt >= 0) {
    out += u'.';
    size_t next = 0;
    for (QChar c : fracPat) {
      // Decimal placeholders beyond the digits kept print nothing: "0.##" gives "1.5" for 1.5 and
      // "1." for 1.
      if (!isPlace(c))
        out += c;
      else if (next < fracDigits.size())
        out += QChar::fromLatin1(fracDigits[next++]);
    }
  }
  // A value that rounds to zero shows no sign.
  if (d.negative && nonZero) out.prepend(u'-');
  return out;
}

// " 2.5", "-.25", " 1E+20": significant digits as given, shortest form.
QString signedDecimal(double v, int precision) {
  if (!std::isfinite(v)) v = 0;
  // Zero, negative zero and any non-finite value all give " 0".
  if (v == 0) return QStringLiteral(" 0");
  // to_chars, not printf: the program's locale must not change the point.
  char buf[64];
  // Precision 15 for double and 7 for float; 1e20 comes out as "1e+20" and is upper-cased to
  // "1E+20".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  QString s = QString::fromLatin1(buf, r.ptr - buf).toUpper();
  // Drops the leading zero: "0.25" becomes ".25" and "-0.25" becomes "-.25".
  if (s.startsWith(QLatin1String("-0.")))
    s.remove(1, 1);
  else if (s.startsWith(QLatin1String("0.")))
    s.remove(0, 1);
  if (!s.startsWith(u'-')) s.prepend(u' ');
  return s;
}

}  // namespace

double entryVal(const QString& text) {
  QString t = text;
  // Commas become points first, so "2,5" reads 2.5 and "1,234" reads 1.234.
  return Val(t.replace(u',', u'.'));
}

double Val(const QString& text) {
  std::string num;
  int i = 0;
  const int n = int(text.size());
  auto skip = [&] {
    while (i < n && isValBlank(text[i])) ++i;
  };
  skip();
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    if (text[i] == u'-') num += '-';
    ++i;
  }
  bool anyDigit = false, seenPoint = false;
  // Blanks, tabs and line feeds are skipped between digits as well as before them, so " 1 2.5"
  // reads 12.5. The first other character, or a second point, ends the number.
  for (;; ++i) {
    skip();
    if (i >= n) break;
    const QChar c = text[i];
    if (isDigit(c)) {
      num += char(c.unicode());
      anyDigit = true;
    } else if (c == u'.' && !seenPoint) {
      num += '.';
      seenPoint = true;
    } else {
      break;
    }
  }
  // No digit, as in "", "-", "." or "abc", gives 0.
  if (!anyDigit) return 0;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    int j = i + 1;
    auto skipJ = [&] {
      while (j < n && isValBlank(text[j])) ++j;
    };
    skipJ();
    bool negExp = false;
    if (j < n && (text[j] == u'-' || text[j] == u'+')) {
      negExp = text[j] == u'-';
      ++j;
    }
    // Saturates: anything this large over- or underflows anyway.
    long long e = 0;
    bool expDigit = false;
    for (;; ++j) {
      skipJ();
      if (j >= n || !isDigit(text[j])) break;
      expDigit = true;
      if (e < 100000) e = e * 10 + (text[j].unicode() - '0');
    }
    // An 'e' without digits is ignored, so "3e" and "3e+" read 3.
    if (expDigit) num += 'e' + std::string(negExp ? "-" : "") + std::to_string(e);
  }
  double v = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  // Out-of-range input such as "1e400" or "1e-400" reads 0.
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

std::optional<int64_t> roundHalfEven(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double f = std::floor(v);
  const double diff = v - f;
  double r = f;
  // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
  // The bounds are -2^63 and 2^63, the range of int64_t.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return std::nullopt;
  return int64_t(r);
}

std::optional<int> toIntChecked(double v, int lo, int hi) {
  auto r = roundHalfEven(v);
  // Rounds before checking, so 32767.4 fits CInt as 32767, while 32767.5 rounds to 32768 and
  // fails.
  if (!r || *r < lo || *r > hi) return std::nullopt;
  return int(*r);
}

std::optional<int16_t> CInt(double v) {
  auto r = toIntChecked(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  if (!r) return std::nullopt;
  return int16_t(*r);
}

QString signedForm(int64_t n) {
  // Made in place: the blank and the digits in one text.
  char text[24] = {' '};
  const char* const end = std::to_chars(text + 1, text + sizeof text, n).ptr;
  const char* const start = n < 0 ? text + 1 : text;
  return QString::fromLatin1(start, end - start);
}

QString signedForm(double v) {
  return signedDecimal(v, 15);
}
QString signedForm(float v) {
  return signedDecimal(double(v), 7);
}

QString formatPattern(double value, const QString& pattern) {
  // An empty pattern gives the signed form without its blank: 2.5 gives "2.5".
  if (pattern.isEmpty()) return trimBlanks(signedForm(value));
  return applyPattern(decimalOf(value), pattern);
}

QString formatPattern(float value, const QString& pattern) {
  if (pattern.isEmpty()) return trimBlanks(signedForm(value));
  return applyPattern(decimalOf(value), pattern);
}

QString formatPattern(int64_t value, const QString& pattern) {
  if (pattern.isEmpty()) return QString::number(value);
  return applyPattern(decimalOf(value), pattern);
}

QString col(const QString& text, int first, int length) {
  if (length <= 0) return QString();
  // Columns are counted from 1 and padded with blanks: col("abc", 2, 4) gives "bc  ".
  QString out(length, QLatin1Char(' '));
  for (int k = 0; k < length; ++k) {
    const qsizetype idx = qsizetype(first) - 1 + k;
    if (idx >= 0 && idx < text.size()) out[k] = text[idx];
  }
  return out;
}

bool colIsBlank(const QString& text, int first, int length) {
  // Columns before 1 or past the end count as blank: colIsBlank("ab", 3, 5) is true.
  const qsizetype from = std::max<qsizetype>(qsizetype(first) - 1, 0);
  const qsizetype to = std::min<qsizetype>(qsizetype(first) - 1 + std::max(length, 0), text.size());
  for (qsizetype i = from; i < to; ++i)
    if (text[i] != QLatin1Char(' ')) return false;
  return true;
}

void setCol(QString& text, int first, const QString& value) {
  const qsizetype end = qsizetype(first) - 1 + value.size();
  if (end <= 0) return;
  // The text is padded with blanks up to the value's end: setCol of "ab" at 5 with "x" gives "ab
  // x". Characters that would land before column 1 are dropped.
  if (text.size() < end) text.append(QString(end - text.size(), QLatin1Char(' ')));
  for (qsizetype k = 0; k < value.size(); ++k) {
    const qsizetype idx = qsizetype(first) - 1 + k;
    if (idx >= 0) text[idx] = value[k];
  }
}

QString trimLeftBlanks(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return s.mid(i);
}

QString trimRightBlanks(const QString& s) {
  qsizetype e = s.size();
  while (e > 0 && s[e - 1] == u' ') --e;
  return s.left(e);
}

QString trimBlanks(const QString& s) {
  return trimLeftBlanks(trimRightBlanks(s));
}

QString FX(const QString& text, int width) {
  const QString t = trimBlanks(text);
  // Text longer than the width is returned whole, not cut.
  if (t.size() >= width) return t;
  return QString(width - t.size(), QLatin1Char(' ')) + t;
}

QString CollapseBlanks(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c != u' ') out += c;
  return out;
}

QString htmlEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QLatin1String("&amp;");
        break;
      case u'<':
        out += QLatin1String("&lt;");
        break;
      case u'>':
        out += QLatin1String("&gt;");
        break;
      case u'"':
        out += QLatin1String("&quot;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString htmlText(const QString& text) {
  const QString escaped = htmlEscape(text);
  QString out;
  out.reserve(escaped.size());
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    const QChar c = escaped.at(i);
    // ASCII passes as already escaped; any other character becomes a numeric reference, so "é"
    // gives "&#233;" and a surrogate pair gives one reference for its code point.
    if (c.unicode() < 0x80) {
      out += c;
      continue;
    }
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < escaped.size() && escaped.at(i + 1).isLowSurrogate())
      code = QChar::surrogateToUcs4(c, escaped.at(++i));
    else if (c.isSurrogate())
      code = QChar::ReplacementCharacter;  // half a pair names no character
    out += QStringLiteral("&#") + QString::number(uint(code)) + u';';
  }
  return out;
}

QString csvSafe(const QString& text) {
  QString out = text;
  // Every double quote becomes '?': say "hi" gives say ?hi?.
  out.replace(u'"', u'?');
  return out;
}
