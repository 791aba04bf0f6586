#include "exam/datfiles.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "common/messages.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/optiongrid.h"
#include "exam/optionsblock.h"
#include "exam/optionsmenu.h"
#include "exam/optiontables.h"
#include "exam/sheetrecord.h"
#include "support/fakes.h"
#include "support/sheettext.h"
#include "support/tempfolder.h"

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QStringList linesOf(const QString& path) {
  QString text = QString::fromLatin1(readFile(path));
  if (text.endsWith("\r\n")) text.chop(2);
  return text.split("\r\n");
}

// Counts the read-only opens of one file in a folder, as the kernel reports
// their closing (a writer's own open of the target is not a read).
class ReadCounter {
 public:
  ReadCounter(const QString& folder, const QString& name)
      : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(name.toUtf8()) {
    if (m_fd >= 0)
      m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CLOSE_NOWRITE);
  }
  ~ReadCounter() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool ok() const { return m_fd >= 0 && m_watch >= 0; }
  // The reads (opens closed again) since the last call.
  int take() {
    int opens = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) return opens;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((e->mask & IN_CLOSE_NOWRITE) && e->len > 0 && m_name == e->name) ++opens;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  int m_fd;
  int m_watch = -1;
  QByteArray m_name;
};

class DatFilesTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    wire(ws, fake);
  }
  // A window's workspace on the fakes `f`.
  void wire(ExamWorkspace& w, FakePorts& f) {
    w.ports = f.ports();
    // The sheet list's selection handler as the window has it: write back,
    // fetch the chosen sheet.
    w.hooks.Combo1Click = [&w] {
      const int k = w.sheets.Combo1[0].index;
      if (k < 0) return;
      UnLoadSheet(w);
      w.current.CurrentRecordNo = w.sheets.SheetOrder[size_t(k)];
      w.workFile.readRecord(w.current.CurrentRecordNo, w.current.CurrentRecord);
    };
    w.hooks.UpdateMenu = [this](const QString& path, const QString& kind) { recent << kind + ":" + path; };
    w.hooks.views = [&w](int i) { w.main.view = i; };
    initOptionsMenus(w);
    RebuildBlankSheetTemplate(w);
    OPTreset(w);
    w.common.DatModified = false;
  }

  // Opens a copy of the small fixture (five sheets, key of ten questions).
  QString openSmall(const QString& name = "small.dat") {
    const QString path = work + "/" + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(VT_FIXTURES "/dat_small.dat", path));
    fake.prompter.file(path);
    OpenDAT(ws);
    EXPECT_EQ(ws.sheets.SheetCount, 5);
    return path;
  }
  QString student(int position) { return ws.sheets.Combo1[0].items.value(position); }
  QString recordAt(int position) { return ws.workFile.readRecord(ws.sheets.SheetOrder[size_t(position)]); }
  QString lastMessage() {
    return fake.prompter.messages.isEmpty() ? QString() : fake.prompter.messages.last();
  }

  FakePorts fake;
  ExamWorkspace ws;
  QStringList recent;
};

TEST_F(DatFilesTest, FileLostWarningAsksWithStyle35) {
  fake.prompter.answer(vbNo);
  EXPECT_EQ(FileLostWarning(ws, "DAT"), vbNo);
  EXPECT_EQ(ws.common.MsgStyle, 35);
  EXPECT_EQ(fake.prompter.transcript.value(0),
            "MSGBOX style=35 title=\"DAT File Modifications Will be Lost\" text=\"Save First ?\" -> 7");
}

TEST_F(DatFilesTest, OpenFollowsTheFileAndEntersItInTheRecentList) {
  QDir(work).mkdir("exams");
  const QString path = work + "/exams/small.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/dat_small.dat", path));
  ws.main.view = 1;
  fake.prompter.file(path);
  OpenDAT(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 5);
  EXPECT_EQ(ws.common.DatPath, path);
  EXPECT_EQ(ws.main.view, 0);
  EXPECT_EQ(currentFolder(), work + "/exams");
  // The next dialog starts there, but the process never enters the folder:
  // a medium it lies on can be ejected.
  EXPECT_EQ(CurrentDirectory(), work + "/exams/");
  EXPECT_NE(QFileInfo("/proc/self/cwd").symLinkTarget(), work + "/exams");
  EXPECT_EQ(recent, QStringList({"DAT:" + path}));
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_TRUE(fake.prompter.transcript.value(0).startsWith(
      "FILE open title=\"\" filter=\"(*.dat)|*.dat|(*.*)|*.*\""));

  // A cancelled dialog leaves the open file alone.
  fake.prompter.fileCancel();
  OpenDAT(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 5);
  EXPECT_EQ(recent.size(), 1);
}

