/*
 * Runs two quick surveys that read chosen questions as ratings: choice A counts 5, down to E
 * counting 1, and a blank counts nothing. Both menu handlers first go through SurveyPrompts. It
 * parses the typed list with GetNum into SurveySelected and checks that the analysis has students.
 * The mean-rating survey reads the per-question choice counts in SurveyCounts and writes one text
 * line per question to List5. The correlation survey marks each analysed sheet again, reads that
 * student's responses, and sums rating pairs into Grid3. Both reuse Frame6, hiding the match
 * controls and sizing the frame first.
 */
#include "analysis/surveys.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/analysislists.h"
#include "analysis/analysispass.h"
#include "analysis/itemanalysis.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "mainwindow/layout.h"
#include "mainwindow/views.h"

namespace {

const QString kNotForExtended = QStringLiteral("Not Available for Extended Multiple Responses");

bool extendedChosen(const ExamWorkspace& ws) {
  return ws.menus.checked(QStringLiteral("MultChoiceType_1"));
}

int questionsInForce(const ExamWorkspace& ws) {
  // The clamped count bounds what GetNum accepts, and the index just past it holds the ALL row of
  // SurveyCounts.
  return std::clamp(ws.options.QuestionCount, 0, 180);
}

int analysedCount(const ExamWorkspace& ws) {
  // The analysis keeps its student count in item 8. It is rounded and kept within 0..kMaxSheets,
  // and a failed rounding reads as 0.
  return std::clamp(int(roundHalfEven(ws.analysis.stats.StatValues[8]).value_or(0)), 0, kMaxSheets);
}

// The whole number a text begins with, halves to even; 0 when there is none
// or it is too large to be a question number anyway.
int leadingWholeNumber(const QString& text) {
  const auto v = roundHalfEven(Val(text));
  // A number beyond int range reads as no number, so GetNum refuses it like any other bad item.
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return 0;
  return int(*v);
}

// Index of the first character that is not a digit; the length when all are.
qsizetype firstNonDigit(const QString& text) {
  qsizetype k = 0;
  while (k < text.size() && text[k] >= u'0' && text[k] <= u'9') ++k;
  return k;
}

// The match analysis shares Frame6; its picture, option buttons and command
// button make way for a survey.
void hideMatchControls(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  a.Picture3.visible = false;
  callHook(ws.hooks.ClearPicture3);
  for (auto& o : a.Option3) o.visible = false;
  a.Command5.visible = false;
}

void layoutFrame6(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  // With no minimum form width yet, 9600 twips is assumed. Frame6 is then 8900 wide, List5 7700
  // and Picture3 8600. The view's place() falls back to the same margins while these sizes are
  // unset.
  const int minFormWidth = ws.main.geometry.MinFormWidth > 0 ? ws.main.geometry.MinFormWidth : 9600;
  const int frameHeight = designPlaces()[QStringLiteral("Frame6")].height;
  a.Frame6Width = minFormWidth - 700;
  a.List5Width = a.Frame6Width - 1200;
  a.List5Height = frameHeight - 803;
  a.Picture3Width = minFormWidth - 1000;
}

void surveyTitle(ExamWorkspace& ws) {
  ws.analysis.Label11.caption = QStringLiteral("Quick") + CrLf + QStringLiteral("Survey");
  ws.analysis.Label14.caption.clear();
}

// One List5 line: the label, the mean rating and its population standard
// deviation, then the percentages of ratings 5 down to 1 and of blanks.
QString ratingLine(const QString& label, const ItemCounters::ChoiceRow& count) {
  // Choice c rates 6 - c, and blanks in slot 0 stay out of n, the mean and the SD. Example: two
  // A's and two E's give n = 4, s = 12, q = 52, a mean of 3.0 and an SD of sqrt((52 - 36) / 4) =
  // 2.00.
  double n = 0, s = 0, q = 0;
  for (int c = 1; c <= 5; ++c) {
    const double r = 6 - c;
    n += count[size_t(c)];
    s += r * count[size_t(c)];
    q += r * r * count[size_t(c)];
  }
  float mean = 0.0f, sd = 0.0f;
  if (n > 0) {
    mean = float(s / n);
    // The max keeps a tiny negative variance from rounding, when all ratings are equal, away from
    // sqrt.
    sd = float(std::sqrt(std::max(0.0, (q - s * s / n) / n)));
  }
  // Percentages are of every sheet counted, blanks included, so the five rating columns and N/A
  // add to 100. With no sheets at all, every field stays empty.
  const double total = n + count[0];
  std::array<QString, 6> field;
  if (total > 0)
    for (int c = 0; c <= 5; ++c)
      field[size_t(c)] =
          FX(formatPattern(float(100.0 * count[size_t(c)] / total), QStringLiteral("##0.0")), 5);

  QString line = label + QString(7, u' ') + formatPattern(mean, QStringLiteral("0.0")) + QString(4, u' ') +
                 formatPattern(sd, QStringLiteral("0.00")) + QString(3, u' ');
  for (int c = 1; c <= 5; ++c) line += field[size_t(c)] + QStringLiteral("  ");
  // The blank percentage goes last, under the N/A heading.
  return line + field[0];
}

// The rating of a question from one sheet's captured responses: 6 - c for
// the choice marked, 0 for a blank or a multiple mark.
int ratingOf(const ItemCounters::ChoiceRow& responses) {
  // Scanning from A, the first choice with a count gives the rating.
  for (int c = 1; c <= 5; ++c)
    if (responses[size_t(c)] > 0) return 6 - c;
  return 0;
}

struct PairSums {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
};

QString correlationText(const PairSums& p) {
  // Pearson's r from the raw sums. The root is zero when no student rated both questions, or when
  // either question got the same rating from everyone (a single student, for one). The text is
  // then Ind.
  const double root = std::sqrt((p.n * p.syy - p.sy * p.sy) * (p.n * p.sxx - p.sx * p.sx));
  if (root == 0) return QStringLiteral("Ind");
  return formatPattern(float((p.n * p.sxy - p.sy * p.sx) / root), QStringLiteral("#.00"));
}

}  // namespace

