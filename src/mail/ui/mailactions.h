#pragma once
// The result mail items of Tools > "Send HTML Student E-Mails" (the
// instructions, the real run and the sample run) and the compose dialog
// that the runs show.

class ShellBindings;

void installMailActions(ShellBindings& shell);
