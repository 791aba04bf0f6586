#include "exam/marking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/textutil.h"
#include "exam/answerkeys.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kBlank = u' ';
constexpr int kHead = 25;  // answers start after column 25

bool isLetterAT(char16_t u) {
  return u >= u'A' && u <= u'T';
}

// 0 for a blank, 1..20 for A..T, -1 for anything else ("?" and the like).
int choiceIndex(char16_t u) {
  if (u == kBlank) return 0;
  return isLetterAT(u) ? u - u'A' + 1 : -1;
}

// The master letter of letter k (0 for A) of a version under a choice map's
// letter order; a letter the order names no letter A..T for stays itself.
char16_t choiceLetter(const QString& order, int k) {
  const char16_t u = k < order.size() ? order[k].unicode() : 0;
  return isLetterAT(u) ? u : char16_t(u'A' + k);
}

// The number a text holds from position `from` (0-based) on, read without
// copying the text.
double numberFrom(const QString& text, qsizetype from) {
  if (from >= text.size()) return 0.0;
  return Val(QString::fromRawData(text.constData() + from, text.size() - from));
}

// Copies `count` characters of text from index `from`, blanks past its end.
void copyPadded(const QString& text, qsizetype from, int count, char16_t* out) {
  // An Extended block lies whole in the text: one copy of a known size.
  if (count == 20 && text.size() - from >= 20) {
    std::memcpy(out, text.constData() + from, 20 * sizeof(char16_t));
    return;
  }
  const qsizetype avail = std::clamp<qsizetype>(text.size() - from, 0, count);
  if (avail > 0) std::memcpy(out, text.constData() + from, size_t(avail) * sizeof(char16_t));
  std::fill(out + avail, out + count, kBlank);
}

// Branch-free scans: answer blocks are an unpredictable mix of blanks and letters.
bool blankBlock(const char16_t* b) {
  unsigned diff = 0;
  for (int i = 0; i < 20; ++i) diff |= unsigned(b[i] ^ kBlank);
  return diff == 0;
}

// Credit of one letter list against the key's (letters in order, as the
// collapsed texts hold them).
float partialCredit(const char16_t* key, int keyLen, const char16_t* student, int studentLen, float weight) {
  if (keyLen <= 0) return 0.0f;
  int hits = 0;
  for (int i = 0; i < keyLen; ++i)
    if (std::find(student, student + studentLen, key[i]) != student + studentLen) ++hits;
  if (hits == 0) return 0.0f;
  return float(double(hits) / double(keyLen) * double(weight));
}

#ifdef __SSE2__
// The 20 results of a test of places 0-7, 8-15 and 16-19 (each place all
// ones or all zeros) as bits 0..19: each narrowed to a byte, whose top bit
// movemask takes.
uint32_t placeBits(__m128i a, __m128i b, __m128i c) {
  const uint32_t low = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
  const uint32_t high = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(c, _mm_setzero_si128()))) & 0xFu;
  return low | high << 16;
}

// A test of every place of a 20-place block.
template <typename Test>
uint32_t placesWhere(const char16_t* block, Test test) {
  return placeBits(test(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block))),
                   test(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8))),
                   test(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 16))));
}
#endif

// Bit i set where place i of a 20-place block is not a blank.
uint32_t nonBlankPlaces(const char16_t* block) {
#ifdef __SSE2__
  const __m128i blank = _mm_set1_epi16(short(kBlank));
  return ~placesWhere(block, [&](__m128i v) { return _mm_cmpeq_epi16(v, blank); }) & 0xFFFFFu;
#else
  uint32_t places = 0;
  for (int i = 0; i < 20; ++i) places |= uint32_t(block[i] != kBlank) << i;
  return places;
#endif
}

