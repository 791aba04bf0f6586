#include "common/durablefile.h"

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
