#include "mainwindow/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "common/currentfolder.h"
#include "common/durablefile.h"
#include "common/mailsettings.h"
#include "common/messages.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "exam/datfiles.h"
#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "exam/workfile.h"
#include "mainwindow/sessionend.h"
#include "mainwindow/views.h"

namespace {

// The manual stands in help/ beside the program in the build tree and in
// share/vantorim/help/ beside its bin/ when installed. When neither holds it,
// the build tree's place is the one named as not found.
QString manualFirstPage(const QString& programFolder) {
  const QDir dir(programFolder);
  const QString beside = dir.filePath(QStringLiteral("help/index.html"));
  const QString installed =
      QDir::cleanPath(dir.filePath(QStringLiteral("../share/vantorim/help/index.html")));
  if (!QFileInfo(beside).isFile() && QFileInfo(installed).isFile()) return installed;
  return beside;
}

QString recentItem(int entry) {
  return QStringLiteral("LastUsedDAT_") + QString::number(entry);
}

// Shows the recent-file list in the File menu: entries 1..RecentDatCount,
// and the separator above them once there is one.
void showRecentList(ExamWorkspace& ws) {
  const MainWindowState& m = ws.main;
  for (int i = 1; i <= 3; ++i) {
    MenuItemModel& item = ws.menus[recentItem(i)];
    item.caption = m.RecentDat[size_t(i)];
    item.visible = i <= m.RecentDatCount;
  }
  ws.menus[QStringLiteral("dash00")].visible = m.RecentDatCount > 0;
}

// The folder part of a path given on the command line, or nothing for a bare name.
void enterFolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return;
  // A folder that cannot be entered leaves the current one as it was.
  enterFolder(slash == 0 ? QStringLiteral("/") : path.left(slash));
}

}  // namespace

QString recentKey(int entry) {
  return QLatin1Char(' ') + QString::number(entry);
}

QString homeDrive() {
  return QDir::homePath();
}

void Form1Initialize(ExamWorkspace& ws) {
  ws.common.AppTitle = QStringLiteral("Vantorim");
  ws.common.WindowCaption = ws.common.AppTitle;
  ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
  ws.current.BlankExtendedAnswer = QString(20, QLatin1Char(' '));
  ws.current.WorkRecordLength = 207;
  ws.sheets.SheetCount = -1;
  ws.common.DatPath.clear();
  ws.main.RecentDatCount = 0;
  ws.main.SheetPage = 0;
  ws.common.FindRunning = ws.common.DrawOnPrinter = ws.common.RedrawAfterResize = false;
  ws.common.PendingFindNumber.clear();
  ws.common.GridMode = QStringLiteral("display");
  ws.options.SectionCodeMin = 1;
  ws.options.SectionCodeMax = 999;
  ws.options.DiscriminationSplit = 50;
  ws.options.LastDiscriminationSplit = 0;
  ws.options.ZLimit = 4.7f;
  ws.options.LastZLimit = 0.0f;
  ws.common.MatchShadeColors = {
      {{0, 0, 0}, {1, 1, 1}, {128, 128, 128}, {192, 192, 192}, {0, 128, 128}, {0, 255, 255}, {255, 0, 0}}};

  auto& c2 = ws.main.controls.Command2;
  c2[0].caption = QStringLiteral("Browse") + CrLf + QStringLiteral("Forward");
  c2[1].caption = QStringLiteral("Browse") + CrLf + QStringLiteral("  Back");
  c2[2].caption = QStringLiteral("Find Next") + CrLf + QStringLiteral(" ERROR");

  initViewMenus(ws);
  initOptionsMenus(ws);

  // Kept before the saved folder is entered: a command-line path is relative
  // to where the program was started.
  ws.common.StartFolder = currentFolder();
  const QString saved = ws.ports.settings ? ws.ports.settings->get(kPathSection, kPathKey) : QString();
  ws.main.StoredPath = saved;
  if (saved.isEmpty()) return;
  // A folder on drive A is never re-entered.
  if (saved.contains(QLatin1String("A:"))) {
    enterFolder(homeDrive());
    return;
  }
  if (!enterFolder(saved)) enterFolder(homeDrive());
}

