#pragma once
// A small file system of a test's own: an image file made in a folder of
// the test, attached to a loop device and mounted there (ext4 by the
// kernel, exFAT through its FUSE driver). Mounting needs root; a test that
// cannot mount skips with the reason. powerCut() copies the image as it is
// at that moment, which is what a machine that lost power would find on the
// medium, and readCopy() reads one file back out of such a copy.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/currentfolder.h"

class TestMedium {
 public:
  enum class Kind { Ext4, ExFat };

  TestMedium(Kind kind, const QString& folder) : m_kind(kind), m_folder(folder) {
    m_image = folder + "/" + name() + ".img";
    root = folder + "/" + name();
    if (::geteuid() != 0) {
      whyNot = "mounting a test medium needs root";
      return;
    }
    const QString mkfs = kind == Kind::Ext4 ? "mkfs.ext4" : "mkfs.exfat";
    for (const QString& tool :
         QStringList{mkfs, "losetup", kind == Kind::Ext4 ? "debugfs" : "mount.exfat-fuse"})
      if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty()) {
        whyNot = tool + " is not installed";
        return;
      }
    QDir().mkpath(root);
    if (!run("truncate", {"-s", "64M", m_image}) ||
        !(kind == Kind::Ext4 ? run("mkfs.ext4", {"-q", "-F", m_image}) : run("mkfs.exfat", {m_image})))
      return;
    m_loop = attach(m_image);
    if (m_loop.isEmpty()) return;
    if (kind == Kind::Ext4 ? run("mount", {m_loop, root}) : run("mount.exfat-fuse", {m_loop, root}))
      m_mounted = true;
  }
  ~TestMedium() {
    // A save moves the current folder to the file's: never leave it inside.
    if (currentFolder().startsWith(root)) enterFolder(m_folder);
    if (m_mounted && !run("umount", {root})) run("umount", {"-l", root});
    if (!m_loop.isEmpty()) run("losetup", {"-d", m_loop});
  }
  TestMedium(const TestMedium&) = delete;
  TestMedium& operator=(const TestMedium&) = delete;

  bool mounted() const { return m_mounted; }
  QString name() const { return m_kind == Kind::Ext4 ? "ext4" : "exfat"; }

  // Everything written so far reaches the image (the old files of a test).
  void settle() { run("sync", {}); }
  // The image as it is now, copied to `copy`.
  bool powerCut(const QString& copy) {
    QFile::remove(copy);
    return run("cp", {"--sparse=always", m_image, copy});
  }
  // The file at `relative` (from the root) in a copy, as the machine finds
  // it when it starts again: the journal replayed, the file system checked.
  std::optional<QByteArray> readCopy(const QString& copy, const QString& relative) {
    if (m_kind == Kind::Ext4) {
      run("e2fsck", {"-fy", copy}, true);
      QByteArray out;
      if (!run("debugfs", {"-R", "cat \"/" + relative + "\"", copy}, false, &out)) return std::nullopt;
      return out;
    }
    run("fsck.exfat", {"-y", copy}, true);
    const QString at = m_folder + "/copy-" + name();
    QDir().mkpath(at);
    const QString loop = attach(copy);
    if (loop.isEmpty()) return std::nullopt;
    std::optional<QByteArray> bytes;
    if (run("mount.exfat-fuse", {"-o", "ro", loop, at})) {
      QFile f(at + "/" + relative);
      if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
      if (!run("umount", {at})) run("umount", {"-l", at});
    }
    run("losetup", {"-d", loop});
    return bytes;
  }

  QString root;    // where the medium is mounted
  QString whyNot;  // why it is not, once it failed

 private:
  QString attach(const QString& image) {
    QByteArray out;
    if (!run("losetup", {"-f", "--show", image}, false, &out)) return QString();
    return QString::fromLocal8Bit(out).trimmed();
  }
  // Runs a tool; a failure is the reason a test skips, unless `anyExit`.
  bool run(const QString& tool, const QStringList& args, bool anyExit = false, QByteArray* out = nullptr) {
    QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) exe = QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"});
    QProcess p;
    p.start(exe.isEmpty() ? tool : exe, args);
    if (!p.waitForStarted(10000)) {
      whyNot = tool + " does not start";
      return false;
    }
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (out) *out = p.readAllStandardOutput();
    if (anyExit || (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)) return true;
    whyNot = tool + " " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return false;
  }

  Kind m_kind;
  QString m_folder, m_image, m_loop;
  bool m_mounted = false;
};
