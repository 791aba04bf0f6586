#pragma once
// The random-access work file of the open DAT file's sheets: fixed-size
// records numbered from 1, each a 16-bit little-endian character count and
// then the characters, one Latin-1 byte each. It lives in the TEMP folder and
// is always made anew with owner-only permissions, and locked while it is in
// use so that no other run takes it for the leftover of a crash.

#include <QFile>
#include <QString>
#include <functional>

class WorkFile {
 public:
  WorkFile() = default;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile() { close(); }

  // Creates path exclusively (never an existing file or link) for records of
  // recordLength bytes and locks it. False, with nothing open, when that fails.
  bool create(const QString& path, int recordLength);
  bool isOpen() const { return m_file.isOpen(); }
  QString path() const { return m_file.fileName(); }
  int recordLength() const { return m_length; }
  // Records the file holds (whole or partial).
  int recordCount() const;

  // Reads record n (from 1). False when n lies outside the file, the count
  // does not fit the record, or the read fails; text is then empty.
  bool readRecord(int n, QString& text);
  QString readRecord(int n) {
    QString t;
    readRecord(n, t);
    return t;
  }
  // Records first..last read at once, for a pass over many of them.
  class Span {
   public:
    // What readRecord(n, text) gives; from memory for the records read at
    // once, from the file for any other. The text's storage is reused.
    bool take(int n, QString& text);

   private:
    friend class WorkFile;
    WorkFile* m_file = nullptr;
    int m_first = 1;
    qint64 m_length = 0, m_readTo = 0, m_fileEnd = 0;  // offsets in the file
    QByteArray m_bytes;
  };
  Span readSpan(int first, int last);
  // Writes text as record n (from 1), filling the rest of the record with
  // zero bytes. False when the text does not fit a record or the write fails.
  bool writeRecord(int n, const QString& text);
  // The same for text already held as Latin-1 bytes.
  bool writeRecord(int n, const char* latin1, int count);
  // The same in two steps, for a caller that builds the text in place (a
  // load, sheet after sheet): room for record n's recordLength() - 2 bytes,
  // or null when it cannot be written; then commitRecord(count) writes the
  // first count bytes there as writeRecord would. Any other call to the file
  // in between, or a room not committed, writes nothing.
  char* recordRoom(int n);
  bool commitRecord(int count);
  // Pushes buffered writes to the file; false when that fails.
  bool flush();
  void close();
  // Closes the file and deletes it; false when it could not be deleted. A
  // file that another has put at the name meanwhile is left alone.
  bool remove();

 private:
  bool writePending();
  QFile m_file;
  int m_length = 0;
  // Records appended one after another (a load streams thousands) are
  // gathered here and reach the file in large blocks; any other access
  // writes them first. Rewrites of records already in the file go straight
  // through, so their result is known at once.
  QByteArray m_pending;
  qsizetype m_pendingLength = 0;  // bytes of m_pending in use
  qint64 m_pendingAt = 0;
  qint64 m_fileEnd = 0;  // bytes written through to the file
  qint64 m_roomAt = -1;  // the file offset of the room handed out, -1 when none
  // The file's bytes from m_readAt on, read with the last record that was
  // not among them: the passes that read record after record then need a
  // read of the file for a block of records, not for each. Any write drops it.
  QByteArray m_read;
  qint64 m_readAt = 0, m_readLength = 0;
};

// Deletes the work files ("vantx*.tmp") in folder that belong to this user
// and that no running program holds locked: the leftovers of runs that
// ended without their shutdown. `mayRemove`, when given, is asked first for
// each, with the file's path and a descriptor of it that holds the lock; a
// file it answers false for stays. Returns how many were deleted.
int removeStaleWorkFiles(const QString& folder,
                         const std::function<bool(const QString& path, int fd)>& mayRemove = {});
