/*
 * Tests ReadClassListFile, which fills a ClassList from a GRV grade file (plain, or scrambled and
 * PIN-protected) or from a comma-separated registrar list, and AuthorityFileCheck, which checks
 * the student numbers of loaded exam sheets against such a list. The helpers write files byte by
 * byte: plainGrv builds a plain GRV, and ProtectedGrv scrambles every line after the first with
 * Encrypt and hides the access codes in the column-header block. ReadClassListFile asks for a PIN
 * through a callback and stores the accepted scrambled PIN in AccessPinToken, so a second read of
 * the same file does not ask again. The check fixture writes sheet records into the workspace work
 * file and records prompts, file choices and progress through FakePorts.
 */
#include "exam/classlist.h"

#include <QFile>

#include "common/access.h"
#include "common/workspace.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

namespace {

// A failed open ends only this helper through ASSERT_TRUE; the calling test goes on and fails
// later on the missing content.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray lines(const QStringList& l) {
  // Every line, the last one included, ends in CR LF; Latin-1 makes each character a single byte.
  return (l.join("\r\n") + "\r\n").toLatin1();
}

// A record block: the number on the 3rd line and the address on the 7th.
QStringList record(const QString& id, const QString& email) {
  return {"begin student new7", "Surname", "Given", id, "x", "y", "z", email};
}

QStringList plainGrv(const std::vector<std::pair<QString, QString>>& students) {
  // A marker line, then a course line with "||" fields; the third line is no keyword, so the
  // reader has to skip it.
  QStringList l = {"GRV SYSTEM FILE 2.1", "ENGL 101||Fall"};
  l << "a line that is no keyword";
  for (const auto& [id, email] : students) l << record(id, email);
  // Without this "eof" line the file is not recognized, as one of the broken-file cases shows.
  l << "eof";
  return l;
}

// A protected file: every line after the first is scrambled, its first plain
// character a filler except in the column-header block, where the first
// lengthA + lengthB lines carry the two access codes.
struct ProtectedGrv {
  QString codeA, codeB;  // scrambled PINs
  // Written as text into the second line: "0" for B means there is no code B, and the first
  // protected test appends ".4 digits" to length B and the file still opens.
  QString lengthA, lengthB;
  std::vector<std::pair<QString, QString>> students;
  int blockLines = -1;  // lines of the column-header block before its end; -1 just the code lines
  bool endBlock = true;

  QByteArray bytes() const {
    // Scrambled with the default key, the same ScrambleKey{} the tests pass to the reader.
    auto s = [](const QString& plain) { return Encrypt("E", plain); };
    QStringList l = {"GRV SYSTEM FILE"};
    // Every scrambled line starts with '#', the filler that the reader drops.
    l << s("#CODE||Course||" + lengthA + "||" + lengthB);
    l << s("#preamble") << s("#begin colheaders");
    const QString codes = codeA + codeB;
    const int n = blockLines < 0 ? int(codes.size()) : blockLines;
    // Line k of the block starts with digit k of codeA followed by codeB; lines past the codes
    // start with '#'. Example: a 4-digit PIN scrambles to 16 digits and a 5-digit one to 20, which
    // gives 36 code lines.
    for (int k = 0; k < n; ++k) l << s((k < codes.size() ? codes.mid(k, 1) : QString("#")) + "heading");
    // Leaving out the end line makes the file unrecognized, as ColumnHeaderBlockLimits shows.
    if (endBlock) l << s("#end colheaders");
    for (const auto& [id, email] : students)
      for (const QString& r : record(id, email)) l << s("#" + r);
    l << s("#eof");
    return lines(l);
  }
};

