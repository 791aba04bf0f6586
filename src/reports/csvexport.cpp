#include "reports/csvexport.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/durablefile.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "reports/csvimport.h"
#include "reports/csvreader.h"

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
// The system's reason, with the file and the folder, follows "Unexpected Save Error".
void saveFailed(ExamWorkspace& ws, const DurableFile& file) {
  const QString detail = file.failureDetail();
  GeneralMessage(ws, detail.isEmpty() ? QStringLiteral("Unexpected Save Error")
                                      : QStringLiteral("Unexpected Save Error") + CrLf + CrLf + detail);
}

// A comma and a choice count in the pattern "0000".
void appendCount(QByteArray& out, int count) {
  out.append(',');
  if (count < 0 || count > 9999) {
    out.append(formatPattern(count, QStringLiteral("0000")).toLatin1());
    return;
  }
  const char digits[4] = {char('0' + count / 1000), char('0' + count / 100 % 10), char('0' + count / 10 % 10),
                          char('0' + count % 10)};
  out.append(digits, 4);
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

// One field of a sheet line from `length` record columns from `first`
// (1-based; columns past the record's end are blanks), in quotes, blanks
// dropped when `collapse`, written at `d`, which has room for length + 3
// bytes; returns the end. A quote becomes the unreadable-mark character, as
// in every CSV file; a field a spreadsheet would read as a formula gets its
// apostrophe, and `apostrophe` is then raised.
char* writeSheetField(char* d, const QString& record, int first, int length, bool collapse,
                      bool& apostrophe) {
  *d++ = '"';
  char* const start = d;
  const QChar* chars = record.constData();
  const qsizetype size = record.size();
  for (qsizetype i = first - 1; i < first - 1 + length; ++i) {
    const char16_t c = i < size ? chars[i].unicode() : u' ';
    if (collapse && c == u' ') continue;
    *d++ = c == u'"' || c > 0xFF ? '?' : char(c);
  }
  // The mark goes after any leading blanks, which the import drops.
  char* lead = start;
  while (lead < d && *lead == ' ') ++lead;
  // Most fields begin with a letter or a digit: no further look is needed.
  if (lead < d && std::strchr("'=@\t\r+-", *lead) && *lead != '\0' &&
      needsTextApostrophe(QByteArrayView(start, d - start))) {
    std::memmove(lead + 1, lead, size_t(d - lead));
    *lead = '\'';
    ++d;
    apostrophe = true;
  }
  *d++ = '"';
  return d;
}

// The sheet line of `record` appended to `out` without its line end. True
// when a field was written with an apostrophe.
bool appendSheetLine(const ExamWorkspace& ws, const QString& record, QByteArray& out) {
  const bool standard = ws.options.standard();
  const int questions = std::max(ws.options.QuestionCount, 0);
  const int answerLength = standard ? 1 : 20;
  const qsizetype at = out.size();
  out.resize(at + (9 + 3 + 3 + 1) + 4 * 4 + qsizetype(questions) * (answerLength + 4));
  char* d = out.data() + at;
  bool apostrophe = false;
  d = writeSheetField(d, record, 1, 9, false, apostrophe);
  *d++ = ',';
  d = writeSheetField(d, record, 11, 3, false, apostrophe);
  *d++ = ',';
  d = writeSheetField(d, record, 15, 3, false, apostrophe);
  *d++ = ',';
  d = writeSheetField(d, record, 19, 1, false, apostrophe);
  for (int q = 1; q <= questions; ++q) {
    *d++ = ',';
    d = writeSheetField(d, record, standard ? 25 + q : 26 + 20 * (q - 1), answerLength, true, apostrophe);
  }
  out.resize(d - out.constData());
  return apostrophe;
}

// The closing note's list of the sheets whose fields a spreadsheet would
// have read as formulas: six to a line, at most 80.
QString apostropheNote(const QStringList& sheets) {
  if (sheets.isEmpty()) return QString();
  QString note = CrLf + CrLf +
                 QStringLiteral(
                     "Fields that a spreadsheet would read as formulas were written as text, with a "
                     "leading apostrophe, for:");
  const qsizetype shown = std::min<qsizetype>(sheets.size(), 80);
  for (qsizetype i = 0; i < shown; ++i) note += (i % 6 == 0 ? CrLf : QStringLiteral("  ")) + sheets[i];
  if (sheets.size() > shown)
    note +=
        CrLf + QStringLiteral("...and ") + QString::number(sheets.size() - shown) + QStringLiteral(" more");
  return note;
}

// How a sheet is named in that note: its student number, or its place in
// the list when the number is blank.
QString sheetName(const QString& record, int position) {
  const QString number = trimBlanks(col(record, 1, 9));
  return number.isEmpty() ? QStringLiteral("(sheet ") + QString::number(position + 1) + u')' : number;
}

// Lines are gathered in one buffer and reach the file in blocks of this size.
constexpr qsizetype kWriteBlock = 256 * 1024;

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
  QByteArray buffer;
  buffer.reserve(kWriteBlock + 8 * 1024);
  buffer.append(SheetCsvHeader(ws).toLatin1());
  buffer.append("\r\n");
  QStringList asText;
  const QString& key = ws.keys.AnswerKeys[1];
  if (appendSheetLine(ws, key.isEmpty() ? placeholderKey(ws) : key, buffer))
    asText << QStringLiteral("Answer Key");
  buffer.append("\r\n");
  int written = 0;
  const SheetTable& t = ws.sheets;
  WorkFile::Span records = ws.workFile.readSpan(1, ws.workFile.recordCount());
  QString rec;
  for (int p = 0; ok && p < t.SheetCount; ++p) {
    if (flaggedOnly && t.SheetFlags[size_t(p)] != 1) continue;
    ok = records.take(t.SheetOrder[size_t(p)], rec);
    if (!ok) break;
    if (appendSheetLine(ws, rec, buffer)) asText << sheetName(rec, p);
    buffer.append("\r\n");
    ++written;
    if (buffer.size() >= kWriteBlock) {
      ok = file.write(buffer);
      buffer.resize(0);
    }
  }
  ok = ok && file.write(buffer) && file.commit();
  busyCursor(ws, false);
  if (!ok) {
    saveFailed(ws, file);
    return;
  }
  plainBox(ws,
           QStringLiteral("Answer Key and ") + formatPattern(written, QStringLiteral("###0")) +
               QStringLiteral(" student sheets written to CSV export file") + CrLf + *chosen +
               apostropheNote(asText),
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
  if (!ok) saveFailed(ws, file);
  if (ok)
    GeneralMessage(ws, ws.common.LastCsvPath + QStringLiteral(" completed with") + signedForm(n) +
                           QStringLiteral(" x") + signedForm(n) + QStringLiteral(" correlations"));
  return ok;
}

}  // namespace

