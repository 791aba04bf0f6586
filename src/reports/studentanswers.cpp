/*
 * Prints students' answer sheets as blocks: a bold line of marks from ws.score, two rulers, then
 * the answers from CurrentRecord styled by AnswerStatus. The sizing functions set how many blocks
 * fit on a page and how many lines each block takes. PrintAnswers drives the pages. It reads each
 * student record in turn through the isam string list, re-marks it with MarkSheet so ws.score
 * matches, and prints its block, closing every page with the instructor-only line.
 */
#include "reports/studentanswers.h"

#include "analysis/analysislists.h"
#include "analysis/analysispass.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "reports/printing.h"

namespace {

// Tens over the last digit of each ten of the second ruler.
QString standardRuler1() {
  // The 1 lands at offset 13, over question 10, because the answer row starts with the
  // four-character label. On the 90 row the same ruler lines up with question 100.
  QString r = QString(4, QLatin1Char(' '));
  for (int t = 1; t <= 9; ++t) r += QString(9, QLatin1Char(' ')) + QString::number(t);
  return r;
}

QString standardRuler2() {
  return QString(4, QLatin1Char(' ')) + QStringLiteral("1234567890").repeated(9);
}

// The band position of each question over the tenth letter of its field.
QString extendedRuler1() {
  // The 1 sits at offset 16, the J of the first band, and each later digit is 21 further on (37,
  // 58, 79). That is one band of extendedRuler2: a space and twenty letters after the
  // six-character label.
  QString r = QString(16, QLatin1Char(' ')) + QLatin1Char('1');
  for (int n = 2; n <= 4; ++n) r += QString(20, QLatin1Char(' ')) + QString::number(n);
  return r;
}

QString extendedRuler2() {
  QString r = QStringLiteral(" Que  ");
  for (int i = 0; i < 4; ++i) r += QStringLiteral(" ABCDEFGHIJKLMNOPQRST");
  return r;
}

void plain(PrintTarget& p) {
  p.setBold(false);
  p.setItalic(false);
}

void statusStyle(PrintTarget& p, int status) {
  // Both flags are set for every answer so the previous answer's style never carries over. Status
  // values other than 0 and 2 print plain.
  p.setBold(status == 2);
  p.setItalic(status == 0);
}

void closingLine(ExamWorkspace& ws, PrintTarget& p) {
  plain(p);
  printAt(ws, p, 3, kInstructorOnlyLine);
}

}  // namespace

int answerBlocksPerPage(bool standard, int questions) {
  // Standard sheets fit 10 blocks at any question count, while extended ones fit fewer as bands
  // grow; 20 questions give 5.
  if (standard || questions <= 8) return 10;
  if (questions <= 16) return 7;
  if (questions <= 32) return 5;
  return 4;
}

int answerBlockLines(bool standard, int questions) {
  if (standard) return 6;
  // One band per four questions, rounded up, with at least one: 10 questions give 3 bands and 7
  // lines. These totals match printAnswerBlock's endLine calls, 6 for standard and 3 + (bands - 1)
  // + 2 for extended.
  const int bands = std::max(1, (questions + 3) / 4);
  return 4 + bands;
}

