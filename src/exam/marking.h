#pragma once
// The marking engine: scores one sheet against the key of its exam code.

#include "common/workspace.h"

// Marks `sheet` (a SheetRecord text) under the current options; fullMode
// only for the analysis pass.
void MarkSheet(ExamWorkspace& ws, const QString& sheet, bool fullMode);
// Marks CurrentRecord (the sheet on screen).
inline void MarkSheet(ExamWorkspace& ws, bool fullMode) { MarkSheet(ws, ws.current.CurrentRecord, fullMode); }
void CalcScore(ExamWorkspace& ws);
void CalcPerfect(ExamWorkspace& ws);
// True when the text holds a "?" or a blank.
bool BadMark(const QString& text);
