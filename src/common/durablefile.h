#pragma once
// The one way a file the user keeps is written: the new bytes go to a
// temporary file beside the target, and only when every byte reached it is
// the temporary renamed over the target. A failed write leaves the old file
// byte for byte as it was.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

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
