#pragma once
// Sheet texts for tests: a SheetRecord head and answers padded to the format.

#include <QString>
#include <QStringList>

#include "exam/answerkeys.h"
#include "exam/sheetrecord.h"

namespace sheettext {

inline QString head(const QString& code, const QString& number = QStringLiteral("123456789")) {
  return number + QStringLiteral("|001:") + code + QStringLiteral("* [0001]");
}

inline QString padded(QString s, int length) {
  return s + QString(length - s.size(), QLatin1Char(' '));
}

inline QString standardSheet(const QString& answers, const QString& code = QStringLiteral("000"),
                             const QString& number = QStringLiteral("123456789")) {
  return padded(head(code, number) + answers, 205);
}

// Extended sheet from letter lists, one per question ("" for a blank block).
inline QString extendedSheet(const QStringList& blocks, const QString& code = QStringLiteral("000"),
                             const QString& number = QStringLiteral("123456789")) {
  QString s = head(code, number);
  for (const QString& b : blocks) s += ExpandAlterans(b);
  return padded(s, 925);
}

// A master key of the format with `letters` answering questions 1.. (Standard).
inline QString masterKey(SheetFormat format, const QString& letters) {
  QString key = BlankSheetTemplateFor(format);
  key.replace(0, 9, kKeyStudentNumber);
  for (int q = 1; q <= letters.size(); ++q) key[24 + q] = letters[q - 1];
  return key;
}

// An Extended master key from letter lists, one per question.
inline QString extendedMasterKey(const QStringList& answers) {
  QString key = BlankSheetTemplateFor(SheetFormat::Extended);
  key.replace(0, 9, kKeyStudentNumber);
  for (int q = 1; q <= answers.size(); ++q)
    key.replace(25 + 20 * (q - 1), 20, ExpandAlterans(answers[q - 1]));
  return key;
}

}  // namespace sheettext
