/*
 * Draws one polyline per question on a 21-line grid that spans -1.0 to +1.0, and an exclusive-or
 * cursor line over it. On screen QuestionGraph stores the axis start, the step per question and
 * the y of the outer grid lines in AnalysisState. drawGraphCursor reads only those values, so a
 * cursor lands correctly only after the graph has been drawn on screen at its current size.
 * Printing leaves the stored layout alone.
 */
#include "analysis/draw/questiongraph.h"

#include <algorithm>
#include <cmath>

#include "common/textutil.h"

using namespace graphcolors;

void QuestionGraph(ExamWorkspace& ws, int which, Canvas& c, const GraphBox& b, GraphTarget target) {
  AnalysisState& a = ws.analysis;
  const bool screen = target == GraphTarget::Screen;
  const int charWidth = ws.common.PrintCharWidth;

  c.setForeColor(Black);
  if (screen) c.clear();
  c.box(b.left, b.top, b.right, b.bottom);

  // Grid line k stands for the value (k - 11) / 10.
  const int g = int(std::floor((b.bottom - b.top) / 22.0));
  std::array<int, 22> y{};
  for (int k = 1; k <= 21; ++k) y[size_t(k)] = b.bottom - k * g;
  const int gridLeft = screen ? b.left + 300 : b.left + 3 * charWidth;
  for (int k = 1; k <= 21; ++k) {
    c.setForeColor(screen && k == 11 ? Black : LightGrey);
    c.line(gridLeft, y[size_t(k)], b.right - 200, y[size_t(k)]);
  }
  c.setForeColor(Black);

  const int L = screen ? b.left + 300 : b.left + 4 * charWidth;
  const int R = b.right - 200;
  const int questions = std::clamp(ws.options.QuestionCount, 0, 180);
  // At least 20 positions are laid out: 12 questions still use 20 positions, 35 questions use 35,
  // and no questions gives 180 ticks.
  const int positions = questions >= 20 ? questions : (questions >= 1 ? 20 : 180);
  const float s = float(R - L) / float(positions);
  auto xOf = [&](int q) { return twipRound(float(q) * s + float(L)); };

  const int zero = y[11];
  for (int i = 1; i <= positions; ++i) {
    const int x = xOf(i);
    const bool numbered = i == 1 || i % 20 == 0;
    c.line(x, zero, x, zero + (numbered ? 125 : 75));
    if (numbered) {
      const QString t = QString::number(i);
      c.text(x + (screen ? 70 : 10) - 70 * t.size(), zero + 200, t);
    }
  }

  static const struct {
    int line;
    const char* text;
  } valueLabels[] = {{2, "-0.9"},  {5, "-0.6"},  {8, "-0.3"}, {11, " 0.0"},
                     {14, " 0.3"}, {17, " 0.6"}, {20, " 0.9"}};
  for (const auto& v : valueLabels) c.text(b.left, y[size_t(v.line)] - 100, QString::fromLatin1(v.text));

  // StatValues[8] is the number of analysed students; while it is 0, only the grid, the ticks and
  // the value labels are drawn.
  const bool analysed = a.stats.StatValues[8] != 0.0f;
  if (analysed) {
    auto curve = [&](const std::array<float, 181>& values) {
      // With fewer than two questions, no segment is drawn.
      if (questions < 1) return;
      auto yOf = [&](int q) { return twipRound(float(zero) - values[size_t(q)] * 10.0f * float(g)); };
      int px = xOf(1), py = yOf(1);
      for (int q = 2; q <= questions; ++q) {
        const int x = xOf(q), yq = yOf(q);
        c.line(px, py, x, yq);
        px = x;
        py = yq;
      }
    };
    // Text width is estimated at 75 twips per character on screen and at PrintCharWidth per
    // character on paper.
    const double perChar = screen ? 75.0 : double(charWidth);
    auto centred = [&](double top, const QString& t) {
      c.text(L + (R - L - perChar * double(t.size())) / 2.0, top, t);
    };

    std::array<float, 181> values{};
    if (which == 4) {
      c.setForeColor(screen ? Red : Black);
      curve(a.PointBiserials);
      c.setForeColor(screen ? Blue : Black);
      c.setLineStyle(LineStyle::Dotted);
      curve(a.DifficultyRates);
      c.setLineStyle(LineStyle::Solid);
      // An alpha of -1 is treated like an undefined alpha and shown as Ind.
      const bool undefined = !a.CronbachAlphaDefined || a.CronbachAlpha == -1.0f;
      const QString alpha =
          QStringLiteral("Cronbach Alpha = ") +
          (undefined ? QStringLiteral("Ind") : formatPattern(a.CronbachAlpha, QStringLiteral("0.0000")));
      c.setForeColor(Black);
      centred(screen ? y[6] : y[4] + 1000, alpha);
      c.setForeColor(screen ? Red : Black);
      centred(screen ? y[4] : y[2] + 1000, QStringLiteral("____ Point Biserials Range -1.0 to +1.0"));
      c.setForeColor(screen ? Blue : Black);
      centred(screen ? y[2] : y[2] + 1250,
              QStringLiteral("_ _ _ Question Difficulty Range 0.0 (easy) to +1.0 (difficult)"));
      c.setForeColor(Black);
    } else if (which == 5) {
      GridModel& grid = a.Grid2;
      for (int q = 1; q <= questions; ++q) {
        values[size_t(q)] = float(Val(grid.cell(grid.row, q)));
        grid.col = q;
      }
      c.setForeColor(screen ? Blue : Black);
      curve(values);
      centred(y[4], QStringLiteral("Question ") + signedForm(grid.row) +
                        QStringLiteral(" Inter-item Correlations"));
    } else if (which == 7) {
      for (int q = 1; q <= questions; ++q) values[size_t(q)] = float(Val(a.DiscriminationCoeffs[size_t(q)]));
      c.setForeColor(screen ? Blue : Black);
      curve(values);
      centred(y[4], QStringLiteral("Discriminater Correlations Range -1.0 to +1.0"));
    }
  }
  // Printing returns here, so the cursor flags and the layout of the on-screen graph stay as they
  // were.
  if (!screen) {
    c.setForeColor(Black);
    return;
  }
  // The clear at the top wiped any cursor line, so its flag is lowered to match.
  if (which == 4) a.CursorOnGraph4 = false;
  if (which == 7) a.CursorOnGraph7 = false;
  // These four values are all that drawGraphCursor uses, and its x formula is the same as xOf's.
  a.ItemGraphX0 = L;
  a.ItemGraphStep = s;
  a.ItemGraphBottomY = y[1];
  a.ItemGraphTopY = y[21];
}

void drawGraphCursor(const AnalysisState& a, Canvas& c, int q) {
  const int x = twipRound(float(q) * a.ItemGraphStep + float(a.ItemGraphX0));
  // The pen is saved here and restored after the line, so the caller's fore colour, line style and
  // width survive.
  const Rgb fore = c.foreColor();
  const LineStyle style = c.lineStyle();
  const int width = c.lineWidth();
  c.setDrawMode(DrawMode::Xor);
  c.setForeColor(White);
  c.setLineStyle(LineStyle::Solid);
  c.setLineWidth(1);
  c.line(x, a.ItemGraphTopY, x, a.ItemGraphBottomY);
  c.setDrawMode(DrawMode::Copy);
  c.setForeColor(fore);
  c.setLineStyle(style);
  c.setLineWidth(width);
}
