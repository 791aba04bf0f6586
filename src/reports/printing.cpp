/*
 * Provides the helpers that every printed report shares: placing text at character columns on a
 * page written like a line printer, the page head, the choice of printer and Courier font, the
 * frame of one print job, and a printer that records its output as text. A report calls
 * PrintJob::begin, which runs PrinterDialogue (the Form3 dialog through the hook, then the Courier
 * 10 check). The report then lays out its lines with printAt and printPageHead. The job's finish,
 * or its destructor, ends the document and reports a failure or the printer's notice.
 * RecordingPrintTarget keeps each printed item with its page and position, so pageText can rebuild
 * a page as rows of characters.
 */
#include "reports/printing.h"

#include <QFileInfo>
#include <cmath>

#include "common/currentfolder.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "common/workspace.h"

// --- Page conventions ------------------------------------------------------

int printRound(double v) {
  // Under the default mode a half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);  // the default rounding mode goes half to even
  // NaN and infinities give 0, and values beyond ±1e9 are clamped, so the int conversion below
  // never overflows; 1e12 gives 1000000000.
  if (!std::isfinite(r)) return 0;
  if (r > 1e9) return 1000000000;
  if (r < -1e9) return -1000000000;
  return int(r);
}

QString printNumberText(double n) {
  return signedForm(n) + QLatin1Char(' ');
}

void printTab(PrintTarget& p, int column, int charWidth) {
  if (column < 1) column = 1;
  // With charWidth 120, column 5 gives x = 480. If the print position is already at 560, which is
  // past 540, the text goes to x = 480 on the next line.
  const double x = double(column - 1) * charWidth;
  // Half a character of slack: a text that ends exactly on the column
  // leaves the print position there, give or take the font's rounding.
  if (p.currentX() > x + charWidth / 2.0) p.endLine();
  p.setCurrentX(x);
}

void printAt(PrintTarget& p, int column, const QString& text, int charWidth) {
  printTab(p, column, charWidth);
  p.print(text);
}

void printAt(ExamWorkspace& ws, PrintTarget& p, int column, const QString& text) {
  printAt(p, column, text, ws.common.PrintCharWidth);
}

int centredColumn(double centreColumn, int length) {
  // A centre of 50 and a title of 21 characters give 39.5, which rounds to 40; a title of 100
  // characters gives 0, which is raised to 1.
  return std::max(1, printRound(centreColumn - length / 2.0));
}

PageHead portraitHead(const ExamWorkspace& ws, const QString& suffix, int dateColumn) {
  PageHead h;
  h.dateColumn = dateColumn;
  h.pageColumn = ws.common.PrintLineChars - 2;
  h.title = ws.options.ExamTitleText + suffix;
  h.centreColumn = ws.common.PrintCentreCol;
  return h;
}

void printPageHead(ExamWorkspace& ws, PrintTarget& p, const PageHead& head) {
  const int cw = ws.common.PrintCharWidth;
  p.setBold(head.dateBold);
  if (head.leadingEmptyLine) p.endLine();
  printAt(p, head.dateColumn, MyDate(ws), cw);
  // The page number goes through printNumberText, so page 3 prints as " 3 ".
  printAt(p, head.pageColumn, printNumberText(p.page()), cw);
  p.endLine();
  p.setBold(true);
  printAt(p, centredColumn(head.centreColumn, int(head.title.size())), head.title, cw);
  p.endLine();
  if (!head.boldAfterTitle) p.setBold(false);
  for (int i = 0; i < head.emptyLinesAfter; ++i) p.endLine();
}

// --- Printer selection -------------------------------------------------

QString PrinterFontCheck(PrintTarget& p) {
  const QStringList list = p.fonts();
  int courier = -1, courierNew = -1;
  for (int i = 0; i < list.size(); ++i) {
    // Names are compared without regard to case; if a name is listed twice, the later entry wins.
    const QString up = list[i].toUpper();
    if (up == QLatin1String("COURIER")) courier = i;
    if (up == QLatin1String("COURIER NEW")) courierNew = i;
  }
  auto takesTen = [&p, &list](int i) {
    p.setFontName(list[i]);
    p.setFontSize(10);
    // The size is read back, because a printer may refuse 10 point for this font.
    return printRound(p.fontSize()) == 10;
  };
  // Courier is tried before Courier New; each try leaves its font set on the printer.
  if (courier >= 0 && takesTen(courier)) return list[courier];
  if (courierNew >= 0 && takesTen(courierNew)) return list[courierNew];
  return QString();
}

