/*
 * Moves between scan sheets: list position k of Combo1 stands for record SheetOrder[k]. The two
 * Combo1 lists are kept at the same position, and the counter is updated on each move.
 * Command2Common drives browsing, the searches for flagged or faulty sheets and the error
 * summaries, with countScanErrors doing the checks. FindStudent_Click walks the list by student
 * number while FindRunning is raised, so Combo1Click moves the selection without loading each
 * sheet. installNavigationHooks exposes three of these routines to code that reaches them only
 * through the workspace.
 */
#include "mainwindow/navigation.h"

#include <algorithm>

#include "common/messages.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/sheetview.h"

namespace {

int listedCount(const ExamWorkspace& ws) {
  // Never past the list or the position tables, whatever SheetCount says.
  const int n = std::min(ws.sheets.SheetCount, ws.sheets.Combo1[0].count());
  // Example: SheetCount 40 with 38 list entries and 50 order slots gives 38.
  return std::clamp(n, 0, int(ws.sheets.SheetOrder.size()));
}

bool validPosition(const ExamWorkspace& ws, int k) {
  return k >= 0 && k < listedCount(ws);
}

void setBusy(ExamWorkspace& ws, bool busy) {
  if (ws.ports.progress) ws.ports.progress->setBusyCursor(busy);
}

bool examMappingOn(const MarkingOptions& o) {
  return o.Mapping != 1;
}
bool sectionRangeOn(const MarkingOptions& o) {
  return o.SectionCodes == 2;
}

bool hasBlankOrUnread(const QString& s) {
  // A blank or a '?' marks a field that is empty or unreadable.
  return s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char('?'));
}

// A question the sheet's version leaves without a master answer is never
// examined. Under a question map the version is known only when the exam
// code was tested and passed (0 otherwise), and without it nothing is off.
// The options and the map are looked at once a sheet, not once a question.
class QuestionsOff {
 public:
  QuestionsOff(const ExamWorkspace& ws, int version) : m_ws(ws) {
    const MarkingOptions& o = ws.options;
    // When mapping by version is off, OffQuestions is indexed by the question number itself.
    m_byVersion = examMappingOn(o) && !choiceMappingOn(o);
    if (m_byVersion && version >= 1 && version <= 9) {
      m_map = mappingTable(ws);
      m_version = version;
    }
  }
  bool operator()(int q) const {
    if (!m_byVersion) return m_ws.keys.OffQuestions[size_t(q)] == 1;
    if (!m_map) return false;
    const int master = mapNumber(m_map->at(q, m_version));
    // A question that maps outside the master range counts as off.
    if (master < 1 || master > kMaxQuestionsStandard) return true;
    return m_ws.keys.OffQuestions[size_t(master)] == 1;
  }

 private:
  const ExamWorkspace& m_ws;
  bool m_byVersion = false;
  const MapTable* m_map = nullptr;
  int m_version = 0;
};

}  // namespace

