/*
 * Implements the DAT file commands: choosing a file through the prompter, the save-first question,
 * opening through LoadDAT, saving through a DurableFile, starting a new work file, and inserting
 * or deleting sheets. Every sheet list change keeps SheetOrder, SheetFlags and both Combo1 lists
 * in step by position, and SheetCount -1 marks an empty list. SaveCancelled is how a save tells
 * askSaveFirst, and so every command that drops the open file, to stop. SheetDrawnOnce swaps the
 * drawing hooks and the prompter while a file is put on screen, so the sheet picture is drawn once
 * at the end or before any question.
 */
#include "exam/datfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <utility>

#include "common/currentfolder.h"
#include "common/durablefile.h"
#include "common/messages.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/optionsblock.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"

namespace {

// Label and pattern pairs, separated by "|", in the form the prompter's file dialogs take.
const QString kDatFilter = QStringLiteral("(*.dat)|*.dat|(*.*)|*.*");
const QString kNewDat = QStringLiteral("NewDAT");

// A chosen file, or nothing when the dialog was cancelled or the path refused.
std::optional<QString> chooseDat(ExamWorkspace& ws, bool save) {
  Prompter* p = ws.ports.prompter;
  if (!p) return std::nullopt;
  FileDialogRequest req;
  req.startFolder = CurrentDirectory();
  req.initialName = QStringLiteral("*.dat");
  req.filter = kDatFilter;
  req.overwritePrompt = true;
  const auto chosen = save ? p->saveFile(req) : p->openFile(req);
  // A cancelled dialog, an empty name or a path that isUNCpath flags all give nothing.
  if (!chosen || chosen->isEmpty() || isUNCpath(ws, *chosen)) return std::nullopt;
  return inCurrentFolder(*chosen);
}

// The chosen file's folder becomes the current one, so the next dialog, which starts at
// CurrentDirectory, opens there.
void followFolder(const QString& path) {
  enterFolder(QFileInfo(path).absolutePath());
}

QString limitMessage() {
  return QStringLiteral("DAT file is limited to") + signedForm(kMaxSheets) + QStringLiteral(" Sheets");
}

// Selects list position k in both sheet lists as the user would.
void selectPosition(ExamWorkspace& ws, int k) {
  // Position k names the same sheet in both lists, so both take the same index; rev is bumped so
  // each list's change is seen, and the record number is looked up from the position.
  ws.sheets.Combo1[0].index = k;
  ws.sheets.Combo1[1].index = k;
  ++ws.sheets.Combo1[0].rev;
  ++ws.sheets.Combo1[1].rev;
  callHook(ws.hooks.Combo1Click);
  ws.current.CurrentRecordNo = ws.sheets.SheetOrder[size_t(k)];
}

// The text as Latin-1 bytes and CR LF; `bytes` is the caller's buffer, kept
// from line to line.
bool writeLine(QIODevice& out, const QString& text, QByteArray& bytes) {
  // Latin-1 gives one byte per UTF-16 unit, so text size plus CR LF is enough; the buffer is then
  // trimmed to what was written. Example: "ABC" sizes it to 5, the encoder writes 3, and CR LF
  // make 5.
  bytes.resize(text.size() + 2);
  char* const end = QStringEncoder(QStringConverter::Latin1).appendToBuffer(bytes.data(), text);
  end[0] = '\r';
  end[1] = '\n';
  bytes.resize(end + 2 - bytes.data());
  return out.write(bytes) == bytes.size();
}

// Yes replaces the changed file, No saves under another name, Cancel stops.
int askReplaceChanged(ExamWorkspace& ws, const QString& path) {
  if (!ws.ports.prompter) return vbCancel;
  ws.common.MsgStyle = vbYesNoCancel + vbExclamation;
  return ws.ports.prompter->msgBox(
      path + CrLf +
          QStringLiteral("was changed by another window or user since it was opened or saved here.") + CrLf +
          CrLf + QStringLiteral("Replace it?  (No: save under another name)"),
      ws.common.MsgStyle, QStringLiteral("DAT File Changed"));
}

}  // namespace

