#pragma once
// The options grid editor in the main window: its widgets, the Options menu
// items that open an option table (Custom Weights, Custom Alternates, the
// four exam mappings, Bonus Questions) and the preview of the active
// options, and the map clipboard commands of Edit > Clipboard Functions.
// Puts the system clipboard into the workspace's ports when none was given.

class ShellBindings;

void installOptionGridActions(ShellBindings& shell);
