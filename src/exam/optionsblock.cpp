#include "exam/optionsblock.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "common/durablefile.h"
#include "common/mailsettings.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"

namespace {

constexpr int kQuestions = 180;
constexpr int kCodes = 9;

const QString kHeaderWord = QStringLiteral("Vantorima Options");
const QString kEnd = QStringLiteral("End of Options");

// Mail settings go to the mail server: they keep no control character.
QString withoutControls(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.category() != QChar::Other_Control) out += c;
  return out;
}

// The title drops the C0 controls only: 0x80-0x9F are letters (Š, ž, €) in
// files written on Windows.
QString withoutC0Controls(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.unicode() >= 0x20 && c.unicode() != 0x7F) out += c;
  return out;
}

// A text as held, except that a character the line cannot hold becomes a
// blank in its column: never dropped, so no later column moves.
QString blockText(QString s, bool commaToo = false) {
  for (QChar& c : s)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || (commaToo && c == QLatin1Char(',')))
      c = QLatin1Char(' ');
  return s;
}

// The title as the reader will take it back: each C0 control (a TAB pasted
// from a spreadsheet cell) a blank in its column, since the reader drops them.
QString blockTitle(QString s) {
  for (QChar& c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
  return s;
}

QString blockBool(bool b) {
  return b ? QStringLiteral("True") : QStringLiteral("False");
}

// A blank before a non-negative number, one blank after, no zero before the point.
// `digits` significant digits.
QString blockNumber(double v, int digits = 7) {
  if (v == 0) v = 0;  // no "-0"
  QString s = QString::number(v, 'g', digits);
  s.replace(QLatin1Char('e'), QLatin1Char('E'));
  if (s.startsWith(QLatin1String("0.")))
    s.remove(0, 1);
  else if (s.startsWith(QLatin1String("-0.")))
    s.remove(1, 1);
  QString out;
  out.reserve(s.size() + 2);
  if (v >= 0) out += QLatin1Char(' ');
  out += s;
  out += QLatin1Char(' ');
  return out;
}

// A single-precision value in seven digits as usual, in more only where
// seven would read back as another value (a save must not move a weight).
QString blockSingle(float f) {
  for (int digits = 7; digits < 9; ++digits) {
    const QString s = blockNumber(double(f), digits);
    if (float(QStringView(s).trimmed().toDouble()) == f) return s;
  }
  return blockNumber(double(f), 9);
}

// Writes lines as Latin-1 bytes through one buffer (a block is thousands of
// short lines). A text is written as held, one byte per character, except
// that a character its line cannot hold becomes a blank in its column, never
// dropped, so no later column moves: CR and LF always, the comma in cells
// that the reader splits at commas.
class BlockWriter {
 public:
  explicit BlockWriter(QIODevice& out) : m_out(out) { m_buf.reserve(kFlushAt + 1024); }
  // An empty line (most of a block's cells are) is only counted: a run of
  // them is written in one step before the next text.
  void line(QStringView s) {
    if (s.isEmpty())
      ++m_emptyLines;
    else
      fields({s}, false);
  }
  void cell(const QString& s) {
    if (s.isEmpty())
      ++m_emptyLines;
    else
      fields({s}, true);
  }
  void emptyLines(qsizetype n) { m_emptyLines += n; }
  // Texts joined by commas on one line; a comma within one becomes a blank.
  void fields(std::initializer_list<QStringView> parts, bool commaToo = true) {
    if (m_emptyLines > 0) writeEmptyLines();
    // The line's room is made at once: the commas, the texts, the line end.
    qsizetype length = qsizetype(parts.size()) - 1 + 2;
    for (const QStringView& part : parts) length += part.size();
    const qsizetype start = m_buf.size();
    m_buf.resize(start + length);
    char* at = m_buf.data() + start;
    for (const QStringView& part : parts) {
      if (&part != parts.begin()) *at++ = ',';
      if (part.isEmpty()) continue;
      // One byte per character ("?" for one beyond Latin-1), then the blanks.
      char* const from = at;
      at = m_latin1.appendToBuffer(from, part);
      blank(from, at, '\r');
      blank(from, at, '\n');
      if (commaToo) blank(from, at, ',');
    }
    *at++ = '\r';
    *at++ = '\n';
    m_buf.truncate(at - m_buf.constData());
    if (m_buf.size() >= kFlushAt) flush();
  }
  // False when any write failed.
  bool finish() {
    writeEmptyLines();
    flush();
    return m_ok;
  }

 private:
  static constexpr qsizetype kFlushAt = 1 << 14;  // a whole block of empty tables in one write
  static void blank(char* from, char* to, char c) {
    while (from < to && (from = static_cast<char*>(std::memchr(from, c, size_t(to - from))))) *from++ = ' ';
  }
  void writeEmptyLines() {
    static const QByteArray run = QByteArrayLiteral("\r\n").repeated(256);
    while (m_emptyLines > 0) {
      const qsizetype n = std::min<qsizetype>(m_emptyLines, run.size() / 2);
      m_buf.append(run.constData(), 2 * n);
      m_emptyLines -= n;
      if (m_buf.size() >= kFlushAt) flush();
    }
  }
  void flush() {
    if (m_ok && !m_buf.isEmpty() && m_out.write(m_buf) != m_buf.size()) m_ok = false;
    m_buf.resize(0);
  }
  QIODevice& m_out;
  QByteArray m_buf;
  qsizetype m_emptyLines = 0;  // counted, not yet in m_buf
  QStringEncoder m_latin1{QStringConverter::Latin1};
  bool m_ok = true;
};

// Reads the block line by line, counting lines as the writer numbers them
// (the header, read by the caller, is line 1). A value out of range is
// replaced and noted in `replaced`; only what cannot be read fails.
class BlockReader {
 public:
  BlockReader(LineReader& in, QStringList& replaced) : m_in(in), m_replaced(replaced) {}
  // The next line into `s`, whose storage is reused while no other text
  // shares it (most of a block's lines are read and dropped). An empty
  // line leaves `s` null: the tables keep many, and none holds storage.
  bool next(QString& s) {
    QByteArrayView bytes;
    const bool ok = nextBytes(bytes);
    text(bytes, s);
    return ok;
  }
  // Bytes of a line as its text, in `s` as next() gives it.
  void text(QByteArrayView bytes, QString& s) {
    if (bytes.isEmpty()) {
      s.clear();
    } else {
      s.resize(bytes.size());
      m_latin1.appendToBuffer(s.data(), bytes);
    }
  }
  // The same as bytes, valid until the next read.
  bool nextBytes(QByteArrayView& bytes) {
    ++m_line;
    return m_in.readLineView(bytes) && !m_in.overlong();
  }
  // Consumes the empty lines that follow, at most `most`; returns how many
  // (a run may be taken in several steps).
  qint64 skipEmpty(qint64 most) {
    const qint64 n = m_in.skipEmptyLines(most);
    m_line += int(n);
    return n;
  }
  int line() const { return m_line; }
  bool expect(QLatin1StringView name) {
    QByteArrayView s;
    return nextBytes(s) && QLatin1StringView(s) == name;
  }
  // A number line; the weights repeat one text line after line, so a line
  // that repeats the last number read is not parsed again.
  bool number(double& v, QString& s) {
    if (!next(s)) return false;
    if (!m_lastNumberKnown || s != m_lastNumberText) {
      // Copied, not shared: a shared `s` would be copied by the next read.
      m_lastNumberText.resize(s.size());
      std::copy(s.cbegin(), s.cend(), m_lastNumberText.begin());
      m_lastNumberKnown = true;
      m_lastNumberOk = parseNumber(s, m_lastNumber);
    }
    v = m_lastNumber;
    return m_lastNumberOk;
  }
  // A whole number of lo..hi; one outside (or too large to hold) becomes
  // the nearest end.
  bool whole(int& v, int lo, int hi) {
    QString& s = m_scratch;
    double d;
    if (!next(s) || !parseNumber(s, d)) return false;
    const auto r = CInt(d);
    v = r ? int(std::clamp<int64_t>(*r, lo, hi)) : (d < 0 ? lo : hi);
    if (!r || *r != v) replace(m_line, s, QString::number(v));
    return true;
  }
  // The number the line begins with, made whole; `fallback` when outside lo..hi.
  void leadingWhole(const QString& s, int& v, int lo, int hi, int fallback) {
    const auto r = CInt(Val(s));
    if (r && *r >= lo && *r <= hi) {
      v = int(*r);
      return;
    }
    v = fallback;
    replace(m_line, s, QString::number(v));
  }
  bool boolean(bool& b) { return next(m_scratch) && booleanText(m_scratch, b); }
  // A group of n check marks of which exactly one is set; index is 1-based.
  // None or several set: the group's first item, as after a reset.
  bool group(int n, int& index) {
    const int first = m_line + 1;
    QString& s = m_scratch;
    QString& words = m_words;  // the lines as they stand, joined by commas
    words.resize(0);
    int found = 0, set = 0;
    for (int i = 1; i <= n; ++i) {
      bool b;
      if (!next(s) || !booleanText(s, b)) return false;
      if (i > 1) words += QLatin1Char(',');
      words += s;
      if (b) {
        found = i;
        ++set;
      }
    }
    index = set == 1 ? found : 1;
    if (set != 1) replace(first, words, QStringLiteral("the first item only"));
    return true;
  }
  // Notes 'Options block line N: "value" replaced by used', the value cut
  // at kShownChars and its controls shown as blanks.
  void replace(int line, const QString& value, const QString& used) {
    const QStringView shown = QStringView(value).left(kShownChars);
    QString note;
    note.reserve(40 + shown.size() + used.size());
    char digits[12];
    note += u"Options block line ";
    note += QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, line).ptr);
    note += u": \"";
    for (QChar c : shown) note += c.unicode() < 0x20 ? QLatin1Char(' ') : c;
    if (value.size() > kShownChars) note += u"...";
    note += u"\" replaced by ";
    note += used;
    m_replaced << note;
  }

  static bool booleanText(const QString& s, bool& b) {
    const QStringView t = QStringView(s).trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
      b = true;
      return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
      b = false;
      return true;
    }
    double v;
    if (!parseNumber(t, v)) return false;
    b = v != 0;
    return true;
  }
  // A decimal number alone on its line (blanks around it): sign, digits with
  // an optional point, an optional exponent.
  static bool parseNumber(QStringView text, double& v) {
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    const auto digits = [&] {
      const qsizetype from = i;
      while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
      return i - from;
    };
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype mantissa = digits();
    if (i < t.size() && t[i] == u'.') {
      ++i;
      mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
      ++i;
      if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
      if (digits() == 0) return false;
    }
    if (i != t.size()) return false;
    bool ok = false;
    v = t.toDouble(&ok);
    return ok && std::isfinite(v);
  }

 private:
  static constexpr int kShownChars = 40;
  LineReader& m_in;
  QStringDecoder m_latin1{QStringConverter::Latin1};
  QStringList& m_replaced;
  int m_line = 1;
  // Lines read and dropped at once keep their storage here.
  QString m_scratch, m_words;
  QString m_lastNumberText;
  double m_lastNumber = 0;
  bool m_lastNumberKnown = false, m_lastNumberOk = false;
};
void setBusy(ExamWorkspace& ws, bool busy) {
  if (ws.ports.progress) ws.ports.progress->setBusyCursor(busy);
}

