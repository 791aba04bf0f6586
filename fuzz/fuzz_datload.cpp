// DAT files as the user opens or inserts them: sheet lines, the master key,
// the reject file, a trailing options block and the bare-line-feed repair.
// Variant bit 0: insert the input into an open two-sheet file instead of
// opening it; bit 1: refuse the line-feed repair.

#include "exam/datloader.h"
#include "fuzzsupport.h"

namespace {
const QByteArray kOpenFile =
    "999999999|000:000* [0000]ABCDEABCDE\r\n"
    "100000001|001:000* [0001]ABCDEABCDE\r\n"
    "100000002|001:000* [0002]ABCDEAAAAA\r\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnv& env = fuzzEnv();
  InputWorkspace scope;
  ExamWorkspace& ws = scope.ws;
  const FuzzInput input(data, size);
  env.prompter.yes = !(input.mode & 2);

  if (input.mode & 1) {
    ws.common.DatPath = env.writeFile("open.dat", kOpenFile);
    LoadDAT(ws, false);
    ws.common.InsertDatPath = env.writeFile("input.dat", input.bytes);
    LoadDAT(ws, true);
  } else {
    ws.common.DatPath = env.writeFile("input.dat", input.bytes);
    LoadDAT(ws, false);
  }
  return 0;
}
