#include "reports/ui/printactions.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <map>
#include <optional>

#include "analysis/draw/analysisgraphs.h"
#include "analysis/ui/analysisviewwidgets.h"
#include "reports/draw/printerpage.h"
#include "reports/examreports.h"
#include "reports/matchprint.h"
#include "reports/printmenus.h"
#include "reports/ui/printerdialog.h"
#include "shell/shellbindings.h"
#ifdef VT_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

#ifdef VT_HAVE_CUPS
// Whether the CUPS queue of this name exists and takes jobs now. Qt's
// engine submits a job without looking, and a refused one leaves no trace
// in QPrinter's state.
bool cupsQueueAccepts(const QString& name) {
  // An instance ("queue/instance") is printed on its queue.
  const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
  if (!dest) return false;
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool ok = !accepting || qstrcmp(accepting, "false") != 0;
  cupsFreeDests(1, dest);
  return ok;
}

// Whether the CUPS queue of this name is stopped: it takes jobs and holds
// them until it is resumed.
bool cupsQueuePaused(const QString& name) {
  const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
  if (!dest) return false;
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const bool paused = state && qstrcmp(state, "5") == 0;  // IPP_PSTATE_STOPPED
  cupsFreeDests(1, dest);
  return paused;
}

// Whether the last request to CUPS of this thread, the job Qt's engine
// submitted as its document ended, succeeded.
bool cupsLastRequestSucceeded() {
  return cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

// The margins (inches) of the paper where the queue cannot print, as the
// queue states them; false when it states none.
bool cupsPrintableMargins(const QString& name, int paperSize, QMarginsF& margins) {
  const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
  if (!dest) return false;
  bool found = false;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    cups_size_t size;
    const char* media = paperSize == kPaperLegal ? "na_legal_8.5x14in" : "na_letter_8.5x11in";
    if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, media, CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
      constexpr double perInch = 2540.0;  // the sizes are in hundredths of a millimetre
      margins =
          QMarginsF(size.left / perInch, size.top / perInch, size.right / perInch, size.bottom / perInch);
      found = true;
    }
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return found;
}