void Form1Load(ExamWorkspace& ws, const QString& commandLine, const QString& programFolder) {
  ws.common.ProgramFolder = programFolder;
  ws.common.HelpFile = manualFirstPage(programFolder);

  // Entries are kept without gaps, so a hand-edited store with a missing key
  // cannot leave an empty entry inside the list.
  MainWindowState& m = ws.main;
  m.RecentDatCount = 0;
  m.RecentDat.fill(QString());
  for (int i = 1; i <= 3; ++i) {
    const QString path = ws.ports.settings ? ws.ports.settings->get(kRecentSection, recentKey(i)) : QString();
    m.StoredRecentDat[size_t(i)] = path;
    if (!path.isEmpty()) m.RecentDat[size_t(++m.RecentDatCount)] = path;
  }
  showRecentList(ws);

  // Work files of runs that were killed would otherwise use up the names;
  // the unsaved sheets of one go to a recovery file first, offered below.
  if (const QString temp = TempFolder(); !temp.isEmpty())
    for (const QString& notice : KeepSheetsOfEndedRuns(temp)) GeneralMessage(ws, notice);
  // Old contents that an interrupted save kept aside are named, never dropped.
  if (const QString notice = leftoverSavedCopiesNotice(); !notice.isEmpty()) GeneralMessage(ws, notice);

  m.lookup = buildSheetLookupTables();
  OPTreset(ws);
  ws.common.StatsStale = true;
  ws.common.SheetEdited = ws.common.DatModified = ws.common.ResizeBusy = false;
  callHook(ws.hooks.FormResize);

  ws.analysis.Label4[5].caption = QString(63, QLatin1Char(' '));
  ws.analysis.Label4[6].caption = QString(63, QLatin1Char(' '));

  ws.common.StartupArg = trimBlanks(commandLine);
  if (!ws.common.StartupArg.isEmpty()) {
    ws.common.DatPath = DatPathFromCommandLine(ws.common.StartupArg);
    const QString start = ws.common.StartFolder.isEmpty() ? currentFolder() : ws.common.StartFolder;
    // A name that isUNCpath refuses is passed on as it stands, to be refused.
    if (!ws.common.DatPath.isEmpty() && !ws.common.DatPath.contains(QLatin1String("://")) &&
        !ws.common.DatPath.startsWith(QLatin1String("//")) &&
        !ws.common.DatPath.startsWith(QLatin1String("\\\\")))
      ws.common.DatPath = QDir::cleanPath(QDir(start).absoluteFilePath(ws.common.DatPath));
  }

  LoadMailDefaults(ws);
  SetMailDefaults(ws);
  m.Command2ToolTip = QStringLiteral("Supports Click, Ctrl+Click, Alt+Click, Shift+Click, Shift+Ctrl+Click");
}

QString DatPathFromCommandLine(const QString& startupArg) {
  if (!startupArg.contains(u'"')) return startupArg;
  return startupArg.mid(1, startupArg.size() - 2);
}

void Form1Activate(ExamWorkspace& ws) {
  if (!ws.main.RecoveryOffered) {
    ws.main.RecoveryOffered = true;
    // The command line's file is held aside while the offer asks and loads:
    // the activations that happen meanwhile (a message box closing) must not
    // load it over the recovered sheets. Recovered sheets that the user
    // opens take its place; otherwise it loads as it would have.
    const QString startupArg = std::exchange(ws.common.StartupArg, QString());
    const QString datPath = ws.common.DatPath;
    if (OfferRecoveredSheets(ws)) return;
    ws.common.StartupArg = startupArg;
    ws.common.DatPath = datPath;
  }
  if (ws.common.StartupArg.isEmpty()) return;
  // Cleared first: the activations that happen while the file loads (a message
  // box closing) must not load it again.
  ws.common.StartupArg.clear();
  // A failed load empties DatPath; the path named still enters the list.
  const QString path = ws.common.DatPath;
  LoadDAT(ws, false);
  UpdateMenu(ws, path, QStringLiteral("DAT"));
  enterFolderOf(path);
}

void UpdateMenu(ExamWorkspace& ws, const QString& rawPath, const QString& kind) {
  if (kind != QLatin1String("DAT")) return;
  // A file made by File > New has no name yet: listing it would only lead
  // to "File Not Found" later.
  if (rawPath.isEmpty() || rawPath == QLatin1String("NewDAT")) return;
  // Absolute, so an entry still names its file after the current folder moves.
  const QString path = QDir::cleanPath(inCurrentFolder(rawPath));
  MainWindowState& m = ws.main;
  ws.menus[recentItem(1)].checked = true;
  for (int k = 1; k <= m.RecentDatCount; ++k) {
    if (m.RecentDat[size_t(k)] == path) {
      std::swap(m.RecentDat[1], m.RecentDat[size_t(k)]);
      showRecentList(ws);
      StoreChangedSettings(ws);
      return;
    }
  }
  if (m.RecentDatCount < 3) m.RecentDat[size_t(++m.RecentDatCount)].clear();
  for (int n = m.RecentDatCount - 1; n >= 1; --n) m.RecentDat[size_t(n + 1)] = m.RecentDat[size_t(n)];
  m.RecentDat[1] = path;
  showRecentList(ws);
  StoreChangedSettings(ws);
}

