/*
 * Draws the match result view's pictures on a Canvas: two graphs of one result line read from
 * fixed text columns, one student's answer rows under the question rulers, and a composite grid of
 * shades from the Z-graph file. The graphs get their histogram through countLineFile, which
 * overwrites ws.match.MatchHistogram from the pair file's tally, so it must run before the
 * histogram is read. MatchDrawing routes the workspace hooks to these functions and picks Picture3
 * or the printer page from DrawOnPrinter. Its destructor clears the hooks only if it installed
 * them.
 */
#include "matching/draw/matchgraphs.h"

#include <algorithm>
#include <cmath>

#include "common/printtarget.h"
#include "common/textutil.h"
#include "matching/matchgraphdata.h"
#include "matching/matchview.h"

namespace {

// Graph size in twips: the baseline is 1810 wide and the tallest bar is 1000 high.
constexpr double kGraphWidth = 1810;
constexpr double kGraphHeight = 1000;

FontSpec pictureFont() {
  FontSpec f;
  f.name = QStringLiteral("Courier New");
  f.size = 8.25;
  return f;
}

// Reads the field of `length` characters at `first` as a number; a value that is not a number in
// [-9999, 9999] gives 0.
int number(const QString& line, int first, int length) {
  return toIntChecked(Val(col(line, first, length)), -9999, 9999).value_or(0);
}

Rgb shade(const CommonState::Rgb& c) {
  return Rgb(c.r, c.g, c.b);
}
// The packed value holds red in its low byte, then green, then blue, so 0x0000FF gives pure red.
Rgb shade(uint32_t v) {
  return Rgb(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255));
}

// The pairs of the line's pair file by match count, kept as the graph's
// histogram; a missing file counts as empty.
int64_t countLineFile(ExamWorkspace& ws, const QString& line) {
  // The tally is looked up by the pair file named by the line's first seven characters.
  const MatchFileTally* t = matchFileTally(ws.match, matchFilePath(col(line, 1, 7)));
  if (!t) {
    ws.match.MatchHistogram.fill(0);
    return 0;
  }
  ws.match.MatchHistogram = t->counts;
  return t->n;
}

}  // namespace

void MatchGraph(ExamWorkspace& ws, Canvas& c, const QString& line, int bottom, bool paper) {
  const double x0 = paper ? 1000 : 80;
  const double y = bottom;
  countLineFile(ws, line);
  const auto& hist = ws.match.MatchHistogram;
  const int64_t top = *std::max_element(hist.begin(), hist.end());
  const Rgb mark = paper ? colors::Black : colors::Red;

  c.setLineStyle(LineStyle::Solid);
  c.setForeColor(colors::Black);
  c.line(x0, y, x0 + kGraphWidth, y);
  const int q = ws.options.QuestionCount;
  // With no questions only the baseline is drawn.
  if (q <= 0) return;
  // One match count per step: with 50 questions, 1810 / 50 = 36.2 gives 36 twips.
  const double step = CInt(kGraphWidth / q).value_or(0);
  if (top > 0) {
    for (int i = 0; i <= kMaxScoreGroup; ++i) {
      if (hist[size_t(i)] == 0) continue;
      // The tallest bar reaches 1000 twips, and any nonzero bar is at least 50. For example, a
      // count of 3 with a top of 300 scales to 10 and is raised to 50.
      const double h = std::max(50.0, kGraphHeight * double(hist[size_t(i)]) / double(top));
      c.line(x0 + step * i, y, x0 + step * i, y - h);
    }
  }
  // The pair's own count; its height is the number of such pairs in twips.
  const int g = std::clamp(number(line, 39, 3), 0, kMaxScoreGroup);
  c.setForeColor(mark);
  c.line(x0 + step * g, y + 50, x0 + step * g, y - double(hist[size_t(g)]));
  // The result line's field at 57 holds the mean of the pair file; it is marked by a full-height
  // dotted line.
  const int m = number(line, 57, 3);
  c.setLineStyle(LineStyle::Dotted);
  c.line(x0 + step * m, y + 50, x0 + step * m, y - kGraphHeight);
  c.setLineStyle(LineStyle::Solid);
  c.setForeColor(colors::Black);
}

