/*
 * Describes the main menu as a flat table walked in order, each entry carrying its depth, so an
 * entry's children are the entries that follow it at greater depth, up to the next one at its own
 * depth or less. mainMenuLayout builds the table once and keeps it. createdEntries then decides
 * from a caller's predicate which entries are made: leaf items first, then the menus and
 * separators around them. The mnemonic helpers read and place the '&' marks: siblingMnemonics
 * collects the letters a menu's other entries use, and markedCaption carries a table mark over to
 * a new caption or picks a free letter for it.
 */
#include "common/menulayout.h"

#include <deque>
#include <string>

namespace {

std::vector<MenuLayoutEntry> buildLayout() {
  std::vector<MenuLayoutEntry> t;
  // Entries hold raw char pointers, so every name and caption must outlive the table: literals do,
  // and generated text goes through keep.
  auto add = [&](int depth, const char* name, const char* caption, unsigned flags = MenuNone,
                 const char* shortcut = nullptr) {
    t.push_back({depth, name, caption, flags, shortcut});
  };
  // A plain separator has an empty name and no caption; createdEntries keeps such a one only with
  // a created item above it, while a named one such as dash00 needs only a created item below.
  auto sep = [&](int depth) { add(depth, "", nullptr, MenuSeparator); };
  // Indexed items are named "name_index"; a handler bound to the array gets the index.
  static std::deque<std::string> names;  // generated names and captions; a deque never moves them
  auto keep = [&](std::string s) -> const char* {
    names.push_back(std::move(s));
    return names.back().c_str();
  };

  add(0, "FileMenu", "&File");
  add(1, "NewDAT", "&New DAT File");
  add(1, "OpenDAT", "&Open DAT File (Scanned Exams)");
  // The recent-file entries start hidden with empty captions; given an empty table caption,
  // markedCaption finds no mark and picks a free letter of the text it is handed.
  add(1, "dash00", nullptr, MenuSeparator | MenuStartsHidden);
  add(1, "LastUsedDAT_1", "", MenuStartsHidden);
  add(1, "LastUsedDAT_2", "", MenuStartsHidden);
  add(1, "LastUsedDAT_3", "", MenuStartsHidden);
  sep(1);
  add(1, "SaveDATfile_1", "&Save DAT");
  add(1, "SaveDATfile_2", "Save DAT &as ...");
  add(1, "SaveDATfile_3", "Save DAT as (&Flagged Only)...");
  sep(1);
  add(1, "mnuExportImportCSV", "&Export / Import CSV");
  add(2, "CSVexportimport_1", "&Export CSV File");
  add(2, "CSVexportimport_2", "Export CSV File (&Flagged Only)");
  add(2, "CSVexportimport_3", "&Import CSV File");
  sep(1);
  add(1, "mnuPrint", "&Print");
  add(2, "PrintReports_1", "Print &Exam Analysis");
  add(3, "PrintStatReports_1", "&Descriptive");
  add(3, "PrintStatReports_2", "&General Item Analysis");
  add(3, "PrintStatReports_3", "Dis&tracter Analysis");
  add(3, "PrintStatReports_4", "Discriminater &Analysis");
  add(2, "PrintReports_2", "Print Student &Marks");
  add(2, "PrintReports_3", "Print &Option Settings");
  add(2, "PrintReports_4", "Print Student &Answers");
  add(2, "PrintReports_5", "Print &Cheating Match Analysis");
  add(2, "PrintReports_6", "Print &Quick Survey Analysis");
  sep(1);
  add(1, "ExitMenu", "E&xit");

  add(0, "EditMenu", "&Edit");
  add(1, "ErrorSummary", "&Scan Error Summary");
  add(1, "ValidateSN", "&Validate Student Numbers ...");
  sep(1);
  add(1, "mnuFind", "&Find");
  add(2, "FindStudent_0", "&Student Number");
  add(2, "FindStudent_1", "Next Same Student Number (&Duplicates)");
  add(2, "FindStudent_2", "Next &Flagged Student", MenuNone, "F3");
  add(2, "FindStudent_3", "Next Error-&Any Type (Click)");
  add(2, "FindStudent_4", "Next Error-Student &Numbers Only (Ctrl+Click)");
  add(2, "FindStudent_5", "Next Error-Section &Code Only (Alt+Click)");
  add(2, "FindStudent_6", "Next Error-&Exam Code Only (Shift+Click)");
  add(2, "FindStudent_7", "Next Error-&Multiple Response Only (Shift+Ctrl+Click)");
  sep(1);
  add(1, "AddFileSheets", "&Insert Sheets from a file...");
  add(1, "AddSheet", "Insert a &Blank Sheet");
  add(1, "DeleteSheet", "&Delete Sheet");
  sep(1);
  add(1, "mnuFlagOperations", "F&lag Operations");
  add(2, "mnuFlagUnFlag_1", "&Flag/Unflag Current Student", MenuNone, "F2");
  add(2, "mnuFlagUnFlag_2", "Flag &All Students");
  add(2, "mnuFlagUnFlag_3", "Flag &Block of Students");
  add(2, "mnuFlagUnFlag_4", "Flag Analysis Student &Subset");
  add(2, "mnuFlagUnFlag_5", "Flag &Invert All (Flag to Unflag, Unflag to Flag)");
  add(2, "mnuFlagUnFlag_6", "Flag &Count");
  add(2, "mnuFlagUnFlag_7", "&Unflag All Students");
  sep(1);
  add(1, "mnuClipboardFunctions", "&Clipboard Functions");
  struct ClipGroup {
    const char* caption;
    const char* items;
    const char* prefix;
  };
  static const ClipGroup clip[] = {
      {"Copy &Preset Map to Clipboard", "mnuCopyPCode", "PCode"},
      {"Paste Clipboard to Custom &Question Map", "mnuPasteQCode", "QCode"},
      {"Paste Clipboard to Custom &Choices Map", "mnuPasteCCode", "CCode"},
      {"Clear Custom Q&uestion Map", "mnuClearQuestionMappings", "QCode"},
      {"Clear Custom Ch&oices Map", "mnuClearChoiceMappings", "CCode"},
  };
  // Five groups, one per row of clip, each with a submenu and nine items; for g = 1, k = 3 the
  // item is "mnuPasteQCode_3" with caption "QCode&333", whose mnemonic is the first digit, 3.
  for (int g = 0; g < 5; ++g) {
    add(2, keep("mnuCopyPaste_" + std::to_string(g)), clip[g].caption);
    for (int k = 1; k <= 9; ++k)
      add(3, keep(std::string(clip[g].items) + "_" + std::to_string(k)),
          keep(std::string(clip[g].prefix) + "&" + std::to_string(111 * k)));
  }

  add(0, "ViewMenu", "&View");
  add(1, "views_0", "&Student Scan Sheets", MenuStartsChecked);
  add(1, "views_1", "&Exam Analysis");
  add(1, "views_2", "&Master Answer Key");

  add(0, "OptionsMenu", "&Options");
  add(1, "ExamTitle", "&Title");
  add(1, "SetMapQuestions", "&Number of Questions");
  sep(1);
  add(1, "MarkingMethod_1", "Marking Method-&1 (no penalty; sum of weights)", MenuStartsChecked);
  add(1, "MarkingMethod_2", "Marking Method-&2 (penalty; right-wrong weights)");
  add(1, "MarkingMethod_3", "Marking Method-&3 (penalty; weight factors)");
  sep(1);
  add(1, "Weights_1", "Question &Weights (1.0 default)", MenuStartsChecked);
  add(1, "Weights_2", "Custom Wei&ghts");
  sep(1);
  add(1, "Alternates_1", "&Alternate Answers (off - default)", MenuStartsChecked);
  add(1, "Alternates_2", "Custom A&lternates");
  sep(1);
  add(1, "Mapping_1", "&Exam Mapping (off - default)", MenuStartsChecked);
  add(1, "Mapping_2", "Custom &Question Mapping");
  add(1, "Mapping_3", "&Preset Question Mapping");
  add(1, "Mapping_4", "&Custom Choices Mapping");
  add(1, "Mapping_5", "Preset C&hoices Mapping");
  sep(1);
  add(1, "SectionCodes_1", "&Section Codes (off - default)", MenuStartsChecked);
  add(1, "SectionCodes_2", "Section Code &Range");
  sep(1);
  add(1, "BonusQuestions_1", "&Bonus Questions (off - default)", MenuStartsChecked);
  add(1, "BonusQuestions_2", "Bon&us Questions");
  sep(1);
  add(1, "SetCutPoint", "&Discriminater Analysis Split = 50%", MenuStartsChecked);
  add(1, "SetMatchRatio", "&Z Limit for Cheating = 4.7", MenuStartsChecked);
  sep(1);
  add(1, "DisplayOptions", "Pre&view Active Options");
  sep(1);
  add(1, "OpenOPT", "Load &Options from an OPT file ...");
  add(1, "SaveOPTfile", "Save Options into an OPT &file  as...");

  add(0, "FormatMenu", "Fo&rmat");
  add(1, "MultChoiceType_0", "&Standard Multiple Choice", MenuStartsChecked);
  add(1, "MultChoiceType_1", "&Extended Multiple Responses");

  add(0, "ToolsMenu", "&Tools");
  add(1, "mnuCheatingAnalysis", "&Cheating Analysis");
  add(2, "MatchingAnalysis_1", "Match Analysis (&two students)");
  add(2, "MatchingAnalysis_2", "Match Analysis (&all students)");
  add(1, "QuickSurveys", "&Quick Surveys");
  add(2, "SurveyAnalysis", "&Mean Ratings and Percentage Distributions");
  add(2, "SurveyInterItem", "&Inter-item Rating Correlations");
  sep(1);
  add(1, "SaveCSVGIA", "Create (CSV) &General Item Analysis file");
  add(1, "mnuCSVInterItem", "Create (CSV) &Inter-Item Correlation file");
  add(2, "SaveCSVexam", "&Exam Question Correlations");
  add(2, "SaveCSVsurvey", "&Quick Survey Question Correlations");
  add(1, "mnuGRVDPCfile", "Create &DPC file (for  GRV loads)");
  add(2, "mnuSaveGRVDPCfile_1", "&percentage grade");
  add(2, "mnuSaveGRVDPCfile_2", "&raw score");
  add(1, "mnuWebCTDPCfile", "Create CSV file (for &WebCT-QAF loads)");
  add(2, "mnuSaveWebCTDPCfile_1", "&percentage grade");
  add(2, "mnuSaveWebCTDPCfile_2", "&raw score");
  sep(1);
  // The post-it pages are present but never shown.
  add(1, "HTMLpost_1", "Create HTML Post-it &Marks as..", MenuStartsHidden);
  add(2, "HTMLpostmarks_1", "a &composite file of all students");
  add(2, "HTMLpostmarks_2", "&individual files for student retrieval");
  add(1, "HTMLpost_2", "Create HTML Post-it Student &Answers as..", MenuStartsHidden);
  add(2, "HTMLpostanswers_1", "a &composite file of all students");
  add(2, "HTMLpostanswers_2", "&individual files for student retrieval");
  add(1, "HTMLpost_3", "&Send HTML Student E-Mails");
  add(2, "SendMail_0", "E-mail &Instructions");
  add(2, "SendMail_1", "Send scores, &answers, exam stats");
  add(2, "SendMail_2", "Send sample e-&mail to Instructor");
  sep(2);
  add(2, "SendMail_3", "&From Address:");
  add(2, "SendMail_4", "&SMTP Mail Server:");
  add(2, "SendMail_5", "SMTP &Requires Authentication:");
  sep(1);
  add(1, "CreateExamFiles", "Create Mapped &Exams (000-999)");

  add(0, "mnuHelp", "&Help");
  add(1, "HelpMenu", "&Help with Vantorima", MenuNone, "F1");
  add(1, "VisitWebSite", "Visit &Web Site for FAQ,Notes,Updates");
  sep(1);
  add(1, "AboutMenu_0", "&Version: 1.2.5");
  add(1, "AboutMenu_1", "&Author: the Vantorim developers");
  return t;
}

}  // namespace

