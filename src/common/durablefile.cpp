#include "common/durablefile.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

}  // namespace

bool writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes, unsigned mode, QString& error) {
  const QString target = folder + u'/' + name;
  const QString partial = target + QStringLiteral(".part");
  const QByteArray partialName = QFile::encodeName(partial);
  const int fd = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
  if (fd < 0) {
    error = systemError(errno);
    return false;
  }
  qsizetype done = 0;
  int failure = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) {
    // Never over a file already there (two files of one name).
    const QByteArray targetName = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, partialName.constData(), AT_FDCWD, targetName.constData(), RENAME_NOREPLACE) != 0) {
      failure = errno;
      if (failure == EINVAL) {  // a file system without the flag
        failure = QFileInfo::exists(target) ? EEXIST : 0;
        if (failure == 0 && ::rename(partialName.constData(), targetName.constData()) != 0) failure = errno;
      }
    }
  }
  if (failure != 0) {
    ::unlink(partialName.constData());
    error = systemError(failure);
    return false;
  }
  return true;
}

bool syncFolder(const QString& folder, QString& error) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0 || ::fsync(fd) != 0) {
    error = systemError(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool DurableFile::open() {
  if (m_file.open(QIODevice::WriteOnly)) return true;
  fail();
  return false;
}

void DurableFile::fail() {
  if (!m_failed) m_error = m_file.errorString();
  m_failed = true;
}

bool DurableFile::write(const QByteArray& bytes) {
  if (failed() || !m_file.isOpen()) {
    fail();
    return false;
  }
  if (m_file.write(bytes) != bytes.size() || m_file.error() != QFileDevice::NoError) {
    fail();
    return false;
  }
  return true;
}

bool DurableFile::writeLine(const QByteArray& bytes) { return write(bytes) && write(QByteArrayLiteral("\r\n")); }

bool DurableFile::commit() {
  if (!m_file.isOpen()) {
    fail();
    return false;
  }
  // QSaveFile::commit() renames even after a short final write of its
  // buffer, so the buffer is pushed out and checked here first.
  if (failed() || !m_file.flush() || m_file.error() != QFileDevice::NoError) {
    fail();
    cancel();
    return false;
  }
  if (!m_file.commit()) {
    fail();
    return false;
  }
  return true;
}

void DurableFile::cancel() {
  if (!m_file.isOpen()) return;
  m_file.cancelWriting();
  // Commit after a cancel removes the temporary and leaves the target alone.
  m_file.commit();
}
