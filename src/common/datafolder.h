#pragma once
// The folders where the program keeps what belongs to the user outside the
// DAT file (the old bytes of an in-place save, the sheets an ended session
// kept): $XDG_DATA_HOME/vantorim, and a private folder in TEMP when that one
// cannot be used. Such a folder must be a real folder of this user's own
// (never a link) and is made owner-only; every file in it is written under a
// temporary name, synced, renamed and the folder synced, and read back only
// when it is this user's own regular file of mode 0600.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// $XDG_DATA_HOME/vantorim, or ~/.local/share/vantorim. No trailing "/".
QString dataFolder();
// The second place: "vantorim-kept" in the TEMP folder; empty when TEMP is refused.
QString tempKeepFolder();
// Both places, the data folder first (the second left out when TEMP is refused).
QList<QString> keepFolders();

// The ending of a temporary in a private folder: a kill while it was written leaves one.
inline constexpr char kPartSuffix[] = ".part";

class PrivateFolder {
 public:
  // Opens `path`, making it (and, when `make`, the folders above it) when
  // missing. ok() is false, with error() naming the folder and why, when it
  // is a link, not a folder, another user's, or cannot be made or opened.
  // `ownOnly` false takes a folder already checked as the TEMP folder (which
  // may be a shared one the user chose) as it is; its files are still
  // written and read as private ones.
  PrivateFolder(const QString& path, bool make, bool ownOnly = true);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool ok() const { return m_fd >= 0; }
  // Whether the folder exists at all (a refused one does).
  bool exists() const { return m_exists; }
  QString path() const { return m_path; }
  QString error() const { return m_error; }
  QString filePath(const QByteArray& name) const;

  // Writes `bytes` durably as `name` (0600), replacing a file of that name.
  // False with `error` naming the folder; nothing of the file is left then.
  enum Existing { Replace, KeepExisting };
  // With KeepExisting a file already at `name` stays, the write fails and
  // `*taken` (when given) says so.
  bool write(const QByteArray& name, const QByteArray& bytes, QString& error, Existing existing = Replace,
             bool* taken = nullptr) const;
  // The bytes of `name` when it is this user's own regular file of mode 0600;
  // otherwise nothing, with `why` saying what is wrong with it.
  std::optional<QByteArray> read(const QByteArray& name, QString& why) const;
  bool remove(const QByteArray& name) const;
  // The names in the folder, hidden ones too, sorted.
  QList<QByteArray> names() const;

 private:
  QString m_path, m_error;
  int m_fd = -1;
  bool m_exists = false;
};

// The message that refuses a private folder: its name and the reason.
QString privateFolderRefusal(const QString& error);
