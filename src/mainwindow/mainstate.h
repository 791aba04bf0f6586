#pragma once
// The main window's own state: the view in force, the recent-file list, the
// drawn sheet's lookup tables and geometry, and the controls of the sheet view.

struct MainWindowState {
  int view = 0;  // 0 Student Scan Sheets, 1 Exam Analysis, 2 Master Answer Key
  int SheetPage = 0;
};
