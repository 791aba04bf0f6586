#pragma once
// What a file held when this program last read or wrote it: its device,
// inode, size, modification and change times, and a digest of its bytes. A
// save compares the stamp it took then with the file as it is now, so it can
// tell when another window or user changed the file in between.
//
// The question is one of content: a share's attribute cache can show the
// old size and time for seconds after another machine wrote the file, and a
// FAT stamp is two seconds coarse, so the bytes are read back from the
// medium. A file only touched (same bytes) counts as unchanged.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>

// A digest of bytes taken as they stream past: the same bytes give the same
// value however they were cut into pieces, so the bytes a reader or a
// writer handles once can be digested on their way.
class ContentDigest {
 public:
  void add(const char* data, qsizetype size);
  uint64_t value() const;  // of every byte added so far
  int64_t size() const { return m_size; }

 private:
  void stripe(const char* p);
  uint64_t m_lane[4] = {0x60ea27eeadc0b5d6ULL, 0xc2b2ae3d27d4eb4fULL, 0ULL, 0x61c8864e7a143579ULL};
  char m_pending[32] = {};
  int m_pendingBytes = 0;
  int64_t m_size = 0;
};

struct FileStamp {
  QString path;  // the file it was taken of; empty when none was taken
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modifiedNs = 0, changedNs = 0;
  bool hasDigest = false;  // false when the bytes could not be read
  uint64_t digest = 0;

  // The stamp of `path` now, its bytes read back through a fresh descriptor
  // that sees past the caches of a share; an empty stamp when the file
  // cannot be seen.
  static FileStamp of(const QString& path);
  // The stamp of the bytes this program just read or wrote at `path`, from
  // start to end, with their digest: the file's identity and times are
  // asked of `fd` (or of the path when `fd` is -1), no byte is read again.
  // An empty stamp when the file cannot be seen.
  static FileStamp ofBytes(const QString& path, int fd, const ContentDigest& digest);
  bool valid() const { return !path.isEmpty(); }
  bool sameFile(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
           changedNs == o.changedNs;
  }
  // Same bytes when both digests are known; otherwise the same file, size and times.
  bool sameContent(const FileStamp& o) const {
    if (hasDigest && o.hasDigest) return digest == o.digest && size == o.size;
    return sameFile(o);
  }
};

// The digest a stamp keeps of a file's bytes.
uint64_t contentDigest(const QByteArray& bytes);

// Passes every byte written on to `inner` (open for writing), keeping
// their digest, so a save can stamp what it wrote without reading it back.
class DigestingWriter : public QIODevice {
 public:
  explicit DigestingWriter(QIODevice& inner) : m_inner(inner) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  const ContentDigest& digest() const { return m_digest; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  QIODevice& m_inner;
  ContentDigest m_digest;
};

// True when `path` exists and no longer holds what it held when `known` was
// taken. A file never stamped, or gone since, counts as unchanged: nothing
// on disk would be lost by writing it.
bool changedSince(const FileStamp& known, const QString& path);