// The filter chooses the tests: 0 runs all of them, 1 the exam code, 2 the student number, 3
// multiple marks and 4 the section. Blank answers are counted only under 0. Counts add to `c`, and
// each failing sheet adds one to c.sheets.
bool countScanErrors(const ExamWorkspace& ws, const QString& rec, int filter, ScanErrorCounts& c) {
  const MarkingOptions& o = ws.options;
  const bool testStudent = filter == 0 || filter == 2;
  const bool testSection = (filter == 0 || filter == 4) && sectionRangeOn(o);
  const bool testExam = (filter == 0 || filter == 1) && examMappingOn(o);
  const bool testMultiple = filter == 0 || filter == 3;
  const bool testBlank = filter == 0;
  bool error = false;

  if (testStudent && hasBlankOrUnread(sheetStudentNumber(rec))) {
    ++c.studentNumber;
    error = true;
  }
  if (testSection) {
    const QString s = sheetSection(rec);
    const double v = Val(s);
    if (hasBlankOrUnread(s) || v < o.SectionCodeMin || v > o.SectionCodeMax) {
      ++c.sectionCode;
      error = true;
    }
  }
  int version = 0;
  if (testExam) {
    const QString e = sheetExamCode(rec);
    if (hasBlankOrUnread(e) || !ValidExamCode(ws, e)) {
      ++c.examCode;
      error = true;
    } else {
      // The version is the exam code's first digit. QuestionsOff uses it only when it is 1..9.
      version = e.at(0).digitValue();
    }
  }
  if (testMultiple || testBlank) {
    // A QuestionCount below 1 falls back to the format's maximum.
    const int n = o.QuestionCount >= 1 ? std::min(o.QuestionCount, o.maxQuestions()) : o.maxQuestions();
    QString key;
    if (!o.standard() && testMultiple) {
      int keyVersion = 0;
      // The key is fetched only for extended sheets under the multiple test, because
      // MultipleMark20 is the only reader.
      GetAnswerKey(ws, rec, key, keyVersion);
    }
    const QuestionsOff questionOff(ws, version);
    if (o.standard()) {
      // Only unread and blank answers count, and they are few: they are
      // found by search, and the questions off are left out of them.
      const QStringView answers =
          QStringView(rec).mid(std::min(qsizetype(sheetcols::kHeadLength), rec.size())).left(std::max(n, 0));
      auto countOn = [&](QChar mark) {
        int count = 0;
        for (qsizetype i = answers.indexOf(mark); i >= 0; i = answers.indexOf(mark, i + 1))
          if (!questionOff(int(i) + 1)) ++count;
        return count;
      };
      const int multiple = testMultiple ? countOn(QLatin1Char('?')) : 0;
      int blank = testBlank ? countOn(QLatin1Char(' ')) : 0;
      // Past the record's end every answer is blank.
      if (testBlank)
        for (int q = int(answers.size()) + 1; q <= n; ++q)
          if (!questionOff(q)) ++blank;
      c.multipleMarks += multiple;
      c.blankMarks += blank;
      if (multiple > 0 || blank > 0) error = true;
    } else {
      for (int q = 1; q <= n; ++q) {
        if (questionOff(q)) continue;
        const QString block = extendedAnswer(rec, q);
        // The multiple test comes first, so a question counts as multiple or blank but never as
        // both.
        if (testMultiple && MultipleMark20(q, block, key)) {
          ++c.multipleMarks;
          error = true;
        } else if (testBlank && trimBlanks(block).isEmpty()) {
          ++c.blankMarks;
          error = true;
        }
      }
    }
  }
  if (error) ++c.sheets;
  return error;
}

QString scanErrorSummary(const ExamWorkspace& ws, const ScanErrorCounts& c) {
  auto line = [](const char* label, int64_t n) { return QString::fromLatin1(label) + signedForm(n) + CrLf; };
  QString s = line("Total Student Scan Sheets: ", ws.sheets.SheetCount) +
              line("Total Sheets with Errors: ", c.sheets) +
              line("Total Student Number Errors: ", c.studentNumber) +
              line("Total Multiple Mark Answers: ", c.multipleMarks) +
              line("Total Blank Mark Answers: ", c.blankMarks);
  if (sectionRangeOn(ws.options)) s += line("Total Section Code Errors: ", c.sectionCode);
  if (examMappingOn(ws.options)) s += line("Total Exam Code Errors: ", c.examCode);
  // A '?' in master key 1 adds a warning line.
  if (ws.keys.AnswerKeys[1].contains(QLatin1Char('?')))
    s += QStringLiteral("Warning...master answer key has invalid answer values") + CrLf;
  return s;
}

void UpdateCounter(ExamWorkspace& ws, int n) {
  ws.main.controls.Label5.caption = QLatin1Char(' ') + formatPattern(int64_t(n), QStringLiteral("000#")) +
                                    QStringLiteral(" of  ") +
                                    formatPattern(int64_t(ws.sheets.SheetCount), QStringLiteral("000#"));
}

