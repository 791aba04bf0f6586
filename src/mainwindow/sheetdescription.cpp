#include "mainwindow/sheetdescription.h"

#include <QStringList>
#include <algorithm>

#include "common/textutil.h"
#include "common/workspace.h"
#include "exam/answerkeys.h"

namespace {

constexpr int kHeadColumns = 25;  // record columns before the first answer

bool masterKeyView(const ExamWorkspace& ws) {
  return ws.main.view == 2;
}

// The letters marked for question q: Standard one character (blank when
// none), Extended the marked letters of its 20-character slot.
QString marks(const ExamWorkspace& ws, const QString& record, int q) {
  if (ws.options.standard()) {
    const QString c = col(record, kHeadColumns + q, 1);
    return c == QLatin1String(" ") ? QString() : c;
  }
  const QString slot = col(record, kHeadColumns + 20 * (q - 1) + 1, 20);
  QString letters;
  for (int k = 0; k < 20; ++k)
    if (slot.at(k) != QLatin1Char(' ')) letters += QChar(QLatin1Char('A').unicode() + k);
  return letters;
}

// Questions drawn on a page: the front page holds 1-60 (Standard) or 1-15
// (Extended), the back page the rest.
std::pair<int, int> pageQuestions(const ExamWorkspace& ws, int page) {
  const int split = ws.options.standard() ? 60 : 15;
  const int last = std::clamp(ws.options.QuestionCount, 0, ws.options.maxQuestions());
  return page == 0 ? std::pair{1, std::min(split, last)} : std::pair{split + 1, last};
}

QString answers(const ExamWorkspace& ws, int page) {
  const QString& record = ws.current.CurrentRecord;
  const bool key = masterKeyView(ws);
  QString sheetKey;
  int version = 0;
  if (!key) GetAnswerKey(ws, record, sheetKey, version);
  QStringList parts;
  const auto [first, last] = pageQuestions(ws, page);
  for (int q = first; q <= last; ++q) {
    const QString read = marks(ws, record, q);
    QString part = QString::number(q) + QLatin1Char(' ') + (read.isEmpty() ? QStringLiteral("blank") : read);
    const int status = key ? 0 : ws.score.AnswerStatus[size_t(q)];
    if (status == 1) part += QStringLiteral(" right");
    if (status == 2) {
      part += QStringLiteral(" wrong");
      const QString expected = marks(ws, sheetKey, q);
      if (!expected.isEmpty()) part += QStringLiteral(" (key ") + expected + QLatin1Char(')');
    }
    parts << part;
  }
  if (parts.isEmpty()) return QString();
  return QStringLiteral("Answers: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString identity(const ExamWorkspace& ws) {
  const MainWindowState& m = ws.main;
  if (masterKeyView(ws)) return QStringLiteral("Master answer key.");
  if (ws.sheets.SheetCount < 0) return QStringLiteral("Blank sheet, no sheets listed.");
  QStringList parts;
  parts << QStringLiteral("Student number ") + trimBlanks(m.SheetStudentNo);
  const ListModel& serials = ws.sheets.Combo1[1];
  const int position = ws.sheets.Combo1[0].index;
  if (serials.index >= 0 && serials.index < serials.count())
    parts << QStringLiteral("serial ") + trimBlanks(serials.items[serials.index]);
  parts << QStringLiteral("section ") + m.SheetSection;
  parts << QStringLiteral("exam code ") + m.SheetExamCode;
  if (position >= 0 && size_t(position) < ws.sheets.SheetFlags.size() &&
      ws.sheets.SheetFlags[size_t(position)] == 1)
    parts << QStringLiteral("flagged");
  return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString score(const ExamWorkspace& ws) {
  const SheetScore& s = ws.score;
  return QStringLiteral("Number correct %1, number incorrect %2, score %3, %4 %.")
      .arg(s.NumCorrect)
      .arg(s.NumIncorrect)
      .arg(trimBlanks(formatPattern(s.RawScore, QStringLiteral("##0.00"))),
           trimBlanks(formatPattern(s.GradePercent, QStringLiteral("##0.0"))));
}

}  // namespace

QString sheetPageName(const ExamWorkspace& ws, int page) {
  return (masterKeyView(ws) ? QStringLiteral("Master answer key, ") : QStringLiteral("Scan sheet, ")) +
         (page == 1 ? QStringLiteral("back page") : QStringLiteral("front page"));
}

QString sheetPageDescription(const ExamWorkspace& ws, int page) {
  QStringList parts;
  if (page == 0) {
    parts << identity(ws);
    if (!masterKeyView(ws) && ws.sheets.SheetCount >= 0) parts << score(ws);
  }
  const QString a = answers(ws, page);
  if (!a.isEmpty()) parts << a;
  return parts.join(QLatin1Char(' '));
}