// The block of the letters in `bits` (bit j: 'A' + j at place j, a blank
// elsewhere; bits from 20 on are dropped), eight places a step.
void blockFromBits(uint32_t bits, char16_t* block) {
#ifdef __SSE2__
  const __m128i lane = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  const __m128i step = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i blank = _mm_set1_epi16(short(kBlank));
  for (int j = 0; j < 20; j += 8) {
    const __m128i on = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(short((bits >> j) & 0xFFu)), lane), lane);
    const __m128i letters = _mm_add_epi16(step, _mm_set1_epi16(short(u'A' + j)));
    const __m128i v = _mm_or_si128(_mm_and_si128(on, letters), _mm_andnot_si128(on, blank));
    if (j < 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block + j), v);
    else
      _mm_storel_epi64(reinterpret_cast<__m128i*>(block + j), v);  // places 16-19
  }
#else
  for (int j = 0; j < 20; ++j) block[j] = (bits >> j) & 1u ? char16_t(u'A' + j) : kBlank;
#endif
}

// Bit i set where place i of a 20-place block holds a letter A..T.
uint32_t letterPlaces(const char16_t* block) {
#ifdef __SSE2__
  // A range test in two steps: shifted so that A is -32768, a letter A..T
  // is (signed) below -32768 + 20.
  const __m128i shift = _mm_set1_epi16(short(0x8000 - u'A'));
  const __m128i limit = _mm_set1_epi16(short(-32768 + 20));
  return placesWhere(block, [&](__m128i v) { return _mm_cmplt_epi16(_mm_add_epi16(v, shift), limit); });
#else
  uint32_t places = 0;
  for (int i = 0; i < 20; ++i) places |= uint32_t(unsigned(block[i] - u'A') < 20u) << i;
  return places;
#endif
}

// The master question that a question map names for position q of
// `version`; 0 when it names no question of an exam of n questions.
int masterOf(const MapTable& map, int q, int version, int n) {
  const int p = mapNumber(map.at(q, version));
  return p >= 1 && p <= n ? p : 0;
}

// The letters A..T of a block in the order of their places: most blocks
// hold a few, so they are found by their bits.
int collapse(const char16_t* block, char16_t* letters) {
  int n = 0;
  for (uint32_t places = letterPlaces(block); places != 0; places &= places - 1)
    letters[n++] = block[std::countr_zero(places)];
  return n;
}

struct Remembered {
  int16_t p, c;
};

// What both formats share: the key, the question count, the master question
// of each position and the bookkeeping of the counters.
struct Pass {
  ExamWorkspace& ws;
  const MarkingOptions& o;
  SheetScore& sc;
  ItemCounters& ic;
  bool full;
  int n = 0;
  int version = 0;
  const QString* key = nullptr;
  float raw = 0.0f;
  // The switches as they stand for this sheet.
  bool upperGroup = false, lowerGroup = false, capture = false;
  Remembered remembered[kMaxQuestionsExtended * 20 > kMaxQuestionsStandard ? kMaxQuestionsExtended * 20
                                                                           : kMaxQuestionsStandard];
  int rememberedCount = 0;

  const PassMaps* maps;
  const int16_t* masters = nullptr;  // the run's master questions of this sheet's version

  Pass(ExamWorkspace& w, bool fullMode, const PassMaps* runMaps)
      : ws(w), o(w.options), sc(w.score), ic(w.counters), full(fullMode), maps(runMaps) {}

  // False when the sheet has no key; the score is then 0 and nothing counts.
  bool begin(const QString& sheet) {
    n = std::clamp(o.QuestionCount, 0, o.maxQuestions());
    sc.AnswerStatus.fill(0);
    sc.AnalysisStatus.fill(0);
    sc.NumCorrect = sc.NumIncorrect = 0;
    sc.RawScore = 0.0f;
    upperGroup = ic.DiscriminaterPass && ic.GroupPassRank >= ic.UpperGroupStart;
    lowerGroup = ic.DiscriminaterPass && ic.GroupPassRank <= ic.LowerGroupEnd;
    capture = ic.SurveyCapture && o.standard();
    const int i = answerKeyIndex(ws, sheet);
    version = i >= 2 ? i - 1 : 0;
    key = i > 0 ? &ws.keys.AnswerKeys[i] : nullptr;
    if (maps && version != 0 && questionMapOn() && maps->coverMasters(n)) masters = maps->masters(version);
    bool keyed = false;
    if (key)
      for (qsizetype j = kHead; j < key->size() && !keyed; ++j) keyed = key->at(j).unicode() != kBlank;
    if (keyed) return true;
    sc.GradePercent = 0.0f;
    if (!full) {
      CalcScore(ws);
      callHook(ws.hooks.StudentInfo);
    }
    return false;
  }