QString FormExportCSV(const ExamWorkspace& ws, const QString& record) {
  QByteArray line;
  appendSheetLine(ws, record, line);
  return QString::fromLatin1(line);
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
  QByteArray line;
  for (int q = 1; ok && q <= n; ++q) {
    const auto& counts = ws.counters.ChoiceCounts[size_t(q)];
    // The key's answer in the line comes from the file as it stands: a quote
    // in it becomes the unreadable-mark character, as in every CSV file.
    line.resize(0);
    for (QChar c : ws.analysis.ItemCsvLines[size_t(q)])
      line.append(c == u'"' || c.unicode() > 0xFF ? '?' : char(c.unicode()));
    // The sixth field, the key's answer, is the one made from a sheet's text.
    qsizetype keyAt = 0;
    for (int comma = 0; comma < 5 && keyAt >= 0; ++comma) {
      keyAt = line.indexOf(',', keyAt);
      if (keyAt >= 0) ++keyAt;
    }
    if (keyAt > 0 && needsTextApostrophe(QByteArrayView(line).sliced(keyAt))) line.insert(keyAt, '\'');
    for (int c = 1; c <= choices; ++c) appendCount(line, counts[size_t(c)]);
    appendCount(line, counts[0]);
    line.append("\r\n");
    ok = file.write(line);
  }
  if (!(ok && file.commit())) saveFailed(ws, file);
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
