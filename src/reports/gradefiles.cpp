#include "reports/gradefiles.h"

#include <algorithm>

#include "analysis/analysislists.h"
#include "common/durablefile.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/classlist.h"
#include "exam/datloader.h"

namespace {

int analysedCount(const ExamWorkspace& ws) {
  return std::clamp(int(roundHalfEven(ws.analysis.stats.StatValues[8]).value_or(0)), 0, kMaxSheets);
}

bool writeLine(DurableFile& file, const QString& text) {
  return file.writeLine(text.toLatin1());
}

// A grade file that could not be written whole: the old file stays.
void saveFailed(ExamWorkspace& ws) {
  ws.common.SaveCancelled = true;
  GeneralMessage(ws, QStringLiteral("Unexpected Save Error"));
}

}  // namespace

QString classListUserName(const ClassList& list, const QString& id) {
  const int count = std::min(list.ClassListCount, int(list.ClassListIds.size()) - 1);
  for (int i = 1; i <= count; ++i) {
    if (list.ClassListIds[size_t(i)] != id) continue;
    return UserNameOfAddress(list.ClassListEmails[size_t(i)]);
  }
  return QString();
}

void SaveDPCfile(ExamWorkspace& ws, int scoreType, int formatType) {
  if ((scoreType != GradePercentage && scoreType != GradeRawScore) ||
      (formatType != GradeFileDpc && formatType != GradeFileWebCT))
    return;
  if (isDATempty(ws)) return;
  if (PrintWarning(ws) == vbCancel) return;
  CommonState& cm = ws.common;
  cm.SaveCancelled = false;

  const bool webct = formatType == GradeFileWebCT;
  if (webct && !AuthorityFileCheck(ws, true)) {
    GeneralMessage(ws, QStringLiteral("DPC Cancelled..Bad or Missing Student Usernames"));
    return;
  }
  const QString quote = webct ? QStringLiteral("\"") : QString();
  const QString separator = webct ? QStringLiteral(",") : QStringLiteral("\t");

  FileDialogRequest req;
  req.startFolder = CurrentDirectory();
  req.initialName = webct ? QStringLiteral("*.csv") : QStringLiteral("*.dpc");
  req.filter = webct ? QStringLiteral("(*.csv)|*.csv|(*.*)|*.*") : QStringLiteral("(*.dpc)|*.dpc|(*.*)|*.*");
  req.overwritePrompt = true;
  const std::optional<QString> chosen = ws.ports.prompter ? ws.ports.prompter->saveFile(req) : std::nullopt;
  if (!chosen || isUNCpath(ws, *chosen)) {
    cm.SaveCancelled = true;
    return;
  }

  // The marks list must be current before it is counted and read.
  if (ws.main.view != 1) callHook(ws.hooks.views, 1);

  cm.LastDpcPath = *chosen;
  // The old file stays whole until every line of the new one is written.
  DurableFile file(*chosen);
  if (!file.open()) {
    saveFailed(ws);
    return;
  }
  const int n = analysedCount(ws);
  bool ok = true;
  if (webct) ok = writeLine(file, QStringLiteral("\"User Id\",\"WebCT DPC\""));
  PleaseWait(ws, QStringLiteral("DPC or WebCT Load File"), true, 0, n);
  const QString field = scoreType == GradePercentage ? QStringLiteral("grade") : QStringLiteral("score");
  for (int k = 1; k <= n && ok; ++k) {
    QString name = GetFromStrings(ws, k, QStringLiteral("id"));
    if (webct) {
      name = classListUserName(ws.classList, name);
      // A bad one was named by the class-list check; it is never written.
      if (name.isEmpty() || IsBadUserName(name)) continue;
    }
    QString value = trimBlanks(GetFromStrings(ws, k, field));
    if (webct) {
      name = csvSafe(name);
      value = csvSafe(value);
    }
    ok = writeLine(file, quote + name + quote + separator + quote + value + quote);
    if (ws.ports.progress) ws.ports.progress->setValue(k);
  }
  ok = ok && file.commit();
  PleaseWait(ws, QString(), false, 0, 0);
  if (!ok) {
    saveFailed(ws);
    return;
  }
  GeneralMessage(ws, cm.LastDpcPath + QStringLiteral(" completed with ") + QString::number(n) +
                         QStringLiteral(" students"));
}
