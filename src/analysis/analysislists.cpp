#include "analysis/analysislists.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/textutil.h"

namespace {

QString recordText(int record) {
  return formatPattern(record, QStringLiteral("0000"));
}

// Percentages of 1000 or more (bonus questions only) would not fit the grade
// field; they are written as whole numbers so the columns stay in place.
QString gradeField(float gradePercent) {
  const float g = std::min(gradePercent, 99999.0f);
  return FX(formatPattern(g, g >= 999.95f ? QStringLiteral("####0") : QStringLiteral("##0.0")), 5);
}

// The list entries are made once per sheet: their fields are written straight
// into one buffer. Each writer gives false for a value its fixed form does not
// cover (negative, too wide); the entry is then made by the patterns.
class EntryWriter {
 public:
  bool put(char c) {
    if (m_n >= kRoom) return false;
    m_buf[m_n++] = char16_t(c);
    return true;
  }
  // The first `width` characters of a text, blank-padded.
  bool text(const QString& t, int width) {
    if (m_n + width > kRoom) return false;
    const qsizetype have = std::min<qsizetype>(t.size(), width);
    for (qsizetype i = 0; i < have; ++i) m_buf[m_n++] = t[i].unicode();
    for (qsizetype i = have; i < width; ++i) m_buf[m_n++] = u' ';
    return true;
  }
  // n in `width` digits with leading zeros ("0000" or "000").
  bool digits(int n, int width) {
    int limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    if (n < 0 || n >= limit || m_n + width > kRoom) return false;
    for (int i = width - 1; i >= 0; --i, n /= 10) m_buf[m_n + i] = char16_t(u'0' + n % 10);
    m_n += width;
    return true;
  }
  // v with one decimal as "##0.0" (minInt 1) or "000.0" (minInt 3) give it,
  // then right-aligned to `field` places: the shortest decimal text of the
  // float rounded half away from zero.
  bool oneDecimal(float v, int minInt, int field) {
    if (!std::isfinite(v) || std::signbit(v) || v >= 100000.0f) return false;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return false;
    const char* p = buf;
    int64_t tenths = 0;
    for (; p < r.ptr && *p != '.'; ++p) tenths = tenths * 10 + (*p - '0');
    const char first = p + 1 < r.ptr ? p[1] : '0';
    const char second = p + 2 < r.ptr ? p[2] : '0';
    tenths = tenths * 10 + (first - '0') + (second >= '5' ? 1 : 0);
    char out[16];
    int n = 0;
    out[n++] = char('0' + tenths % 10);
    out[n++] = '.';
    int64_t whole = tenths / 10;
    int intDigits = 0;
    do {
      out[n++] = char('0' + whole % 10);
      whole /= 10;
      ++intDigits;
    } while (whole > 0 || intDigits < minInt);
    for (int i = n; i < field; ++i)
      if (!put(' ')) return false;
    while (n > 0)
      if (!put(out[--n])) return false;
    return true;
  }
  // The grade field: whole numbers from 999.95 on (patterns then).
  bool grade(float percent) {
    const float g = std::min(percent, 99999.0f);
    return g < 999.95f && oneDecimal(g, 1, 5);
  }
  QString result() const { return QString(reinterpret_cast<const QChar*>(m_buf), m_n); }

 private:
  static constexpr int kRoom = 48;
  char16_t m_buf[kRoom];
  int m_n = 0;
};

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
  EntryWriter w;
  if (w.text(sheet, 9) && w.put(' ') && w.grade(gradePercent) && w.oneDecimal(rawScore, 1, 5) &&
      w.digits(record, 4))
    return w.result();
  return col(sheet, 1, 9) + QLatin1Char(' ') + gradeField(gradePercent) +
         FX(formatPattern(rawScore, QStringLiteral("##0.0")), 5) + recordText(record);
}

QString gradeListEntry(float gradePercent, int record) {
  // "000.0" holds up to 999.9; higher marks rank with it so the text order
  // stays the numeric order.
  const float g = std::min(gradePercent, 999.9f);
  EntryWriter w;
  if (w.oneDecimal(g, 3, 0) && w.put(' ') && w.digits(record, 4)) return w.result();
  return formatPattern(g, QStringLiteral("000.0")) + QLatin1Char(' ') + recordText(record);
}

QString matchListEntry(const QString& sheet, int numCorrect, int record) {
  EntryWriter w;
  if (w.digits(numCorrect, 3) && w.put(' ') && w.text(sheet, 9) && w.put(' ') && w.digits(record, 4))
    return w.result();
  return formatPattern(numCorrect, QStringLiteral("000")) + QLatin1Char(' ') + col(sheet, 1, 9) +
         QLatin1Char(' ') + recordText(record);
}
