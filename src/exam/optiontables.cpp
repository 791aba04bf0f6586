/*
 * Opens, edits and commits the grid tables behind the Options items. A click checks its
 * precondition, puts the option in force, sizes the scroll bar and calls a filler, which loads the
 * cells, names the table in GridMode and opens the first edit cell. Every change of the edit box
 * goes through applyEntryRule, which dispatches on GridMode. It either writes the accepted text to
 * both the grid cell and the MarkingOptions array, or puts the stored value back in the box. On
 * OK, commitOptionTable dispatches on the same mode to a commit that checks the whole table, may
 * turn the option off, and flags statistics and data as changed.
 */
#include "exam/optiontables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "common/messages.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/marking.h"
#include "exam/optiongrid.h"
#include "exam/options.h"
#include "exam/optionsmenu.h"

namespace {

bool isMode(const ExamWorkspace& ws, const char* mode) {
  return ws.common.GridMode == QLatin1String(mode);
}

int questionCount(const ExamWorkspace& ws) {
  return std::clamp(ws.options.QuestionCount, 0, kMaxQuestionsStandard);
}

QString codeText(int k) {
  return formatPattern(111 * k, QStringLiteral("000"));
}

// Question 1 owns key columns 26–45 and question 2 owns 46–65.
QString masterBlock(const ExamWorkspace& ws, int q) {
  return col(ws.keys.AnswerKeys[1], 26 + 20 * (q - 1), 20);
}

// The master answer as the alternates table and the preview show it: the
// key's letter (a blank when unkeyed), or an Extended answer's letters.
QString masterAnswerText(const ExamWorkspace& ws, int q) {
  if (ws.options.standard()) return col(ws.keys.AnswerKeys[1], q + 25, 1);
  return CollapseAlterans(masterBlock(ws, q));
}

bool isDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}
bool isChoiceLetter(const ExamWorkspace& ws, QChar c) {
  return c >= u'A' && c <= (ws.options.standard() ? u'E' : u'T');
}

// The characters an alternate can be typed with. Anything else (a comma
// above all, which separates the fields of a saved options block) makes the
// alternate void.
bool alternateCharacters(const ExamWorkspace& ws, const QString& s) {
  for (QChar c : s)
    if (!isChoiceLetter(ws, c) && !isDigit(c) && c != u'.' && c != u'(' && c != u')') return false;
  return true;
}

// A question map cell as it can be typed: digits (blanks are read past).
bool questionMapCharacters(const QString& s) {
  for (QChar c : s)
    if (!isDigit(c) && c != u' ') return false;
  return true;
}

// A choice order as it can be typed: letters of the format, each once.
bool choiceMapCharacters(const ExamWorkspace& ws, const QString& s) {
  // indexOf finds the first occurrence, so a letter seen earlier fails: "BAC" passes, and "ABA"
  // fails at its second A. Empty and partial orders pass; completeness is left to ChoiceChecker at
  // OK.
  for (qsizetype i = 0; i < s.size(); ++i)
    if (!isChoiceLetter(ws, s[i]) || s.indexOf(s[i]) != i) return false;
  return true;
}

void clearMappedKeys(ExamWorkspace& ws) {
  // Keys 2–10, one per exam code 1–9, are emptied; key 1 is kept.
  for (int k = 2; k <= 10; ++k) ws.keys.AnswerKeys[size_t(k)].clear();
}

void writeMapHeadings(ExamWorkspace& ws) {
  LoadGridCell(ws, 0, 0, QStringLiteral("Key 000"));
  for (int k = 1; k <= 9; ++k)
    LoadGridCell(ws, 0, k, QStringLiteral("Code") + formatPattern(111 * k, QStringLiteral("###")));
}

// Last step of every editable table's opener.
void openFirstEditCell(ExamWorkspace& ws, int row, int col) {
  setGridCell(ws, row, col);
  ws.grid.GridEditOn = true;
  CellAction(ws);
}

void setVScrollMaximum(ExamWorkspace& ws, int n) {
  auto& bar = ws.grid.VScroll1;
  bar.max = std::max(n, bar.min);
  // Quietly: the table that follows sets its own value and raises the Change.
  bar.value = std::clamp(bar.value, bar.min, bar.max);
}

bool viewIs(const ExamWorkspace& ws, int view) {
  return ws.main.view == view;
}

void redisplayAfterTable(ExamWorkspace& ws) {
  if (viewIs(ws, 1)) callHook(ws.hooks.DisplayExamStats);
  if (ws.sheets.SheetCount != -1 && viewIs(ws, 0)) callHook(ws.hooks.DisplaySheet);
}

