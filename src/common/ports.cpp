/*
 * Derives a save dialog's default extension from its filter text and appends it to a typed file
 * name that has none.
 */
#include "common/ports.h"

#include <QFileInfo>
#include <QStringList>

QString filterSuffix(const QString& filter, int index) {
  const QStringList parts = filter.split(u'|');
  // Pair i's pattern sits at 2i+1 of the '|' split, so index 1 of "(*.dat)|*.dat|(*.*)|*.*" is
  // "*.*", which gives no suffix.
  const qsizetype at = qsizetype(index) * 2 + 1;
  if (index < 0 || at >= parts.size()) return QString();
  const QString first = parts[at].split(u';').value(0).trimmed();
  if (!first.startsWith(QLatin1String("*."))) return QString();
  const QString suffix = first.mid(2);
  if (suffix.isEmpty() || suffix.contains(u'*') || suffix.contains(u'?')) return QString();
  return suffix;
}

QString withDefaultSuffix(const QString& path, const QString& suffix) {
  if (suffix.isEmpty() || path.isEmpty()) return path;
  const QString name = QFileInfo(path).fileName();
  if (name.isEmpty() || name.contains(u'.')) return path;
  return path + QLatin1Char('.') + suffix;
}