const QString kOptFilter = QStringLiteral("(*.opt)|*.opt|(*.*)|*.*");

}  // namespace

namespace {

QString headerLine(SheetFormat format, bool flags) {
  QString h = kHeaderWord + QLatin1Char(' ') +
              (format == SheetFormat::Standard ? QStringLiteral("Standard") : QStringLiteral("Extended"));
  if (flags) h += QStringLiteral(" Flags");
  return h;
}

bool flagsTravel(const ExamWorkspace& ws) {
  return ws.sheets.FlagsInUse && ws.sheets.SheetCount > 0;
}

}  // namespace

QString optionsHeader(const ExamWorkspace& ws) {
  return headerLine(ws.options.format, flagsTravel(ws));
}

OptionsBlock optionsBlockOf(const ExamWorkspace& ws) {
  const MarkingOptions& o = ws.options;
  OptionsBlock b;
  b.format = o.format;
  b.flags = flagsTravel(ws);
  b.answerKey = ws.keys.AnswerKeys[1];
  b.titleText = o.ExamTitleText;
  b.titled = o.ExamTitle;
  b.mail.fromAddress = ws.common.FromAddress;
  b.mail.smtpServer = ws.common.SmtpServer;
  b.mail.smtpAuthRequired = ws.common.SmtpAuthRequired;
  b.markingMethod = o.MarkingMethod;
  b.method3Choices = o.Method3Choices;
  b.weights = o.Weights;
  b.customWeights = o.CustomWeightValues;
  b.alternates = o.Alternates;
  b.alternateAnswers = o.AlternateAnswers;
  b.mapping = o.Mapping;
  b.questionCount = o.QuestionCount;
  b.customQuestionMap = o.CustomQuestionMap;
  b.presetMap = o.PresetMap;
  b.customChoiceMap = o.CustomChoiceMap;
  b.hasSections = true;
  b.sectionCodes = o.SectionCodes;
  b.sectionCodeMin = o.SectionCodeMin;
  b.sectionCodeMax = o.SectionCodeMax;
  b.hasBonus = true;
  b.bonusQuestions = o.BonusQuestions;
  b.bonusMarks = o.BonusMarks;
  return b;
}