void turnMappingOff(ExamWorkspace& ws) {
  ws.options.Mapping = 1;
  checkMenuGroup(ws, QStringLiteral("Mapping"), 1, 5);
}

// After a map table's OK. A map that its check refused has turned mapping
// off, and then no version key may be built from it.
void rebuildMappedKeys(ExamWorkspace& ws, const MapTable& map) {
  ws.common.StatsStale = true;
  ws.common.DatModified = true;
  if (ws.options.Mapping == 1)
    clearMappedKeys(ws);
  else
    BuildAnskeys(ws, map);
  redisplayAfterTable(ws);
}

bool commitWeights(ExamWorkspace& ws) {
  MarkingOptions& o = ws.options;
  int reset = 0;
  for (int q = 1; q <= questionCount(ws); ++q) {
    // Zero weights are reset before putWeightsInForce and CalcPerfect run, so the perfect score
    // counts them at 1.0. A typed 0 is stored as 0 by the entry rule and only changed here.
    if (o.CustomWeightValues[size_t(q)] == 0.0f) {
      o.CustomWeightValues[size_t(q)] = 1.0f;
      ++reset;
    }
  }
  putWeightsInForce(o);
  if (reset > 0)
    GeneralMessage(ws, QStringLiteral("Warning") + signedForm(reset) +
                           QStringLiteral(" questions with zero weight reset to 1.0"));
  CalcPerfect(ws);
  ws.common.StatsStale = true;
  ws.common.DatModified = true;
  refreshAfterOptionChange(ws, true);
  return true;
}

bool commitAlternates(ExamWorkspace& ws) {
  MarkingOptions& o = ws.options;
  const int n = questionCount(ws);
  int empty = 0, unweighted = 0;
  for (int q = 1; q <= n; ++q) {
    auto& alts = o.AlternateAnswers[size_t(q)];
    // Each empty slot takes the next filled slot after it. For example, ["", "B()", "", "C(1)"]
    // becomes ["B()", "C(1)", "", ""].
    for (int j = 1; j <= 3; ++j) {
      if (!trimBlanks(alts[size_t(j)]).isEmpty()) continue;
      for (int m = j + 1; m <= 4; ++m) {
        if (trimBlanks(alts[size_t(m)]).isEmpty()) continue;
        alts[size_t(j)] = alts[size_t(m)];
        alts[size_t(m)].clear();
        break;
      }
    }
    for (int j = 1; j <= 4; ++j) {
      const QString& a = alts[size_t(j)];
      if (trimBlanks(a).isEmpty()) {
        ++empty;
        continue;
      }
      const qsizetype open = a.indexOf(QLatin1Char('('));
      if (open < 0 || Val(a.mid(open + 1)) <= 0) ++unweighted;
    }
  }
  // The option is kept unless all 4·n slots are empty. With n = 0 both counts are 0, so the option
  // is turned off.
  const bool kept = empty != 4 * n;
  if (!kept) {
    GeneralMessage(ws, QStringLiteral("No Alternates Entered?") + CrLf +
                           QStringLiteral("Custom Alternates is turned off"));
    o.Alternates = 1;
    checkMenuGroup(ws, QStringLiteral("Alternates"), 1, 2);
  }
  if (unweighted > 0)
    GeneralMessage(ws, QStringLiteral("Warning") + signedForm(unweighted) +
                           QStringLiteral(" Alternate answer question(s) have zero weight"));
  ws.common.StatsStale = true;
  ws.common.DatModified = true;
  redisplayAfterTable(ws);
  return kept;
}

