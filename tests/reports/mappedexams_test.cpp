/*
 * Tests the generation of exam papers. ChoiceScrambler reorders a question's lettered choices
 * after an order string. CreateExamFiles asks for a list file naming one question file per
 * question and writes one paper per exam code into the list's folder, putting the question number
 * where "###." stands. The fixture makes a bank folder in a temporary work folder, writes q1..qN
 * and list.txt there, and makes the fake prompter hand back the list's path. The tests check paper
 * names and contents, prompts and refusals, links at the papers' names, and that a failed run
 * leaves papers whole.
 */
#include "reports/mappedexams.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <iostream>

#include "support/fakes.h"
#include "support/tempfolder.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// An unreadable or absent file reads as empty, so a missing paper simply fails the comparison.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT ends only this helper when the file cannot be opened; the test keeps running.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A question with its number place and five choices, each choice on a line of its own.
const QString kPlain = "###. Pick one\r\nA) alpha\r\nB) beta\r\nC) gamma\r\nD) delta\r\nE) epsilon\r\n";

class MappedExamsTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    QDir(work).mkpath("bank");
    bank = work + "/bank";
    ws.common.DatPath = work + "/class.dat";
    ws.options.QuestionCount = 3;
  }
  // Question files q1..qN in the bank and the list naming them.
  void makeBank(const QStringList& questions, const QByteArray& extraList = QByteArray()) {
    QByteArray list;
    for (int i = 0; i < questions.size(); ++i) {
      const QString name = QString("q%1.txt").arg(i + 1);
      writeFile(bank + "/" + name, questions[i].toLatin1());
      list += QString("question.%1=%2\r\n").arg(i + 1, 3, 10, QChar('0')).arg(name).toLatin1();
    }
    writeFile(bank + "/list.txt", list + extraList);
  }
  void run() {
    fake.prompter.file(bank + "/list.txt");
    CreateExamFiles(ws);
  }
  // Only names starting with "exam", sorted, so that comparisons do not depend on directory order.
  QStringList papers() const { return QDir(bank).entryList({"exam*"}, QDir::Files, QDir::Name); }
  QString paper(const QString& name) const { return QString::fromLatin1(readFile(bank + "/" + name)); }

  FakePorts fake;
  ExamWorkspace ws;
  QString bank;
};

}  // namespace

TEST(ChoiceScrambler, PlainChoicesMoveWithTheirLineEnds) {
  QString text = kPlain;
  // The letters stay in place and the texts move: choice A takes E's text, B takes D's, and so on,
  // each with its own line end.
  ASSERT_EQ(ChoiceScrambler(text, "EDCBA"), ScrambleResult::Reordered);
  EXPECT_EQ(text, "###. Pick one\r\nA) epsilon\r\nB) delta\r\nC) gamma\r\nD) beta\r\nE) alpha\r\n");

  // Choices inside one line are found by "A." to "E.". Here B's text goes first, then A's, E's,
  // C's and D's in that order.
  text = "Which? A. one B. two C. three D. four E. five";
  ASSERT_EQ(ChoiceScrambler(text, "BADEC"), ScrambleResult::Reordered);
  // Text after the last choice travels with it.
  EXPECT_EQ(text, "Which? A. two B. one C. four D. fiveE. three ");
}

TEST(ChoiceScrambler, HtmlCellsMoveAndTheMarkupBetweenStays) {
  const QString head = "<HTML><p>###. Pick</p><table><tr>";
  QString text = head + "<td>A. one</td>\r\n<td>B. two</td></tr><tr><td>C. three</td>\r\n<td>D. four</td>" +
                 "<td class=x>E. five</td></tr></table></body>\r\n";
  // Each cell, with its attributes, moves as a whole. The tags and line ends between the cells
  // stay where they were.
  ASSERT_EQ(ChoiceScrambler(text, "EDCBA"), ScrambleResult::Reordered);
  EXPECT_EQ(text, head + "<td class=x>A. five</td>\r\n<td>B. four</td></tr><tr><td>C. three</td>\r\n" +
                      "<td>D. two</td><td>E. one</td></tr></table></body>\r\n");
}