bool writeOptionsBlock(const OptionsBlock& b, QIODevice& out) {
  BlockWriter w(out);
  w.line(headerLine(b.format, b.flags));
  w.line(QStringLiteral("Answer Key"));
  w.line(b.answerKey);
  w.line(u"Title");
  w.line(blockTitle(b.titleText));
  w.line(blockBool(b.titled));
  w.line(QStringLiteral("Mail Info"));
  w.line(b.mail.fromAddress.value_or(QString()));
  // The server and its authentication; the reader splits at the first comma.
  w.line(blockText(b.mail.smtpServer.value_or(QString()), true) + QLatin1Char(',') + b.mail.smtpAuthRequired);
  w.line(QStringLiteral("Marking Method New"));
  for (int i = 1; i <= 3; ++i) w.line(blockBool(b.markingMethod == i));
  w.line(blockSingle(b.method3Choices));
  w.line(QStringLiteral("Question Weights"));
  for (int i = 1; i <= 2; ++i) w.line(blockBool(b.weights == i));
  QString weight;
  for (size_t q = 1; q <= kQuestions; ++q) {
    const float f = b.customWeights[q];
    // Most weights repeat the one before: the text is made once.
    if (q == 1 || std::bit_cast<uint32_t>(f) != std::bit_cast<uint32_t>(b.customWeights[q - 1]))
      weight = blockSingle(f);
    w.line(weight);
  }
  w.line(QStringLiteral("Alternate Answers New"));
  for (int i = 1; i <= 2; ++i) w.line(blockBool(b.alternates == i));
  for (size_t q = 1; q <= kQuestions; ++q) {
    const auto& a = b.alternateAnswers[q];
    w.fields({a[1], a[2], a[3], a[4]});
  }
  w.line(QStringLiteral("Question Mapping New5"));
  for (int i = 1; i <= 5; ++i) w.line(blockBool(b.mapping == i));
  w.line(blockNumber(b.questionCount));
  for (const MapTable* map : {&b.customQuestionMap, &b.presetMap, &b.customChoiceMap}) {
    if (map->knownEmpty()) {
      w.emptyLines(kCodes * kQuestions);
      continue;
    }
    for (int k = 1; k <= kCodes; ++k)
      for (int q = 1; q <= kQuestions; ++q) w.cell(map->at(q, k));
  }
  w.line(QStringLiteral("Section Codes"));
  for (int i = 1; i <= 2; ++i) w.line(blockBool(b.sectionCodes == i));
  w.line(blockNumber(b.sectionCodeMin));
  w.line(blockNumber(b.sectionCodeMax));
  w.line(QStringLiteral("Bonus Questions"));
  for (int i = 1; i <= 2; ++i) w.line(blockBool(b.bonusQuestions == i));
  for (size_t q = 1; q <= kQuestions; ++q) w.line(b.bonusMarks[q]);
  w.line(kEnd);
  return w.finish();
}

