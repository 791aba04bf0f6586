/*
 * Handles the Options menu. Each handler follows the same order: it checks the entry, made through
 * the prompter when one is needed, and writes the MarkingOptions field. It then moves the group's
 * check mark with checkMenuGroup and rebuilds the captions that read that field. Next it raises
 * DatModified and StatsStale, and last it refreshes the current view by re-marking the sheet or
 * calling a display hook. The options must change before the caption and refresh steps, because
 * both read the options in force.
 */
#include "exam/optionsmenu.h"

#include <map>

#include "common/messages.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/marking.h"

namespace {

// With no prompter this answers an empty string, and every caller treats an empty answer as a
// cancel that changes nothing.
QString ask(ExamWorkspace& ws, const QString& prompt, const QString& defaultText) {
  if (!ws.ports.prompter) return QString();
  return ws.ports.prompter->inputBox(prompt, ws.common.AppTitle, defaultText);
}

void clearMappedKeys(ExamWorkspace& ws) {
  // Key 1 stays: it is the answer key an options block saves. Keys 2 to 10 are cleared whenever
  // Mapping is switched back to 1.
  for (int k = 2; k <= 10; ++k) ws.keys.AnswerKeys[size_t(k)].clear();
}

bool inView(const ExamWorkspace& ws, int view) {
  return ws.main.view == view;
}

// Each character of `text` that a saved file, one byte a character, cannot
// hold, once, in the order typed and blank-separated; empty when none.
QString unsavableCharacters(const QString& text) {
  QStringList found;
  // Going through UCS-4 counts a character outside the 16-bit range once, not as two surrogate
  // halves. For "café ∑∑" the é (0xE9) is kept and the answer is "∑".
  for (char32_t c : text.toUcs4()) {
    if (c <= 0xFF) continue;
    const QString shown = QString::fromUcs4(&c, 1);
    if (!found.contains(shown)) found << shown;
  }
  return found.join(QLatin1Char(' '));
}

}  // namespace

void initOptionsMenus(ExamWorkspace& ws) {
  ws.menus.restoreItemsBelow(QStringLiteral("OptionsMenu"));
  ws.menus.restoreItemsBelow(QStringLiteral("FormatMenu"));
  // This group counts from item 0 (first = 0): item 0 is checked for the standard format and item
  // 1 for any other.
  checkMenuGroup(ws, QStringLiteral("MultChoiceType"), ws.options.standard() ? 0 : 1, 2, 0);
}

void checkMenuGroup(ExamWorkspace& ws, const QString& group, int index, int count, int first) {
  // The items' names ("Mapping_0", "Mapping_1", ...) are made once per group:
  // the groups are set again on every reset and every options block read.
  static std::map<QString, QStringList> names;
  QStringList& items = names[group];
  for (int i = first; i < first + count; ++i) {
    while (items.size() <= i) items << group + QLatin1Char('_') + QString::number(items.size());
    ws.menus[items.at(i)].checked = (i == index);
  }
}

void refreshAfterOptionChange(ExamWorkspace& ws, bool keyView) {
  // View 2 is re-marked only when keyView is true, which is what the Weights and Bonus handlers
  // pass. Views other than 0, 1 and 2 are not refreshed.
  if (inView(ws, 0) || (keyView && inView(ws, 2)))
    MarkSheet(ws, false);
  else if (inView(ws, 1))
    callHook(ws.hooks.DisplayExamStats);
}

void setWindowCaption(ExamWorkspace& ws) {
  // There are two spaces between the application title and the exam title. An untitled exam shows
  // the application title alone.
  ws.common.WindowCaption = ws.options.ExamTitle
                                ? ws.common.AppTitle + QStringLiteral("  ") + ws.options.ExamTitleText
                                : ws.common.AppTitle;
}

void setQuestionCountCaption(ExamWorkspace& ws, bool checked) {
  auto& m = ws.menus[QStringLiteral("SetMapQuestions")];
  m.caption = QStringLiteral("Number of Questions") + signedForm(ws.options.QuestionCount);
  m.checked = checked;
  ws.options.questionCountChecked = checked;
}

void setMethod3Caption(ExamWorkspace& ws) {
  ws.menus[QStringLiteral("MarkingMethod_3")].caption =
      ws.options.MarkingMethod == 3
          ? QStringLiteral("Marking Method-3 (penalty; weight factors c=") +
                formatPattern(double(ws.options.Method3Choices), QStringLiteral("#")) + QLatin1Char(')')
          : QStringLiteral("Marking Method-3 (penalty; weight factors)");
}