bool PrinterDialogue(ExamWorkspace& ws) {
  const bool chosen = ws.hooks.ShowForm3 && ws.hooks.ShowForm3();
  PrintTarget* p = ws.ports.printer;
  if (!chosen || !p) return false;
  const QString font = PrinterFontCheck(*p);
  const QString noCourier = QStringLiteral("Error.. Printer must support Courier 10 point in Portrait");
  if (font.isEmpty()) {
    GeneralMessage(ws, noCourier);
    return false;
  }
  p->setFontName(font);
  p->setFontSize(10);
  p->setInkColor(0, 0, 0);
  // The size is checked again once the font is set by its listed name; failing this gives the same
  // message as a missing font.
  if (printRound(p->fontSize()) != 10) {
    GeneralMessage(ws, noCourier);
    return false;
  }
  // Legal paper gives 162 wide characters; every other paper size gives 125.
  ws.common.PrintWideChars = p->paperSize() == kPaperLegal ? 162 : 125;
  return true;
}

namespace {

// The dialog's own boxes: OK only, no icon.
void dialogBox(ExamWorkspace& ws, const QString& text) {
  if (ws.ports.prompter) ws.ports.prompter->msgBox(text, vbOKOnly, ws.common.AppTitle);
}

}  // namespace

void Form3Activate(ExamWorkspace& ws, PrinterDialogForm& f) {
  f.chosen = false;
  f.DefaultPrinterIndex = -1;
  f.Combo1List.clear();
  f.PaperNames.clear();
  PrintTarget* p = ws.ports.printer;
  if (p) p->refreshPrinters();
  const QStringList names = p ? p->printerNames() : QStringList();
  if (names.isEmpty()) {
    f.chosen = false;
    dialogBox(ws, QStringLiteral("Printer Problems...check your printer list"));
    f.closed = true;
    return;
  }
  const QString current = p->deviceName();
  if (!current.isEmpty()) f.Combo1Text = current;
  for (int i = 0; i < names.size(); ++i) {
    // Each printer is made current in turn to read its name and paper, which leaves the last
    // listed printer current.
    p->makeCurrent(i);
    const QString name = p->deviceName();
    f.Combo1List << name;
    f.PaperNames << p->paperName();
    if (name == current) f.DefaultPrinterIndex = i;
  }
  // Makes the printer that was current at the start current again; if its name was not found, the
  // last listed printer stays current.
  if (f.DefaultPrinterIndex != -1) p->makeCurrent(f.DefaultPrinterIndex);
}

void Form3Command1Click(ExamWorkspace& ws, PrinterDialogForm& f, int index) {
  PrintTarget* p = ws.ports.printer;
  if (index != 0 || f.DefaultPrinterIndex == -1 || !p) {
    f.closed = true;
    return;
  }
  const QStringList names = p->printerNames();
  bool found = false;
  // Finds the printer named in the combo text. When none matches, the last printer stays current
  // and the orientation and paper are not set.
  for (int i = 0; i < names.size() && !found; ++i) {
    p->makeCurrent(i);
    found = p->deviceName() == f.Combo1Text;
  }
  if (found) {
    const int orientation = f.Option1 == 0 ? kPortrait : kLandscape;
    const int paper = f.Option2 == 0 ? kPaperLetter : kPaperLegal;
    p->setOrientation(orientation);
    p->setPaperSize(paper);
    // The settings are read back, because a driver may not accept the requested code.
    if (p->orientation() != orientation || p->paperSize() != paper) {
      dialogBox(ws,
                QStringLiteral(
                    "Fatal System Error..Printer Driver Codes for Paper Size or Orientation Not Supported?"));
      f.closed = true;
      return;
    }
  }
  if (p->printsToFile()) {
    FileDialogRequest req;
    req.title = QStringLiteral("Print to PDF File");
    req.startFolder = CurrentDirectory();
    req.filter = QStringLiteral("(*.pdf)|*.pdf|(*.*)|*.*");
    req.initialName = QStringLiteral("Vantorim.pdf");
    const std::optional<QString> path = ws.ports.prompter ? ws.ports.prompter->saveFile(req) : std::nullopt;
    if (!path || isUNCpath(ws, *path)) {
      f.closed = true;
      return;
    }
    p->setOutputFile(inCurrentFolder(*path));
  }
  f.chosen = true;
  f.closed = true;
}

// --- The frame of a print job ------------------------------------------

PrintJob::PrintJob(ExamWorkspace& ws) : m_ws(ws) {}

// finish runs first, so the document is ended before bold is turned off and the progress frame is
// hidden.
PrintJob::~PrintJob() {
  finish();
  if (m_page) m_page->setBold(false);
  if (m_started) PleaseWait(m_ws, QString(), false, 0, 0);
}

