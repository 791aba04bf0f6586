#pragma once
// Program-wide state that every subsystem reads: titles, the open file's path,
// the change flags, the print metrics and the mail settings in force.

#include <QString>
#include <array>

#include "common/controlmodels.h"
#include "common/filestamp.h"

struct CommonState {
  QString AppTitle = QStringLiteral("Vantorim");
  QString WindowCaption = QStringLiteral("Vantorim");  // AppTitle, two blanks and the exam title when set
  int MsgStyle = 0;
  // The main window's Tag: the CSV import dialog's request, and its answer once it closes.
  QString Tag;

  QString DatPath;        // open DAT file, "NewDAT" while never saved
  FileStamp DatFound;     // the DAT file as it was read or written last
  QString InsertDatPath;  // file whose sheets are being inserted
  QString StartupArg;     // command line until the first activation
  QString StartFolder;    // the current folder the program was started in

  bool StatsStale = true;
  bool DatModified = false;
  bool SheetEdited = false;
  bool SaveCancelled = false;
  bool Unloading = false;
  bool ResizeBusy = false;
  bool RedrawAfterResize = false;
  bool FindRunning = false;
  QString PendingFindNumber;
  QString GridMode = QStringLiteral("display");
  QString LastCsvPath;  // the correlation CSV file written last

  // Printed output and graphs on paper.
  bool DrawOnPrinter = false;
  int GraphOriginX = 0, GraphOriginY = 0;
  int PrintCharWidth = 120, PrintLineHeight = 199, PrintLineChars = 95, PrintLeftMargin = 8,
      PrintCentreCol = 50, PrintWideChars = 125;
  bool PrintCurrentOnly = false;  // Print Student Answers prints the shown sheet only

  // Mail settings in force and their defaults.
  QString DefaultSmtpServer, DefaultFromAddress, DefaultSmtpAuth = QStringLiteral("No");
  QString SmtpServer, FromAddress, SmtpAuthRequired = QStringLiteral("No");
  // The file whose options block named SmtpServer or FromAddress; empty when
  // both are the defaults or typed by the user.
  QString SmtpServerSource;
  // The mail run's last compose answer and sample address; in memory only.
  std::array<QString, 3> MailAttachments{};
  QString MailMessage, InstructorAddress, SmtpUser64, SmtpPassword64;

  // The grade file and the composite post-it page written last; only their
  // own completion messages read them.
  QString LastDpcPath, HtmlPath;

  // The help file beside the program.
  QString HelpFile;
  QString ProgramFolder;

  // Shades of the match graphs, entries 1..6.
  struct Rgb {
    int r = 0, g = 0, b = 0;
  };
  std::array<Rgb, 7> MatchShadeColors{};
};

// What the subset test reads of the analysis view's selectors; the analysis
// view keeps it current.
struct SubsetSelection {
  ListModel Combo2;              // item 0 the whole range "001-999", then single sections
  bool allCodesSelected = true;  // Option1(0) "All Codes"
  int ExamCodeFilter = 0;        // 0, 111, 222 .. 999
};
