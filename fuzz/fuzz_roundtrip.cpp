// Open, save, open again: any DAT file that opens must come back from its
// own Save DAT with the same sheets (texts and flags in list order), the
// same options block and the same mark of every sheet. A difference aborts.
// Variant bit 0: refuse the line-feed repair.

#include <QBuffer>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "exam/datfiles.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/optionsblock.h"
#include "exam/sheetrecord.h"
#include "fuzzsupport.h"

namespace {

struct Snapshot {
  QStringList sheets;
  std::vector<int> flags;
  // Per sheet: correct, incorrect, raw score and percentage, as bits so that
  // a NaN equals itself.
  std::vector<std::array<uint32_t, 4>> marks;
  QByteArray block;  // from its header line to the end
};

// The sheets and marks of the open file; its block is what the save writes.
Snapshot take(ExamWorkspace& ws) {
  Snapshot s;
  for (int p = 0; p < ws.sheets.SheetCount; ++p) {
    QString rec;
    if (!ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(p)], rec)) std::abort();
    MarkSheet(ws, rec, false);
    const SheetScore& sc = ws.score;
    s.marks.push_back({uint32_t(sc.NumCorrect), uint32_t(sc.NumIncorrect),
                       std::bit_cast<uint32_t>(sc.RawScore), std::bit_cast<uint32_t>(sc.GradePercent)});
    s.sheets << rec;
    s.flags.push_back(ws.sheets.SheetFlags[size_t(p)]);
  }
  return s;
}

// The block of the file opened again, written in the form the first file
// held where two forms mean the same: a file without a key is saved with an
// empty key line, which reads back as the blank sheet (no key either), and
// weights never set are saved as 0, which read back as 1 (used only while
// custom weights are chosen, and never 0).
QByteArray blockAsFirstHeld(ExamWorkspace& ws, bool noKey, const std::array<float, 181>& firstWeights) {
  QString& key = ws.keys.AnswerKeys[1];
  const QString heldKey = key;
  if (noKey && key == BlankSheetTemplateFor(ws.options.format)) key.clear();
  auto& weights = ws.options.CustomWeightValues;
  const auto heldWeights = weights;
  for (size_t q = 0; q < weights.size(); ++q)
    if (firstWeights[q] <= 0 && weights[q] == 1.0f) weights[q] = firstWeights[q];
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  if (!UnloadOPT(ws, buf)) std::abort();
  key = heldKey;
  weights = heldWeights;
  return buf.data();
}

[[noreturn]] void differs(const char* what, int at) {
  std::fprintf(stderr, "round trip changed the %s (at %d)\n", what, at);
  std::abort();
}

void compare(const Snapshot& a, const Snapshot& b) {
  if (a.sheets.size() != b.sheets.size()) differs("sheet count", int(b.sheets.size()));
  for (qsizetype i = 0; i < a.sheets.size(); ++i) {
    if (a.sheets[i] != b.sheets[i]) differs("sheet", int(i));
    if (a.flags[size_t(i)] != b.flags[size_t(i)]) differs("flag", int(i));
    if (a.marks[size_t(i)] != b.marks[size_t(i)]) differs("mark", int(i));
  }
  if (a.block != b.block) {
    const QList<QByteArray> la = a.block.split('\n'), lb = b.block.split('\n');
    int line = 0;
    while (line < la.size() && line < lb.size() && la[line] == lb[line]) ++line;
    differs("options block line", line + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnv& env = fuzzEnv();
  InputWorkspace scope;
  ExamWorkspace& ws = scope.ws;
  const FuzzInput input(data, size);
  env.prompter.yes = !(input.mode & 1);

  ws.common.DatPath = env.writeFile("input.dat", input.bytes);
  if (!LoadDAT(ws, false)) return 0;

  Snapshot opened = take(ws);
  const bool noKey = ws.keys.AnswerKeys[1].isEmpty();
  const auto weights = ws.options.CustomWeightValues;

  const QString saved = env.work + "/saved.dat";
  env.prompter.files.push_back(saved);
  SaveDATfile(ws, 2);
  if (ws.common.SaveCancelled) differs("file: the save failed", 0);
  const QByteArray bytes = env.readFile(saved);
  // The block follows the sheet lines (upper case, so none of them is a header).
  const qsizetype header =
      bytes.startsWith("Vantorima Options") ? 0 : bytes.indexOf("\r\nVantorima Options") + 2;
  if (header < 2 && header != 0) differs("file: no options block saved", 0);
  opened.block = bytes.mid(header);

  resetWorkspace(ws);
  ws.common.DatPath = saved;
  if (!LoadDAT(ws, false)) differs("file: the saved file does not open", 0);
  Snapshot again = take(ws);
  again.block = blockAsFirstHeld(ws, noKey, weights);
  compare(opened, again);
  return 0;
}
