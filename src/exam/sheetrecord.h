#pragma once
// The fixed-column text of one scanned sheet: where each field lies, the
// blank template a sheet starts from, and the small checks and repairs that
// loading applies to a line. Columns are 1-based as the file format counts
// them; reading past the end of a short text gives blanks.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "exam/examstate.h"

struct ExamWorkspace;

namespace sheetcols {
constexpr int kHeadLength = 25;  // everything before the first answer column
constexpr int kStudent = 1, kStudentLength = 9;
constexpr int kBar = 10;  // "|"
constexpr int kSection = 11, kSectionLength = 3;
constexpr int kColon = 14;  // ":"
constexpr int kExamCode = 15, kExamCodeLength = 3;
constexpr int kStar = 18;         // "*"
constexpr int kFlag = 19;         // sheet digit as read, "1" for a flagged sheet in a saved file
constexpr int kOpenBracket = 20;  // "["
constexpr int kSerial = 21, kSerialLength = 4;
constexpr int kCloseBracket = 25;  // "]"
constexpr int kFirstAnswer = 26;
constexpr int kExtendedWidth = 20;  // columns per Extended question
}  // namespace sheetcols

// The 25-character head "         |   :   * [9999]" and 180 (Standard) or
// 900 (Extended) blanks.
QString BlankSheetTemplateFor(SheetFormat format);
// Rebuilds BlankSheetTemplate and WorkRecordLength (template length + 2) for
// the format in force.
void RebuildBlankSheetTemplate(ExamWorkspace& ws);

// Record length of a sheet text in that format: 205 or 925.
inline int sheetLength(SheetFormat format) {
  return format == SheetFormat::Standard ? kStandardRecordLength : kExtendedRecordLength;
}

// Field readers; a short text reads as blanks.
QString sheetStudentNumber(const QString& rec);
QString sheetSection(const QString& rec);
QString sheetExamCode(const QString& rec);
QString sheetSerial(const QString& rec);
// Standard: the answer of question q (1..180) in column 25 + q.
QChar standardAnswer(const QString& rec, int q);
// Extended: the 20 columns of question q (1..45).
QString extendedAnswer(const QString& rec, int q);
// Extended: first column of question q.
inline int extendedQuestionColumn(int q) {
  return sheetcols::kHeadLength + sheetcols::kExtendedWidth * (q - 1) + 1;
}

// True when columns 10, 14, 18, 20 and 25 hold "|", ":", "*", "[" and "]".
bool hasSheetLayout(const QString& line);
// The byte forms are asked of every line a load reads, so they are inline.
inline bool hasSheetLayout(QByteArrayView line) {
  using namespace sheetcols;
  if (line.size() < kCloseBracket) return false;
  return line[kBar - 1] == '|' && line[kColon - 1] == ':' && line[kStar - 1] == '*' &&
         line[kOpenBracket - 1] == '[' && line[kCloseBracket - 1] == ']';
}
// True for exactly nine decimal digits.
bool isNineDigitNumber(const QString& text);
inline bool isNineDigitNumber(QByteArrayView text) {
  if (text.size() != 9) return false;
  bool digits = true;  // no early exit: nine compares in a row
  for (char c : text) digits &= unsigned(c - '0') <= 9u;
  return digits;
}
// Upper case that keeps one byte per character: a-z and the Latin-1 small
// letters that have a Latin-1 capital; every other character stays.
QString upperLatin1(const QString& text);
// The same over bytes: copies n bytes from `from` to `to` upper-cased; the
// two must not overlap.
void upperLatin1Copy(char* to, const char* from, qsizetype n);
