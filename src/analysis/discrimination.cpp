/*
 * Runs the two item analyses that read each analysed sheet again from the work file. Each sheet is
 * re-marked with MarkSheet, and AnalysisStatus tells which questions the student got right.
 * CalcDiscriminater ranks students through the sorted GradeList, tallies right and wrong answers
 * in a lower and an upper group set by the split, and turns each question's 2x2 table into a
 * coefficient listed in List4. CalcInterItem keeps one bit set of right answers per question and
 * fills the symmetric Grid2 with the same coefficient for every pair. Both keep their running flag
 * raised through BusyFlag and close any wait box they opened on every exit.
 */
#include "analysis/discrimination.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "analysis/analysislists.h"
#include "analysis/analysispass.h"
#include "analysis/itemanalysis.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/marking.h"

namespace {

// Yields "Ind" when the denominator is zero, which happens when a row or column of the table is
// empty. Otherwise it gives the ratio with two decimals, such as .41.
QString coefficient(double numerator, double den) {
  return den == 0 ? QStringLiteral("Ind") : formatPattern(float(numerator / den), QStringLiteral(".00"));
}

// The destructor lowers the flag, so every return path clears it, including the early return on a
// failed read.
struct BusyFlag {
  explicit BusyFlag(bool& f) : flag(f) { flag = true; }
  ~BusyFlag() { flag = false; }
  bool& flag;
};

}  // namespace

