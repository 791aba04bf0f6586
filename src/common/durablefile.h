#pragma once
// The one way a file the user keeps is written: the new bytes go to a
// temporary file beside the target, and only when every byte reached the
// medium is the temporary renamed over the target and the folder synced, so
// a save that reports success survives a power cut. A failed write leaves
// the old file byte for byte as it was.
//
// Temporary names are this program's own: ".vt", the writer's process id in
// base 36, "." and six random letters or digits, at most 15 bytes whatever
// the target's name. Every call works on the name inside a descriptor of the
// folder, so the length of the folder's path never counts: any name the
// system accepts, up to its longest, can be saved again. A temporary is made
// exclusively and owner-only, and one left by a process that is gone is
// removed by the next save into its folder (or an open of a file there).

#include <QByteArray>
#include <QFile>
#include <QString>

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

// Whether `name` has the form of this program's temporary names.
bool isTemporaryName(const QByteArray& name);
// Removes from `folder` the temporaries of processes that are gone (own
// files only; one still locked by its writer is left). Returns how many.
int removeLeftoverTemporaries(const QString& folder);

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
  QIODevice& device() { return m_file; }
  // Writes all of bytes; false (and failed from then on) when any is lost.
  bool write(const QByteArray& bytes);
  // The bytes and CR LF.
  bool writeLine(const QByteArray& bytes);
  // True once a write or the open failed.
  bool failed() const { return m_failed || m_file.error() != QFileDevice::NoError; }
  // Flushes, syncs the file, renames it over the target and syncs the
  // folder. False, with the target untouched and the temporary removed,
  // when anything before the rename failed; false too when the folder's
  // sync failed after it.
  bool commit();
  // Drops what was written; the target stays as it was.
  void cancel();
  // The first failure's own text; empty while none.
  QString errorString() const { return m_error; }

 private:
  void fail(int code);
  void fail();
  void closeAll();
  QString m_path;
  QByteArray m_name, m_temp;  // the target's and the temporary's names in the folder
  int m_dir = -1, m_fd = -1;
  unsigned m_mode = 0;  // the mode the file gets
  QFile m_file;
  bool m_failed = false;
  QString m_error;
};
