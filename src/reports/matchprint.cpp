/*
 * Prints the match analysis. List5's lines are taken three at a time, and the two students named
 * in the first line of each triple are read from the work file and marked in turn. Their answers
 * are then printed block by block under rulers, and the graph hooks draw the three match graphs on
 * the same page. Marking goes through the shared current record and AnswerStatus, so each
 * student's status is copied out before the next student is marked. PrintCheaterAnswers also
 * leaves the block's two ruler lines in ws.match.RulerLines.
 */
#include "reports/matchprint.h"

#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "matching/matchrun.h"
#include "matching/matchview.h"
#include "reports/printing.h"

namespace {

constexpr int kLineColumn = 16;
constexpr int kBlockColumn = 8;
// Bottoms of the three graphs, one for each line of the triple, passed to the graph hook in that
// order.
constexpr std::array<int, 3> kGraphBottoms{4500, 6500, 8500};

// Same width as the heading "Student   ExamCode ", so blocks and lines without a label keep their
// answers in the same columns.
const QString kNineteen(19, QLatin1Char(' '));

// The rulers of the block from question j.
std::pair<QString, QString> blockRulers(bool standard, int j) {
  QString numbers;
  if (standard) {
    // Six tens numbers over the block's 60 one-character questions, each after eight blanks; for
    // example, j = 61 gives 7 to 12.
    for (int t = (j - 1) / 10 + 1; t <= (j - 1) / 10 + 6; ++t)
      numbers += QString(8, QLatin1Char(' ')) + FX(QString::number(t), 2);
    return {numbers, QStringLiteral("123456789012345678901234567890123456789012345678901234567890")};
  }
  // Extended blocks hold three questions of twenty letter columns each, so the numbers j, j+1 and
  // j+2 are separated by 18 blanks.
  const QString gap(18, QLatin1Char(' '));
  numbers = QString(8, QLatin1Char(' ')) + FX(QString::number(j), 2) + gap + FX(QString::number(j + 1), 2) +
            gap + FX(QString::number(j + 2), 2);
  return {numbers, QStringLiteral("ABCDEFGHIJKLMNOPQRSTABCDEFGHIJKLMNOPQRSTABCDEFGHIJKLMNOPQRST")};
}

void printStudentLine(ExamWorkspace& ws, PrintTarget& p, const QString& label,
                      const std::array<int, 181>& status, const QString& record, int first, int count,
                      int width) {
  printAt(ws, p, kBlockColumn, label);
  // Runs of answers of one status share their style.
  QString run;
  // -1 matches no status, so the first answer always starts a new run.
  int runStatus = -1;
  auto flush = [&] {
    if (run.isEmpty()) return;
    p.setItalic(runStatus == 0);
    p.setBold(runStatus == 2);
    p.print(run);
    run.clear();
  };
  for (int q = first; q < first + count; ++q) {
    // Questions outside 1..180 count as status 0 and print italic.
    const int s = q >= 1 && q <= 180 ? status[size_t(q)] : 0;
    if (s != runStatus) {
      flush();
      runStatus = s;
    }
    // Answers start at record column 26 and are width characters each; for example, Standard
    // question 61 reads column 86.
    run += col(record, 26 + width * (q - 1), width);
  }
  flush();
  // Styles are reset so the next line starts plain.
  p.setItalic(false);
  p.setBold(false);
  p.endLine();
}

bool readPairStudent(ExamWorkspace& ws, QString student, QString& record) {
  int value = -1;
  // False when the student is not found by FindMatchStudent or the record numbered value cannot be
  // read.
  if (!FindMatchStudent(ws, student, value)) return false;
  return ws.workFile.readRecord(value, record);
}

std::array<int, 181> markedStatus(ExamWorkspace& ws, const QString& record) {
  // An edited sheet is unloaded before its record stops being the current one.
  if (ws.common.SheetEdited) UnLoadSheet(ws);
  ws.current.CurrentRecord = record;
  MarkSheet(ws, false);
  // Returned by value, so marking the second student cannot change the first student's array.
  return ws.score.AnswerStatus;
}

}  // namespace

