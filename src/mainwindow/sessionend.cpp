#include "mainwindow/sessionend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>

#include "common/durablefile.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/optionsblock.h"
#include "exam/sheetrecord.h"

namespace {

const QString kPrefix = QStringLiteral("recovered-");
const QString kNewDat = QStringLiteral("NewDAT");

// The note beside a recovery file: the DAT file's path on its first line.
QString notePath(const QString& recoveryPath) {
  return recoveryPath.left(recoveryPath.size() - 4) + QStringLiteral(".txt");
}

// The folder, made owner-only; false when it is not a folder of this user's own.
bool makePrivateFolder(const QString& folder) {
  QDir().mkpath(QFileInfo(folder).path());
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

// Writes the file anew through DurableFile with owner-only permissions: the
// empty file made first gives its mode to the durable write that replaces it.
template <typename Write>
bool writePrivate(const QString& path, Write&& write) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  DurableFile file(path);
  if (file.open() && write(file.device()) && file.commit()) return true;
  QFile::remove(path);
  return false;
}

// The sheets and the options block, byte for byte as Save DAT writes them.
bool writeDat(ExamWorkspace& ws, QIODevice& out) {
  const SheetTable& sheets = ws.sheets;
  QByteArray bytes;
  for (int p = 0; p < sheets.SheetCount; ++p) {
    QString text;
    if (!ws.workFile.readRecord(sheets.SheetOrder[size_t(p)], text)) return false;
    if (sheets.FlagsInUse)
      setCol(text, sheetcols::kFlag,
             sheets.SheetFlags[size_t(p)] != 0 ? QStringLiteral("1") : QStringLiteral(" "));
    bytes = QStringEncoder(QStringConverter::Latin1).encode(text);
    bytes.append("\r\n", 2);
    if (out.write(bytes) != bytes.size()) return false;
  }
  return UnloadOPT(ws, out);
}

int box(ExamWorkspace& ws, const QString& text, int style) {
  return ws.ports.prompter ? ws.ports.prompter->msgBox(text, style, ws.common.AppTitle) : int(vbNo);
}

}  // namespace

QString RecoveryFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(base) + QStringLiteral("/vantorim");
}

bool KeepUnsavedSheets(ExamWorkspace& ws) {
  if (!ws.common.DatModified && !ws.common.SheetEdited) return true;
  // Without a work file there are no sheets to keep.
  if (!ws.workFile.isOpen() || ws.sheets.SheetCount < 0) return true;
  UnLoadSheet(ws);
  const QString folder = RecoveryFolder();
  if (!makePrivateFolder(folder)) return false;
  const QString stem = folder + u'/' + kPrefix +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-")) +
                       QString::number(::getpid());
  const QString dat = stem + QStringLiteral(".dat");
  const QString belongsTo = ws.common.DatPath.isEmpty() ? kNewDat : ws.common.DatPath;
  // The note first: a recovery file is never found without it.
  const bool noted = writePrivate(notePath(dat), [&](QIODevice& out) {
    const QByteArray line = belongsTo.toUtf8() + '\n';
    return out.write(line) == line.size();
  });
  if (!noted) return false;
  if (writePrivate(dat, [&](QIODevice& out) { return writeDat(ws, out); })) return true;
  QFile::remove(notePath(dat));
  return false;
}

std::vector<RecoveredSheets> FindRecoveredSheets() {
  std::vector<RecoveredSheets> found;
  const QDir folder(RecoveryFolder());
  for (const QFileInfo& fi :
       folder.entryInfoList({kPrefix + QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
    RecoveredSheets r{fi.absoluteFilePath(), kNewDat, fi.lastModified()};
    QFile note(notePath(r.path));
    if (note.open(QIODevice::ReadOnly)) {
      const QString first = QString::fromUtf8(note.readLine()).trimmed();
      if (!first.isEmpty()) r.belongsTo = first;
    }
    found.push_back(r);
  }
  std::sort(found.begin(), found.end(),
            [](const RecoveredSheets& a, const RecoveredSheets& b) { return a.keptAt < b.keptAt; });
  return found;
}

bool OfferRecoveredSheets(ExamWorkspace& ws) {
  for (const RecoveredSheets& r : FindRecoveredSheets()) {
    const QString of =
        r.belongsTo == kNewDat ? QStringLiteral("a new file that was never saved") : r.belongsTo;
    const QString text =
        QStringLiteral("Unsaved Sheets Recovered") + CrLf + CrLf + QStringLiteral("The sheets of ") + of +
        CrLf + QStringLiteral("were kept unsaved on ") +
        r.keptAt.toString(QStringLiteral("yyyy/MM/dd hh:mm")) +
        QStringLiteral(" when the program was ended.") + CrLf + CrLf + QStringLiteral("Open Them Now?") +
        CrLf + CrLf + QStringLiteral("No keeps them in ") + r.path;
    if (box(ws, text, vbYesNo + vbQuestion) != vbYes) continue;
    ws.common.DatPath = r.path;
    if (!LoadDAT(ws, false)) return false;
    // The sheets belong to no file yet: a save asks where they go.
    ws.common.DatPath = kNewDat;
    ws.common.DatFound = FileStamp();
    ws.common.DatModified = true;
    QFile::remove(r.path);
    QFile::remove(notePath(r.path));
    return true;
  }
  return false;
}