TEST_F(DatFilesTest, SavedFileOpensAgainWithEveryOptionFlagAndSheet) {
  openSmall();
  fake.prompter.input("Quiz 4");
  ExamTitle_Click(ws);
  fake.prompter.input("4");
  MarkingMethod_Click(ws, 3);
  fake.prompter.input("1");
  fake.prompter.input("2");
  SectionCodes_Click(ws, 2);
  ws.options.BonusQuestions = 2;
  ws.options.BonusMarks[2] = "bonus";
  ws.sheets.FlagsInUse = true;
  ws.sheets.SheetFlags[1] = 1;
  ws.sheets.SheetFlags[4] = 1;
  QStringList before;
  for (int p = 0; p < 5; ++p) before << recordAt(p);
  const QString key = ws.keys.AnswerKeys[1];

  const QString saved = work + "/saved.dat";
  fake.prompter.file(saved);
  SaveDATfile(ws, 2);
  ASSERT_FALSE(ws.common.SaveCancelled);
  EXPECT_FALSE(ws.common.DatModified);
  EXPECT_EQ(ws.common.DatPath, saved);
  EXPECT_EQ(recent.last(), "DAT:" + saved);

  const QStringList lines = linesOf(saved);
  ASSERT_EQ(lines.size(), 5 + 5436);
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(lines[p].size(), 205);
    EXPECT_EQ(lines[p][18], (p == 1 || p == 4) ? QChar('1') : QChar(' ')) << p;
  }
  EXPECT_EQ(lines[5], "Vantorima Options Standard Flags");

  FakePorts fake2;
  ExamWorkspace back;
  back.ports = fake2.ports();
  initOptionsMenus(back);
  fake2.prompter.file(saved);
  OpenDAT(back);
  ASSERT_EQ(back.sheets.SheetCount, 5);
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(back.workFile.readRecord(back.sheets.SheetOrder[size_t(p)]), before[p]) << p;
    EXPECT_EQ(back.sheets.SheetFlags[size_t(p)], (p == 1 || p == 4) ? 1 : 0) << p;
  }
  EXPECT_TRUE(back.sheets.FlagsInUse);
  EXPECT_EQ(back.keys.AnswerKeys[1], key);
  EXPECT_EQ(back.options.QuestionCount, 10);
  EXPECT_EQ(back.options.ExamTitleText, "Quiz 4");
  EXPECT_EQ(back.options.MarkingMethod, 3);
  EXPECT_FLOAT_EQ(back.options.Method3Choices, 4.0f);
  EXPECT_EQ(back.options.SectionCodes, 2);
  EXPECT_EQ(back.options.SectionCodeMax, 2);
  EXPECT_EQ(back.options.BonusMarks[2], "bonus");
  EXPECT_FALSE(back.common.DatModified);
}

TEST_F(DatFilesTest, SaveWithoutFlagsInUseBlanksTheFlagColumn) {
  const QString path = openSmall();
  ws.sheets.SheetFlags[0] = 1;  // shown on screen, but flags do not travel
  ws.common.DatModified = true;
  SaveDATfile(ws, 1);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
  EXPECT_FALSE(ws.common.DatModified);
  const QStringList lines = linesOf(path);
  for (int p = 0; p < 5; ++p) EXPECT_EQ(lines[p][18], QChar(' '));
  EXPECT_EQ(lines[5], "Vantorima Options Standard");
  // A save under the same name asks for nothing and enters nothing.
  EXPECT_EQ(recent.size(), 1);
  EXPECT_EQ(fake.prompter.transcript.filter("FILE save").size(), 0);
}

TEST_F(DatFilesTest, FlaggedOnlySaveWritesAnotherFileAndKeepsTheWorkspaceState) {
  const QString path = openSmall();
  ws.common.DatModified = true;
  SaveDATfile(ws, 3);
  EXPECT_EQ(lastMessage(), "Empty Set of Flagged Students to Save?");
  EXPECT_TRUE(fake.prompter.allAnswersUsed());

  ws.sheets.SheetFlags[0] = ws.sheets.SheetFlags[2] = ws.sheets.SheetFlags[3] = 1;
  const QString flagged = work + "/flagged.dat";
  fake.prompter.file(flagged);
  SaveDATfile(ws, 3);
  EXPECT_EQ(lastMessage(), "3 Flagged Students Written to:\r\n" + flagged);
  const QStringList lines = linesOf(flagged);
  EXPECT_EQ(lines.size(), 3 + 5436);
  EXPECT_TRUE(lines[0].startsWith("100000001"));
  EXPECT_TRUE(lines[1].startsWith("100000003"));
  EXPECT_TRUE(lines[2].startsWith("100000004"));
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(ws.common.DatPath, path);
  EXPECT_EQ(recent.size(), 1);
  // The progress follows every position, written or skipped.
  EXPECT_EQ(fake.progress.max, 5);
  EXPECT_EQ(fake.progress.value, 4);
}

// Records the file name each dialog starts with.
class NamingPrompter : public ScriptedPrompter {
 public:
  std::optional<QString> openFile(const FileDialogRequest& req) override {
    names << "open " + req.initialName;
    return ScriptedPrompter::openFile(req);
  }
  std::optional<QString> saveFile(const FileDialogRequest& req) override {
    names << "save " + req.initialName;
    return ScriptedPrompter::saveFile(req);
  }
  QStringList names;
};

TEST_F(DatFilesTest, DialogsStartWithTheDatPattern) {
  openSmall();
  NamingPrompter p;
  ws.ports.prompter = &p;
  p.fileCancel();
  SaveDATfile(ws, 2);
  p.fileCancel();
  AddFileSheets(ws);
  p.fileCancel();
  OpenDAT(ws);
  EXPECT_EQ(p.names, QStringList({"save *.dat", "open *.dat", "open *.dat"}));
}

