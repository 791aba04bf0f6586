#pragma once
// The main window's own menu items and keys: File > "Exit", the recent-file
// entries, the Help menu and F1.

class ShellBindings;

void installStartupActions(ShellBindings& shell);
