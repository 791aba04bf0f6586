#pragma once
// The options block: the marking options, the master key, the title and the
// mail settings as CR LF text between "Vantorima Options ..." and
// "End of Options". Appended to saved DAT files, or saved alone as an OPT file.
// LoadOPT (declared in options.h) reads it back.

#include "common/workspace.h"
#include "exam/options.h"
#include <QIODevice>

// The block's header line: the format word and " Flags" while flags travel
// with the file (FlagsInUse with at least one sheet listed).
QString optionsHeader(const ExamWorkspace& ws);
// Writes the whole block to `out`. False when any write failed; the caller
// then discards what was written.
bool UnloadOPT(const ExamWorkspace& ws, QIODevice& out);

// Options > "Load Options from an OPT file ...".
void OpenOPT(ExamWorkspace& ws);
// Options > "Save Options into an OPT file  as...". The file on disk is
// replaced only by a complete block; on failure the old file stays and
// SaveCancelled is raised.
void SaveOPTfile(ExamWorkspace& ws);
