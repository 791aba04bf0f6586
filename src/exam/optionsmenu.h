#pragma once
// The Options menu handlers of the marking options. Each group of items acts
// like a set of option buttons: the chosen item gets the check mark and the
// matching MarkingOptions field changes with it, so the menu model and the
// options never disagree.

#include "common/workspace.h"

// Initial captions and check marks of the Options and Format menus.
void initOptionsMenus(ExamWorkspace& ws);

// Checks item `index` of group `group` ("Mapping_1" .. "Mapping_5") and
// unchecks the others; `count` is the group's size.
void checkMenuGroup(ExamWorkspace& ws, const QString& group, int index, int count, int first = 1);

// Re-marks what is on screen after an option change: the current sheet in the
// sheet view (and in the key view when keyView), the analysis in its view.
void refreshAfterOptionChange(ExamWorkspace& ws, bool keyView);

// "AppTitle" or "AppTitle  title", from the ExamTitle state.
void setWindowCaption(ExamWorkspace& ws);
// "Number of Questions N" with N in signed form; checked when asked.
void setQuestionCountCaption(ExamWorkspace& ws, bool checked);
// Method-3 caption for the current method and factor.
void setMethod3Caption(ExamWorkspace& ws);
// "Section Code Range 005 - 012" and the section list of the analysis view
// for the current limits.
void fillSectionRange(ExamWorkspace& ws);

void ExamTitle_Click(ExamWorkspace& ws);
void SetMapQuestions_Click(ExamWorkspace& ws);
// The question-count prompt showing `shownCount`; empty when cancelled.
QString askLastQuestion(ExamWorkspace& ws, int shownCount);
// The question count from that prompt's answer; an empty answer changes nothing.
void SetMapQuestions(ExamWorkspace& ws, const QString& answer);
void MarkingMethod_Click(ExamWorkspace& ws, int index);
// The handlers below take index 1 (switch the option off / back to its
// default); the items that open an option table belong to the table editor.
void Weights_Click(ExamWorkspace& ws, int index);
void Alternates_Click(ExamWorkspace& ws, int index);
void Mapping_Click(ExamWorkspace& ws, int index);
void SectionCodes_Click(ExamWorkspace& ws, int index);  // 1 off, 2 asks for the range
void BonusQuestions_Click(ExamWorkspace& ws, int index);

// False while a title is set; otherwise says so and answers true.
bool isTITLEempty(ExamWorkspace& ws);