TEST(ClassListFile, UnprotectedGrvKeepsTextsExactly) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/class.grv";
  writeFile(path, lines(plainGrv({{" 1234567 ", "a@x.org"}, {"222333444", " b@x.org "}})));
  ClassList list;
  // The token is set in advance to show that a plain file leaves it untouched and never asks.
  list.AccessPinToken = "keep";
  int asked = 0;
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{},
                              [&] {
                                ++asked;
                                return std::optional<QString>();
                              }),
            ClassListRead::Ok);
  EXPECT_EQ(asked, 0);
  // Entries count from index 1; ids and addresses of a GRV keep their blanks exactly.
  ASSERT_EQ(list.ClassListCount, 2);
  EXPECT_EQ(list.ClassListIds[1], " 1234567 ");
  EXPECT_EQ(list.ClassListEmails[1], "a@x.org");
  EXPECT_EQ(list.ClassListIds[2], "222333444");
  EXPECT_EQ(list.ClassListEmails[2], " b@x.org ");
  EXPECT_EQ(list.AccessPinToken, "keep");
}

TEST(ClassListFile, RegistrarList) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/class.rcl";
  // A registrar row has 14 comma fields: "09", "A", the student number in field 9 and the address
  // in field 14. Quotes and blanks around fields are stripped while inner blanks stay ("444 555
  // 6"), and the last row may lack CR LF.
  writeFile(path,
            "09,A,3,4,5,6,7,8,111222333,10,11,12,13,one@x.org\r\n"
            "  \"09\", \"A\",c,d,e,f,g,h,\"444 555 6\",j,k,l,m,\"two@x.org\"\r\n"
            "09,A,3,4,5,6,7,8,777888999  ,10,11,12,13,three@x.org");
  ClassList list;
  // An empty ask callback is enough, since none of these files is protected.
  ASSERT_EQ(ReadClassListFile(path, list, ScrambleKey{}, {}), ClassListRead::Ok);
  ASSERT_EQ(list.ClassListCount, 3);
  EXPECT_EQ(list.ClassListIds[1], "111222333");
  EXPECT_EQ(list.ClassListEmails[1], "one@x.org");
  EXPECT_EQ(list.ClassListIds[2], "444 555 6");
  EXPECT_EQ(list.ClassListEmails[2], "two@x.org");
  EXPECT_EQ(list.ClassListIds[3], "777888999");
  EXPECT_EQ(list.ClassListEmails[3], "three@x.org");
}

// Spreadsheets save their lists in UTF-8, often behind a byte-order mark:
// such a list is read as UTF-8; any other stays one byte a character.
TEST(ClassListFile, AListInUtf8IsReadAsUtf8AndOthersAsLatin1) {
  const QByteArray bom = "\xEF\xBB\xBF";
  const QByteArray juergenUtf8 = "j\xC3\xBCrgen@example.edu";
  const QString juergen = QString::fromUtf8(juergenUtf8);
  const QByteArray grv =
      "GRV SYSTEM FILE\r\nENGL||Fall\r\nbegin student new7\r\nS\r\nG\r\n111222333\r\n"
      "x\r\ny\r\nz\r\n";
  // Each case keeps the same .rcl name, so the content, not the extension, decides between GRV and
  // registrar format.
  const struct {
    const char* name;
    QByteArray bytes;
    QString email;
    bool utf8;
  } cases[] = {
      {"rcl in UTF-8", "09,A,3,4,5,6,7,8,111222333,10,11,12,13," + juergenUtf8 + "\r\n", juergen, true},
      {"rcl in UTF-8 behind a mark", bom + "09,A,3,4,5,6,7,8,111222333,10,11,12,13," + juergenUtf8 + "\r\n",
       juergen, true},
      {"rcl in ASCII behind a mark", bom + "09,A,3,4,5,6,7,8,111222333,10,11,12,13,s1@x.org\r\n", "s1@x.org",
       true},
      {"grv in UTF-8 behind a mark", bom + grv + juergenUtf8 + "\r\neof\r\n", juergen, true},
      {"grv in UTF-8", grv + juergenUtf8 + "\r\neof\r\n", juergen, true},
      // One byte that is no UTF-8 makes the whole list Latin-1.
      {"rcl in Latin-1", "09,A,3,4,5,6,7,8,111222333,10,11,12,13,j\xFCrgen@example.edu\r\n", juergen, false},
      {"rcl mixed",
       "09,A,3,4,5,6,7,8,111222333,10,11,12,13," + juergenUtf8 +
           "\r\n09,A,3,4,5,6,7,8,2,10,11,12,13,\xE9\r\n",
       QString::fromLatin1(juergenUtf8), false},
      {"grv in Latin-1", grv + "j\xFCrgen@example.edu\r\neof\r\n", juergen, false},
      {"grv in ASCII", grv + "s1@x.org\r\neof\r\n", "s1@x.org", false},
  };
  QTemporaryDir dir;
  // QFile's WriteOnly truncates, so each case starts from only its own bytes.
  for (const auto& c : cases) {
    const QString path = dir.path() + "/class.rcl";
    writeFile(path, c.bytes);
    ClassList list;
    ASSERT_EQ(ReadClassListFile(path, list, ScrambleKey{}, {}), ClassListRead::Ok) << c.name;
    ASSERT_GE(list.ClassListCount, 1) << c.name;
    EXPECT_EQ(list.ClassListIds[1], "111222333") << c.name;
    EXPECT_EQ(list.ClassListEmails[1].toStdString(), c.email.toStdString()) << c.name;
    // A pure ASCII list counts as UTF-8 only with a byte-order mark, as the two ASCII cases show.
    EXPECT_EQ(list.Utf8, c.utf8) << c.name;
  }
}

