#include "reports/gradefiles.h"

#include <QHash>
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

void appendLatin1(QByteArray& out, QStringView text) {
  for (QChar c : text) out.append(c.unicode() > 0xFF ? '?' : char(c.unicode()));
}

// As csvSafe: a quote would end the field early for every reader.
void appendCsvSafe(QByteArray& out, QStringView text) {
  for (QChar c : text) out.append(c == u'"' || c.unicode() > 0xFF ? '?' : char(c.unicode()));
}

// A grade file that could not be written whole: the old file stays.
// The system's reason, with the file and the folder, follows "Unexpected Save Error".
void saveFailed(ExamWorkspace& ws, const DurableFile& file) {
  const QString detail = file.failureDetail();
  ws.common.SaveCancelled = true;
  GeneralMessage(ws, detail.isEmpty() ? QStringLiteral("Unexpected Save Error")
                                      : QStringLiteral("Unexpected Save Error") + CrLf + CrLf + detail);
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
    saveFailed(ws, file);
    return;
  }
  const int n = analysedCount(ws);
  bool ok = true;
  if (webct) ok = writeLine(file, QStringLiteral("\"User Id\",\"WebCT DPC\""));
  PleaseWait(ws, QStringLiteral("DPC or WebCT Load File"), true, 0, n);
  // Each line is made in one buffer, straight from the marks list entry.
  const bool percentage = scoreType == GradePercentage;
  const auto& marks = ws.analysis.lists.MarksList;
  // The first class-list entry of each number, found once rather than by a
  // search of the list for every student.
  QHash<QString, int> firstEntry;
  if (webct) {
    const ClassList& list = ws.classList;
    const int count = std::min(list.ClassListCount, int(list.ClassListIds.size()) - 1);
    firstEntry.reserve(std::max(count, 0));
    // From the last entry back, so the first of equal numbers is what stays.
    for (int i = count; i >= 1; --i) firstEntry[list.ClassListIds[size_t(i)]] = i;
  }
  const QString none;
  QByteArray line;
  for (int k = 1; k <= n && ok; ++k) {
    const QString& entry = k < int(marks.size()) ? marks[size_t(k)] : none;
    // The entry's fields as GetFromStrings gives them: "id" columns 1-9,
    // "grade" 11-15, "score" from 16 up to the last four characters.
    const QStringView grade = QStringView(entry)
                                  .sliced(std::min<qsizetype>(10, entry.size()))
                                  .first(std::clamp<qsizetype>(entry.size() - 10, 0, 5));
    const QStringView score =
        entry.size() > 19 ? QStringView(entry).sliced(15, entry.size() - 19) : QStringView();
    QStringView value = percentage ? grade : score;
    while (!value.isEmpty() && value.front() == u' ') value = value.sliced(1);
    while (!value.isEmpty() && value.back() == u' ') value.chop(1);
    line.resize(0);
    if (webct) {
      const int at = firstEntry.value(col(entry, 1, 9), 0);
      const QString name = at > 0 && at < int(ws.classList.ClassListEmails.size())
                               ? UserNameOfAddress(ws.classList.ClassListEmails[size_t(at)])
                               : QString();
      // A bad one was named by the class-list check; it is never written.
      if (name.isEmpty() || IsBadUserName(name)) continue;
      line.append('"');
      appendCsvSafe(line, name);
      line.append("\",\"");
      appendCsvSafe(line, value);
      line.append("\"\r\n");
    } else {
      appendLatin1(line, col(entry, 1, 9));
      line.append('\t');
      appendLatin1(line, value);
      line.append("\r\n");
    }
    ok = file.write(line);
    if (ws.ports.progress) ws.ports.progress->setValue(k);
  }
  ok = ok && file.commit();
  PleaseWait(ws, QString(), false, 0, 0);
  if (!ok) {
    saveFailed(ws, file);
    return;
  }
  GeneralMessage(ws, cm.LastDpcPath + QStringLiteral(" completed with ") + QString::number(n) +
                         QStringLiteral(" students"));
}
