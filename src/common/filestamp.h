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
#include <QString>
#include <cstdint>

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

// True when `path` exists and no longer holds what it held when `known` was
// taken. A file never stamped, or gone since, counts as unchanged: nothing
// on disk would be lost by writing it.
bool changedSince(const FileStamp& known, const QString& path);