  // Master question of position q; 0 when the question map names no
  // question of this exam (the position is then left unkeyed).
  bool questionMapOn() const { return o.Mapping == 2 || o.Mapping == 3; }
  int masterQuestion(int q) const {
    if (masters) return masters[q];
    if (version == 0 || !questionMapOn()) return q;
    return masterOf(*mappingTable(ws), q, version, n);
  }

  const MapTable* choiceMap() const {
    return version != 0 && choiceMappingOn(o) ? mappingTable(ws) : nullptr;
  }

  void right(int q, int p, float credit) {
    ++sc.NumCorrect;
    sc.AnswerStatus[q] = 1;
    sc.AnalysisStatus[p] = 1;
    raw += credit;
    itemScore(p, credit);
  }

  void wrong(int q, int p, float itemCredit) {
    ++sc.NumIncorrect;
    sc.AnswerStatus[q] = 2;
    sc.AnalysisStatus[p] = 2;
    raw += itemCredit;
    itemScore(p, itemCredit);
  }

  void itemScore(int p, float s) {
    if (!full) return;
    ic.ItemScoreSums[p] += s;
    ic.ItemScoreSumSqs[p] += double(s) * double(s);
  }

  // One choice of a keyed question.
  void countChoice(int p, int c, bool survey) {
    if (upperGroup) ++ic.GroupChoiceCounts[p][1][c];
    if (lowerGroup) ++ic.GroupChoiceCounts[p][2][c];
    if (survey && capture) ++ic.SurveyResponses[p][c];
    if (full) {
      ++ic.ChoiceCounts[p][c];
      if (survey) ++ic.SurveyCounts[p][c];
      remembered[rememberedCount++] = {int16_t(p), int16_t(c)};
    }
  }

  // The full-mode status of an answered or blank keyed question.
  void countOutcome(int p, bool answered, bool isRight) {
    if (!full) return;
    if (!answered) {
      sc.AnalysisStatus[p] = 2;
    } else if (isRight) {
      ++ic.RightWrongCounts[p][1];
      sc.AnalysisStatus[p] = 1;
    } else {
      ++ic.RightWrongCounts[p][2];
      sc.AnalysisStatus[p] = 2;
    }
  }

  void finish() {
    sc.RawScore = raw;
    if (!full) {
      CalcScore(ws);
      callHook(ws.hooks.StudentInfo);
      return;
    }
    ic.RawScoreSum += raw;
    ic.RawScoreSumSq += double(raw) * double(raw);
    CalcScore(ws);
    const double grade = sc.GradePercent;
    for (int p = 1; p <= n; ++p) {
      const int s = sc.AnalysisStatus[p];
      ++ic.StateCounts[p][s];
      ic.StateGradeSums[p][s] += grade;
    }
    for (int i = 0; i < rememberedCount; ++i) ic.ChoiceGradeSums[remembered[i].p][remembered[i].c] += grade;
  }

  // The penalty of a wrong Standard answer of weight w.
  float penalty(float w) const {
    if (o.MarkingMethod == 2) return w;
    if (o.MarkingMethod == 3) return o.Method3Choices > 1.0f ? w / (o.Method3Choices - 1.0f) : 0.0f;
    return 0.0f;
  }
};