void GetNum(QString& text, int& a, int& b, int questionCount) {
  // Example: "25-30,40" gives a = 25, then b = 30, and leaves "40". "25,27" gives a = b = 25 and
  // leaves "27".
  a = leadingWholeNumber(text);
  if (a < 1 || a > questionCount) {
    a = b = 0;
    return;
  }
  const qsizetype k = firstNonDigit(text);
  if (k >= text.size() || text[k] != u'-') {
    b = a;
    // The character after the number is dropped whatever it is. At the end of the text mid gives
    // an empty string, so the caller's loop stops.
    text = text.mid(k + 1);
    return;
  }
  text = text.mid(k + 1);
  b = leadingWholeNumber(text);
  // A range must run forward within the question count, so 30-25 is refused.
  if (b < 1 || b > questionCount || b < a) {
    a = b = 0;
    return;
  }
  text = text.mid(firstNonDigit(text) + 1);
}

bool SurveyPrompts(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  // The raw count is checked here, while the parse below is bounded by the clamped one.
  if (ws.options.QuestionCount <= 0) {
    GeneralMessage(ws, QStringLiteral("Empty Survey Question Set?..") + CrLf +
                           QStringLiteral("use Options and specify the number of questions"));
    return false;
  }
  if (ws.keys.AnswerKeys[1].isEmpty()) {
    GeneralMessage(ws, QStringLiteral("Null Answer Key?..") + CrLf +
                           QStringLiteral("use View, Master Answer Key and set question 1 to any answer"));
    return false;
  }

  // Selections from an earlier survey are dropped before parsing, and the prompt offers the
  // previous list as its default.
  a.SurveySelected = {};
  // Without a prompter the answer is empty, and the survey stops with no message.
  const QString answer =
      ws.ports.prompter ? ws.ports.prompter->inputBox(
                              QStringLiteral("Enter a Range eg. 25-30 or a List of Questions, eg. 25,27,29"),
                              QStringLiteral("Quick Surveys"), a.SurveyQuestionList)
                        : QString();
  a.SurveyQuestionList = trimBlanks(answer);
  if (a.SurveyQuestionList.isEmpty()) return false;

  const int questions = questionsInForce(ws);
  QString rest = a.SurveyQuestionList;
  // Each pass takes one item off the front. Any bad item ends the whole request with a single
  // message.
  while (!rest.isEmpty()) {
    int first = 0, last = 0;
    GetNum(rest, first, last, questions);
    if (first == 0 || last == 0) {
      GeneralMessage(ws, QStringLiteral("Incorrect Syntax or Requested Questions out of Range"));
      return false;
    }
    for (int q = first; q <= last; ++q) a.SurveySelected[size_t(q)] = 1;
  }

  if (!ws.menus.checked(QStringLiteral("views_1"))) views(ws, 1);
  if (analysedCount(ws) == 0) {
    GeneralMessage(ws, QStringLiteral("Empty Set of Students to Analyze"));
    return false;
  }
  // A PrintWarning answer of 2 stops the survey; any other answer goes on.
  return PrintWarning(ws) != 2;
}

void SurveyAnalysisClick(ExamWorkspace& ws) {
  if (extendedChosen(ws)) {
    GeneralMessage(ws, kNotForExtended);
    return;
  }
  if (!SurveyPrompts(ws)) return;
  AnalysisState& a = ws.analysis;

  // Survey lines are no match results: List5 ignores clicks until the
  // survey printout releases it.
  a.List5Busy = true;
  hideMatchControls(ws);
  // Grid3 and List5 are placed on the same rectangle, so a grid left from a correlation survey
  // must go.
  a.Grid3.visible = false;
  a.List5.clear();
  layoutFrame6(ws);
  surveyTitle(ws);
  a.Label13.caption = QStringLiteral("  Survey                       Rating Distribution as Percentages");
  a.Label12.caption = QStringLiteral(" Question    Mean    SD      5(A)   4(B)   3(C)   2(D)   1(E)   N/A");

  auto& counts = ws.counters.SurveyCounts;
  // The row just past the last question is the ALL row. It is zeroed here, then summed from each
  // selected question as that question is listed, so it comes out last. Example: questions 25 and
  // 27 give lines "   025", "   027" and "   ALL" with their counts added.
  const int all = questionsInForce(ws) + 1;
  for (int c = 0; c <= 5; ++c) counts[size_t(all)][size_t(c)] = 0;
  for (int q = 1; q <= all; ++q) {
    if (q != all && a.SurveySelected[size_t(q)] == 0) continue;
    if (q != all)
      for (int c = 0; c <= 5; ++c) counts[size_t(all)][size_t(c)] += counts[size_t(q)][size_t(c)];
    const QString label = q == all ? QStringLiteral("   ALL") : formatPattern(q, QStringLiteral("   000"));
    a.List5.add(ratingLine(label, counts[size_t(q)]));
  }
  a.Frame6.visible = true;
}

