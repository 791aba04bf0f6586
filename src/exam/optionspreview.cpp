/*
 * Fills the options preview grid: a heading row, then one row per question, with the count capped
 * at kMaxQuestionsStandard. Each cell comes from optionCell or questionCell, and is empty while
 * its option is not in force. The frame is then sized to the sheet drawing area and each column to
 * its longest cell text. The print pass is read from GridMode on entry, which is why GridMode is
 * only set to "display" as the very last step.
 */
#include "exam/optionspreview.h"

#include <algorithm>
#include <cmath>

#include "common/textutil.h"
#include "exam/answerkeys.h"

namespace {

QString codeText(int k) {
  // Code k is shown as 111·k, so codes 1 to 9 read 111, 222 … 999.
  return formatPattern(111 * k, QStringLiteral("000"));
}

QString heading(int col) {
  static const char* const first[8] = {"Ques",    "Ans",     "Def Wght", "Cus Wght",
                                       "Alt Ans", "Alt Ans", "Alt Ans",  "Alt Ans"};
  if (col < 8) return QLatin1String(first[col]);
  // Columns 8–16 carry custom-map codes 1–9 (column 12 is code 5), and columns 17–25 carry preset
  // codes 1–9.
  if (col <= 16) return QStringLiteral("CCode") + codeText(col - 7);
  return QStringLiteral("PCode") + codeText(col - 16);
}

// The text of column `col` (1 to 25) for question q; empty while its option
// is not in force.
QString optionCell(const ExamWorkspace& ws, int q, int col) {
  const MarkingOptions& o = ws.options;
  const QString& key = ws.keys.AnswerKeys[1];
  // A Standard key holds one letter per question at column q + 25. An Extended key holds a
  // 20-column block per question starting at 26 + 20(q − 1), so question 2 starts at 46.
  if (col == 1)
    return o.standard() ? ::col(key, q + 25, 1) : CollapseAlterans(::col(key, 26 + 20 * (q - 1), 20));
  if (col == 2) return o.Weights == 1 ? QStringLiteral("1.0") : QString();
  if (col == 3) return o.Weights == 2 ? signedForm(o.CustomWeightValues[size_t(q)]) : QString();
  if (col <= 7) return o.Alternates == 2 ? o.AlternateAnswers[size_t(q)][size_t(col - 3)] : QString();
  if (col <= 16) {
    const int k = col - 7;
    if (o.Mapping == 2) {
      const QString& cell = o.CustomQuestionMap.at(q, k);
      return cell.isEmpty() ? QString() : FX(cell, 3);
    }
    return o.Mapping == 4 ? o.CustomChoiceMap.at(q, k) : QString();
  }
  const QString& preset = o.PresetMap.at(q, col - 16);
  if (o.Mapping == 3) return FX(preset, 3);
  if (o.Mapping == 5) return preset;
  return QString();
}

QString questionCell(const ExamWorkspace& ws, int q) {
  QString t = signedForm(q);
  if (ws.keys.OffQuestions[size_t(q)] == 1)
    t += QStringLiteral(" off");
  else if (ws.options.BonusQuestions == 2 && ws.options.BonusMarks[size_t(q)] == QLatin1String("bonus"))
    t += QStringLiteral(" bonus");
  return t;
}

int cint(double v) {
  return int(std::nearbyint(v));
}

}  // namespace

void DisplayOptions_Click(ExamWorkspace& ws) {
  OptionGridEditor& g = ws.grid;
  const bool printPass = ws.common.GridMode == QLatin1String("printoptions");
  const int n = std::clamp(ws.options.QuestionCount, 0, kMaxQuestionsStandard);
  auto& widths = g.OptionColWidths;

  widths.fill(0);
  g.GridEditOn = false;
  if (!printPass) setOptionsMenuEnabled(ws, false);

  g.VScroll1.visible = false;
  g.Grid1.enabled = true;
  g.hScrollBar = g.vScrollBar = true;
  g.wide = false;
  g.Grid1.resize(n + 1, kOptionColumns);
  g.Grid1.fixedRows = 1;
  g.Grid1.fixedCols = 1;
  g.Grid1.row = std::min(g.Grid1.row, n);
  g.Grid1.col = std::min(g.Grid1.col, kOptionColumns - 1);
  g.topRow = 1;
  g.leftCol = 1;

  const int pictureWidth = ws.main.geometry.SheetDrawWidth;
  const int pictureHeight = ws.main.geometry.SheetDrawHeight;
  g.gridPlace.width = pictureWidth - 250;
  g.framePlace.width = g.gridPlace.width + 1350;
  // fit is how many 381-unit rows the drawing height holds. With height 6000 it is round(5800 /
  // 381) = 15. Then 10 questions get a frame of 10·305 + 1195 = 4245, and 20 questions get the
  // full 5800.
  const int fit = cint((pictureHeight - 200) / 381.0);
  g.framePlace.height = n + 1 < fit ? n * 305 + 1195 : pictureHeight - 200;
  g.gridPlace.height = g.framePlace.height - 400;

  g.gridBackground = {255, 255, 192};
  for (int c = 0; c < kOptionColumns; ++c) LoadGridCell(ws, 0, c, heading(c));
  showQuestionCountLabel(ws);
  g.Text1.visible = false;

  for (int q = 1; q <= n; ++q) {
    for (int c = 1; c < kOptionColumns; ++c) {
      const QString text = optionCell(ws, q, c);
      LoadGridCell(ws, q, c, text);
      widths[size_t(c)] = std::max(widths[size_t(c)], int(text.size()));
    }
  }
  g.rowHeight = 300;
  widths[0] = std::max(widths[0], int(signedForm(0).size()));
  for (int r = 1; r <= n; ++r) {
    const QString text = questionCell(ws, r);
    LoadGridCell(ws, r, 0, text);
    widths[0] = std::max(widths[0], int(text.size()));
  }

  // Widths are still character counts here. Under 6 characters gives 800, otherwise 110 per
  // character (8 gives 880). This runs before the print pass adds heading and margin, so the
  // screen grid never sees those.
  for (int c = 0; c < kOptionColumns; ++c)
    g.Grid1.colWidths[size_t(c)] = widths[size_t(c)] < 6 ? 800 : widths[size_t(c)] * 110;

  if (printPass) {
    g.OptionTableWidth = 0;
    for (int c = 0; c < kOptionColumns; ++c) {
      int& w = widths[size_t(c)];
      // A column empty on every row stays 0 and drops out of the printout; this happens when its
      // option is off or there are no questions. Any other column takes the longer of data and
      // heading, plus 2. For example, Def Wght gives max(3, 8) + 2 = 10.
      if (w <= 0) continue;
      w = std::max(w, int(heading(c).size())) + 2;
      g.OptionTableWidth += w;
    }
  } else {
    g.Frame3.visible = true;
  }
  ws.common.GridMode = QStringLiteral("display");
}
