#pragma once
// The class list: the student numbers and e-mail addresses of a class, read
// from the marks system's GRV file (possibly protected by an access PIN) or a
// registrar's RCL file, and the check of the loaded sheets' student numbers
// against it. Student numbers are compared exactly: case, blanks and all.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct ExamWorkspace;

constexpr int kMaxClassListEntries = 2500;

struct ClassList {
  // Elements 1..ClassListCount are in use (element 0 never is), in file order,
  // exactly as read.
  std::vector<QString> ClassListIds = std::vector<QString>(kMaxClassListEntries + 1);
  std::vector<QString> ClassListEmails = std::vector<QString>(kMaxClassListEntries + 1);
  int ClassListCount = 0;
  // The file was UTF-8 (texts beyond ASCII, no byte that is not UTF-8): the
  // course-web file gives its user names back in UTF-8, as the list held them.
  bool Utf8 = false;
  // The access PIN last typed, scrambled as the protected files hold their
  // codes. Lives for the program run (a file closing leaves it alone), so a
  // file whose code matches opens without asking again.
  QString AccessPinToken;

  void clear();  // empties the entries; the token stays
};

// How reading a class-list file ended.
enum class ClassListRead {
  Ok,
  NotRecognized,  // not a GRV or RCL file, a broken one, or more than 2500 students
  Locked,         // the file could not be opened or read for want of permission
  Cancelled,      // the access-PIN request was cancelled
};

// Asks for the access PIN of a protected file: the typed digits, or nullopt
// when the user cancelled.
using AccessPinAsker = std::function<std::optional<QString>()>;

// Reads the class-list file `path` into `list` (emptied first; entries read
// before a failure stay). A file that is UTF-8 throughout, with characters
// beyond ASCII, is read as UTF-8, any other one byte a character; a leading
// byte-order mark is passed over. A protected GRV file opens when `list.AccessPinToken`
// matches one of its access codes; otherwise `askPin` is asked again and again
// until a typed PIN matches or the request is cancelled, each typed PIN
// replacing the token. Settings of the line scramble come from `scramble`
// (see access.h); nothing is shown to the user.
struct ScrambleKey;
ClassListRead ReadClassListFile(const QString& path, ClassList& list, const ScrambleKey& scramble,
                                const AccessPinAsker& askPin);

// Checks every loaded sheet's student number: no duplicates among the sheets,
// then every number in a class-list file that the user picks. True when both
// hold. With quiet set the success message is left out; every other outcome
// is reported. Fills ws.classList.
bool AuthorityFileCheck(ExamWorkspace& ws, bool quiet);

// The user name a class-list address gives the course web system: its text
// before the first "@"; empty when it has no "@" or begins with one.
QString UserNameOfAddress(const QString& email);
// A user name that a spreadsheet would take for a formula (by the rule of
// the sheet CSV files: "+1" and "-5" are numbers, "+x" is not), or that holds
// a double quote (it would end the cell: the course-web file escapes
// nothing) or a control character. No real user id looks like that; such a
// name is refused, never altered.
bool IsBadUserName(const QString& name);

// Edit > "Validate Student Numbers ...".
void ValidateSNClick(ExamWorkspace& ws);