bool UnloadOPT(const ExamWorkspace& ws, QIODevice& out) {
  return writeOptionsBlock(optionsBlockOf(ws), out);
}

namespace {

// The reading of one block into `b`, touching nothing else; false at the
// first line that cannot be read.
bool readBlock(BlockReader& r, SheetFormat format, OptionsBlock& b) {
  const bool standard = format == SheetFormat::Standard;
  QString line;

  if (!r.expect(QLatin1StringView("Answer Key"))) return false;
  if (!r.next(line)) return false;
  if (trimBlanks(line).isEmpty()) {
    line = BlankSheetTemplateFor(format);
  } else {
    if (line.startsWith(QLatin1String("9999999|"))) line.prepend(QStringLiteral("99"));
    const int len = standard ? kStandardRecordLength : kExtendedRecordLength;
    if (line.size() > len) {
      r.replace(r.line(), line,
                QStringLiteral("its first ") + QString::number(len) + QStringLiteral(" characters"));
      line.truncate(len);
    }
    line = line.leftJustified(len, QLatin1Char(' '));
    setCol(line, 15, QStringLiteral("   "));
    // Byte for byte: a key never changes its length or its columns.
    line = upperLatin1(line);
  }
  b.answerKey = line;

  if (!r.expect(QLatin1StringView("Title"))) return false;
  if (!r.next(line)) return false;
  const QString title = withoutC0Controls(line);
  if (!r.boolean(b.titled)) return false;
  if (b.titled) b.titleText = title;

  if (!r.next(line)) return false;
  if (line == QLatin1String("Mail Info")) {
    if (!r.next(line)) return false;
    b.mail.fromAddress = withoutControls(line);
    if (!r.next(line)) return false;
    // Controls first, then the blanks they hid: read back, the line gives the same.
    line = trimBlanks(withoutControls(line));
    if (!line.isEmpty()) {
      const qsizetype comma = line.indexOf(QLatin1Char(','));
      b.mail.smtpServer = comma < 0 ? line : line.left(comma);
      b.mail.smtpAuthRequired = comma < 0 ? QStringLiteral("No") : line.mid(comma + 1);
    }
    if (!r.next(line)) return false;
  }

  const bool methodNew = line == QLatin1String("Marking Method New");
  if (!methodNew && line != QLatin1String("Marking Method")) return false;
  if (!r.group(3, b.markingMethod)) return false;
  const double defaultFactor = standard ? 5 : 20;
  double factor = defaultFactor;
  if (methodNew) {
    // The factor is the number the line begins with, 0 when none.
    if (!r.next(line)) return false;
    factor = Val(line);
    // Method 3 divides by the factor less 1; a factor no single can hold
    // cannot be written back.
    if (!std::isfinite(float(factor)) || (b.markingMethod == 3 && float(factor) <= 1)) {
      r.replace(r.line(), line, QString::number(defaultFactor));
      factor = defaultFactor;
    }
  }
  b.method3Choices = float(factor);

  if (!r.expect(QLatin1StringView("Question Weights"))) return false;
  if (!r.group(2, b.weights)) return false;
  for (size_t q = 1; q <= kQuestions; ++q) {
    double v;
    if (!r.number(v, line)) return false;
    float f = float(v);
    if (!std::isfinite(f)) {
      r.replace(r.line(), line, QStringLiteral("1"));
      f = 1.0f;
    }
    b.customWeights[q] = f <= 0 ? 1.0f : f;
  }

  if (!r.next(line)) return false;
  const bool altNew = line == QLatin1String("Alternate Answers New");
  if (!altNew && line != QLatin1String("Alternate Answers")) return false;
  b.firstAlternatesOnly = !altNew;
  if (!r.group(2, b.alternates)) return false;
  for (size_t q = 1; q <= kQuestions; ++q) {
    QByteArrayView bytes;
    if (!r.nextBytes(bytes)) return false;
    // Most questions have none: ",,," leaves the four fields empty.
    if (altNew && bytes == QByteArrayView(",,,")) continue;
    r.text(bytes, line);
    const qsizetype commas = line.count(QLatin1Char(','));
    if (commas > (altNew ? 3 : 0)) {
      r.replace(r.line(), line, QStringLiteral("no alternates"));
      continue;
    }
    auto& a = b.alternateAnswers[q];
    if (!altNew) {
      a[1] = line;
      continue;
    }
    // The fields between the commas; those missing are empty.
    qsizetype from = 0;
    for (size_t i = 1; i <= 4; ++i) {
      const qsizetype comma = from > line.size() ? -1 : line.indexOf(QLatin1Char(','), from);
      const qsizetype end = comma < 0 ? line.size() : comma;
      if (from < end) a[i] = line.sliced(from, end - from);
      from = comma < 0 ? line.size() + 1 : comma + 1;
    }
  }

  if (!r.next(line)) return false;
  int mapBools = 0;
  if (line == QLatin1String("Question Mapping New5"))
    mapBools = 5;
  else if (line == QLatin1String("Question Mapping New"))
    mapBools = 4;
  else if (line == QLatin1String("Question Mapping"))
    mapBools = 3;
  else
    return false;
  if (!r.group(mapBools, b.mapping)) return false;
  if (!r.whole(b.questionCount, 0, standard ? kMaxQuestionsStandard : kMaxQuestionsExtended)) return false;
  // The oldest form has no choice map: it stays empty.
  MapTable* maps[] = {&b.customQuestionMap, &b.presetMap, &b.customChoiceMap};
  const int mapCount = mapBools == 3 ? 2 : 3;
  for (int m = 0; m < mapCount; ++m)
    for (int k = 1; k <= kCodes; ++k)
      for (int q = 1; q <= kQuestions;) {
        // Most cells are empty: a run of them is read at once.
        if (const qint64 empty = r.skipEmpty(kQuestions - q + 1)) {
          q += int(empty);
          continue;
        }
        if (!r.next(line)) return false;
        if (line.contains(QLatin1Char(','))) {
          r.replace(r.line(), line, QStringLiteral("an empty cell"));
        } else {
          maps[m]->at(q, k) = line;
        }
        ++q;
      }

  if (!r.next(line)) return false;
  if (line == QLatin1String("Section Codes")) {
    if (!r.group(2, b.sectionCodes)) return false;
    if (!r.next(line)) return false;
    r.leadingWhole(line, b.sectionCodeMin, 1, 999, 1);
    if (!r.next(line)) return false;
    r.leadingWhole(line, b.sectionCodeMax, b.sectionCodeMin, 999, 999);
    b.hasSections = true;
    if (!r.next(line)) return false;
  }

  if (line == QLatin1String("Bonus Questions")) {
    if (!r.group(2, b.bonusQuestions)) return false;
    for (size_t q = 1; q <= kQuestions; ++q)
      if (!r.next(b.bonusMarks[q])) return false;
    b.hasBonus = true;
    if (!r.next(line)) return false;
  }

  return line == kEnd;
}

// The mail settings a block names, with their captions; those it leaves out stay.
void applyMail(ExamWorkspace& ws, const OptionsBlock::Mail& mail) {
  if (mail.fromAddress) ws.common.FromAddress = *mail.fromAddress;
  if (mail.smtpServer) {
    ws.common.SmtpServer = *mail.smtpServer;
    ws.common.SmtpAuthRequired = mail.smtpAuthRequired;
  }
  if (mail.fromAddress || mail.smtpServer) SetMailCaptions(ws);
}

}  // namespace

