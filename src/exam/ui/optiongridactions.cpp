/*
 * Connects the options grid editor to the shell: gives the workspace a clipboard port when it has
 * none, creates the grid's widgets and registers their sync with the shell, then binds the option
 * table items and the map clipboard commands to handlers on the workspace.
 */
#include "exam/ui/optiongridactions.h"

#include <QClipboard>
#include <QGuiApplication>

#include "exam/mapclipboard.h"
#include "exam/optionspreview.h"
#include "exam/optiontables.h"
#include "exam/ui/optiongridwidgets.h"
#include "shell/shellbindings.h"

namespace {

// The system clipboard as plain text. It lives as long as the window whose
// workspace points at it.
class QtClipboard : public QObject, public Clipboard {
 public:
  using QObject::QObject;
  // Each call goes straight to the application clipboard; nothing is held here.
  QString text() override { return QGuiApplication::clipboard()->text(); }
  void setText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
  void clear() override { QGuiApplication::clipboard()->clear(); }
};

}  // namespace

void installOptionGridActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  // A port already set is kept; the new one is parented to the main window, which deletes it.
  if (!ws.ports.clipboard) ws.ports.clipboard = new QtClipboard(shell.mainWindow());

  auto* widgets = new OptionGridWidgets(shell);
  // The sync holds the raw pointer, so it is valid only while the canvas that owns the widgets
  // lives.
  shell.addSync([widgets] { widgets->sync(); });

  // By full name: the items with index 1 of these groups are bound elsewhere.
  shell.bind(QStringLiteral("Weights_2"), [&ws] { Weights2_Click(ws); });
  shell.bind(QStringLiteral("Alternates_2"), [&ws] { Alternates2_Click(ws); });
  // Mapping_2 to Mapping_5; index is captured by value so each handler keeps its own number.
  for (int index = 2; index <= 5; ++index)
    shell.bind(QStringLiteral("Mapping_%1").arg(index), [&ws, index] { MappingTable_Click(ws, index); });
  shell.bind(QStringLiteral("BonusQuestions_2"), [&ws] { BonusQuestions2_Click(ws); });
  shell.bind(QStringLiteral("DisplayOptions"), [&ws] { DisplayOptions_Click(ws); });

  shell.bindArray(QStringLiteral("mnuCopyPCode"), [&ws](int k) { mnuCopyPCode_Click(ws, k); });
  shell.bindArray(QStringLiteral("mnuPasteQCode"), [&ws](int k) { mnuPasteQCode_Click(ws, k); });
  shell.bindArray(QStringLiteral("mnuPasteCCode"), [&ws](int k) { mnuPasteCCode_Click(ws, k); });
  shell.bindArray(QStringLiteral("mnuClearQuestionMappings"),
                  [&ws](int k) { mnuClearQuestionMappings_Click(ws, k); });
  shell.bindArray(QStringLiteral("mnuClearChoiceMappings"),
                  [&ws](int k) { mnuClearChoiceMappings_Click(ws, k); });
}