// The queue's default paper and the margins of it where the queue cannot
// print (inches); false when it states none.
bool cupsDefaultPaper(const QString& name, QPageSize& paper, QMarginsF& margins) {
  const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
  if (!dest) return false;
  bool found = false;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    // The user's own default (lpoptions) first, then the queue's. (Asked
    // for its default size, CUPS answers Letter for a queue without the
    // option, whatever its paper.)
    const char* media = cupsGetOption("media", dest->num_options, dest->options);
    if (!media)
      if (ipp_attribute_t* queueDefault = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media"))
        media = ippGetString(queueDefault, 0, nullptr);
    // The size from the name itself ("iso_a4_210x297mm"), the margins from
    // the queue's entry of that size.
    const pwg_media_t* pwg = media ? pwgMediaForPWG(media) : nullptr;
    if (!pwg && media) pwg = pwgMediaForPPD(media);
    if (pwg && pwg->width > 0 && pwg->length > 0) {
      constexpr double perInch = 2540.0, perMillimetre = 100.0;  // hundredths of a millimetre
      paper = QPageSize(QSizeF(pwg->width / perMillimetre, pwg->length / perMillimetre),
                        QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
      cups_size_t size;
      if (cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest, info, pwg->width, pwg->length,
                                 CUPS_MEDIA_FLAGS_DEFAULT, &size))
        margins =
            QMarginsF(size.left / perInch, size.top / perInch, size.right / perInch, size.bottom / perInch);
      found = paper.isValid();
    }
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return found;
}
#endif

// A printer of the system, through Qt's print support.
class SystemPrinterDevice : public PageDevice {
 public:
  explicit SystemPrinterDevice(const QString& name) : PageDevice(name) {}
  QPagedPaintDevice* open(const QPageLayout& layout) override {
#ifdef VT_HAVE_CUPS
    if (!cupsQueueAccepts(name())) return nullptr;
#endif
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPrinterName(name());
    m_printer->setOutputFormat(QPrinter::NativeFormat);
    m_printer->setDocName(QStringLiteral("Vantorim"));
    if (!m_printer->isValid() || !m_printer->setPageLayout(layout)) return nullptr;
    return m_printer.get();
  }
  // The painter has ended, so the engine has handed the job over.
  bool close() override {
    bool ok = m_printer && m_printer->printerState() != QPrinter::Error;
#ifdef VT_HAVE_CUPS
    ok = ok && cupsLastRequestSucceeded();
#endif
    m_printer.reset();
#ifdef VT_HAVE_CUPS
    m_paused = ok && cupsQueuePaused(name());
#endif
    return ok;
  }
  QString closeNotice() override {
    if (!m_paused) return QString();
    return QStringLiteral(
               "The printer \"%1\" is paused. The report waits in its print queue and is printed "
               "when the printer is resumed.")
        .arg(name());
  }
  QPageSize ownPaper() override {
    return paper().own;
  }
  QMarginsF minimumMargins(int paperSize) override {
    if (paper().own.isValid()) return paper().margins;
    auto it = m_minimumMargins.find(paperSize);
    if (it == m_minimumMargins.end()) it = m_minimumMargins.emplace(paperSize, queryMargins(paperSize)).first;
    return it->second;
  }

 private:
  struct OwnPaper {
    QPageSize own;  // invalid when the queue prints on Letter or Legal
    QMarginsF margins;
  };
  // The queue's default paper, asked once.
  const OwnPaper& paper() {
    if (!m_paper) m_paper = queryPaper();
    return *m_paper;
  }
  OwnPaper queryPaper() const {
    OwnPaper p;
    QPageSize paper;
    QMarginsF margins;
#ifdef VT_HAVE_CUPS
    if (!cupsDefaultPaper(name(), paper, margins))
#endif
    {
      paper = QPrinterInfo::printerInfo(name()).defaultPageSize();
      if (paper.isValid()) {
        QPrinter probe(QPrinter::HighResolution);
        probe.setPrinterName(name());
        probe.setPageOrientation(QPageLayout::Portrait);
        probe.setPageSize(paper);
        QPageLayout l = probe.pageLayout();
        l.setUnits(QPageLayout::Inch);
        margins = l.minimumMargins();
      }
    }
    // A printer of Letter or Legal paper prints on the paper chosen.
    if (paper.isValid() && paper.id() != QPageSize::Letter && paper.id() != QPageSize::Legal) {
      p.own = paper;
      p.margins = margins;
    }
    return p;
  }

  QMarginsF queryMargins(int paperSize) const {
#ifdef VT_HAVE_CUPS
    QMarginsF margins;
    if (cupsPrintableMargins(name(), paperSize, margins)) return margins;
#endif
    QPrinter probe(QPrinter::HighResolution);
    probe.setPrinterName(name());
    if (!probe.isValid()) return {};
    probe.setPageOrientation(QPageLayout::Portrait);
    probe.setPageSize(QPageSize(paperSize == kPaperLegal ? QPageSize::Legal : QPageSize::Letter));
    QPageLayout l = probe.pageLayout();
    l.setUnits(QPageLayout::Inch);
    return l.minimumMargins();
  }

  std::unique_ptr<QPrinter> m_printer;
  bool m_paused = false;                      // the queue holds the document last closed
  std::map<int, QMarginsF> m_minimumMargins;  // by paper size
  std::optional<OwnPaper> m_paper;
};

// Owns the printer for the window's life.
class PrinterHolder : public QObject {
 public:
  PrinterHolder(QObject* parent, std::unique_ptr<PrinterPage> page)
      : QObject(parent), page(std::move(page)) {}
  std::unique_ptr<PrinterPage> page;
};

}  // namespace

std::vector<std::unique_ptr<PageDevice>> systemPrinters(int& current) {
  std::vector<std::unique_ptr<PageDevice>> devices;
  const QString defaultName = QPrinterInfo::defaultPrinterName();
  current = -1;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) {
    if (name == defaultName) current = int(devices.size());
    devices.push_back(std::make_unique<SystemPrinterDevice>(name));
  }
  if (current < 0) current = int(devices.size());
  devices.push_back(std::make_unique<PdfFileDevice>());
  return devices;
}

void installPrintActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  int current = 0;
  auto* holder =
      new PrinterHolder(shell.mainWindow(), std::make_unique<PrinterPage>(systemPrinters(current), current));
  holder->page->setPrinterLister(systemPrinters);
  // A printer given with the window's ports (tests) is kept.
  if (!ws.ports.printer) ws.ports.printer = holder->page.get();
  if (ws.ports.printer == holder->page.get())
    if (auto* analysis = shell.canvasArea()->findChild<AnalysisViewWidgets*>())
      analysis->graphs().setPrinterPage(holder->page.get());

  ws.hooks.ShowForm3 = [&ws, &shell] { return showPrinterDialog(ws, shell.mainWindow()); };
  ws.hooks.PrintMatchAnalysis = [&ws] { PrintMatchAnalysis(ws); };
  for (int i = 2; i <= 6; ++i)
    shell.bind(QStringLiteral("PrintReports_%1").arg(i), [&ws, i] { PrintReportsClick(ws, i); });
  shell.bindArray(QStringLiteral("PrintStatReports"), [&ws](int i) { PrintStatReportsClick(ws, i); });
}
