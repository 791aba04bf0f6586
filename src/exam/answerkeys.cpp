/*
 * Builds the answer keys of every exam version and picks the key that marks a sheet. Key 1 is the
 * master; BuildAnskeys fills keys 2..10 from it through a map table, each stamped with the key
 * student number and exam code 111 x k, and answerKeyIndex finds the key whose code matches a
 * sheet's columns 15-17 while mapping 2..5 is checked. Answers take one column per question in the
 * standard layout and 20 otherwise. generatePresetMap fills PresetMap, which BuildAnskeys can then
 * read.
 */
#include "exam/answerkeys.h"

#include <algorithm>
#include <climits>

#include "common/textutil.h"

namespace {

constexpr int kCodeColumn = 15;    // columns 15-17: exam code
constexpr int kAnswerColumn = 26;  // answers from column 26
const QString kBlankHead = QStringLiteral("         |   :   * [9999]");

bool isLetterAT(char16_t u) {
  return u >= u'A' && u <= u'T';
}

bool allBlanks(QStringView t) {
  return std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() == u' '; });
}

// Columns first.. (1-based) of text as a view; shorter than length when the
// text ends early (the missing columns count as blanks).
QStringView colView(const QString& text, int first, int length) {
  const qsizetype from = first - 1;
  if (from >= text.size()) return {};
  return QStringView(text).mid(from, std::min<qsizetype>(length, text.size() - from));
}

QString blankTemplate(const ExamWorkspace& ws) {
  const auto& o = ws.options;
  // A stored template is used only when its length matches the record length; otherwise the head
  // is padded with blanks to that length.
  if (ws.current.BlankSheetTemplate.size() == o.recordLength()) return ws.current.BlankSheetTemplate;
  return kBlankHead + QString(o.recordLength() - kBlankHead.size(), QLatin1Char(' '));
}

int clampedQuestionCount(const MarkingOptions& o) {
  // Keeps question loops between 0 and the layout's maximum even when QuestionCount is out of
  // range.
  return std::clamp(o.QuestionCount, 0, o.maxQuestions());
}

// The master key's answer to q is blank (a blank column, or 20 blank columns).
bool masterAnswerBlank(const ExamWorkspace& ws, int q) {
  const int width = ws.options.standard() ? 1 : 20;
  // For a 20-column answer, question 3 reads columns 66..85 of the master.
  return allBlanks(colView(ws.keys.AnswerKeys[1], kAnswerColumn + width * (q - 1), width));
}

bool holdsAnswers(const QString& key) {
  // The huge length reaches to the end of the key, so any answer column counts.
  return !allBlanks(colView(key, kAnswerColumn, INT_MAX / 2));
}

// Never change an entry: the preset choice maps saved in options blocks and
// the versions printed from them depend on these orders. Each moves every
// letter away from its own place.
constexpr const char* kLetterOrders[36] = {
    "EDBCA", "BEDCA", "DCEAB", "DEBAC", "BDECA", "DAECB",  //
    "BEACD", "DCBEA", "DABEC", "CDBEA", "BCDEA", "EADBC",  //
    "CDAEB", "CDEAB", "BCEAD", "ECDAB", "DAEBC", "ECABD",  //
    "CEDBA", "BADEC", "DEACB", "BDAEC", "CABED", "DEABC",  //
    "EABCD", "BAECD", "BEDAC", "EDBAC", "DEBCA", "DCAEB",  //
    "ECDBA", "EDABC", "CEDAB", "ECBAD", "BDEAC", "CAEBD",
};

}  // namespace

int mapNumberByVal(QStringView text) {
  const auto r = toIntChecked(Val(text.toString()), INT_MIN, INT_MAX);
  return r ? *r : 0;
}

int answerKeyIndex(const ExamWorkspace& ws, const QString& sheet) {
  const int mapping = ws.options.Mapping;
  // Mapping off, or a sheet carrying the key student number in columns 1-9, is marked by the
  // master key.
  if (mapping < 2 || mapping > 5 || QStringView(sheet).left(9) == kKeyStudentNumber) return 1;
  // Key i holds code 111 x (i-1), so a sheet coded "222" matches key 3.
  const int code = mapNumber(colView(sheet, kCodeColumn, 3));
  for (int i = 2; i <= 10; ++i) {
    const QString& key = ws.keys.AnswerKeys[i];
    // An empty key holds no code, so a blank or 000 code never matches one.
    if (!key.isEmpty() && mapNumber(colView(key, kCodeColumn, 3)) == code) return i;
  }
  return 0;
}

void GetAnswerKey(const ExamWorkspace& ws, const QString& sheet, QString& key, int& version) {
  const int i = answerKeyIndex(ws, sheet);
  key = i > 0 ? ws.keys.AnswerKeys[i] : QString();
  // Index 3 gives version 2; the master and "no key" both give 0.
  version = i >= 2 ? i - 1 : 0;
}

bool choiceMappingOn(const MarkingOptions& o) {
  return o.Mapping == 4 || o.Mapping == 5;
}

const MapTable* mappingTable(const ExamWorkspace& ws) {
  switch (ws.options.Mapping) {
    case 2:
      return &ws.options.CustomQuestionMap;
    case 3:
    case 5:
      return &ws.options.PresetMap;
    case 4:
      return &ws.options.CustomChoiceMap;
    default:
      return nullptr;
  }
}