void MatchGraph2(ExamWorkspace& ws, Canvas& c, const QString& line, int bottom, bool paper) {
  const double x0 = paper ? 1000 : 80;
  const double y = bottom;
  const int64_t n = countLineFile(ws, line);
  // The fit takes the mean from the field at 57 and the deviation from the field at 62.
  const NormalFit f = normalFit(ws.match.MatchHistogram, n, Val(col(line, 57, 3)), Val(col(line, 62, 4)));
  double highest = 0.0;
  // Only bins 1 to 18 are drawn. The scale makes the higher of the two curves 1000 twips tall; if
  // everything is zero, both curves lie on the baseline.
  for (int b = 1; b <= 18; ++b) highest = std::max({highest, f.expected[size_t(b)], f.observed[size_t(b)]});
  const double scale = highest > 0.0 ? kGraphHeight / highest : 0.0;
  // Eighteen bins 90 twips apart run from x0 + 90 to x0 + 1620.
  constexpr double step = 90;

  c.setLineStyle(LineStyle::Solid);
  c.setForeColor(colors::Black);
  c.line(x0, y, x0 + kGraphWidth, y);
  if (paper) c.setLineWidth(4);
  c.setForeColor(paper ? colors::Black : colors::Red);
  for (int b = 1; b < 18; ++b)
    c.line(x0 + step * b, y - scale * f.expected[size_t(b)], x0 + step * (b + 1),
           y - scale * f.expected[size_t(b + 1)]);
  // The observed curve is drawn 1 wide again on paper.
  if (paper) c.setLineWidth(1);
  c.setForeColor(colors::Black);
  for (int b = 1; b < 18; ++b)
    c.line(x0 + step * b, y - scale * f.observed[size_t(b)], x0 + step * (b + 1),
           y - scale * f.observed[size_t(b + 1)]);

  // On paper the printer's own font is kept.
  if (!paper) c.setFont(pictureFont());
  const double lineHeight = c.textHeight(QStringLiteral("ChiSq"));
  const QString texts[4] = {QStringLiteral("ChiSq"), f.value, QStringLiteral("df=5"), f.verdict};
  // Four text lines, starting 950 twips above the baseline and one text height apart.
  for (int i = 0; i < 4; ++i) c.text(x0, y - 950 + std::round(lineHeight * i), texts[i]);
}

void DrawCheaterAnswers(ExamWorkspace& ws, Canvas& c, const QString& student, const QString& record,
                        int offset, int first) {
  const CheaterAnswerRows rows = cheaterAnswerRows(ws, student, record, offset, first);
  const MatchState& m = ws.match;
  c.setFont(pictureFont());
  c.setLineStyle(LineStyle::Solid);
  const double sw = c.innerWidth(), sh = c.innerHeight();
  // Paging draws over the last page: its rulers and this student's answers
  // go first, so no text of it stays. Rows stand 200 twips apart.
  const double rowHeight = std::min(200.0, c.textHeight(QStringLiteral("0"))) - 15;
  const Rgb back = c.backColor();
  // Clears the six ruler rows from the answer column to the right edge.
  for (int i = 1; i <= 6; ++i)
    c.fillBox(2080, m.RulerRowY[size_t(i)], sw, m.RulerRowY[size_t(i)] + rowHeight, back);
  // This student's rows sit `offset` below the even ruler rows 2, 4 and 6.
  for (int band = 1; band <= 3; ++band) {
    const double top = m.RulerRowY[size_t(2 * band)] + offset;
    c.fillBox(2080, top, sw, top + rowHeight, back);
  }

  c.setForeColor(colors::Black);
  c.text(80, 300, QStringLiteral("Student   ExamCode"));
  for (int i = 1; i <= rows.rulers; ++i) c.text(2080, m.RulerRowY[size_t(i)], m.RulerLines[size_t(i)]);
  c.text(80, 300 + offset, rows.label);
  for (const CheaterAnswerPiece& p : rows.pieces) {
    // Status 1 draws blue, status 2 red, and anything else black.
    c.setForeColor(p.status == 1 ? colors::Blue : p.status == 2 ? colors::Red : colors::Black);
    // The font is fixed-pitch: a piece starts after `column` characters.
    c.text(2080 + std::round(c.textWidth(QString(p.column, QLatin1Char('0')))), p.y, p.text);
  }
  c.setForeColor(colors::Black);
  // The paging marks stand near the bottom-right corner.
  if (rows.pagingMarks) c.text(sw - 1080, sh - 300, QStringLiteral("<<<   >>>"));
}

