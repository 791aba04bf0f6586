#include "reports/htmlblocks.h"

#include <QFileDevice>
#include <algorithm>
#include <cstring>

#include "analysis/analysisstate.h"
#include "common/textutil.h"

namespace {

// The answers block is built as bytes in one buffer: it is written once per
// student of a class, and a QString for every answer cost more than the write.
constexpr char kBlueTag[] = "<font color=#0000FF>";
constexpr char kRedTag[] = "<font color=#FF0000>";
constexpr char kBlackTag[] = "<font color=#000000>";
constexpr char kFontEndTag[] = "</font>";

// Bytes appended into a buffer grown ahead, without QByteArray's per-append
// bookkeeping.
class Sink {
 public:
  explicit Sink(qsizetype expected) {
    m_bytes.resize(std::max<qsizetype>(expected, 64));
    m_p = m_bytes.data();
  }
  Sink& operator+=(char c) {
    room(1);
    m_p[m_used++] = c;
    return *this;
  }
  template <size_t N>
  Sink& operator+=(const char (&literal)[N]) {
    return append(literal, qsizetype(N - 1));
  }
  Sink& operator+=(QByteArrayView v) { return append(v.data(), v.size()); }
  // Room for n bytes written straight at the returned place; done() takes
  // the end of what was written.
  char* place(qsizetype n) {
    room(n);
    return m_p + m_used;
  }
  void done(const char* end) { m_used = end - m_p; }
  QByteArray take() {
    m_bytes.truncate(m_used);
    return std::move(m_bytes);
  }

 private:
  Sink& append(const char* data, qsizetype n) {
    room(n);
    std::memcpy(m_p + m_used, data, size_t(n));
    m_used += n;
    return *this;
  }
  void room(qsizetype n) {
    if (m_used + n <= m_bytes.size()) return;
    m_bytes.resize(std::max(2 * m_bytes.size(), m_used + n));
    m_p = m_bytes.data();
  }
  QByteArray m_bytes;
  char* m_p = nullptr;
  qsizetype m_used = 0;
};

// htmlText(text) appended as the Latin-1 bytes a page holds (all ASCII).
void appendHtmlText(Sink& out, QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    switch (c.unicode()) {
      case u'&':
        out += "&amp;";
        continue;
      case u'<':
        out += "&lt;";
        continue;
      case u'>':
        out += "&gt;";
        continue;
      case u'"':
        out += "&quot;";
        continue;
      default:
        break;
    }
    if (c.unicode() < 0x80) {
      out += char(c.unicode());
      continue;
    }
    // A run beyond ASCII (rare) goes whole to htmlText, which pairs its
    // surrogates and writes each character as a reference.
    qsizetype end = i + 1;
    while (end < text.size() && text.at(end).unicode() >= 0x80) ++end;
    out += htmlText(text.mid(i, end - i).toString()).toLatin1();
    i = end - 1;
  }
}

// col(sheet, first, length) without making it: the characters past the
// sheet's end are blanks.
QStringView sheetField(const QString& sheet, int first, int length, QString& padded) {
  const qsizetype from = qsizetype(first) - 1;
  if (from >= 0 && from + length <= sheet.size()) return QStringView(sheet).mid(from, length);
  padded = col(sheet, first, length);
  return padded;
}

// One answer in its colour; the running colour of the answer rows is blue,
// so a right answer needs no tag. The others switch back to blue after them,
// or with closed tags end their own colour.
void appendColoured(Sink& out, QStringView answer, bool trailingBlank, int status, BlockTags tags) {
  const char16_t first = answer.isEmpty() ? u'&' : answer.front().unicode();
  if (answer.size() == 1 && first < 0x80 && first != u'&' && first != u'<' && first != u'>' &&
      first != u'"') {
    // A single plain answer, the usual case: one check for room, then the
    // tags and the answer copied straight in.
    constexpr qsizetype tag = sizeof kBlueTag - 1, end = sizeof kFontEndTag - 1;
    char* p = out.place(2 * tag + 2);
    if (status != 1) {
      std::memcpy(p, status == 2 ? kRedTag : kBlackTag, tag);
      p += tag;
    }
    *p++ = char(first);
    if (trailingBlank) *p++ = ' ';
    if (status != 1) {
      const bool closed = tags == BlockTags::Closed;
      std::memcpy(p, closed ? kFontEndTag : kBlueTag, size_t(closed ? end : tag));
      p += closed ? end : tag;
    }
    out.done(p);
    return;
  }
  if (status != 1) out += status == 2 ? kRedTag : kBlackTag;
  appendHtmlText(out, answer);
  if (trailingBlank) out += ' ';
  if (status == 1) return;
  if (tags == BlockTags::Closed)
    out += kFontEndTag;
  else
    out += kBlueTag;
}

int status(const ExamWorkspace& ws, int q) {
  return q >= 0 && q < int(ws.score.AnswerStatus.size()) ? ws.score.AnswerStatus[size_t(q)] : 0;
}

// Numbers written as plain text output writes them: a blank for the sign,
// the digits, one blank after.
QByteArray plainNumber(int n) {
  return signedForm(n).toLatin1() + ' ';
}

// A row's label in black, then its answers on blue. With closed tags the
// label stands in the block's own black and the row ends its blue.
void appendRowStart(Sink& out, QByteArrayView label, BlockTags tags, bool switchToBlack) {
  if (tags == BlockTags::Open && switchToBlack) out += kBlackTag;
  out += label;
  out += kBlueTag;
}
void appendRowEnd(Sink& out, BlockTags tags) {
  if (tags == BlockTags::Closed) out += kFontEndTag;
  out += "\r\n";
}