void BuildAnskeys(ExamWorkspace& ws, const MapTable& map) {
  const auto& o = ws.options;
  const int n = clampedQuestionCount(o);
  const int width = o.standard() ? 1 : 20;
  const bool byChoice = choiceMappingOn(o);
  const QString& master = ws.keys.AnswerKeys[1];
  const QString blank = blankTemplate(ws);
  // Version k fills key k+1 with code 111 x k, e.g. k = 4 writes "444" into key 5.
  for (int k = 1; k <= 9; ++k) {
    QString key = blank;
    setCol(key, 1, kKeyStudentNumber);
    setCol(key, kCodeColumn, QString::number(111 * k));
    for (int q = 1; q <= n; ++q) {
      const QString& cell = map.at(q, k);
      if (allBlanks(cell)) continue;
      // Under choice mapping a question keeps its own master answer and only a blank cell leaves
      // it unkeyed; under question mapping the cell names the master question to copy.
      const int from = byChoice ? q : mapNumber(cell);
      if (from < 1 || from > n) continue;  // not a question of this exam: left unkeyed
      const QStringView answer = colView(master, kAnswerColumn + width * (from - 1), width);
      // 0-based position: in the standard layout question 5 lands at index 29, column 30.
      const int at = kAnswerColumn - 1 + width * (q - 1);
      for (int j = 0; j < answer.size(); ++j) key[at + j] = answer[j];
    }
    ws.keys.AnswerKeys[k + 1] = key;
  }
}

void BuildOffQues(ExamWorkspace& ws) {
  auto& off = ws.keys.OffQuestions;
  off.fill(0);
  const int n = clampedQuestionCount(ws.options);
  // fill leaves index 0 and every index above N at 0.
  for (int q = 1; q <= n; ++q) off[q] = masterAnswerBlank(ws, q) ? 1 : 0;
}

bool ValidExamCode(const ExamWorkspace& ws, const QString& code) {
  const int v = mapNumber(QStringView(code));
  // Returns at the first matching code; a blank or 000 code matches none.
  for (int k = 1; k <= 9; ++k)
    if (v == 111 * k) return holdsAnswers(ws.keys.AnswerKeys[k + 1]);
  return false;
}

QString CollapseAlterans(const QString& text) {
  QString out;
  for (QChar ch : text)
    if (isLetterAT(ch.unicode())) out += ch;
  return out;
}

QString ExpandAlterans(const QString& text) {
  QString out(20, QLatin1Char(' '));
  const qsizetype end = text.indexOf(QLatin1Char('('));
  const QStringView letters = end < 0 ? QStringView(text) : QStringView(text).left(end);
  for (QChar ch : letters)
    if (isLetterAT(ch.unicode())) out[ch.unicode() - u'A'] = ch;
  return out;
}

QString presetLetterOrder(int i) {
  if (i < 1 || i > 36) return {};
  return QString::fromLatin1(kLetterOrders[i - 1]);
}

void generatePresetMap(ExamWorkspace& ws, const QString& kind) {
  MapTable& map = ws.options.PresetMap;
  map.clear();
  const int n = ws.options.QuestionCount;
  // Counts outside 10..180, or beyond what the layout holds, leave the map cleared.
  if (n < 10 || n > 180 || n > ws.options.maxQuestions()) return;

  if (kind == QLatin1String("question")) {
    const int a = n / 10;
    for (int k = 1; k <= 9; ++k) {
      // With N = 50, a = 5: version 1 starts at master question 45, so questions 1, 6, 7 map to
      // 45, 50, 1.
      const int start = n - a * k;
      for (int q = 1; q <= n; ++q) {
        const int master = (start - 1 + (q - 1)) % n + 1;
        // mapNumber skips the leading blank of later cells.
        map.at(q, k) = q == 1 ? QString::number(master) : QLatin1Char(' ') + QString::number(master);
      }
    }
    return;
  }
  if (kind != QLatin1String("answer")) return;

  const bool extended = !ws.options.standard();
  auto order = [extended](int i) {
    QString t = presetLetterOrder(i);
    if (!extended) return t;
    // Each further group of five letters repeats the order moved on by 5.
    const QString base = t;
    for (int shift = 5; shift <= 15; shift += 5)
      for (QChar ch : base) t += QChar(char16_t(ch.unicode() + shift));
    return t;
  };
  for (int q = 1; q <= 4; ++q)
    for (int v = 1; v <= 8; ++v) map.at(q, v) = order(8 * (q - 1) + v);
  int rotation[4] = {1, 2, 3, 4};
  for (int q = 5; q <= n; ++q) {
    for (int c = 0; c < 4; ++c) {
      // Each later question takes the orders of the question four back, versions 1-4 swapped with
      // 5-8 through a rotation that moves one step per question: question 5 version 1 takes
      // question 1 version 5, question 6 version 1 takes question 2 version 6.
      map.at(q, c + 1) = map.at(q - 4, rotation[c] + 4);
      map.at(q, c + 5) = map.at(q - 4, rotation[c]);
    }
    std::rotate(rotation, rotation + 1, rotation + 4);
  }
  // Version 9 walks the table backwards, repeating every 36 questions: question 1 and question 37
  // both get order 36.
  for (int q = 1; q <= n; ++q) map.at(q, 9) = order(36 - (q - 1) % 36);
}