TEST_F(DatFilesTest, NewFileAsksForANameAndCancelRaisesSaveCancelled) {
  fake.prompter.input("10");
  NewDAT(ws);
  ASSERT_EQ(ws.sheets.SheetCount, 1);
  fake.prompter.fileCancel();
  SaveDATfile(ws, 1);
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(ws.common.DatPath, "NewDAT");

  const QString named = work + "/named.dat";
  fake.prompter.file(named);
  SaveDATfile(ws, 1);
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_EQ(ws.common.DatPath, named);
  EXPECT_TRUE(linesOf(named).value(0).startsWith("BL?000001|   :   * [0001]"));
}

TEST_F(DatFilesTest, FailedSavesKeepTheOldFileAndTheWorkspaceState) {
  const QString path = openSmall();
  const QByteArray original = readFile(path);
  ws.common.DatModified = true;

  // A target in a folder that does not exist.
  fake.prompter.file(work + "/missing/x.dat");
  SaveDATfile(ws, 2);
  EXPECT_EQ(lastMessage(),
            "Unexpected Save Error\r\n...Possible locked file, corrupted or incomplete\r\n\r\nFile: " + work +
                "/missing/x.dat\r\nFolder: " + work + "/missing\r\nNo such file or directory");
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(ws.common.DatPath, path);
  EXPECT_EQ(recent.size(), 1);

  // A failure half-way (a sheet's record cannot be read) leaves the file
  // on disk exactly as it was.
  ws.sheets.SheetOrder[3] = 999;
  SaveDATfile(ws, 1);
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(readFile(path), original);
  EXPECT_FALSE(fake.progress.visible);
  EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList({"small.dat"}));
}

// Two windows on one file: the later save asks before it replaces the
// other's; No keeps both by saving under another name.
TEST_F(DatFilesTest, SaveAsksBeforeReplacingAFileChangedSinceItWasRead) {
  const QString path = openSmall();
  FakePorts otherFake;
  ExamWorkspace other;
  wire(other, otherFake);
  otherFake.prompter.file(path);
  OpenDAT(other);
  ASSERT_EQ(other.sheets.SheetCount, 5);
  otherFake.prompter.messages.clear();  // the load's summary

  // The other window deletes a sheet and saves; this one has not seen it.
  DeleteSheet(other);
  SaveDATfile(other, 1);
  ASSERT_FALSE(other.common.SaveCancelled);
  EXPECT_TRUE(otherFake.prompter.messages.isEmpty());  // its own file, unchanged since it read it
  const QByteArray theirs = readFile(path);
  ASSERT_EQ(linesOf(path).size(), 4 + 5436);

  const QString question = path +
                           "\r\nwas changed by another window or user since it was opened or saved here."
                           "\r\n\r\nReplace it?  (No: save under another name)";
  ws.common.DatModified = true;
  fake.prompter.answer(vbCancel);
  SaveDATfile(ws, 1);
  EXPECT_EQ(lastMessage(), question);
  EXPECT_EQ(fake.prompter.transcript.last(),
            "MSGBOX style=51 title=\"DAT File Changed\" text=\"" + transcriptEscape(question) + "\" -> 2");
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_EQ(readFile(path), theirs);

  // No: both are kept, this window's under the name chosen.
  const QString mine = work + "/mine.dat";
  fake.prompter.answer(vbNo);
  fake.prompter.file(mine);
  SaveDATfile(ws, 1);
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_EQ(readFile(path), theirs);
  EXPECT_EQ(linesOf(mine).size(), 5 + 5436);
  EXPECT_EQ(ws.common.DatPath, mine);
  EXPECT_FALSE(ws.common.DatModified);

  // Yes replaces the changed file; a save onto a file as this window left it asks nothing.
  writeFile(mine, "changed in place\r\n");
  ws.common.DatModified = true;
  fake.prompter.messages.clear();
  fake.prompter.answer(vbYes);
  SaveDATfile(ws, 1);
  EXPECT_EQ(fake.prompter.messages.size(), 1);
  EXPECT_EQ(linesOf(mine).size(), 5 + 5436);
  SaveDATfile(ws, 1);
  EXPECT_EQ(fake.prompter.messages.size(), 1);
  EXPECT_FALSE(ws.common.SaveCancelled);

  // The other window's next save finds this window's file and asks in turn.
  otherFake.prompter.answer(vbYes);
  QFile::remove(path);
  ASSERT_TRUE(QFile::copy(mine, path));
  SaveDATfile(other, 1);
  EXPECT_EQ(otherFake.prompter.messages.size(), 1);
  EXPECT_EQ(linesOf(path).size(), 4 + 5436);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
  EXPECT_TRUE(otherFake.prompter.allAnswersUsed());
}

