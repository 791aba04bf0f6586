/*
 * Binds the two Quick Surveys item names to their click handlers, each run on the shell's own
 * workspace.
 */
#include "analysis/ui/surveyactions.h"

#include "analysis/surveys.h"
#include "shell/shellbindings.h"

void installSurveyActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  shell.bind(QStringLiteral("SurveyAnalysis"), [&ws] { SurveyAnalysisClick(ws); });
  shell.bind(QStringLiteral("SurveyInterItem"), [&ws] { SurveyInterItemClick(ws); });
}