const std::vector<MenuLayoutEntry>& mainMenuLayout() {
  // Built on the first call and kept for the program's life; the static local's initialisation
  // runs once even if threads reach it together.
  static const std::vector<MenuLayoutEntry> layout = buildLayout();
  return layout;
}

std::vector<bool> createdEntries(const std::vector<MenuLayoutEntry>& layout,
                                 const std::function<bool(const QString&)>& bound) {
  const size_t n = layout.size();
  std::vector<bool> created(n, false);
  // An entry has children when the next entry is deeper, since children directly follow their
  // parent.
  auto hasChildren = [&](size_t i) { return i + 1 < n && layout[i + 1].depth > layout[i].depth; };
  // Walks backward so every child is decided before its parent: a leaf (including a top menu with
  // no entries) is created when bound accepts its name, and a submenu when any direct child is
  // created.
  for (size_t i = n; i-- > 0;) {
    const MenuLayoutEntry& e = layout[i];
    if (e.flags & MenuSeparator) continue;
    if (!hasChildren(i)) {
      created[i] = bound(QLatin1String(e.name));
      continue;
    }
    // Scans the parent's whole subtree but only direct children count; separators are still false
    // at this point.
    for (size_t j = i + 1; j < n && layout[j].depth > e.depth; ++j)
      if (layout[j].depth == e.depth + 1 && created[j]) created[i] = true;
  }
  // Separators, menu by menu: the last one before a created item counts when
  // a created item stands above it (or it has a name).
  for (size_t i = 0; i < n; ++i) {
    if (!(layout[i].flags & MenuSeparator)) continue;
    const int depth = layout[i].depth;
    bool above = false;
    // Looks back in the same menu, stepping over deeper entries, for a created item; a separator
    // already kept stops the search, so a second kept separator needs a created item between them
    // or a name of its own.
    for (size_t j = i; j-- > 0 && layout[j].depth >= depth;) {
      if (layout[j].depth != depth) continue;
      if (layout[j].flags & MenuSeparator) {
        if (created[j]) break;
        continue;
      }
      if (created[j]) {
        above = true;
        break;
      }
    }
    bool below = false;
    // Looks forward to the next separator or the menu's end, and requires a created item there, so
    // no menu ends on a separator.
    for (size_t j = i + 1; j < n && layout[j].depth >= depth; ++j) {
      if (layout[j].depth != depth) continue;
      if (layout[j].flags & MenuSeparator) break;
      if (created[j]) {
        below = true;
        break;
      }
    }
    // Example: A created, S1, B not created, S2, C created; S1 finds nothing created before S2 and
    // is dropped, S2 looks back past S1 (not kept) to A and is kept, giving A, S2, C.
    created[i] = below && (above || *layout[i].name);
  }
  return created;
}

