/*
 * Keeps a session's unsaved sheets as recovery files and brings them back at a later start. A
 * recovery file is the sheets and options block in Save DAT form, with a note beside it of "key
 * value" lines (belongs, stamp, kept, file, and ended for a killed run). KeepUnsavedSheets writes
 * such a pair when a session ends. NoteUnsavedSheets keeps a note beside the work file after each
 * command, so that KeepSheetsOfEndedRuns can rebuild a killed run's sheets from its work file at
 * the next start. FindRecoveredSheets checks each recovery file against its note's size and
 * digest, and OfferRecoveredSheets loads an accepted one as a new modified file, remembered in
 * AcceptedRecovery until DropAcceptedRecovery removes it.
 */
#include "mainwindow/sessionend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

#include "common/datafolder.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/examstate.h"
#include "exam/optionsblock.h"
#include "exam/sheetrecord.h"
#include "exam/workfile.h"

namespace {

// Every recovery file name starts with this: FindRecoveredSheets skips all other names, and
// KeepSheetsOfEndedRuns deletes a "replaces" file only when its name has it.
const QByteArray kPrefix = QByteArrayLiteral("recovered-");
const QString kNewDat = QStringLiteral("NewDAT");
const QByteArray kWorkNoteSuffix = QByteArrayLiteral(".note");
const QByteArray kOptionsLine = QByteArrayLiteral("options\n");
const QString kDateFormat = QStringLiteral("yyyy/MM/dd hh:mm");

// A note: "key value" lines, then, for a work file's note, "options" and the
// options block's bytes to the end.
struct Note {
  // Keys seen twice keep the later value, since QMap::insert replaces.
  QMap<QByteArray, QByteArray> fields;
  QByteArray options;
  QByteArray field(const QByteArray& key) const { return fields.value(key); }
};

// Each pair becomes one "key value" line in the given order. The options block follows an
// "options" line as raw bytes, so it may hold newlines of its own.
QByteArray noteBytes(const QList<std::pair<QByteArray, QByteArray>>& fields, const QByteArray* options) {
  QByteArray out;
  for (const auto& [key, value] : fields) out += key + ' ' + value + '\n';
  if (options) out += kOptionsLine + *options;
  return out;
}

// Reads line by line until an "options" line, after which all remaining bytes are the options
// block. A last line without its newline, a line without a space or with an empty key, or a note
// without a non-empty "belongs" gives nullopt, which callers treat as damaged. For example,
// "belongs NewDAT\nstamp -\n" gives two fields and no options.
std::optional<Note> parseNote(const QByteArray& bytes) {
  Note note;
  qsizetype at = 0;
  while (at < bytes.size()) {
    const qsizetype end = bytes.indexOf('\n', at);
    if (end < 0) return std::nullopt;  // cut short
    const QByteArray line = bytes.mid(at, end - at);
    at = end + 1;
    // The marker is compared without its trailing newline, because `line` excludes the newline.
    if (line == kOptionsLine.chopped(1)) {
      note.options = bytes.mid(at);
      break;
    }
    const qsizetype space = line.indexOf(' ');
    if (space <= 0) return std::nullopt;
    note.fields.insert(line.left(space), line.mid(space + 1));
  }
  if (note.field("belongs").isEmpty()) return std::nullopt;
  return note;
}

// A digest that stays the same from run to run.
QByteArray digestOf(const QByteArray& bytes) {
  // Only the first 32 hex characters of the SHA-256 are kept. Notes compare these strings exactly,
  // so every writer and reader must go through this one function.
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
}

// "size time digest" of the file a stamp was taken of, the digest only when
// the file still holds what the stamp saw ("-" otherwise); "-" without a stamp.
QByteArray stampNote(const FileStamp& s) {
  if (!s.valid()) return QByteArrayLiteral("-");
  QFile f(s.path);
  const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  // The size and time are always the stamp's own. The digest is added only when the file still has
  // the stamp's size and content digest, so a file changed since loading is never recorded as
  // though it were the loaded one.
  const bool same = s.hasDigest && bytes.size() == s.size && contentDigest(bytes) == s.digest;
  return QByteArray::number(qint64(s.size)) + ' ' + QByteArray::number(qint64(s.modifiedNs)) + ' ' +
         (same ? digestOf(bytes) : QByteArrayLiteral("-"));
}

// Whether the file at `path` is no longer what `note` says it was; the time
// it was written then and now, in nanoseconds.
bool changedSinceNote(const QByteArray& note, const QString& path, int64_t& thenNs, int64_t& nowNs) {
  // A stamp of "-" has one part and counts as unchanged, as does a file that no longer exists.
  const QList<QByteArray> parts = note.split(' ');
  if (parts.size() != 3) return false;
  const FileStamp now = FileStamp::of(path);
  if (!now.valid()) return false;
  thenNs = parts[1].toLongLong();
  nowNs = now.modifiedNs;
  // A differing time or size is enough to report a change without reading the file. The digest is
  // compared only when both match and the note has one.
  if (thenNs != nowNs || parts[0].toLongLong() != now.size) return true;
  if (parts[2] == "-") return false;
  QFile f(path);
  // A file that cannot be opened counts as unchanged.
  return f.open(QIODevice::ReadOnly) && digestOf(f.readAll()) != parts[2];
}

// The bytes' check a note keeps of its recovery file.
QByteArray fileField(const QByteArray& bytes) {
  // "size digest": a recovery file that was cut short or altered fails the comparison in
  // FindRecoveredSheets.
  return QByteArray::number(bytes.size()) + ' ' + digestOf(bytes);
}

// The work file's note is a hidden file beside it: ".vantx001.tmp.note".
QByteArray workNoteName(const QString& workName) {
  return '.' + QFile::encodeName(workName) + kWorkNoteSuffix;
}

QString workNotePath(const QString& workPath) {
  const QFileInfo work(workPath);
  return work.absolutePath() + QLatin1Char('/') + QFile::decodeName(workNoteName(work.fileName()));
}

// Replaces the last four characters, so "recovered-x.dat" gives "recovered-x.txt". The name must
// end in ".dat".
QByteArray noteNameOf(const QByteArray& datName) {
  return datName.chopped(4) + QByteArrayLiteral(".txt");
}

// The file the open sheets belong to: recovered sheets not yet saved
// belong to the file they were recovered from.
QString belongsTo(const ExamWorkspace& ws) {
  const QString& dat = ws.common.DatPath;
  // After recovered sheets are opened, DatPath is NewDAT, so the note keeps naming the original
  // file until the sheets are saved under a real path.
  if ((dat.isEmpty() || dat == kNewDat) && !ws.main.RecoveredFrom.isEmpty()) return ws.main.RecoveredFrom;
  return dat.isEmpty() ? kNewDat : dat;
}

// For recovered sheets not yet saved, this is the stamp carried from their recovery note, so
// keeping them again still compares against the file as it was first loaded.
QByteArray belongingStamp(ExamWorkspace& ws) {
  const QString& dat = ws.common.DatPath;
  MainWindowState& m = ws.main;
  if ((dat.isEmpty() || dat == kNewDat) && !m.RecoveredFrom.isEmpty()) return m.RecoveredStamp;
  const FileStamp& s = ws.common.DatFound;
  // The file is read once for each stamp, not after every command.
  if (m.StampNote.isEmpty() || !m.StampNoteOf.sameFile(s) || m.StampNoteOf.path != s.path ||
      m.StampNoteOf.digest != s.digest) {
    m.StampNote = stampNote(s);
    m.StampNoteOf = s;
  }
  return m.StampNote;
}

QByteArray latin1(const QString& text) {
  return QStringEncoder(QStringConverter::Latin1).encode(text);
}

// The sheets and the options block, byte for byte as Save DAT writes them.
bool datBytes(ExamWorkspace& ws, QByteArray& out) {
  const SheetTable& sheets = ws.sheets;
  out.clear();
  QString text;
  for (int p = 0; p < sheets.SheetCount; ++p) {
    if (!ws.workFile.readRecord(sheets.SheetOrder[size_t(p)], text)) return false;
    if (sheets.FlagsInUse)
      setCol(text, sheetcols::kFlag,
             sheets.SheetFlags[size_t(p)] != 0 ? QStringLiteral("1") : QStringLiteral(" "));
    out += latin1(text);
    out.append("\r\n", 2);
  }
  QBuffer buffer(&out);
  // Append keeps the sheets already in `out`. WriteOnly alone would truncate the buffer to
  // nothing.
  buffer.open(QIODevice::WriteOnly | QIODevice::Append);
  return UnloadOPT(ws, buffer);
}

// Writes the sheets as a new recovery file with its note: in the data
// folder, or else the private folder in TEMP. The path, or empty with `failure`.
QString keepRecovery(const QByteArray& dat, QList<std::pair<QByteArray, QByteArray>> fields,
                     const QDateTime& keptAt, QString& failure) {
  // "kept" and "file" follow the caller's fields, so the file check always describes exactly the
  // bytes in `dat`.
  fields << std::pair{QByteArrayLiteral("kept"), QByteArray::number(keptAt.toMSecsSinceEpoch())}
         << std::pair{QByteArrayLiteral("file"), fileField(dat)};
  const QByteArray note = noteBytes(fields, nullptr);
  QStringList failures;
  // The stem is the prefix, the local time to the second and the process id. Existing names get
  // "-2", "-3" and so on, so no recovery file is overwritten.
  const QByteArray stem =
      kPrefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-")).toLatin1() +
      QByteArray::number(::getpid());
  // The folders are tried in turn, and the first one that takes both files wins. Each failure is
  // collected so that `failure` can name them all.
  for (const QString& place : keepFolders()) {
    const PrivateFolder folder(place, true);
    if (!folder.ok()) {
      failures << folder.error();
      continue;
    }
    QByteArray name = stem + ".dat";
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
      name = stem + '-' + QByteArray::number(n) + ".dat";
    // The sheets first: a note never names a file that is not whole.
    QString error;
    if (folder.write(name, dat, error) && folder.write(noteNameOf(name), note, error))
      return folder.filePath(name);
    // The sheets file is removed after a failed write, so no recovery file is left without its
    // note.
    folder.remove(name);
    failures << error;
  }
  failure = failures.join(QStringLiteral("; "));
  return {};
}

// Without a prompter every question answers No, so no recovered sheets are opened.
int box(ExamWorkspace& ws, const QString& text, int style) {
  return ws.ports.prompter ? ws.ports.prompter->msgBox(text, style, ws.common.AppTitle) : int(vbNo);
}

QString damagedLine(const QString& path) {
  return path + QStringLiteral(" is damaged (cut short) and was not used; it is kept");
}

QString damagedNotice(const QStringList& lines) {
  return QStringLiteral("Damaged Recovery Files") + CrLf + CrLf +
         QStringLiteral("These files were left by a session that was ended, but cannot be opened:") + CrLf +
         CrLf + lines.join(CrLf);
}

// What a dead run's work file held, as Save DAT would have written it.
std::optional<QByteArray> sheetsOfWorkFile(int fd, const Note& note) {
  // Each record slot of the work file is `length` bytes: a two-byte little-endian byte count, then
  // the record text. The order field lists 1-based slot numbers. For example, with length 400,
  // slot 3 starts at byte 800 and its count is read from bytes 800 and 801.
  const int length = note.field("record-length").toInt();
  if (length < 3) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  QByteArray records(qsizetype(st.st_size), Qt::Uninitialized);
  if (::pread(fd, records.data(), size_t(records.size()), 0) != ssize_t(records.size())) return std::nullopt;
  const QList<QByteArray> order = note.field("order").split(' ');
  const QByteArray flags = note.field("flags");
  const bool flagsInUse = note.field("flags-in-use") == "1";
  QByteArray out;
  for (qsizetype p = 0; p < order.size(); ++p) {
    if (order[p].isEmpty()) continue;
    const qint64 at = (order[p].toLongLong() - 1) * length;
    // A slot number of 0 or one past the end, or a count larger than the slot or the file, rejects
    // the whole set rather than giving partial sheets.
    if (at < 0 || at + 2 > records.size()) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(records.constData() + at);
    const int count = b[0] | (b[1] << 8);
    if (count > length - 2 || at + 2 + count > records.size()) return std::nullopt;
    QByteArray line = records.mid(at + 2, count);
    // Each flag is taken from the same position of the flags field: '1' sets the flag column,
    // anything else blanks it, as datBytes does.
    if (flagsInUse && line.size() >= sheetcols::kFlag)
      line[sheetcols::kFlag - 1] = p < flags.size() && flags[p] == '1' ? '1' : ' ';
    out += line + "\r\n";
  }
  return out + note.options;
}

}  // namespace