int FileLostWarning(ExamWorkspace& ws, const QString& kind) {
  // Without a prompter the answer is vbCancel, which askSaveFirst takes as stop.
  ws.common.MsgStyle = vbYesNoCancel + vbQuestion;
  if (!ws.ports.prompter) return vbCancel;
  return ws.ports.prompter->msgBox(QStringLiteral("Save First ?"), ws.common.MsgStyle,
                                   kind + QStringLiteral(" File Modifications Will be Lost"));
}

bool askSaveFirst(ExamWorkspace& ws) {
  if (!ws.common.DatModified) return true;
  const int answer = FileLostWarning(ws, QStringLiteral("DAT"));
  // No drops the changes; Cancel, or no prompter, stops the command.
  if (answer == vbNo) return true;
  if (answer != vbYes) return false;
  // Save DAT (index 1) raises SaveCancelled on a cancel or a failure, so the command stops then
  // too.
  SaveDATfile(ws, 1);
  return !ws.common.SaveCancelled;
}

void OpenDAT(ExamWorkspace& ws) {
  if (!askSaveFirst(ws)) {
    // SaveCancelled is cleared on every way out, so a save cancelled here does not stop a later
    // command.
    ws.common.SaveCancelled = false;
    return;
  }
  const auto chosen = chooseDat(ws, false);
  if (!chosen) {
    ws.common.SaveCancelled = false;
    return;
  }
  followFolder(*chosen);
  // Set before the load: LoadDAT reads the file named by DatPath.
  ws.common.DatPath = *chosen;
  // The view switch, DATreset and LoadDAT each redraw the sheet; under the guard the picture is
  // drawn once, at draw().
  SheetDrawnOnce drawing(ws);
  if (ws.main.view != 0) callHook(ws.hooks.views, 0);
  DATreset(ws);
  LoadDAT(ws, false);
  drawing.draw();
  // The chosen path, not DatPath: a failed load leaves DatPath empty.
  callHook(ws.hooks.UpdateMenu, *chosen, QStringLiteral("DAT"));
  ws.common.SaveCancelled = false;
}

