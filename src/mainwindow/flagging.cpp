/*
 * Flagging commands from the menu, mouse-ups on the flag box and the F2 key all end up in
 * SheetFlags, one entry per list position of Combo1(0). Each change raises DatModified and
 * FlagsInUse through flagsChanged. The one exception is unflag all, which raises only DatModified.
 * Menu commands that change flags refresh Label17 through showFlagBox. A block flag takes two
 * calls in order: a Ctrl mouse-up stores FlagBlockStart, then a Shift mouse-up fills the range and
 * resets both ends to -1.
 */
#include "mainwindow/flagging.h"

#include <QtCore/qnamespace.h>

#include <algorithm>

#include "common/messages.h"
#include "common/textutil.h"

namespace {

// Positions 0 .. listed - 1 hold sheets; never past the flag table.
int listedCount(const ExamWorkspace& ws) {
  // The result stays within 0 .. table size even when SheetCount is negative or larger: with
  // SheetCount 12 and 10 flags, 10 positions count as listed.
  return std::clamp(ws.sheets.SheetCount, 0, int(ws.sheets.SheetFlags.size()));
}

// The selected position of Combo1(0), -1 when none.
int currentPosition(const ExamWorkspace& ws) {
  const ListModel& list = ws.sheets.Combo1[0];
  const int k = list.index;
  // Callers may index SheetFlags with the result only after checking it is not -1.
  return k >= 0 && k < list.count() && k < int(ws.sheets.SheetFlags.size()) ? k : -1;
}

// Positions outside the table are ignored, so the block fill and the analysis flagging need no
// bounds checks of their own.
void setFlag(ExamWorkspace& ws, int position, int value) {
  if (position >= 0 && position < int(ws.sheets.SheetFlags.size()))
    ws.sheets.SheetFlags[size_t(position)] = value;
}

// Only the value 1 shows " X"; every other value, and no selection, leaves the box empty.
void showFlagBox(ExamWorkspace& ws) {
  const int k = currentPosition(ws);
  ws.main.controls.Label17.caption =
      k >= 0 && ws.sheets.SheetFlags[size_t(k)] == 1 ? QStringLiteral(" X") : QString();
}

void flagsChanged(ExamWorkspace& ws) {
  ws.common.DatModified = true;
  ws.sheets.FlagsInUse = true;
}

QString count(int n) {
  return formatPattern(int64_t(n), QStringLiteral("###0"));
}

// Flags the list position of every analysed sheet; answers their number.
int flagAnalysedSheets(ExamWorkspace& ws) {
  // An empty analysis list returns before anything is marked modified. The count returned is the
  // list's length, whether or not each entry found a position.
  const int n = ws.analysis.List1.count();
  if (n <= 0) return n;
  flagsChanged(ws);
  const int listed = listedCount(ws);
  const auto& order = ws.sheets.SheetOrder;
  for (int k = 1; k <= n && k <= kMaxSheets; ++k) {
    // Without the GetFromStrings hook the loop ends, and no entries are looked up.
    if (!ws.hooks.GetFromStrings) break;
    const int record = int(Val(ws.hooks.GetFromStrings(k, QStringLiteral("isam"))));
    // A deleted sheet keeps its record, so the position is looked up, not assumed.
    const auto end = order.begin() + listed;
    const auto it = std::find(order.begin(), end, record);
    // A record of 0, or one not among the listed positions, flags nothing.
    if (record > 0 && it != end) setFlag(ws, int(it - order.begin()), 1);
  }
  return n;
}

}  // namespace

