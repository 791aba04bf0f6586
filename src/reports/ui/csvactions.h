#pragma once
// The CSV exports and import of the File and Tools menus, the CSV import
// dialog, and the mapped exam papers.

class ShellBindings;

void installCsvActions(ShellBindings& shell);
