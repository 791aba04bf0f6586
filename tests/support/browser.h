#pragma once
// A page as a real browser shows it: Debian's headless Chromium loads the
// file with a profile of its own and dumps the document it built.

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

namespace browser {

inline constexpr const char* kChromium = "/usr/bin/chromium";

// The document Chromium built from the file, serialized as UTF-8 HTML;
// nullopt when it did not start, failed or gave nothing back.
inline std::optional<QString> dumpDom(const QString& path, QString* why = nullptr) {
  auto fail = [why](const QString& reason) -> std::optional<QString> {
    if (why) *why = reason;
    return std::nullopt;
  };
  QTemporaryDir profile;
  if (!profile.isValid()) return fail(QStringLiteral("no folder for a browser profile"));
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(QString::fromLatin1(kChromium),
          {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
           QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
           QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
           QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path(),
           QStringLiteral("--dump-dom"), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()});
  if (!p.waitForStarted(30000)) return fail(QStringLiteral("chromium did not start: ") + p.errorString());
  if (!p.waitForFinished(90000)) {
    p.kill();
    p.waitForFinished(5000);
    return fail(QStringLiteral("chromium did not finish"));
  }
  const QByteArray out = p.readAllStandardOutput();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.isEmpty())
    return fail(QStringLiteral("chromium failed: ") +
                QString::fromLocal8Bit(p.readAllStandardError().right(400)));
  return QString::fromUtf8(out);
}

// The text of a dumped document's first `open` element up to `close`, as
// shown: the serializer's own escapes read back.
inline QString shownText(const QString& dom, const QString& open, const QString& close) {
  const qsizetype start = dom.indexOf(open);
  if (start < 0) return QStringLiteral("<no %1>").arg(open);
  const qsizetype from = start + open.size();
  const qsizetype end = dom.indexOf(close, from);
  QString t = dom.mid(from, end < 0 ? -1 : end - from);
  t.replace(QLatin1String("&lt;"), QLatin1String("<"));
  t.replace(QLatin1String("&gt;"), QLatin1String(">"));
  t.replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)));
  t.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return t;
}

}  // namespace browser
