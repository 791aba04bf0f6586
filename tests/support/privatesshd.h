#pragma once
// A private sshd on loopback, with its own host and user keys, for the tests
// and benches that mount a folder of this machine through sshfs, as a share
// of another machine. stop() (or the destructor) unmounts every mount and
// stops the server.

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QThread>

namespace privatesshd {

inline bool runTool(const QString& program, const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return ok;
}

// A loopback port free just now.
inline quint16 freePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

}  // namespace privatesshd

class PrivateSshd {
 public:
  PrivateSshd() = default;
  PrivateSshd(const PrivateSshd&) = delete;
  PrivateSshd& operator=(const PrivateSshd&) = delete;
  ~PrivateSshd() { stop(); }

  // The keys and the configuration, kept in `base`; false when they cannot be made.
  bool prepare(const QString& base) {
    m_base = base;
    const QString key = base + "/hostkey";
    m_userKey = base + "/userkey";
    m_port = privatesshd::freePort();
    if (m_port == 0 || !privatesshd::runTool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", key}) ||
        !privatesshd::runTool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", m_userKey}) ||
        !QFile::copy(m_userKey + ".pub", base + "/authorized_keys"))
      return false;
    QFile config(base + "/sshd_config");
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3/sshd.pid\n"
                                "AuthorizedKeysFile %3/authorized_keys\nPermitRootLogin prohibit-password\n"
                                "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                "StrictModes no\nSubsystem sftp internal-sftp\n")
                     .arg(m_port)
                     .arg(key, base)
                     .toLocal8Bit());
    return config.error() == QFileDevice::NoError;
  }

  // Starts the server prepared; false, with the reason, when it cannot start.
  bool start(QString& why) {
    // sshd run by root wants its privilege separation folder.
    if (::geteuid() == 0) QDir().mkpath("/run/sshd");
    m_sshd.setProcessChannelMode(QProcess::MergedChannels);
    m_sshd.start("/usr/sbin/sshd", {"-D", "-e", "-f", m_base + "/sshd_config"});
    if (m_sshd.waitForStarted(10000)) return true;
    why = "sshd cannot start: " + m_sshd.errorString();
    return false;
  }

  quint16 port() const { return m_port; }
  // What the server said so far.
  QString output() { return QString::fromLocal8Bit(m_sshd.readAll()); }

  // Mounts `folder` at `mountPoint` through sshfs on loopback `port` (the
  // server's own, or a relay's); false with what sshfs said.
  bool mount(const QString& folder, const QString& mountPoint, quint16 port, QString& said) {
    const passwd* me = ::getpwuid(::geteuid());
    if (!me) return false;
    const QString remote = QString::fromLocal8Bit(me->pw_name) + "@127.0.0.1:" + folder;
    const QString options =
        "IdentityFile=" + m_userKey + ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes";
    // sshd may still be binding its port.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (privatesshd::runTool("sshfs", {"-p", QString::number(port), "-o", options, remote, mountPoint},
                               &said)) {
        m_mounts << mountPoint;
        return true;
      }
      QThread::msleep(100);
    }
    return false;
  }

  void stop() {
    for (const QString& mount : m_mounts) privatesshd::runTool("fusermount3", {"-u", "-z", mount});
    m_mounts.clear();
    if (m_sshd.state() != QProcess::NotRunning) {
      m_sshd.terminate();
      m_sshd.waitForFinished(5000);
    }
  }

 private:
  QString m_base, m_userKey;
  quint16 m_port = 0;
  QProcess m_sshd;
  QStringList m_mounts;
};