void standardRows(const ExamWorkspace& ws, Sink& out, const QString& sheet, int questions, BlockTags tags) {
  QString padded;
  appendRowStart(out, "00 ", tags, false);
  for (int q = 1; q <= std::min(questions, 90); ++q)
    appendColoured(out, sheetField(sheet, 25 + q, 1, padded), false, status(ws, q), tags);
  appendRowEnd(out, tags);
  // The second row's label stands even when no question reaches it.
  appendRowStart(out, "90 ", tags, true);
  for (int q = 91; q <= questions; ++q)
    appendColoured(out, sheetField(sheet, 25 + q, 1, padded), false, status(ws, q), tags);
  appendRowEnd(out, tags);
}

void extendedRows(const ExamWorkspace& ws, Sink& out, const QString& sheet, int questions, BlockTags tags) {
  if (questions <= 0) {
    out += "\r\n";
    return;
  }
  QString padded;
  for (int g = 1; g <= questions; g += 4) {
    const QByteArray label = (formatPattern(g, QStringLiteral("00")) + QLatin1Char('-') +
                              formatPattern(g + 3, QStringLiteral("00  ")))
                                 .toLatin1();
    appendRowStart(out, label, tags, true);
    for (int q = g; q <= std::min(g + 3, questions); ++q)
      appendColoured(out, sheetField(sheet, 26 + 20 * (q - 1), 20, padded), true, status(ws, q), tags);
    appendRowEnd(out, tags);
  }
}

}  // namespace

void HtmlOut::line(const QString& t) {
  QByteArray b = t.toLatin1();
  b += "\r\n";
  bytes(b);
}

void HtmlOut::text(const QString& t) {
  bytes(t.toLatin1());
}

void HtmlOut::bytes(const QByteArray& data) {
  if (m_failed) return;
  if (data.isEmpty()) return;
  if (m_device.write(data) != data.size()) m_failed = true;
}

bool HtmlOut::failed() const {
  if (m_failed) return true;
  // A buffered file device may only learn of a failure on a later flush.
  if (auto* f = qobject_cast<const QFileDevice*>(&m_device)) return f->error() != QFileDevice::NoError;
  return false;
}

QString HtmlOut::errorString() const {
  return failed() ? m_device.errorString() : QString();
}

void HTMLstats(const ExamWorkspace& ws, HtmlOut& out) {
  const ExamStatistics& s = ws.analysis.stats;
  out.line(QStringLiteral("<table border=all cols=1 width=50%>"));
  for (size_t i = 1; i <= 14; ++i) {
    QString value;
    if (i == 4 && s.StatValues[i] == kStatUndefined)
      value = QStringLiteral("multi");
    else if (i == 7 && s.StatValues[i] == kStatUndefined)
      value = QStringLiteral("n/a");
    else
      value = formatPattern(s.StatValues[i], s.StatFormats[i]);
    out.line(QStringLiteral("<tr><td align=center><b>") + s.StatLabels[i] + QLatin1Char(' ') + value +
             QStringLiteral("</b></tr>"));
  }
  out.line(QStringLiteral("</table><p>"));
}

void HTMLanswers(const ExamWorkspace& ws, HtmlOut& out, const QString& sheet, bool substitute123456789,
                 BlockTags tags) {
  const bool standard = ws.options.standard();
  const int questions = std::clamp(ws.options.QuestionCount, 0, ws.options.maxQuestions());
  const SheetScore& sc = ws.score;

  // The rulers, the labels and each answer with its colour tags.
  Sink block(400 + qsizetype(questions) * (standard ? 28 : 48));
  block += "<pre>";
  block += kBlackTag;
  block += "\r\n";
  QString padded;
  block += "Student: ";
  if (substitute123456789) {
    block += "****56789";
  } else {
    block += "****";
    appendHtmlText(block, sheetField(sheet, 5, 5, padded));
  }
  block += "  Exam Code: ";
  appendHtmlText(block, sheetField(sheet, 15, 3, padded));
  static const QString markFormat = QStringLiteral("##0.0");
  block += "  Mark: ";
  block += formatPattern(sc.GradePercent, markFormat).toLatin1();
  block += "%  Raw Score: ";
  block += formatPattern(sc.RawScore, markFormat).toLatin1();
  block += "  Correct: ";
  block += plainNumber(sc.NumCorrect);
  block += "  Incorrect: ";
  block += plainNumber(sc.NumIncorrect);
  block += "\r\n";
  if (standard) {
    block +=
        "            1         2         3         4         5         6         7         8         9\r\n";
    block += "   ";
    for (int i = 0; i < 9; ++i) block += "1234567890";
    block += "\r\n";
    standardRows(ws, block, sheet, questions, tags);
  } else {
    block += "                1                    2                    3                    4\r\n";
    block += " Que   ";
    for (int i = 0; i < 3; ++i) block += "ABCDEFGHIJKLMNOPQRST ";
    block += "ABCDEFGHIJKLMNOPQRST\r\n";
    extendedRows(ws, block, sheet, questions, tags);
  }
  if (tags == BlockTags::Closed) block += kFontEndTag;
  block += "</pre>\r\n";
  out.bytes(block.take());
}
