#pragma once
// What a screen reader speaks for the controls of the sheet views: the
// pictures as images with a name and a description that follows what they
// show, the sheet lists labelled by their headings, the flag box by its
// name. Qt reports every change of a name or description to the
// accessibility bus.

#include <QString>
#include <array>
#include <vector>

class PictureBox;
class QComboBox;
class QLabel;
class QWidget;
struct DrawnText;
struct ExamWorkspace;

// Picture boxes are images to assistive tools (not empty panes), those the
// keyboard walks with a child per bubble; installed once per process.
void installPictureAccessibility();
// Sets the accessible name and description where they differ.
void setAccessibleText(QWidget* w, const QString& name, const QString& description);
// The texts drawn on a picture in reading order: lines top to bottom (texts
// whose tops lie within a third of a line of each other are one line), each
// left to right, lines joined by "; ".
QString drawnTextsDescription(const std::vector<DrawnText>& texts);

// The headings label the lists beside them; the flag box is named "Flag".
void nameSheetControls(QLabel* studentHeading, QComboBox* students, QLabel* serialHeading, QComboBox* serials,
                       QLabel* flag);
// Names and describes both sheet pages and the flag box for the sheet now
// drawn.
void describeSheetControls(const ExamWorkspace& ws, const std::array<PictureBox*, 2>& pages, QLabel* flag);
// The bubbles of both pages are named from the sheet `ws` shows.
void nameBubbles(const ExamWorkspace& ws, const std::array<PictureBox*, 2>& pages);
