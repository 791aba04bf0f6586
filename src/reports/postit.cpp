#include "reports/postit.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

#include "analysis/analysislists.h"
#include "analysis/analysispass.h"
#include "common/currentfolder.h"
#include "common/durablefile.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/optionsmenu.h"
#include "reports/htmlblocks.h"
#include "reports/keylistings.h"

namespace {

const QString kErrorTitle = QStringLiteral("HTML Creation Error");
const QString kPageStart = QStringLiteral("<html><body bgcolor=#FFFFFF><center>");

// A failure that ends the run; its text is shown as it stands.
struct CreationError {
  QString text;
};

// One page being written. Nothing reaches the page's name until finish()
// succeeds, so a failed page never replaces an earlier one half-written.
// The composite page replaces the chosen file through a DurableFile. A page
// of the run's new folder is made whole in memory and written as a new file
// of the folder; the folder is synced once when every page is there.
class Page {
 public:
  explicit Page(const QString& path) : m_file(std::make_unique<DurableFile>(path)), m_out(m_file->device()) {
    if (!m_file->open()) throw CreationError{m_file->errorString()};
  }
  Page(const QString& folder, const QString& name)
      : m_folder(folder), m_name(name), m_buffer(&m_bytes), m_out(m_buffer) {
    m_buffer.open(QIODevice::WriteOnly);
  }
  HtmlOut& out() { return m_out; }
  // Throws on a write that failed so far.
  void check() {
    if (m_out.failed()) throw CreationError{m_out.errorString()};
  }
  void finish() {
    check();
    if (m_file) {
      if (!m_file->commit()) throw CreationError{m_file->errorString()};
      return;
    }
    // Published pages: readable by others as a plain file would be.
    QString error;
    if (!writeNewFile(m_folder, m_name, m_bytes, 0666, error)) throw CreationError{error};
  }

 private:
  std::unique_ptr<DurableFile> m_file;
  QString m_folder, m_name;
  QByteArray m_bytes;
  QBuffer m_buffer;
  HtmlOut m_out;
};

int analysedCount(const ExamWorkspace& ws) {
  return std::clamp(int(roundHalfEven(ws.analysis.stats.StatValues[8]).value_or(0)), 0, kMaxSheets);
}

void setProgress(ExamWorkspace& ws, int value) {
  if (ws.ports.progress) ws.ports.progress->setValue(value);
}

// The first free "htmlfolderN" of the current folder (anything of that name,
// a dangling link too, takes the number); empty when all 99 are taken.
QString freeFolderName() {
  const QDir here(currentFolder());
  for (int n = 1; n <= 99; ++n) {
    const QString name = QStringLiteral("htmlfolder") + QString::number(n);
    const QFileInfo fi(here.filePath(name));
    if (!fi.exists() && !fi.isSymLink()) return name;
    // A run killed while it wrote this folder left a temporary in it.
    if (fi.isDir() && !fi.isSymLink()) removeLeftoverTemporaries(fi.filePath());
  }
  return QString();
}

// "123456789 85.5": the trimmed student number, a blank and the trimmed mark.
QString entryText(const ExamWorkspace& ws, int k) {
  return trimBlanks(GetFromStrings(ws, k, QStringLiteral("id"))) + QLatin1Char(' ') +
         trimBlanks(GetFromStrings(ws, k, QStringLiteral("grade")));
}

// A number that loading replaced ("BL?...") is written "BL0..." wherever it
// names a page, since "?" cannot stand in a page address.
QString folderEntryText(QString entry) {
  if (entry.startsWith(QLatin1String("BL?"))) entry[2] = u'0';
  return entry;
}

// Page names inside the run's folder. Characters a file name cannot hold
// become "_"; a name already given (to an earlier student, or the retrieval
// page's) gets "_2", "_3", ... so no page replaces another.
class PageNames {
 public:
  QString take(const QString& wanted) {
    QString base = wanted;
    for (QChar& c : base)
      if (c.unicode() < 32 || c.unicode() == 127 || QStringView(u"/\\:*?\"<>|").contains(c)) c = u'_';
    QString name = base;
    for (int n = 2; m_used.contains(name); ++n) name = base + u'_' + QString::number(n);
    m_used.insert(name);
    return name + QStringLiteral(".htm");
  }

