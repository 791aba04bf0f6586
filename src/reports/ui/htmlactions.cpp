/*
 * Binds the grade-file and HTML post-it menu arrays to their writers. Both grade-file arrays call
 * SaveDPCfile with their own format constant, and both post-it arrays call HTMLcreate with their
 * own content constant, each passing on the item index.
 */
#include "reports/ui/htmlactions.h"

#include "reports/gradefiles.h"
#include "reports/postit.h"
#include "shell/shellbindings.h"

void installHtmlActions(ShellBindings& shell) {
  ExamWorkspace& ws = shell.workspace();
  shell.bindArray(QStringLiteral("mnuSaveGRVDPCfile"), [&ws](int i) { SaveDPCfile(ws, i, GradeFileDpc); });
  shell.bindArray(QStringLiteral("mnuSaveWebCTDPCfile"),
                  [&ws](int i) { SaveDPCfile(ws, i, GradeFileWebCT); });
  shell.bindArray(QStringLiteral("HTMLpostmarks"), [&ws](int i) { HTMLcreate(ws, PostItMarks, i); });
  shell.bindArray(QStringLiteral("HTMLpostanswers"), [&ws](int i) { HTMLcreate(ws, PostItAnswers, i); });
}
