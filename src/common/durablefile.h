#pragma once
// The one way a file the user keeps is written: the new bytes go to a
// temporary file beside the target, and only when every byte reached it is
// the temporary renamed over the target. A failed write leaves the old file
// byte for byte as it was.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A new folder of generated files (mail files, post-it pages) is made
// durable once rather than file by file: writeNewFile() for each file, then
// one syncFolder() for them all.

// Writes `bytes` as the new file `name` of `folder`: created exclusively
// under a temporary name with `mode` (less the umask), every write checked,
// then renamed to `name`, never over anything already there; a planted link
// is never followed. False with `error` set when it failed; no part of the
// file is left then.
bool writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes, unsigned mode, QString& error);
// One sync for every file written into `folder`, and the folder's own
// entries. False with `error` set when it failed.
bool syncFolder(const QString& folder, QString& error);

class DurableFile {
 public:
  explicit DurableFile(const QString& path) : m_file(path) {}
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
  // Flushes, checks that nothing failed, and only then replaces the target.
  // False, with the target untouched and the temporary removed, otherwise.
  bool commit();
  // Drops what was written; the target stays as it was.
  void cancel();
  // The first failure's own text; empty while none.
  QString errorString() const { return m_error; }

 private:
  void fail();
  QSaveFile m_file;
  bool m_failed = false;
  QString m_error;
};