 private:
  QSet<QString> m_used{QStringLiteral("retrieve")};
};

void writeKeyTables(ExamWorkspace& ws, HtmlOut& out) {
  QByteArray tables;
  PAPERorHTMLanskeys(ws, QStringLiteral("html"), -1, tables);
  out.bytes(tables);
}

void writeRetrievalScript(HtmlOut& out) {
  out.line(QStringLiteral("<SCRIPT LANGUAGE=\"javascript\">"));
  out.line(QStringLiteral("function getstudent()"));
  out.line(QStringLiteral("{"));
  out.line(QStringLiteral("var s = document.forms[0].elements[0];"));
  out.line(QStringLiteral(" if (s.value != null && s.value != \"\")"));
  out.line(QStringLiteral("  {self.location=s.value+\".htm\"}"));
  out.line(QStringLiteral("return false;"));
  out.line(QStringLiteral("}"));
  out.line(QStringLiteral("</SCRIPT>"));
  out.line(QStringLiteral("<form onSubmit=\"return getstudent();\">"));
  out.line(QStringLiteral("Student Number: <INPUT TYPE=text NAME=\"number\"><br><br>"));
  out.line(QStringLiteral("<INPUT TYPE=submit>"));
  out.line(QStringLiteral("</form>"));
}

void writeMarksPage(Page& page, const QString& title, const QString& entry, qsizetype split,
                    const QString& footer) {
  HtmlOut& out = page.out();
  const QString blue = QStringLiteral("<font color=#0000FF>");
  out.line(kPageStart);
  out.line(QStringLiteral("<h2>") + title + QStringLiteral("<br><p>"));
  out.line(QStringLiteral("<table border=all cols=2 width=50%>"));
  out.line(QStringLiteral("<tr><td align=center><b>Student</b>"));
  out.line(QStringLiteral("<td align=center><b>Mark</b>"));
  out.line(QStringLiteral("</tr>"));
  out.line(QStringLiteral("<tr>"));
  out.line(QStringLiteral("<td align=center>") + blue + htmlText(entry.left(split + 1)) +
           QStringLiteral("</font>"));
  out.line(QStringLiteral("<td align=center>") + blue + htmlText(entry.mid(split)) +
           QStringLiteral("</font>"));
  out.line(QStringLiteral("</tr>"));
  out.line(QStringLiteral("</table>"));
  out.line(QStringLiteral("<p><font size=2><I>") + footer + QStringLiteral("</I></font></body></html>"));
}

// Everything from the first file on; a CreationError ends it. Returns the
// number of files written.
int writePages(ExamWorkspace& ws, int infoType, int layout, Page* head, const QString& folder) {
  const bool composite = layout == PostItComposite;
  const bool answers = infoType == PostItAnswers;

  if (ws.main.view != 1) callHook(ws.hooks.views, 1);
  ws.common.MsgStyle = vbYesNo;
  const bool withStats =
      ws.ports.prompter && ws.ports.prompter->msgBox(QStringLiteral("Include Exam Summary Statistics?"),
                                                     vbYesNo, ws.common.AppTitle) == vbYes;

  const int n = analysedCount(ws);
  PleaseWait(ws, QStringLiteral("HTML Write..."), true, 0, n);

  QString suffix;
  TitleSubsetSuffix(ws, suffix);
  // The title is the user's text; it is shown as text on every page.
  const QString title = htmlText(ws.options.ExamTitleText + suffix);
  const QString footer = ws.common.AppTitle + QLatin1Char(' ') + MyDate(ws);
  const QDir dir(QDir(currentFolder()).filePath(folder));
  PageNames names;
  int files = 0;

  HtmlOut& out = head->out();
  out.line(kPageStart);
  out.line(QStringLiteral("<h2>") + title + QStringLiteral("<br><p>"));
  if (!composite) writeRetrievalScript(out);
  if (withStats) HTMLstats(ws, out);
  if (answers) writeKeyTables(ws, out);
  if (!composite) {
    out.line(QStringLiteral("<p><font size=3><I>") + footer + QStringLiteral("</I></font></body></html>"));
    head->finish();  // the retrieval page is whole; the students' pages follow
    ++files;
  } else {
    head->check();
  }

  if (!answers) {
    if (composite) {
      out.text(QStringLiteral("<table border=all cols=5 width=100%><colw col=1-5 width=1.0><tr>"));
      for (int i = 0; i < 5; ++i) out.line(QStringLiteral("<td><b>Student # Mark</b>"));
      out.line(QStringLiteral("</tr>"));
    }
    int cells = 0;
    for (int k = 1; k <= n; ++k) {
      QString entry = entryText(ws, k);
      if (composite) {
        if (cells == 0) out.line(QStringLiteral("<tr>"));
        out.line(QStringLiteral("<td><font color=#0000FF><pre>") + htmlText(entry) +
                 QStringLiteral("</pre></font>"));
        if (++cells == 5) {
          out.line(QStringLiteral("</tr>"));
          cells = 0;
        }
        head->check();
      } else {
        entry = folderEntryText(entry);
        const qsizetype split = entry.indexOf(u' ');
        Page page(dir.path(), names.take(trimBlanks(entry.left(split))));
        writeMarksPage(page, title, entry, split, footer);
        page.finish();
        ++files;
      }
      setProgress(ws, k);
    }
    if (composite) {
      out.line(QStringLiteral("</tr></table>"));
      out.line(QStringLiteral("<p><font color=#000000><font size=3><I>") + footer +
               QStringLiteral("</I></font></body></html>"));
      head->finish();
      ++files;
    }
    return files;
  }

  if (composite) out.line(QStringLiteral("</center><font size=3>"));
  // The marking buffer is about to hold other sheets: an edit of the sheet
  // on screen goes to its own record first.
  if (!UnLoadSheet(ws))
    throw CreationError{QStringLiteral("Work File Write Failure..record") +
                        signedForm(int64_t(ws.current.CurrentRecordNo))};
  const ScoreBoxAfterLoop scoreBox(ws);
  for (int k = 1; k <= n; ++k) {
    setProgress(ws, k - 1);
    const int record = int(Val(GetFromStrings(ws, k, QStringLiteral("isam"))));
    if (!ws.workFile.readRecord(record, ws.current.CurrentRecord))
      throw CreationError{QStringLiteral("Work File Read Failure..record") + signedForm(int64_t(record))};
    MarkSheet(ws, false);
    if (composite) {
      HTMLanswers(ws, out, false, BlockTags::Closed);
      head->check();
    } else {
      const QString entry = folderEntryText(entryText(ws, k));
      const qsizetype split = entry.indexOf(u' ');
      Page page(dir.path(), names.take(trimBlanks(entry.left(split))));
      HtmlOut& p = page.out();
      p.line(kPageStart);
      p.line(QStringLiteral("<h2>") + title + QStringLiteral("<br></center><font size=3><p>"));
      HTMLanswers(ws, p, false);
      p.line(QStringLiteral("<p><font color=#000000><I>") + footer + QStringLiteral("</I></html>"));
      page.finish();
      ++files;
    }
  }
  if (composite) {
    out.line(QStringLiteral("<p><font color=#000000><font size=3><I>") + footer +
             QStringLiteral("</I></font></body></html>"));
    head->finish();
    ++files;
  }
  return files;
}

void errorBox(ExamWorkspace& ws, const QString& text) {
  ws.common.MsgStyle = vbOKOnly;
  if (ws.ports.prompter) ws.ports.prompter->msgBox(text, vbOKOnly, kErrorTitle);
}

}  // namespace