void PrintCheaterAnswers(ExamWorkspace& ws, PrintTarget& p, const QString& student1, const QString& student2,
                         const std::array<int, 181>& status1, const std::array<int, 181>& status2,
                         const QString& record1, const QString& record2, int first) {
  const bool standard = ws.options.standard();
  const auto [numbers, positions] = blockRulers(standard, first);
  ws.match.RulerLines[1] = numbers;
  ws.match.RulerLines[2] = positions;
  const bool firstBlock = first == 1;
  printAt(ws, p, kBlockColumn, kNineteen + numbers);
  p.endLine();
  // The label heading appears in the block of question 1 only.
  printAt(ws, p, kBlockColumn, (firstBlock ? QStringLiteral("Student   ExamCode ") : kNineteen) + positions);
  p.endLine();
  // A block covers 60 one-character questions (Standard) or 3 questions of kMaxChoices characters
  // (Extended).
  const int count = standard ? 60 : 3;
  const int width = standard ? 1 : kMaxChoices;
  printStudentLine(ws, p, firstBlock ? cheaterLabel(ws, student1, record1) : kNineteen, status1, record1,
                   first, count, width);
  printStudentLine(ws, p, firstBlock ? cheaterLabel(ws, student2, record2) : kNineteen, status2, record2,
                   first, count, width);
  if (standard) p.endLine();
}

void PrintMatchAnalysis(ExamWorkspace& ws) {
  const ScreenSheetKeeper keep(ws);
  AnalysisState& a = ws.analysis;
  a.Frame6.visible = false;
  a.List5Busy = true;
  const int remembered = a.List5.index;
  const int lines = a.List5.count();
  {
    PrintJob job(ws);
    // Three List5 lines per page, so lines / 3 pages, and at least 1.
    if (job.begin(kPortrait, std::max(1, lines / 3))) {
      PrintTarget& p = job.page();
      QString suffix;
      TitleSubsetSuffix(ws, suffix);
      PageHead head = portraitHead(ws, suffix, 8);
      head.dateBold = true;
      head.boldAfterTitle = true;
      const int q = ws.options.QuestionCount;
      const int step = ws.options.standard() ? 60 : 3;
      int printed = 0;
      for (int k = 1; k <= lines - 1 && job.ok(); k += 3) {
        if (k > 1) p.newPage();
        printPageHead(ws, p, head);
        p.setBold(true);
        printAt(ws, p, kLineColumn, a.Label13.caption);
        p.endLine();
        printAt(ws, p, kLineColumn, a.Label12.caption);
        p.endLine();
        p.setBold(false);
        QString triple[3];
        for (int i = 0; i < 3; ++i) {
          a.List5.index = std::min(k - 1 + i, lines - 1);
          triple[i] = a.List5.text();
          printAt(ws, p, kLineColumn, triple[i]);
          p.endLine();
        }
        p.endLine();

        // Both student names come from fixed columns of the triple's first line: 9 characters at
        // columns 13 and 28.
        const QString s1 = col(triple[0], 13, 9), s2 = col(triple[0], 28, 9);
        QString r1, r2;
        if (!readPairStudent(ws, s1, r1) || !readPairStudent(ws, s2, r2)) {
          job.fail();
          break;
        }
        const std::array<int, 181> status1 = markedStatus(ws, r1);
        const std::array<int, 181> status2 = markedStatus(ws, r2);
        // Blocks start at 1, 61, 121 (Standard) or 1, 4, 7 (Extended) up to QuestionCount.
        for (int first = 1; first <= q; first += step)
          PrintCheaterAnswers(ws, p, s1, s2, status1, status2, r1, r2, first);

        // The hooks draw on the printer only while this flag is set.
        ws.common.DrawOnPrinter = true;
        for (int i = 0; i < 3; ++i) {
          if (ws.match.GraphKind == 0)
            callHook(ws.hooks.MatchGraph, triple[i], kGraphBottoms[size_t(i)]);
          else
            callHook(ws.hooks.MatchGraph2, triple[i], kGraphBottoms[size_t(i)]);
        }
        ws.common.DrawOnPrinter = false;
        job.progress(++printed);
      }
    }
    job.finish();
    ws.common.DrawOnPrinter = false;
  }
  // The selection is put back only after the job has ended.
  a.List5.index = remembered;
  a.List5Busy = false;
}
