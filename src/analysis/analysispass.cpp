/*
 * Re-marks the analysis subset and rebuilds what the statistics screen shows. DisplayExamStats
 * holds PassRunning through a BusyFlag and calls remark only while StatsStale is raised. remark
 * writes the edited sheet back, reads the records in one span and marks each sheet of the subset
 * under PassMarking, which keeps the on-screen score and silences its score box. It then fills the
 * 1-based lists, the statistics, Cronbach alpha and List1 before the graphs, panel and item
 * analyses are redrawn. ScoreBoxAfterLoop defers the score-box hook of report loops to one call at
 * the end.
 */
#include "analysis/analysispass.h"

#include <algorithm>

#include "analysis/analysislists.h"
#include "analysis/discrimination.h"
#include "analysis/itemanalysis.h"
#include "analysis/statistics.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/marking.h"

PassMarking::PassMarking(ExamWorkspace& ws)
    : m_ws(ws), m_score(ws.score), m_studentInfo(std::move(ws.hooks.StudentInfo)) {
  // A moved-from std::function is valid but unspecified, so the hook is cleared explicitly and no
  // sheet marked in the pass draws the box.
  ws.hooks.StudentInfo = nullptr;
}

PassMarking::~PassMarking() {
  m_ws.score = m_score;
  m_ws.hooks.StudentInfo = std::move(m_studentInfo);
}

ScoreBoxAfterLoop::ScoreBoxAfterLoop(ExamWorkspace& ws)
    : m_ws(ws), m_studentInfo(std::move(ws.hooks.StudentInfo)) {
  ws.hooks.StudentInfo = nullptr;
  // Installed only when a real hook exists; the object cannot be copied, so the captured this
  // stays valid until the destructor.
  if (m_studentInfo) ws.hooks.StudentInfo = [this] { m_due = true; };
}

ScoreBoxAfterLoop::~ScoreBoxAfterLoop() {
  m_ws.hooks.StudentInfo = std::move(m_studentInfo);
  // The real hook is back in place first, so this single call reaches it; m_due is raised only if
  // some sheet was marked.
  if (m_due) callHook(m_ws.hooks.StudentInfo);
}

bool readWorkRecord(ExamWorkspace& ws, int record, QString& sheet) {
  return ws.workFile.readRecord(record, sheet);
}

void workRecordMessage(ExamWorkspace& ws, int record) {
  GeneralMessage(ws, QStringLiteral("Work File Read Failure..record") + signedForm(int64_t(record)) + CrLf +
                         QStringLiteral("Exam Analysis Stopped"));
}

int selectedSection(const ExamWorkspace& ws) {
  const ListModel& combo = ws.subset.Combo2;
  // Index 0 (the whole range) and -1 (nothing chosen) both give 0; text "002" gives 2.
  if (combo.index <= 0) return 0;
  return int(roundHalfEven(Val(combo.text())).value_or(0));
}

bool sheetInSubset(const ExamWorkspace& ws, const QString& sheet, int section) {
  if (!ws.subset.allCodesSelected && ws.options.Mapping != 1) {
    // Columns 15-17 hold the exam code and 11-13 the section, as in "201234567|002:111* [0005]":
    // code 111, section 2; both compare as numbers.
    if (Val(col(sheet, 15, 3)) != ws.subset.ExamCodeFilter) return false;
  }
  if (ws.options.SectionCodes == 2) {
    const double s = Val(col(sheet, 11, 3));
    if (section == 0) {
      if (s < ws.options.SectionCodeMin || s > ws.options.SectionCodeMax) return false;
    } else if (s != section) {
      return false;
    }
  }
  return true;
}

int keyedQuestionCount(const ExamWorkspace& ws) {
  const QString& key = ws.keys.AnswerKeys[1];
  // The answers start after the 25-character head, so a key with nothing there counts no question.
  if (trimBlanks(key.mid(25)).isEmpty()) return 0;
  int u = 0;
  const int n = std::clamp(ws.options.QuestionCount, 0, 180);
  for (int q = 1; q <= n; ++q)
    if (masterKeyAnswers(ws, q)) ++u;
  return u;
}

void statsPanelOrigin(int width, int height, int& x, int& y) {
  // For a 9600 x 7200 picture: x = 4800 - 1200 = 3600, y = (7200 - 3000) / 2 = 2100.
  x = int(roundHalfEven(width / 2.0 - 1200).value_or(0));
  y = int(roundHalfEven((height - 3000) / 2.0).value_or(0));
}

