/*
 * Decides whether a spreadsheet would read a CSV cell as a formula, for both byte and UTF-16 text.
 * The two charAt overloads let one template, formulaShaped, scan either kind of text. After a
 * leading sign, isPlainNumber tells a signed number apart from a formula.
 */
#include "common/spreadsheettext.h"

namespace {

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

char16_t charAt(QByteArrayView t, qsizetype i) {
  return char16_t(uchar(t[i]));
}
char16_t charAt(QStringView t, qsizetype i) {
  return t[i].unicode();
}

// Digits with at most one point, an optional exponent, then blanks alone.
template <typename Text>
bool isPlainNumber(const Text& t, qsizetype i) {
  const qsizetype n = t.size();
  bool digits = false, point = false;
  for (; i < n; ++i) {
    const char16_t c = charAt(t, i);
    if (isDigit(c))
      digits = true;
    else if (c == u'.' && !point)
      point = true;
    else
      break;
  }
  if (!digits) return false;
  if (i < n && (charAt(t, i) == u'E' || charAt(t, i) == u'e')) {
    ++i;
    if (i < n && (charAt(t, i) == u'+' || charAt(t, i) == u'-')) ++i;
    const qsizetype start = i;
    while (i < n && isDigit(charAt(t, i))) ++i;
    if (i == start) return false;
  }
  while (i < n && charAt(t, i) == u' ') ++i;
  return i == n;
}

template <typename Text>
bool formulaShaped(const Text& t) {
  if (t.isEmpty()) return false;
  const char16_t c = charAt(t, 0);
  if (c == u'=' || c == u'@' || c == u'\t' || c == u'\r') return true;
  if (c != u'+' && c != u'-') return false;
  // A sign followed by a plain number stays data: "-12.5" and "+1e3 " are numbers. A lone "-" is
  // not a formula, while "-A1" and "+1+2" are.
  return t.size() > 1 && !isPlainNumber(t, 1);
}

}  // namespace

bool readsAsFormula(QByteArrayView text) {
  return formulaShaped(text);
}

bool readsAsFormula(QStringView text) {
  return formulaShaped(text);
}
