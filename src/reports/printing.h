#pragma once
// The printed page as the reports see it.
//
// PrintTarget is the printer: a list of printers of which one is current,
// its orientation and paper size, its fonts, and a page that is written like
// a line printer with a print position (twips from the top-left corner of
// the printable area, y down). The document starts with the first output
// and goes to the printer at endDoc(). The program's printer is
// ws.ports.printer (null when there is none); the drawing layer implements
// it over QPainter, RecordingPrintTarget below keeps the page as text for
// tests.
//
// A report lays out its lines at character columns of PrintCharWidth twips
// (Courier 10 point) through printAt(), under printPageHead(), and runs in
// the frame of PrintJob: PrinterDialogue first, the "Printing" progress
// frame, and "Unexpected Print Error..Print Ended" when the printer fails.
//
// Failures do not throw: an output call that fails marks the document
// failed() and later output does nothing until endDoc(), which sends what
// was printed. failed() then tells how the document went; the next output
// starts a new document with the mark cleared. Reports test failed() where
// they can stop.

#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

#include "common/printtarget.h"

struct ExamWorkspace;

// Orientation and paper size codes of the printer settings.
constexpr int kPortrait = 1, kLandscape = 2;
constexpr int kPaperLetter = 1, kPaperLegal = 5;

// The line that ends every page of the reports meant for the instructor.
inline const QString kInstructorOnlyLine = QStringLiteral("....Do Not Post, for Instructor Use Only");
inline const QString kPrintErrorMessage = QStringLiteral("Unexpected Print Error..Print Ended");

// --- Page conventions ------------------------------------------------------

// Rounds to the nearest whole number, a half to the even neighbour.
int printRound(double v);

// A number printed as such: a leading blank for a non-negative value (else
// "-") and one trailing blank (" 4 ").
QString printNumberText(double n);

// Moves to character column `column` (1 the left edge, below 1 counts as 1)
// of the current line; a column left of the print position is taken on the
// next line.
void printTab(PrintTarget& p, int column, int charWidth);
// printTab, then the text.
void printAt(PrintTarget& p, int column, const QString& text, int charWidth);
// The same with the workspace's PrintCharWidth.
void printAt(ExamWorkspace& ws, PrintTarget& p, int column, const QString& text);

// The page head; the defaults are the portrait head of the exam analysis.
struct PageHead {
  bool leadingEmptyLine = true;
  int dateColumn = 8;
  int pageColumn = 93;       // PrintLineChars - 2
  bool dateBold = false;     // the date line, in the match analysis
  QString title;             // printed in bold
  double centreColumn = 50;  // the title is centred on this column
  int emptyLinesAfter = 2;
  bool boldAfterTitle = false;  // leave bold on for the report's own head lines
};
// A PageHead of the portrait form with the title ExamTitleText followed by
// `suffix`, the date column `dateColumn` and the workspace's metrics.
PageHead portraitHead(const ExamWorkspace& ws, const QString& suffix, int dateColumn = 8);
void printPageHead(ExamWorkspace& ws, PrintTarget& p, const PageHead& head);

// The exam title centred on `centreColumn` for a title of length L:
// round(centreColumn - L / 2), at least 1.
int centredColumn(double centreColumn, int length);

// --- Printer selection -------------------------------------------------

// The name of the Courier font as the printer lists it: "COURIER" (any
// case) when it takes size 10, else "COURIER NEW" when that does; empty
// when neither. Leaves the tried font set on the printer.
QString PrinterFontCheck(PrintTarget& p);

// Shows the printer dialog (ws.hooks.ShowForm3) and sets Courier 10 point
// in black on the chosen printer, PrintWideChars 125 or 162 for legal
// paper. True when the report may print (errorexit 0); false after a
// cancelled dialog (no message) or without the font (its message).
bool PrinterDialogue(ExamWorkspace& ws);

// Form3, the printer dialog: its controls' state and its two events; the
// widget shows this state. Orientation and paper are option indexes
// (0 Portrait / 1 Landscape, 0 Letter / 1 Legal).
struct PrinterDialogForm {
  QStringList Combo1List;
  QStringList PaperNames;  // each listed printer's paperName()
  QString Combo1Text;
  int Option1 = 0;
  int Option2 = 0;
  int DefaultPrinterIndex = -1;
  bool closed = false;  // the dialog unloads itself
  bool chosen = false;  // the answer: OK chose a printer (and its output file)
};
// The Activate event: lists the printers; closes the form with "Printer
// Problems...check your printer list" when the printer service fails.
void Form3Activate(ExamWorkspace& ws, PrinterDialogForm& f);
// Command1 Click: 0 OK, 1 Cancel. OK asks for the output path when the
// chosen printer writes a file; cancelling that leaves `chosen` false.
void Form3Command1Click(ExamWorkspace& ws, PrinterDialogForm& f, int index);

