// Includes across the layers among allowed ones: the include check names
// the exam header and the window only.
#include <exam/datloader.h>

#include <QWidget>

#include "common/workspace.h"
#include "shell/mainshell.h"
#include "shell/mainshellxh.h"
#include "shell/qtports.h"
