#include "reports/ui/printactions.h"

#include "analysis/draw/analysisgraphs.h"
#include "analysis/ui/analysisviewwidgets.h"
#include "shell/mainshell.h"
#include "reports/draw/printerpage.h"
#include "reports/examreports.h"
#include "reports/printmenus.h"
#include "reports/ui/printerdialog.h"
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// A printer of the system, through Qt's print support.
class SystemPrinterDevice : public PageDevice {
 public:
  explicit SystemPrinterDevice(const QString& name) : PageDevice(name) {}
  QPagedPaintDevice* open(const QPageLayout& layout) override {
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPrinterName(name());
    m_printer->setOutputFormat(QPrinter::NativeFormat);
    m_printer->setDocName(QStringLiteral("Vantorim"));
    if (!m_printer->isValid() || !m_printer->setPageLayout(layout)) return nullptr;
    return m_printer.get();
  }
  bool close() override {
    const bool ok = m_printer && m_printer->printerState() != QPrinter::Error;
    m_printer.reset();
    return ok;
  }

 private:
  std::unique_ptr<QPrinter> m_printer;
};

// Owns the printer for the window's life.
class PrinterHolder : public QObject {
 public:
  PrinterHolder(QObject* parent, std::unique_ptr<PrinterPage> page) : QObject(parent), page(std::move(page)) {}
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

void installPrintActions(MainShell& shell) {
  ExamWorkspace& ws = shell.workspace();
  int current = 0;
  auto* holder = new PrinterHolder(&shell, std::make_unique<PrinterPage>(systemPrinters(current), current));
  // A printer given with the window's ports (tests) is kept.
  if (!ws.ports.printer) ws.ports.printer = holder->page.get();
  if (ws.ports.printer == holder->page.get())
    if (auto* analysis = shell.canvasArea()->findChild<AnalysisViewWidgets*>())
      analysis->graphs().setPrinterPage(holder->page.get());

  ws.hooks.ShowForm3 = [&ws, &shell] { showPrinterDialog(ws, &shell); };
  for (int i = 2; i <= 6; ++i)
    shell.bind(QStringLiteral("PrintReports_%1").arg(i), [&ws, i] { PrintReportsClick(ws, i); });
  shell.bindArray(QStringLiteral("PrintStatReports"), [&ws](int i) { PrintStatReportsClick(ws, i); });
}
