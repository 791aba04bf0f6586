#include "reports/csvexport.h"

#include <algorithm>
#include <optional>

#include "common/durablefile.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "reports/csvimport.h"

namespace {

const QString kCsvFilter = QStringLiteral("(*.csv)|*.csv|(*.*)|*.*");

// The save dialog of every CSV export; nothing when it was cancelled, the
// name is empty or the path is refused.
std::optional<QString> chooseCsvFile(ExamWorkspace& ws) {
  if (!ws.ports.prompter) return std::nullopt;
  FileDialogRequest req;
  req.startFolder = CurrentDirectory();
  req.initialName = QStringLiteral("*.csv");
  req.filter = kCsvFilter;
  req.overwritePrompt = true;
  const auto chosen = ws.ports.prompter->saveFile(req);
  if (!chosen || chosen->isEmpty() || isUNCpath(ws, *chosen)) return std::nullopt;
  return *chosen;
}

void busyCursor(ExamWorkspace& ws, bool on) {
  if (ws.ports.progress) ws.ports.progress->setBusyCursor(on);
}

int plainBox(ExamWorkspace& ws, const QString& text, int style) {
  if (!ws.ports.prompter) return (style & 7) == vbOKOnly ? vbOK : vbCancel;
  return ws.ports.prompter->msgBox(text, style, ws.common.AppTitle);
}

bool writeLine(DurableFile& file, const QString& text) {
  return file.writeLine(text.toLatin1());
}

// An export that could not be written whole: the old file stays.
void saveFailed(ExamWorkspace& ws) {
  GeneralMessage(ws, QStringLiteral("Unexpected Save Error"));
}

// A quote inside a field would end it early for every reader: it is written
// as the unreadable-mark character instead.
QString quoted(const QString& s) {
  return u'"' + csvSafe(s) + u'"';
}

// The key line when the file has no key: the blank sheet with the key's
// student number, codes 000 and sheet digit 1.
QString placeholderKey(const ExamWorkspace& ws) {
  QString rec = ws.current.BlankSheetTemplate;
  setCol(rec, 1, kKeyStudentNumber);
  setCol(rec, 11, QStringLiteral("000"));
  setCol(rec, 15, QStringLiteral("000"));
  setCol(rec, 19, QStringLiteral("1"));
  return rec;
}

void exportSheets(ExamWorkspace& ws, bool flaggedOnly) {
  if (ws.current.WorkFilePath.isEmpty()) {
    GeneralMessage(ws, QStringLiteral("DAT file must be Open for this function"));
    return;
  }
  if (plainBox(ws, QStringLiteral("Note: a CSV export cannot include mapping or other custom Vantor options"),
               vbOKCancel) == vbCancel)
    return;
  UnLoadSheet(ws);
  const auto chosen = chooseCsvFile(ws);
  if (!chosen) return;

  busyCursor(ws, true);
  DurableFile file(*chosen);
  bool ok = file.open();
  ok = ok && writeLine(file, SheetCsvHeader(ws));
  const QString& key = ws.keys.AnswerKeys[1];
  ok = ok && writeLine(file, FormExportCSV(ws, key.isEmpty() ? placeholderKey(ws) : key));
  int written = 0;
  const SheetTable& t = ws.sheets;
  for (int p = 0; ok && p < t.SheetCount; ++p) {
    if (flaggedOnly && t.SheetFlags[size_t(p)] != 1) continue;
    QString rec;
    ok = ws.workFile.readRecord(t.SheetOrder[size_t(p)], rec) && writeLine(file, FormExportCSV(ws, rec));
    if (ok) ++written;
  }
  ok = ok && file.commit();
  busyCursor(ws, false);
  if (!ok) {
    saveFailed(ws);
    return;
  }
  plainBox(ws,
           QStringLiteral("Answer Key and ") + formatPattern(written, QStringLiteral("###0")) +
               QStringLiteral(" student sheets written to CSV export file") + CrLf + *chosen,
           vbOKOnly);
}

// Writes rows 1..n of a correlation grid, columns 1..n, as the file `path`.
// False when a cell lies outside the grid or the file cannot be written.
bool writeCorrelations(ExamWorkspace& ws, const GridModel& grid, int n, const QString& path) {
  ws.common.LastCsvPath = path;
  DurableFile file(path);
  bool ok = file.open() && grid.rows > n && grid.cols > n;
  PleaseWait(ws, QStringLiteral("CSV File"), true, 0, n);
  for (int i = 1; ok && i <= n; ++i) {
    QString line;
    for (int j = 1; j <= n; ++j) {
      if (j > 1) line += u',';
      line += grid.cell(i, j);
    }
    ok = writeLine(file, line);
    if (ws.ports.progress) ws.ports.progress->setValue(i);
  }
  ok = ok && file.commit();
  PleaseWait(ws, QString(), false, 0, 0);
  if (!ok) saveFailed(ws);
  if (ok)
    GeneralMessage(ws, ws.common.LastCsvPath + QStringLiteral(" completed with") + signedForm(n) +
                           QStringLiteral(" x") + signedForm(n) + QStringLiteral(" correlations"));
  return ok;
}

}  // namespace

