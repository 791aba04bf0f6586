#pragma once
// Number and text helpers used everywhere, so every subsystem reads and
// writes numbers the same way.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The number a text begins with: blanks, tabs and line feeds are skipped
// wherever they stand before or inside the number; then sign, digits, point,
// exponent. 0 when the text begins with no number; inf/NaN never result.
double Val(const QString& text);

// Whole number from a fraction, halves to even. Out-of-range or non-finite
// values give nullopt (callers decide what that means).
std::optional<int64_t> roundHalfEven(double v);
// Same, clamped into [lo, hi] is NOT done: nullopt when outside.
std::optional<int> toIntChecked(double v, int lo, int hi);
// CInt-like: rounds half to even; values outside int16 range give nullopt.
std::optional<int16_t> CInt(double v);

// " 25" for 25, "-3" for -3: the signed form used in messages and captions.
QString signedForm(int64_t n);
QString signedForm(double v);  // the shortest decimal form with the sign position

// Format patterns such as "##0.0", "000#", "0.00", ".00", "#.##", "##0.##0",
// "0000", "#####0". Rounds the exact decimal value half away from zero.
QString formatPattern(double value, const QString& pattern);

// 1-based column access that gives blanks past the end of the text.
QString col(const QString& text, int first, int length);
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

// Files keep one byte per character.
inline QByteArray toLatin1Bytes(const QString& s) { return s.toLatin1(); }
inline QString fromLatin1Bytes(const QByteArray& b) { return QString::fromLatin1(b); }

inline const QString CrLf = QStringLiteral("\r\n");
