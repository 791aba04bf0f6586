/*
 * Shows the standard message boxes through the Prompter port, drives the Please Wait frame through
 * the ProgressSink port, and answers date, folder, path-refusal and subset questions from the
 * workspace. Every box goes through showBox, which records its style in MsgStyle before asking.
 * sectionSubset and examCodeSubset together make isDatSubSetted, which decides both the title
 * suffix and whether PrintWarning asks at all.
 */
#include "common/messages.h"

#include <QDir>

#include "common/currentfolder.h"
#include "common/textutil.h"

namespace {

// Every standard box goes through here so MsgStyle always names the last
// one. Without a prompter an OK box counts as seen and a question as
// cancelled, so nothing goes ahead unasked.
int showBox(ExamWorkspace& ws, const QString& text, int style, const QString& title) {
  ws.common.MsgStyle = style;
  // (style & 7) keeps the button bits, so vbOKOnly + vbExclamation (48) gives 0 and answers vbOK,
  // while vbOKCancel + vbQuestion (33) gives 1 and answers vbCancel.
  if (!ws.ports.prompter) return (style & 7) == vbOKOnly ? vbOK : vbCancel;
  return ws.ports.prompter->msgBox(text, style, title);
}

// A URL's "scheme://" at the start: a letter, then letters, digits, '+',
// '.' or '-'. Checked by hand: every open and save passes through here.
bool startsWithScheme(const QString& path) {
  const qsizetype sep = path.indexOf(QLatin1String("://"));
  // Below 1 covers both no "://" at all (-1) and one at the very start, which leaves no scheme.
  if (sep < 1) return false;
  for (qsizetype i = 0; i < sep; ++i) {
    const char16_t c = path[i].unicode();
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
    if (!letter && (i == 0 || !other)) return false;
  }
  return true;
}

bool sectionSubset(const ExamWorkspace& ws) {
  // A section subset needs SectionCodes mode 2 and a Combo2 index above 0.
  return ws.options.SectionCodes == 2 && ws.subset.Combo2.index > 0;
}

bool examCodeSubset(const ExamWorkspace& ws) {
  // With any Mapping but 1, an exam-code subset exists as soon as not every code is selected.
  return ws.options.Mapping != 1 && !ws.subset.allCodesSelected;
}

}  // namespace

void GeneralMessage(ExamWorkspace& ws, const QString& prompt) {
  showBox(ws, prompt, vbOKOnly + vbExclamation, ws.common.AppTitle);
}

void FileNotFound(ExamWorkspace& ws, const QString& path) {
  showBox(ws, path, vbOKOnly + vbExclamation, QStringLiteral("File Not Found"));
}

void CannotOpen(ExamWorkspace& ws, const QString& path) {
  showBox(ws, QStringLiteral("No program could open") + QStringLiteral("\r\n\r\n") + path,
          vbOKOnly + vbExclamation, QStringLiteral("Cannot Open"));
}

void PleaseWait(ExamWorkspace& ws, const QString& message, bool on, int minimum, int maximum) {
  ProgressSink* p = ws.ports.progress;
  if (!p) return;
  p->setBusyCursor(on);
  if (on) {
    // PleaseWait(ws, msg, true, 0, 0) shows a range of 0..9999.
    p->show(message, minimum, maximum <= 0 ? 9999 : maximum);
  } else {
    p->hide();
  }
}

QString MyDate(ExamWorkspace& ws) {
  // Without a Clock port the system clock answers.
  const QDateTime now = ws.ports.clock ? ws.ports.clock->now() : QDateTime::currentDateTime();
  return now.date().toString(QStringLiteral("yyyy/MM/dd"));
}

QString CurrentDirectory() {
  QString d = currentFolder();
  if (!d.endsWith(u'/')) d += u'/';
  return d;
}

bool SetCurrentDir(ExamWorkspace& ws) {
  const QString& path = ws.common.DatPath;
  const qsizetype slash = path.lastIndexOf(u'/');
  // "NewDAT" and other bare names leave the folder as it is.
  if (slash < 0) return true;
  // left(slash + 1) keeps the trailing '/': "/data/x.dat" enters "/data/", and "/x.dat" enters
  // "/".
  return enterFolder(path.left(slash + 1));
}

bool isUNCpath(ExamWorkspace& ws, const QString& path) {
  const bool refused = path.isEmpty() || path.startsWith(QLatin1String("//")) ||
                       path.startsWith(QLatin1String("\\\\")) || startsWithScheme(path);
  // Callers stop on true; the refusal box has already been shown by then.
  if (!refused) return false;
  showBox(ws,
          QStringLiteral("Use Drive Letter Mapping instead of UNC Network Path File Specifications") + CrLf +
              QStringLiteral("\t\tRequest Not Completed"),
          vbOKOnly, ws.common.AppTitle);
  return true;
}

bool isDatSubSetted(const ExamWorkspace& ws) {
  return sectionSubset(ws) || examCodeSubset(ws);
}

void TitleSubsetSuffix(const ExamWorkspace& ws, QString& s) {
  s.clear();
  if (!isDatSubSetted(ws)) return;
  s = QStringLiteral(" (");
  // A section alone leaves " (sect-X " with a trailing blank, which trimRightBlanks removes before
  // the ')' is added, giving " (sect-X)".
  if (sectionSubset(ws)) s += QStringLiteral("sect-") + ws.subset.Combo2.text() + u' ';
  if (examCodeSubset(ws))
    s += QStringLiteral("code-") + formatPattern(ws.subset.ExamCodeFilter, QStringLiteral("000"));
  s = trimRightBlanks(s) + u')';
}

int PrintWarning(ExamWorkspace& ws) {
  // Without a subset no box is shown, and the caller goes ahead as on OK.
  if (!isDatSubSetted(ws)) return vbOK;
  return showBox(ws,
                 QStringLiteral("Content will be restricted to current Exam Code and/or Section Code "
                                "selections...PROCEED?"),
                 vbOKCancel + vbQuestion, ws.common.AppTitle);
}
