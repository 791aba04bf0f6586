/*
 * Dispatches the File > Print items by index to their reports, running each item's checks first.
 * Every branch returns as soon as a check fails or the user declines, so a report starts only
 * after all of its own checks pass. The checks read shared workspace state: the main view number,
 * the work file path, the option format and the analysis frame's caption and list.
 */
#include "reports/printmenus.h"

#include "common/messages.h"
#include "exam/optionsmenu.h"
#include "mainwindow/views.h"
#include "reports/optionreports.h"
#include "reports/studentanswers.h"

namespace {

void showAnalysis(ExamWorkspace& ws) {
  // Calls views only when view 1 is not already the current view.
  if (ws.main.view != 1) views(ws, 1);
}

bool frameHolds(const ExamWorkspace& ws, const QString& kind) {
  // Both conditions must hold, so a matching caption over an empty List5 gives false. Only the
  // caption's first five characters are compared, so a kind of any other length never matches.
  return ws.analysis.Label11.caption.left(5) == kind && ws.analysis.List5.count() > 0;
}

}  // namespace

void PrintReportsClick(ExamWorkspace& ws, int index) {
  if (index < 2 || index > 6) return;
  if (isTITLEempty(ws)) return;
  switch (index) {
    case 2:
      if (PrintWarning(ws) != vbOK) return;
      showAnalysis(ws);
      PrintPostIt(ws);
      return;
    case 3:
      PrintOptions(ws);
      return;
    case 4: {
      if (ws.current.WorkFilePath.isEmpty()) {
        GeneralMessage(ws, QStringLiteral("DAT file must be Open for this function"));
        return;
      }
      // Reset first so that a Yes from an earlier run does not make this run print a single
      // student.
      ws.common.PrintCurrentOnly = false;
      // The question is asked only from view 0, and with no prompter the answer counts as Cancel.
      // Yes prints the shown sheet without the warning or the view switch, No falls through to all
      // students, and any other answer stops.
      if (ws.main.view == 0) {
        ws.common.MsgStyle = vbYesNoCancel + vbQuestion;
        const int answer = ws.ports.prompter
                               ? ws.ports.prompter->msgBox(QStringLiteral("Print Current Student Only"),
                                                           vbYesNoCancel + vbQuestion, ws.common.AppTitle)
                               : vbCancel;
        if (answer == vbYes) {
          ws.common.PrintCurrentOnly = true;
          PrintAnswers(ws);
          return;
        }
        if (answer != vbNo) return;
      }
      if (PrintWarning(ws) != vbOK) return;
      showAnalysis(ws);
      PrintAnswers(ws);
      return;
    }
    case 5:
      if (!frameHolds(ws, QStringLiteral("Match"))) {
        GeneralMessage(ws, QStringLiteral("Match Analysis is empty .. nothing to Print?"));
        return;
      }
      if (PrintWarning(ws) != vbOK) return;
      callHook(ws.hooks.PrintMatchAnalysis);
      return;
    case 6:
      if (!ws.options.standard()) {
        GeneralMessage(ws, QStringLiteral("Not Available for Extended Multiple Responses"));
        return;
      }
      if (!frameHolds(ws, QStringLiteral("Quick"))) {
        GeneralMessage(ws, QStringLiteral("Quick Survey Analysis is empty .. nothing to Print?"));
        return;
      }
      if (PrintWarning(ws) != vbOK) return;
      PrintSurveyAnalysis(ws);
      return;
  }
}
