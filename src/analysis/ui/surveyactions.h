#pragma once
// The Tools menu's Quick Surveys items.

class ShellBindings;

void installSurveyActions(ShellBindings& shell);
