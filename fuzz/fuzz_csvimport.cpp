// A CSV file through the whole import as File > Import CSV File runs it:
// the header check, the conversion of every row into a temporary DAT file,
// and the load of that file. The dialog is answered OK as soon as it shows.
// Variant bit 0: the Extended format.

#include "exam/datloader.h"
#include "exam/options.h"
#include "fuzzsupport.h"
#include "reports/csvimport.h"

namespace {
// The class list a user-id import is pointed at.
const QByteArray kClassList =
    "09,A,CHEM,101,F,2024,x,Smith,123456789,x,x,x,x,jsmith@uni.edu\r\n"
    "\"09\",\"A\",CHEM,101,F,2024,x,Jones,\"222333444\",x,x,x,x,\"mary@uni.edu\"\r\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnv& env = fuzzEnv();
  const FuzzInput input(data, size);
  InputWorkspace scope(input.mode & 1);
  ExamWorkspace& ws = scope.ws;

  ws.hooks.ShowForm6 = [&ws](std::function<void()> closed) {
    {
      CsvImportForm form(ws);
      if (form.Load()) form.Command1Click(0);
    }
    closed();
  };
  env.prompter.files.push_back(env.writeFile("input.csv", input.bytes));
  env.prompter.files.push_back(env.writeFile("class.rcl", kClassList));
  CSVimportRequest(ws);
  return 0;
}
