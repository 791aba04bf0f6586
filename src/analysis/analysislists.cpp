#include "analysis/analysislists.h"

#include "common/textutil.h"
#include <algorithm>

namespace {

QString recordText(int record) { return formatPattern(record, QStringLiteral("0000")); }

// Percentages of 1000 or more (bonus questions only) would not fit the grade
// field; they are written as whole numbers so the columns stay in place.
QString gradeField(float gradePercent) {
  const float g = std::min(gradePercent, 99999.0f);
  return FX(formatPattern(g, g >= 999.95f ? QStringLiteral("####0") : QStringLiteral("##0.0")), 5);
}

}  // namespace

QString GetFromStrings(const ExamWorkspace& ws, int k, const QString& what) {
  const auto& list = ws.analysis.lists.MarksList;
  if (k < 1 || k >= int(list.size())) return QString();
  const QString& e = list[size_t(k)];
  if (what == QLatin1String("id")) return col(e, 1, 9);
  if (what == QLatin1String("grade")) return col(e, 11, 5);
  if (what == QLatin1String("score")) return e.size() > 19 ? e.mid(15, e.size() - 19) : QString();
  if (what == QLatin1String("isam")) return e.right(4);
  return QString();
}

void TreeSort(int n, std::vector<float>& items) {
  n = std::clamp(n, 0, int(items.size()) - 1);
  if (n > 1) std::stable_sort(items.begin() + 1, items.begin() + 1 + n);
}

void TreeSort(int n, std::vector<QString>& items) {
  n = std::clamp(n, 0, int(items.size()) - 1);
  if (n > 1) std::stable_sort(items.begin() + 1, items.begin() + 1 + n);
}

QString marksListEntry(const QString& sheet, float gradePercent, float rawScore, int record) {
  return col(sheet, 1, 9) + QLatin1Char(' ') + gradeField(gradePercent) +
         FX(formatPattern(rawScore, QStringLiteral("##0.0")), 5) + recordText(record);
}

QString gradeListEntry(float gradePercent, int record) {
  // "000.0" holds up to 999.9; higher marks rank with it so the text order
  // stays the numeric order.
  const float g = std::min(gradePercent, 999.9f);
  return formatPattern(g, QStringLiteral("000.0")) + QLatin1Char(' ') + recordText(record);
}

QString matchListEntry(const QString& sheet, int numCorrect, int record) {
  return formatPattern(numCorrect, QStringLiteral("000")) + QLatin1Char(' ') + col(sheet, 1, 9) +
         QLatin1Char(' ') + recordText(record);
}