void StoreChangedSettings(ExamWorkspace& ws) {
  SettingsStore* s = ws.ports.settings;
  MainWindowState& m = ws.main;
  if (ws.common.Unloading) return;
  NoteUnsavedSheets(ws);
  if (!s) return;
  // A value that could not be written is tried again after the next command.
  for (int i = 1; i <= m.RecentDatCount; ++i) {
    const QString& path = m.RecentDat[size_t(i)];
    if (path != m.StoredRecentDat[size_t(i)] && s->set(kRecentSection, recentKey(i), path))
      m.StoredRecentDat[size_t(i)] = path;
  }
  const QString folder = currentFolder();
  if (folder != m.StoredPath && s->set(kPathSection, kPathKey, folder)) m.StoredPath = folder;
}

void LastUsedDAT_Click(ExamWorkspace& ws, int index) {
  struct ClearSaveCancelled {
    ExamWorkspace& ws;
    ~ClearSaveCancelled() { ws.common.SaveCancelled = false; }
  } clearOnExit{ws};
  if (index < 1 || index > ws.main.RecentDatCount) return;
  if (!askSaveFirst(ws)) return;
  const QString path = ws.main.RecentDat[size_t(index)];
  if (!QFileInfo(path).isFile()) {
    FileNotFound(ws, path);
    return;
  }
  ws.common.DatPath = path;
  SheetDrawnOnce drawing(ws);
  if (ws.main.view != 0) views(ws, 0);
  DATreset(ws);
  ws.common.DatPath = path;
  LoadDAT(ws, false);
  drawing.draw();
  UpdateMenu(ws, path, QStringLiteral("DAT"));
  SetCurrentDir(ws);
}

namespace {

// Writes the settings, keeps the unsaved sheets when asked to, deletes the
// work file and marks the window as unloading. False when the unsaved
// sheets could not be kept: the work file and its note then stay, for the
// next start to keep them.
bool unloadWindow(ExamWorkspace& ws, bool keepUnsaved) {
  if (ws.common.Unloading) return true;
  // Each step is tried on its own: a settings store that cannot be written
  // must not leave the sheets' work file behind in TEMP.
  if (SettingsStore* s = ws.ports.settings) {
    for (int i = 1; i <= ws.main.RecentDatCount; ++i)
      s->set(kRecentSection, recentKey(i), ws.main.RecentDat[size_t(i)]);
    s->set(kPathSection, kPathKey, currentFolder());
  }
  // Before the work file goes: it holds the sheets.
  if (keepUnsaved) {
    // The note first: should no recovery file be possible, the work file
    // left behind still says whose sheets it holds.
    NoteUnsavedSheets(ws);
    const bool unsaved = ws.common.DatModified || ws.common.SheetEdited;
    QString failure;
    if (!KeepUnsavedSheets(ws, failure)) {
      ws.workFile.close();
      ws.current.WorkFilePath.clear();
      ws.common.Unloading = true;
      return false;
    }
    // A newer recovery file holds what an opened one did.
    if (unsaved) DropAcceptedRecovery(ws);
  } else {
    // What is still unsaved, the user let go.
    DropAcceptedRecovery(ws);
  }
  if (!ws.main.WorkNotePath.isEmpty()) QFile::remove(ws.main.WorkNotePath);
  ws.main.WorkNotePath.clear();
  const QString workPath = ws.current.WorkFilePath;
  if (!workPath.isEmpty()) {
    if (ws.workFile.isOpen())
      ws.workFile.remove();  // deleted while still locked, so no other run's file is hit
    else
      QFile::remove(workPath);
    ws.current.WorkFilePath.clear();
  }
  ws.common.Unloading = true;
  return true;
}

}  // namespace

bool Form1Unload(ExamWorkspace& ws) {
  if (ws.common.Unloading) return true;
  if (!askSaveFirst(ws)) {
    ws.common.SaveCancelled = false;
    return false;
  }
  // "Save First ?" was answered: what is still unsaved, the user let go.
  unloadWindow(ws, false);
  return true;
}

bool Form1UnloadWithoutQuestions(ExamWorkspace& ws) {
  return unloadWindow(ws, true);
}
