#pragma once
// The option tables of the grid editor: custom weights, alternate answers,
// the custom question and choices maps and the bonus tags, plus the
// read-only preset map. Each filler opens its table in the grid; each entry
// rule turns what the user types into the cell and the table element; OK
// checks the table, turns its option off when it is empty or wrong, rebuilds
// what depends on it and refreshes the view.

#include "common/workspace.h"

// Table fillers. Each leaves the box on the table's first edit cell.
void CustomWeights(ExamWorkspace& ws);
void CustomAlternates(ExamWorkspace& ws);
// kind "question": the custom question map ("mappings"); any other kind the
// custom choices map ("choices").
void CustomMapping(ExamWorkspace& ws, const QString& kind);
void CustomBonus(ExamWorkspace& ws);
// Generates the preset map of `kind` ("question" or "answer") and shows it
// read-only ("preset").
void PresetMapping(ExamWorkspace& ws, const QString& kind);

// The Options items that open a table. Each checks its precondition first
// ("Master Answer Key must exist first", the number of questions, the preset
// range), then checks its item and opens the table; flags, keys and the
// perfect score are left to the table's OK.
void Weights2_Click(ExamWorkspace& ws);
void Alternates2_Click(ExamWorkspace& ws);
void MappingTable_Click(ExamWorkspace& ws, int index);  // Mapping(2) .. Mapping(5)
void BonusQuestions2_Click(ExamWorkspace& ws);

// Replaces `text` by the accepted alternate for the cell (GridRow, GridCol)
// or by the empty text. A single letter becomes letter + "()"; Extended
// letters come back in alphabetical order.
void AltAnswerSyntax(ExamWorkspace& ws, QString& text);
// True when `ch` does not occur in the box's text yet.
bool ChoiceSyntax(const ExamWorkspace& ws, QChar ch);
// True when `text` orders all 5 letters A-E (Standard) or all 20 letters A-T
// (Extended), each exactly once.
bool ChoiceChecker(const ExamWorkspace& ws, const QString& text);

// The entry rule of the current GridMode for the box's text: run on every
// change of the box.
void applyEntryRule(ExamWorkspace& ws);
// OK's check and commit for the current GridMode. False when it turned the
// table's option off (a wrong or empty table).
bool commitOptionTable(ExamWorkspace& ws);
