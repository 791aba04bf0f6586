/*
 * Closes the frame that the match analysis and the surveys share, and lets the user set the Z
 * limit, which is parsed, checked and shown in its menu caption.
 */
#include "analysis/matchservices.h"

#include <cmath>

#include "common/messages.h"
#include "common/textutil.h"

void Command4Click(ExamWorkspace& ws) {
  ws.analysis.Frame6.visible = false;
  ws.analysis.Grid3.visible = false;
}

void SetMatchRatioClick(ExamWorkspace& ws) {
  Command4Click(ws);
  callHook(ws.hooks.syncWidgets);
  // Without a prompter, the frame is still closed but nothing is asked.
  if (!ws.ports.prompter) return;
  const QString answer =
      ws.ports.prompter->inputBox(QStringLiteral("Please specify the Z Limit for Cheating Analysis"),
                                  ws.common.AppTitle, QString::number(double(ws.options.ZLimit), 'g', 7));
  if (answer.isEmpty()) return;
  const float v = float(entryVal(answer));
  // A number past the single-precision range ("1e39") would become infinity.
  if (!std::isfinite(v) || v < 4.1f) {
    GeneralMessage(ws, QStringLiteral("Z value is constrained to 4.1 and above"));
    return;
  }
  ws.options.ZLimit = v;
  ws.menus[QStringLiteral("SetMatchRatio")].caption =
      QStringLiteral("Z Limit for Cheating = ") + formatPattern(v, QStringLiteral("#.##"));
}
