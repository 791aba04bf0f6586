#pragma once
// Number and text helpers used everywhere, so every subsystem reads and
// writes numbers the same way.

#include <QByteArray>
#include <QString>
#include <concepts>
#include <cstdint>
#include <optional>

// The number a text begins with: blanks, tabs and line feeds are skipped
// wherever they stand before or inside the number; then sign, digits, point,
// exponent (E or e). 0 when the text begins with no number; inf/NaN never
// result (a number too large for a double also gives 0).
double Val(const QString& text);
// A number the user typed into an entry: as Val, except that "," is read as
// the decimal point too, since many keyboards give "," on the keypad. Only
// for entries: what files hold is read with Val.
double entryVal(const QString& text);

// Whole number from a fraction, halves to even. Out-of-range or non-finite
// values give nullopt (callers decide what that means).
std::optional<int64_t> roundHalfEven(double v);
// Same, clamped into [lo, hi] is NOT done: nullopt when outside.
std::optional<int> toIntChecked(double v, int lo, int hi);
// CInt-like: rounds half to even; values outside int16 range give nullopt.
std::optional<int16_t> CInt(double v);

// " 25" for 25, "-3" for -3: the signed form used in messages and captions.
QString signedForm(int64_t n);
// Fractions: at most 15 significant digits (7 for single precision), no zero
// before the point (" .5", "-.25"), exponent form only for very large or
// small values (" 1E+20").
QString signedForm(double v);
QString signedForm(float v);
template <std::integral T>
QString signedForm(T n) {
  return signedForm(int64_t(n));
}

// Format patterns such as "##0.0", "000#", "0.00", ".00", "#.##", "##0.##0",
// "0000", "#####0". Rounds the exact decimal value half away from zero.
// "0" shows a digit always, "#" only when significant; the first "." is the
// decimal point, kept even when no decimals follow it ("#.##" of 5 is "5.").
// Every other character stands as written (" 000#", "00  ").
// The decimal value is the shortest text that reads back as the number, so
// 2.675 with "0.00" gives "2.68"; a float is taken at its own precision.
QString formatPattern(double value, const QString& pattern);
QString formatPattern(float value, const QString& pattern);
QString formatPattern(int64_t value, const QString& pattern);
template <std::integral T>
QString formatPattern(T value, const QString& pattern) {
  return formatPattern(int64_t(value), pattern);
}

// 1-based column access that gives blanks past the end of the text.
QString col(const QString& text, int first, int length);
// Whether col(text, first, length) holds blanks only, without making it.
bool colIsBlank(const QString& text, int first, int length);
// Overwrite columns first.. of text (1-based), extending with blanks if needed.
void setCol(QString& text, int first, const QString& value);

// Trims spaces (char 32) only; tabs and line feeds stay.
QString trimBlanks(const QString& s);
QString trimLeftBlanks(const QString& s);
QString trimRightBlanks(const QString& s);

// Right-justifies the blank-trimmed text with leading blanks to width; a
// longer text comes back trimmed and uncut.
QString FX(const QString& text, int width);
// Removes every blank (char 32); tabs and other characters stay.
QString CollapseBlanks(const QString& text);

// Text from data or a user as it may stand in HTML: "&", "<", ">" and '"'
// become their entities, so it shows as written and never as markup.
QString htmlEscape(const QString& text);
// The same as it stands in every HTML page the program writes: escaped as
// above, and each character beyond ASCII as its numeric character reference
// ("&#252;", "&#8211;"), so a page reads right whatever charset a browser
// assumes.
QString htmlText(const QString& text);
// A field of a CSV file the program writes: a double quote becomes "?", the
// character sheet records use for an unreadable mark, since the readers on
// the other side know no escape for it.
QString csvSafe(const QString& text);

// Files keep one byte per character.
inline QByteArray toLatin1Bytes(const QString& s) {
  return s.toLatin1();
}
inline QString fromLatin1Bytes(const QByteArray& b) {
  return QString::fromLatin1(b);
}

inline const QString CrLf = QStringLiteral("\r\n");