// The Standard questions of a sheet, each letter already its master
// letter. `Plain`: a full run with no score group, survey capture or
// alternate answers, whose switches are then not looked at each question.
template <bool Plain>
void markStandard(Pass& m, const char16_t* ans, const char16_t* key) {
  // The sheet's tallies and switches are held in locals for the loop: the
  // counters' stores could otherwise alias them, and each would be read
  // and written back once a question.
  const auto& o = m.ws.options;
  ItemCounters& ic = m.ic;
  SheetScore& sc = m.sc;
  const int n = m.n;
  const bool alternates = !Plain && o.Alternates == 2;
  const bool full = Plain || m.full, capture = !Plain && m.capture;
  const bool upper = !Plain && m.upperGroup, lower = !Plain && m.lowerGroup;
  int numCorrect = 0, numIncorrect = 0, remembered = m.rememberedCount;
  float raw = m.raw;
  for (int q = 1; q <= n; ++q) {
    const int p = m.masterQuestion(q);
    if (p == 0) continue;
    const char16_t a = ans[q];
    const char16_t k = key[q];
    const int c = choiceIndex(a);
    const bool counted = c >= 0 && c <= 5;
    if (k == kBlank) {
      if (counted) {
        if (full) ++ic.SurveyCounts[p][c];
        if (capture) ++ic.SurveyResponses[p][c];
      }
      continue;
    }
    if (a != kBlank) {
      float credit = o.MarkWeights[p];
      bool isRight = a == k;
      if (alternates && !isRight) {
        for (int j = 1; j <= 4; ++j) {
          const QString& alt = o.AlternateAnswers[p][j];
          if (alt.isEmpty()) break;
          if (alt.at(0).unicode() == a) {
            isRight = true;
            credit = float(numberFrom(alt, 2));
            break;
          }
        }
      }
      // Right and wrong come in no pattern a branch could learn: both take
      // the same road, the credit and status picked by value.
      const float s = isRight ? credit : -m.penalty(o.MarkWeights[p]);
      const int status = isRight ? 1 : 2;
      numCorrect += int(isRight);
      numIncorrect += int(!isRight);
      sc.AnswerStatus[q] = status;
      sc.AnalysisStatus[p] = status;
      raw += s;
      if (full) {
        ic.ItemScoreSums[p] += s;
        ic.ItemScoreSumSqs[p] += double(s) * double(s);
        ++ic.RightWrongCounts[p][status];
      }
    } else if (full) {
      sc.AnalysisStatus[p] = 2;
    }
    if (counted) {
      if (upper) ++ic.GroupChoiceCounts[p][1][c];
      if (lower) ++ic.GroupChoiceCounts[p][2][c];
      if (capture) ++ic.SurveyResponses[p][c];
      if (full) {
        ++ic.ChoiceCounts[p][c];
        ++ic.SurveyCounts[p][c];
        m.remembered[remembered++] = {int16_t(p), int16_t(c)};
      }
    }
  }
  sc.NumCorrect = numCorrect;
  sc.NumIncorrect = numIncorrect;
  m.rememberedCount = remembered;
  m.raw = raw;
}

}  // namespace

PassMaps::PassMaps(const ExamWorkspace& ws) {
  const MapTable* map = mappingTable(ws);
  if (!map) return;
  m_questions = std::clamp(ws.options.QuestionCount, 0, ws.options.maxQuestions());
  const size_t rows = 9 * size_t(m_questions + 1);
  const auto row = [this](int q, int version) {
    return size_t(version - 1) * size_t(m_questions + 1) + size_t(q);
  };
  if (!choiceMappingOn(ws.options)) {
    m_masters.assign(rows, 0);
    for (int version = 1; version <= 9; ++version)
      for (int q = 1; q <= m_questions; ++q)
        m_masters[row(q, version)] = int16_t(masterOf(*map, q, version, m_questions));
    return;
  }
  m_letters.resize(rows * 20);
  for (int version = 1; version <= 9; ++version)
    for (int q = 1; q <= m_questions; ++q)
      for (int k = 0; k < 20; ++k)
        m_letters[row(q, version) * 20 + size_t(k)] = choiceLetter(map->at(q, version), k);
}