QString RecoveryFolder() {
  return dataFolder();
}

bool KeepUnsavedSheets(ExamWorkspace& ws, QString& failure) {
  // With nothing unsaved there is nothing to keep, and this counts as success.
  if (!ws.common.DatModified && !ws.common.SheetEdited) return true;
  // Without a work file there are no sheets to keep.
  if (!ws.workFile.isOpen() || ws.sheets.SheetCount < 0) return true;
  // UnLoadSheet runs before the records are read back, so whatever it stores is part of the kept
  // bytes.
  UnLoadSheet(ws);
  QByteArray dat;
  if (!datBytes(ws, dat)) {
    failure = QStringLiteral("the work file could not be read");
    return false;
  }
  const QList<std::pair<QByteArray, QByteArray>> fields{
      {QByteArrayLiteral("belongs"), belongsTo(ws).toUtf8()},
      {QByteArrayLiteral("stamp"), belongingStamp(ws)}};
  return !keepRecovery(dat, fields, QDateTime::currentDateTime(), failure).isEmpty();
}

// Looks only at prefixed names. A name ending in kPartSuffix is reported as damaged at once, and
// only ".dat" files are considered further. The result is sorted by keptAt with a stable sort, so
// files kept at the same moment stay in folder order.
std::vector<RecoveredSheets> FindRecoveredSheets(QStringList* damaged) {
  std::vector<RecoveredSheets> found;
  QStringList bad;
  for (const QString& place : keepFolders()) {
    const PrivateFolder folder(place, false);
    const QList<QByteArray> names = folder.names();
    for (const QByteArray& name : names) {
      if (!name.startsWith(kPrefix)) continue;
      const QString path = folder.filePath(name);
      if (name.endsWith(kPartSuffix)) {
        bad << damagedLine(path);
        continue;
      }
      if (!name.endsWith(".dat")) continue;
      QString why;
      const std::optional<QByteArray> dat = folder.read(name, why);
      if (!dat) {
        bad << path + QStringLiteral(" was not used: ") + why;
        continue;
      }
      const std::optional<QByteArray> noteText = folder.read(noteNameOf(name), why);
      std::optional<Note> note = noteText ? parseNote(*noteText) : std::nullopt;
      // An earlier version's note is the DAT file's path alone, and its
      // recovery file was renamed into place whole, or left empty.
      const QByteArray legacy = noteText && !note ? noteText->trimmed() : QByteArray();
      // An old single-line note is accepted only when it is an absolute path or NewDAT and the
      // sheets are not empty. Its file check is made from the data itself, and the file's
      // modification time stands for when it was kept.
      if (!legacy.isEmpty() && !legacy.contains('\n') && !dat->isEmpty() &&
          (legacy.startsWith('/') || legacy == kNewDat.toLatin1())) {
        note = Note{};
        note->fields.insert("belongs", legacy);
        note->fields.insert("file", fileField(*dat));
        note->fields.insert("kept", QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
      }
      // A missing note, or a size and digest that differ from the note, means the pair is not
      // whole: it is reported and left in place.
      if (!note || note->field("file") != fileField(*dat)) {
        bad << damagedLine(path);
        continue;
      }
      RecoveredSheets r;
      r.path = path;
      r.notePath = folder.filePath(noteNameOf(name));
      r.belongsTo = QString::fromUtf8(note->field("belongs"));
      r.keptAt = QDateTime::fromMSecsSinceEpoch(note->field("kept").toLongLong());
      // Only KeepSheetsOfEndedRuns writes "ended unclosed".
      r.leftByKill = note->field("ended") == "unclosed";
      r.stamp = note->field("stamp");
      found.push_back(r);
    }
  }
  // `damaged` is replaced even when it is empty, so it never holds stale entries.
  if (damaged) *damaged = bad;
  std::stable_sort(found.begin(), found.end(),
                   [](const RecoveredSheets& a, const RecoveredSheets& b) { return a.keptAt < b.keptAt; });
  return found;
}

// Offers the files oldest first. The first Yes loads that file and stops; No moves on to the next
// file. A failed load returns false without offering the rest.
bool OfferRecoveredSheets(ExamWorkspace& ws) {
  for (const RecoveredSheets& r : FindRecoveredSheets()) {
    const QString of =
        r.belongsTo == kNewDat ? QStringLiteral("a new file that was never saved") : r.belongsTo;
    QString text = QStringLiteral("Unsaved Sheets Recovered") + CrLf + CrLf +
                   QStringLiteral("The sheets of ") + of + CrLf;
    if (r.leftByKill)
      text += QStringLiteral("were left unsaved on ") + r.keptAt.toString(kDateFormat) +
              QStringLiteral(" when the program stopped without closing them.");
    else
      text += QStringLiteral("were kept unsaved on ") + r.keptAt.toString(kDateFormat) +
              QStringLiteral(" when the program was ended.");
    // The file may have been written again since: both are kept, and the user is told.
    if (int64_t thenNs = 0, nowNs = 0; changedSinceNote(r.stamp, r.belongsTo, thenNs, nowNs)) {
      const auto date = [](int64_t ns) {
        // The stamp times are nanoseconds, and QDateTime wants milliseconds.
        return QDateTime::fromMSecsSinceEpoch(ns / 1000000).toString(kDateFormat);
      };
      text += CrLf + CrLf + QStringLiteral("That file has changed since: it was last written on ") +
              date(thenNs) + QStringLiteral(" when the sheets were kept, and on ") + date(nowNs) +
              QStringLiteral(". Opening the sheets leaves it as it is.");
    }
    text += CrLf + CrLf + QStringLiteral("Open Them Now?") + CrLf + CrLf +
            QStringLiteral("No keeps them in ") + r.path;
    if (box(ws, text, vbYesNo + vbQuestion) != vbYes) continue;
    // DatPath points at the recovery file only so LoadDAT reads it. Afterwards it becomes NewDAT
    // and DatFound is cleared, so a save asks for a name and never writes into the recovery file.
    ws.common.DatPath = r.path;
    if (!LoadDAT(ws, false)) return false;
    // The sheets belong to no file yet: a save asks where they go.
    ws.common.DatPath = kNewDat;
    ws.common.DatFound = FileStamp();
    ws.common.DatModified = true;
    // Kept until the sheets are saved: a crash before that offers them again.
    ws.main.AcceptedRecovery = {r.path, r.notePath};
    ws.main.RecoveredFrom = r.belongsTo;
    ws.main.RecoveredStamp = r.stamp;
    return true;
  }
  return false;
}

// Removes both files of the accepted recovery and clears RecoveredFrom and RecoveredStamp, so
// belongsTo and belongingStamp fall back to DatPath and DatFound.
void DropAcceptedRecovery(ExamWorkspace& ws) {
  for (const QString& path : std::as_const(ws.main.AcceptedRecovery)) QFile::remove(path);
  ws.main.AcceptedRecovery.clear();
  ws.main.RecoveredFrom.clear();
  ws.main.RecoveredStamp.clear();
}

// Works in order: drops an accepted recovery once nothing is unsaved, removes a note that belongs
// to another work file or is no longer needed, then writes the current record and the new note.
// For example, after a save clears DatModified the note is removed, so a kill from then on leaves
// nothing to recover.
void NoteUnsavedSheets(ExamWorkspace& ws) {
  MainWindowState& m = ws.main;
  const bool unsaved = ws.common.DatModified || ws.common.SheetEdited;
  if (!m.AcceptedRecovery.isEmpty() && !unsaved) DropAcceptedRecovery(ws);
  const bool open = ws.workFile.isOpen() && ws.sheets.SheetCount >= 0;
  const QString notePath = open ? workNotePath(ws.workFile.path()) : QString();
  if (!m.WorkNotePath.isEmpty() && (m.WorkNotePath != notePath || !unsaved)) {
    QFile::remove(m.WorkNotePath);
    m.WorkNotePath.clear();
    m.WorkNote.clear();
  }
  if (!open || !unsaved) return;
  // The sheet on screen reaches the work file now, so that a kill loses none of it.
  if (ws.common.SheetEdited && ws.current.CurrentRecordNo > 0 &&
      !ws.current.CurrentRecord.startsWith(kKeyStudentNumber))
    ws.workFile.writeRecord(ws.current.CurrentRecordNo, ws.current.CurrentRecord);
  const SheetTable& sheets = ws.sheets;
  QByteArray order, flags;
  order.reserve(sheets.SheetCount * 5);
  for (int p = 0; p < sheets.SheetCount; ++p) {
    if (p > 0) order += ' ';
    order += QByteArray::number(sheets.SheetOrder[size_t(p)]);
    // One character per position, '1' or '0'; sheetsOfWorkFile treats only '1' as flagged.
    flags += sheets.SheetFlags[size_t(p)] != 0 ? '1' : '0';
  }
  QByteArray options;
  QBuffer buffer(&options);
  buffer.open(QIODevice::WriteOnly);
  // If the options block cannot be written, no new note is written for this command.
  if (!UnloadOPT(ws, buffer)) return;
  const QByteArray note = noteBytes({{"belongs", belongsTo(ws).toUtf8()},
                                     {"stamp", belongingStamp(ws)},
                                     {"record-length", QByteArray::number(ws.workFile.recordLength())},
                                     {"flags-in-use", sheets.FlagsInUse ? "1" : "0"},
                                     {"order", order},
                                     {"flags", flags},
                                     {"replaces", m.AcceptedRecovery.value(0).toUtf8()}},
                                    &options);
  // An unchanged note is not rewritten, so each command costs one comparison, not a file write.
  if (note == m.WorkNote && notePath == m.WorkNotePath) return;
  const QFileInfo work(ws.workFile.path());
  const PrivateFolder folder(work.absolutePath(), false, false);
  QString error;
  if (folder.write(workNoteName(work.fileName()), note, error)) {
    m.WorkNotePath = notePath;
    m.WorkNote = note;
  }
}

// removeStaleWorkFiles hands each leftover work file to the callback with an open descriptor.
// Returning true lets the work file go; false keeps it for the next start and adds a notice.
QStringList KeepSheetsOfEndedRuns(const QString& tempFolder) {
  QStringList notices;
  const PrivateFolder temp(tempFolder, false, false);
  removeStaleWorkFiles(tempFolder, [&](const QString& path, int fd) {
    const QByteArray noteName = workNoteName(QFileInfo(path).fileName());
    QString why;
    const std::optional<QByteArray> text = temp.read(noteName, why);
    // No note: the run had nothing unsaved.
    if (!text && !QFileInfo::exists(temp.filePath(noteName))) return true;
    const std::optional<Note> note = text ? parseNote(*text) : std::nullopt;
    const std::optional<QByteArray> dat = note ? sheetsOfWorkFile(fd, *note) : std::nullopt;
    // This text is reported when the note is missing or does not fit the work file. If
    // keepRecovery fails, it overwrites this with its own reason.
    QString failure =
        text ? QStringLiteral("its note does not match it") : QStringLiteral("its note: ") + why;
    if (dat) {
      struct stat st;
      // The work file's modification time, in milliseconds, marks the last moment the run wrote
      // its sheets, and stands as the kept time.
      const QDateTime edited = ::fstat(fd, &st) == 0
                                   ? QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                                    st.st_mtim.tv_nsec / 1000000)
                                   : QDateTime::currentDateTime();
      QList<std::pair<QByteArray, QByteArray>> fields{
          {"belongs", note->field("belongs")}, {"stamp", note->field("stamp")}, {"ended", "unclosed"}};
      if (!keepRecovery(*dat, fields, edited, failure).isEmpty()) {
        // The note is removed only after the recovery file exists, so a failure here still leaves
        // a note to try again with.
        temp.remove(noteName);
        // Opened recovered sheets the run had: the new recovery file holds them and every later edit.
        const QString replaced = QString::fromUtf8(note->field("replaces"));
        // Only a file named with the recovery prefix and lying directly in one of the keep folders
        // is deleted on the strength of the note's path.
        if (QFileInfo(replaced).fileName().startsWith(QLatin1String(kPrefix)) &&
            keepFolders().contains(QFileInfo(replaced).absolutePath())) {
          QFile::remove(replaced);
          // Its note is found by the same ".dat" to ".txt" rule as noteNameOf.
          QFile::remove(replaced.chopped(4) + QStringLiteral(".txt"));
        }
        return true;
      }
    }
    const QString of = note ? QString::fromUtf8(note->field("belongs")) : QStringLiteral("an unknown file");
    notices << QStringLiteral("Unsaved Sheets Kept in the Work File") + CrLf + CrLf +
                   QStringLiteral("The unsaved sheets of ") +
                   (of == kNewDat ? QStringLiteral("a new file") : of) + CrLf + QStringLiteral("are in ") +
                   path + CrLf + QStringLiteral("(") + failure +
                   QStringLiteral("). It is kept, and tried again at the next start.");
    return false;
  });
  // Notes whose work file is gone hold nothing any more.
  for (const QByteArray& name : temp.names())
    if (name.startsWith(".vantx") && name.endsWith(".tmp" + kWorkNoteSuffix) &&
        !QFileInfo::exists(temp.filePath(name.mid(1).chopped(kWorkNoteSuffix.size()))))
      temp.remove(name);
  // A folder another user could have filled is named, and nothing in it is used.
  for (const QString& place : keepFolders())
    if (const PrivateFolder folder(place, false); !folder.ok() && !folder.error().isEmpty())
      notices << privateFolderRefusal(folder.error());
  // Called only to collect the damaged list; the sheets it finds are offered later by
  // OfferRecoveredSheets.
  QStringList damaged;
  FindRecoveredSheets(&damaged);
  if (!damaged.isEmpty()) notices << damagedNotice(damaged);
  return notices;
}
