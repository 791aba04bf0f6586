#pragma once
// The question graphs of the analysis view, one value per question over the
// question numbers: 4 the point biserials and difficulties with Cronbach's
// alpha, 5 the current row of the inter-item matrix Grid2, 7 the
// discrimination coefficients; and the exclusive-or cursor line that marks
// the selected question on them.

#include "analysis/draw/graphbox.h"

// Draws graph `which` (4, 5 or 7) into `box`. On screen the picture is
// cleared, the graph's cursor flag is cleared and the layout metrics
// (ItemGraphX0, ItemGraphStep, ItemGraphBottomY, ItemGraphTopY) are set for
// the cursors and clicks; on paper the page is drawn on as it is, all in
// black, the texts below the box, and the metrics stay. Graph 5 reads the
// cells of Grid2's current row and leaves the last column read current.
void QuestionGraph(ExamWorkspace& ws, int which, Canvas& c, const GraphBox& box, GraphTarget target);

// The cursor of question q (1-based): a white exclusive-or line at the x of
// the question's point, from the +1.0 to the -1.0 grid line of the last
// on-screen graph. Drawing it twice restores the picture. The drawing mode
// is back to normal afterwards and the other drawing state unchanged.
void drawGraphCursor(const AnalysisState& a, Canvas& c, int q);
