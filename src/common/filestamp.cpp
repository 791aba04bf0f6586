#include "common/filestamp.h"

#include <sys/stat.h>

#include <QFile>

FileStamp FileStamp::of(const QString& path) {
  FileStamp s;
  struct stat st {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
  s.path = path;
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  s.size = int64_t(st.st_size);
  s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  return s;
}

bool changedSince(const FileStamp& known, const QString& path) {
  if (!known.valid() || known.path != path) return false;
  const FileStamp now = FileStamp::of(path);
  return now.valid() && !now.sameFile(known);
}
