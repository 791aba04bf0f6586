#pragma once
// PrinterPage: the printer of the program, over QPainter. It is both the
// PrintTarget that the reports write through and the Canvas that the graph
// routines draw on while DrawOnPrinter is set, so text and graphs share one
// page, one font and one ink colour. Coordinates are twips from the
// top-left corner of the page the reports are laid out for, a quarter inch
// in from the sheet's corner; pageFitFor() puts that page on the printer.
//
// The printers it offers are PageDevices: the system's printers (the
// widgets layer adds them) and "PDF file", which writes a PDF through
// QPdfWriter to the path chosen in the printer dialog. A document opens on
// the current device at the first output and is sent at endDoc().

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QRawFont>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "mainwindow/draw/canvas.h"
#include "reports/printing.h"

class QPagedPaintDevice;

// One printer the page can print on, with its own orientation and paper.
class PageDevice {
 public:
  explicit PageDevice(QString name) : m_name(std::move(name)) {}
  virtual ~PageDevice() = default;
  const QString& name() const { return m_name; }

  virtual bool printsToFile() const { return false; }
  virtual void setOutputFile(const QString&) {}
  // A new document laid out as given; null when the printer cannot start
  // one. The device stays valid until close().
  virtual QPagedPaintDevice* open(const QPageLayout& layout) = 0;
  // Called after the painter has ended; false when the document could not
  // be completed.
  virtual bool close() = 0;
  // What the user should know about the document just closed (a printer
  // that holds it); empty when nothing.
  virtual QString closeNotice() { return QString(); }
  // The margins (inches, of the portrait page) where this printer cannot
  // print; none for a file.
  virtual QMarginsF minimumMargins(int paperSize);
  // The paper this printer prints on whatever paper size is chosen, when it
  // is neither Letter nor Legal (an A4 printer): the Letter or Legal page the
  // reports are laid out for is then fitted onto it. Invalid (the default)
  // when the chosen paper is the one printed on.
  virtual QPageSize ownPaper() { return QPageSize(); }
  // The font families this printer offers: the installed ones and the
  // names mapped onto them ("Courier", "Courier New", ...). "Courier" and
  // "Courier New" are offered only when they resolve to a fixed-pitch font,
  // which the reports' columns need.
  virtual QStringList fonts() const;
  // The layout of a page in this orientation and paper (the printer's own
  // paper where it has one): the usual quarter inch margins, or wider where
  // the printer cannot print so near the edge.
  virtual QPageLayout layout(int orientation, int paperSize);

  int orientation = kPortrait;
  int paperSize = kPaperLetter;

 private:
  QString m_name;
};

// "PDF file": writes the document to outputFile() as PDF, as a new file that
// replaces the old one only once every byte of it was written.
class PdfFileDevice : public PageDevice {
 public:
  static inline const QString kName = QStringLiteral("PDF file");
  explicit PdfFileDevice(QString path = QString());
  ~PdfFileDevice() override;
  bool printsToFile() const override { return true; }
  void setOutputFile(const QString& path) override { m_path = path; }
  const QString& outputFile() const { return m_path; }
  QPagedPaintDevice* open(const QPageLayout& layout) override;
  bool close() override;

 private:
  QString m_path;
  std::unique_ptr<class DurableFile> m_file;  // the new file, until close() puts it in place
  std::unique_ptr<class QPdfWriter> m_writer;
};

// The page layout of an orientation and paper code, with the printers'
// usual quarter-inch margins, or `minimum` (inches, of the portrait page)
// where that is wider. In landscape the wider of each pair of opposite
// minimum margins is taken, whichever way the printer turns the page. A
// valid `paper` is the sheet instead of the paper code's.
QPageLayout pageLayoutFor(int orientation, int paperSize, const QMarginsF& minimum = QMarginsF(),
                          const QPageSize& paper = QPageSize());

// Where the reports' page lands on the sheet of pageLayoutFor(). The
// reports are laid out for a page whose origin lies a quarter inch from the
// sheet's top and left edges and whose fixed columns and rows reach as far
// as the sheet's right and bottom edges. When the printer cannot print all
// of that, the page is moved and, where moving is not enough, made smaller
// by one factor, so that all of it lies inside the printable area; nothing
// is cut. On a printer that prints that whole part of the sheet it stays
// as laid out (scale 1, offset 0). A valid `paper` is the sheet printed on
// (the printer's own), and the page laid out for the paper code is fitted
// onto it the same way.
struct PageFit {
  double scale = 1;
  QPointF offset;  // twips, from the corner of the layout's paint rectangle
};
PageFit pageFitFor(int orientation, int paperSize, const QMarginsF& minimum = QMarginsF(),
                   const QPageSize& paper = QPageSize());