OptionsBlockRead readOptionsBlock(LineReader& in, SheetFormat format) {
  OptionsBlockRead read;
  read.block.format = format;
  BlockReader r(in, read.report.replaced);
  if (!readBlock(r, format, read.block)) read.report.failedLine = r.line();
  return read;
}

void applyOptionsBlock(ExamWorkspace& ws, OptionsBlock b) {
  MarkingOptions& o = ws.options;
  ws.keys.AnswerKeys[1] = std::move(b.answerKey);

  o.ExamTitle = b.titled;
  o.ExamTitleText = std::move(b.titleText);
  ws.menus[QStringLiteral("ExamTitle")].checked = b.titled;
  setWindowCaption(ws);
  applyMail(ws, b.mail);

  o.MarkingMethod = b.markingMethod;
  o.Method3Choices = b.method3Choices;
  checkMenuGroup(ws, QStringLiteral("MarkingMethod"), b.markingMethod, 3);
  setMethod3Caption(ws);

  o.Weights = b.weights;
  checkMenuGroup(ws, QStringLiteral("Weights"), b.weights, 2);
  o.CustomWeightValues = b.customWeights;
  putWeightsInForce(o);

  o.Alternates = b.alternates;
  checkMenuGroup(ws, QStringLiteral("Alternates"), b.alternates, 2);
  if (b.firstAlternatesOnly)
    for (size_t q = 1; q <= kQuestions; ++q) o.AlternateAnswers[q][1] = std::move(b.alternateAnswers[q][1]);
  else
    o.AlternateAnswers = std::move(b.alternateAnswers);

  o.Mapping = b.mapping;
  checkMenuGroup(ws, QStringLiteral("Mapping"), b.mapping, 5);
  o.QuestionCount = b.questionCount;
  o.CustomQuestionMap = std::move(b.customQuestionMap);
  o.PresetMap = std::move(b.presetMap);
  o.CustomChoiceMap = std::move(b.customChoiceMap);

  if (b.hasSections) {
    o.SectionCodes = b.sectionCodes;
    o.SectionCodeMin = b.sectionCodeMin;
    o.SectionCodeMax = b.sectionCodeMax;
    checkMenuGroup(ws, QStringLiteral("SectionCodes"), b.sectionCodes, 2);
    ws.menus[QStringLiteral("SectionCodes_2")].caption = QStringLiteral("Section Code Range");
    if (b.sectionCodes == 2) fillSectionRange(ws);
  }

  if (b.hasBonus) {
    const auto tagged = std::count(b.bonusMarks.begin(), b.bonusMarks.end(), QLatin1String("bonus"));
    o.BonusMarks = std::move(b.bonusMarks);
    o.BonusQuestions = b.bonusQuestions;
    checkMenuGroup(ws, QStringLiteral("BonusQuestions"), b.bonusQuestions, 2);
    ws.menus[QStringLiteral("BonusQuestions_2")].caption =
        QStringLiteral("Bonus Questions") + (b.bonusQuestions == 2 ? signedForm(int(tagged)) : QString());
  }
}

