#pragma once
// The printer of the main window and the File > Print menu: the system's
// printers and "PDF file" behind one PrinterPage (also the page the
// analysis graphs draw on while a report prints), the printer dialog as
// the workspace's ShowForm3, and the items of PrintReports (2 to 6) and
// PrintStatReports (1 to 4).

#include <memory>
#include <vector>

class ShellBindings;
class PageDevice;

// The installed printers in the system's order,
// then "PDF file"; `current` gets the position of the system's default
// printer, or of "PDF file" when there is none.
std::vector<std::unique_ptr<PageDevice>> systemPrinters(int& current);

void installPrintActions(ShellBindings& shell);
