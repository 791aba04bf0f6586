#pragma once
// General item and distracter analyses, computed from the item counters of
// the last analysis pass, and the key and column helpers that every item
// analysis shares.

#include "common/workspace.h"

// Relists List2, its headings, PointBiserials, DifficultyRates and
// ItemCsvLines while GeneralItemStale, GeneralItemRepage or RedrawAfterResize
// is raised; otherwise does nothing.
void CalcGeneralItem(ExamWorkspace& ws);
// Relists List3 and its headings from the List2 rows while DistracterStale,
// DistracterRepage or RedrawAfterResize is raised.
void CalcDistracter(ExamWorkspace& ws);

// 0 to 3 blanks between the columns of the item lists, from the width of
// Label4(0): wider lists spread their columns.
QString columnFill(const ExamWorkspace& ws);
// True when the master key answers question q; an empty or short key
// answers nothing.
bool masterKeyAnswers(const ExamWorkspace& ws, int q);
// The master key's answer to q: its letter (a blank when unkeyed) in
// Standard, the marked letters in order in Extended.
QString masterKeyText(const ExamWorkspace& ws, int q);
// That answer in 5 columns: padded with blanks, or its first 4 letters and
// "+" when longer.
QString shownKey(const QString& keyText);
// The choice page in force: HScroll1's value in Extended, 0 in Standard.
int currentChoicePage(ExamWorkspace& ws);
// Sets the progress bar's value when the progress frame is in use.
void progressValue(ExamWorkspace& ws, int value);