bool commitQuestionMap(ExamWorkspace& ws) {
  const MapTable& map = ws.options.CustomQuestionMap;
  const int n = questionCount(ws);
  bool anyMapped = false, kept = true;
  for (int k = 1; k <= 9; ++k) {
    // seen counts uses of each question number for this code. Numbers below 1 or above n are
    // refused before seen is indexed, so the index stays inside 1..n.
    std::vector<int> seen(size_t(n) + 1, 0);
    bool allZero = true, correct = true;
    for (int q = 1; q <= n; ++q) {
      const auto v = roundHalfEven(Val(map.at(q, k)));
      if (v && *v == 0) {
        correct = false;  // a gap among the numbers, unless the whole code is empty
        continue;
      }
      allZero = false;
      // With n = 3, the column 2, 3, 1 is a correct reordering. The column 2, 2, 1 fails on its
      // second 2, and 2, 4, 1 fails on the 4.
      if (!v || *v < 1 || *v > n || seen[size_t(*v)]++) correct = false;
    }
    // A code with no nonzero number counts as not entered, and is skipped rather than failed.
    if (allZero) continue;
    anyMapped = true;
    if (!correct) {
      GeneralMessage(ws, QStringLiteral("Exam Code ") + codeText(k) +
                             QStringLiteral(" is not mapped correctly") + CrLf +
                             QStringLiteral("Custom Mapping is turned off until it is correct"));
      // Only the first wrong code is reported. Mapping is then 1, so rebuildMappedKeys clears keys
      // 2–10 instead of building them.
      turnMappingOff(ws);
      kept = false;
      break;
    }
  }
  if (!anyMapped) {
    GeneralMessage(ws, QStringLiteral("Exam Code Mapping Not Entered?") + CrLf +
                           QStringLiteral("Custom Mapping is turned off"));
    turnMappingOff(ws);
    kept = false;
  }
  rebuildMappedKeys(ws, map);
  return kept;
}

bool commitChoiceMap(ExamWorkspace& ws) {
  const MapTable& map = ws.options.CustomChoiceMap;
  const int n = questionCount(ws);
  bool anyMapped = false, kept = true;
  for (int k = 1; k <= 9; ++k) {
    bool allEmpty = true, correct = true;
    for (int q = 1; q <= n; ++q) {
      // A code counts as entered once any cell has text. From then on every cell, blanks included,
      // must pass ChoiceChecker: "BADCE" passes under Standard, "BADC" does not.
      if (!trimBlanks(map.at(q, k)).isEmpty()) allEmpty = false;
      if (!ChoiceChecker(ws, map.at(q, k))) correct = false;
    }
    if (allEmpty) continue;
    anyMapped = true;
    if (!correct) {
      GeneralMessage(ws, QStringLiteral("Exam Code ") + codeText(k) +
                             QStringLiteral(" is not mapped correctly") + CrLf +
                             QStringLiteral("Mapping is turned off until it is correct"));
      turnMappingOff(ws);
      kept = false;
      break;
    }
  }
  if (!anyMapped) {
    GeneralMessage(
        ws, QStringLiteral("Choice Mapping Not Entered?") + CrLf + QStringLiteral("Mapping is turned off"));
    turnMappingOff(ws);
    kept = false;
  }
  rebuildMappedKeys(ws, map);
  return kept;
}

bool commitBonus(ExamWorkspace& ws) {
  int count = 0;
  for (int q = 1; q <= questionCount(ws); ++q)
    if (ws.options.BonusMarks[size_t(q)] == QLatin1String("bonus")) ++count;
  if (count > 0) {
    ws.menus[QStringLiteral("BonusQuestions_2")].caption =
        QStringLiteral("Bonus Questions") + signedForm(count);
  } else {
    GeneralMessage(ws, QStringLiteral("No Bonus Questions Selected?") + CrLf +
                           QStringLiteral("Bonus Questions Turned Off"));
    BonusQuestions_Click(ws, 1);
  }
  CalcPerfect(ws);
  ws.common.StatsStale = true;
  ws.common.DatModified = true;
  refreshAfterOptionChange(ws, true);
  return count > 0;
}

}  // namespace

void CustomWeights(ExamWorkspace& ws) {
  ws.grid.GridEditOn = false;
  DropDownMenu(ws, 2, 1);
  LoadGridCell(ws, 0, 0, QStringLiteral("Question"));
  LoadGridCell(ws, 0, 1, QStringLiteral("Weight"));
  for (int q = 1; q <= questionCount(ws); ++q)
    LoadGridCell(ws, q, 1, signedForm(ws.options.CustomWeightValues[size_t(q)]));
  // applyEntryRule and commitOptionTable both dispatch on GridMode, so it names the table before
  // the first edit cell opens.
  ws.common.GridMode = QStringLiteral("weights");
  showQuestionCountLabel(ws);
  openFirstEditCell(ws, 1, 1);
}