// Whether the file changed is a question of its bytes: a change that keeps
// the size and puts the old modification time back (or falls within a FAT
// stamp's two seconds) asks, a file only touched does not.
TEST_F(DatFilesTest, ChangedMeansOtherBytesWhateverTheTimesSay) {
  const QString path = openSmall();
  const QByteArray loaded = readFile(path);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};

  // One byte changed in place, the time put back.
  QByteArray changed = loaded;
  changed[2] = changed[2] == '9' ? '8' : '9';
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(changed), changed.size());
  }
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  ws.common.DatModified = true;
  fake.prompter.messages.clear();
  fake.prompter.answer(vbCancel);
  SaveDATfile(ws, 1);
  ASSERT_EQ(fake.prompter.messages.size(), 1);
  EXPECT_TRUE(fake.prompter.messages.first().contains("was changed by another window or user"));
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_EQ(readFile(path), changed);

  // The same bytes again, then touched: nothing to ask.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(loaded), loaded.size());
  }
  const struct timespec later[2] = {{st.st_atim.tv_sec + 60, 0}, {st.st_mtim.tv_sec + 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
  fake.prompter.messages.clear();
  SaveDATfile(ws, 1);
  EXPECT_TRUE(fake.prompter.messages.isEmpty()) << fake.prompter.messages.join("|").toStdString();
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_FALSE(ws.common.DatModified);

  // The stamp follows this window's own save: a second save asks nothing.
  ws.common.DatModified = true;
  SaveDATfile(ws, 1);
  EXPECT_TRUE(fake.prompter.messages.isEmpty());
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

// The load stamps the bytes it reads and the save the bytes it writes: the
// DAT file is opened once to load it and once to check it before a save,
// never to read it back. A change by another writer still asks.
TEST_F(DatFilesTest, TheFileIsReadOnceToLoadAndOnceToCheckASave) {
  const QString path = work + "/small.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/dat_small.dat", path));
  ReadCounter opens(work, "small.dat");
  ASSERT_TRUE(opens.ok());
  fake.prompter.file(path);
  OpenDAT(ws);
  ASSERT_EQ(ws.sheets.SheetCount, 5);
  EXPECT_EQ(opens.take(), 1);
  fake.prompter.messages.clear();

  for (int save = 0; save < 2; ++save) {
    ws.common.DatModified = true;
    SaveDATfile(ws, 1);
    EXPECT_FALSE(ws.common.SaveCancelled);
    EXPECT_EQ(opens.take(), 1) << save;
  }
  EXPECT_TRUE(fake.prompter.messages.isEmpty());

  // Another writer after this window's save: the next save asks.
  QByteArray theirs = readFile(path);
  theirs[0] = theirs[0] == '1' ? '2' : '1';
  writeFile(path, theirs);
  ws.common.DatModified = true;
  fake.prompter.answer(vbCancel);
  SaveDATfile(ws, 1);
  ASSERT_EQ(fake.prompter.messages.size(), 1);
  EXPECT_TRUE(fake.prompter.messages.first().contains("was changed by another window or user"));
  EXPECT_EQ(readFile(path), theirs);
}

// The weights that mark the open file are the ones its saved block brings
// back: a table confirmed for fewer questions than the block holds, then a
// larger count, grades the sheet as the reopened file does.
TEST_F(DatFilesTest, WeightsInForceAreTheOnesTheSavedFileMarksWith) {
  {
    FakePorts f;
    ExamWorkspace w;
    wire(w, f);
    w.keys.AnswerKeys[1] = sheettext::masterKey(SheetFormat::Standard, "AAA");
    w.options.QuestionCount = 1;
    w.options.CustomWeightValues[1] = 1;  // stored, not in force: equal weights are
    w.options.CustomWeightValues[2] = 3;
    w.options.CustomWeightValues[3] = 3;
    QBuffer block;
    block.open(QIODevice::WriteOnly);
    ASSERT_TRUE(UnloadOPT(w, block));
    writeFile(work + "/w.dat", sheettext::standardSheet("AAB").toLatin1() + "\r\n" + block.data());
  }
  fake.prompter.file(work + "/w.dat");
  OpenDAT(ws);
  ASSERT_EQ(ws.sheets.SheetCount, 1);
  const QString sheet = ws.workFile.readRecord(ws.sheets.SheetOrder[0]);
  const auto grade = [&] {
    MarkSheet(ws, sheet, false);
    return std::pair(ws.score.RawScore, ws.score.GradePercent);
  };

  Weights2_Click(ws);
  setVScroll1Value(ws, 1);
  Grid1_Click(ws, 1, 1);
  Text1_Change(ws, "2");
  Command3_Click(ws);
  ASSERT_FALSE(ws.grid.Frame3.visible);
  SetMapQuestions(ws, "3");
  const auto open = grade();
  EXPECT_FLOAT_EQ(open.first, 5.0f);  // 2 + 3, the third question wrong
  EXPECT_FLOAT_EQ(open.second, 62.5f);

  fake.prompter.file(work + "/saved.dat");
  SaveDATfile(ws, 2);
  ASSERT_FALSE(ws.common.SaveCancelled);
  fake.prompter.file(work + "/saved.dat");
  OpenDAT(ws);
  ASSERT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_EQ(grade(), open);
}

