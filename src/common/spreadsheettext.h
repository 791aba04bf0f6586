#pragma once
// What a spreadsheet makes of a cell's text when it opens a CSV file.

#include <QByteArrayView>
#include <QStringView>

// Whether a spreadsheet opening a CSV file would read a cell holding `text`
// as a formula: it begins with "=", "@", a TAB or a CR, or with "+" or "-"
// followed by more than a number (a signed number stays a number).
bool readsAsFormula(QByteArrayView text);
bool readsAsFormula(QStringView text);