void DrawMatchAllGraph(ExamWorkspace& ws, Canvas& c, const QString& line) {
  const int q = ws.options.QuestionCount;
  c.clear();
  // The picture is cleared first, so with no questions it stays empty.
  if (q <= 0) return;
  constexpr double base = 3700;
  // One grid cell per question: with 60 questions, u is 60 twips, in a 3600-twip square whose left
  // edge is at 1300.
  const double u = 3600.0 / q;
  const auto& colorsOf = ws.common.MatchShadeColors;

  c.setFont(pictureFont());
  c.setLineStyle(LineStyle::Solid);
  c.setForeColor(colors::Black);
  c.line(1300, base + u, 4900 + u, base + u);
  c.line(1300, base + u, 1300, base + u - 3600);
  const QString qText = formatPattern(q, QStringLiteral("###"));
  c.text(1300, base + u + 100, QStringLiteral("0"));
  c.text(4900, base + u + 100, qText);
  c.text(900, base - 3600, qText);
  const QString across = QStringLiteral("Score Group (Number Correct)");
  const QString up = QStringLiteral("Match Count");
  // Centres the caption on 3100 at about 100 twips per character; the upright caption ends about
  // 110 twips per character left of the axis.
  c.text(3100 - double(across.size()) / 2 * 100, base + u + 100, across);
  c.text(1300 - double(up.size()) * 110, base - 1800, up);

  static const char* const note[] = {"This graph provides a composite", "view of all group match count",
                                     "analysis, i.e. 000xAll through ", "180xAll (between groups are NOT",
                                     "represented). Match counts are",  "shaded based upon their group",
                                     "related Z value as per:"};
  constexpr double swatchTop = 1810, swatchStep = 210;
  for (int i = 0; i < 7; ++i) c.text(5100, base - 3600 + 200 + swatchStep * i, QString::fromLatin1(note[i]));
  // The legend lines stand beside their swatches.
  const QString legend[6] = {
      QStringLiteral("Abs(Z) < 1"),         QStringLiteral("Abs(Z) >=1 and < 2"),
      QStringLiteral("Abs(Z) >=2 and < 3"), QStringLiteral("Abs(Z) >=3 and < 4"),
      QStringLiteral("Abs(Z) >=4"),         col(line, 13, 9) + QStringLiteral(" with ") + col(line, 28, 9)};
  // Centres each legend line on its 100-twip swatch.
  const double legendShift = std::round((c.textHeight(legend[0]) - 100) / 2);
  for (int k = 1; k <= 6; ++k) {
    const double top = swatchTop + swatchStep * (k - 1);
    c.text(5700, top - legendShift, legend[k - 1]);
    // Colours 1 to 5 shade the Z bands; colour 6 marks the chosen pair.
    c.fillBox(5400, top, 5600, top + 100, shade(colorsOf[size_t(k)]));
  }

  std::vector<ZgraphRow> rows;
  readZgraphFile(zgraphPath(), rows);
  for (const ZgraphRow& r : rows) {
    for (int d = 0; d <= kMaxScoreGroup; ++d) {
      const uint32_t v = r.shades[size_t(d)];
      if (v == 0) continue;
      // The cell for group r.group across and match count d up; a zero shade is left unfilled.
      c.fillBox(1300 + r.group * u, base - d * u, 1300 + (r.group + 1) * u, base - d * u + u, shade(v));
    }
  }
  // An empty line marks no pair.
  if (line.isEmpty()) return;
  const int d = number(line, 39, 3);
  // Fills the cells of both students' groups at the pair's match count with the sixth colour.
  for (int g : {number(line, 9, 3), number(line, 24, 3)})
    c.fillBox(1300 + g * u, base - d * u, 1300 + (g + 1) * u, base - d * u + u, shade(colorsOf[6]));
}

// picture3 may be null; the screen hooks then draw nothing.
MatchDrawing::MatchDrawing(ExamWorkspace& ws, Canvas* picture3) : m_ws(ws), m_picture(picture3) {
  if (m_picture) {
    m_picture->setBackColor(colors::White);
    m_picture->setForeColor(colors::Black);
    m_picture->setFont(pictureFont());
  }
}

MatchDrawing::~MatchDrawing() {
  // An object that never installed its hooks leaves the current hooks untouched.
  if (!m_installed) return;
  Hooks& h = m_ws.hooks;
  h.MatchGraph = nullptr;
  h.MatchGraph2 = nullptr;
  h.DisplayCheaterAnswers = nullptr;
  h.MatchAllGraph = nullptr;
  h.ClearPicture3 = nullptr;
}

void MatchDrawing::installHooks() {
  Hooks& h = m_ws.hooks;
  // The lambdas hold `this`, so the object must outlive the hooks; its destructor clears them.
  h.MatchGraph = [this](const QString& line, int bottom) { graph(false, line, bottom); };
  h.MatchGraph2 = [this](const QString& line, int bottom) { graph(true, line, bottom); };
  h.DisplayCheaterAnswers = [this](const QString& student, const QString& record, int offset, int first) {
    if (m_picture) DrawCheaterAnswers(m_ws, *m_picture, student, record, offset, first);
  };
  h.MatchAllGraph = [this](const QString& line) {
    if (m_picture) DrawMatchAllGraph(m_ws, *m_picture, line);
  };
  h.ClearPicture3 = [this] {
    if (m_picture) m_picture->clear();
  };
  m_installed = true;
}

void MatchDrawing::graph(bool normal, const QString& line, int bottom) {
  const bool paper = m_ws.common.DrawOnPrinter;
  Canvas* c = m_picture;
  if (paper) {
    // A page given by setPrinterPage comes first; otherwise the workspace's printer port is used
    // if it is a Canvas.
    c = m_printer;
    // The program's printer is the page that its graphs draw on.
    if (!c) c = dynamic_cast<Canvas*>(m_ws.ports.printer);
  }
  // With no canvas nothing is drawn.
  if (!c) return;
  if (normal)
    MatchGraph2(m_ws, *c, line, bottom, paper);
  else
    MatchGraph(m_ws, *c, line, bottom, paper);
}
