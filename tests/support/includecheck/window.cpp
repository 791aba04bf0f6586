// clang-format off
// (the odd spellings of these includes are what the check must see)
// Includes across the layers among allowed ones: the include check names
// the exam header and the window only.
#include "common/workspace.h"
#include "shell/qtports.h"
#include <QWidget>
#  include <exam/datloader.h>
#include "shell/mainshellxh.h"
#include "shell/mainshell.h"
