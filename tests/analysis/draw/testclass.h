#pragma once
// Small classes for the analysis view's tests: sheets written straight to a
// work file, the master key set, ready for the analysis pass.

#include <gtest/gtest.h>

#include <QStringList>

#include "common/textutil.h"
#include "common/workspace.h"
#include "exam/answerkeys.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"

inline QString classSheet(SheetFormat format, const QString& sn, const QString& section, const QString& code,
                          int serial, const QString& answers) {
  QString s = BlankSheetTemplateFor(format);
  setCol(s, 1, sn);
  setCol(s, 11, section);
  setCol(s, 15, code);
  setCol(s, 21, formatPattern(serial, QStringLiteral("0000")));
  setCol(s, 26, answers);
  return s;
}

// Extended answers from one letter list per question ("" for none).
inline QString extendedAnswers(const QStringList& blocks) {
  QString s;
  for (const QString& b : blocks) s += ExpandAlterans(b);
  return s;
}

// Records 1..n in list order; the key's answers as a sheet's answers.
inline void loadClass(ExamWorkspace& ws, const QString& workFilePath, SheetFormat format,
                      const QStringList& sheets, const QString& keyAnswers, int questions) {
  ws.options.format = format;
  ws.current.BlankSheetTemplate = BlankSheetTemplateFor(format);
  ASSERT_TRUE(ws.workFile.create(workFilePath, format == SheetFormat::Standard ? 207 : 927));
  for (int i = 0; i < sheets.size(); ++i) {
    ASSERT_TRUE(ws.workFile.writeRecord(i + 1, sheets[i]));
    ws.sheets.SheetOrder[size_t(i)] = i + 1;
  }
  ws.sheets.SheetCount = int(sheets.size());
  ws.keys.AnswerKeys[1] =
      classSheet(format, kKeyStudentNumber, QStringLiteral("   "), QStringLiteral("   "), 9999, keyAnswers);
  ws.options.QuestionCount = questions;
  CalcPerfect(ws);
  ws.common.StatsStale = true;
}

// A class of `students` on `questions` questions whose abilities spread
// from weak to strong: student i answers question q right when a fixed
// pseudo-random draw lies below their ability, else picks another choice
// or leaves it blank. Exam codes alternate 000/111, sections 001/002.
inline QStringList generatedClass(SheetFormat format, int students, int questions, const QString& keyLetters,
                                  unsigned seed = 7) {
  QStringList out;
  unsigned state = seed;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  const int choices = format == SheetFormat::Standard ? 5 : 8;
  for (int i = 0; i < students; ++i) {
    const int ability = 25 + (70 * i) / std::max(1, students - 1);
    QStringList blocks;
    QString answers;
    for (int q = 0; q < questions; ++q) {
      const QChar key = keyLetters.at(q % keyLetters.size());
      QString a;
      const int draw = int(next() % 100);
      if (draw < ability)
        a = key;
      else if (draw % 11 == 0)
        a = QStringLiteral(" ");
      else
        a = QChar(QLatin1Char('A').unicode() + (key.unicode() - 'A' + 1 + draw % (choices - 1)) % choices);
      if (format == SheetFormat::Standard)
        answers += a;
      else
        blocks << (a == QLatin1String(" ") ? QString() : a);
    }
    if (format == SheetFormat::Extended) answers = extendedAnswers(blocks);
    const QString sn = QStringLiteral("1%1").arg(i + 1, 8, 10, QLatin1Char('0'));
    out << classSheet(format, sn, i % 2 ? QStringLiteral("002") : QStringLiteral("001"),
                      i % 3 ? QStringLiteral("000") : QStringLiteral("111"), i + 1, answers);
  }
  return out;
}
