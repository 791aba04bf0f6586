#include "analysis/ui/analysisactions.h"

#include <QPointer>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "analysis/draw/analysisgraphs.h"
#include "analysis/matchservices.h"
#include "analysis/ui/analysisviewwidgets.h"
#include "shell/shellbindings.h"

void installAnalysisActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  // The canvas owns the controls; the syncs and hooks go before it does.
  QPointer<AnalysisViewWidgets> widgets = new AnalysisViewWidgets(shell);
  widgets->graphs().installHooks();
  shell.addSync([widgets] {
    if (widgets) widgets->sync();
  });

  // The pass draws at once, also inside a window layout: its controls must
  // stand in their new places before it does.
  auto pass = ws.hooks.DisplayExamStats;
  ws.hooks.DisplayExamStats = [&ws, widgets, pass] {
    if (widgets) widgets->place();
    if (pass)
      pass();
    else
      DisplayExamStats(ws);
  };
  if (!ws.hooks.HideFrame6) ws.hooks.HideFrame6 = [&ws] { ws.analysis.Frame6.visible = false; };

  shell.bind(QStringLiteral("SetCutPoint"), [&ws] { SetCutPointClick(ws); });
  shell.bind(QStringLiteral("SetMatchRatio"), [&ws] { SetMatchRatioClick(ws); });
}