void Combo1Click(ExamWorkspace& ws, int which) {
  // ComboSyncBusy blocks the click that moving the other list can raise back into here.
  if (which < 0 || which > 1 || ws.main.ComboSyncBusy) return;
  ListModel& clicked = ws.sheets.Combo1[size_t(which)];
  const int k = clicked.index;
  if (k < 0 || k >= clicked.count() || k >= int(ws.sheets.SheetOrder.size())) return;
  UpdateCounter(ws, k + 1);
  ws.main.ComboSyncBusy = true;
  ListModel& other = ws.sheets.Combo1[size_t(1 - which)];
  // The other list takes the same position, or no selection when it is shorter.
  other.index = k < other.count() ? k : -1;
  // During a find, only the positions move; the sheet on screen is neither saved nor reloaded.
  if (!ws.common.FindRunning) {
    setBusy(ws, true);
    UnLoadSheet(ws);  // to the record still named by CurrentRecordNo
    LoadSheet(ws);
    setBusy(ws, false);
  }
  // CurrentRecordNo changes only after UnLoadSheet and LoadSheet, so UnLoadSheet still works on
  // the sheet being left.
  ws.current.CurrentRecordNo = ws.sheets.SheetOrder[size_t(k)];
  ws.main.ComboSyncBusy = false;
}

void selectSheet(ExamWorkspace& ws, int k) {
  ListModel& list = ws.sheets.Combo1[0];
  if (k < 0 || k >= list.count()) return;
  list.index = k;
  Combo1Click(ws, 0);
}

// Modes: 0 forward, 1 back, 2 next sheet with an error, 3 error summary as a message, 4 next
// flagged sheet, 5 summary into LoadSummaryText. Other modes do nothing.
void Command2Common(ExamWorkspace& ws, int mode, int filter) {
  if (isDATempty(ws)) return;
  ws.sheets.LoadSummaryText.clear();
  const int count = listedCount(ws);
  const int current = ws.sheets.Combo1[0].index;
  const bool selected = validPosition(ws, current);

  if (mode == 0 || mode == 1) {
    if (!selected) return;
    const int k = current + (mode == 0 ? 1 : -1);
    // At either end of the list, browsing stays put without a message.
    if (k >= 0 && k < count) selectSheet(ws, k);
    return;
  }
  if (mode < 2 || mode > 5) return;
  const bool summary = mode == 3 || mode == 5;
  if (!summary && !selected) return;

  if (mode == 3) PleaseWait(ws, QStringLiteral("Checking..."), true, 0, ws.sheets.SheetCount);
  UnLoadSheet(ws);  // the search sees the edits of the sheet on screen
  // A search begins after the current sheet, or at the first sheet when the last one is current.
  // Summaries always scan from the start.
  const int start = summary || current == count - 1 ? 0 : current + 1;
  ScanErrorCounts counts;
  int found = -1;
  for (int k = start; k < count && found < 0; ++k) {
    if (mode == 4) {
      // Mode 4 reads no records and counts nothing.
      if (ws.sheets.SheetFlags[size_t(k)] == 1) found = k;
      continue;
    }
    const QString rec = ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(k)]);
    // Counts accumulate over every sheet read, and mode 2 stops at the first sheet with an error.
    if (countScanErrors(ws, rec, filter, counts) && mode == 2) found = k;
    if (ws.ports.progress) ws.ports.progress->setValue(k);
  }

  if (!summary) {
    if (found >= 0) {
      selectSheet(ws, found);
      return;
    }
    setBusy(ws, false);
    GeneralMessage(ws, QStringLiteral("End of File"));
    // A further search starts again at the first sheet.
    selectSheet(ws, count - 1);
    return;
  }
  // Only mode 3 opened the wait box, so only mode 3 closes it.
  if (mode == 3) PleaseWait(ws, QString(), false, 0, 0);
  const QString text = scanErrorSummary(ws, counts);
  if (mode == 5)
    ws.sheets.LoadSummaryText = text;
  else
    GeneralMessage(ws, text);
}

void Command2MouseDown(ExamWorkspace& ws, int modifiers) {
  // The stored modifier bits become the error filter of Find Next ERROR; the browse modes ignore
  // them.
  ws.main.Command2Shift = modifiers & (kShiftMask | kCtrlMask | kAltMask);
}

void Command2Click(ExamWorkspace& ws, int index) {
  if (index < 0 || index > 2) return;
  Command2Common(ws, index, ws.main.Command2Shift);
}

void ErrorSummary_Click(ExamWorkspace& ws) {
  Command2Common(ws, 3, 0);
}