// --- The frame of a print job ------------------------------------------

// One print job: construct it, call begin(); print while it answers true;
// check ok() where the report can stop. The destructor ends the job: on a
// failure "Unexpected Print Error..Print Ended", then the document is
// ended and the progress frame hidden. Bold goes off at the end.
class PrintJob {
 public:
  PrintJob(ExamWorkspace& ws);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // PrinterDialogue, the orientation, "Printing" with 0..maximum; false
  // when nothing is to be printed (cancelled, no printer or no Courier).
  bool begin(int orientation, int maximum);
  PrintTarget& page() { return *m_page; }
  bool ok();  // false once the printer failed
  // A failure outside the printer (a record that cannot be read): ends the
  // job as a printer failure does.
  void fail() { m_failed = true; }
  void progress(int value);
  // Ends the document now (the destructor then only hides the frame).
  void finish();

 private:
  ExamWorkspace& m_ws;
  PrintTarget* m_page = nullptr;
  bool m_started = false;
  bool m_finished = false;
  bool m_failed = false;
};

// --- A printer that records -------------------------------------------

// Keeps what is printed as text, one character cell per PrintCharWidth
// (120) twips and one line per line height: for tests. Fonts "Courier" and
// "Courier New" take every size unless told otherwise.
class RecordingPrintTarget : public PrintTarget {
 public:
  struct Item {
    int page;
    double x, y;
    QString text;
    bool bold, italic;
    QString font;
    double size;
  };
  RecordingPrintTarget();

  QStringList printers{QStringLiteral("Test Printer")};
  QStringList fontList{QStringLiteral("Arial"), QStringLiteral("Courier New"), QStringLiteral("Courier")};
  std::map<QString, double> fixedSizes;  // font -> the only size it takes
  bool toFile = false;
  QString outputFile;
  int failAfterPrints = -1;   // print() fails from this many calls on
  bool failListing = false;   // printerNames() fails
  QString notice;             // said after each document it ends
  bool failSettings = false;  // setOrientation/setPaperSize fail
  double lineHeight = 199;
  int endDocs = 0;  // documents ended with output
  std::vector<Item> items;
  std::vector<std::pair<double, double>> lines;
  std::vector<int> pageOrientations{kPortrait};  // at the start of each page of the document

  // The page's text, rows by y / lineHeight rounded, columns by x / 120.
  QStringList pageText(int page) const;
  int pages() const { return m_page; }
  // Items on a page whose text contains `needle`.
  std::vector<Item> find(const QString& needle) const;

  QStringList printerNames() override;
  int currentPrinter() override { return m_current; }
  QString deviceName() override { return m_current >= 0 ? printers.value(m_current) : QString(); }
  void makeCurrent(int index) override;
  bool printsToFile() override { return toFile; }
  void setOutputFile(const QString& path) override { outputFile = path; }
  void setOrientation(int code) override;
  int orientation() override { return m_orientation.value(m_current, kPortrait); }
  void setPaperSize(int code) override;
  int paperSize() override { return m_paper.value(m_current, kPaperLetter); }
  QStringList fonts() override { return fontList; }
  void setFontName(const QString& name) override { m_font = name; }
  QString fontName() override { return m_font; }
  void setFontSize(double points) override;
  double fontSize() override { return m_size; }
  void setBold(bool on) override { m_bold = on; }
  bool bold() override { return m_bold; }
  void setItalic(bool on) override { m_italic = on; }
  bool italic() override { return m_italic; }
  void setInkColor(int, int, int) override {}
  double currentX() override { return m_x; }
  double currentY() override { return m_y; }
  void setCurrentX(double x) override { m_x = x; }
  void setCurrentY(double y) override { m_y = y; }
  void print(const QString& text) override;
  void endLine() override;
  double textWidth(const QString& text) override { return 120.0 * text.size(); }
  double textHeight(const QString&) override { return lineHeight; }
  double pageWidth() override { return 11520; }
  double pageHeight() override { return 15120; }
  void line(double x1, double y1, double, double) override { lines.push_back({x1, y1}); }
  void box(double x1, double y1, double, double) override { lines.push_back({x1, y1}); }
  // lines: the start points of lines and boxes drawn, in this document
  int page() override { return m_page; }
  void newPage() override;
  void endDoc() override;
  bool failed() override { return m_failed; }
  QString takeNotice() override { return std::exchange(m_notice, QString()); }

 private:
  void openDocument();
  QString m_notice;  // of the document last ended
  QMap<int, int> m_orientation, m_paper;
  int m_current = 0;
  QString m_font = QStringLiteral("Arial");
  double m_size = 8;
  bool m_bold = false, m_italic = false, m_failed = false;
  double m_x = 0, m_y = 0;
  int m_page = 1;
  int m_prints = 0;
  bool m_open = false;
};