QString FormExportCSV(const ExamWorkspace& ws, const QString& record) {
  QStringList fields{quoted(col(record, 1, 9)), quoted(col(record, 11, 3)), quoted(col(record, 15, 3)),
                     quoted(col(record, 19, 1))};
  const bool standard = ws.options.standard();
  for (int q = 1; q <= ws.options.QuestionCount; ++q) {
    const QString answer = standard ? col(record, 25 + q, 1) : col(record, 26 + 20 * (q - 1), 20);
    fields << quoted(CollapseBlanks(answer));
  }
  return fields.join(u',');
}

QString SheetCsvHeader(const ExamWorkspace& ws) {
  QString line = QStringLiteral("\"Student Number\",\"Section\",\"Exam Code\",\"Answer Sheet Number\"");
  for (int q = 1; q <= ws.options.QuestionCount; ++q)
    line += QStringLiteral(",\"Q") + formatPattern(q, QStringLiteral("###")) + u'"';
  return line;
}

void CSVexportimport(ExamWorkspace& ws, int index) {
  if (index < 1 || index > 3) return;
  callHook(ws.hooks.views, 0);
  if (index == 3)
    CSVimportRequest(ws);
  else
    exportSheets(ws, index == 2);
}

void SaveCSVGIA(ExamWorkspace& ws) {
  if (isDATempty(ws)) return;
  callHook(ws.hooks.views, 1);
  callHook(ws.hooks.Option2Click, 1);
  if (PrintWarning(ws) == vbCancel) return;
  const auto chosen = chooseCsvFile(ws);
  if (!chosen) return;

  const bool standard = ws.options.standard();
  const int choices = ws.options.choices();
  DurableFile file(*chosen);
  bool ok = file.open() &&
            writeLine(file, QStringLiteral("Question,Difficulty,Point Biserial,Number Right,Number Wrong,"
                                           "Correct Answer,A,B,C,D,E,") +
                                (standard ? QStringLiteral("Blank")
                                          : QStringLiteral("F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,Blank")));
  const int n = std::min(ws.options.QuestionCount, kMaxQuestionsStandard);
  const QString four = QStringLiteral("0000");
  for (int q = 1; ok && q <= n; ++q) {
    const auto& counts = ws.counters.ChoiceCounts[size_t(q)];
    // The key's answer in the line comes from the file as it stands.
    QString line = csvSafe(ws.analysis.ItemCsvLines[size_t(q)]);
    for (int c = 1; c <= choices; ++c) line += u',' + formatPattern(counts[size_t(c)], four);
    line += u',' + formatPattern(counts[0], four);
    ok = writeLine(file, line);
  }
  if (!(ok && file.commit())) saveFailed(ws);
}

void SaveCSVexam(ExamWorkspace& ws) {
  if (isDATempty(ws)) return;
  if (PrintWarning(ws) == vbCancel) return;
  ws.common.SaveCancelled = false;
  const auto chosen = chooseCsvFile(ws);
  if (!chosen) {
    ws.common.SaveCancelled = true;
    return;
  }
  if (ws.main.view != 1) callHook(ws.hooks.views, 1);
  callHook(ws.hooks.Option2Click, 2);
  if (!writeCorrelations(ws, ws.analysis.Grid2, ws.options.QuestionCount, *chosen))
    ws.common.SaveCancelled = true;
}

void SaveCSVsurvey(ExamWorkspace& ws) {
  const AnalysisState& a = ws.analysis;
  if (!a.Frame6.visible || !a.Grid3.visible) {
    GeneralMessage(ws, QStringLiteral("You must be displaying the survey correlations"));
    return;
  }
  const auto chosen = chooseCsvFile(ws);
  if (!chosen) {
    PleaseWait(ws, QString(), false, 0, 0);
    return;
  }
  writeCorrelations(ws, a.Grid3, a.SurveyMatrixSize, *chosen);
}
