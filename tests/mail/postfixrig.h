#pragma once
// What the mail tests that meet a real Postfix share: the private instance
// (fixtures/postfix_instance.py) and the scan of a live process's memory for
// what must not outlive a run.

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "support/testports.h"

class Postfix {
 public:
  // Empty when the instance serves; otherwise why it could not start.
  QString start(const QString& root) {
    m_root = root;
    plain = testPort();
    secure = testPort();
    wrapped = testPort();
    slow = testPort();
    utf8 = testPort();
    const QString out = script({"start", root, QString::number(plain), QString::number(secure),
                                QString::number(wrapped), QString::number(slow), QString::number(utf8)});
    m_running = out == "ready";
    return m_running ? QString() : out.isEmpty() ? QStringLiteral("no answer from postfix_instance.py") : out;
  }
  ~Postfix() {
    if (m_running) script({"stop", m_root});
  }
  // The messages delivered to user@example.org, once there are `count`
  // (or when `waitMs` has passed).
  QStringList mailbox(const QString& user, int count, int waitMs = 20000) const {
    QElapsedTimer t;
    t.start();
    QStringList found;
    for (;;) {
      found.clear();
      for (const char* sub : {"new", "cur"}) {
        const QDir d(m_root + "/mail/example.org/" + user + "/" + sub);
        for (const QString& n : d.entryList(QDir::Files, QDir::Name)) found << d.filePath(n);
      }
      if (found.size() >= count || t.elapsed() > waitMs) return found;
      QThread::msleep(100);
    }
  }
  QString log() const {
    QFile f(m_root + "/maillog");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }
  // The log once it holds `line` (Postfix writes its log after the client
  // has gone, so a test waits for the line that ends what it counts), or as
  // it stands after waitMs.
  QString logOnce(const QString& line, int waitMs = 10000) const {
    QElapsedTimer t;
    t.start();
    for (;;) {
      const QString l = log();
      if (l.contains(line) || t.elapsed() > waitMs) return l;
      QThread::msleep(50);
    }
  }
  QString caFile() const { return m_root + "/certs/ca.pem"; }
  quint16 plain = 0, secure = 0, wrapped = 0, slow = 0, utf8 = 0;

 private:
  QString script(const QStringList& args) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/python3", QStringList{VT_FIXTURES "/postfix_instance.py"} + args);
    if (!p.waitForFinished(90000)) return QStringLiteral("postfix_instance.py did not finish");
    return QString::fromLocal8Bit(p.readAll()).trimmed();
  }
  QString m_root;
  bool m_running = false;
};

// Calls `visit(region name, offset of the block, block, own)` for each block
// of the writable memory of process `pid` (its heap, stacks and data): the
// block's first `own` bytes are its own, the `overlap` bytes after them the
// next block's start. Empty, or why the memory cannot be read.
using MemoryVisit = std::function<void(const QString&, quint64, const QByteArray&, qsizetype)>;
inline QString scanWritableMemory(pid_t pid, qsizetype overlap, const MemoryVisit& visit) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read the maps");
  const int mem = ::open(QStringLiteral("/proc/%1/mem").arg(pid).toLatin1().constData(), O_RDONLY);
  if (mem < 0) return "cannot open the memory: " + QString::fromLocal8Bit(std::strerror(errno));
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 5 || f[1].size() < 2 || f[1][1] != 'w') continue;
    const QList<QByteArray> range = f[0].split('-');
    const quint64 from = range[0].toULongLong(nullptr, 16), to = range[1].toULongLong(nullptr, 16);
    // A sanitizer's shadow is terabytes of reserved, untouched address
    // space: no program data lives there.
    if (to - from > (quint64(1) << 34)) continue;
    constexpr quint64 kBlock = quint64(32) << 20;
    QByteArray bytes;
    for (quint64 at = from; at < to; at += kBlock) {
      const quint64 length = std::min<quint64>(kBlock + quint64(overlap), to - at);
      bytes.resize(qsizetype(length));
      const ssize_t got = ::pread(mem, bytes.data(), size_t(length), off_t(at));
      if (got <= 0) break;  // a guard page or a mapping with nothing behind it
      bytes.truncate(got);
      visit(QString::fromLatin1(f.size() > 5 ? f[5] : f[0]), at - from, bytes,
            qsizetype(std::min<quint64>(kBlock, to - at)));
    }
  }
  ::close(mem);
  return QString();
}

// Where a byte string stands in the writable memory of process `pid`, as
// "region+offset" texts.
inline QStringList foundInMemory(pid_t pid, const QList<QByteArray>& needles) {
  QStringList found;
  qsizetype longest = 0;
  for (const QByteArray& n : needles) longest = std::max(longest, n.size());
  // Blocks overlap by a needle's length, so a needle across two blocks is
  // found once.
  const QString why = scanWritableMemory(
      pid, longest, [&](const QString& region, quint64 offset, const QByteArray& bytes, qsizetype own) {
        for (const QByteArray& n : needles)
          for (qsizetype i = bytes.indexOf(n); i >= 0 && i < own; i = bytes.indexOf(n, i + 1))
            found << region + "+" + QString::number(offset + quint64(i), 16) + ": " +
                         QString::fromLatin1(n.toHex());
      });
  if (!why.isEmpty()) found << why;
  return found;
}

inline QByteArray utf16(const QString& s) {
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}