QString withoutMnemonic(const QString& shown) {
  QString out;
  out.reserve(shown.size());
  // Each single '&' is dropped and each "&&" becomes one '&': "Save DAT &as" becomes "Save DAT
  // as", "A&&B" becomes "A&B", and a trailing lone '&' vanishes.
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i] == u'&') {
      if (i + 1 < shown.size() && shown[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += shown[i];
  }
  return out;
}

QChar mnemonicLetter(const QString& shown) {
  // The first '&' followed by something other than '&' marks the letter, returned in lower case,
  // and "&&" is stepped over as a literal; "E&xit" gives 'x', while "A&&B" and "" give a null
  // QChar.
  for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
    if (shown[i] != u'&') continue;
    if (shown[i + 1] != u'&') return shown[i + 1].toLower();
    ++i;
  }
  return {};
}

QString siblingMnemonics(const std::vector<MenuLayoutEntry>& layout, size_t index) {
  const int depth = layout[index].depth;
  size_t first = index;
  while (first > 0 && layout[first - 1].depth >= depth) --first;
  QString letters;
  for (size_t j = first; j < layout.size() && layout[j].depth >= depth; ++j) {
    // Separators (no caption), deeper entries, the entry itself and captions without a mark, such
    // as the empty recent-file ones, add nothing; for ExitMenu the letters begin n, o, s from New,
    // Open and Save.
    if (j == index || layout[j].depth != depth || !layout[j].caption) continue;
    const QChar c = mnemonicLetter(QLatin1String(layout[j].caption));
    if (!c.isNull()) letters += c;
  }
  return letters;
}