void MarkSheet(ExamWorkspace& ws, const QString& sheet, bool fullMode) {
  if (ws.options.standard())
    MarkSheet5(ws, sheet, fullMode);
  else
    MarkSheet20(ws, sheet, fullMode);
}

void MarkSheet(ExamWorkspace& ws, const QString& sheet, bool fullMode, const PassMaps& maps) {
  if (ws.options.standard())
    MarkSheet5(ws, sheet, fullMode, &maps);
  else
    MarkSheet20(ws, sheet, fullMode, &maps);
}

void MarkSheet5(ExamWorkspace& ws, const QString& sheet, bool fullMode, const PassMaps* maps) {
  Pass m(ws, fullMode, maps);
  if (!m.begin(sheet)) return;
  const int n = m.n;
  char16_t ans[kMaxQuestionsStandard + 1];
  char16_t key[kMaxQuestionsStandard + 1];
  copyPadded(sheet, kHead, n, ans + 1);
  copyPadded(*m.key, kHead, n, key + 1);

  if (const MapTable* map = m.choiceMap()) {
    if (maps && maps->coverLetters(n)) {
      const char16_t* to = maps->letters(0, m.version);  // question q's letters from to + 20 * q
      for (int q = 1; q <= n; ++q) {
        const unsigned k = unsigned(ans[q] - u'A');
        if (k < 5u) ans[q] = to[20 * q + int(k)];
      }
    } else {
      for (int q = 1; q <= n; ++q) {
        const unsigned k = unsigned(ans[q] - u'A');
        if (k < 5u) ans[q] = choiceLetter(map->at(q, m.version), int(k));
      }
    }
  }

  const bool plain = m.full && !m.capture && !m.upperGroup && !m.lowerGroup && ws.options.Alternates != 2;
  if (plain)
    markStandard<true>(m, ans, key);
  else
    markStandard<false>(m, ans, key);
  m.finish();
}

void MarkSheet20(ExamWorkspace& ws, const QString& sheet, bool fullMode, const PassMaps* maps) {
  Pass m(ws, fullMode, maps);
  if (!m.begin(sheet)) return;
  const int n = m.n;
  char16_t ans[kMaxQuestionsExtended + 1][20];
  char16_t key[kMaxQuestionsExtended + 1][20];
  for (int q = 1; q <= n; ++q) {
    copyPadded(sheet, kHead + 20 * (q - 1), 20, ans[q]);
    copyPadded(*m.key, kHead + 20 * (q - 1), 20, key[q]);
  }

  if (const MapTable* map = m.choiceMap()) {
    const bool ready = maps && maps->coverLetters(n);
    for (int q = 1; q <= n; ++q) {
      // to[k]: the master letter of the version's letter k; slot 20 takes
      // every character that is no letter, and is dropped.
      char16_t to[21];
      if (ready)
        std::memcpy(to, maps->letters(q, m.version), sizeof(char16_t) * 20);
      else
        for (int k = 0; k < 20; ++k) to[k] = choiceLetter(map->at(q, m.version), k);
      to[20] = u'A' + 20;
      // Only the places that are not blank (a few of the 20) are looked up.
      uint32_t marked = 0;  // bit j: master letter 'A' + j is marked
      for (uint32_t places = nonBlankPlaces(ans[q]); places != 0; places &= places - 1) {
        const unsigned k = unsigned(ans[q][std::countr_zero(places)] - u'A');
        marked |= 1u << unsigned(to[k < 20u ? k : 20u] - u'A');
      }
      blockFromBits(marked, ans[q]);
    }
  }

  const auto& o = ws.options;
  const bool alternates = o.Alternates == 2;
  for (int q = 1; q <= n; ++q) {
    const int p = m.masterQuestion(q);
    if (p == 0) continue;
    const char16_t* a = ans[q];
    const char16_t* k = key[q];
    if (blankBlock(k)) continue;  // unkeyed Extended questions count nowhere
    const bool answered = !blankBlock(a);
    bool isRight = false;
    char16_t studentLetters[20];
    const int studentCount = collapse(a, studentLetters);
    if (answered) {
      float credit = o.MarkWeights[p];
      isRight = std::equal(a, a + 20, k);
      if (!isRight && alternates) {
        for (int j = 1; j <= 4; ++j) {
          const QString& alt = o.AlternateAnswers[p][j];
          if (alt.isEmpty()) break;
          char16_t block[20];
          std::fill(block, block + 20, kBlank);
          const qsizetype paren = alt.indexOf(QLatin1Char('('));
          const qsizetype end = paren < 0 ? alt.size() : paren;
          for (qsizetype i = 0; i < end; ++i) {
            const char16_t u = alt.at(i).unicode();
            if (isLetterAT(u)) block[u - u'A'] = u;
          }
          if (std::equal(block, block + 20, a)) {
            isRight = true;
            credit = float(numberFrom(alt, paren + 1));
            break;
          }
        }
      }
      if (isRight) {
        m.right(q, p, credit);
      } else {
        char16_t keyLetters[20];
        const int keyCount = collapse(k, keyLetters);
        float partial = 0.0f;
        if (keyCount >= 2 && studentCount <= keyCount)
          partial = partialCredit(keyLetters, keyCount, studentLetters, studentCount, o.MarkWeights[p]);
        m.wrong(q, p, partial);
      }
    }
    if (!answered)
      m.countChoice(p, 0, false);
    else
      for (int i = 0; i < studentCount; ++i) m.countChoice(p, studentLetters[i] - u'A' + 1, false);
    m.countOutcome(p, answered, isRight);
  }
  m.finish();
}