TEST(ClassListFile, BrokenFilesAreNotRecognized) {
  QTemporaryDir dir;
  QStringList tooMany = {"GRV SYSTEM FILE", "a||b"};
  // The loop writes kMaxClassListEntries + 1 records, one more than allowed.
  for (int i = 0; i <= kMaxClassListEntries; ++i) tooMany << record(QString::number(100000000 + i), "e");
  tooMany << "eof";
  QStringList insideRecord = plainGrv({{"111222333", "a@x"}});
  // Dropping the last four lines removes "eof" and the last three lines of the record, so the file
  // ends in the middle of it.
  insideRecord = insideRecord.mid(0, insideRecord.size() - 4);
  const std::pair<const char*, QByteArray> cases[] = {
      {"empty file", ""},
      {"grv without header", "GRV SYSTEM FILE\r\n"},
      {"grv empty header", lines({"GRV SYSTEM FILE", "", "eof"})},
      {"grv without eof", lines(plainGrv({{"111222333", "a@x"}}).mid(0, 11))},
      {"grv ends inside a record", lines(insideRecord)},
      {"protected lengths zero", lines({"GRV SYSTEM FILE", "a||b||0||0", "eof"})},
      {"rcl third record not 09",
       "09,A,3,4,5,6,7,8,1,10,11,12,13,a\r\n09,A,3,4,5,6,7,8,2,10,11,12,13,b\r\n"
       "08,A,3,4,5,6,7,8,3,10,11,12,13,c\r\n"},
      {"rcl field 2 not A", "09,B,3,4,5,6,7,8,1,10,11,12,13,a\r\n"},
      {"rcl ends inside a record", "09,A,3,4,5,6,7,8,1,10,11,12,13,a\r\n09,A,3,4,5\r\n"},
      {"lower-case grv word is read as rcl", lines({"grv system file", "a||b", "eof"})},
      {"more than 2500 students", lines(tooMany)},
  };
  // Every broken file gives NotRecognized rather than an empty list.
  for (const auto& [name, bytes] : cases) {
    const QString path = dir.path() + "/case.grv";
    writeFile(path, bytes);
    ClassList list;
    EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, {}), ClassListRead::NotRecognized) << name;
  }
}

