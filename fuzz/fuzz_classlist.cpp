// Class-list files: GRV (plain or protected by an access PIN) and RCL.
// A protected file is offered the PIN 1234, then the request is cancelled.

#include "common/access.h"
#include "exam/classlist.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnv& env = fuzzEnv();
  env.reset();
  const QString path = env.writeFile("input.grv", data, size);
  static ClassList list;
  list.AccessPinToken.clear();
  int asked = 0;
  ReadClassListFile(path, list, ScrambleKey{}, [&asked]() -> std::optional<QString> {
    if (asked++ > 0) return std::nullopt;
    return QStringLiteral("1234");
  });
  return 0;
}
