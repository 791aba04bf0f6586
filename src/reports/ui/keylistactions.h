#pragma once
// File > Print's items of the option settings, student marks and quick
// survey reports (the answer keys print with the option settings).

class ShellBindings;

void installKeyListActions(ShellBindings& shell);
