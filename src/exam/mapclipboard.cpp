#include "exam/mapclipboard.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "common/messages.h"
#include "common/textutil.h"
#include "exam/optiontables.h"

namespace {

constexpr int kMaxMapLines = 180;

bool validCode(int k) {
  return k >= 1 && k <= 9;
}

// The clipboard's lines, each checked as it is read; nullopt when a line
// fails, when there are more than a map can hold, or when their number is
// not N. A line ends in CR LF or, as other programs on Linux put it on the
// clipboard, in a bare LF; text after the last line end is no line.
std::optional<std::vector<QString>> readMapLines(ExamWorkspace& ws,
                                                 const std::function<bool(QString&)>& accept) {
  const QString text = ws.ports.clipboard ? ws.ports.clipboard->text() : QString();
  std::vector<QString> lines;
  qsizetype from = 0;
  for (;;) {
    const qsizetype lf = text.indexOf(u'\n', from);
    if (lf < 0) break;
    const qsizetype end = lf > from && text[lf - 1] == u'\r' ? lf - 1 : lf;
    if (int(lines.size()) >= kMaxMapLines) return std::nullopt;
    QString line = text.mid(from, end - from);
    if (!accept(line)) return std::nullopt;
    lines.push_back(std::move(line));
    from = lf + 1;
  }
  if (int(lines.size()) != ws.options.QuestionCount) return std::nullopt;
  return lines;
}

void refusePaste(ExamWorkspace& ws) {
  GeneralMessage(ws, QStringLiteral("Bad code value or incorrect number of mapping codes found"));
}

void pasteInto(ExamWorkspace& ws, int k, MapTable& map, int mappingItem,
               const std::function<bool(QString&)>& accept) {
  if (!validCode(k)) return;
  const auto lines = readMapLines(ws, accept);
  if (!lines) {
    refusePaste(ws);
    return;
  }
  for (size_t i = 0; i < lines->size(); ++i) map.at(int(i) + 1, k) = (*lines)[i];
  MappingTable_Click(ws, mappingItem);
}

}  // namespace

void mnuCopyPCode_Click(ExamWorkspace& ws, int k) {
  if (!validCode(k)) return;
  Clipboard* clip = ws.ports.clipboard;
  if (clip) clip->clear();
  QString text;
  const int n = std::clamp(ws.options.QuestionCount, 0, kMaxMapLines);
  for (int q = 1; q <= n; ++q) text += ws.options.PresetMap.at(q, k) + CrLf;
  if (clip) clip->setText(text);
  GeneralMessage(ws, QStringLiteral("Preset Mapping Code") + formatPattern(111 * k, QStringLiteral("000")) +
                         QStringLiteral(" copied to Clipboard"));
}

void mnuPasteQCode_Click(ExamWorkspace& ws, int k) {
  const int n = ws.options.QuestionCount;
  pasteInto(ws, k, ws.options.CustomQuestionMap, 2, [n](QString& line) {
    const auto v = roundHalfEven(Val(line));
    if (!v || *v < 1 || *v > n) return false;
    line = QString::number(*v);
    return true;
  });
}

void mnuPasteCCode_Click(ExamWorkspace& ws, int k) {
  pasteInto(ws, k, ws.options.CustomChoiceMap, 4, [&ws](QString& line) { return ChoiceChecker(ws, line); });
}

void mnuClearQuestionMappings_Click(ExamWorkspace& ws, int k) {
  if (!validCode(k)) return;
  for (int q = 1; q <= kMaxMapLines; ++q) ws.options.CustomQuestionMap.at(q, k).clear();
  MappingTable_Click(ws, 2);
}

void mnuClearChoiceMappings_Click(ExamWorkspace& ws, int k) {
  if (!validCode(k)) return;
  for (int q = 1; q <= kMaxMapLines; ++q) ws.options.CustomChoiceMap.at(q, k).clear();
  MappingTable_Click(ws, 4);
}
