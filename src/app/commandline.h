#pragma once

#include <optional>

// The requests the command line answers without a window: the usage
// ("--help", "-h") and the version ("--version", "-v"), printed on
// standard output. Read before Qt is started, so nothing is stored and no
// display is needed. Any other command line is the DAT path for the window.
// Returns the exit status when the program ends here.
std::optional<int> answerCommandLineRequest(int argc, char** argv);