bool LoadOPT(ExamWorkspace& ws, LineReader& in, const QString& /*header*/, OptionsBlockReport* report) {
  OptionsBlockRead read = readOptionsBlock(in, ws.options.format);
  const bool ok = read.ok();
  // A mail run names the file that chose its server or its reply address
  // before it connects.
  const bool namesServer = read.block.mail.smtpServer.has_value() || read.block.mail.fromAddress.has_value();
  if (!ok) {
    // A block that cannot be read puts nothing of its own in force but the
    // mail settings it named before the failure; the marking options go
    // back to their defaults.
    applyMail(ws, read.block.mail);
    OPTreset(ws);
  } else {
    applyOptionsBlock(ws, std::move(read.block));
  }
  if (namesServer) ws.common.SmtpServerSource = in.path();
  if (ok) {
    ws.common.StatsStale = true;
    if (const MapTable* map = mappingTable(ws))
      BuildAnskeys(ws, *map);
    else
      for (int k = 2; k <= 10; ++k) ws.keys.AnswerKeys[size_t(k)].clear();
    CalcPerfect(ws);
    if (ws.main.view == 0)
      MarkSheet(ws, false);
    else if (ws.main.view == 1)
      callHook(ws.hooks.DisplayExamStats);
    setQuestionCountCaption(ws, ws.options.QuestionCount > 0);
    BuildOffQues(ws);
  }
  if (report) *report = std::move(read.report);
  return ok;
}

