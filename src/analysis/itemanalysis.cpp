/*
 * Builds the General Item list (List2) and the Distracter list (List3) from the counters of the
 * last analysis, and fills PointBiserials, DifficultyRates and ItemCsvLines along the way. Each
 * rebuild runs only while its stale or repage flag, or RedrawAfterResize, is raised, and it lowers
 * its own flags at the end. CalcDistracter copies the leading columns of the List2 rows, so
 * CalcGeneralItem has to run first for the same analysis. Both lay out fixed-width text columns,
 * spaced by columnFill, showing the choices of the page that currentChoicePage returns.
 */
#include "analysis/itemanalysis.h"

#include <algorithm>
#include <cmath>

#include "common/textutil.h"
#include "exam/answerkeys.h"

namespace {

// Values the analyses keep in single precision format as singles.
template <typename T>
QString fmt(T v, const char* pattern) {
  return formatPattern(v, QString::fromLatin1(pattern));
}

QString choiceHeading(ExamWorkspace& ws, const QString& f, int page) {
  return QStringLiteral("Num  ") + f + QStringLiteral("Rate ") + f + QStringLiteral("Biserial ") + f +
         QStringLiteral("Right ") + f + QStringLiteral("Wrong ") + f + QStringLiteral("Ans  ") + f +
         ws.analysis.ChoiceHeaders[size_t(page)];
}

}  // namespace

QString columnFill(const ExamWorkspace& ws) {
  // Label4Width less 8000 twips is counted in steps of 600, rounded half to even, reduced by one
  // when above 1, then clamped to 0..3. So 9800 gives 3 and then 2 blanks, 8600 gives 1, and 20000
  // gives 3.
  const int64_t o0 = roundHalfEven((ws.analysis.Label4Width - 8000) / 600.0).value_or(0);
  int64_t o = o0 > 1 ? o0 - 1 : o0;
  o = std::clamp<int64_t>(o, 0, 3);
  return QString(int(o), QLatin1Char(' '));
}

bool masterKeyAnswers(const ExamWorkspace& ws, int q) {
  const QString& key = ws.keys.AnswerKeys[1];
  // In Standard, a blank in column 25 + q of the key means unkeyed. In Extended, the question's
  // 20-column field is compared with BlankExtendedAnswer.
  if (ws.options.standard()) return col(key, 25 + q, 1) != QLatin1String(" ");
  return col(key, 26 + 20 * (q - 1), 20) != ws.current.BlankExtendedAnswer;
}

QString masterKeyText(const ExamWorkspace& ws, int q) {
  const QString& key = ws.keys.AnswerKeys[1];
  if (ws.options.standard()) return col(key, 25 + q, 1);
  return CollapseAlterans(col(key, 26 + 20 * (q - 1), 20));
}

QString shownKey(const QString& keyText) {
  // ABCDEF shows as ABCD+, AB is followed by three blanks, and exactly five letters are kept
  // whole.
  return keyText.size() > 5 ? keyText.left(4) + QLatin1Char('+') : keyText.leftJustified(5, QLatin1Char(' '));
}

int currentChoicePage(ExamWorkspace& ws) {
  if (ws.options.standard()) ws.analysis.ChoicePage = 0;
  ws.analysis.ChoicePage = std::clamp(ws.analysis.ChoicePage, 0, 3);
  return ws.analysis.ChoicePage;
}

void progressValue(ExamWorkspace& ws, int value) {
  if (ws.ports.progress) ws.ports.progress->setValue(value);
}