TEST(ChoiceScrambler, MissingChoicesAndBadOrders) {
  const QString four = "###. Q\r\nA) a\r\nB) b\r\nC) c\r\nD) d\r\n";
  const struct {
    QString text;
    QString order;
    ScrambleResult result;
  } cases[] = {
      {four, "EDCBA", ScrambleResult::ChoicesNotFound},
      {"no choices here", "BACDE", ScrambleResult::ChoicesNotFound},
      {"<html><td>A. x</td><td>B. y", "BA", ScrambleResult::ChoicesNotFound},
      {kPlain, "ABCDD", ScrambleResult::BadOrder},
      {kPlain, "abcde", ScrambleResult::BadOrder},
      {kPlain, "ABCDEFGHIJKLMNOPQRSTU", ScrambleResult::BadOrder},
  };
  // Every failing case leaves the text exactly as it was. Four choices cannot take a five-letter
  // order, and an HTML choice without its closing cell is not found. A repeated letter, lower case
  // letters or an order longer than 20 letters are refused.
  for (const auto& c : cases) {
    QString text = c.text;
    EXPECT_EQ(ChoiceScrambler(text, c.order), c.result) << c.order.toStdString();
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(MappedExamsTest, MappingOffRefuses) {
  ws.options.Mapping = 1;
  // Mapping 1 means no mapping, so the run gives one message and never asks for a list.
  CreateExamFiles(ws);
  EXPECT_EQ(fake.prompter.messages,
            QStringList{"Question or Choice Mapping is Off? ... Exam generation requires mapping info"});
}

// 111 takes questions 3, 2, 1 and 222 takes 1, 2, 1 once question 3 is reset below. 333 names
// question 4, which does not exist, so no paper is made for it. The old exam444.txt disappears
// once the overwrite prompt is answered with OK.
TEST_F(MappedExamsTest, QuestionMapsOrderThePapersAndNumberThem) {
  ws.options.Mapping = 2;
  for (int w = 1; w <= 3; ++w) {
    ws.options.CustomQuestionMap.at(w, 1) = QString::number(4 - w);  // 111: 3 2 1
    ws.options.CustomQuestionMap.at(w, 2) = QString::number(w);      // 222: 1 2 3
  }
  ws.options.CustomQuestionMap.at(3, 2) = "1";
  ws.options.CustomQuestionMap.at(2, 3) = "4";  // 333: out of range, no paper
  makeBank({"###. first\r\n", "###. second ###. again\r\n", "###. third"});
  writeFile(bank + "/exam444.txt", "old");
  fake.prompter.answer(vbOK);  // overwrite
  run();

  EXPECT_EQ(papers(), (QStringList{"exam000.txt", "exam111.txt", "exam222.txt"}));
  // Only the first "###." of a question file becomes its number, right-aligned as "  1.". Each
  // question starts on a new line.
  EXPECT_EQ(paper("exam000.txt"), "\r\n  1. first\r\n\r\n  2. second ###. again\r\n\r\n  3. third\r\n");
  EXPECT_EQ(paper("exam111.txt"), "\r\n  1. third\r\n\r\n  2. second ###. again\r\n\r\n  3. first\r\n");
  EXPECT_EQ(paper("exam222.txt"), "\r\n  1. first\r\n\r\n  2. second ###. again\r\n\r\n  3. first\r\n");
  QStringList texts = fake.prompter.messages;
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith("Provide a file which lists the whereabouts of each\r\n"));
  EXPECT_TRUE(texts[0].endsWith("question.003=C:\\QuestionBank\\biology426.txt"));
  EXPECT_EQ(fake.prompter.transcript[2],
            "MSGBOX style=49 title=\"Vantorim\" text=\"Files exam000.* - exam999.* will be overwritten or "
            "deleted\" -> 1");
  // The DAT file's folder is current again; no frame is left up.
  EXPECT_EQ(currentFolder(), work);
  EXPECT_FALSE(fake.progress.visible);
  EXPECT_EQ(fake.progress.caption, "Writing");
}

// Cancel at the overwrite prompt ends the run before any paper is touched.
TEST_F(MappedExamsTest, OldPapersStayWhenTheUserCancels) {
  ws.options.Mapping = 3;
  makeBank({"###. a", "###. b", "###. c"});
  writeFile(bank + "/exam005.htm", "old");
  fake.prompter.answer(vbCancel);
  run();
  EXPECT_EQ(papers(), QStringList{"exam005.htm"});
}

TEST_F(MappedExamsTest, ABadListWritesNothing) {
  ws.options.Mapping = 2;
  // Each case starts with a fresh bank, and the message shows the failing list line in upper case.
  // The first list has only two lines for three questions. The second names a file that does not
  // exist. The third skips question 2 and pads its last line with spaces, which is trimmed in the
  // message.
  const struct {
    QStringList questions;
    QByteArray list;  // replaces the generated list when not empty
    QString lastLine;
  } cases[] = {
      {{"###. a", "###. b"}, {}, ""},  // two lines for three questions
      {{"###. a", "###. b", "###. c"},
       "question.001=q1.txt\r\nquestion.002=q2.txt\r\nquestion.003=gone.txt\r\n",
       "QUESTION.003=GONE.TXT"},
      {{"###. a", "###. b", "###. c"},
       "question.001=q1.txt\r\n  Question.003=q3.txt  \r\n",
       "QUESTION.003=Q3.TXT"},
  };
  for (const auto& c : cases) {
    QDir(bank).removeRecursively();
    QDir(work).mkpath("bank");
    makeBank(c.questions);
    if (!c.list.isEmpty()) writeFile(bank + "/list.txt", c.list);
    fake.prompter.messages.clear();
    run();
    const QString expected = "One or more question files missing..process abandoned\r\n" +
                             (c.lastLine.isEmpty() ? QString("QUESTION.002=Q2.TXT") : c.lastLine);
    EXPECT_EQ(fake.prompter.messages.value(1), expected);
    EXPECT_EQ(papers(), QStringList());
  }
}

// Spaces around a map are ignored. Because one question file is HTML, every paper is written as
// .htm. Only version 1 has choice maps, so only 000 and 111 are made, and only 111 has its choices
// moved.
TEST_F(MappedExamsTest, ChoiceMapsScrambleAndHtmlMakesEveryPaperHtm) {
  ws.options.Mapping = 4;
  ws.options.QuestionCount = 2;
  ws.options.CustomChoiceMap.at(1, 1) = " EDCBA ";
  ws.options.CustomChoiceMap.at(2, 1) = "ABCDE";
  makeBank({kPlain, "<HTML>###. Plain html</HTML>\r\n"});
  run();
  EXPECT_EQ(papers(), (QStringList{"exam000.htm", "exam111.htm"}));
  EXPECT_EQ(paper("exam111.htm"),
            "\r\n  1. Pick one\r\nA) epsilon\r\nB) delta\r\nC) gamma\r\nD) beta\r\nE) alpha\r\n\r\n"
            "\r\n<HTML>  2. Plain html\r\n");
  EXPECT_EQ(paper("exam000.htm"), "\r\n  1. Pick one\r\n" + kPlain.mid(15) + "\r\n<HTML>  2. Plain html\r\n");
}

// The one question has no "###." and only four choices, so numbering fails on every paper and the
// scramble fails on every mapped one.
TEST_F(MappedExamsTest, ScrambleAndNumberingWarnings) {
  ws.options.Mapping = 5;
  ws.options.QuestionCount = 1;
  ws.options.PresetMap.at(1, 1) = "BACDE";
  ws.options.PresetMap.at(1, 2) = "BACDE";
  makeBank({"Four choices only\r\nA) a\r\nB) b\r\nC) c\r\nD) d\r\n"});
  // 000: no number place (a plain warning); 111: the scramble fails, OK
  // copies it as it is, and its numbering warning now asks OK or Cancel;
  // 222: Cancel at the scramble warning ends the run.
  fake.prompter.answer(vbOK);
  fake.prompter.answer(vbOK);
  fake.prompter.answer(vbCancel);
  run();
  // The first two transcript entries are the list prompts; the warnings follow.
  const QStringList& t = fake.prompter.transcript;
  ASSERT_EQ(t.size(), 7);
  EXPECT_EQ(t[2],
            "MSGBOX style=48 title=\"Vantorim\" text=\"Warning..Automatic Question Numbering Failed or "
            "Incomplete for Exam 000\" -> 1");
  EXPECT_EQ(t[3],
            "MSGBOX style=33 title=\"Vantorim\" text=\"Warning..Scramble Failed for Exam 111 Question "
            "1\\r\\nq1.txt\" -> 1");
  EXPECT_TRUE(
      t[4].startsWith("MSGBOX style=33 title=\"Vantorim\" text=\"Warning..Automatic Question Numbering"));
  EXPECT_TRUE(
      t[5].startsWith("MSGBOX style=33 title=\"Vantorim\" text=\"Warning..Scramble Failed for Exam 222"));
  EXPECT_EQ(t[6],
            "MSGBOX style=48 title=\"Vantorim\" text=\"Error creating Exam files\\r\\nWarning...exam files "
            "are incomplete\" -> 1");
  // Finished papers stay; the one being written goes.
  EXPECT_EQ(papers(), (QStringList{"exam000.txt", "exam111.txt"}));
  EXPECT_EQ(paper("exam111.txt"), "\r\nFour choices only\r\nA) a\r\nB) b\r\nC) c\r\nD) d\r\n");
  EXPECT_EQ(currentFolder(), work);
}

// Another user may plant links at the names the run writes: none is written
// through, and every paper ends up a file of its own.
TEST_F(MappedExamsTest, PlantedLinksAreNeverWrittenThrough) {
  ws.options.Mapping = 2;
  for (int w = 1; w <= 3; ++w) ws.options.CustomQuestionMap.at(w, 1) = QString::number(w);
  makeBank({"###. a", "###. b", "###. c"});
  const QString victim = work + "/victim.txt";
  writeFile(victim, "keep me");
  for (const char* name : {"exam000.num", "exam111.txt", "exam111.num"})
    ASSERT_TRUE(QFile::link(victim, bank + "/" + name));
  fake.prompter.answer(vbOK);  // overwrite
  run();

  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_EQ(papers(), (QStringList{"exam000.txt", "exam111.txt"}));
  for (const QString& name : papers()) {
    EXPECT_FALSE(QFileInfo(bank + "/" + name).isSymLink()) << name.toStdString();
    EXPECT_EQ(paper(name), "\r\n  1. a\r\n\r\n  2. b\r\n\r\n  3. c\r\n");
  }
}

// A file the papers are made from never has a paper's name: the run would
// destroy it while it still reads it.
TEST_F(MappedExamsTest, InputsNamedLikeAPaperRefuseTheRun) {
  ws.options.Mapping = 2;
  ws.options.QuestionCount = 2;
  ws.options.CustomQuestionMap.at(1, 1) = "2";
  ws.options.CustomQuestionMap.at(2, 1) = "1";
  const struct {
    QString list;      // the list's name
    QByteArray lines;  // naming the question files, which hold their own names
    QString refused;   // the file named in the refusal
  } cases[] = {
      {"list.txt", "question.001=q1.txt\r\nquestion.002=exam111.txt\r\n", "exam111.txt"},
      {"list.txt", "question.001=exam000.num\r\nquestion.002=q2.txt\r\n", "exam000.num"},
      {"exam999.htm", "question.001=q1.txt\r\nquestion.002=q2.txt\r\n", "exam999.htm"},
      // A link to a paper is the paper.
      {"list.txt", "question.001=q1.txt\r\nquestion.002=q2link.txt\r\n", "q2link.txt"},
  };
  // Each case refuses before writing. Exactly two messages appear, the papers and the question
  // files keep their bytes, and the list stays as written.
  for (const auto& c : cases) {
    QDir(bank).removeRecursively();
    QDir(work).mkpath("bank");
    for (const char* name : {"q1.txt", "q2.txt", "exam111.txt", "exam000.num"})
      writeFile(bank + "/" + name, QByteArray("###. ") + name);
    // A relative link inside the bank, so q2link.txt reads exam000.txt itself.
    ASSERT_TRUE(QFile::link("exam000.txt", bank + "/q2link.txt"));
    writeFile(bank + "/exam000.txt", "###. old paper");
    writeFile(bank + "/" + c.list, c.lines);
    const QStringList before = papers();
    fake.prompter.messages.clear();
    fake.prompter.file(bank + "/" + c.list);
    CreateExamFiles(ws);

    EXPECT_EQ(fake.prompter.messages.value(1),
              "Exam papers would overwrite a file they are made from..process abandoned\r\n" + bank + "/" +
                  c.refused);
    EXPECT_EQ(fake.prompter.messages.size(), 2);
    EXPECT_EQ(papers(), before);
    for (const char* name : {"exam111.txt", "exam000.num"})
      EXPECT_EQ(readFile(bank + "/" + name), QByteArray("###. ") + name);
    EXPECT_EQ(readFile(bank + "/exam000.txt"), "###. old paper");
    EXPECT_EQ(readFile(bank + "/" + c.list), c.lines);
  }
}

// A run that fails leaves every paper either as it was or finished, never
// half made.
TEST_F(MappedExamsTest, AFailedRunLeavesOldPapersWhole) {
  ws.options.Mapping = 2;
  for (int w = 1; w <= 3; ++w) ws.options.CustomQuestionMap.at(w, 1) = QString::number(w);
  const QString finished = "\r\n  1. a\r\n\r\n  2. b\r\n\r\n  3. c\r\n";
  const struct {
    const char* what;
    QString paper000;  // exam000.txt after the run
  } cases[] = {
      {"full disk", "old 000"},
      {"a folder where exam111.num goes", finished},
      {"read-only folder", "old 000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool readOnly = QLatin1String(c.what) == QLatin1String("read-only folder");
    // The superuser writes into read-only folders.
    if (readOnly && geteuid() == 0) {
      std::cout << "read-only folder not tried: running as the superuser\n";
      continue;
    }
    QDir(bank).removeRecursively();
    QDir(work).mkpath("bank");
    makeBank({"###. a", "###. b", "###. c"});
    writeFile(bank + "/exam000.txt", "old 000");
    writeFile(bank + "/exam111.txt", "old 111");
    fake.prompter.messages.clear();
    fake.prompter.answer(vbOK);  // overwrite

    const bool fullDisk = QLatin1String(c.what) == QLatin1String("full disk");
    rlimit old{};
    auto oldSignal = SIG_DFL;
    if (fullDisk) {
      // Files stop growing past a few bytes, as on a disk that is full.
      getrlimit(RLIMIT_FSIZE, &old);
      oldSignal = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      small.rlim_cur = 8;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    // The folder blocks exam111 only after exam000 is complete, so exam000.txt ends up finished.
    if (!fullDisk && !readOnly) QDir(bank).mkdir("exam111.num");
    if (readOnly) QFile::setPermissions(bank, QFile::ReadOwner | QFile::ExeOwner);
    run();
    // Write access comes back before the next case removes the bank and before the temporary
    // folder is cleaned up.
    if (readOnly) QFile::setPermissions(bank, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (fullDisk) {
      // The limit and signal are restored before the checks, so the test's own output is not cut
      // short.
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, oldSignal);
    }

    EXPECT_EQ(fake.prompter.messages.value(fake.prompter.messages.size() - 1),
              "Error creating Exam files\r\nWarning...exam files are incomplete");
    EXPECT_EQ(paper("exam000.txt"), c.paper000);
    EXPECT_EQ(paper("exam111.txt"), "old 111");
    // No exam000.num is left behind in any case.
    EXPECT_FALSE(QFileInfo(bank + "/exam000.num").exists());
    EXPECT_EQ(currentFolder(), work);
  }
}

// Lists saved by Linux editors are UTF-8, older ones Latin-1, lists made on
// Windows name folders with backslashes.
TEST_F(MappedExamsTest, ListLinesInUtf8Latin1AndWithBackslashes) {
  ws.options.Mapping = 2;
  ws.options.QuestionCount = 1;
  QDir(bank).mkpath("sub");
  // One list line per case: a UTF-8 name, a Latin-1 name read as é, a backslash path that resolves
  // to sub/q2.txt, and a UTF-8 name whose file is missing, whose refusal shows the line in upper
  // case with Í.
  const struct {
    QByteArray line;
    QString file;     // the question file it names, made when not empty
    QString missing;  // the line shown when the list is refused
  } cases[] = {
      {"question.001=biolog\xC3\xAD"
       "a.txt",
       QString::fromUtf8("biolog\xC3\xAD"
                         "a.txt"),
       ""},
      {"question.001=caf\xE9.txt", QString::fromUtf8("caf\xC3\xA9.txt"), ""},
      {"question.001=sub\\q2.txt", "sub/q2.txt", ""},
      {"question.001=qu\xC3\xADmica.txt", "", QString::fromUtf8("QUESTION.001=QU\xC3\x8DMICA.TXT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    // Papers from the previous case are removed so that each case starts without any.
    for (const QString& name : papers()) QFile::remove(bank + "/" + name);
    if (!c.file.isEmpty()) writeFile(bank + "/" + c.file, "###. " + c.file.toUtf8());
    writeFile(bank + "/list.txt", c.line + "\r\n");
    fake.prompter.messages.clear();
    run();
    if (c.file.isEmpty()) {
      EXPECT_EQ(fake.prompter.messages.value(1),
                "One or more question files missing..process abandoned\r\n" + c.missing);
      EXPECT_EQ(papers(), QStringList());
    } else {
      // Only the list prompt is shown when the named file is found.
      EXPECT_EQ(fake.prompter.messages.size(), 1) << fake.prompter.messages.join('\n').toStdString();
      EXPECT_EQ(readFile(bank + "/exam000.txt"), "\r\n  1. " + c.file.toUtf8() + "\r\n");
    }
  }
}
