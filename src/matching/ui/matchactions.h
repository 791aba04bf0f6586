#pragma once
// The match analysis's part of the main window: Tools > Cheating Analysis,
// the controls of Frame6 that only the match view uses (Picture3, the graph
// kinds "F" and "N", "All Graph"), the List5 click that draws the selected
// pair, paging by clicks on Picture3, and the match printout's hook.

class ShellBindings;

void installMatchActions(ShellBindings& shell);