void CalcScore(ExamWorkspace& ws) {
  SheetScore& sc = ws.score;
  if (sc.PerfectScore > 0.0f) {
    if (sc.RawScore < 0.0f) sc.RawScore = 0.0f;
    // The share rounded half up to thousandths, worked on the thousandths
    // themselves so an exact half (41 of 80) is never lost to binary error.
    double percent = std::floor(double(sc.RawScore) * 1000.0 / double(sc.PerfectScore) + 0.5) / 10.0;
    if (ws.options.BonusQuestions != 2 && percent > 100.0) percent = 100.0;
    sc.GradePercent = float(percent);
  } else {
    sc.RawScore = 0.0f;
    sc.GradePercent = 0.0f;
  }
}

void CalcPerfect(ExamWorkspace& ws) {
  const auto& o = ws.options;
  const int n = std::clamp(o.QuestionCount, 0, o.maxQuestions());
  const int width = o.standard() ? 1 : 20;
  const QString& master = ws.keys.AnswerKeys[1];
  const bool bonusOn = o.BonusQuestions == 2;
  double perfect = 0.0;
  for (int q = 1; q <= n; ++q) {
    if (colIsBlank(master, kHead + 1 + width * (q - 1), width)) continue;
    if (bonusOn && o.BonusMarks[q] == QLatin1String("bonus")) continue;
    perfect += o.MarkWeights[q];
  }
  ws.score.PerfectScore = float(perfect);
}

float Partials(const QString& keyLetters, const QString& studentLetters, float weight) {
  return partialCredit(reinterpret_cast<const char16_t*>(keyLetters.constData()), int(keyLetters.size()),
                       reinterpret_cast<const char16_t*>(studentLetters.constData()),
                       int(studentLetters.size()), weight);
}

bool MultipleMark20(int question, const QString& block, const QString& key) {
  if (key.isEmpty() || question < 1) return false;
  const int first = kHead + 1 + 20 * (question - 1);
  if (colIsBlank(key, first, 20)) return false;
  return CollapseAlterans(block).size() > CollapseAlterans(col(key, first, 20)).size();
}

bool BadMark(const QString& text) {
  return text.contains(QLatin1Char('?')) || text.contains(QLatin1Char(' '));
}
