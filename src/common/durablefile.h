#pragma once
// The one way a file the user keeps is written: the new bytes go to a
// temporary file beside the target, and only when every byte reached the
// medium is the temporary renamed over the target and the folder synced, so
// a save that reports success survives a power cut. A failed write leaves
// the old file byte for byte as it was.
//
// Temporary names are this program's own: ".vt", the writer's process id in
// base 36, ".", five letters or digits that stand for the writer's machine
// and six random ones, at most 20 bytes whatever the target's name. Every
// call works on the name inside a descriptor of the folder, so the length
// of the folder's path never counts: any name the system accepts, up to its
// longest, can be saved again. A temporary is made exclusively and
// owner-only. One left by a process of this machine that is gone, and that
// nobody holds locked, is removed by the first save, load or export into
// its folder in a run; another machine's are never touched, so two
// machines can save into one share at once.
//
// A save keeps the file's identity: owner, group, mode, POSIX ACL, user.*
// extended attributes and hard links. Where the new file cannot carry them
// (another owner, a group the user is not in, more than one link, a folder
// the user may not write or a sticky one that refuses the rename), the bytes
// are replaced in place instead: the old bytes are first written durably to
// a private copy in the user's data folder, then the file is overwritten
// through its own descriptor and synced, then the copy is removed. Callers
// see one commit() whichever way it went.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// A new folder of generated files (mail files, post-it pages) is made
// durable once rather than file by file: writeNewFile() for each file, then
// one syncFolder() for them all.

// Writes `bytes` as the new file `name` of `folder`: created exclusively
// under a temporary name with `mode` (less the umask), every write checked,
// then renamed to `name`, never over anything already there; a planted link
// is never followed. False with `error` set when it failed; no part of the
// file is left then.
bool writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes, unsigned mode,
                  QString& error);
// One sync for every file written into `folder`, and the folder's own
// entries. False with `error` set when it failed.
bool syncFolder(const QString& folder, QString& error);
// Syncs a file some other layer has just replaced, then its folder.
bool syncFileAndFolder(const QString& path, QString& error);

// Whether `name` has the form of this program's temporary names (also the
// older form without the machine's part).
bool isTemporaryName(const QByteArray& name);
// Removes from `folder` the temporaries of this machine's processes that
// are gone (own files only; one still locked by its writer is left; one of
// the older form only when untouched for ten minutes), the first time in a
// run that the folder is swept. Returns how many.
int removeLeftoverTemporaries(const QString& folder);

// The private folder where an in-place save keeps the old bytes until the
// new ones are on the medium: `$XDG_DATA_HOME/vantorim`, or
// `~/.local/share/vantorim`.
QString savedCopyFolder();
// Writes `bytes`, the contents `original` had, durably to a new owner-only
// copy in that folder whose name records `original`. The copy's path, or an
// empty one with `error` set.
QString keepSavedCopy(const QString& original, const QByteArray& bytes, QString& error);
// The copies an interrupted in-place save left behind, one line each: the
// copy and the file whose old bytes it holds. Empty when there are none.
QStringList leftoverSavedCopies();
// The start-up notice naming those copies; empty when there are none.
QString leftoverSavedCopiesNotice();

class DurableFile {
 public:
  explicit DurableFile(const QString& path) : m_path(path) {}
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;
  // An uncommitted file is discarded; the target stays as it was.
  ~DurableFile() { cancel(); }

  // Starts the new contents; false when the temporary cannot be made.
  bool open();
  // The device to write through; check failed() or commit() for the outcome.
  QIODevice& device() { return m_inPlace ? static_cast<QIODevice&>(m_buffer) : m_file; }
  // Writes all of bytes; false (and failed from then on) when any is lost.
  bool write(const QByteArray& bytes);
  // The bytes and CR LF.
  bool writeLine(const QByteArray& bytes);
  // True once a write or the open failed.
  bool failed() const { return m_failed || (!m_inPlace && m_file.error() != QFileDevice::NoError); }
  // Flushes, syncs the file, renames it over the target and syncs the
  // folder. False, with the target untouched and the temporary removed,
  // when anything before the rename failed; false too when the folder's
  // sync failed after it.
  bool commit();
  // Drops what was written; the target stays as it was.
  void cancel();
  // The first failure's own text; empty while none.
  QString errorString() const { return m_error; }
  // The file, its folder and the system's reason, one a line (CR LF), for
  // the message that refuses a save; empty while nothing failed.
  QString failureDetail() const;
  // True when the save replaces the bytes of the existing file rather than
  // renaming a new file over it (known once open() succeeded).
  bool inPlace() const { return m_inPlace; }

 private:
  void fail(int code);
  void fail();
  void closeAll();
  bool carryIdentity(int old, const struct stat& st);
  bool commitInPlace();
  QString m_path;
  QString m_target, m_folder;  // the file written (links followed) and its folder
  QByteArray m_name, m_temp;   // the target's and the temporary's names in the folder
  int m_dir = -1, m_fd = -1;
  int m_old = -1;  // the existing file, written through in place
  bool m_inPlace = false;
  QByteArray m_bytes;  // the new contents of an in-place save
  QBuffer m_buffer;
  unsigned m_mode = 0;  // the mode the file gets
  QFile m_file;
  bool m_failed = false;
  QString m_error;
};
