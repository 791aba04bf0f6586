#pragma once
// The menu items of the exam files and the marking options: File > New,
// Open and the three saves, the Format menu, the Edit menu's sheet insertion
// and deletion, the Options menu items that need no option table, the OPT
// files and the mail settings of the Tools menu.

class ShellBindings;

void installExamActions(ShellBindings& shell);