TEST(ClassListFile, ProtectedFileAsksUntilAPinMatches) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/locked.grv";
  ProtectedGrv g;
  // The stored codes are scrambled PINs, so a typed PIN matches when its scrambled form equals
  // code A or code B.
  g.codeA = Encrypt("E", "2468");
  g.codeB = Encrypt("E", "13579");
  g.lengthA = QString::number(g.codeA.size());
  g.lengthB = QString::number(g.codeB.size()) + ".4 digits";
  g.students = {{"111222333", "a@x.org"}, {" 9876543 ", "b@x.org"}};
  writeFile(path, g.bytes());

  ClassList list;
  // Two wrong PINs come before the right one, so the reader must keep asking; asked ends at 3.
  QStringList typed = {"1111", "2222", "2468"};
  int asked = 0;
  // Answers the typed PINs in turn, then cancels.
  auto ask = [&]() -> std::optional<QString> {
    const int i = asked++;
    if (i >= typed.size()) return std::nullopt;
    return typed[i];
  };
  ASSERT_EQ(ReadClassListFile(path, list, ScrambleKey{}, ask), ClassListRead::Ok);
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(list.ClassListCount, 2);
  EXPECT_EQ(list.ClassListIds[2], " 9876543 ");
  EXPECT_EQ(list.ClassListEmails[1], "a@x.org");
  // The token is the scrambled matching PIN, equal to code A itself.
  EXPECT_EQ(list.AccessPinToken, g.codeA);

  // The token lives on: the same file opens without asking.
  asked = 0;
  // The kept token opens the file again without calling ask.
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, ask), ClassListRead::Ok);
  EXPECT_EQ(asked, 0);

  // Code B opens it as well.
  list.AccessPinToken.clear();
  typed = {"13579"};
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, ask), ClassListRead::Ok);

  // Wrong PINs, then Cancel: the last wrong PIN stays as the token.
  list.AccessPinToken.clear();
  typed = {"1", "2", "3"};
  asked = 0;
  // The three wrong PINs are used up and the fourth call cancels, so asked is 4 and the read is
  // Cancelled.
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, ask), ClassListRead::Cancelled);
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(list.AccessPinToken, Encrypt("E", "3"));
}

TEST(ClassListFile, ProtectedFileWithOnlyCodeA) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/a.grv";
  ProtectedGrv g;
  g.codeA = Encrypt("E", "55");
  // "8" is the length of the scrambled "55", which has two characters at four digits each.
  g.lengthA = "8";
  g.lengthB = "0";
  g.students = {{"111222333", "a@x.org"}};
  writeFile(path, g.bytes());
  ClassList list;
  int asked = 0;
  // An empty token never matches the empty code B.
  auto cancel = [&]() -> std::optional<QString> {
    ++asked;
    return std::nullopt;
  };
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, cancel), ClassListRead::Cancelled);
  EXPECT_EQ(asked, 1);
  // The right PIN opens the file after the cancelled attempt.
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, [] { return std::optional<QString>("55"); }),
            ClassListRead::Ok);
  EXPECT_EQ(list.ClassListCount, 1);
}

TEST(ClassListFile, ColumnHeaderBlockLimits) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/h.grv";
  ProtectedGrv g;
  g.codeA = Encrypt("E", "7");
  g.lengthA = "4";
  g.lengthB = "0";
  g.students = {{"111222333", "a@x.org"}};
  auto pin = [] { return std::optional<QString>("7"); };
  ClassList list;
  g.blockLines = 211;  // the end line is the 212th after "begin colheaders"
  writeFile(path, g.bytes());
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, pin), ClassListRead::Ok);
  // One more line pushes the end line past the limit, and the file is refused.
  g.blockLines = 212;
  writeFile(path, g.bytes());
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, pin), ClassListRead::NotRecognized);
  g.blockLines = -1;
  // With no end line the block never closes and the file is refused.
  g.endBlock = false;
  writeFile(path, g.bytes());
  EXPECT_EQ(ReadClassListFile(path, list, ScrambleKey{}, pin), ClassListRead::NotRecognized);
}

TEST(ClassListFile, UnreadableFileIsLocked) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/l.rcl";
  writeFile(path, "09,A,3,4,5,6,7,8,1,10,11,12,13,a\r\n");
  // Clearing every permission bit leaves the file unreadable, while the folder stays open for
  // traversal.
  QFile::setPermissions(path, QFileDevice::Permissions());
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ExeOther);
  // The read runs inside asUnprivileged; the lambda reports whether it returned Locked.
  EXPECT_TRUE(asUnprivileged([&] {
    ClassList list;
    return ReadClassListFile(path, list, ScrambleKey{}, {}) == ClassListRead::Locked;
  }));
}