TEST_F(DatFilesTest, SaveFirstRule) {
  const QString path = openSmall();
  ws.common.DatModified = true;

  // Cancel keeps the open file.
  fake.prompter.answer(vbCancel);
  MultChoiceType(ws, 1);
  EXPECT_TRUE(ws.options.standard());
  EXPECT_EQ(ws.sheets.SheetCount, 5);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.menus.checked("MultChoiceType_0"));

  // Yes saves first, under the same name.
  ws.sheets.SheetFlags[0] = 1;
  fake.prompter.answer(vbYes);
  fake.prompter.input("12");  // New asks for the number of questions
  NewDAT(ws);
  EXPECT_EQ(linesOf(path).size(), 5 + 5436);
  EXPECT_EQ(ws.common.DatPath, "NewDAT");
  EXPECT_EQ(ws.sheets.SheetCount, 1);

  // Yes, then a cancelled save dialog: nothing happens.
  ASSERT_TRUE(ws.common.DatModified);
  fake.prompter.answer(vbYes);
  fake.prompter.fileCancel();
  OpenDAT(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_EQ(ws.common.DatPath, "NewDAT");
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

TEST_F(DatFilesTest, FormatSwitchEmptiesTheWorkspaceAndSaveThenAsksForAName) {
  const QString path = openSmall();
  const QByteArray original = readFile(path);
  MultChoiceType(ws, 0);  // the format in force: nothing asked, nothing changed
  EXPECT_EQ(ws.sheets.SheetCount, 5);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());

  MultChoiceType(ws, 1);
  EXPECT_FALSE(ws.options.standard());
  EXPECT_TRUE(ws.menus.checked("MultChoiceType_1"));
  EXPECT_FALSE(ws.menus.checked("MultChoiceType_0"));
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
  EXPECT_EQ(ws.current.BlankSheetTemplate.size(), 925);
  EXPECT_EQ(ws.common.DatPath, path);

  // Save DAT must not write the empty list over the file that was open.
  fake.prompter.fileCancel();
  SaveDATfile(ws, 1);
  EXPECT_TRUE(ws.common.SaveCancelled);
  EXPECT_EQ(readFile(path), original);
  EXPECT_EQ(fake.prompter.transcript.last().left(9), "FILE save");
}

TEST_F(DatFilesTest, NewFileStartsWithOneBlankSheetInTheFirstFreeWorkFile) {
  writeFile(temp + "/vantx001.tmp", "taken");
  fake.prompter.input("20");
  NewDAT(ws);
  EXPECT_EQ(ws.current.WorkFilePath, temp + "/vantx002.tmp");
  EXPECT_EQ(ws.options.QuestionCount, 20);
  ASSERT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_EQ(student(0), "BL?000001");
  EXPECT_EQ(ws.sheets.Combo1[1].items.value(0), "0001");
  EXPECT_EQ(ws.sheets.Combo1[0].index, 0);
  EXPECT_EQ(ws.current.CurrentRecord.left(25), "BL?000001|   :   * [0001]");
  EXPECT_EQ(recent, QStringList({"DAT:NewDAT"}));
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_FALSE(ws.common.SaveCancelled);
}

