#pragma once
// Answer keys of every exam version and the exam maps: which key marks a
// sheet, the version keys built from the master key through a question or
// choice map, the off-question flags, the exam-code check, the preset maps
// and the letter lists of alternates and Extended answers.

#include <QString>

#include "common/workspace.h"

// Index 1..10 in AnswerKeys of the key that marks `sheet`, 0 when the sheet
// has no key (mapping on and its exam code matches no built key).
int answerKeyIndex(const ExamWorkspace& ws, const QString& sheet);
// key receives the key text that marks the sheet (empty when none); version
// 0 for the master key, 1..9 for the key of exam code 111 x version.
void GetAnswerKey(const ExamWorkspace& ws, const QString& sheet, QString& key, int& version);

// The map table that builds the version keys under the checked mapping item
// (2 custom question, 3 and 5 preset, 4 custom choice); nullptr while off.
const MapTable* mappingTable(const ExamWorkspace& ws);
// True while the checked mapping item maps choices (4 or 5).
bool choiceMappingOn(const MarkingOptions& o);
// Rebuilds keys 2..10 from the master key through `map`. A question-map cell
// that is not a question number from 1 to N leaves that answer blank.
void BuildAnskeys(ExamWorkspace& ws, const MapTable& map);

// Rebuilds OffQuestions (1 where the master key leaves question q blank).
void BuildOffQues(ExamWorkspace& ws);
// True when `code` names 111, 222 .. 999 and that code's key holds an answer.
bool ValidExamCode(const ExamWorkspace& ws, const QString& code);

// The capitals A..T of a text in their order (ACD(0.5) gives ACD).
QString CollapseAlterans(const QString& text);
// The letters A..T before the first "(" spread over a 20-column block, each
// at its own position (ACD(0.5) gives "A CD" and 16 blanks).
QString ExpandAlterans(const QString& text);

// The fixed table of 36 letter orders of ABCDE behind the preset choice map,
// i from 1 to 36. Never to be changed: saved maps and printed versions follow it.
QString presetLetterOrder(int i);
// Clears ws.options.PresetMap and generates it for N = QuestionCount:
// kind "question" a preset question map, "answer" a preset choice map. The
// caller has checked 10 <= N <= 180; other counts leave the map empty.
void generatePresetMap(ExamWorkspace& ws, const QString& kind);

// The number a map or exam-code text holds, rounded half to even; 0 when it
// holds none or one out of int range. Plain digits and blanks (blanks inside
// a number are skipped, as Val does) are read inline, since marking reads a
// question-map cell per answer; any other text goes through Val.
int mapNumberByVal(QStringView text);
inline int mapNumber(QStringView text) {
  int v = 0, digits = 0;
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u == u' ') continue;
    if (unsigned(u - u'0') >= 10u || ++digits > 9) return mapNumberByVal(text);
    v = v * 10 + (u - u'0');
  }
  return v;
}
