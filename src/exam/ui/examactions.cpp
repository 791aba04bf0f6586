/*
 * Binds the exam menu items to their handlers on the shell's workspace: each named item runs one
 * exam function, and each indexed group hands its handler the position of the item chosen.
 */
#include "exam/ui/examactions.h"

#include "common/mailsettings.h"
#include "exam/datfiles.h"
#include "exam/options.h"
#include "exam/optionsblock.h"
#include "exam/optionsmenu.h"
#include "shell/shellbindings.h"

void installExamActions(ShellBindings& shell) {
  // Every handler holds this workspace by reference, so it must outlive the shell's bindings.
  ExamWorkspace& ws = shell.workspace();
  // Binds one item by its name, which is read as Latin-1 text.
  auto item = [&shell](const char* name, std::function<void()> handler) {
    shell.bind(QLatin1String(name), std::move(handler));
  };

  item("NewDAT", [&ws] { NewDAT(ws); });
  item("OpenDAT", [&ws] { OpenDAT(ws); });
  // Indexed groups: the shell passes the chosen item's index straight to the handler.
  shell.bindArray(QStringLiteral("SaveDATfile"), [&ws](int index) { SaveDATfile(ws, index); });
  shell.bindArray(QStringLiteral("MultChoiceType"), [&ws](int index) { MultChoiceType(ws, index); });

  item("AddFileSheets", [&ws] { AddFileSheets(ws); });
  item("AddSheet", [&ws] { AddSheet(ws); });
  item("DeleteSheet", [&ws] { DeleteSheet(ws); });

  item("ExamTitle", [&ws] { ExamTitle_Click(ws); });
  item("SetMapQuestions", [&ws] { SetMapQuestions_Click(ws); });
  shell.bindArray(QStringLiteral("MarkingMethod"), [&ws](int index) { MarkingMethod_Click(ws, index); });
  // Only the items that need no option table: the others belong to the grid
  // editor and stay out of the menu until it binds them.
  item("Weights_1", [&ws] { Weights_Click(ws, 1); });
  item("Alternates_1", [&ws] { Alternates_Click(ws, 1); });
  item("Mapping_1", [&ws] { Mapping_Click(ws, 1); });
  item("SectionCodes_1", [&ws] { SectionCodes_Click(ws, 1); });
  // Both SectionCodes items are bound here, while the other option groups get their items from
  // index 2 on from the grid editor's bindings.
  item("SectionCodes_2", [&ws] { SectionCodes_Click(ws, 2); });
  item("BonusQuestions_1", [&ws] { BonusQuestions_Click(ws, 1); });
  item("OpenOPT", [&ws] { OpenOPT(ws); });
  item("SaveOPTfile", [&ws] { SaveOPTfile(ws); });

  item("SendMail_3", [&ws] { SendMail3Click(ws); });
  item("SendMail_4", [&ws] { SendMail4Click(ws); });
  item("SendMail_5", [&ws] { SendMail5Click(ws); });
}