namespace {

struct BusyFlag {
  explicit BusyFlag(bool& f) : flag(f) { flag = true; }
  ~BusyFlag() { flag = false; }
  bool& flag;
};

// The List1 line of a MarksList entry: its student number, grade and score
// as GetFromStrings gives them, set out in one text.
QString marksListLine(const QString& entry) {
  // An entry is id (9), blank, grade (5), score, record (4); a 24-character entry gives a score of
  // 5 and a 33-character line.
  const qsizetype scoreLength = entry.size() > 19 ? entry.size() - 19 : 0;
  QString line(28 + scoreLength, QLatin1Char(' '));
  QChar* d = line.data();
  auto put = [&](qsizetype to, qsizetype from, qsizetype n) {
    // Stops at the entry's end, so a short entry leaves blanks instead of reading past it.
    for (qsizetype i = 0; i < n && from + i < entry.size(); ++i) d[to + i] = entry[from + i];
  };
  put(4, 0, 9);              // "id"
  put(18, 10, 5);            // "grade"
  put(28, 15, scoreLength);  // "score"
  return line;
}

// Results of a pass that analysed no sheet.
void emptyResults(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  ws.counters.clearAnalysisCounters();
  a.stats.StatValues = {};
  // 180 and 0 let the first marked sheet set both bounds through min and max.
  a.MinNumCorrect = 180;
  a.MaxNumCorrect = 0;
  a.RawScoreVariance = 0.0;
  a.CronbachAlpha = -1.0f;
  a.CronbachAlphaDefined = false;
}

void cronbach(ExamWorkspace& ws, int k) {
  AnalysisState& a = ws.analysis;
  const ItemCounters& c = ws.counters;
  a.CronbachAlpha = -1.0f;
  a.CronbachAlphaDefined = false;
  a.RawScoreVariance = 0.0;
  if (k < 1) return;
  // Population variance (sum of squares - sum^2/k) / k: raw scores 2 and 4 give (20 - 36/2) / 2 =
  // 1.
  double v = (c.RawScoreSumSq - c.RawScoreSum * c.RawScoreSum / k) / k;
  // Equal raw scores give a variance of exactly 0, not a rounding residue.
  if (v <= 1e-9 * std::max(1.0, c.RawScoreSumSq / k)) v = 0.0;
  a.RawScoreVariance = v;
  const int u = keyedQuestionCount(ws);
  // Alpha stays -1 and undefined for fewer than two keyed questions or zero variance.
  if (u < 2 || v <= 0) return;
  double s = 0.0;
  const int n = std::clamp(ws.options.QuestionCount, 0, 180);
  for (int q = 1; q <= n; ++q)
    s += (c.ItemScoreSumSqs[size_t(q)] - c.ItemScoreSums[size_t(q)] * c.ItemScoreSums[size_t(q)] / k) / k;
  // u/(u-1) x (1 - item variances / total variance): u 2, s 0.5, v 1 gives 1.0.
  a.CronbachAlpha = float((1.0 - s / v) * u / (u - 1.0));
  a.CronbachAlphaDefined = true;
}

// Re-marks the subset; false when a record could not be read (told to the
// user, results emptied).
bool remark(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  a.Frame6.visible = false;
  const int sheetCount = std::clamp(ws.sheets.SheetCount, 0, kMaxSheets);
  PleaseWait(ws, QStringLiteral("Marking..."), true, 0, sheetCount);

  a.GeneralItemStale = a.DistracterStale = a.InterItemStale = a.DiscriminaterStale = true;
  a.GradeListUnsorted = a.MatchIndexStale = a.MatchAllStale = true;
  ws.counters.DiscriminaterPass = false;

  if (a.Option2 != 0) {
    a.Frame5.visible = false;
    a.Option2 = 0;
    callHook(ws.hooks.Option2Click, 0);
  }
  a.Frame5.visible = true;

  // An edit that cannot be written back would be analysed in its old form.
  if (!UnLoadSheet(ws)) {
    emptyResults(ws);
    a.List1.clear();
    GeneralMessage(ws, QStringLiteral("Work File Write Failure..record") +
                           signedForm(int64_t(ws.current.CurrentRecordNo)) + CrLf +
                           QStringLiteral("Exam Analysis Stopped"));
    return false;
  }

  emptyResults(ws);
  const int section = selectedSection(ws);
  int k = 0;
  {
    PassMarking marking(ws);
    const PassMaps maps(ws);
    // The class read in one go.
    int highest = 0;
    for (int i = 0; i < sheetCount; ++i) highest = std::max(highest, ws.sheets.SheetOrder[size_t(i)]);
    // One span from record 1 to the highest record in SheetOrder serves every take below.
    WorkFile::Span records = ws.workFile.readSpan(1, highest);
    QString sheet;
    for (int i = 0; i < sheetCount; ++i) {
      const int record = ws.sheets.SheetOrder[size_t(i)];
      // Returning here still runs the PassMarking destructor, so the on-screen score comes back.
      if (!records.take(record, sheet)) {
        emptyResults(ws);
        a.List1.clear();
        workRecordMessage(ws, record);
        return false;
      }
      // k grows before the write, so the lists fill from index 1 and stop at kMaxSheets.
      if (sheetInSubset(ws, sheet, section) && k < kMaxSheets) {
        MarkSheet(ws, sheet, true, maps);
        const SheetScore& sc = ws.score;
        ++k;
        a.lists.PercentMarks[size_t(k)] = sc.GradePercent;
        a.lists.MarksList[size_t(k)] = marksListEntry(sheet, sc.GradePercent, sc.RawScore, record);
        a.lists.GradeList[size_t(k)] = gradeListEntry(sc.GradePercent, record);
        a.lists.MatchList[size_t(k)] = matchListEntry(sheet, sc.NumCorrect, record);
        a.MinNumCorrect = std::min(a.MinNumCorrect, sc.NumCorrect);
        a.MaxNumCorrect = std::max(a.MaxNumCorrect, sc.NumCorrect);
      }
      // Counts every sheet read, those outside the subset too, matching the sheetCount given to
      // PleaseWait.
      progressValue(ws, i);
    }
  }

  // Set after emptyResults cleared StatValues, so the count survives into Statistics.
  a.stats.StatValues[8] = float(k);
  Statistics(ws, k);
  cronbach(ws, k);

  a.Label6.caption = QStringLiteral("  Student Grade RawScore");
  a.List1.clear();
  // Entries begin with the student number, so List1 comes out in student-number text order.
  TreeSort(k, a.lists.MarksList);
  for (int j = 1; j <= k; ++j) a.List1.add(marksListLine(a.lists.MarksList[size_t(j)]));
  return true;
}

void statsPanel(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  a.StatsPanel.clear();
  for (int i = 1; i <= 14; ++i)
    a.StatsPanel.push_back({a.stats.StatLabels[size_t(i)], statValueText(a.stats, i)});
  callHook(ws.hooks.DrawStatsPanel);
}

}  // namespace