void CalcDiscriminater(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  ItemCounters& c = ws.counters;
  c.DiscriminaterPass = false;
  const int split = std::clamp(ws.options.DiscriminationSplit, 1, 99);
  // LastDiscriminationSplit is written only at the end of a full run. A failed read returns before
  // that, so the regroup is tried again next time.
  const bool splitChanged = split != ws.options.LastDiscriminationSplit;
  // A run in progress is never restarted, whatever the stale flags say.
  if (a.DiscriminaterRunning) return;
  if (!a.DiscriminaterStale && !ws.common.RedrawAfterResize && !a.DiscriminaterRepage && !splitChanged)
    return;
  BusyFlag running(a.DiscriminaterRunning);

  a.List4Busy = true;
  const int remembered4 = a.List4.index;
  // The number of ranked students is statistic 8, rounded half-even and clamped to the list size.
  const int n = std::clamp(int(roundHalfEven(a.stats.StatValues[8]).value_or(0)), 0, kMaxSheets);
  const int questions = std::clamp(ws.options.QuestionCount, 0, 180);
  const bool regroup = a.DiscriminaterStale || splitChanged;
  if (regroup) PleaseWait(ws, QStringLiteral("Marking..."), true, 0, n);
  // The sort sets the ranks used below, so it is redone when the results are stale or the grades
  // were relisted.
  if (a.DiscriminaterStale || a.GradeListUnsorted) {
    TreeSort(n, a.lists.GradeList);
    a.GradeListUnsorted = false;
  }

  if (regroup) {
    for (int q = 1; q <= questions; ++q) a.DiscriminationCoeffs[size_t(q)] = QStringLiteral("Ind");
    c.clearGroupChoiceCounts();
    std::array<int, 181> ur{}, uw{}, lr{}, lw{};
    const double share = split / 100.0;
    // With n = 40 and split 25, UpperGroupStart is 40 - 10 + 1 = 31 and LowerGroupEnd is 0.75 * 40
    // = 30. With n = 41 and split 50, half-even rounding gives 22 and 20, so rank 21 is in neither
    // group. With n = 43 it gives 22 and 22, so rank 22 is in both.
    c.UpperGroupStart = int(roundHalfEven(n - n * share + 1).value_or(0));
    c.LowerGroupEnd = int(roundHalfEven((100 - split) / 100.0 * n).value_or(0));
    // With no lower group, or an upper start past n, no sheet is read and every coefficient stays
    // "Ind".
    if (c.LowerGroupEnd > 0 && c.UpperGroupStart <= n) {
      PassMarking marking(ws);
      c.DiscriminaterPass = true;
      QString sheet;
      for (int r = 1; r <= n; ++r) {
        // The last four characters of a ranked GradeList entry give its work-file record.
        const int record = int(Val(a.lists.GradeList[size_t(r)].right(4)));
        if (!readWorkRecord(ws, record, sheet)) {
          c.DiscriminaterPass = false;
          c.clearGroupChoiceCounts();
          for (int q = 1; q <= questions; ++q) a.DiscriminationCoeffs[size_t(q)] = QStringLiteral("Ind");
          a.List4.clear();
          a.List4Busy = false;
          PleaseWait(ws, QStringLiteral("Marking..."), false, 0, 0);
          workRecordMessage(ws, record);
          return;
        }
        // MarkSheet runs while DiscriminaterPass is raised and GroupPassRank holds this rank. The
        // tallies below use the same rank.
        c.GroupPassRank = r;
        MarkSheet(ws, sheet, false);
        for (int q = 1; q <= questions; ++q) {
          const bool right = ws.score.AnalysisStatus[size_t(q)] == 1;
          if (r <= c.LowerGroupEnd) ++(right ? lr : lw)[size_t(q)];
          if (r >= c.UpperGroupStart) ++(right ? ur : uw)[size_t(q)];
        }
        progressValue(ws, r);
      }
      c.DiscriminaterPass = false;
      for (int q = 1; q <= questions; ++q) {
        // Unkeyed questions show "off" and get their group 1 and 2 choice counts cleared.
        if (!masterKeyAnswers(ws, q)) {
          c.GroupChoiceCounts[size_t(q)][1] = {};
          c.GroupChoiceCounts[size_t(q)][2] = {};
          a.DiscriminationCoeffs[size_t(q)] = QStringLiteral("off");
          continue;
        }
        // Example: LR 10, LW 20, UR 8 and UW 2 give (160 - 20) / sqrt(30 * 10 * 22 * 18) = 140 /
        // 344.7, listed as .41.
        const double LR = lr[size_t(q)], LW = lw[size_t(q)], UR = ur[size_t(q)], UW = uw[size_t(q)];
        const double den = std::sqrt((LR + LW) * (UR + UW) * (LW + UW) * (LR + UR));
        a.DiscriminationCoeffs[size_t(q)] = coefficient(LW * UR - LR * UW, den);
      }
    }
  }

  const int remembered2 = a.List2.index;
  const QString f = columnFill(ws);
  a.Label4[5].caption = QStringLiteral("Ques ") + f + QStringLiteral("Diff") + f +
                        QStringLiteral(" Discriminater Coeff") + f + QStringLiteral(" Cor") + f +
                        QStringLiteral("     Distribution of Answers ");
  const int page = currentChoicePage(ws);
  a.Label4[6].caption = QStringLiteral("Num  ") + f + QStringLiteral("Rate") + f + QStringLiteral(" Upper ") +
                        formatPattern(split, QStringLiteral("00")) + QStringLiteral("% Lower ") +
                        formatPattern(100 - split, QStringLiteral("00")) + QStringLiteral("%") + f +
                        QStringLiteral(" Ans") + f + QStringLiteral("  ") + a.ChoiceHeaders[size_t(page)];

  // Each List4 entry starts with the List2 row of the same question, taken to width p: nine
  // characters plus two column fills.
  const int p = 9 + 2 * int(f.size());
  a.List2Busy = true;
  a.List4.clear();
  // Lists the five choices of the current page, then slot 0 under Blank. Page 1, for example,
  // lists choices 6 to 10.
  auto counts = [&](int q, int group) {
    QString s;
    const auto& row = c.GroupChoiceCounts[size_t(q)][size_t(group)];
    for (int ch = 5 * page + 1; ch <= 5 * page + 5; ++ch)
      s += formatPattern(row[size_t(ch)], QStringLiteral("0000")) + QLatin1Char(' ');
    return s + formatPattern(row[0], QStringLiteral("0000")) + QLatin1Char(' ');
  };
  // Each question gets two rows: the first holds the coefficient, the key and the group 1 counts,
  // the second is blank up to the group 2 counts. List4Click relies on this pairing.
  for (int q = 1; q <= questions; ++q) {
    const QString head = col(q - 1 < a.List2.count() ? a.List2.items[q - 1] : QString(), 1, p);
    a.List4.add(head + QStringLiteral("     ") +
                a.DiscriminationCoeffs[size_t(q)].leftJustified(15, QLatin1Char(' ')) + f +
                shownKey(masterKeyText(ws, q)) + f + counts(q, 1));
    a.List4.add(QString(p + 25, QLatin1Char(' ')) + f + f + counts(q, 2));
  }
  if (questions > 0) a.List4.index = 0;
  if (!ws.common.DrawOnPrinter) callHook(ws.hooks.QuestionGraph, 7);
  // List2's selection is put back after the graph is drawn. List2Busy keeps List2Click out
  // meanwhile.
  a.List2.index = remembered2;
  a.List2Busy = false;
  if (questions > 0 && a.DiscriminaterStale) a.List4.index = 0;
  // List4Busy is lowered before the replayed click, which would otherwise return at its guard. A
  // repaged list gets back its previous row and cursor.
  a.List4Busy = false;
  if (a.DiscriminaterRepage && remembered4 >= 0 && remembered4 < a.List4.count()) {
    a.List4.index = remembered4;
    callHook(ws.hooks.List4Click);
  }
  if (regroup) PleaseWait(ws, QStringLiteral("Marking..."), false, 0, 0);
  ws.options.LastDiscriminationSplit = split;
  a.DiscriminaterStale = false;
  a.GradeListUnsorted = false;
  a.DiscriminaterRepage = false;
}