// The check over loaded sheets.
class AuthorityCheckTest : public TempFolderTest {
 protected:
  // The workspace talks to the fakes, so the tests can inspect prompts, file choices and the
  // progress window.
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
  }
  void loadSheets(const QStringList& numbers) {
    // Sheets live in the work file as records numbered from 1; SheetOrder[j] points at record j +
    // 1.
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
    for (int j = 0; j < numbers.size(); ++j) {
      // The number is padded or cut to nine columns with its blanks kept, so "1234567" is stored
      // as "1234567" plus two blanks.
      const QString rec = numbers[j].leftJustified(9, ' ', true) + "|001:000* [0001]" + QString(180, 'A');
      ASSERT_TRUE(ws.workFile.writeRecord(j + 1, rec));
      ws.sheets.SheetOrder[size_t(j)] = j + 1;
    }
    ws.sheets.SheetCount = int(numbers.size());
  }
  QString classFile(const QStringList& ids) {
    std::vector<std::pair<QString, QString>> s;
    // Each address is the trimmed id plus "@x.org", which lets AllFound check that list order is
    // kept.
    for (const QString& id : ids) s.push_back({id, id.trimmed() + "@x.org"});
    const QString path = work + "/class.grv";
    writeFile(path, lines(plainGrv(s)));
    return path;
  }
  const QStringList& messages() const { return fake.prompter.messages; }

  FakePorts fake;
  ExamWorkspace ws;
  const QString opening = "When prompted, select an existing GRV or RCL file to validate against";
};

TEST_F(AuthorityCheckTest, NoSheets) {
  // With no sheets the check shows the opening prompt, then an empty-list notice, and fails.
  EXPECT_FALSE(AuthorityFileCheck(ws, false));
  ASSERT_EQ(messages().size(), 2);
  EXPECT_EQ(messages()[0], opening);
  EXPECT_TRUE(messages()[1].startsWith("Empty..Use File Menu"));
}

TEST_F(AuthorityCheckTest, DuplicatesStopBeforeTheFileDialog) {
  loadSheets({"111111111", "222222222", "111111111", "333333333"});
  // Duplicates end the check before any file dialog or progress window.
  EXPECT_FALSE(AuthorityFileCheck(ws, true));
  ASSERT_EQ(messages().size(), 2);
  EXPECT_EQ(messages()[1],
            "Duplicate Exam Sheet Student Numbers Found\r\nAuthority File Check Skipped\r\n"
            "Correct Duplicates and Perform Check Again\r\n111111111\r\n");
  EXPECT_FALSE(fake.prompter.transcript.join("\n").contains("FILE open"));
  EXPECT_FALSE(fake.progress.visible);
}

TEST_F(AuthorityCheckTest, DuplicateListIsCappedAtEighty) {
  // 82 equal numbers make more duplicates than the listing holds; it stops at 80 lines, then a
  // blank line and the capacity note.
  loadSheets(QStringList(82, "123456789"));
  EXPECT_FALSE(AuthorityFileCheck(ws, false));
  QString expected;
  for (int i = 0; i < 80; ++i) expected += "123456789\r\n";
  expected += "\r\n...exceeds validation capacity";
  EXPECT_TRUE(messages()[1].endsWith("Check Again\r\n" + expected));
}

TEST_F(AuthorityCheckTest, MissesSixToALine) {
  QStringList sheets, listed;
  // The sheets hold 100000001 to 100000009 and then 100000000, so seven are missing from the list
  // of three.
  for (int i = 1; i <= 10; ++i) sheets << QString("10000000%1").arg(i % 10);
  listed << "100000001"
         << "100000002"
         << "100000003";
  loadSheets(sheets);
  const QString path = classFile(listed);
  fake.prompter.file(path);
  EXPECT_FALSE(AuthorityFileCheck(ws, true));
  ASSERT_EQ(messages().size(), 2);
  // Misses follow sheet order, each followed by two blanks, with a line break after every sixth.
  EXPECT_EQ(messages()[1], "Exam Sheet Student Numbers which do not validate with " + path +
                               "\r\n\r\n100000004  100000005  100000006  100000007  100000008  100000009  "
                               "\r\n100000000  ");
  // The list that was read stays in the workspace after the check.
  EXPECT_EQ(ws.classList.ClassListCount, 3);
  EXPECT_FALSE(fake.progress.visible);
  // The caption stays set after the progress window is hidden.
  EXPECT_EQ(fake.progress.caption, "Validating against " + path);
}