void CustomAlternates(ExamWorkspace& ws) {
  const MarkingOptions& o = ws.options;
  ws.grid.GridEditOn = false;
  DropDownMenu(ws, 6, 2);
  LoadGridCell(ws, 0, 0, QStringLiteral("Question"));
  LoadGridCell(ws, 0, 1, QStringLiteral("Ans(wght)"));
  for (int c = 2; c <= 5; ++c) LoadGridCell(ws, 0, c, QStringLiteral("Alt(wght)"));
  for (int q = 1; q <= questionCount(ws); ++q) {
    // The Ans column shows the master answer with the weight in force. That is 1.0 under Weights
    // 1, otherwise the custom weight.
    const float weight = o.Weights == 1 ? 1.0f : o.CustomWeightValues[size_t(q)];
    LoadGridCell(
        ws, q, 1,
        masterAnswerText(ws, q) + QLatin1Char('(') + formatPattern(weight, QString()) + QLatin1Char(')'));
    for (int j = 1; j <= 4; ++j) LoadGridCell(ws, q, j + 1, o.AlternateAnswers[size_t(q)][size_t(j)]);
  }
  ws.common.GridMode = QStringLiteral("alternates");
  showQuestionCountLabel(ws);
  // Editing starts on the first alternate. Column 1 only shows the key, and applyEntryRule ignores
  // it.
  openFirstEditCell(ws, 1, 2);
}

void CustomMapping(ExamWorkspace& ws, const QString& kind) {
  const bool questions = kind == QLatin1String("question");
  const MapTable& map = questions ? ws.options.CustomQuestionMap : ws.options.CustomChoiceMap;
  ws.grid.GridEditOn = false;
  DropDownMenu(ws, 10, 1);
  writeMapHeadings(ws);
  for (int q = 1; q <= questionCount(ws); ++q)
    for (int k = 1; k <= 9; ++k) LoadGridCell(ws, q, k, map.at(q, k));
  ws.common.GridMode = questions ? QStringLiteral("mappings") : QStringLiteral("choices");
  showQuestionCountLabel(ws);
  openFirstEditCell(ws, 1, 1);
}

void CustomBonus(ExamWorkspace& ws) {
  ws.grid.GridEditOn = false;
  DropDownMenu(ws, 2, 1);
  LoadGridCell(ws, 0, 0, QStringLiteral("Question"));
  LoadGridCell(ws, 0, 1, QStringLiteral("Bonus"));
  for (int q = 1; q <= questionCount(ws); ++q) LoadGridCell(ws, q, 1, ws.options.BonusMarks[size_t(q)]);
  ws.common.GridMode = QStringLiteral("bonus");
  showQuestionCountLabel(ws);
  openFirstEditCell(ws, 1, 1);
}

void PresetMapping(ExamWorkspace& ws, const QString& kind) {
  ws.grid.GridEditOn = false;
  DropDownMenu(ws, 10, 1);
  ws.grid.gridBackground = {192, 192, 192};
  writeMapHeadings(ws);
  ws.common.GridMode = QStringLiteral("preset");
  showQuestionCountLabel(ws);
  // With no edit cell opened and the box hidden, the preset table is only for reading. Its OK just
  // rebuilds the keys from PresetMap.
  ws.grid.Text1.visible = false;
  generatePresetMap(ws, kind);
  for (int q = 1; q <= questionCount(ws); ++q)
    for (int k = 1; k <= 9; ++k) LoadGridCell(ws, q, k, ws.options.PresetMap.at(q, k));
}

void Weights2_Click(ExamWorkspace& ws) {
  const int n = ws.options.QuestionCount;
  if (ws.keys.AnswerKeys[1].isEmpty() || n == 0) {
    GeneralMessage(ws, QStringLiteral("Master Answer Key must exist first"));
    return;
  }
  ws.options.Weights = 2;
  checkMenuGroup(ws, QStringLiteral("Weights"), 2, 2);
  setVScrollMaximum(ws, n);
  CustomWeights(ws);
}

void Alternates2_Click(ExamWorkspace& ws) {
  const int n = ws.options.QuestionCount;
  if (ws.keys.AnswerKeys[1].isEmpty() || n <= 0) {
    GeneralMessage(ws, QStringLiteral("Master Answer Key must exist first"));
    return;
  }
  ws.options.Alternates = 2;
  checkMenuGroup(ws, QStringLiteral("Alternates"), 2, 2);
  setVScrollMaximum(ws, n);
  CustomAlternates(ws);
}

