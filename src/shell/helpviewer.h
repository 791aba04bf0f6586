#pragma once
// The program's own read-only window for the manual, for a desktop with no
// browser set for HTML pages: the page as a QTextBrowser shows it, with its
// pictures, links between the manual's pages, Back and Forward. Links to
// other sites go to the desktop.

#include <QString>
#include <QWidget>

// Shows `path` in the manual window of `parent` (one window, reused: a second
// page replaces the first). Null when the file cannot be read.
QWidget* showHtmlWindow(const QString& path, QWidget* parent);