void fillSectionRange(ExamWorkspace& ws) {
  // For limits 5 and 12 the list holds "005-012" followed by "005" through "012", nine entries.
  // Index 0 selects the whole range.
  const int lo = ws.options.SectionCodeMin, hi = ws.options.SectionCodeMax;
  const QString p = QStringLiteral("000");
  ws.menus[QStringLiteral("SectionCodes_2")].caption = QStringLiteral("Section Code Range ") +
                                                       formatPattern(lo, p) + QStringLiteral(" - ") +
                                                       formatPattern(hi, p);
  ListModel& list = ws.subset.Combo2;
  list.clear();
  list.add(formatPattern(lo, p) + QLatin1Char('-') + formatPattern(hi, p));
  for (int c = lo; c <= hi; ++c) list.add(formatPattern(c, p));
  list.index = 0;
}

void ExamTitle_Click(ExamWorkspace& ws) {
  const QString prompt = QStringLiteral("Enter a Title");
  QString answer = ask(ws, prompt, ws.options.ExamTitleText);
  // A character the file cannot hold would come back as "?": the entry says
  // which, and opens again on the text as typed.
  for (QString unfit; !(unfit = unsavableCharacters(answer)).isEmpty();) {
    GeneralMessage(ws,
                   QStringLiteral("A saved file cannot hold these characters of the title:") + CrLf + unfit);
    answer = ask(ws, prompt, answer);
  }
  ws.options.ExamTitle = !answer.isEmpty();
  ws.options.ExamTitleText = answer;
  ws.menus[QStringLiteral("ExamTitle")].checked = ws.options.ExamTitle;
  setWindowCaption(ws);
  ws.common.DatModified = true;
}

QString askLastQuestion(ExamWorkspace& ws, int shownCount) {
  return ask(ws, QStringLiteral("Please specify the number of the last exam question"),
             QString::number(shownCount));
}

void SetMapQuestions_Click(ExamWorkspace& ws) {
  SetMapQuestions(ws, askLastQuestion(ws, ws.options.QuestionCount));
}

void SetMapQuestions(ExamWorkspace& ws, const QString& answer) {
  MarkingOptions& o = ws.options;
  if (answer.isEmpty()) return;
  // An empty optional means the entry gave no usable whole number, and that counts as an error
  // below.
  const auto rounded = CInt(entryVal(answer));
  const int limit = o.maxQuestions();
  // Answering the current count or 0 returns silently, with no message and no change. A negative
  // count or one above maxQuestions() gets the message instead.
  if (rounded && (*rounded == o.QuestionCount || *rounded == 0)) return;
  if (!rounded || *rounded < 0 || *rounded > limit) {
    GeneralMessage(ws, QStringLiteral("Questions are restricted to 1 -") + signedForm(limit) +
                           QStringLiteral(" questions"));
    return;
  }
  // A new count invalidates the question mapping. Mapping is forced back to 1 and the mapped keys
  // are cleared before the count changes.
  if (o.Mapping != 1) {
    GeneralMessage(ws, QStringLiteral("*** DANGER ***") + CrLf +
                           QStringLiteral("The number of questions have changed after Mapping was set!") +
                           CrLf + QStringLiteral("Mapping Affected and Turned Off"));
    o.Mapping = 1;
    checkMenuGroup(ws, QStringLiteral("Mapping"), 1, 5);
    clearMappedKeys(ws);
  }
  // The count must be stored before BuildOffQues and CalcPerfect run, since both derive their
  // tables from it. The sheet is reloaded only after that.
  o.QuestionCount = *rounded;
  ws.score.AnswerStatus.fill(0);
  setQuestionCountCaption(ws, true);
  BuildOffQues(ws);
  CalcPerfect(ws);
  callHook(ws.hooks.LoadSheet);
  ws.common.DatModified = true;
  ws.common.StatsStale = true;
  if (inView(ws, 1)) callHook(ws.hooks.DisplayExamStats);
}

void MarkingMethod_Click(ExamWorkspace& ws, int index) {
  MarkingOptions& o = ws.options;
  if (index < 1 || index > 3) return;
  // Only method 1 is allowed for a format other than standard.
  if (index > 1 && !o.standard()) {
    GeneralMessage(ws,
                   QStringLiteral("This Marking Method is Not Supported for Extended Multiple Responses"));
    return;
  }
  if (index == 3) {
    const int largest = 5;
    const QString answer =
        ask(ws, QStringLiteral("Enter number of choices per question 2 to ") + signedForm(largest),
            signedForm(o.Method3Choices));
    if (answer.isEmpty()) return;
    const double v = entryVal(answer);
    // A fractional count such as 2.5 passes this check and is kept as a float; the caption then
    // formats it with "#".
    if (v < 2 || v > largest) {
      GeneralMessage(ws, QStringLiteral("Error..number of choices must be 2 to ") + signedForm(largest));
      return;
    }
    o.Method3Choices = float(v);
  } else if (index == 1) {
    // Choosing method 1 resets the factor to 5 for the standard format and 20 otherwise. Method 2
    // leaves the factor as it was.
    o.Method3Choices = o.standard() ? 5.0f : 20.0f;
  }
  o.MarkingMethod = index;
  checkMenuGroup(ws, QStringLiteral("MarkingMethod"), index, 3);
  setMethod3Caption(ws);
  ws.common.StatsStale = true;
  ws.common.DatModified = true;
  refreshAfterOptionChange(ws, false);
}