void MappingTable_Click(ExamWorkspace& ws, int index) {
  // Index 2 is the custom question map, 3 the preset question map, 4 the custom choices map and 5
  // the preset choices map. Any other index does nothing here.
  if (index < 2 || index > 5) return;
  // With no question count yet, SetMapQuestions_Click gets a chance to set one; if it is still
  // zero, no table opens.
  if (ws.options.QuestionCount == 0) {
    SetMapQuestions_Click(ws);
    if (ws.options.QuestionCount == 0) return;
  }
  const int n = ws.options.QuestionCount;
  // Presets need 10 to 180 questions. A count of 9 or 181 is refused before Mapping changes.
  if ((index == 3 || index == 5) && (n < 10 || n > 180)) {
    GeneralMessage(ws, QStringLiteral("Presetting is restricted to 10 or more questions"));
    return;
  }
  ws.options.Mapping = index;
  checkMenuGroup(ws, QStringLiteral("Mapping"), index, 5);
  setVScrollMaximum(ws, n);
  const QString kind = index <= 3 ? QStringLiteral("question") : QStringLiteral("answer");
  if (index == 2 || index == 4)
    CustomMapping(ws, kind);
  else
    PresetMapping(ws, kind);
}

void BonusQuestions2_Click(ExamWorkspace& ws) {
  const int n = ws.options.QuestionCount;
  if (n == 0) {
    GeneralMessage(ws, QStringLiteral("Master Answer Key must exist first"));
    return;
  }
  ws.options.BonusQuestions = 2;
  checkMenuGroup(ws, QStringLiteral("BonusQuestions"), 2, 2);
  setVScrollMaximum(ws, n);
  CustomBonus(ws);
}

void AltAnswerSyntax(ExamWorkspace& ws, QString& text) {
  const QString s = trimBlanks(text);
  // Grid column 2 is alternate slot 1, matching the k − 1 that applyEntryRule stores with.
  const int q = ws.grid.GridRow, slot = ws.grid.GridCol - 1;
  if (s.isEmpty() || q < 1 || q > kMaxQuestionsStandard || !alternateCharacters(ws, s)) {
    text.clear();
    return;
  }
  const auto& alts = ws.options.AlternateAnswers[size_t(q)];
  // Returns true when any other filled slot of this question clashes by the given test. The slot
  // being edited is skipped, so retyping its own value is no clash.
  auto otherSlots = [&](const std::function<bool(const QString&)>& clashes) {
    for (int j = 1; j <= 4; ++j) {
      if (j == slot) continue;
      const QString other = trimBlanks(alts[size_t(j)]);
      if (!other.isEmpty() && clashes(other)) return true;
    }
    return false;
  };

  if (ws.options.standard()) {
    const QChar first = s[0];
    // The first letter must be A–E, differ from the master answer, and differ from every other
    // slot's first letter. With master C, "C(1)" is cleared; with "B()" in slot 1, "B(2)" typed in
    // slot 2 is cleared.
    if (first < u'A' || first > u'E' || first == col(ws.keys.AnswerKeys[1], q + 25, 1)[0] ||
        otherSlots([&](const QString& other) { return other[0] == first; })) {
      text.clear();
      return;
    }
    if (s.size() == 1) {
      text = s + QStringLiteral("()");
      return;
    }
    if (s.size() == 3 && s.endsWith(QLatin1Char(')'))) {
      text = s;
      return;
    }
    // Longer text needs a '(' and a ')' from index 2 on, and at most one '.' from index 2.
    // "B(0.5)" passes, while "B(1.2.3)" and "B5" are cleared.
    const bool open = s.contains(QLatin1Char('('));
    const bool closeLate = s.indexOf(QLatin1Char(')'), 2) >= 0;
    const qsizetype dot = s.indexOf(QLatin1Char('.'), 2);
    const bool secondDot = dot >= 0 && s.indexOf(QLatin1Char('.'), dot + 1) >= 0;
    if (open && closeLate && !secondDot)
      text = s;
    else
      text.clear();
    return;
  }

  bool inBracket = false;
  int letters = 0;
  // Only text up to the first ')' is scanned. Before '(' it accepts letters A–T, at most 20;
  // inside the bracket, digits and '.'. ++letters runs only after the range test succeeds, so it
  // counts letters alone.
  for (QChar c : s) {
    if (c == u')') break;
    if (c == u'(') {
      inBracket = true;
      continue;
    }
    const bool ok = inBracket ? (isDigit(c) || c == u'.') : (c >= u'A' && c <= u'T' && ++letters <= 20);
    if (!ok) {
      text.clear();
      return;
    }
  }
  const QString spread = ExpandAlterans(s);
  // Comparing expansions clears an alternate whose letters match the master block or another slot.
  if (spread == masterBlock(ws, q) ||
      otherSlots([&](const QString& other) { return ExpandAlterans(other) == spread; })) {
    text.clear();
    return;
  }
  if (s.size() == 1) {
    text = s + QStringLiteral("()");
    return;
  }
  // Past a single letter a weight bracket is required: "A" becomes "A()", but "AC" is cleared. An
  // accepted text is the collapsed letters followed by everything from '(' on.
  const qsizetype open = s.indexOf(QLatin1Char('('));
  if (open >= 0)
    text = CollapseAlterans(spread) + s.mid(open);
  else
    text.clear();
}

