#pragma once
// The mapped exam papers: the master version 000 and every mapped version
// 111..999 assembled from a bank of question files, one file per question,
// named in a list file. A version takes its questions in the order of its
// question map, or keeps their order and reorders and relabels each
// question's answer choices by its choice map, so the papers agree with how
// the marking translates each version's answers back to the master key.

#include "common/workspace.h"

// Tools > "Create Mapped Exams (000-999)". Writes exam000.txt .. exam999.txt
// (".htm" when any question is an HTML fragment) beside the list file.
void CreateExamFiles(ExamWorkspace& ws);

enum class ScrambleResult {
  Reordered,        // the text holds the choices in the new order
  ChoicesNotFound,  // the text's choices could not be found; text unchanged
  BadOrder          // the order is no arrangement of its first letters
};
// Reorders the answer choices of a question's text by `order`, whose letter
// at position p names the choice of the text shown at position p; the moved
// choices are relabelled. Plain questions label their choices "A)" or "A.";
// in HTML questions each choice is one table cell "<td..</td>" carrying
// such a label.
ScrambleResult ChoiceScrambler(QString& text, const QString& order);
