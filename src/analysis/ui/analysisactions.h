#pragma once
// The Exam Analysis view's part of the main window: its controls and graphs,
// the analysis pass as the workspace's hook (laid out for the window first),
// and the menu items Options > "Discriminater Analysis Split = 50%" and
// Options > "Z Limit for Cheating = 4.7".

class ShellBindings;

void installAnalysisActions(ShellBindings& shell);
