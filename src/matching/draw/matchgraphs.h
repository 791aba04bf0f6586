#pragma once
// The drawings of the match result view: the frequency graph ("F") and the
// normal-curve graph ("N") of one result line, one student's answer row
// under the question rulers, and the composite graph of all score groups.
// The two graphs draw on Picture3 or, with `paper`, on the printed page
// (920 twips further right, all in black, the expected curve 4 wide).

#include "common/workspace.h"
#include "mainwindow/draw/canvas.h"

void MatchGraph(ExamWorkspace& ws, Canvas& c, const QString& line, int bottom, bool paper);
void MatchGraph2(ExamWorkspace& ws, Canvas& c, const QString& line, int bottom, bool paper);
// One student's rulers, label and answers on Picture3; the rulers and this
// student's answers of an earlier page are painted over first.
void DrawCheaterAnswers(ExamWorkspace& ws, Canvas& c, const QString& student, const QString& record,
                        int offset, int first);
// "All Graph": clears the picture and draws the Z-graph file's shades per
// score group and match count, with the pair of `line` marked.
void DrawMatchAllGraph(ExamWorkspace& ws, Canvas& c, const QString& line);

// Draws through the workspace's hooks (MatchGraph, MatchGraph2,
// DisplayCheaterAnswers, MatchAllGraph, ClearPicture3) on Picture3, and on
// the printed page while DrawOnPrinter is set. The hooks go with it.
class MatchDrawing {
 public:
  MatchDrawing(ExamWorkspace& ws, Canvas* picture3);
  ~MatchDrawing();
  MatchDrawing(const MatchDrawing&) = delete;
  MatchDrawing& operator=(const MatchDrawing&) = delete;

  void installHooks();
  // The page the graphs draw on while DrawOnPrinter is set; with none they
  // draw nothing then.
  void setPrinterPage(Canvas* page) { m_printer = page; }

 private:
  void graph(bool normal, const QString& line, int bottom);
  ExamWorkspace& m_ws;
  Canvas* m_picture;
  Canvas* m_printer = nullptr;
  bool m_installed = false;
};