void mnuFlagUnFlag_Click(ExamWorkspace& ws, int index) {
  if (ws.sheets.SheetCount <= 0) return;
  auto& flags = ws.sheets.SheetFlags;
  const int listed = listedCount(ws);
  switch (index) {
    case 1: {
      const int k = currentPosition(ws);
      if (k < 0) return;
      // Any value other than 1 becomes 1, so a toggle always leaves 0 or 1.
      flags[size_t(k)] = flags[size_t(k)] == 1 ? 0 : 1;
      flagsChanged(ws);
      break;
    }
    case 2:
      // Only listed positions are set; the entries of the table past them keep their values.
      std::fill(flags.begin(), flags.begin() + listed, 1);
      flagsChanged(ws);
      break;
    case 3:
      GeneralMessage(ws, QStringLiteral("Ctrl+Click Flag start of block") + CrLf +
                             QStringLiteral("Shift+Click Flag end of block"));
      return;
    case 4:
      // Only views 0 and 1 do something. Like the other message-only cases, this returns before
      // showFlagBox runs.
      if (ws.main.view == 0)
        GeneralMessage(
            ws, QStringLiteral(
                    "Use Exam Analysis View and Create a Subset based upon Exam Codes and/or Sections"));
      else if (ws.main.view == 1)
        GeneralMessage(ws, count(flagAnalysedSheets(ws)) + QStringLiteral(" Students Flagged"));
      return;
    case 5:
      for (int p = 0; p < listed; ++p) flags[size_t(p)] = flags[size_t(p)] == 1 ? 0 : 1;
      flagsChanged(ws);
      break;
    case 6: {
      const auto n = std::count(flags.begin(), flags.begin() + listed, 1);
      GeneralMessage(ws, QStringLiteral("Count of Flagged Students: ") + count(int(n)));
      return;
    }
    case 7:
      // The saved file keeps its flag column while FlagsInUse stays raised.
      std::fill(flags.begin(), flags.end(), 0);
      ws.common.DatModified = true;
      break;
    default:
      return;
  }
  // Reached only by cases 1, 2, 5 and 7, the ones that change flags.
  showFlagBox(ws);
}

// The value 2 means Ctrl and 1 means Shift; other nonzero sums fall through both branches and do
// nothing.
void FlaggingByMouseUp(ExamWorkspace& ws, int shift) {
  if (shift == 0) {
    mnuFlagUnFlag_Click(ws, 1);
    return;
  }
  const int k = currentPosition(ws);
  if (k < 0) return;
  SheetTable& t = ws.sheets;
  if (shift == 2) {
    t.FlagBlockStart = k;
    setFlag(ws, k, 1);
    // The caption is set here directly, since FlaggingByMouseUp never calls showFlagBox.
    ws.main.controls.Label17.caption = QStringLiteral(" X");
    flagsChanged(ws);
  } else if (shift == 1) {
    if (t.FlagBlockStart == -1) {
      GeneralMessage(ws, QStringLiteral("Missing Start of Range for a Block Flag Request .. use CTRL+click"));
      return;
    }
    t.FlagBlockEnd = k;
    setFlag(ws, k, 1);
    ws.main.controls.Label17.caption = QStringLiteral(" X");
    // Blocks can be closed upward. With start 7 and end 3 the values are swapped, so positions
    // 3..7 are flagged and the message reports 5.
    if (t.FlagBlockEnd < t.FlagBlockStart) std::swap(t.FlagBlockStart, t.FlagBlockEnd);
    for (int p = t.FlagBlockStart; p <= t.FlagBlockEnd; ++p) setFlag(ws, p, 1);
    flagsChanged(ws);
    GeneralMessage(ws, QStringLiteral("Block Flag Completed.. ") +
                           count(t.FlagBlockEnd - t.FlagBlockStart + 1) +
                           QStringLiteral(" Students Flagged"));
    // A further Shift-click needs a new Ctrl-click first, or it gets the missing-start message.
    t.FlagBlockStart = t.FlagBlockEnd = -1;
  }
}

bool FlagKeyDown(ExamWorkspace& ws, int key, int modifiers) {
  if (key != Qt::Key_F2 || modifiers != 0) return false;
  const auto usable = [&](const char* name) {
    const MenuItemModel* m = ws.menus.find(QString::fromLatin1(name));
    // A menu item that the menus do not list counts as usable; only a listed, disabled item blocks
    // F2.
    return !m || m->enabled;
  };
  if (!usable("EditMenu") || !usable("mnuFlagOperations") || !usable("mnuFlagUnFlag_1")) return false;
  mnuFlagUnFlag_Click(ws, 1);
  return true;
}
