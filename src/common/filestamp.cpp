/*
 * Takes stamps of files and compares them by content. FileStamp::of opens the file afresh and
 * reads every byte into a ContentDigest. On a file system in the cachedRemotely list it tries
 * readDirect first, and otherwise, or when that is refused, it uses readPlain. Then it re-stats
 * the file and records identity, times and size next to the digest. FileStamp::ofBytes takes its
 * digest from the bytes already streamed through DigestingWriter or a reader, so nothing is read
 * twice. changedSince compares a stored stamp with a fresh one.
 */
#include "common/filestamp.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Compared with statfs's f_type in cachedRemotely; NFS's value comes from linux/magic.h instead.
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
  // When fstatfs fails the file counts as not remote, so only the plain read is tried.
  if (::fstatfs(fd, &fs) != 0) return false;
  const long type = long(fs.f_type);
  return type == kFuseMagic || type == long(NFS_SUPER_MAGIC) || type == kCifsMagic || type == kSmb2Magic ||
         type == kCephMagic || type == kV9fsMagic || type == kAfsFsMagic;
}

// The buffer for O_DIRECT reads is aligned to kAlign, and kChunk is a multiple of it (256 × 4096).
constexpr size_t kAlign = 4096;
constexpr size_t kChunk = 1 << 20;

bool readPlain(int fd, ContentDigest& out) {
  out = ContentDigest();
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    // Each read starts at the count digested so far, so a short read just continues from there; a
    // read of 0 bytes is the end of the file.
    const ssize_t n = ::pread(fd, buffer.get(), kChunk, off_t(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.add(buffer.get(), n);
  }
}

// A read that goes to the file system for every byte (O_DIRECT): what a
// share's server holds now, past the page and attribute caches. False when
// the file system refuses direct reads.
bool readDirect(const QByteArray& name, ContentDigest& out) {
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECT | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(kAlign, kChunk)),
                                                     &std::free);
  // If aligned_alloc fails, no read happens and false is returned, so the caller falls back to
  // readPlain.
  bool ok = buffer != nullptr;
  out = ContentDigest();
  while (ok) {
    const ssize_t n = ::pread(fd, buffer.get(), kChunk, off_t(out.size()));
    if (n < 0 && errno == EINTR) continue;
    // A refused direct read fails here, and readPlain then restarts at offset 0, because it resets
    // `out` itself.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.add(buffer.get(), n);
  }
  ::close(fd);
  return ok;
}

constexpr uint64_t kP1 = 0x9e3779b185ebca87ULL, kP2 = 0xc2b2ae3d27d4eb4fULL, kP3 = 0x165667b19e3779f9ULL,
                   kP4 = 0x85ebca77c2b2ae63ULL, kP5 = 0x27d4eb2f165667c5ULL;

inline uint64_t rotl(uint64_t x, int r) {
  // r must be between 1 and 63, since a shift by 64 is undefined; every caller passes a value from
  // 1 to 31.
  return (x << r) | (x >> (64 - r));
}
inline uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint64_t mixRound(uint64_t acc, uint64_t input) {
  return rotl(acc + input * kP2, 31) * kP1;
}

}  // namespace

void ContentDigest::stripe(const char* p) {
  // Each 32-byte stripe gives one 8-byte word to each of the four lanes, loaded through memcpy so
  // `p` need not be aligned.
  for (int i = 0; i < 4; ++i) m_lane[i] = mixRound(m_lane[i], load64(p + 8 * i));
}

void ContentDigest::add(const char* data, qsizetype size) {
  if (size <= 0) return;
  m_size += size;
  // Example: with 20 bytes pending, adding 50 takes 12 to fill the stripe and processes it. Of the
  // remaining 38, one stripe of 32 is processed and 6 are left pending.
  if (m_pendingBytes > 0) {
    const qsizetype take = std::min<qsizetype>(32 - m_pendingBytes, size);
    std::memcpy(m_pending + m_pendingBytes, data, size_t(take));
    m_pendingBytes += int(take);
    data += take;
    size -= take;
    if (m_pendingBytes < 32) return;
    stripe(m_pending);
    m_pendingBytes = 0;
  }
  for (; size >= 32; data += 32, size -= 32) stripe(data);
  std::memcpy(m_pending, data, size_t(size));
  m_pendingBytes = int(size);
}

uint64_t ContentDigest::value() const {
  // It is const and folds in the pending tail without consuming it, so more bytes can still be
  // added afterwards.
  uint64_t h = rotl(m_lane[0], 1) + rotl(m_lane[1], 7) + rotl(m_lane[2], 12) + rotl(m_lane[3], 18);
  for (const uint64_t lane : m_lane) h = (h ^ mixRound(0, lane)) * kP1 + kP4;
  h += uint64_t(m_size);
  const char* p = m_pending;
  int left = m_pendingBytes;
  for (; left >= 8; p += 8, left -= 8) h = rotl(h ^ mixRound(0, load64(p)), 27) * kP1 + kP4;
  for (; left > 0; ++p, --left) h = rotl(h ^ (uint64_t(uint8_t(*p)) * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

uint64_t contentDigest(const QByteArray& bytes) {
  ContentDigest d;
  d.add(bytes.constData(), bytes.size());
  return d.value();
}

qint64 DigestingWriter::writeData(const char* data, qint64 size) {
  const qint64 written = m_inner.write(data, size);
  // Only the bytes the inner device accepted are digested; a result of -1 adds nothing.
  if (written > 0) m_digest.add(data, written);
  return written;
}

FileStamp FileStamp::ofBytes(const QString& path, int fd, const ContentDigest& digest) {
  FileStamp s;
  struct stat st {};
  if (path.isEmpty()) return s;
  // Given a descriptor, the identity is that of the open file, not whatever the path names by now.
  if (fd >= 0 ? ::fstat(fd, &st) != 0 : ::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
  s.path = path;
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  // What was read or written, whatever size a share's cache still holds.
  s.size = digest.size();
  s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  s.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
  s.hasDigest = true;
  s.digest = digest.value();
  return s;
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
  // Only regular files are read. For any other kind hasDigest stays false, so sameContent falls
  // back to sameFile.
  if (fd >= 0 && S_ISREG(st.st_mode)) {
    ContentDigest bytes;
    bool read = cachedRemotely(fd) && readDirect(name, bytes);
    if (!read) read = readPlain(fd, bytes);
    // The size as the read left it (on a share the read refreshes it), so
    // bytes a read did not reach, behind a size cached too small, still
    // count as a difference.
    struct stat after {};
    if (read && ::fstat(fd, &after) == 0) {
      st = after;
      s.hasDigest = true;
      s.digest = bytes.value();
    }
  }
  // If the read failed, the stat taken before the read is kept and the stamp has no digest.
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
  // Returns false for a stamp never taken, a stamp of another path, or a file that can no longer
  // be seen.
  if (!known.valid() || known.path != path) return false;
  const FileStamp now = FileStamp::of(path);
  return now.valid() && !now.sameContent(known);
}
