/*
 * Registers the CSV export, import and exam-file commands with the shell by name, and points the
 * ShowForm6 hook at the CSV import dialog. Every lambda captures the workspace or shell by
 * reference, so both must outlive these bindings.
 */
#include "reports/ui/csvactions.h"

#include "reports/csvexport.h"
#include "reports/mappedexams.h"
#include "reports/ui/csvimportdialog.h"
#include "shell/shellbindings.h"

void installCsvActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  shell.bindArray(QStringLiteral("CSVexportimport"), [&ws](int i) { CSVexportimport(ws, i); });
  shell.bind(QStringLiteral("SaveCSVGIA"), [&ws] { SaveCSVGIA(ws); });
  shell.bind(QStringLiteral("SaveCSVexam"), [&ws] { SaveCSVexam(ws); });
  shell.bind(QStringLiteral("SaveCSVsurvey"), [&ws] { SaveCSVsurvey(ws); });
  shell.bind(QStringLiteral("CreateExamFiles"), [&ws] { CreateExamFiles(ws); });
  ws.hooks.ShowForm6 = [&shell](std::function<void()> closed) {
    showCsvImportDialog(shell, std::move(closed));
  };
}