TEST_F(DatFilesTest, CancelAtTheQuestionCountKeepsTheOpenFile) {
  const QString path = openSmall();
  const QString work = ws.current.WorkFilePath;
  const QString record = ws.current.CurrentRecord;
  fake.prompter.inputCancel();
  NewDAT(ws);
  EXPECT_EQ(ws.common.DatPath, path);
  EXPECT_EQ(ws.current.WorkFilePath, work);
  EXPECT_TRUE(QFile::exists(work));
  EXPECT_EQ(ws.sheets.SheetCount, 5);
  EXPECT_EQ(ws.current.CurrentRecord, record);
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

TEST_F(DatFilesTest, NewFileAfterAllFiftyNumbersTakesARandomName) {
  for (int n = 1; n <= 50; ++n) writeFile(temp + QString("/vantx%1.tmp").arg(n, 3, 10, QChar('0')), "");
  fake.prompter.input("20");
  NewDAT(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_TRUE(ws.workFile.isOpen());
  const QString name = QFileInfo(ws.current.WorkFilePath).fileName();
  EXPECT_TRUE(name.startsWith("vantx") && name.endsWith(".tmp") && name.size() == 19) << name.toStdString();
  EXPECT_EQ(QFileInfo(ws.current.WorkFilePath).absolutePath(), temp);
}

TEST_F(DatFilesTest, NewFileWithoutAWorkFile) {
  qputenv("TEMP", "/proc");  // a folder where no file can be made
  fake.prompter.input("20");
  NewDAT(ws);
  qputenv("TEMP", temp.toLocal8Bit());
  EXPECT_EQ(lastMessage(), "DAT Work File Failure");
  EXPECT_TRUE(ws.current.WorkFilePath.isEmpty());
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  AddSheet(ws);
  EXPECT_EQ(lastMessage(), "DAT file must be Open for this function");
  DeleteSheet(ws);
  EXPECT_EQ(lastMessage(), "DAT file must be Open for this function");
  AddFileSheets(ws);
  EXPECT_EQ(lastMessage(), "DAT file must be Open to insert sheets");
}

TEST_F(DatFilesTest, BlankSheetsTakeTheNextPositionAndAFreshRecord) {
  openSmall();
  AddSheet(ws);
  AddSheet(ws);
  ASSERT_EQ(ws.sheets.SheetCount, 7);
  EXPECT_EQ(student(5), "BL?000006");
  EXPECT_EQ(student(6), "BL?000007");
  EXPECT_EQ(ws.sheets.Combo1[1].items.value(6), "0007");
  EXPECT_EQ(ws.sheets.Combo1[0].index, 6);
  EXPECT_EQ(ws.sheets.SheetOrder[6], 7);
  EXPECT_TRUE(ws.common.DatModified);
  EXPECT_TRUE(ws.common.StatsStale);
}

TEST_F(DatFilesTest, DeleteSelectsTheSheetBeforeAndKeepsTheOthersIntact) {
  openSmall();
  QStringList texts;
  for (int p = 0; p < 5; ++p) texts << recordAt(p);

  ws.sheets.Combo1[0].index = 1;
  DeleteSheet(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 4);
  EXPECT_EQ(ws.sheets.Combo1[0].index, 0);
  EXPECT_EQ(ws.sheets.Combo1[1].index, 0);
  EXPECT_EQ(ws.sheets.Combo1[0].items, QStringList({"100000001", "100000003", "100000004", "100000005"}));
  EXPECT_EQ(ws.sheets.Combo1[1].items, QStringList({"0001", "0003", "0004", "0005"}));
  EXPECT_TRUE(ws.common.DatModified);

  ws.sheets.Combo1[0].index = 0;
  DeleteSheet(ws);
  EXPECT_EQ(ws.sheets.Combo1[0].index, 0);
  EXPECT_EQ(student(0), "100000003");

  // A sheet inserted now takes a record past every one in use.
  AddSheet(ws);
  EXPECT_EQ(ws.sheets.SheetOrder[3], 6);
  EXPECT_EQ(recordAt(0), texts[2]);
  EXPECT_EQ(recordAt(1), texts[3]);
  EXPECT_EQ(recordAt(2), texts[4]);
}

TEST_F(DatFilesTest, DeletingTheLastSheetLeavesNoCurrentRecord) {
  const QString path = openSmall();
  for (int p = 4; p >= 1; --p) {
    ws.sheets.Combo1[0].index = p;
    DeleteSheet(ws);
  }
  ASSERT_EQ(ws.sheets.SheetCount, 1);
  ASSERT_EQ(ws.current.CurrentRecordNo, 1);
  // An edit of the last sheet is dropped with it.
  ws.current.CurrentRecord[30] = 'Z';
  ws.common.SheetEdited = true;
  DeleteSheet(ws);
  EXPECT_EQ(ws.sheets.SheetCount, -1);
  EXPECT_EQ(ws.current.CurrentRecordNo, 0);
  EXPECT_EQ(ws.sheets.Combo1[0].count(), 0);
  EXPECT_TRUE(ws.main.controls.Label5.caption.isEmpty());

  DeleteSheet(ws);
  EXPECT_EQ(lastMessage(), "Nothing to Delete");

  // The empty list shows the blank form; an edit of it has no record to go
  // to, so the blank sheet inserted next (record 1 again) stays blank.
  ws.current.CurrentRecord = ws.current.BlankSheetTemplate;
  ws.current.CurrentRecord[30] = 'Z';
  ws.common.SheetEdited = true;
  AddSheet(ws);
  ASSERT_EQ(ws.sheets.SheetCount, 1);
  EXPECT_EQ(ws.sheets.SheetOrder[0], 1);
  EXPECT_EQ(recordAt(0), QString("BL?000001|   :   * [0001]").leftJustified(205, ' '));

  // And an empty list still saves.
  ws.sheets.Combo1[0].index = 0;
  DeleteSheet(ws);
  ws.common.SheetEdited = true;
  SaveDATfile(ws, 1);
  EXPECT_FALSE(ws.common.SaveCancelled);
  EXPECT_EQ(linesOf(path).value(0), "Vantorima Options Standard");
}

TEST_F(DatFilesTest, DeleteWithoutASelectionSaysNothingToDelete) {
  openSmall();
  ws.sheets.Combo1[0].index = -1;
  DeleteSheet(ws);
  EXPECT_EQ(lastMessage(), "Nothing to Delete");
  EXPECT_EQ(ws.sheets.SheetCount, 5);
}

TEST_F(DatFilesTest, FullListRefusesBothInserts) {
  openSmall();
  ws.sheets.SheetCount = kMaxSheets;
  AddSheet(ws);
  EXPECT_EQ(lastMessage(), "DAT file is limited to 2500 Sheets");
  AddFileSheets(ws);
  EXPECT_EQ(lastMessage(), "DAT file is limited to 2500 Sheets");
  EXPECT_TRUE(fake.prompter.allAnswersUsed());
}

TEST_F(DatFilesTest, InsertSheetsFromAFileAppendsThemAndHoldsTheFolder) {
  openSmall();
  QDir(work).mkdir("more");
  const QString other = work + "/more/other.dat";
  // An inserted file's first line must be as long as the open format's records.
  const QString first = QString("200000001|001:000* [0001]AAAAAAAAAA").leftJustified(205, ' ');
  writeFile(other, (first + "\r\n200000002|001:000* [0002]BBBBBBBBBB\r\n").toLatin1());
  const QString cwd = currentFolder();
  fake.prompter.file(other);
  AddFileSheets(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 7);
  EXPECT_EQ(student(6), "200000002");
  EXPECT_EQ(ws.common.InsertDatPath, other);
  EXPECT_EQ(currentFolder(), cwd);
  EXPECT_TRUE(ws.common.DatModified);
}

TEST_F(DatFilesTest, UnreadableBlocksCostTheOptionsButNeverTheSheets) {
  const QString base = QString::fromLatin1(readFile(VT_FIXTURES "/dat_small.dat"));
  ExamWorkspace src;
  initOptionsMenus(src);
  RebuildBlankSheetTemplate(src);
  OPTreset(src);
  MarkingMethod_Click(src, 2);
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(UnloadOPT(src, buf));
  const QString block = QString::fromLatin1(buf.data());

  // Lines after "End of Options" are ignored.
  writeFile(work + "/extra.dat", (base + block + "trailing text\r\n").toLatin1());
  fake.prompter.file(work + "/extra.dat");
  OpenDAT(ws);
  EXPECT_EQ(ws.sheets.SheetCount, 5);
  EXPECT_TRUE(lastMessage().contains("Associated Options Detected and Loaded"));

  // Cut short in transfer (the block's line 387 is missing), or a section
  // name in other letters (line 15): every sheet loads, under the default
  // options and the key of the file's key line, and the file counts as unchanged.
  const QString cut = base + block.left(block.indexOf("Question Mapping New5") + 23 + 5 * 7);
  const QString wrongCase = QString(base + block).replace("Question Weights", "QUESTION WEIGHTS");
  const struct {
    QString text;
    int line;
  } cases[] = {{cut, 387}, {wrongCase, 15}};
  for (const auto& c : cases) {
    writeFile(work + "/bad.dat", c.text.toLatin1());
    fake.prompter.messages.clear();
    fake.prompter.file(work + "/bad.dat");
    OpenDAT(ws);
    ASSERT_EQ(fake.prompter.messages.size(), 2) << fake.prompter.messages.join("|").toStdString();
    EXPECT_TRUE(fake.prompter.messages[0].startsWith(
        " 5 Scan Sheets Loaded\r\n\r\n Note: System Default Marking Options in Effect"))
        << fake.prompter.messages[0].toStdString();
    EXPECT_EQ(lastMessage(), "Fatal DAT File Load Error..record 4\r\nOptions block unreadable at line " +
                                 QString::number(c.line) + ": default marking options in effect");
    EXPECT_EQ(ws.sheets.SheetCount, 5);
    EXPECT_EQ(ws.options.MarkingMethod, 1);
    EXPECT_TRUE(ws.keys.AnswerKeys[1].startsWith("999999999|000:   * [0000]ABCDEABCDE "));
    EXPECT_EQ(ws.options.QuestionCount, 10);
    EXPECT_FALSE(ws.common.DatModified);
    EXPECT_EQ(ws.common.DatPath, work + "/bad.dat");
  }
}

TEST_F(DatFilesTest, OddBlockValueFallsBackAndIsNamedAfterTheSummary) {
  const QString base = QString::fromLatin1(readFile(VT_FIXTURES "/dat_small.dat"));
  ExamWorkspace src;
  initOptionsMenus(src);
  RebuildBlankSheetTemplate(src);
  OPTreset(src);
  src.options.MarkingMethod = 3;
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(UnloadOPT(src, buf));
  QStringList block = QString::fromLatin1(buf.data()).split("\r\n");
  ASSERT_EQ(block[13], " 5 ");
  for (const char* factor : {" 6 ", " 1 "}) {
    block[13] = factor;
    writeFile(work + "/odd.dat", (base + block.join("\r\n")).toLatin1());
    fake.prompter.messages.clear();
    fake.prompter.file(work + "/odd.dat");
    OpenDAT(ws);
    EXPECT_EQ(ws.sheets.SheetCount, 5);
    EXPECT_EQ(ws.options.MarkingMethod, 3);
    EXPECT_FALSE(ws.common.DatModified);
    EXPECT_TRUE(fake.prompter.messages.value(0).contains("Associated Options Detected and Loaded"));
    if (QByteArray(factor) == " 6 ") {
      EXPECT_FLOAT_EQ(ws.options.Method3Choices, 6.0f);  // a factor the engine marks soundly
      EXPECT_EQ(fake.prompter.messages.size(), 1);
    } else {
      EXPECT_FLOAT_EQ(ws.options.Method3Choices, 5.0f);
      ASSERT_EQ(fake.prompter.messages.size(), 2);
      EXPECT_EQ(fake.prompter.messages[1], "Options block line 14: \" 1 \" replaced by 5");
    }
  }
}

// One sheet's marks as the engine gives them.
struct Mark {
  int correct, incorrect;
  float raw, percent;
  bool operator==(const Mark&) const = default;
};

std::vector<Mark> marksOf(ExamWorkspace& w) {
  std::vector<Mark> out;
  for (int p = 0; p < w.sheets.SheetCount; ++p) {
    MarkSheet(w, w.workFile.readRecord(w.sheets.SheetOrder[size_t(p)]), false);
    out.push_back({w.score.NumCorrect, w.score.NumIncorrect, w.score.RawScore, w.score.GradePercent});
  }
  return out;
}

// A block as the writer makes it for `setup`'s options, with each '#' of
// the result turned into the byte 0x01 (which the file is to carry).
QByteArray blockWith(const std::function<void(ExamWorkspace&)>& setup) {
  ExamWorkspace w;
  initOptionsMenus(w);
  RebuildBlankSheetTemplate(w);
  OPTreset(w);
  setup(w);
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(UnloadOPT(w, buf));
  QByteArray bytes = buf.data();
  return bytes.replace('#', '\x01');
}

TEST_F(DatFilesTest, SaveKeepsEveryByteOfTheKeyAndTheOptionTexts) {
  const QByteArray sheet = "100000001|001:000* [0001]ABCDE\r\n";
  const auto keyWith = [&](char c) {
    return QByteArray("999999999|000:000* [0000]AB") + c + "DE\r\n" + sheet;
  };
  const QByteArray key5 = QByteArray("999999999|000:   * [0000]ABCDE").leftJustified(205, ' ');
  const QByteArray choiceMapped = "100000001|001:111* [0001]ABCDE\r\n" + blockWith([&](ExamWorkspace& w) {
                                    w.keys.AnswerKeys[1] = QString::fromLatin1(key5);
                                    w.options.QuestionCount = 5;
                                    w.options.Mapping = 4;
                                    for (int q = 1; q <= 5; ++q) w.options.CustomChoiceMap.at(q, 1) = "ABCDE";
                                    w.options.CustomChoiceMap.at(1, 1) = "#ECDB";
                                  });
  const QByteArray alternate = "100000001|001:000* [0001]CBCDD\r\n" + blockWith([&](ExamWorkspace& w) {
                                 w.keys.AnswerKeys[1] = QString::fromLatin1(key5);
                                 w.options.QuestionCount = 5;
                                 w.options.Alternates = 2;
                                 w.options.AlternateAnswers[1][1] = "C#";
                                 w.options.BonusQuestions = 2;
                                 w.options.BonusMarks[5] = "bonus";
                               });
  const struct {
    const char* what;
    QByteArray dat;
    QString held;  // a text the open file holds, which the save must keep
  } cases[] = {
      {"tab", keyWith('\t'), "AB\tDE"},
      {"NUL", keyWith('\0'), QString("AB") + QChar(0) + "DE"},
      {"Ctrl-Z", keyWith('\x1a'),
       "AB\x1a"
       "DE"},
      {"0x80", keyWith('\x80'), "AB\u0080DE"},
      {"0x9F", keyWith('\x9f'), "AB\u009FDE"},
      {"sharp s", keyWith('\xdf'), "AB\u00DFDE"},
      {"y diaeresis", keyWith('\xff'), "AB\u00FFDE"},
      {"micro sign", keyWith('\xb5'), "AB\u00B5DE"},
      {"choice-map cell", choiceMapped,
       "\x01"
       "ECDB"},
      {"alternate with a bonus tag", alternate, "C\x01"},
  };
  for (const auto& c : cases) {
    const QString path = work + "/bytes.dat";
    writeFile(path, c.dat);
    fake.prompter.file(path);
    OpenDAT(ws);
    ASSERT_EQ(ws.sheets.SheetCount, 1) << c.what;
    const QString key = ws.keys.AnswerKeys[1];
    const auto held = [&](const ExamWorkspace& w) {
      return key.contains(c.held) || w.options.CustomChoiceMap.at(1, 1) == c.held ||
             w.options.AlternateAnswers[1][1] == c.held;
    };
    EXPECT_TRUE(held(ws)) << c.what;
    EXPECT_EQ(key.size(), 205) << c.what;
    const std::vector<Mark> marks = marksOf(ws);

    SaveDATfile(ws, 1);
    ASSERT_FALSE(ws.common.SaveCancelled) << c.what;
    fake.prompter.file(path);
    OpenDAT(ws);
    ASSERT_EQ(ws.sheets.SheetCount, 1) << c.what;
    EXPECT_EQ(ws.keys.AnswerKeys[1], key) << c.what;
    EXPECT_TRUE(held(ws)) << c.what;
    EXPECT_EQ(marksOf(ws), marks) << c.what;
  }
  // The first case by its figures: four of five right before and after.
  writeFile(work + "/tab.dat", keyWith('\t'));
  fake.prompter.file(work + "/tab.dat");
  OpenDAT(ws);
  SaveDATfile(ws, 1);
  fake.prompter.file(work + "/tab.dat");
  OpenDAT(ws);
  EXPECT_EQ(marksOf(ws), (std::vector<Mark>{{4, 1, 4.0f, 80.0f}}));
}

TEST_F(DatFilesTest, ByteOrderMarkBeforeTheFirstLineIsDropped) {
  const QByteArray key = "999999999|000:000* [0000]ABCDE\r\n", sheet = "100000001|001:000* [0001]ABCDE\r\n";
  for (const QByteArray& text : {key + sheet, sheet + key}) {
    writeFile(work + "/bom.dat", "\xEF\xBB\xBF" + text);
    fake.prompter.messages.clear();
    fake.prompter.file(work + "/bom.dat");
    OpenDAT(ws);
    ASSERT_EQ(ws.sheets.SheetCount, 1);
    EXPECT_EQ(recordAt(0).left(30), "100000001|001:000* [0001]ABCDE");
    EXPECT_TRUE(ws.keys.AnswerKeys[1].startsWith("999999999|000:   * [0000]ABCDE "));
    EXPECT_TRUE(lastMessage().startsWith(" 1 Scan Sheets Loaded")) << lastMessage().toStdString();
    EXPECT_FALSE(lastMessage().contains("Rejected")) << lastMessage().toStdString();
    EXPECT_FALSE(ws.common.DatModified);
  }
}

}  // namespace