void SaveDATfile(ExamWorkspace& ws, int index) {
  // Any other index does nothing and leaves SaveCancelled as it was.
  if (index < 1 || index > 3) return;
  ws.common.SaveCancelled = false;
  SheetTable& sheets = ws.sheets;
  const bool flaggedOnly = index == 3;
  if (flaggedOnly) {
    bool any = false;
    for (int p = 0; p < sheets.SheetCount && !any; ++p) any = sheets.SheetFlags[size_t(p)] != 0;
    // No flag is set: nothing is written and SaveCancelled stays clear.
    if (!any) {
      GeneralMessage(ws, QStringLiteral("Empty Set of Flagged Students to Save?"));
      return;
    }
  }

  // Without a work file (after a format switch or a failed load) the list is
  // empty, so Save DAT asks for a name rather than empty the file last open.
  QString target = ws.common.DatPath;
  // Save as (2), the flagged save (3), a file still named NewDAT, no path or no work file all go
  // through the dialog.
  bool dialog = index != 1 || target == kNewDat || target.isEmpty() || ws.current.WorkFilePath.isEmpty();
  // Another window or user saved over the file since this one read or wrote
  // it: their work is replaced only when the user says so.
  if (!dialog && changedSince(ws.common.DatFound, target)) {
    const int answer = askReplaceChanged(ws, target);
    if (answer != vbYes && answer != vbNo) {
      ws.common.SaveCancelled = true;
      return;
    }
    // Yes keeps the target and replaces the file; No picks another name.
    dialog = answer == vbNo;
  }
  if (dialog) {
    const auto chosen = chooseDat(ws, true);
    if (!chosen) {
      ws.common.SaveCancelled = true;
      return;
    }
    followFolder(*chosen);
    target = *chosen;
  }

  const QString failure = QStringLiteral("Unexpected Save Error") + CrLf +
                          QStringLiteral("...Possible locked file, corrupted or incomplete");
  // An edit with no record to go to (the blank form of an empty list) is dropped.
  bool ok = UnLoadSheet(ws) || ws.current.CurrentRecordNo <= 0;
  DurableFile file(target);
  ok = ok && file.open();
  int written = 0;
  QByteArray line;
  // What goes to the file is digested on its way: that is the new stamp.
  DigestingWriter out(file.device());
  if (ok) {
    PleaseWait(ws, QStringLiteral("Writing DAT"), true, 0, sheets.SheetCount);
    // Sheets go out in list order, each read from the work file by its record number; the flag
    // column is rewritten only when the file uses flags: "1" or a blank.
    for (int p = 0; p < sheets.SheetCount && ok; ++p) {
      const bool flagged = sheets.SheetFlags[size_t(p)] != 0;
      if (ws.ports.progress) ws.ports.progress->setValue(p);
      if (flaggedOnly && !flagged) continue;
      QString text;
      ok = ws.workFile.readRecord(sheets.SheetOrder[size_t(p)], text);
      if (!ok) break;
      if (sheets.FlagsInUse)
        setCol(text, sheetcols::kFlag, flagged ? QStringLiteral("1") : QStringLiteral(" "));
      ok = writeLine(out, text, line);
      // Counts only written lines, so a flagged save reports the number of flagged sheets.
      ++written;
    }
    // The options block follows the sheets through the same writer, so the digest covers it; the
    // file is committed only when every step succeeded.
    ok = ok && UnloadOPT(ws, out) && file.commit();
    PleaseWait(ws, QString(), false, 0, 0);
  }
  if (!ok) {
    // The system's reason, with the file and the folder it concerns, follows the failure's text.
    const QString detail = file.failureDetail();
    // Taken before cancel, as the failure's text shown to the user.
    file.cancel();
    ws.common.SaveCancelled = true;
    GeneralMessage(ws, detail.isEmpty() ? failure : failure + CrLf + CrLf + detail);
    return;
  }

  // A flagged save is a copy: DatModified, DatPath and the stamp stay as they were.
  if (flaggedOnly) {
    GeneralMessage(ws, formatPattern(written, QStringLiteral("###0")) +
                           QStringLiteral(" Flagged Students Written to:") + CrLf + target);
    return;
  }
  ws.common.DatModified = false;
  ws.common.SheetEdited = false;
  // The next Save DAT compares against this stamp, so this window's own save is not taken for
  // another's change.
  ws.common.DatFound = FileStamp::ofBytes(target, -1, out.digest());
  // Only a save under a chosen name moves the open file and the recent-file menu to it.
  if (dialog) {
    ws.common.DatPath = target;
    callHook(ws.hooks.UpdateMenu, ws.common.DatPath, QStringLiteral("DAT"));
  }
}

void MultChoiceType(ExamWorkspace& ws, int index) {
  // Index 0 is Standard, 1 Extended; asking for the format already in use does nothing.
  if (index != 0 && index != 1) return;
  const SheetFormat format = index == 0 ? SheetFormat::Standard : SheetFormat::Extended;
  if (ws.options.format == format) return;
  // The switch empties the workspace through DATreset, so unsaved changes are asked about first.
  if (!askSaveFirst(ws)) return;
  ws.options.format = format;
  checkMenuGroup(ws, QStringLiteral("MultChoiceType"), index, 2, 0);
  callHook(ws.hooks.views, 0);
  DATreset(ws);
}

void NewDAT(ExamWorkspace& ws) {
  callHook(ws.hooks.views, 0);
  if (!askSaveFirst(ws)) {
    ws.common.SaveCancelled = false;
    return;
  }
  // The question count is asked before the open file is given up, so Cancel
  // leaves that file as it was; a new file starts with none.
  const QString lastQuestion = askLastQuestion(ws, 0);
  // An empty answer is taken as Cancel.
  if (lastQuestion.isEmpty()) {
    ws.common.SaveCancelled = false;
    return;
  }
  // The NewDAT name makes the first Save DAT ask for a file name.
  ws.common.DatPath = kNewDat;
  DATreset(ws);

  const QString folder = TempFolder();
  if (folder.isEmpty()) {
    GeneralMessage(ws, TempFolderRefusal());
    ws.common.SaveCancelled = false;
    return;
  }
  const QString stem = folder + QLatin1Char('/');
  bool made = false;
  // Numbered names are tried in turn; a name already there or a create that fails moves on to the
  // next number.
  for (int n = 1; n <= kWorkNameAttempts && !made; ++n) {
    const QString path = stem + workNameStem(n) + QStringLiteral(".tmp");
    if (QFileInfo::exists(path)) continue;
    made = ws.workFile.create(path, ws.current.WorkRecordLength);
    if (made) ws.current.WorkFilePath = path;
  }
  if (!made) {
    GeneralMessage(ws, QStringLiteral("DAT Work File Failure"));
    ws.common.SaveCancelled = false;
    return;
  }
  callHook(ws.hooks.UpdateMenu, ws.common.DatPath, QStringLiteral("DAT"));
  SetMapQuestions(ws, lastQuestion);
  // A new file starts with one blank sheet.
  AddSheet(ws);
  ws.common.SaveCancelled = false;
}