bool PrintJob::begin(int orientation, int maximum) {
  if (!PrinterDialogue(m_ws)) return false;
  m_page = m_ws.ports.printer;
  m_page->setOrientation(orientation);
  PleaseWait(m_ws, QStringLiteral("Printing"), true, 0, maximum);
  m_started = true;
  return true;
}

bool PrintJob::ok() {
  return m_page && !m_failed && !m_page->failed();
}

void PrintJob::progress(int value) {
  if (m_ws.ports.progress) m_ws.ports.progress->setValue(value);
}

void PrintJob::finish() {
  // m_finished makes a second call do nothing, so an explicit finish followed by the destructor
  // ends the document only once.
  if (!m_page || m_finished) return;
  m_finished = true;
  if (m_failed || m_page->failed()) {
    GeneralMessage(m_ws, kPrintErrorMessage);
    // Even after a failure, endDoc still sends the pages printed so far.
    m_page->endDoc();
    return;
  }
  m_page->endDoc();
  if (m_page->failed()) {
    GeneralMessage(m_ws, kPrintErrorMessage);
    return;
  }
  // The printer's notice is shown only after a document that ended without failure.
  const QString notice = m_page->takeNotice();
  if (!notice.isEmpty()) GeneralMessage(m_ws, notice);
}

// --- A printer that records -------------------------------------------

RecordingPrintTarget::RecordingPrintTarget() = default;

QStringList RecordingPrintTarget::printerNames() {
  // An empty list is what Form3Activate treats as the printer problem.
  return failListing ? QStringList() : printers;
}

void RecordingPrintTarget::makeCurrent(int index) {
  if (index >= 0 && index < printers.size()) m_current = index;
}

void RecordingPrintTarget::setOrientation(int code) {
  if (failSettings) return;
  m_orientation[m_current] = code;
}

void RecordingPrintTarget::setPaperSize(int code) {
  if (!failSettings) m_paper[m_current] = code;
}

void RecordingPrintTarget::setFontSize(double points) {
  // A font listed in fixedSizes ignores the requested size, so PrinterFontCheck sees a size other
  // than 10 for it.
  auto it = fixedSizes.find(m_font);
  m_size = it == fixedSizes.end() ? points : it->second;
}

void RecordingPrintTarget::openDocument() {
  // The first output of a document clears the failure mark, the page count and the recorded items.
  if (m_open) return;
  m_open = true;
  m_failed = false;
  m_page = 1;
  items.clear();
  lines.clear();
  pageOrientations = {orientation()};
}

void RecordingPrintTarget::print(const QString& text) {
  openDocument();
  if (m_failed) return;
  // m_prints is never reset, so the limit counts prints across every document of this object.
  if (failAfterPrints >= 0 && m_prints >= failAfterPrints) {
    m_failed = true;
    return;
  }
  ++m_prints;
  items.push_back({m_page, m_x, m_y, text, m_bold, m_italic, m_font, m_size});
  m_x += textWidth(text);
}

void RecordingPrintTarget::endLine() {
  m_x = 0;
  m_y += lineHeight;
}

void RecordingPrintTarget::newPage() {
  openDocument();
  if (m_failed) return;
  ++m_page;
  pageOrientations.push_back(orientation());
  m_x = m_y = 0;
}

void RecordingPrintTarget::endDoc() {
  if (m_open) ++endDocs;
  // A notice is kept only for a document that was open and did not fail.
  m_notice = m_open && !m_failed ? notice : QString();
  m_open = false;
  m_x = m_y = 0;
}

QStringList RecordingPrintTarget::pageText(int page) const {
  QStringList rows;
  for (const Item& it : items) {
    if (it.page != page) continue;
    // An item at x = 480, y = 398 with line height 199 lands in row 2, column 4.
    const int row = printRound(it.y / lineHeight);
    const int column = printRound(it.x / 120.0);
    while (rows.size() <= row) rows << QString();
    QString& r = rows[row];
    // The row is padded with blanks and then overwritten, so a later item replaces an earlier one
    // in the same cells.
    if (r.size() < column + it.text.size())
      r = r.leftJustified(column + int(it.text.size()), QLatin1Char(' '));
    r.replace(column, it.text.size(), it.text);
  }
  return rows;
}

std::vector<RecordingPrintTarget::Item> RecordingPrintTarget::find(const QString& needle) const {
  std::vector<Item> out;
  for (const Item& it : items)
    if (it.text.contains(needle)) out.push_back(it);
  return out;
}
