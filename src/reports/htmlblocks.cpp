#include "reports/htmlblocks.h"

#include <QFileDevice>
#include <algorithm>

#include "analysis/analysisstate.h"
#include "common/textutil.h"

namespace {

// The answers block is built as bytes in one buffer: it is written once per
// student of a class, and a QString for every answer cost more than the write.
constexpr char kBlueTag[] = "<font color=#0000FF>";
constexpr char kRedTag[] = "<font color=#FF0000>";
constexpr char kBlackTag[] = "<font color=#000000>";
constexpr char kFontEndTag[] = "</font>";

// htmlText(text) appended as the Latin-1 bytes a page holds (all ASCII).
void appendHtmlText(QByteArray& out, QStringView text) {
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
void appendColoured(QByteArray& out, QStringView answer, bool trailingBlank, int status, BlockTags tags) {
  const char* back = tags == BlockTags::Closed ? kFontEndTag : kBlueTag;
  if (status != 1) out += status == 2 ? kRedTag : kBlackTag;
  appendHtmlText(out, answer);
  if (trailingBlank) out += ' ';
  if (status != 1) out += back;
}

int status(const ExamWorkspace& ws, int q) {
  return q >= 0 && q < int(ws.score.AnswerStatus.size()) ? ws.score.AnswerStatus[size_t(q)] : 0;
}

// Numbers written as plain text output writes them: a blank for the sign,
// the digits, one blank after.
QString plainNumber(int n) {
  return signedForm(n) + QLatin1Char(' ');
}

// A row's label in black, then its answers on blue. With closed tags the
// label stands in the block's own black and the row ends its blue.
void appendRowStart(QByteArray& out, const char* label, BlockTags tags, bool switchToBlack) {
  if (tags == BlockTags::Open && switchToBlack) out += kBlackTag;
  out += label;
  out += kBlueTag;
}
void appendRowEnd(QByteArray& out, BlockTags tags) {
  if (tags == BlockTags::Closed) out += kFontEndTag;
  out += "\r\n";
}

void standardRows(const ExamWorkspace& ws, QByteArray& out, const QString& sheet, int questions,
                  BlockTags tags) {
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

void extendedRows(const ExamWorkspace& ws, QByteArray& out, const QString& sheet, int questions,
                  BlockTags tags) {
  if (questions <= 0) {
    out += "\r\n";
    return;
  }
  QString padded;
  for (int g = 1; g <= questions; g += 4) {
    const QByteArray label = (formatPattern(g, QStringLiteral("00")) + QLatin1Char('-') +
                              formatPattern(g + 3, QStringLiteral("00  ")))
                                 .toLatin1();
    appendRowStart(out, label.constData(), tags, true);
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

  QByteArray block;
  // The rulers, the labels and each answer with its colour tags.
  block.reserve(400 + qsizetype(questions) * (standard ? 28 : 48));
  block += "<pre>";
  block += kBlackTag;
  block += "\r\n";
  const QString student =
      substitute123456789 ? QStringLiteral("****56789") : QStringLiteral("****") + htmlText(col(sheet, 5, 5));
  block +=
      (QStringLiteral("Student: ") + student + QStringLiteral("  Exam Code: ") + htmlText(col(sheet, 15, 3)) +
       QStringLiteral("  Mark: ") + formatPattern(sc.GradePercent, QStringLiteral("##0.0")) +
       QLatin1Char('%') + QStringLiteral("  Raw Score: ") +
       formatPattern(sc.RawScore, QStringLiteral("##0.0")) + QStringLiteral("  Correct: ") +
       plainNumber(sc.NumCorrect) + QStringLiteral("  Incorrect: ") + plainNumber(sc.NumIncorrect))
          .toLatin1();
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
  out.bytes(block);
}