bool DisplayExamStats(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  CommonState& cm = ws.common;
  if (a.PassRunning) return false;
  // A call with neither flag raised does nothing and reports success.
  if (!cm.StatsStale && !cm.RedrawAfterResize) return true;
  BusyFlag running(a.PassRunning);

  const bool sectionRange = ws.options.SectionCodes == 2;
  ws.subset.Combo2.visible = sectionRange;
  a.Label15.visible = sectionRange;
  if (ws.options.Mapping == 1) {
    a.Frame4.visible = false;
    ws.subset.allCodesSelected = true;
    ws.subset.ExamCodeFilter = -111;
  } else {
    a.Frame4.visible = true;
  }

  bool ok = true;
  // A resize alone only redraws from the results already held.
  if (cm.StatsStale) ok = remark(ws);

  callHook(ws.hooks.LetterGraph, 0);
  callHook(ws.hooks.LetterPie);
  callHook(ws.hooks.GradeGraph);
  statsPanel(ws);
  CalcGeneralItem(ws);
  CalcDistracter(ws);
  if (ok) {
    // An analysis is rebuilt when its view is chosen, or on a resize when its results are already
    // current.
    if (a.Option2 == 4 || (!a.DiscriminaterStale && cm.RedrawAfterResize)) CalcDiscriminater(ws);
    if (a.Option2 == 2 || (!a.InterItemStale && cm.RedrawAfterResize)) CalcInterItem(ws);
  }

  PleaseWait(ws, QString(), false, 0, 0);
  // After a failure StatsStale stays raised, so the next call re-marks again.
  if (ok) cm.StatsStale = false;
  cm.RedrawAfterResize = false;
  return ok;
}
