#pragma once
// The CSV import: a CSV file of answer sheets becomes a new, unsaved DAT
// file "NewDAT". The main window asks for the CSV file and hands the request
// to the import dialog (Form6) through its Tag; the dialog checks the header,
// lists its cells and on OK converts every data row into one sheet line of a
// temporary DAT file in TEMP. Only then does the main window close the open
// file, load the temporary one and delete it; a cancelled or failed import
// leaves the open file as it was.

#include <array>
#include <optional>
#include <vector>

#include "common/workspace.h"
#include "reports/csvreader.h"

// File > Export / Import CSV > "Import CSV File", after the sheet view is
// shown. May return while the dialog is still open; the rest of the import
// runs when it closes.
void CSVimportRequest(ExamWorkspace& ws);
// The main window's side once the dialog has closed: loads the temporary
// DAT file named in `datOutPath` when the Tag carries an answer.
void CSVimportFinish(ExamWorkspace& ws, const QString& datOutPath);

// The request the main window writes into the Tag: format, CSV file, DAT
// file to write, access token. Commas and percent signs inside the fields are
// written %2C and %25, so any path travels whole.
QString CsvImportRequestTag(const QString& format, const QString& csvPath, const QString& datOutPath,
                            const QString& accessPinToken);

// Conversions of one cell.
// Shorter values get leading zeros up to `width`; empty or long ones stay.
QString LeadingZeros(const QString& value, int width);
// A Standard answer: "A".."E" (and texts that sort between them) and the
// multiple mark "?" stay, a number 1..5 becomes its letter (halves to even),
// anything else is empty.
// nullopt for a number beyond the 16-bit range, which stops the conversion.
std::optional<QString> NumbersToLetters(const QString& cell);
// An Extended answer: 20 columns with each letter A..T of the cell at its own
// position; every other character is ignored.
QString ExtendedFormat(const QString& cell);

// The dialog's logic. A new instance serves each import.
class CsvImportForm {
 public:
  explicit CsvImportForm(ExamWorkspace& ws) : m_ws(ws) {}

  // Form6 Load: takes the request from the Tag (leaving "CANCEL" there),
  // reads and checks the header and lists its cells; for user ids it loads a
  // class list the user picks. False, after the message "...Load
  // Cancelled", when the dialog must close without being shown.
  bool Load();
  // Command1(0) OK: converts the rows and answers the question count and the
  // access token, or "CANCEL" when the conversion failed. Command1(1)
  // Cancel: answers "CANCEL".
  void Command1Click(int index);
  // Creates DatOutPath anew (owner-only) and writes a sheet line into it for
  // every data row of the CSV file; rows whose cells are all empty (quoted
  // or not) are skipped. False, after a message naming the line and the
  // reason, when a row cannot become a sheet or there is no row at all; the
  // file is then removed.
  bool BuildVANTORLoadDAT();
  // The student number of the first class-list entry whose user id is
  // exactly `userId`; the user id itself when none is.
  QString UserIdLookUp(const QString& userId) const;

  ListModel List1;  // the header cells, as read

  // The request and what the header told.
  QString SheetFormatName;  // "Standard" or "Extended"
  QString CsvPath, DatOutPath, AccessPinToken;
  QString IdHeader;  // "USER ID" or "STUDENT NUMBER"
  // CSV column of 1 the id, 2 the section, 3 the exam code, 4 the answer
  // sheet number, 5 the first question; 0 where the header names none.
  std::array<int, 6> CsvColumns{};
  int CsvQuestions = 0;
  CsvCells cells;
  qint64 CsvBytesLeft = 0;
  // The class list of a user-id import, entries 1..ClassListCount.
  std::vector<QString> ClassListIds, ClassListUserIds;
  int ClassListCount = 0;

 private:
  bool fail(const QString& failure);
  bool loadClassList(QString& failure);
  // The sheet line of the row in `cells`; nullopt, with the reason, when it
  // cannot be made.
  std::optional<QString> buildRecord(QString& reason) const;
  ExamWorkspace& m_ws;
};
