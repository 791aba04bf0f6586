#pragma once
// What a screen reader speaks for the drawn sheet: the page's name and a
// description of what it shows, built from the sheet as loaded and marked
// (student number, serial, section, exam code, flag, the score, and each
// question's answer as read with its outcome), never from the pixels.

#include <QString>

struct ExamWorkspace;

// "Scan sheet, front page", "Master answer key, back page".
QString sheetPageName(const ExamWorkspace& ws, int page);
// The front page names the sheet and its score and lists the answers it
// holds; the back page lists its own answers. Each answer within the number
// of questions reads "7 B right", "8 C wrong (key A)", "9 blank"; on the
// master key only the key answers are listed.
QString sheetPageDescription(const ExamWorkspace& ws, int page);
