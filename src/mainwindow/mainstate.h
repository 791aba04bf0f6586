#pragma once
// The main window's own state: the view in force, the recent-file list, the
// drawn sheet's lookup tables and geometry, and the controls of the sheet view.

#include <QByteArray>
#include <QStringList>
#include <array>

#include "common/controlmodels.h"
#include "common/filestamp.h"
#include "mainwindow/sheetgeometry.h"

// Visibility and captions of the main window's own controls. Combo1 lives in
// SheetTable, Combo2 in SubsetSelection.
struct MainControls {
  LabelModel Command1;                   // "Flip Page"
  std::array<LabelModel, 3> Command2;    // Browse Forward, Browse Back, Find Next ERROR
  LabelModel Label1, Label2;             // list headings
  LabelModel Label17;                    // flag box of the current sheet
  LabelModel Label5;                     // position counter
  std::array<LabelModel, 9> Label7;      // A N S W E R K E Y beside the key view
  std::array<ControlState, 2> Picture1;  // front and back page
  ControlState Frame2, Frame5, Frame4;   // analysis view frames
  LabelModel Label15;                    // " Section" heading of Combo2
  MainControls() {
    static const char* letters[9] = {"A", "N", "S", "W", "E", "R", "K", "E", "Y"};
    for (int i = 0; i < 9; ++i) {
      Label7[size_t(i)].caption = QString::fromLatin1(letters[i]);
      Label7[size_t(i)].visible = false;
    }
    Command1.caption = QStringLiteral("Flip Page");
    Label1.caption = QStringLiteral("Student #");
    Label2.caption = QStringLiteral("Serial #   Flag");
    Label15.caption = QStringLiteral(" Section");
    Picture1[1].visible = false;
    Frame2.visible = Frame5.visible = Frame4.visible = Label15.visible = false;
  }
};

struct MainWindowState {
  int view = 0;  // 0 Student Scan Sheets, 1 Exam Analysis, 2 Master Answer Key
  int SheetPage = 0;
  MainControls controls;
  bool ComboSyncBusy = false;    // one sheet list is being set to the other's position
  int Command2Shift = 0;         // modifier sum at the last mouse press on a browse button
  bool RecoveryOffered = false;  // the first activation has offered the sheets an ended session kept
  // Recovered sheets that were opened: their recovery file and note stay
  // until the sheets are saved or let go; the file they came from (and its
  // stamp then) is what a later recovery of them names.
  QStringList AcceptedRecovery;
  QString RecoveredFrom;
  QByteArray RecoveredStamp;
  // What the notes say of the open DAT file as it was loaded or last saved
  // (size, time and a digest of its bytes), and the stamp it was taken for.
  QByteArray StampNote;
  FileStamp StampNoteOf;
  // The note beside the work file that says which file its unsaved sheets
  // belong to, and what it holds, so that nothing is written again unchanged.
  QString WorkNotePath;
  QByteArray WorkNote;
  // Last pointer position over a picture that edits or selects by click, in
  // whole twips; the click reads it.
  int MouseX = 0, MouseY = 0;

  // The drawn sheet: geometry of the last layout, the constant lookup tables,
  // the identity fields as drawn and the sheet's font.
  SheetGeometry geometry;
  SheetLookupTables lookup = buildSheetLookupTables();
  QString SheetStudentNo = QString(7, QLatin1Char(' '));
  QString SheetSection = QString(3, QLatin1Char(' '));
  QString SheetExamCode = QString(3, QLatin1Char(' '));
  QString AnswerSheetMarks = QString(5, QLatin1Char(' '));
  QString SheetFontName = QStringLiteral("Times New Roman");
  int SheetFontSize = 7;

  // Recent DAT files of the File menu, entries 1..RecentDatCount (1 the most
  // recent); the captions of LastUsedDAT_1..3 show them.
  int RecentDatCount = 0;
  std::array<QString, 4> RecentDat{};
  // What the settings store holds of the list and the working folder, as
  // last read or written.
  std::array<QString, 4> StoredRecentDat{};
  QString StoredPath;
  QString Command2ToolTip;  // tool tip of Command2(2)
};
