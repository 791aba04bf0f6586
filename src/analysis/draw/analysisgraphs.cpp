/*
 * Draws the analysis view's graphs and statistics panel on eight Picture2 canvases, or on the
 * printer canvas while DrawOnPrinter is raised. It does this by binding its methods into the
 * workspace hooks that the analysis routines call. Each graph method gets its canvas from target,
 * picks a screen or paper box to match, and hands off to the drawing routines. Cursors and the
 * panel go only to the on-screen pictures. Each hook captures this, so the destructor empties the
 * ones installHooks set.
 */
#include "analysis/draw/analysisgraphs.h"

#include "analysis/analysispass.h"

AnalysisGraphs::AnalysisGraphs(ExamWorkspace& ws, const std::array<Canvas*, 8>& pictures)
    : m_ws(ws), m_pictures(pictures) {
  for (Canvas* c : m_pictures) {
    if (!c) continue;
    // Every present picture gets the same colours. Picture2(3) also gets the font the statistics
    // panel is written in.
    c->setBackColor(graphcolors::White);
    c->setForeColor(graphcolors::Black);
  }
  if (m_pictures[3]) {
    FontSpec f;
    f.name = QStringLiteral("Times New Roman");
    f.size = 12;
    m_pictures[3]->setFont(f);
  }
}

AnalysisGraphs::~AnalysisGraphs() {
  // Hooks are emptied only if installHooks ran, because only then do they hold this object.
  if (!m_installed) return;
  Hooks& h = m_ws.hooks;
  h.LetterGraph = nullptr;
  h.LetterPie = nullptr;
  h.GradeGraph = nullptr;
  h.QuestionGraph = nullptr;
  h.GraphCursor = nullptr;
  h.DrawStatsPanel = nullptr;
}

void AnalysisGraphs::installHooks() {
  Hooks& h = m_ws.hooks;
  h.LetterGraph = [this](int which) { letterGraph(which); };
  h.LetterPie = [this] { letterPie(); };
  h.GradeGraph = [this] { gradeGraph(); };
  h.QuestionGraph = [this](int which) { questionGraph(which); };
  h.GraphCursor = [this](int which, int q) { graphCursor(which, q); };
  h.DrawStatsPanel = [this] { statsPanel(); };
  m_installed = true;
}

// While printing this returns the printer canvas, which may be null. Otherwise it returns the
// picture for index, null outside 0..7 or where none was given. Every caller returns on null.
Canvas* AnalysisGraphs::target(int index, GraphTarget& t) const {
  if (m_ws.common.DrawOnPrinter) {
    t = GraphTarget::Paper;
    return m_printer;
  }
  t = GraphTarget::Screen;
  return index >= 0 && index < 8 ? m_pictures[size_t(index)] : nullptr;
}

void AnalysisGraphs::letterGraph(int which) {
  GraphTarget t;
  // The picture is Picture2(which); the program draws only 0 and 6.
  Canvas* c = target(which, t);
  if (!c) return;
  LetterGraph(m_ws, which, *c, t == GraphTarget::Screen ? screenGradeBox(*c) : paperGradeBox(m_ws.common), t);
}

void AnalysisGraphs::letterPie() {
  GraphTarget t;
  Canvas* c = target(1, t);
  if (!c) return;
  double outer = 0;
  // The outer height comes from m_pieOuterHeight when set, else from Picture2(1)'s inner height,
  // else it stays 0.
  if (m_pieOuterHeight)
    outer = m_pieOuterHeight();
  else if (m_pictures[1])
    outer = m_pictures[1]->innerHeight();
  LetterPie(m_ws, *c, t == GraphTarget::Screen ? screenGradeBox(*c) : paperGradeBox(m_ws.common), t, outer);
}

void AnalysisGraphs::gradeGraph() {
  GraphTarget t;
  Canvas* c = target(2, t);
  if (!c) return;
  GradeGraph(m_ws, *c, t == GraphTarget::Screen ? screenGradeBox(*c) : paperGradeBox(m_ws.common), t);
}

void AnalysisGraphs::questionGraph(int which) {
  if (which != 4 && which != 5 && which != 7) return;
  GraphTarget t;
  Canvas* c = target(which, t);
  if (!c) return;
  QuestionGraph(m_ws, which, *c,
                t == GraphTarget::Screen ? screenQuestionBox(*c) : paperQuestionBox(m_ws.common), t);
}

void AnalysisGraphs::graphCursor(int which, int q) {
  if (which != 4 && which != 5 && which != 7) return;
  // The cursor always goes on the screen picture, even while printing.
  if (Canvas* c = m_pictures[size_t(which)]) drawGraphCursor(m_ws.analysis, *c, q);
}

void AnalysisGraphs::statsPanel() {
  Canvas* c = m_pictures[3];
  if (!c) return;
  c->setForeColor(graphcolors::Black);
  c->clear();
  int x = 0, y = 0;
  // Lines start at the origin worked out from the twip-rounded inner size and step 210 twips down,
  // with each value 2000 twips right of its label.
  statsPanelOrigin(twipRound(c->innerWidth()), twipRound(c->innerHeight()), x, y);
  for (const StatsPanelLine& l : m_ws.analysis.StatsPanel) {
    c->text(x, y, l.label);
    c->text(x + 2000, y, l.value);
    y += 210;
  }
}
