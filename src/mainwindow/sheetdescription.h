#pragma once
// What a screen reader speaks for the drawn sheet: the page's name, a short
// description of the sheet (student number, serial, section, exam code,
// flag, the score), and a name for each bubble the keyboard cursor can stand
// on (the question and letter or the digit, marked or not, and a marked
// answer's outcome), built from the sheet as loaded and marked, never from
// the pixels.

#include <QString>
#include <cstddef>

struct ExamWorkspace;

// "Scan sheet, front page", "Master answer key, back page".
QString sheetPageName(const ExamWorkspace& ws, int page);
// Said when the page takes the keyboard, so kept short: the front page names
// the sheet, whether it is flagged, and its score; the back page the
// questions it holds. The answers are read bubble by bubble.
QString sheetPageDescription(const ExamWorkspace& ws, int page);

// The bubble at `spot` of the bubbles the keyboard walks on page `page` (in
// the order clickableBubbles gives them): "Student number digit 3, 7,
// marked", "Question 12, C, marked, wrong (key A)", "Question 12, D, not
// marked". `marked` tells whether the sheet holds that digit or letter.
struct BubbleText {
  QString name;
  bool marked = false;
};
BubbleText bubbleText(const ExamWorkspace& ws, int page, size_t spot);