void AddFileSheets(ExamWorkspace& ws) {
  if (ws.current.WorkFilePath.isEmpty()) {
    GeneralMessage(ws, QStringLiteral("DAT file must be Open to insert sheets"));
    return;
  }
  if (ws.sheets.SheetCount >= kMaxSheets) {
    GeneralMessage(ws, limitMessage());
    return;
  }
  // The current sheet's edits are written back before the insert reads more sheets.
  if (ws.sheets.SheetCount > 0) UnLoadSheet(ws);
  const auto chosen = chooseDat(ws, false);
  if (!chosen) return;
  // LoadDAT in insert mode reads the file named here.
  ws.common.InsertDatPath = *chosen;
  if (ws.main.view != 0) callHook(ws.hooks.views, 0);
  LoadDAT(ws, true);
}

void AddSheet(ExamWorkspace& ws) {
  SheetTable& sheets = ws.sheets;
  if (ws.current.WorkFilePath.isEmpty()) {
    GeneralMessage(ws, QStringLiteral("DAT file must be Open for this function"));
    return;
  }
  if (sheets.SheetCount >= kMaxSheets) {
    GeneralMessage(ws, limitMessage());
    return;
  }
  if (sheets.SheetCount > 0) UnLoadSheet(ws);

  // SheetCount -1 marks an empty list, so the first sheet goes at position 0. Example: 3 sheets
  // give position 3, a record one past the highest at positions 0 to 2, student "BL?000004" and
  // serial "0004".
  const int pos = sheets.SheetCount < 0 ? 0 : sheets.SheetCount;
  const int record = NextFreeRecord(sheets, pos - 1);
  QString text = BlankSheetTemplateFor(ws.options.format);
  setCol(text, sheetcols::kStudent, QStringLiteral("BL?") + formatPattern(pos + 1, QStringLiteral("000000")));
  setCol(text, sheetcols::kSerial, formatPattern(pos + 1, QStringLiteral("0000")));
  // A sheet that cannot be stored is never listed.
  if (!ws.workFile.writeRecord(record, text) || !ws.workFile.flush()) {
    GeneralMessage(ws, QStringLiteral("DAT Work File Failure"));
    return;
  }
  sheets.SheetCount = pos + 1;
  ws.common.DatModified = true;
  sheets.SheetOrder[size_t(pos)] = record;
  sheets.SheetFlags[size_t(pos)] = 0;
  sheets.Combo1[0].add(sheetStudentNumber(text));
  sheets.Combo1[1].add(sheetSerial(text));
  selectPosition(ws, pos);
  ws.common.StatsStale = true;
}

