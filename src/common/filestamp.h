#pragma once
// What identifies a file's contents without reading them: its device, inode,
// size and modification time. A save compares the stamp it took when it last
// read or wrote a file with the file's stamp now, so it can tell when another
// window or user replaced or changed the file in between.

#include <QString>
#include <cstdint>

struct FileStamp {
  QString path;  // the file it was taken of; empty when none was taken
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modifiedNs = 0;

  // The stamp of `path` now; an empty stamp when the file cannot be seen.
  static FileStamp of(const QString& path);
  bool valid() const { return !path.isEmpty(); }
  bool sameFile(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
  }
};

// True when `path` exists and is no longer the file `known` was taken of.
// A file never stamped, or gone since, counts as unchanged: nothing on disk
// would be lost by writing it.
bool changedSince(const FileStamp& known, const QString& path);
