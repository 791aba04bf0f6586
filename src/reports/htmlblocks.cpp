#include "reports/htmlblocks.h"

#include <QFileDevice>
#include <algorithm>

#include "analysis/analysisstate.h"
#include "common/textutil.h"

namespace {

const QString kBlue = QStringLiteral("<font color=#0000FF>");
const QString kRed = QStringLiteral("<font color=#FF0000>");
const QString kBlack = QStringLiteral("<font color=#000000>");

const QString kFontEnd = QStringLiteral("</font>");

// One answer in its colour; the running colour of the answer rows is blue,
// so a right answer needs no tag. The others switch back to blue after them,
// or with closed tags end their own colour.
QString coloured(const QString& answerText, int status, BlockTags tags) {
  const QString answer = htmlText(answerText);
  const QString back = tags == BlockTags::Closed ? kFontEnd : kBlue;
  switch (status) {
    case 1:
      return answer;
    case 2:
      return kRed + answer + back;
    default:
      return kBlack + answer + back;
  }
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
QString rowStart(const QString& label, BlockTags tags, bool switchToBlack) {
  return (tags == BlockTags::Open && switchToBlack ? kBlack : QString()) + label + kBlue;
}
QString rowEnd(BlockTags tags) {
  return tags == BlockTags::Closed ? kFontEnd : QString();
}

void standardRows(const ExamWorkspace& ws, HtmlOut& out, const QString& sheet, int questions,
                  BlockTags tags) {
  QString row = rowStart(QStringLiteral("00 "), tags, false);
  for (int q = 1; q <= std::min(questions, 90); ++q)
    row += coloured(col(sheet, 25 + q, 1), status(ws, q), tags);
  out.line(row + rowEnd(tags));
  // The second row's label stands even when no question reaches it.
  row = rowStart(QStringLiteral("90 "), tags, true);
  for (int q = 91; q <= questions; ++q) row += coloured(col(sheet, 25 + q, 1), status(ws, q), tags);
  out.line(row + rowEnd(tags));
}

void extendedRows(const ExamWorkspace& ws, HtmlOut& out, const QString& sheet, int questions,
                  BlockTags tags) {
  if (questions <= 0) {
    out.line(QString());
    return;
  }
  for (int g = 1; g <= questions; g += 4) {
    QString row = rowStart(formatPattern(g, QStringLiteral("00")) + QLatin1Char('-') +
                               formatPattern(g + 3, QStringLiteral("00  ")),
                           tags, true);
    for (int q = g; q <= std::min(g + 3, questions); ++q)
      row += coloured(col(sheet, 26 + 20 * (q - 1), 20) + QLatin1Char(' '), status(ws, q), tags);
    out.line(row + rowEnd(tags));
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

  out.line(QStringLiteral("<pre>") + kBlack);
  const QString student =
      substitute123456789 ? QStringLiteral("****56789") : QStringLiteral("****") + htmlText(col(sheet, 5, 5));
  out.line(QStringLiteral("Student: ") + student + QStringLiteral("  Exam Code: ") +
           htmlText(col(sheet, 15, 3)) + QStringLiteral("  Mark: ") +
           formatPattern(sc.GradePercent, QStringLiteral("##0.0")) + QLatin1Char('%') +
           QStringLiteral("  Raw Score: ") + formatPattern(sc.RawScore, QStringLiteral("##0.0")) +
           QStringLiteral("  Correct: ") + plainNumber(sc.NumCorrect) + QStringLiteral("  Incorrect: ") +
           plainNumber(sc.NumIncorrect));
  if (standard) {
    out.line(QStringLiteral(
        "            1         2         3         4         5         6         7         8         9"));
    out.line(QStringLiteral("   ") + QStringLiteral("1234567890").repeated(9));
    standardRows(ws, out, sheet, questions, tags);
  } else {
    out.line(
        QStringLiteral("                1                    2                    3                    4"));
    out.line(QStringLiteral(" Que   ") + QStringLiteral("ABCDEFGHIJKLMNOPQRST ").repeated(3) +
             QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    extendedRows(ws, out, sheet, questions, tags);
  }
  out.line(rowEnd(tags) + QStringLiteral("</pre>"));
}
