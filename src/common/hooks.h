#pragma once
// Calls from the core into parts of the program that sit above it (later
// subsystems, drawing, the window). Each is optional: an unset hook does
// nothing, which is also what the core's own tests rely on.

#include <QString>
#include <functional>
#include <optional>

// The modal dialogs' requests and answers, defined beside each dialog's logic.
struct ComposeRequest;
struct ComposeAnswer;
struct MailSendRequest;
struct AccessRequest;
struct AccessAnswer;

struct Hooks {
  // Drawing and the window.
  std::function<void()> RefreshScreen;  // redraw the visible view
  std::function<void()> StudentInfo;    // redraw the score box of the sheet picture
  std::function<void()> DisplaySheet;   // draw CurrentRecord on the sheet picture
  std::function<void()> syncWidgets;    // mirror the workspace into the widgets now
  std::function<void()> FormResize;     // lay the main window out for its present size
  // The scan-sheet picture's drawing routines, installed by the sheet picture.
  std::function<void(int question, int answer, bool highlight)> PrintBubbleRow;
  std::function<void(const QString& title, const QString& digits, bool flagged)> StudSecCode;
  std::function<void()> ResetSheetPictures;  // clear both pages and draw the banner

  // Later subsystems' procedures called by earlier ones.
  std::function<void(int)> views;                                  // View menu click, index 0..2
  std::function<void()> Combo1Click;                               // selection handler of the sheet lists
  std::function<void(int)> UpdateCounter;                          // position counter label
  std::function<void(int)> Command2Common;                         // browse and find modes
  std::function<void()> DisplayExamStats;                          // the analysis pass
  std::function<void()> HideFrame6;                                // match/survey frame
  std::function<void()> ClearPicture3;                             // the match analysis's picture in Frame6
  std::function<void(const QString&, const QString&)> UpdateMenu;  // recent-file list: path, kind
  std::function<void()> LoadSheet;  // fetch the shown sheet into CurrentRecord and draw it
  // A field ("id", "grade", "score", "isam") of marks-list entry k, 1..N.
  std::function<QString(int k, const QString& what)> GetFromStrings;

  // Analysis view: the sub-view switch and the graphs it draws.
  std::function<void(int)> Option2Click;  // sub-view 0..4, as a click on Option2(index)
  std::function<void(int)> LetterGraph;   // 0 letter-grade bars, 6 choice graph
  std::function<void()> LetterPie;
  std::function<void()> GradeGraph;
  std::function<void(int)> QuestionGraph;  // 4 general item, 5 inter-item, 7 discriminater
  // The exclusive-or cursor line of question q (1-based) on Picture2(which),
  // which 4, 5 or 7: drawing it twice removes it.
  std::function<void(int which, int q)> GraphCursor;
  std::function<void()> DrawStatsPanel;  // Picture2(3) from AnalysisState::StatsPanel
  // A row of List2, List3 or List4 selected from code while the list is not
  // busy: what the user's click does (graph cursor, choice graph).
  std::function<void()> List2Click;
  std::function<void()> List3Click;
  std::function<void()> List4Click;

  // Match analysis drawings on Picture3, or on the printed page while
  // DrawOnPrinter is set: the graphs of one result line above the base line
  // `bottom`, one student's answer row, and the composite of all groups.
  std::function<void(const QString& line, int bottom)> MatchGraph;
  std::function<void(const QString& line, int bottom)> MatchGraph2;
  std::function<void(const QString& student, const QString& record, int offset, int first)>
      DisplayCheaterAnswers;
  std::function<void(const QString& line)> MatchAllGraph;

  // Modal dialogs, shown over the main window: each takes its request and
  // gives back its answer, field by field (tests answer from a script).
  std::function<std::optional<ComposeAnswer>(const ComposeRequest&)>
      ShowForm5;                                          // mail compose; nullopt: cancelled
  std::function<void(const MailSendRequest&)> ShowForm4;  // SMTP sender (answers nothing)
  std::function<std::optional<AccessAnswer>(const AccessRequest&)>
      ShowForm8;                             // access dialog; nullopt: cancelled
  std::function<bool()> ShowForm3;           // printer selection: true once a printer is chosen
  std::function<void()> PrintMatchAnalysis;  // the match printout, File > Print item 5
  // CSV import: may return while the dialog is still open, and calls
  // `closed` once it has closed with its answer in the Tag.
  std::function<void(std::function<void()> closed)> ShowForm6;
};

template <typename F, typename... A>
inline void callHook(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}
