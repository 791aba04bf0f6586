#pragma once
// AnalysisGraphs: draws the graphs of the analysis view on the picture boxes
// Picture2(0..7), or on the printed page while DrawOnPrinter is set, and
// installs these routines as the workspace's drawing hooks (LetterGraph,
// LetterPie, GradeGraph, QuestionGraph, GraphCursor, DrawStatsPanel), so the
// analysis core draws through it. The hooks are removed when it is destroyed.

#include <array>
#include <functional>

#include "analysis/draw/gradegraphs.h"
#include "analysis/draw/questiongraph.h"

class AnalysisGraphs {
 public:
  // pictures[i] is Picture2(i); a null picture is not drawn on screen.
  AnalysisGraphs(ExamWorkspace& ws, const std::array<Canvas*, 8>& pictures);
  ~AnalysisGraphs();
  AnalysisGraphs(const AnalysisGraphs&) = delete;
  AnalysisGraphs& operator=(const AnalysisGraphs&) = delete;

  void installHooks();
  // The page the graphs draw on while DrawOnPrinter is set; with none they
  // draw nothing then.
  void setPrinterPage(Canvas* page) { m_printer = page; }
  // The outer height of Picture2(1) in twips, of which the pie's radius is a
  // third; without it the picture's inner height is taken.
  void setPieOuterHeight(std::function<double()> f) { m_pieOuterHeight = std::move(f); }

  void letterGraph(int which);
  void letterPie();
  void gradeGraph();
  void questionGraph(int which);
  // The cursor of question q on Picture2(which), which 4, 5 or 7.
  void graphCursor(int which, int q);
  // Picture2(3): the fourteen statistics of AnalysisState::StatsPanel.
  void statsPanel();

 private:
  // The canvas of Picture2(index) or the printer page, and its target;
  // null when there is nothing to draw on.
  Canvas* target(int index, GraphTarget& t) const;

  ExamWorkspace& m_ws;
  std::array<Canvas*, 8> m_pictures;
  Canvas* m_printer = nullptr;
  std::function<double()> m_pieOuterHeight;
  bool m_installed = false;
};
