#pragma once
// Calls from the core into parts of the program that sit above it (later
// subsystems, drawing, the window). Each is optional: an unset hook does
// nothing, which is also what the core's own tests rely on.

#include <functional>

struct Hooks {
  // Drawing and the window.
  std::function<void()> RefreshScreen;  // redraw the visible view
  std::function<void()> StudentInfo;    // redraw the score box of the sheet picture
  std::function<void()> DisplaySheet;   // draw CurrentRecord on the sheet picture
  std::function<void()> syncWidgets;    // mirror the workspace into the widgets now

  // Later subsystems' procedures called by earlier ones.
  std::function<void(int)> views;           // View menu click, index 0..2
  std::function<void()> Combo1Click;        // selection handler of the sheet lists
  std::function<void(int)> UpdateCounter;   // position counter label
  std::function<void(int)> Command2Common;  // browse and find modes
  std::function<void()> DisplayExamStats;   // the analysis pass
  std::function<void()> HideFrame6;         // match/survey frame
};

template <typename F, typename... A>
inline void callHook(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}