bool ChoiceSyntax(const ExamWorkspace& ws, QChar ch) {
  return !ws.grid.Text1.text.contains(ch);
}

bool ChoiceChecker(const ExamWorkspace& ws, const QString& text) {
  const int n = ws.options.choices();
  // Matching length plus every one of the first n letters present leaves no room for a stray
  // letter. With 5 choices, "ABCDF" has the right length but no E, so it fails.
  if (text.size() != n) return false;
  for (int i = 0; i < n; ++i)
    if (!text.contains(QChar(char16_t(u'A' + i)))) return false;
  return true;
}

void applyEntryRule(ExamWorkspace& ws) {
  OptionGridEditor& g = ws.grid;
  const int q = g.GridRow, k = g.GridCol;
  if (q < 1 || q > questionCount(ws)) return;
  const QString text = g.Text1.text;
  MarkingOptions& o = ws.options;

  if (isMode(ws, "weights")) {
    if (k != 1) return;
    const float x = float(Val(text));
    // The box goes back to the cell's last text, and nothing is stored.
    if (!std::isfinite(x)) {  // more than a single-precision weight can hold
      setText1Text(ws, g.Grid1.cell(q, k));
      return;
    }
    // Zero is stored as 0 but shown as an empty cell; commitWeights turns it into 1.0 at OK.
    LoadGridCell(ws, q, k, x == 0.0f ? QString() : signedForm(x));
    o.CustomWeightValues[size_t(q)] = x;
  } else if (isMode(ws, "mappings")) {
    if (k < 1 || k > 9) return;
    // This runs on every keystroke, so only the integer part against n is checked: with 40
    // questions, "41" reverts to the stored cell. Zero and repeated numbers pass here and are
    // caught by commitQuestionMap.
    if (!text.isEmpty() && (!questionMapCharacters(text) || std::trunc(Val(text)) > questionCount(ws))) {
      setText1Text(ws, o.CustomQuestionMap.at(q, k));
      return;
    }
    LoadGridCell(ws, q, k, text);
    o.CustomQuestionMap.at(q, k) = text;
  } else if (isMode(ws, "alternates")) {
    if (k < 2 || k > 5) return;
    QString t = text;
    AltAnswerSyntax(ws, t);
    LoadGridCell(ws, q, k, t);
    o.AlternateAnswers[size_t(q)][size_t(k - 1)] = t;
    setText1Text(ws, t);
    // The caret goes before the last character, for example between the brackets of "B()".
    setText1Caret(ws, t.isEmpty() ? 0 : int(t.size()) - 1);
  } else if (isMode(ws, "choices")) {
    if (k < 1 || k > 9) return;
    // Partial orders pass so an order can be typed letter by letter. A repeated or out-of-range
    // letter reverts the box to the stored order.
    if (!choiceMapCharacters(ws, text)) {
      setText1Text(ws, o.CustomChoiceMap.at(q, k));
      return;
    }
    LoadGridCell(ws, q, k, text);
    o.CustomChoiceMap.at(q, k) = text;
  } else if (isMode(ws, "bonus")) {
    if (k != 1) return;
    // Anything but exactly "bonus" empties the box, and that emptied text is what the cell and
    // BonusMarks receive.
    if (text != QLatin1String("bonus")) setText1Text(ws, QString());
    const QString t = g.Text1.text;
    LoadGridCell(ws, q, k, t);
    o.BonusMarks[size_t(q)] = t;
  }
}

bool commitOptionTable(ExamWorkspace& ws) {
  if (isMode(ws, "weights")) return commitWeights(ws);
  if (isMode(ws, "alternates")) return commitAlternates(ws);
  if (isMode(ws, "mappings")) return commitQuestionMap(ws);
  if (isMode(ws, "choices")) return commitChoiceMap(ws);
  // The preset table has no check: the keys are rebuilt from PresetMap, and since no later mode
  // matches, true is returned.
  if (isMode(ws, "preset")) rebuildMappedKeys(ws, ws.options.PresetMap);
  if (isMode(ws, "bonus")) return commitBonus(ws);
  return true;
}
