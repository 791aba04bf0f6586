// OPT files as Options > Load Options reads them: the header line, then the
// options block (marking options, master key, title, mail settings).
// Variant bit 0: the open file is of the Extended format.

#include "exam/datloader.h"
#include "exam/options.h"
#include "exam/optionsblock.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnv& env = fuzzEnv();
  const FuzzInput input(data, size);
  InputWorkspace scope(input.mode & 1);
  ExamWorkspace& ws = scope.ws;

  env.prompter.files.push_back(env.writeFile("input.opt", input.bytes));
  OpenOPT(ws);
  return 0;
}
