#pragma once
// What a screen reader speaks for the analysis view: each picture named by
// what it shows and described by the texts drawn on it (the statistics'
// lines, a graph's labels and values), and the lists, the grid and the
// choice-page scroll bar by what they hold.

#include <array>

class PictureBox;
class QWidget;

// Names the lists, the grid, the scroll bar and the section list (labelled
// by its heading).
void nameAnalysisControls(const std::array<QWidget*, 4>& lists, QWidget* grid2, QWidget* hscroll,
                          QWidget* section, QWidget* sectionHeading);
// Names the pictures and describes each by what is drawn on it now.
void describeAnalysisPictures(const std::array<PictureBox*, 8>& pictures);
