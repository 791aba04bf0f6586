#include "exam/sheetrecord.h"

#include <cstdint>

#include "common/avx2.h"
#include "common/workspace.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

QString columns(const QString& text, int first, int length) {
  QString out(length, QLatin1Char(' '));
  const int from = first - 1;
  for (int i = 0; i < length; ++i)
    if (from + i < text.size()) out[i] = text.at(from + i);
  return out;
}

QChar columnAt(const QString& text, int column) {
  return column >= 1 && column <= text.size() ? text.at(column - 1) : QLatin1Char(' ');
}

}  // namespace

QString BlankSheetTemplateFor(SheetFormat format) {
  // Made once per format: every reset and every key read takes a copy.
  static const auto blank = [](int answers) {
    return QStringLiteral("         |   :   * [9999]") + QString(answers, QLatin1Char(' '));
  };
  static const QString standard = blank(kMaxQuestionsStandard);
  static const QString extended = blank(kMaxQuestionsExtended * kMaxChoices);
  return format == SheetFormat::Standard ? standard : extended;
}

void RebuildBlankSheetTemplate(ExamWorkspace& ws) {
  ws.current.BlankSheetTemplate = BlankSheetTemplateFor(ws.options.format);
  ws.current.WorkRecordLength = int(ws.current.BlankSheetTemplate.size()) + 2;
}

QString sheetStudentNumber(const QString& rec) {
  return columns(rec, sheetcols::kStudent, sheetcols::kStudentLength);
}
QString sheetSection(const QString& rec) {
  return columns(rec, sheetcols::kSection, sheetcols::kSectionLength);
}
QString sheetExamCode(const QString& rec) {
  return columns(rec, sheetcols::kExamCode, sheetcols::kExamCodeLength);
}
QString sheetSerial(const QString& rec) {
  return columns(rec, sheetcols::kSerial, sheetcols::kSerialLength);
}

QChar standardAnswer(const QString& rec, int q) {
  return columnAt(rec, sheetcols::kHeadLength + q);
}

QString extendedAnswer(const QString& rec, int q) {
  return columns(rec, extendedQuestionColumn(q), sheetcols::kExtendedWidth);
}

bool hasSheetLayout(const QString& line) {
  using namespace sheetcols;
  return columnAt(line, kBar) == QLatin1Char('|') && columnAt(line, kColon) == QLatin1Char(':') &&
         columnAt(line, kStar) == QLatin1Char('*') && columnAt(line, kOpenBracket) == QLatin1Char('[') &&
         columnAt(line, kCloseBracket) == QLatin1Char(']');
}

bool isNineDigitNumber(const QString& text) {
  if (text.size() != 9) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

namespace {
inline bool isLowerLatin1(char16_t c) {
  return (unsigned(c - u'a') <= 25u) | ((unsigned(c - 0xE0u) <= 30u) & (c != 0xF7));
}
}  // namespace

QString upperLatin1(const QString& text) {
  // Scanner output is upper case already: share the text unless a letter
  // changes. The test runs without an early exit so that it vectorises.
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  uint16_t any = 0;
  for (qsizetype i = 0; i < n; ++i) any |= uint16_t(isLowerLatin1(s[i]));
  if (!any) return text;
  QString out = text;
  QChar* d = out.data();
  for (qsizetype i = 0; i < n; ++i)
    if (isLowerLatin1(d[i].unicode())) d[i] = QChar(char16_t(d[i].unicode() - 32));
  return out;
}

namespace {
inline unsigned char upperLatin1Byte(unsigned char c) {
  const bool lower = (uint8_t(c - 'a') < 26) | ((uint8_t(c - 0xE0) <= 30) & (c != 0xF7));
  return uint8_t(c - (lower ? 32 : 0));
}

#ifdef __SSE2__
// Sixteen bytes at once, by the same rule as upperLatin1Byte.
inline void upperLatin1Block(unsigned char* to, const unsigned char* from) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  // A range test in two steps: shifted so that the range starts at -128, a
  // byte lies in it when it is (signed) below -128 + its length.
  const __m128i ascii =
      _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(char(0x80 - 'a'))), _mm_set1_epi8(char(-128 + 26)));
  const __m128i latin =
      _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(char(0x80 - 0xE0))), _mm_set1_epi8(char(-128 + 31)));
  const __m128i division = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xF7)));
  const __m128i lower = _mm_or_si128(ascii, _mm_andnot_si128(division, latin));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(32))));
}
#endif

#ifdef VT_AVX2_KERNELS
// The same, 32 bytes a step, for n of 32 or more, where the processor has
// AVX2 (asked once).
__attribute__((target("avx2"))) inline void upperLatin1Block32(unsigned char* to, const unsigned char* from) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i ascii = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 26)),
                                          _mm256_add_epi8(v, _mm256_set1_epi8(char(0x80 - 'a'))));
  const __m256i latin = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 31)),
                                          _mm256_add_epi8(v, _mm256_set1_epi8(char(0x80 - 0xE0))));
  const __m256i division = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(0xF7)));
  const __m256i lower = _mm256_or_si256(ascii, _mm256_andnot_si256(division, latin));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_sub_epi8(v, _mm256_and_si256(lower, _mm256_set1_epi8(32))));
}
__attribute__((target("avx2"))) void upperLatin1CopyAvx2(unsigned char* d, const unsigned char* s,
                                                         qsizetype n) {
  for (qsizetype i = 0; i + 32 < n; i += 32) upperLatin1Block32(d + i, s + i);
  upperLatin1Block32(d + n - 32, s + n - 32);
}
#endif
}  // namespace

void upperLatin1Copy(char* to, const char* from, qsizetype n) {
  const auto* s = reinterpret_cast<const unsigned char*>(from);
  auto* d = reinterpret_cast<unsigned char*>(to);
#ifdef VT_AVX2_KERNELS
  if (kHasAvx2 && n >= 32) {
    upperLatin1CopyAvx2(d, s, n);
    return;
  }
#endif
#ifdef __SSE2__
  if (n >= 16) {
    // The last block overlaps the one before it rather than leaving a tail:
    // it reads the source again, so the bytes it writes twice are the same.
    for (qsizetype i = 0; i + 16 < n; i += 16) upperLatin1Block(d + i, s + i);
    upperLatin1Block(d + n - 16, s + n - 16);
    return;
  }
#endif
  for (qsizetype i = 0; i < n; ++i) d[i] = upperLatin1Byte(s[i]);
}