QString replacedValuesMessage(const OptionsBlockReport& report) {
  constexpr int kShown = 10;
  QStringList lines = report.replaced.mid(0, kShown);
  if (report.replaced.size() > kShown)
    lines << QStringLiteral("...and%1 more").arg(signedForm(int(report.replaced.size()) - kShown));
  return lines.join(CrLf);
}

QString unreadableBlockLine(int line) {
  return QStringLiteral("Options block unreadable at line %1: default marking options in effect").arg(line);
}

void OpenOPT(ExamWorkspace& ws) {
  Prompter* p = ws.ports.prompter;
  if (!p) return;
  if (p->msgBox(QStringLiteral("Current Option Settings will be Overwritten"), vbOKCancel + vbInformation,
                ws.common.AppTitle) != vbOK)
    return;
  FileDialogRequest req;
  req.startFolder = CurrentDirectory();
  req.initialName = QStringLiteral("*.opt");
  req.filter = kOptFilter;
  const auto chosen = p->openFile(req);
  if (!chosen || chosen->isEmpty() || isUNCpath(ws, *chosen)) return;

  const QString notOptions = QStringLiteral("Not an Options File") + CrLf + QStringLiteral("...Load Ignored");
  setBusy(ws, true);
  LineReader in;
  QString header;
  const bool opened = in.open(*chosen);
  // A save of this file that was killed left its temporary beside it.
  if (opened) removeLeftoverTemporaries(QFileInfo(*chosen).absolutePath());
  if (!opened || !in.readLine(header) || in.overlong() || header.left(17) != kHeaderWord) {
    in.close();
    setBusy(ws, false);
    GeneralMessage(ws, notOptions);
    return;
  }
  // A switch refused at "Save First ?" ends the load: a block of the other
  // format cannot be read into this one without losing every option.
  if (header.contains(QLatin1String("Standard")) && !ws.options.standard()) {
    MultChoiceType(ws, 0);
    if (!ws.options.standard()) {
      in.close();
      setBusy(ws, false);
      return;
    }
  } else if (header.contains(QLatin1String("Extended")) && ws.options.standard()) {
    MultChoiceType(ws, 1);
    if (ws.options.standard()) {
      in.close();
      setBusy(ws, false);
      return;
    }
  }
  // A read error inside the block counts as a broken block: the options
  // go back to their defaults.
  OptionsBlockReport report;
  const bool ok = LoadOPT(ws, in, header, &report);
  in.close();
  if (ok) {
    ws.common.DatModified = true;
    UnLoadSheet(ws);
    callHook(ws.hooks.LoadSheet);
    setBusy(ws, false);
    if (!report.replaced.isEmpty()) GeneralMessage(ws, replacedValuesMessage(report));
    return;
  }
  setBusy(ws, false);
  GeneralMessage(ws,
                 QStringLiteral("Fatal Options File Load Error") + CrLf + QStringLiteral("All Options Lost"));
}

void SaveOPTfile(ExamWorkspace& ws) {
  Prompter* p = ws.ports.prompter;
  if (!p) return;
  FileDialogRequest req;
  req.startFolder = CurrentDirectory();
  req.initialName = QStringLiteral("*.opt");
  req.filter = kOptFilter;
  req.overwritePrompt = true;
  const auto chosen = p->saveFile(req);
  if (!chosen || chosen->isEmpty() || isUNCpath(ws, *chosen)) return;

  setBusy(ws, true);
  const bool flags = ws.sheets.FlagsInUse;
  ws.sheets.FlagsInUse = false;  // an OPT file never carries the flags
  DurableFile file(*chosen);
  const bool ok = file.open() && UnloadOPT(ws, file.device()) && file.commit();
  ws.sheets.FlagsInUse = flags;
  setBusy(ws, false);
  if (!ok) {
    ws.common.SaveCancelled = true;
    const QString failure = QStringLiteral("Unexpected Options File Save Error") + CrLf +
                            QStringLiteral("...Contents may be Corrupted or Incomplete");
    const QString detail = file.failureDetail();
    GeneralMessage(ws, detail.isEmpty() ? failure : failure + CrLf + CrLf + detail);
  }
}
