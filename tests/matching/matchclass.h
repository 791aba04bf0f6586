#pragma once
// Small classes for the match analysis tests: sheets written straight to a
// work file with a master key, analysed by the real analysis pass.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <array>
#include <vector>

#include "analysis/analysispass.h"
#include "common/textutil.h"
#include "common/workspace.h"
#include "exam/answerkeys.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/startup.h"
#include "mainwindow/views.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

inline QString matchSheet(SheetFormat format, const QString& sn, const QString& code,
                          const QString& answers) {
  QString s = BlankSheetTemplateFor(format);
  setCol(s, 1, sn);
  setCol(s, 11, QStringLiteral("001"));
  setCol(s, 15, code);
  setCol(s, 21, QStringLiteral("0001"));
  setCol(s, 26, answers);
  return s;
}

// One Extended question answered with the given letters ("" for none).
inline QString extendedSlot(const QString& letters) {
  return ExpandAlterans(letters);
}

// Extended sheets on five questions keyed "A" that nobody marks, so every
// student has 0 correct. Each student marks one two-letter pattern per
// question; students[i][q] names the pattern, and equal names match.
inline QStringList patternClass(const std::vector<std::array<int, 5>>& students) {
  static const QString letters = QStringLiteral("BCDEFGHIJKLMNOPQRST");
  auto pattern = [](int id) {
    // Pairs of distinct letters, id 0 "BC", 1 "BD", ...
    for (int a = 0; a < letters.size(); ++a)
      for (int b = a + 1; b < letters.size(); ++b)
        if (id-- == 0) return QString(letters[a]) + letters[b];
    return QString();
  };
  QStringList out;
  for (size_t i = 0; i < students.size(); ++i) {
    QString answers;
    for (int id : students[i]) answers += extendedSlot(pattern(id));
    out << matchSheet(SheetFormat::Extended, QStringLiteral("%1").arg(300000001 + int(i)), "000", answers);
  }
  return out;
}

// `unique` students who agree with nobody, after copy cliques of the given
// sizes (a clique's members mark the same patterns everywhere).
inline std::vector<std::array<int, 5>> cliques(const std::vector<int>& sizes, int unique) {
  std::vector<std::array<int, 5>> s;
  int id = 0;
  for (int size : sizes) {
    for (int k = 0; k < size; ++k) s.push_back({id, id, id, id, id});
    ++id;
  }
  for (int k = 0; k < unique; ++k, ++id) s.push_back({id, id, id, id, id});
  return s;
}

class MatchTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.common.MatchShadeColors = {
        {{0, 0, 0}, {1, 1, 1}, {128, 128, 128}, {192, 192, 192}, {0, 128, 128}, {0, 255, 255}, {255, 0, 0}}};
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ws.menus[QStringLiteral("SetMatchRatio")].caption = QStringLiteral("Z Limit for Cheating = 4.7");
  }

  // Sheets as work-file records 1..n in list order, the key's answers, and
  // the number of questions; the analysis is stale.
  void load(SheetFormat format, const QStringList& sheets, const QString& keyAnswers, int questions) {
    ws.options.format = format;
    ws.menus[QStringLiteral("MultChoiceType_0")].checked = format == SheetFormat::Standard;
    ws.menus[QStringLiteral("MultChoiceType_1")].checked = format != SheetFormat::Standard;
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(format);
    ws.workFile.remove();
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", format == SheetFormat::Standard ? 207 : 927));
    for (int i = 0; i < sheets.size(); ++i) {
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, sheets[i]));
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
    }
    ws.sheets.SheetCount = int(sheets.size());
    ws.keys.AnswerKeys[1] = matchSheet(format, kKeyStudentNumber, QStringLiteral("   "), keyAnswers);
    setCol(ws.keys.AnswerKeys[1], 15, QStringLiteral("   "));
    ws.options.QuestionCount = questions;
    CalcPerfect(ws);
    markStale();
  }

  // The sheets must be marked again, and the Exam Analysis view is not the
  // one shown, as after a load or an edit.
  void markStale() {
    ws.common.StatsStale = true;
    ws.menus[QStringLiteral("views_1")].checked = false;
    ws.main.view = 0;
  }

  // Seven students on four questions (key ABCD) in five score groups:
  // 4 {1}, 3 {2, 3}, 2 {4}, 1 {5}, 0 {6, 7}; 6 and 7 left every answer blank.
  void loadSmallClass() {
    const SheetFormat f = SheetFormat::Standard;
    const QString c = QStringLiteral("000");
    load(f,
         {matchSheet(f, "100000001", c, "ABCD"), matchSheet(f, "100000002", c, "ABCA"),
          matchSheet(f, "100000003", c, "ABCB"), matchSheet(f, "100000004", c, "AB  "),
          matchSheet(f, "100000005", c, "BACE"), matchSheet(f, "100000006", c, "    "),
          matchSheet(f, "100000007", c, "    ")},
         "ABCD", 4);
  }

  void analyse() { ASSERT_TRUE(DisplayExamStats(ws)); }

  QString tempFile(const QString& name) const { return temp + "/" + name; }
  QByteArray fileBytes(const QString& name) const {
    QFile f(tempFile(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static QByteArray crlfLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) out += l.toLatin1() + "\r\n";
    return out;
  }
  QStringList tempFiles() const { return QDir(temp).entryList(QDir::Files, QDir::Name); }

  FakePorts fakes;
  ExamWorkspace ws;
};