void SurveyInterItemClick(ExamWorkspace& ws) {
  if (extendedChosen(ws)) {
    GeneralMessage(ws, kNotForExtended);
    return;
  }
  if (!SurveyPrompts(ws)) return;
  AnalysisState& a = ws.analysis;

  hideMatchControls(ws);
  layoutFrame6(ws);
  surveyTitle(ws);
  a.Label13.caption = QStringLiteral("Survey Question Rating Correlations");
  a.Label12.caption.clear();

  std::vector<int> chosen;
  for (int q = 1; q <= questionsInForce(ws); ++q)
    if (a.SurveySelected[size_t(q)] == 1) chosen.push_back(q);
  // Positions 0..m-1 of chosen are the selected questions in ascending order. Grid row and column
  // i show position i - 1.
  const int m = int(chosen.size());
  // The grid body is at least 2 by 2, and a head with no question shows 0.
  a.SurveyMatrixSize = std::max(m, 2);
  // A fresh grid: cells that no pair writes (a single chosen question) stay
  // empty.
  a.Grid3.resize(a.SurveyMatrixSize + 1, a.SurveyMatrixSize + 1);
  for (int i = 1; i <= a.SurveyMatrixSize; ++i) {
    const QString head = QString::number(i <= m ? chosen[size_t(i - 1)] : 0);
    a.Grid3.setCell(0, i, head);
    a.Grid3.setCell(i, 0, head);
  }

  // Pair (i, j), i <= j, of chosen positions at rowStart(i) + j - i.
  auto rowStart = [m](int i) { return size_t(i * m - i * (i - 1) / 2); };
  std::vector<PairSums> sums(size_t(m) * size_t(m + 1) / 2);
  std::vector<int> rating(size_t(m), 0);

  const int n = analysedCount(ws);
  PleaseWait(ws, QStringLiteral("Processing"), true, 0, n);
  {
    // Each student is marked from a copy of the record; the sheet on screen
    // and its score stay as they were.
    PassMarking marking(ws);
    ItemCounters& ic = ws.counters;
    ic.SurveyCapture = true;
    QString sheet;
    for (int k = 1; k <= n; ++k) {
      const int record = int(Val(GetFromStrings(ws, k, QStringLiteral("isam"))));
      // A failed read stops the whole run. Capture goes off, the grid stays hidden and the wait
      // window closes before the message.
      if (!readWorkRecord(ws, record, sheet)) {
        ic.SurveyCapture = false;
        a.Grid3.visible = false;
        PleaseWait(ws, QString(), false, 0, 0);
        workRecordMessage(ws, record);
        return;
      }
      // Responses are cleared before each marking, so one student's marks never carry into the
      // next.
      ic.clearSurveyResponses();
      MarkSheet(ws, sheet, false);
      for (int i = 0; i < m; ++i) rating[size_t(i)] = ratingOf(ic.SurveyResponses[size_t(chosen[size_t(i)])]);
      for (int i = 0; i < m; ++i) {
        const double x = rating[size_t(i)];
        // A pair counts only students who rated both questions, so each cell can rest on a
        // different number of students. The diagonal counts everyone who rated that question.
        if (x == 0) continue;
        // Offsetting by -i makes row[j] land on rowStart(i) + j - i, the packed slot of pair (i,
        // j).
        PairSums* row = sums.data() + rowStart(i) - size_t(i);
        for (int j = i; j < m; ++j) {
          const double y = rating[size_t(j)];
          if (y == 0) continue;
          PairSums& p = row[j];
          p.n += 1;
          p.sx += x;
          p.sy += y;
          p.sxx += x * x;
          p.syy += y * y;
          p.sxy += x * y;
        }
      }
      progressValue(ws, k);
    }
    ic.SurveyCapture = false;
  }

  // Each pair fills both mirror cells. The diagonal reads 1.00 unless everyone who rated that
  // question gave the same rating.
  for (int i = 0; i < m; ++i) {
    for (int j = i; j < m; ++j) {
      const QString text = correlationText(sums[rowStart(i) + size_t(j - i)]);
      a.Grid3.setCell(i + 1, j + 1, text);
      a.Grid3.setCell(j + 1, i + 1, text);
    }
  }

  PleaseWait(ws, QString(), false, 0, 0);
  a.Grid3.visible = true;
  a.Frame6.visible = true;
}
