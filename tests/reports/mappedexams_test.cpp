#include "reports/mappedexams.h"

#include "support/fakes.h"
#include "support/tempfolder.h"
#include <QDir>
#include <QFile>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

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
  QStringList papers() const { return QDir(bank).entryList({"exam*"}, QDir::Files, QDir::Name); }
  QString paper(const QString& name) const { return QString::fromLatin1(readFile(bank + "/" + name)); }

  FakePorts fake;
  ExamWorkspace ws;
  QString bank;
};

}  // namespace

TEST(ChoiceScrambler, PlainChoicesMoveWithTheirLineEnds) {
  QString text = kPlain;
  ASSERT_EQ(ChoiceScrambler(text, "EDCBA"), ScrambleResult::Reordered);
  EXPECT_EQ(text, "###. Pick one\r\nA) epsilon\r\nB) delta\r\nC) gamma\r\nD) beta\r\nE) alpha\r\n");

  text = "Which? A. one B. two C. three D. four E. five";
  ASSERT_EQ(ChoiceScrambler(text, "BADEC"), ScrambleResult::Reordered);
  // Text after the last choice travels with it.
  EXPECT_EQ(text, "Which? A. two B. one C. four D. fiveE. three ");
}

TEST(ChoiceScrambler, HtmlCellsMoveAndTheMarkupBetweenStays) {
  const QString head = "<HTML><p>###. Pick</p><table><tr>";
  QString text = head + "<td>A. one</td>\r\n<td>B. two</td></tr><tr><td>C. three</td>\r\n<td>D. four</td>" +
                 "<td class=x>E. five</td></tr></table></body>\r\n";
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
  for (const auto& c : cases) {
    QString text = c.text;
    EXPECT_EQ(ChoiceScrambler(text, c.order), c.result) << c.order.toStdString();
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(MappedExamsTest, MappingOffRefuses) {
  ws.options.Mapping = 1;
  CreateExamFiles(ws);
  EXPECT_EQ(fake.prompter.messages,
            QStringList{"Question or Choice Mapping is Off? ... Exam generation requires mapping info"});
}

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
  EXPECT_EQ(paper("exam000.txt"),
            "\r\n  1. first\r\n\r\n  2. second ###. again\r\n\r\n  3. third\r\n");
  EXPECT_EQ(paper("exam111.txt"),
            "\r\n  1. third\r\n\r\n  2. second ###. again\r\n\r\n  3. first\r\n");
  EXPECT_EQ(paper("exam222.txt"),
            "\r\n  1. first\r\n\r\n  2. second ###. again\r\n\r\n  3. first\r\n");
  QStringList texts = fake.prompter.messages;
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith("Provide a file which lists the whereabouts of each\r\n"));
  EXPECT_TRUE(texts[0].endsWith("question.003=C:\\QuestionBank\\biology426.txt"));
  EXPECT_EQ(fake.prompter.transcript[2],
            "MSGBOX style=49 title=\"Vantorim\" text=\"Files exam000.* - exam999.* will be overwritten or "
            "deleted\" -> 1");
  // The DAT file's folder is current again; no frame is left up.
  EXPECT_EQ(QDir::currentPath(), work);
  EXPECT_FALSE(fake.progress.visible);
  EXPECT_EQ(fake.progress.caption, "Writing");
}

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
  const struct {
    QStringList questions;
    QByteArray list;  // replaces the generated list when not empty
    QString lastLine;
  } cases[] = {
      {{"###. a", "###. b"}, {}, ""},  // two lines for three questions
      {{"###. a", "###. b", "###. c"}, "question.001=q1.txt\r\nquestion.002=q2.txt\r\nquestion.003=gone.txt\r\n",
       "QUESTION.003=GONE.TXT"},
      {{"###. a", "###. b", "###. c"}, "question.001=q1.txt\r\n  Question.003=q3.txt  \r\n",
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
  const QStringList& t = fake.prompter.transcript;
  ASSERT_EQ(t.size(), 7);
  EXPECT_EQ(t[2], "MSGBOX style=48 title=\"Vantorim\" text=\"Warning..Automatic Question Numbering Failed or "
                  "Incomplete for Exam 000\" -> 1");
  EXPECT_EQ(t[3], "MSGBOX style=33 title=\"Vantorim\" text=\"Warning..Scramble Failed for Exam 111 Question 1\\r\\nq1.txt\" -> 1");
  EXPECT_TRUE(t[4].startsWith("MSGBOX style=33 title=\"Vantorim\" text=\"Warning..Automatic Question Numbering"));
  EXPECT_TRUE(t[5].startsWith("MSGBOX style=33 title=\"Vantorim\" text=\"Warning..Scramble Failed for Exam 222"));
  EXPECT_EQ(t[6], "MSGBOX style=48 title=\"Vantorim\" text=\"Error creating Exam files\\r\\nWarning...exam files "
                  "are incomplete\" -> 1");
  // Finished papers stay; the one being written goes.
  EXPECT_EQ(papers(), (QStringList{"exam000.txt", "exam111.txt"}));
  EXPECT_EQ(paper("exam111.txt"), "\r\nFour choices only\r\nA) a\r\nB) b\r\nC) c\r\nD) d\r\n");
  EXPECT_EQ(QDir::currentPath(), work);
}
