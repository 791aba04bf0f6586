#pragma once
// The random-access work file of the open DAT file's sheets.

class WorkFile {
 public:
};