void CalcInterItem(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  if (a.InterItemRunning) return;
  // When the results are current, a resize only redraws graph 5 and closes any wait box.
  if (!a.InterItemStale) {
    if (!ws.common.RedrawAfterResize) return;
    callHook(ws.hooks.QuestionGraph, 5);
    PleaseWait(ws, QString(), false, 0, 0);
    return;
  }
  BusyFlag running(a.InterItemRunning);

  const int questions = std::clamp(ws.options.QuestionCount, 0, 180);
  // At least two questions are laid out, so the grid has headings in row and column 0 and at least
  // two data rows and columns.
  const int size = std::max(questions, 2);
  a.Grid2.resize(size + 1, size + 1);
  for (int i = 1; i <= size; ++i) {
    a.Grid2.setCell(0, i, QString::number(i));
    a.Grid2.setCell(i, 0, QString::number(i));
  }
  const int n = std::clamp(int(a.stats.StatValues[8]), 0, kMaxSheets);
  PleaseWait(ws, QStringLiteral("Marking..."), true, 0, n);

  // One bit per student and question for "answered right": the four counts
  // of a pair follow from the students right on both and on each alone.
  const size_t words = size_t(n + 63) / 64;
  // Question q's words start at q * words, and bit s - 1 belongs to student s, so 130 students
  // take three words. The vector is never empty even when there are no students.
  std::vector<uint64_t> rightBits(size_t(questions + 1) * std::max<size_t>(words, 1), 0);
  std::array<int, 181> rightCount{};
  {
    PassMarking marking(ws);
    QString sheet;
    for (int s = 1; s <= n; ++s) {
      // Student s's record comes through the "isam" field of GetFromStrings, not through the
      // ranked GradeList.
      const int record = int(Val(GetFromStrings(ws, s, QStringLiteral("isam"))));
      if (!readWorkRecord(ws, record, sheet)) {
        // A failed read leaves a blank grid with only its headings.
        a.Grid2.resize(size + 1, size + 1);
        for (int i = 1; i <= size; ++i) {
          a.Grid2.setCell(0, i, QString::number(i));
          a.Grid2.setCell(i, 0, QString::number(i));
        }
        PleaseWait(ws, QString(), false, 0, 0);
        workRecordMessage(ws, record);
        return;
      }
      MarkSheet(ws, sheet, false);
      const size_t w = size_t(s - 1) / 64;
      const uint64_t bit = uint64_t(1) << ((s - 1) % 64);
      for (int q = 1; q <= questions; ++q) {
        if (ws.score.AnalysisStatus[size_t(q)] == 1) {
          rightBits[size_t(q) * words + w] |= bit;
          ++rightCount[size_t(q)];
        }
      }
      progressValue(ws, s);
    }
  }

  std::array<bool, 181> keyed{};
  for (int q = 1; q <= questions; ++q) keyed[size_t(q)] = masterKeyAnswers(ws, q);
  // Only pairs with j >= k are computed, and each is written to both cells. On the diagonal the
  // ratio is 1, unless every student or none got the question right, which gives "Ind".
  for (int k = 1; k <= questions; ++k) {
    const uint64_t* bk = rightBits.data() + size_t(k) * words;
    for (int j = k; j <= questions; ++j) {
      QString text;
      if (!keyed[size_t(k)] || !keyed[size_t(j)]) {
        text = QStringLiteral("off");
      } else {
        const uint64_t* bj = rightBits.data() + size_t(j) * words;
        int both = 0;
        for (size_t w = 0; w < words; ++w) both += std::popcount(bk[w] & bj[w]);
        // aa counts students right on both questions, cc right on k only, bb right on j only, dd
        // right on neither. Example: 10 students, 6 right on k, 5 on j, 4 on both, giving aa 4, cc
        // 2, bb 1, dd 3 and (12 - 2) / sqrt(5 * 5 * 4 * 6) = 10 / 24.5, shown as .41.
        const double aa = both, cc = rightCount[size_t(k)] - both, bb = rightCount[size_t(j)] - both;
        const double dd = n - aa - bb - cc;
        text = coefficient(aa * dd - cc * bb, std::sqrt((cc + dd) * (aa + bb) * (dd + bb) * (aa + cc)));
      }
      a.Grid2.setCell(k, j, text);
      a.Grid2.setCell(j, k, text);
    }
  }
  // Graph 5 starts on question 1's row.
  a.Grid2.row = 1;

  callHook(ws.hooks.QuestionGraph, 5);
  PleaseWait(ws, QString(), false, 0, 0);
  a.InterItemStale = false;
}