void DeleteSheet(ExamWorkspace& ws) {
  SheetTable& sheets = ws.sheets;
  if (ws.current.WorkFilePath.isEmpty()) {
    GeneralMessage(ws, QStringLiteral("DAT file must be Open for this function"));
    return;
  }
  // The position deleted is the one selected in the student-number list.
  const int a = sheets.Combo1[0].index;
  if (sheets.SheetCount <= 0 || a < 0 || a >= sheets.SheetCount) {
    GeneralMessage(ws, QStringLiteral("Nothing to Delete"));
    return;
  }
  ws.common.SheetEdited = false;
  ws.common.DatModified = true;

  const int count = sheets.SheetCount;
  // Later sheets move up one. Example: 4 sheets, delete position 1: positions 2 and 3 move to 1
  // and 2, position 3 is zeroed, and 3 sheets remain.
  for (int p = a; p < count - 1; ++p) {
    sheets.SheetOrder[size_t(p)] = sheets.SheetOrder[size_t(p) + 1];
    sheets.SheetFlags[size_t(p)] = sheets.SheetFlags[size_t(p) + 1];
  }
  sheets.SheetOrder[size_t(count - 1)] = 0;
  sheets.SheetFlags[size_t(count - 1)] = 0;
  sheets.SheetCount = count - 1;
  for (ListModel& list : sheets.Combo1) {
    if (a < list.count()) list.items.removeAt(a);
    list.index = -1;
    ++list.rev;
  }

  if (sheets.SheetCount == 0) {
    ws.main.controls.Label5.caption.clear();
    // An empty list is marked -1, the value isDATempty and AddSheet test.
    sheets.SheetCount = -1;
    // No record is current any more, so nothing can be written back over a
    // record that a later insert takes.
    ws.current.CurrentRecordNo = 0;
    callHook(ws.hooks.LoadSheet);
  } else {
    // The sheet before the deleted one is selected, or the new first sheet when the first was
    // deleted.
    selectPosition(ws, a > 0 ? a - 1 : 0);
  }
  ws.common.StatsStale = true;
}

// The four drawing hooks are swapped for lambdas that only note a redraw is due; the originals are
// kept to be restored by draw(). The lambdas hold this, which is why the guard cannot be copied.
SheetDrawnOnce::SheetDrawnOnce(ExamWorkspace& ws) : m_ws(ws) {
  Hooks& h = ws.hooks;
  // Nothing to put off without a picture that draws, or to draw with.
  if (!h.RefreshScreen || !h.PrintBubbleRow) return;
  m_active = true;
  m_reset = std::exchange(h.ResetSheetPictures, [this] { m_due = true; });
  m_studentInfo = std::exchange(h.StudentInfo, [this] { m_due = true; });
  m_bubbleRow = std::exchange(h.PrintBubbleRow, [this](int, int, bool) { m_due = true; });
  m_block = std::exchange(h.StudSecCode, [this](const QString&, const QString&, bool) { m_due = true; });
  m_prompter = ws.ports.prompter;
  if (m_prompter) {
    m_drawFirst = std::make_unique<DrawFirst>(*this, *m_prompter);
    ws.ports.prompter = m_drawFirst.get();
  }
}

SheetDrawnOnce::~SheetDrawnOnce() {
  draw();
}

void SheetDrawnOnce::draw() {
  // A second call, or the destructor after draw(), does nothing.
  if (!m_active) return;
  m_active = false;
  Hooks& h = m_ws.hooks;
  h.ResetSheetPictures = std::move(m_reset);
  h.StudentInfo = std::move(m_studentInfo);
  h.PrintBubbleRow = std::move(m_bubbleRow);
  h.StudSecCode = std::move(m_block);
  // The prompter is restored only while it is still the guard's own.
  if (m_drawFirst && m_ws.ports.prompter == m_drawFirst.get()) m_ws.ports.prompter = m_prompter;
  // The screen is refreshed only when some drawing was put off.
  if (m_due) callHook(h.RefreshScreen);
}

int SheetDrawnOnce::DrawFirst::msgBox(const QString& text, int style, const QString& title) {
  // draw() ends the guard but leaves this object, owned by m_drawFirst, alive for the question
  // that follows.
  m_guard.draw();
  return m_inner.msgBox(text, style, title);
}

QString SheetDrawnOnce::DrawFirst::inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) {
  m_guard.draw();
  return m_inner.inputBox(prompt, title, defaultText);
}

std::optional<QString> SheetDrawnOnce::DrawFirst::openFile(const FileDialogRequest& req) {
  m_guard.draw();
  return m_inner.openFile(req);
}

std::optional<QString> SheetDrawnOnce::DrawFirst::saveFile(const FileDialogRequest& req) {
  m_guard.draw();
  return m_inner.saveFile(req);
}
