#include "analysis/analysispass.h"

#include "analysis/analysislists.h"
#include "analysis/discrimination.h"
#include "analysis/itemanalysis.h"
#include "analysis/statistics.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include <algorithm>
#include <memory>
#include <thread>

PassMarking::PassMarking(ExamWorkspace& ws)
    : m_ws(ws), m_score(ws.score), m_studentInfo(std::move(ws.hooks.StudentInfo)) {
  ws.hooks.StudentInfo = nullptr;
}

PassMarking::~PassMarking() {
  m_ws.score = m_score;
  m_ws.hooks.StudentInfo = std::move(m_studentInfo);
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
  if (combo.index <= 0) return 0;
  return int(roundHalfEven(Val(combo.text())).value_or(0));
}

bool sheetInSubset(const ExamWorkspace& ws, const QString& sheet, int section) {
  if (!ws.subset.allCodesSelected && ws.options.Mapping != 1) {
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
  if (trimBlanks(key.mid(25)).isEmpty()) return 0;
  int u = 0;
  const int n = std::clamp(ws.options.QuestionCount, 0, 180);
  for (int q = 1; q <= n; ++q)
    if (masterKeyAnswers(ws, q)) ++u;
  return u;
}

void statsPanelOrigin(int width, int height, int& x, int& y) {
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
  const qsizetype scoreLength = entry.size() > 19 ? entry.size() - 19 : 0;
  QString line(28 + scoreLength, QLatin1Char(' '));
  QChar* d = line.data();
  auto put = [&](qsizetype to, qsizetype from, qsizetype n) {
    for (qsizetype i = 0; i < n && from + i < entry.size(); ++i) d[to + i] = entry[from + i];
  };
  put(4, 0, 9);             // "id"
  put(18, 10, 5);           // "grade"
  put(28, 15, scoreLength);  // "score"
  return line;
}

// Results of a pass that analysed no sheet.
void emptyResults(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  ws.counters.clearAnalysisCounters();
  a.stats.StatValues = {};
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
  double v = (c.RawScoreSumSq - c.RawScoreSum * c.RawScoreSum / k) / k;
  // Equal raw scores give a variance of exactly 0, not a rounding residue.
  if (v <= 1e-9 * std::max(1.0, c.RawScoreSumSq / k)) v = 0.0;
  a.RawScoreVariance = v;
  const int u = keyedQuestionCount(ws);
  if (u < 2 || v <= 0) return;
  double s = 0.0;
  const int n = std::clamp(ws.options.QuestionCount, 0, 180);
  for (int q = 1; q <= n; ++q)
    s += (c.ItemScoreSumSqs[size_t(q)] - c.ItemScoreSums[size_t(q)] * c.ItemScoreSums[size_t(q)] / k) / k;
  a.CronbachAlpha = float((1.0 - s / v) * u / (u - 1.0));
  a.CronbachAlphaDefined = true;
}

// One sheet of the subset and what its marking gave.
struct SubsetSheet {
  int position = 0;  // in the list
  int record = 0;
  QString text;
  float grade = 0.0f, rawScore = 0.0f;
  int numCorrect = 0;
};

// Marks the subset's sheets one after another, as any marking does.
void markInTurn(ExamWorkspace& ws, std::vector<SubsetSheet>& sheets, const ChoiceMapLetters& letters) {
  for (SubsetSheet& s : sheets) {
    MarkSheet(ws, s.text, true, letters);
    s.grade = ws.score.GradePercent;
    s.rawScore = ws.score.RawScore;
    s.numCorrect = ws.score.NumCorrect;
  }
}

// Marks the subset's sheets side by side: each worker marks a run of
// consecutive sheets into a score and counters of its own, and the counters
// are then added up. Counts add up the same in any order, and so do the sums
// of grades: a grade is a whole number of tenths, held as a float whose last
// bit is worth at least 2^-27, so every partial sum below 2^26 is exact. The
// item and raw scores can be any fraction; their sums are made afterwards, in
// sheet order, from what the workers listed. False, with nothing changed in
// the workspace, when the grades are too large for exact sums (bonus marks
// far above 100 %) or there are too few sheets to share out.
bool markSideBySide(ExamWorkspace& ws, std::vector<SubsetSheet>& sheets, const ChoiceMapLetters& letters) {
  constexpr size_t kSheetsPerWorker = 256;
  const int allowed = ws.analysis.PassWorkers;
  const size_t cores = allowed > 0 ? size_t(allowed) : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const size_t workers = std::min(cores, sheets.size() / kSheetsPerWorker);
  if (workers < 2) return false;

  struct Worker {
    SheetScore score;
    std::unique_ptr<ItemCounters> counters = std::make_unique<ItemCounters>();
    std::vector<ItemScoreEntry> itemScores;
    size_t first = 0, last = 0;
    double grades = 0.0;
    bool exact = true;
  };
  std::vector<Worker> work(workers);
  for (size_t w = 0; w < workers; ++w) {
    Worker& k = work[w];
    k.score = ws.score;
    k.counters->SurveyCapture = ws.counters.SurveyCapture;
    k.first = sheets.size() * w / workers;
    k.last = sheets.size() * (w + 1) / workers;
  }
  auto mark = [&](Worker& k) {
    const MarkingTarget target{ws.options, ws.keys, k.score, *k.counters, &k.itemScores};
    k.itemScores.reserve((k.last - k.first) * size_t(std::clamp(ws.options.QuestionCount, 0, 180)));
    for (size_t i = k.first; i < k.last; ++i) {
      SubsetSheet& s = sheets[i];
      MarkSheetFull(target, s.text, letters);
      s.grade = k.score.GradePercent;
      s.rawScore = k.score.RawScore;
      s.numCorrect = k.score.NumCorrect;
      k.grades += s.grade;
      if (s.grade != 0.0f && !(s.grade >= 0.0625f)) k.exact = false;
    }
  };
  {
    std::vector<std::jthread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back([&, w] { mark(work[w]); });
    mark(work[0]);
  }

  // A sheet adds its grade once per choice counted, at most once per
  // position of the sheet.
  double grades = 0.0;
  for (const Worker& k : work) {
    grades += k.grades;
    if (!k.exact) return false;
  }
  if (grades * kMaxQuestionsStandard >= double(1 << 26)) return false;

  ItemCounters& ic = ws.counters;
  auto addAll = [](auto& into, const auto& from) {
    for (size_t p = 0; p < into.size(); ++p)
      for (size_t c = 0; c < into[p].size(); ++c) into[p][c] += from[p][c];
  };
  for (const Worker& k : work) {
    const ItemCounters& from = *k.counters;
    addAll(ic.ChoiceCounts, from.ChoiceCounts);
    addAll(ic.ChoiceGradeSums, from.ChoiceGradeSums);
    addAll(ic.RightWrongCounts, from.RightWrongCounts);
    addAll(ic.StateCounts, from.StateCounts);
    addAll(ic.StateGradeSums, from.StateGradeSums);
    addAll(ic.SurveyCounts, from.SurveyCounts);
    addAll(ic.SurveyResponses, from.SurveyResponses);
    for (const ItemScoreEntry& e : k.itemScores) {
      if (e.p == 0) {
        ic.RawScoreSum += e.s;
        ic.RawScoreSumSq += double(e.s) * double(e.s);
      } else {
        ic.ItemScoreSums[size_t(e.p)] += e.s;
        ic.ItemScoreSumSqs[size_t(e.p)] += double(e.s) * double(e.s);
      }
    }
  }
  return true;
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
    GeneralMessage(ws, QStringLiteral("Work File Write Failure..record") + signedForm(int64_t(ws.current.CurrentRecordNo)) +
                           CrLf + QStringLiteral("Exam Analysis Stopped"));
    return false;
  }

  emptyResults(ws);
  const int section = selectedSection(ws);
  int k = 0;
  {
    PassMarking marking(ws);
    const ChoiceMapLetters letters(ws);
    // The class read in one go.
    int highest = 0;
    for (int i = 0; i < sheetCount; ++i) highest = std::max(highest, ws.sheets.SheetOrder[size_t(i)]);
    WorkFile::Span records = ws.workFile.readSpan(1, highest);
    std::vector<SubsetSheet> subset;
    subset.reserve(size_t(sheetCount));
    QString sheet;
    for (int i = 0; i < sheetCount; ++i) {
      const int record = ws.sheets.SheetOrder[size_t(i)];
      if (!records.take(record, sheet)) {
        // The sheets before it are marked as ever (what the survey capture
        // counted stays), then the results go.
        markInTurn(ws, subset, letters);
        for (int j = 0; j < i; ++j) progressValue(ws, j);
        emptyResults(ws);
        a.List1.clear();
        workRecordMessage(ws, record);
        return false;
      }
      if (sheetInSubset(ws, sheet, section) && int(subset.size()) < kMaxSheets)
        subset.push_back(SubsetSheet{i, record, std::move(sheet)});
    }
    if (!markSideBySide(ws, subset, letters)) markInTurn(ws, subset, letters);

    size_t next = 0;
    for (int i = 0; i < sheetCount; ++i) {
      if (next < subset.size() && subset[next].position == i) {
        const SubsetSheet& s = subset[next++];
        ++k;
        a.lists.PercentMarks[size_t(k)] = s.grade;
        a.lists.MarksList[size_t(k)] = marksListEntry(s.text, s.grade, s.rawScore, s.record);
        a.lists.GradeList[size_t(k)] = gradeListEntry(s.grade, s.record);
        a.lists.MatchList[size_t(k)] = matchListEntry(s.text, s.numCorrect, s.record);
        a.MinNumCorrect = std::min(a.MinNumCorrect, s.numCorrect);
        a.MaxNumCorrect = std::max(a.MaxNumCorrect, s.numCorrect);
      }
      progressValue(ws, i);
    }
  }

  a.stats.StatValues[8] = float(k);
  Statistics(ws, k);
  cronbach(ws, k);

  a.Label6.caption = QStringLiteral("  Student Grade RawScore");
  a.List1.clear();
  TreeSort(k, a.lists.MarksList);
  for (int j = 1; j <= k; ++j) a.List1.add(marksListLine(a.lists.MarksList[size_t(j)]));
  return true;
}

void statsPanel(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  a.StatsPanel.clear();
  for (int i = 1; i <= 14; ++i) a.StatsPanel.push_back({a.stats.StatLabels[size_t(i)], statValueText(a.stats, i)});
  callHook(ws.hooks.DrawStatsPanel);
}

}  // namespace

bool DisplayExamStats(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  CommonState& cm = ws.common;
  if (a.PassRunning) return false;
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
  if (cm.StatsStale) ok = remark(ws);

  callHook(ws.hooks.LetterGraph, 0);
  callHook(ws.hooks.LetterPie);
  callHook(ws.hooks.GradeGraph);
  statsPanel(ws);
  CalcGeneralItem(ws);
  CalcDistracter(ws);
  if (ok) {
    if (a.Option2 == 4 || (!a.DiscriminaterStale && cm.RedrawAfterResize)) CalcDiscriminater(ws);
    if (a.Option2 == 2 || (!a.InterItemStale && cm.RedrawAfterResize)) CalcInterItem(ws);
  }

  PleaseWait(ws, QString(), false, 0, 0);
  if (ok) cm.StatsStale = false;
  cm.RedrawAfterResize = false;
  return ok;
}