TEST_F(AuthorityCheckTest, AllFound) {
  loadSheets({"111222333", " 1234567 "});
  const QString path = classFile({" 1234567 ", "999", "111222333"});
  fake.prompter.file(path);
  // With the second argument true, success is silent; the misses in MissesSixToALine were still
  // reported with it true.
  EXPECT_TRUE(AuthorityFileCheck(ws, true));
  EXPECT_EQ(messages(), QStringList{opening});  // quiet: nothing besides the opening prompt
  // Entry 3 is the third id in the file, so the list keeps its file order.
  EXPECT_EQ(ws.classList.ClassListEmails[3], "111222333@x.org");

  fake.prompter.file(path);
  EXPECT_TRUE(AuthorityFileCheck(ws, false));
  EXPECT_EQ(messages().last(), "All Exam Sheet Student Numbers Validate with " + path);
}

TEST_F(AuthorityCheckTest, BlanksCountInNumbers) {
  loadSheets({"1234567"});  // held as "1234567  "
  fake.prompter.file(classFile({" 1234567 "}));
  // A stored "1234567" with two trailing blanks does not equal " 1234567 ", so blanks count and
  // the number is listed as missing.
  EXPECT_FALSE(AuthorityFileCheck(ws, true));
  EXPECT_TRUE(messages().last().endsWith("\r\n\r\n1234567    "));
}

TEST_F(AuthorityCheckTest, FileTroubles) {
  loadSheets({"111222333"});
  // Cancelled dialog: quietly nothing.
  fake.prompter.fileCancel();
  // A cancelled file dialog ends the check with no message besides the opening one.
  EXPECT_FALSE(AuthorityFileCheck(ws, false));
  EXPECT_EQ(messages(), QStringList{opening});

  writeFile(work + "/bad.rcl", "hello\r\n");
  fake.prompter.file(work + "/bad.rcl");
  EXPECT_FALSE(AuthorityFileCheck(ws, false));
  EXPECT_EQ(messages().last(),
            "Validation File Not Recognized?\r\nUse GRV or Registrar Class List to validate against");

  ProtectedGrv g;
  g.codeA = Encrypt("E", "1");
  g.lengthA = "4";
  g.lengthB = "0";
  g.students = {{"111222333", "a@x.org"}};
  writeFile(work + "/p.grv", g.bytes());
  QStringList requests;
  // The hook answers the wrong PIN "9" twice, then cancels on the third request.
  ws.hooks.ShowForm8 = [&](const AccessRequest& r) -> std::optional<AccessAnswer> {
    requests << r.Message;
    if (requests.size() < 3) return AccessAnswer{"", "9"};
    return std::nullopt;
  };
  fake.prompter.file(work + "/p.grv");
  EXPECT_FALSE(AuthorityFileCheck(ws, false));
  // Cancelling the PIN prompt ends the check with this message, and the scrambled last wrong PIN
  // stays as the token.
  EXPECT_EQ(messages().last(), "Unable to Complete Validation");
  EXPECT_EQ(requests, QStringList(3, "Enter Access PIN"));
  EXPECT_EQ(ws.classList.AccessPinToken, Encrypt("E", "9"));

  // The right PIN replaces the old token, and the quiet check passes.
  ws.hooks.ShowForm8 = [](const AccessRequest&) { return AccessAnswer{"", "1"}; };
  fake.prompter.file(work + "/p.grv");
  EXPECT_TRUE(AuthorityFileCheck(ws, true));
  EXPECT_EQ(ws.classList.AccessPinToken, Encrypt("E", "1"));
}

}  // namespace
