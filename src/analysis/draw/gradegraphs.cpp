/*
 * Draws the letter-grade bars, the letter-grade pie, the percentage-mark histogram and the
 * distracter choice graph, in twips, on any Canvas. Each routine starts with startGraph and then
 * reads numbers the analysis left behind: the letter-grade counts in StatValues 9 to 14, the
 * student count in StatValues[8], the mean in StatValues[1], the per-choice counters and
 * PercentMarks. Positions are rounded with twipRound, halves to even. The bar graph and the
 * histogram both put their baseline 450 twips above the box's bottom and keep the labels below it.
 * In the Standard format LetterGraph also writes ChoicePage back.
 */
#include "analysis/draw/gradegraphs.h"

#include <algorithm>
#include <cmath>

#include "common/textutil.h"

using namespace graphcolors;

namespace {

// Rounds toward minus infinity, unlike int(), which truncates toward zero: -2.5 gives -3 here but
// -2 from a cast.
int floorInt(double v) {
  return int(std::floor(v));
}

// Black outline of the box; on screen the picture is wiped first.
void startGraph(Canvas& c, const GraphBox& b, GraphTarget target) {
  c.setForeColor(Black);
  if (target == GraphTarget::Screen) c.clear();
  c.box(b.left, b.top, b.right, b.bottom);
}

}  // namespace

int gradeBin(float mark) {
  // The negated test also rejects NaN, for which every comparison is false. A mark of exactly 100
  // gives bin 1000, the last of the histogram's 1001 bins.
  if (!(mark >= 0.0f) || mark > 100.0f) return -1;
  // Marks carry one decimal; rounding keeps 57.3 in bin 573 although
  // 57.3f * 10 lies just below 573.
  const int k = twipRound(double(mark) * 10.0);
  return k >= 0 && k <= 1000 ? k : -1;
}

