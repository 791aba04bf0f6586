#pragma once
// The printer port, which the reports print through and the graphs of every
// subsystem draw on: its printers, settings, fonts and one page written at a
// print position in twips. The page conventions, the printer dialog and the
// frame of a print job are in reports/printing.h.

#include <QString>
#include <QStringList>

class PrintTarget {
 public:
  virtual ~PrintTarget() = default;

  // Lists the system's printers again (a queue added or removed since);
  // the current printer stays current while it is still listed.
  virtual void refreshPrinters() {}
  // Printers, by their position in printerNames(). Making a printer current
  // keeps each printer's own orientation and paper size.
  virtual QStringList printerNames() = 0;
  virtual int currentPrinter() = 0;  // -1 when none is current
  virtual QString deviceName() = 0;  // the current printer's name
  virtual void makeCurrent(int index) = 0;
  // A printer that writes a file (PDF) needs its path before it prints.
  virtual bool printsToFile() = 0;
  virtual void setOutputFile(const QString& path) = 0;

  // Settings of the current printer; an orientation set while a document
  // is open applies from the next page.
  virtual void setOrientation(int code) = 0;  // kPortrait, kLandscape
  virtual int orientation() = 0;
  virtual void setPaperSize(int code) = 0;  // kPaperLetter, kPaperLegal
  virtual int paperSize() = 0;
  // The name of the paper the current printer prints on instead of the
  // chosen Letter or Legal (its own A4, say); empty when the chosen paper
  // is printed on.
  virtual QString paperName() { return QString(); }

  // Fonts of the current printer, and the font in force.
  virtual QStringList fonts() = 0;
  virtual void setFontName(const QString& name) = 0;
  virtual QString fontName() = 0;
  virtual void setFontSize(double points) = 0;
  virtual double fontSize() = 0;  // the size the printer made of it
  virtual void setBold(bool on) = 0;
  virtual bool bold() = 0;
  virtual void setItalic(bool on) = 0;
  virtual bool italic() = 0;
  virtual void setInkColor(int red, int green, int blue) = 0;  // text, lines and boxes

  // The print position and the page.
  virtual double currentX() = 0;
  virtual double currentY() = 0;
  virtual void setCurrentX(double x) = 0;
  virtual void setCurrentY(double y) = 0;
  // The text with its top-left corner at the print position in the font in
  // force; the position moves to the text's end.
  virtual void print(const QString& text) = 0;
  // Ends the line: x to 0, y one line (the font's text height) down.
  virtual void endLine() = 0;
  virtual double textWidth(const QString& text) = 0;
  virtual double textHeight(const QString& text) = 0;
  virtual double pageWidth() = 0;  // printable area, twips
  virtual double pageHeight() = 0;
  // A line, and a rectangle's outline, in the ink colour.
  virtual void line(double x1, double y1, double x2, double y2) = 0;
  virtual void box(double x1, double y1, double x2, double y2) = 0;

  // The running page number of the document: 1 until the first newPage().
  virtual int page() = 0;
  virtual void newPage() = 0;
  // Ends the document and sends it to the printer; nothing happens when
  // nothing was printed since the last endDoc().
  virtual void endDoc() = 0;
  virtual bool failed() = 0;
  // What the user should know about the document endDoc() just sent, once
  // (a printer that holds it); empty when there is nothing to say.
  virtual QString takeNotice() { return QString(); }
};
