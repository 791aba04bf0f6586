#pragma once
// The Tools menu's Quick Surveys items.

class MainShell;

void installSurveyActions(MainShell& shell);