void CalcGeneralItem(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  if (!a.GeneralItemStale && !ws.common.RedrawAfterResize && !a.GeneralItemRepage) return;
  // List2Busy stays raised while the rows are rebuilt and is lowered before List2Click is called.
  a.List2Busy = true;
  const int remembered = a.List2.index;
  a.List2.clear();

  const QString f = columnFill(ws);
  a.Label4[0].caption = QStringLiteral("Ques ") + f + QStringLiteral("Diff ") + f +
                        QStringLiteral(" Point   ") + f + QStringLiteral(" Num  ") + f +
                        QStringLiteral(" Num  ") + f + QStringLiteral("Cor  ") + f +
                        QStringLiteral(" Distribution of Answers ");
  const int page = currentChoicePage(ws);
  a.Label4[1].caption = choiceHeading(ws, f, page);

  const ItemCounters& c = ws.counters;
  const double s = ws.analysis.stats.StatValues[2];
  const int n = std::clamp(ws.options.QuestionCount, 0, 180);
  for (int q = 1; q <= n; ++q) {
    const int right = c.RightWrongCounts[size_t(q)][1], wrong = c.RightWrongCounts[size_t(q)][2];
    // Difficulty is the wrong share of the answers counted right or wrong: 30 right and 10 wrong
    // give 0.25. No such answers give 0.
    const float d = right + wrong != 0 ? float(double(wrong) / double(right + wrong)) : 0.0f;
    const QString keyText = masterKeyText(ws, q);

    const double nR = c.StateCounts[size_t(q)][1], nW = c.StateCounts[size_t(q)][2];
    // The point biserial is the gap between the mean grades of the right and wrong groups in
    // StateCounts, divided by the class deviation StatValues[2], times the root of the two group
    // shares. Means 70 and 50, deviation 10, 30 right and 10 wrong give 2 × 0.433 = 0.866. An
    // empty group or a zero deviation leaves 0.
    const double delta =
        nR != 0 && nW != 0 ? c.StateGradeSums[size_t(q)][1] / nR - c.StateGradeSums[size_t(q)][2] / nW : 0.0;
    float pb = 0.0f;
    if (s != 0 && delta != 0) {
      const double total = nR + nW;
      pb = float(delta / s * std::sqrt((nW / total) * (nR / total)));
    }
    a.PointBiserials[size_t(q)] = pb;
    a.DifficultyRates[size_t(q)] = d;

    // Each value is formatted once, for the row and for its CSV line.
    const QString qText = fmt(q, "000"), dText = fmt(d, "0.00"), pbText = fmt(pb, "0.00");
    const QString rightText = fmt(right, "0000"), wrongText = fmt(wrong, "0000");
    QString row = qText + QStringLiteral("  ") + f;
    if (right + wrong != 0) {
      // The minus sign of a negative coefficient takes the place of a blank,
      // so every row keeps its length.
      row += dText + (pbText.startsWith(QLatin1Char('-')) ? QStringLiteral("  ") : QStringLiteral("   ")) + f;
      row += pbText + QStringLiteral("   ") + f;
    } else {
      row += QStringLiteral("0.00 ") + f + QStringLiteral("  0.00   ") + f;
    }
    row += rightText + QStringLiteral("  ") + f + wrongText + QStringLiteral(" ") + f + shownKey(keyText) + f;
    if (right + wrong != 0) {
      // The five counts of the current choice page follow, then the blanks counted under choice 0.
      for (int ch = 5 * page + 1; ch <= 5 * page + 5; ++ch)
        row += fmt(c.ChoiceCounts[size_t(q)][size_t(ch)], "0000") + QLatin1Char(' ');
      row += fmt(c.ChoiceCounts[size_t(q)][0], "0000") + QLatin1Char(' ');
    } else {
      for (int i = 0; i < 6; ++i) row += QStringLiteral("0000 ");
    }
    a.List2.add(row);
    // The CSV line carries the key text in full, while the row shows it cut to five columns.
    a.ItemCsvLines[size_t(q)] = qText + QLatin1Char(',') + dText + QLatin1Char(',') + pbText +
                                QLatin1Char(',') + rightText + QLatin1Char(',') + wrongText +
                                QLatin1Char(',') + keyText;
  }

  if (!ws.common.DrawOnPrinter) callHook(ws.hooks.QuestionGraph, 4);
  // A fresh analysis selects the first row. A repage instead restores the earlier selection, if
  // that row still exists, and replays its click.
  if (n > 0 && a.GeneralItemStale) a.List2.index = 0;
  a.List2Busy = false;
  if (a.GeneralItemRepage && remembered >= 0 && remembered < a.List2.count()) {
    a.List2.index = remembered;
    callHook(ws.hooks.List2Click);
  }
  // Lowering both flags last makes the next call return at once until a flag is raised again.
  a.GeneralItemStale = false;
  a.GeneralItemRepage = false;
}

void CalcDistracter(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  if (!a.DistracterStale && !ws.common.RedrawAfterResize && !a.DistracterRepage) return;
  a.List3Busy = true;
  const int remembered2 = a.List2.index, remembered3 = a.List3.index;

  // The 25 characters dropped are the " Distribution of Answers " tail of Label4(0), which is
  // replaced by the mean-grade title.
  const int l = int(a.Label4[0].caption.size()) - 25;
  a.Label4[3].caption =
      a.Label4[0].caption.left(std::max(l, 0)) + QStringLiteral("  Mean Grade Distribution");
  const QString f = columnFill(ws);
  const int page = currentChoicePage(ws);
  a.Label4[4].caption = choiceHeading(ws, f, page);

  a.List3.clear();
  a.List2Busy = true;
  const ItemCounters& c = ws.counters;
  const int n = std::clamp(ws.options.QuestionCount, 0, 180);
  auto mean = [&](int q, int ch) {
    const int count = c.ChoiceCounts[size_t(q)][size_t(ch)];
    if (count < 1) return QStringLiteral("00.0 ");
    // Grades carry one decimal: the sum taken back to whole tenths makes an
    // exact half of the mean (17.95) an exact half for the format.
    const double tenths = double(std::llround(c.ChoiceGradeSums[size_t(q)][size_t(ch)] * 10.0));
    return fmt(tenths / (10.0 * count), "00.0") + QLatin1Char(' ');
  };
  for (int q = 1; q <= n; ++q) {
    const QString general = q - 1 < a.List2.count() ? a.List2.items[q - 1] : QString();
    // Each row starts with the first l - 1 characters of the List2 row for the same question, so
    // the question, difficulty, biserial, counts and key come from CalcGeneralItem. Without a
    // List2 row, the prefix is empty.
    QString row = col(general, 1, std::max(l - 1, 0));
    for (int ch = 5 * page + 1; ch <= 5 * page + 5; ++ch) row += mean(q, ch);
    row += mean(q, 0);
    a.List3.add(row);
  }
  if (n > 0 && a.DistracterStale) a.List3.index = 0;
  // List2's selection is restored before List3Click runs.
  a.List2.index = remembered2;
  a.List2Busy = false;
  a.List3Busy = false;
  if (a.DistracterRepage && remembered3 >= 0 && remembered3 < a.List3.count()) {
    a.List3.index = remembered3;
    callHook(ws.hooks.List3Click);
  }
  if (!ws.common.DrawOnPrinter) callHook(ws.hooks.LetterGraph, 6);
  a.DistracterStale = false;
  a.DistracterRepage = false;
}