void FindStudent_Click(ExamWorkspace& ws, int index) {
  if (index < 0 || index > 7) return;
  if (isDATempty(ws)) return;
  struct Search {
    int mode, filter;
  };
  // Entries 0 and 1 are finds by student number, so their mode is never used. Entry 2 finds the
  // next flagged sheet, and entries 3..7 find the next error, checking all fields or only the
  // student number, section, exam code or multiple marks.
  static const Search searches[8] = {{-1, 0}, {-1, 0}, {4, 0}, {2, 0}, {2, 2}, {2, 4}, {2, 1}, {2, 3}};
  if (index >= 2) {
    Command2Common(ws, searches[index].mode, searches[index].filter);
    return;
  }

  const int c = ws.sheets.Combo1[0].index;
  if (!validPosition(ws, c)) return;
  QString sought;
  // A pending number takes priority over every index and is used only once.
  if (!ws.common.PendingFindNumber.isEmpty()) {
    sought = ws.common.PendingFindNumber;
    ws.common.PendingFindNumber.clear();
  } else if (index == 1) {
    // Index 1 looks for the next sheet with the same student number as the current one.
    sought = ws.sheets.Combo1[0].text();
  } else {
    const QString answer = ws.ports.prompter
                               ? ws.ports.prompter->inputBox(QStringLiteral("Enter Student Number"),
                                                             ws.common.AppTitle, QString())
                               : QString();
    // Cancelling the prompt or entering only blanks ends the find.
    sought = upperLatin1(trimBlanks(answer));
    if (sought.isEmpty()) return;
  }

  UnLoadSheet(ws);
  ws.common.FindRunning = true;
  const int count = listedCount(ws);
  for (int k = index == 0 ? 0 : c + 1; k < count; ++k) {
    // Each step only moves the position; the matching sheet is loaded after FindRunning is
    // lowered.
    selectSheet(ws, k);  // moves the position only while FindRunning is raised
    if (trimBlanks(ws.sheets.Combo1[0].text()) == sought) {
      ws.common.FindRunning = false;
      LoadSheet(ws);
      return;
    }
  }
  GeneralMessage(ws, sought + QStringLiteral(" not found"));
  // When nothing matches, the selection returns to the sheet the find started from.
  selectSheet(ws, c);
  ws.common.FindRunning = false;
  LoadSheet(ws);
}

void Command1Click(ExamWorkspace& ws) {
  auto& pages = ws.main.controls.Picture1;
  // If neither page is visible, nothing changes.
  if (pages[0].visible) {
    pages[0].visible = false;
    pages[1].visible = true;
    ws.main.SheetPage = 1;
  } else if (pages[1].visible) {
    pages[1].visible = false;
    pages[0].visible = true;
    ws.main.SheetPage = 0;
  }
}

bool Combo1KeyDown(ExamWorkspace& ws, int which, int key, int modifiers) {
  // Shift alone still lets the key through.
  if (which < 0 || which > 1 || (modifiers & (kCtrlMask | kAltMask))) return false;
  ListModel& list = ws.sheets.Combo1[size_t(which)];
  const int last = list.count() - 1;
  int k = list.index;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
      k = k - 1;
      break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
      k = k + 1;
      break;
    case Qt::Key_Home:
      k = 0;
      break;
    case Qt::Key_End:
      k = last;
      break;
    default:
      return false;
  }
  // A key that does not move the selection raises no Click.
  if (last < 0 || k < 0 || k > last || k == list.index) return true;
  list.index = k;
  Combo1Click(ws, which);
  return true;
}

bool FindKeyDown(ExamWorkspace& ws, int key, int modifiers) {
  if (key != Qt::Key_F3 || modifiers != 0) return false;
  const auto usable = [&](const char* name) {
    const MenuItemModel* m = ws.menus.find(QString::fromLatin1(name));
    return !m || m->enabled;
  };
  if (!usable("EditMenu") || !usable("mnuFind")) return false;
  // F3 runs entry 2, which finds the next flagged sheet.
  FindStudent_Click(ws, 2);
  return true;
}

void installNavigationHooks(ExamWorkspace& ws) {
  // The hooks keep a reference to ws, so the workspace must outlive them.
  ws.hooks.Combo1Click = [&ws] { Combo1Click(ws, 0); };
  ws.hooks.UpdateCounter = [&ws](int n) { UpdateCounter(ws, n); };
  ws.hooks.Command2Common = [&ws](int mode) { Command2Common(ws, mode, 0); };
}
