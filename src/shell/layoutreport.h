#pragma once
// A report of what the program's windows show, for the display tests: with
// VANTORIM_LAYOUT_REPORT naming a file, the shell writes there, a moment
// after each change, the layout factor, the screen's available area and, of
// every control shown, its place and how wide its caption is in its font
// against the width it has for it. Written to a file of its own and renamed
// over the report, so a reader never sees half of one.

#include <QString>

class QWidget;

// The report as JSON text.
QString layoutReport(QWidget* mainWindow);