void HTMLcreate(ExamWorkspace& ws, int infoType, int layout) {
  if ((infoType != PostItMarks && infoType != PostItAnswers) ||
      (layout != PostItComposite && layout != PostItFolder))
    return;
  if (isDATempty(ws) || isTITLEempty(ws)) return;
  if (PrintWarning(ws) == vbCancel) return;

  std::optional<QString> chosen;
  QString folder;
  if (layout == PostItComposite) {
    FileDialogRequest req;
    req.startFolder = CurrentDirectory();
    req.initialName = QStringLiteral("*.htm");
    req.filter = QStringLiteral("(*.htm)|*.htm|(*.*)|*.*");
    req.overwritePrompt = true;
    if (ws.ports.prompter) chosen = ws.ports.prompter->saveFile(req);
    if (!chosen || isUNCpath(ws, *chosen)) return;
    // Kept as chosen: changing its case could name another file or folder.
    ws.common.HtmlPath = *chosen;
  } else {
    folder = freeFolderName();
    if (folder.isEmpty()) {
      errorBox(ws, QStringLiteral("No free folder name is left: htmlfolder1 to htmlfolder99 all exist"));
      return;
    }
  }

  int files = 0;
  const QString folderPath = QDir(currentFolder()).filePath(folder);
  bool folderMade = false;
  try {
    std::unique_ptr<Page> head;
    if (layout == PostItComposite) {
      head = std::make_unique<Page>(*chosen);
    } else {
      if (!QDir(currentFolder()).mkdir(folder)) throw CreationError{QStringLiteral("Path/File access error")};
      folderMade = true;
      head = std::make_unique<Page>(folderPath, QStringLiteral("retrieve.htm"));
    }
    files = writePages(ws, infoType, layout, head.get(), folder);
    QString error;
    if (folderMade && !syncFolder(folderPath, error)) throw CreationError{error};
  } catch (const CreationError& e) {
    // The pages finished so far stay, and are made durable as they are.
    QString ignored;
    if (folderMade) syncFolder(folderPath, ignored);
    PleaseWait(ws, QString(), false, 0, 0);
    errorBox(ws, e.text);
    return;
  }

  if (layout == PostItFolder) {
    ws.common.MsgStyle = vbOKOnly;
    if (ws.ports.prompter)
      ws.ports.prompter->msgBox(
          signedForm(files) + QStringLiteral(" Files Created in Folder") + CrLf + CurrentDirectory() + folder,
          vbOKOnly, QStringLiteral("HTML Creation"));
  }
  PleaseWait(ws, QString(), false, 0, 0);
}