void LetterGraph(ExamWorkspace& ws, int which, Canvas& c, const GraphBox& b, GraphTarget target) {
  AnalysisState& a = ws.analysis;
  const bool standard = ws.options.standard();
  const bool screen = target == GraphTarget::Screen;
  // The Standard format has one choice page, so the page is reset in the workspace itself and not
  // only for this drawing.
  if (standard) a.ChoicePage = 0;
  // Page p labels bars 1 to 5 with letters 5p + 1 to 5p + 5 of the alphabet: page 0 gives A to E,
  // page 1 gives F to J.
  const int page = std::clamp(a.ChoicePage, 0, 3);
  startGraph(c, b, target);

  std::array<int, 7> value{};
  std::array<QString, 7> label;
  std::array<bool, 7> keyed{};
  if (which == 0) {
    static const char* grades[7] = {"", "F", "D", "C", "B", "A", "A+"};
    for (int i = 1; i <= 6; ++i) {
      // Bar i reads StatValues[15 - i]: F, the first bar, takes the count in StatValues[14], and
      // A+, the sixth, takes StatValues[9].
      value[size_t(i)] = twipRound(a.stats.StatValues[size_t(15 - i)]);
      label[size_t(i)] = QString::fromLatin1(grades[i]);
    }
  } else {
    for (int i = 1; i <= 5; ++i) label[size_t(i)] = QString(QChar(64 + 5 * page + i));
    label[6] = QStringLiteral("Blank");
    const QString& key = ws.keys.AnswerKeys[1];
    if (!trimBlanks(key).isEmpty() && ws.options.QuestionCount > 0) {
      // List3.index is 0-based and -1 when nothing is selected, so index 4 picks question 5 and no
      // selection picks question 1.
      const int q = std::clamp(a.List3.index >= 0 ? a.List3.index + 1 : 1, 1, 180);
      const auto& counts = ws.counters.ChoiceCounts[size_t(q)];
      const auto& sums = ws.counters.ChoiceGradeSums[size_t(q)];
      // The mean percentage mark in tenths.
      auto meanTenths = [&](int ch) {
        const int n = counts[size_t(ch)];
        // The sum is divided as a double, narrowed to float and scaled: 172 over 3 students gives
        // 57.333, so 573 tenths, later shown as u=57.3.
        return n < 1 ? 0 : twipRound(float(sums[size_t(ch)] / n) * 10.0f);
      };
      for (int i = 1; i <= 5; ++i) value[size_t(i)] = meanTenths(5 * page + i);
      value[6] = meanTenths(0);
      if (standard) {
        // Column 25 + q of the key holds the keyed letter. A to E mark bars 1 to 5; any other
        // character, F included, marks bar 6.
        const int k = col(key, 25 + q, 1).at(0).unicode() - 64;
        keyed[size_t(k >= 1 && k <= 6 ? k : 6)] = true;
      } else {
        const QString letters = trimBlanks(col(key, 20 * q + 6, 20));
        for (int i = 1; i <= 5; ++i) keyed[size_t(i)] = letters.contains(label[size_t(i)]);
      }
    }
  }
  const int maxValue = std::max(0, *std::max_element(value.begin() + 1, value.end()));

  // Seven pitches across the box place the six bar centres at one to six pitches, so a box 7000
  // twips wide has centres 1000 to 6000 twips from its left edge.
  const int pitch = floorInt((b.right - b.left) / 7.0);
  for (int i = 1; i <= 6; ++i) {
    const int x = b.left + i * pitch - 150;
    c.text(x, b.bottom - 400, label[size_t(i)]);
    const QString v = which == 0 ? signedForm(value[size_t(i)])
                                 : QStringLiteral("u=") +
                                       formatPattern(float(value[size_t(i)]) / 10.0f, QStringLiteral("0.0"));
    c.text(x - 50 * (v.size() - 1), b.bottom - (screen ? 200 : 220), v);
  }

  const int baseline = b.bottom - 450;
  const int step = floorInt((baseline - b.top) / 5.0);
  c.setForeColor(screen ? LightGrey : Black);
  for (int k = 0; k <= 4; ++k) c.line(b.left, baseline - k * step, b.right, baseline - k * step);
  c.setForeColor(Black);

  if (maxValue > 0) {
    // The tallest bar ends 200 twips below the top: with 2000 twips of height and a maximum of 40,
    // scale is 45 and that bar is 1800 twips tall.
    const float scale = float(baseline - b.top - 200) / float(maxValue);
    for (int i = 1; i <= 6; ++i) {
      if (value[size_t(i)] <= 0) continue;
      const int centre = b.left + i * pitch;
      const int top = baseline - floorInt(float(value[size_t(i)]) * scale);
      Rgb colour = Grey;
      if (screen && which != 0) colour = keyed[size_t(i)] ? Navy : DarkRed;
      // The black box is drawn first, shifted 50 twips right, so the coloured bar covers all of it
      // but a shadow strip on the right.
      c.fillBox(centre - 150, top, centre + 50, baseline, Black);
      c.fillBox(centre - 200, top, centre, baseline, colour);
    }
  }
  c.setForeColor(Black);
}

void LetterPie(const ExamWorkspace& ws, Canvas& c, const GraphBox& b, GraphTarget target,
               double pictureOuterHeight) {
  startGraph(c, b, target);
  const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  // The radius comes from the picture's outer height even on paper, where it is also capped at 795
  // twips.
  double r = pictureOuterHeight / 3.0;
  if (target == GraphTarget::Paper) r = std::min(r, 795.0);

  static const char* grades[7] = {"", "A+", "A", "B", "C", "D", "F"};
  static const Rgb fills[7] = {Black, Black, Grey, DarkGrey, LightGrey, PaleGrey, White};
  std::array<int, 7> n{};
  int total = 0;
  for (int i = 1; i <= 6; ++i) {
    n[size_t(i)] = twipRound(ws.analysis.stats.StatValues[size_t(8 + i)]);
    total += n[size_t(i)];
  }
  if (total == 0) {
    c.circle(cx, cy, r);
    return;
  }

  // The full turn as the pie has always used it, a little short of 2 pi.
  const float turn = 6.283032f;
  float start = 0.0001f, cum = 0.0f;
  for (int i = 1; i <= 6; ++i) {
    const float share = n[size_t(i)] != 0 ? float(n[size_t(i)]) / float(total) : 0.0f;
    // cum grows for every grade, drawn or not, so after the sixth grade the angles have covered
    // the whole turn.
    cum += turn * share;
    // A thin slice is skipped; the next drawn sector starts where the last
    // drawn one ended and so covers it.
    if (share < 0.005f) continue;
    const Rgb& fill = fills[i];
    if (share < 1.0f)
      c.pie(cx, cy, r, start, cum, &fill);
    else
      c.circle(cx, cy, r, &fill);
    // Adding half a percent before flooring rounds to the nearest percent: a share of 0.256 shows
    // 26, and 0.2549 shows 25.
    const QString text =
        QString::fromLatin1(grades[i]) +
        formatPattern(int64_t(std::floor((share + 0.005f) * 100.0f)), QStringLiteral(" ###")) +
        QLatin1Char('%');
    const double m = start + (cum - start) / 2.0;
    const double px = (r + 100) * std::cos(turn - m) + cx;
    const double py = (r + 100) * std::sin(turn - m) + cy;
    c.text(px >= cx ? px + 50 : px - 550, py > cy ? py - 75 : py - 120, text);
    start = cum;
  }
  c.setForeColor(Black);
}