void printAnswerBlock(ExamWorkspace& ws, PrintTarget& p) {
  const QString& rec = ws.current.CurrentRecord;
  const SheetScore& s = ws.score;
  const int q = ws.options.QuestionCount;
  const bool standard = ws.options.standard();

  p.setItalic(false);
  p.setBold(true);
  printAt(ws, p, 3,
          QStringLiteral("Student: ") + col(rec, 1, 9) + QStringLiteral("  Exam Code: ") + col(rec, 15, 3) +
              QStringLiteral("  Mark: ") + formatPattern(s.GradePercent, QStringLiteral("##0.0")) +
              QLatin1Char('%') + QStringLiteral("  Raw Score: ") +
              formatPattern(s.RawScore, QStringLiteral("##0.0")) + QStringLiteral("  Correct: ") +
              printNumberText(s.NumCorrect) + QStringLiteral("  Incorrect: ") +
              printNumberText(s.NumIncorrect));
  p.endLine();
  p.setBold(false);
  printAt(ws, p, 3, standard ? standardRuler1() : extendedRuler1());
  p.endLine();
  printAt(ws, p, 3, standard ? standardRuler2() : extendedRuler2());
  p.endLine();

  if (standard) {
    printAt(ws, p, 3, QStringLiteral(" 00 "));
    // Answer i is at record column 25 + i, so question 1 reads column 26. The first row stops at
    // 90 even for longer exams.
    for (int i = 1; i <= std::min(q, 90); ++i) {
      statusStyle(p, s.AnswerStatus[size_t(i)]);
      p.print(col(rec, 25 + i, 1));
    }
    plain(p);
    p.endLine();
    // The 90 label always prints; its loop prints nothing when there are 90 questions or fewer.
    printAt(ws, p, 3, QStringLiteral(" 90 "));
    for (int i = 91; i <= q; ++i) {
      statusStyle(p, s.AnswerStatus[size_t(i)]);
      p.print(col(rec, 25 + i, 1));
    }
    plain(p);
  } else {
    // Bands start at 1, 5, 9 and so on, and max(q, 1) keeps one band for a zero count. Field i
    // spans 20 columns from 6 + 20i, so question 1 covers 26 to 45 and question 2 starts at 46.
    for (int b = 1; b <= std::max(q, 1); b += 4) {
      if (b > 1) p.endLine();
      plain(p);
      printAt(ws, p, 3,
              formatPattern(b, QStringLiteral("00")) + QLatin1Char('-') +
                  formatPattern(b + 3, QStringLiteral("00  ")));
      for (int i = b; i < b + 4 && i <= q; ++i) {
        statusStyle(p, s.AnswerStatus[size_t(i)]);
        p.print(col(rec, 6 + 20 * i, 20) + QLatin1Char(' '));
      }
      plain(p);
    }
  }
  p.endLine();
  p.endLine();
}

void PrintAnswers(ExamWorkspace& ws) {
  const bool currentOnly = ws.common.PrintCurrentOnly;
  const int q = ws.options.QuestionCount;
  const int perPage = answerBlocksPerPage(ws.options.standard(), q);
  const float nValue = ws.analysis.stats.StatValues[8];
  // A zero or negative count gives no students.
  const int n = nValue > 0 ? int(nValue) : 0;

  if (!currentOnly) {
    // Example: 20 students at 10 a page give 20 / 10 + 1 = 3 pages. Without a prompter the answer
    // counts as Cancel and nothing prints.
    const int estimate = printRound(double(n) / perPage + 1.0);
    ws.common.MsgStyle = vbOKCancel + vbInformation;
    const int answer = ws.ports.prompter
                           ? ws.ports.prompter->msgBox(QStringLiteral("Print will produce approximately") +
                                                           signedForm(estimate) + QStringLiteral(" pages"),
                                                       vbOKCancel + vbInformation, ws.common.AppTitle)
                           : vbCancel;
    if (answer != vbOK) return;
  }

  {
    // The enclosing block ends the job's lifetime before DrawOnPrinter is cleared.
    PrintJob job(ws);
    if (job.begin(kPortrait, n)) {
      PrintTarget& p = job.page();
      UnLoadSheet(ws);
      const ScoreBoxAfterLoop scoreBox(ws);
      QString suffix;
      TitleSubsetSuffix(ws, suffix);
      const PageHead head = portraitHead(ws, suffix, 3);
      int printed = 0;
      bool done = false;
      while (!done && job.ok()) {
        printPageHead(ws, p, head);
        p.setBold(false);
        // This mode prints the record and score as they stand, without reading or re-marking, on
        // one page.
        if (currentOnly) {
          printAnswerBlock(ws, p);
          closingLine(ws, p);
          break;
        }
        int room = perPage;
        while (job.ok()) {
          // This is checked before room, so when the count is an exact multiple of perPage the
          // last page closes here and no empty page follows.
          if (printed >= n) {
            closingLine(ws, p);
            done = true;
            break;
          }
          job.progress(printed);
          // room starts at perPage, so the student after the perPage-th takes this branch. The
          // page is closed and a new one started, and the outer loop prints its head before that
          // student is printed.
          if (--room < 0) {
            closingLine(ws, p);
            p.newPage();
            break;
          }
          ++printed;
          // printed is 1-based here, and the isam list maps that position to a work-file record
          // number.
          const int record = GetFromStrings(ws, printed, QStringLiteral("isam")).toInt();
          if (!ws.workFile.readRecord(record, ws.current.CurrentRecord)) {
            // The inner loop breaks after the job is marked failed, and the outer loop re-checks
            // job.ok() before another page.
            job.fail();
            break;
          }
          // Fills ws.score for the record just read, which printAnswerBlock then prints.
          MarkSheet(ws, false);
          printAnswerBlock(ws, p);
        }
      }
    }
  }
  ws.common.DrawOnPrinter = false;
}
