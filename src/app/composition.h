#pragma once
// The program's composition: every subsystem's hooks, actions and views and
// the window's roads, as the main window runs them. The program and the
// tests build their windows from it alike.

#include "shell/mainshell.h"

ShellComposition programComposition();
