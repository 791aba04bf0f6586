#pragma once
// The sheet view's part of the main window: its controls (the sheet pages,
// the browse buttons, the sheet lists and their labels), the sheet picture's
// drawing, the window layout on resize, and the menu items View >
// "Student Scan Sheets", "Exam Analysis", "Master Answer Key", Edit > "Scan
// Error Summary" and the Edit > Find submenu (F3 for the next flagged sheet).

class ShellBindings;

void installSheetViewActions(ShellBindings& shell);