void Weights_Click(ExamWorkspace& ws, int index) {
  // Any index but 1 is ignored here.
  if (index != 1) return;
  ws.options.Weights = 1;
  checkMenuGroup(ws, QStringLiteral("Weights"), 1, 2);
  // Every weight returns to 1.0, so the perfect score must be computed again before re-marking.
  ws.options.MarkWeights.fill(1.0f);
  CalcPerfect(ws);
  ws.common.DatModified = true;
  ws.common.StatsStale = true;
  refreshAfterOptionChange(ws, true);
}

void Alternates_Click(ExamWorkspace& ws, int index) {
  if (index != 1) return;
  ws.options.Alternates = 1;
  checkMenuGroup(ws, QStringLiteral("Alternates"), 1, 2);
  ws.common.StatsStale = true;
  // Alternates change only the display. The sheet is shown again without re-marking, and only when
  // there is at least one sheet.
  if (inView(ws, 0) && ws.sheets.SheetCount > 0)
    callHook(ws.hooks.DisplaySheet);
  else if (inView(ws, 1))
    callHook(ws.hooks.DisplayExamStats);
}

void Mapping_Click(ExamWorkspace& ws, int index) {
  if (index != 1) return;
  ws.options.Mapping = 1;
  checkMenuGroup(ws, QStringLiteral("Mapping"), 1, 5);
  clearMappedKeys(ws);
  ws.common.StatsStale = true;
  refreshAfterOptionChange(ws, false);
}

void SectionCodes_Click(ExamWorkspace& ws, int index) {
  MarkingOptions& o = ws.options;
  if (index == 1) {
    o.SectionCodes = 1;
    checkMenuGroup(ws, QStringLiteral("SectionCodes"), 1, 2);
    ws.menus.restoreCaption(QStringLiteral("SectionCodes_2"));
    ws.common.DatModified = true;
    ws.common.StatsStale = true;
    if (inView(ws, 1)) callHook(ws.hooks.DisplayExamStats);
    return;
  }
  if (index != 2) return;
  // Raised before asking, so a cancelled or refused range still counts as a change.
  ws.common.DatModified = true;
  ws.common.StatsStale = true;
  const QString a = ask(ws, QStringLiteral("Please specify the Minimum Section Code Value"),
                        QString::number(o.SectionCodeMin));
  if (a.isEmpty()) return;
  const auto lo = CInt(entryVal(a));
  const QString b = ask(ws, QStringLiteral("Please specify the Maximum Section Code Value"),
                        QString::number(o.SectionCodeMax));
  if (b.isEmpty()) return;
  const auto hi = CInt(entryVal(b));
  // Both limits must lie in 1 to 999, and the maximum may not be below the minimum. For example,
  // 12 then 5 is refused, and SectionCodes keeps its old value.
  if (!lo || !hi || *hi < *lo || *lo < 1 || *lo > 999 || *hi < 1 || *hi > 999) {
    GeneralMessage(ws, QStringLiteral("Error..Section Code Range Limits are 001-999"));
    return;
  }
  o.SectionCodeMin = *lo;
  o.SectionCodeMax = *hi;
  o.SectionCodes = 2;
  checkMenuGroup(ws, QStringLiteral("SectionCodes"), 2, 2);
  // The caption and the analysis list are rebuilt only after both limits are stored, since
  // fillSectionRange reads them from the options.
  fillSectionRange(ws);
  if (inView(ws, 1)) callHook(ws.hooks.DisplayExamStats);
}

void BonusQuestions_Click(ExamWorkspace& ws, int index) {
  if (index != 1) return;
  ws.options.BonusQuestions = 1;
  checkMenuGroup(ws, QStringLiteral("BonusQuestions"), 1, 2);
  // The item's saved caption comes back, and the perfect score drops the bonus before the view is
  // re-marked.
  ws.menus.restoreCaption(QStringLiteral("BonusQuestions_2"));
  CalcPerfect(ws);
  ws.common.StatsStale = true;
  refreshAfterOptionChange(ws, true);
}

bool isTITLEempty(ExamWorkspace& ws) {
  // A title that is set answers false with no message.
  if (ws.options.ExamTitle) return false;
  GeneralMessage(ws, QStringLiteral("Please use the Options Menu to first enter a Title"));
  return true;
}