void GradeGraph(const ExamWorkspace& ws, Canvas& c, const GraphBox& b, GraphTarget target) {
  const bool screen = target == GraphTarget::Screen;
  const auto& stats = ws.analysis.stats.StatValues;
  startGraph(c, b, target);

  const int axis = b.bottom - 450;
  const int step = floorInt((axis - b.top) / 5.0);
  std::array<int, 5> y{};
  for (int k = 0; k <= 4; ++k) {
    y[size_t(k)] = axis - k * step;
    c.setForeColor(screen && k > 0 ? LightGrey : Black);
    c.line(b.left, y[size_t(k)], b.right, y[size_t(k)]);
  }
  c.setForeColor(Black);

  const int x0 = b.left + 200;
  const float unit = float(b.right - b.left - 400) / 1000.0f;
  for (int p = 0; p <= 100; p += 5) {
    const int x = twipRound(float(x0) + float(p * 10) * unit);
    const bool labelled = p % 25 == 0;
    c.line(x, axis, x, axis + (labelled ? 125 : 75));
    if (labelled) {
      const QString t = QString::number(p);
      c.text(x + (screen ? 70 : 10) - 70 * t.size(), axis + 200, t);
    }
  }

  const int n = std::clamp(twipRound(stats[8]), 0, int(ws.analysis.lists.PercentMarks.size()) - 1);
  if (n == 0) return;
  std::array<int, 1001> bins{};
  for (int i = 1; i <= n; ++i) {
    const int k = gradeBin(ws.analysis.lists.PercentMarks[size_t(i)]);
    if (k >= 0) ++bins[size_t(k)];
  }
  const int maxCount = *std::max_element(bins.begin(), bins.end());
  if (maxCount == 0) return;

  const float yscale = maxCount < 4 ? float(axis - y[size_t(maxCount)]) / float(maxCount)
                                    : float(axis - y[4]) / float(maxCount);
  if (screen) {
    c.setLineWidth(1);
    c.setForeColor(Blue);
  }
  for (int k = 0; k <= 1000; ++k) {
    if (bins[size_t(k)] <= 0) continue;
    const int x = twipRound(float(x0) + float(k) * unit);
    c.line(x, axis, x, axis - double(float(bins[size_t(k)]) * yscale));
  }

  // Line j is labelled floor(j × maxCount / 4), so a maximum of 10 gives 2, 5, 7 and 10. Below
  // four the lines read 1 to 4.
  const float labelStep = maxCount < 4 ? 1.0f : float(maxCount) / 4.0f;
  for (int j = 1; j <= 4; ++j) {
    const QString t = signedForm(int64_t(std::floor(float(j) * labelStep)));
    if (screen)
      c.text(b.left, y[size_t(j)], t);
    else
      c.text(b.left + 10, y[size_t(j)] + 10, t);
  }

  // The mean in StatValues[1] is floored to whole tenths before scaling, so 57.36 falls at bin
  // 573.
  const int xm = twipRound(float(x0) + std::floor(stats[1] * 10.0f) * unit);
  c.setLineStyle(LineStyle::Dotted);
  c.setForeColor(screen ? Red : Black);
  c.line(xm, axis + 125, xm, b.top);
  c.setLineStyle(LineStyle::Solid);
  c.setForeColor(Black);
}