class PrinterPage : public CanvasStateBase, public PrintTarget {
 public:
  // `current` is the position of the printer current at start.
  explicit PrinterPage(std::vector<std::unique_ptr<PageDevice>> devices, int current = 0);
  ~PrinterPage() override;  // ends an open document
  PrinterPage(const PrinterPage&) = delete;
  PrinterPage& operator=(const PrinterPage&) = delete;

  // A page whose one printer is "PDF file" writing `path`.
  static std::unique_ptr<PrinterPage> pdf(const QString& path);
  // Where refreshPrinters() takes the printers from: the list as the
  // constructor takes it, with the position of the system's default.
  using PrinterLister = std::function<std::vector<std::unique_ptr<PageDevice>>(int& current)>;
  void setPrinterLister(PrinterLister lister) { m_lister = std::move(lister); }
  PageDevice* device(int index) const;

  // PrintTarget
  void refreshPrinters() override;
  QStringList printerNames() override;
  int currentPrinter() override { return m_current; }
  QString deviceName() override;
  void makeCurrent(int index) override;
  bool printsToFile() override;
  void setOutputFile(const QString& path) override;
  void setOrientation(int code) override;
  int orientation() override;
  void setPaperSize(int code) override;
  int paperSize() override;
  QString paperName() override;
  QStringList fonts() override;
  void setFontName(const QString& name) override;
  QString fontName() override { return m_font.name; }
  void setFontSize(double points) override;
  double fontSize() override;
  void setBold(bool on) override { m_font.bold = on; }
  bool bold() override { return m_font.bold; }
  void setItalic(bool on) override { m_font.italic = on; }
  bool italic() override { return m_font.italic; }
  void setInkColor(int red, int green, int blue) override { setForeColor(Rgb(red, green, blue)); }
  double currentX() override { return m_x; }
  double currentY() override { return m_y; }
  void setCurrentX(double x) override { m_x = x; }
  void setCurrentY(double y) override { m_y = y; }
  void print(const QString& text) override;
  void endLine() override;
  double pageWidth() override;
  double pageHeight() override;
  int page() override { return m_page; }
  void newPage() override;
  void endDoc() override;
  bool failed() override { return m_failed; }
  QString takeNotice() override { return std::exchange(m_notice, QString()); }

  // Canvas (and the PrintTarget lines and boxes)
  void clear() override {}  // paper cannot be cleared
  void line(double x1, double y1, double x2, double y2) override;
  void box(double x1, double y1, double x2, double y2) override;
  void fillBox(double x1, double y1, double x2, double y2, Rgb c) override;
  void circle(double cx, double cy, double r, const Rgb* fill = nullptr) override;
  void pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill = nullptr) override;
  void text(double x, double y, const QString& s) override;
  double textWidth(const QString& s) override;
  double textHeight(const QString& s) override;
  double innerWidth() const override;
  double innerHeight() const override;

 private:
  // The painter of the open document, opening one when needed; null after
  // a failure.
  QPainter* painter();
  // The font in force, with its metrics, made once per font of a document:
  // making and measuring a font anew for each piece of text is most of the
  // time a report takes.
  struct MadeFont {
    FontSpec wanted;
    QFont font;
    QFontMetricsF metrics;
    double ascent;
    QHash<char16_t, double> advances;  // of single characters
    // A fixed-pitch face itself, for text set as its glyphs side by side
    // without shaping it again; invalid for other faces and where the face
    // lacks the style (Qt makes it up then).
    QRawFont raw;
    struct Glyph {
      quint32 index;  // 0: not in the face
      double advance;
    };
    QHash<char16_t, Glyph> glyphs;
  };
  const MadeFont::Glyph& glyph(MadeFont& f, QChar c);
  // The glyphs and positions of a run when every character is in the face.
  bool glyphRun(MadeFont& f, const QString& text, QGlyphRun& run);
  MadeFont& madeFont();
  QFont qfont() const;
  // Text printed at the print position goes into one run while it goes on
  // where the last piece ended in the same font and colour; the run is
  // drawn at once before anything else is drawn.
  void flushRun();
  QPageLayout currentLayout() const;
  // The painter's twips on the open page of `layout`, fitted to the printer.
  void placePage(QPaintDevice& dev, int orientation, int paperSize);
  void applyPen(QPainter& p) const;

  std::vector<std::unique_ptr<PageDevice>> m_devices;
  PrinterLister m_lister;
  int m_current = -1;
  QPainter m_painter;
  PageDevice* m_open = nullptr;  // the device of the open document
  bool m_failed = false;
  QString m_notice;
  int m_pendingOrientation = 0;  // applies at the next page
  double m_x = 0, m_y = 0;
  int m_page = 1;
  std::vector<MadeFont> m_fonts;
  size_t m_lastFont = 0;
  struct Run {
    QString text;
    double x = 0, y = 0, end = 0;
    size_t font = 0;
    Rgb color;
  } m_run;
};
