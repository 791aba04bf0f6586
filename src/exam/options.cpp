#include "exam/options.h"

// Minimal forms until the options menus land.
void OPTreset(ExamWorkspace& ws) {
  const SheetFormat f = ws.options.format;
  const int smin = ws.options.SectionCodeMin, smax = ws.options.SectionCodeMax;
  ws.options = MarkingOptions();
  ws.options.format = f;
  ws.options.SectionCodeMin = smin;
  ws.options.SectionCodeMax = smax;
  ws.options.Method3Choices = f == SheetFormat::Standard ? 5.0f : 20.0f;
  ws.keys = AnswerKeySet();
  std::fill(ws.sheets.SheetFlags.begin(), ws.sheets.SheetFlags.end(), 0);
  ws.sheets.FlagBlockStart = ws.sheets.FlagBlockEnd = -1;
  ws.sheets.FlagsInUse = false;
}

bool LoadOPT(ExamWorkspace&, LineReader& in, const QString&) {
  QString line;
  while (in.readLine(line))
    if (line.startsWith(QLatin1String("End of Options"))) return true;
  return false;
}

void MultChoiceType(ExamWorkspace& ws, int index) {
  ws.options.format = index == 0 ? SheetFormat::Standard : SheetFormat::Extended;
}
