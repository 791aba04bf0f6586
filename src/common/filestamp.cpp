#include "common/filestamp.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

// Fixed, so two stamps of one run compare; the digest never leaves the process.
constexpr size_t kDigestSeed = 0x5a17c0de9e3779b9ULL & size_t(-1);

constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = long(0xff534d42);
constexpr long kSmb2Magic = long(0xfe534d42);
constexpr long kCephMagic = 0x00c36400;
constexpr long kV9fsMagic = 0x01021997;
constexpr long kAfsFsMagic = 0x6b414653;

// File systems whose kernel caches can lag behind what another machine
// wrote: a buffered read there stops at the size the attribute cache holds.
bool cachedRemotely(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  const long type = long(fs.f_type);
  return type == kFuseMagic || type == long(NFS_SUPER_MAGIC) || type == kCifsMagic || type == kSmb2Magic ||
         type == kCephMagic || type == kV9fsMagic || type == kAfsFsMagic;
}

constexpr size_t kAlign = 4096;
constexpr size_t kChunk = 1 << 20;

bool readPlain(int fd, QByteArray& out) {
  out.clear();
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.get(), kChunk, off_t(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer.get(), n);
  }
}

// A read that goes to the file system for every byte (O_DIRECT): what a
// share's server holds now, past the page and attribute caches. False when
// the file system refuses direct reads.
bool readDirect(const QByteArray& name, QByteArray& out) {
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECT | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(kAlign, kChunk)),
                                                     &std::free);
  bool ok = buffer != nullptr;
  out.clear();
  while (ok) {
    const ssize_t n = ::pread(fd, buffer.get(), kChunk, off_t(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.append(buffer.get(), n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

uint64_t contentDigest(const QByteArray& bytes) {
  return uint64_t(qHashBits(bytes.constData(), size_t(bytes.size()), kDigestSeed));
}

FileStamp FileStamp::of(const QString& path) {
  FileStamp s;
  if (path.isEmpty()) return s;
  const QByteArray name = QFile::encodeName(path);
  // A fresh descriptor each time: an open one would keep what it cached.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    if (::stat(name.constData(), &st) != 0) return s;
  } else if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return s;
  }
  if (fd >= 0 && S_ISREG(st.st_mode)) {
    QByteArray bytes;
    bool read = cachedRemotely(fd) && readDirect(name, bytes);
    if (!read) read = readPlain(fd, bytes);
    // The size as the read left it (on a share the read refreshes it), so
    // bytes a read did not reach, behind a size cached too small, still
    // count as a difference.
    struct stat after {};
    if (read && ::fstat(fd, &after) == 0) {
      st = after;
      s.hasDigest = true;
      s.digest = contentDigest(bytes);
    }
  }
  if (fd >= 0) ::close(fd);
  s.path = path;
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  s.size = int64_t(st.st_size);
  s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  s.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
  return s;
}

bool changedSince(const FileStamp& known, const QString& path) {
  if (!known.valid() || known.path != path) return false;
  const FileStamp now = FileStamp::of(path);
  return now.valid() && !now.sameContent(known);
}