QString markedCaption(const QString& tableCaption, const QString& plain, const QString& taken) {
  // Where the table's mark falls in the caption without marks.
  qsizetype at = -1;
  // shownAt counts characters as shown: a "&&" moves i by two but shownAt by one. For "Save DAT
  // &as" the mark falls at 9.
  for (qsizetype i = 0, shownAt = 0; i < tableCaption.size(); ++i, ++shownAt) {
    if (tableCaption[i] != u'&') continue;
    if (i + 1 < tableCaption.size() && tableCaption[i + 1] != u'&') {
      at = shownAt;
      break;
    }
    ++i;
  }
  const QString tablePlain = withoutMnemonic(tableCaption);
  // The table's mark is kept only when the new text begins with the table's text up to and
  // including the marked character. Otherwise the first letter or digit not in taken is marked,
  // searched first from after the last '/' and then from the start; with an empty table caption,
  // plain "/d/exam.dat" and taken "e", the mark goes on the 'x', giving "/d/e&xam.dat".
  if (at < 0 || !plain.startsWith(tablePlain.left(at + 1))) {
    at = -1;
    const qsizetype name = plain.lastIndexOf(u'/') + 1;
    for (qsizetype start : {name, qsizetype(0)}) {
      for (qsizetype i = start; i < plain.size() && at < 0; ++i)
        if (plain[i].isLetterOrNumber() && !taken.contains(plain[i].toLower())) at = i;
      if (at >= 0) break;
    }
  }
  QString out;
  out.reserve(plain.size() + 2);
  // Any '&' already in the text is doubled so it shows as a literal; when no free character was
  // found, at stays -1 and no mark is placed.
  for (qsizetype i = 0; i < plain.size(); ++i) {
    if (i == at) out += u'&';
    out += plain[i];
    if (plain[i] == u'&') out += u'&';
  }
  return out;
}
