#pragma once
// Where a graph of the analysis view is drawn: its picture box on screen or
// the printed page, and the box that the graph fills there (twips).

#include "common/workspace.h"
#include "mainwindow/draw/canvas.h"

enum class GraphTarget { Screen, Paper };

struct GraphBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GraphBox&) const = default;
};

namespace graphcolors {
constexpr Rgb Black{0, 0, 0};
constexpr Rgb DarkGrey{64, 64, 64};
constexpr Rgb Grey{128, 128, 128};
constexpr Rgb LightGrey{192, 192, 192};
constexpr Rgb PaleGrey{224, 224, 224};
constexpr Rgb White{255, 255, 255};
constexpr Rgb Navy{0, 0, 128};
constexpr Rgb DarkRed{192, 0, 0};
constexpr Rgb Blue{0, 0, 255};
constexpr Rgb Red{255, 0, 0};
}  // namespace graphcolors

// A whole number from a twip value, halves to even (0 for a value that no
// integer holds).
int twipRound(double v);

// The box of a grade graph: 80 twips inside the picture on screen; on paper
// 4040 by 2070 twips at GraphOriginX, GraphOriginY.
GraphBox screenGradeBox(const Canvas& picture);
GraphBox paperGradeBox(const CommonState& common);
// The box of a question graph: 80 twips inside the picture on screen; on
// paper from GraphOriginX - 2000 to GraphOriginX + 7040 and 4070 twips down
// from GraphOriginY.
GraphBox screenQuestionBox(const Canvas& picture);
GraphBox paperQuestionBox(const CommonState& common);
