#include "mail/mailrun.h"

#include "analysis/analysispass.h"
#include "common/mailsettings.h"
#include "exam/datloader.h"
#include "mail/compose.h"
#include "mail/smtpsender.h"
#include "mainwindow/views.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList fileNames(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A real SMTP server on loopback that keeps every message as it arrived
// (fixtures/mailsink.py), refusing the recipients it is given.
class SmtpServer {
 public:
  bool start(const QString& folder, const QStringList& refused = {}) {
    m_folder = folder;
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
    port = probe.serverPort();
    probe.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", VT_FIXTURES);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start("/usr/bin/python3", QStringList{"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + QString::number(port),
                                                    "-c", "mailsink.MailSink", folder} +
                                            refused);
    if (!m_process.waitForStarted(10000)) return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, quint16(port));
      if (s.waitForConnected(500)) {
        s.waitForReadyRead(2000);  // the greeting: the server is serving
        s.disconnectFromHost();
        return true;
      }
      QThread::msleep(100);
    }
    return false;
  }
  ~SmtpServer() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  QStringList messages() const { return QDir(m_folder).entryList({"*.eml"}, QDir::Files, QDir::Name); }
  QString message(int n) const { return QString::fromLatin1(readAll(m_folder + "/" + messages().at(n))); }
  QStringList envelope(int n) const {
    const QString env = QString(messages().at(n)).replace(".eml", ".env");
    return QString::fromUtf8(readAll(m_folder + "/" + env)).split('\n', Qt::SkipEmptyParts);
  }
  int port = 0;

 private:
  QString m_folder;
  QProcess m_process;
};

// The body of the MIME part whose headers hold `header`, up to the next
// boundary line.
QString partBody(const QString& message, const QString& header) {
  const qsizetype h = message.indexOf(header);
  if (h < 0) return "<no part>";
  const qsizetype start = message.indexOf("\r\n\r\n", h);
  const qsizetype end = message.indexOf("\r\n--mixpart_boundary_vxq_00023", start);
  return message.mid(start + 4, end - start - 4);
}

class MailRunTest : public TempFolderTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "mailrun_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    installViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ASSERT_TRUE(QFile::copy(VT_FIXTURES "/mail_class.dat", work + "/class.dat"));
    ASSERT_TRUE(QFile::copy(VT_FIXTURES "/mail_class.rcl", work + "/class.rcl"));
    LoadMailDefaults(ws);
    DATreset(ws);
    ws.common.DatPath = work + "/class.dat";
    ASSERT_TRUE(LoadDAT(ws, false));
    ASSERT_EQ(ws.sheets.SheetCount, 4);
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = "Midterm";
    // The sender as the window would show it, without the window.
    ws.hooks.ShowForm4 = [this] {
      ++senderShown;
      sendTag = ws.common.Tag;
      if (server.port) outcome = RunMailSend(MailSendRequest::fromTag(ws.common.Tag), &fakes.clock, server.port, 20000);
    };
    fakes.prompter.messages.clear();
    fakes.prompter.transcript.clear();
  }

  // Positions in the sheet list: 0 300000003, 1 100000001, 2 200000002, 3 400000004.
  void flag(std::initializer_list<int> positions) {
    for (int p : positions) ws.sheets.SheetFlags[size_t(p)] = 1;
  }

  // The compose dialog as the instructor fills it in.
  void composeWith(const QString& message, const QStringList& attachments = {}) {
    ws.hooks.ShowForm5 = [this, message, attachments] {
      ++composeShown;
      ComposeSession s(ws);
      for (int i = 0; i < attachments.size(); ++i) {
        fakes.prompter.file(attachments[i]);
        s.Check1Click(i, true);
      }
      s.Message = message;
      s.Send();
    };
  }

  QString mailFolder() const { return work + "/mailfolder1"; }

  FakePorts fakes;
  ExamWorkspace ws;
  SmtpServer server;
  int senderShown = 0, composeShown = 0;
  QString sendTag;
  MailSendOutcome outcome;
};

TEST_F(MailRunTest, RealRunMailsEveryFlaggedStudentOverSmtp) {
  ASSERT_TRUE(server.start(temp, {"s4@example.org"}));
  QByteArray pdf(2000, '\0');
  for (int i = 0; i < pdf.size(); ++i) pdf[i] = char(i * 7 + 3);
  writeBytes(work + "/REPORT.PDF", pdf);
  flag({0, 2, 3});
  fakes.prompter.file(work + "/class.rcl");
  composeWith("Dear class,\r\nsee the attached report.", {work + "/REPORT.PDF"});
  fakes.prompter.answer(vbYes);  // include the statistics

  SendMailClick(ws, 1);

  EXPECT_EQ(composeShown, 1);
  EXPECT_EQ(senderShown, 1);
  EXPECT_EQ(fileNames(mailFolder()),
            (QStringList{"200000002.sent.html", "300000003.sent.html", "400000004.mai.html"}));
  // Flags go as the files are written, also for the mail the server refused.
  for (int p : {0, 1, 2, 3}) EXPECT_EQ(ws.sheets.SheetFlags[size_t(p)], 0) << p;
  EXPECT_EQ(outcome.FilesSent, 2);
  EXPECT_EQ(outcome.SendErrors, 1);

  ASSERT_EQ(server.messages().size(), 2);
  EXPECT_EQ(server.envelope(0), (QStringList{"instructor@localhost", "s2@example.org"}));
  EXPECT_EQ(server.envelope(1), (QStringList{"instructor@localhost", "s3@example.org"}));
  const QString m = server.message(0);
  EXPECT_TRUE(m.contains("\r\nFROM: instructor <instructor@localhost>\r\n")) << m.toStdString();
  EXPECT_TRUE(m.contains("\r\nTO: s2@example.org\r\n"));
  EXPECT_TRUE(m.contains("\r\nSUBJECT: Midterm\r\n"));
  EXPECT_TRUE(m.contains("\r\nContent-Type: multipart/mixed;\r\n"));

  const QString html = partBody(m, "Content-Type: text/html; charset=\"us-ascii\"");
  const QStringList lines = html.split("\r\n");
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], "<html><body bgcolor=#FFFFFF>");
  EXPECT_EQ(lines[1], "<pre>Dear class,");
  EXPECT_EQ(lines[2], "see the attached report.</pre>");
  EXPECT_EQ(lines[3], "<center><h2>Midterm<br></center><font size=3><p>");
  EXPECT_TRUE(html.contains("Student: ****00002  Exam Code: 000  Mark: 80.0%"));
  EXPECT_TRUE(html.contains("<tr><td align=center><b>N of Statistic: 4</b></tr>"));
  EXPECT_TRUE(html.contains("Answer Key for Exam Code 000"));
  EXPECT_TRUE(html.contains("<p><font color=#000000><font size=3><I>Vantorim 2024/03/05</I></font></body></html>"));
  EXPECT_FALSE(html.contains("2000000"));  // the first digits of a student number never show

  EXPECT_TRUE(m.contains("Content-Type: application/pdf;\r\n    name=\"REPORT.PDF\"\r\n"));
  const QString base64 = partBody(m, "filename=\"REPORT.PDF\"").trimmed();
  EXPECT_EQ(base64.split("\r\n").first().size(), 996);
  EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1().replace("\r\n", "")), pdf);
  EXPECT_TRUE(server.message(1).contains("Student: ****00003"));
}

TEST_F(MailRunTest, SampleRunSendsTheFirstFlaggedStudentToTheInstructor) {
  ASSERT_TRUE(server.start(temp));
  flag({0, 2, 3});
  fakes.prompter.input("  prof@uni.edu ");
  composeWith("");
  fakes.prompter.answer(vbNo);

  SendMailClick(ws, 2);

  EXPECT_EQ(ws.common.InstructorAddress, "prof@uni.edu");
  EXPECT_EQ(fileNames(mailFolder()), QStringList{"123456789.sent.html"});
  EXPECT_EQ(ws.sheets.SheetFlags[0] + ws.sheets.SheetFlags[2] + ws.sheets.SheetFlags[3], 3);
  ASSERT_EQ(server.messages().size(), 1);
  EXPECT_EQ(server.envelope(0), (QStringList{"instructor@localhost", "prof@uni.edu"}));
  const QString m = server.message(0);
  EXPECT_TRUE(m.contains("\r\nContent-Type: text/html; charset=\"us-ascii\"\r\n"));
  EXPECT_FALSE(m.contains("multipart"));
  // The first flagged student in student-number order, under the fixed number.
  EXPECT_TRUE(m.contains("Student: ****56789  Exam Code: 000  Mark: 80.0%"));
  EXPECT_FALSE(m.contains("<pre>\r\n"));  // no common message
  EXPECT_FALSE(m.contains("N of Statistic"));
  EXPECT_TRUE(fakes.prompter.messages.first().startsWith("This send selects results of the first flagged student"));
}

TEST_F(MailRunTest, MailFileAndSenderRequest) {
  flag({1});
  ws.common.SmtpServer = "smtp.uni.edu";
  ws.common.SmtpAuthRequired = "Yes";
  ws.common.FromAddress = "grader";  // no "@": the address alone
  QString composeRequest;
  ws.hooks.ShowForm5 = [&] {
    composeRequest = ws.common.Tag;
    ComposeAnswer a;
    a.SmtpUser64 = "dXNlcg==";
    a.SmtpPassword64 = "cGFzcw==";
    a.From = "Grader <g@uni.edu>\r\nBcc: all@uni.edu";
    a.Subject = "Midterm\r\nX-Evil: 1";
    a.Attachments[2] = work + "/notes.txt";
    a.Message = "<b>Well done</b>";
    ws.common.Tag = ComposeAnswerText(a);
  };
  fakes.prompter.file(work + "/class.rcl");
  fakes.prompter.answer(vbNo);

  SendMailClick(ws, 1);

  EXPECT_EQ(composeRequest, work + "/\r\nYes\r\ngrader\r\nMidterm\r\n");
  const QStringList lines = QString::fromLatin1(readAll(mailFolder() + "/100000001.mai.html")).split("\r\n");
  ASSERT_GE(lines.size(), 10);
  EXPECT_EQ(lines[0], "s1@example.org,,," + work + "/notes.txt");
  EXPECT_EQ(lines[1], "<html><body bgcolor=#FFFFFF>");
  EXPECT_EQ(lines[2], "<pre><b>Well done</b></pre>");
  EXPECT_EQ(lines[3], "<center><h2>Midterm<br></center><font size=3><p>");
  EXPECT_EQ(lines[4], "<pre><font color=#000000>");
  EXPECT_TRUE(lines.contains("<center><font color=#000000>"));
  EXPECT_EQ(lines.last(), "");
  EXPECT_EQ(lines[lines.size() - 2], "<p><font color=#000000><font size=3><I>Vantorim 2024/03/05</I></font></body></html>");
  EXPECT_EQ(lines[lines.size() - 3], "</center>");

  EXPECT_EQ(senderShown, 1);
  EXPECT_EQ(sendTag, "smtp.uni.edu\r\nYes\r\ndXNlcg==\r\ncGFzcw==\r\n" + mailFolder() +
                         "\r\nGrader <g@uni.edu>Bcc: all@uni.edu\r\nMidtermX-Evil: 1\r\ntext/html\r\n\r\n\r\n" + work +
                         "/notes.txt\r\n");
  EXPECT_EQ(ws.common.SmtpUser64, "dXNlcg==");
  EXPECT_EQ(ws.common.Tag, "");  // the credentials do not stay in the Tag
}

TEST_F(MailRunTest, TheKeyTableFollowsTheMapping) {
  flag({1});
  composeWith("");
  fakes.prompter.file(work + "/class.rcl");
  fakes.prompter.answer(vbNo);
  SendMailClick(ws, 1);
  EXPECT_TRUE(readAll(mailFolder() + "/100000001.mai.html").contains("Answer Key for Exam Code 000"));

  // With mapping on, code 000 is no mapped version: no table.
  ws.options.Mapping = 2;
  ws.common.StatsStale = true;
  flag({1});
  fakes.prompter.file(work + "/class.rcl");
  fakes.prompter.answer(vbNo);
  SendMailClick(ws, 1);
  const QByteArray second = readAll(work + "/mailfolder2/100000001.mai.html");
  EXPECT_TRUE(second.contains("Student: ****00001"));
  EXPECT_FALSE(second.contains("Answer Key"));
}

TEST_F(MailRunTest, RefusalsMakeNoFolder) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int index;
    QString lastMessage;
  };
  const Case cases[] = {
      {"no title", [&] { flag({0}); ws.options.ExamTitle = false; }, 1,
       "Please use the Options Menu to first enter a Title"},
      {"no flags", [] {}, 1, "No Flagged Students Found...Send Mail Cancelled"},
      {"class list cancelled", [&] { flag({0}); fakes.prompter.fileCancel(); }, 1, "Send Mail Cancelled"},
      {"questionable address", [&] { flag({0}); fakes.prompter.input("prof@localhost"); }, 2,
       "Missing or Questionable format of e-mail address?"},
      {"no address", [&] { flag({0}); fakes.prompter.inputCancel(); }, 2,
       SampleMailExplanation()},
  };
  for (const Case& c : cases) {
    ws.sheets.SheetFlags.assign(ws.sheets.SheetFlags.size(), 0);
    ws.options.ExamTitle = true;
    fakes.prompter.messages.clear();
    c.arrange();
    composeWith("");
    SendMailClick(ws, c.index);
    EXPECT_EQ(fakes.prompter.messages.last(), c.lastMessage) << c.name;
    EXPECT_EQ(composeShown, 0) << c.name;
    EXPECT_EQ(senderShown, 0) << c.name;
    EXPECT_FALSE(QFileInfo::exists(mailFolder())) << c.name;
    EXPECT_TRUE(fakes.prompter.allAnswersUsed()) << c.name;
  }
  EXPECT_EQ(ws.common.InstructorAddress, "");
}

TEST_F(MailRunTest, AllNinetyNineFolderNamesTaken) {
  for (int n = 1; n <= 99; ++n) {
    if (n % 2)
      ASSERT_TRUE(QDir(work).mkdir("mailfolder" + QString::number(n)));
    else
      writeBytes(work + "/mailfolder" + QString::number(n), "x");
  }
  flag({0});
  fakes.prompter.input("prof@uni.edu");
  composeWith("");
  SendMailClick(ws, 2);
  EXPECT_EQ(fakes.prompter.transcript.last(), QString("MSGBOX style=0 title=\"HTML Mail Folder Creation Error\" text=\"") +
                                                  QString::fromLocal8Bit(std::strerror(ENOSPC)) + "\" -> 1");
  EXPECT_EQ(composeShown, 0);
  EXPECT_EQ(senderShown, 0);
  EXPECT_EQ(FreeMailFolderName(work), "");
}

TEST_F(MailRunTest, CancelledComposeLeavesAnEmptyFolder) {
  flag({0});
  fakes.prompter.input("prof@uni.edu");
  ws.hooks.ShowForm5 = [&] {
    ++composeShown;
    ComposeSession(ws).CancelCleanUp();
  };
  SendMailClick(ws, 2);
  EXPECT_EQ(composeShown, 1);
  EXPECT_EQ(senderShown, 0);
  EXPECT_TRUE(QFileInfo(mailFolder()).isDir());
  EXPECT_EQ(fileNames(mailFolder()), QStringList{});
  EXPECT_EQ(fakes.prompter.messages.last(), "Mail Send Cancelled");
  EXPECT_EQ(ws.sheets.SheetFlags[0], 1);
}

TEST_F(MailRunTest, FlaggedSheetsOutsideTheSubsetGetNoMail) {
  // Only section 001 is analysed; the one flagged sheet is in section 002.
  ws.options.SectionCodes = 2;
  ws.subset.Combo2.add("001-999");
  ws.subset.Combo2.add("001");
  ws.subset.Combo2.index = 1;
  flag({2});
  fakes.prompter.file(work + "/class.rcl");
  composeWith("");
  fakes.prompter.answer(vbOK);  // the subset warning
  fakes.prompter.answer(vbNo);
  SendMailClick(ws, 1);
  EXPECT_EQ(composeShown, 1);
  EXPECT_EQ(senderShown, 1);
  EXPECT_EQ(fileNames(mailFolder()), QStringList{});
  EXPECT_EQ(ws.sheets.SheetFlags[2], 1);
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
}

TEST_F(MailRunTest, SubsetWarningCancelledStopsBeforeTheFolder) {
  ws.options.SectionCodes = 2;
  ws.subset.Combo2.add("001-999");
  ws.subset.Combo2.add("001");
  ws.subset.Combo2.index = 1;
  flag({0});
  fakes.prompter.input("prof@uni.edu");
  fakes.prompter.answer(vbCancel);
  composeWith("");
  SendMailClick(ws, 2);
  EXPECT_EQ(ws.main.view, 1);
  EXPECT_FALSE(QFileInfo::exists(mailFolder()));
  EXPECT_EQ(composeShown, 0);
}

TEST_F(MailRunTest, InstructionsAndNames) {
  ws.common.MailAttachments[0] = "/old.pdf";
  ws.common.MailMessage = "old";
  SendMailClick(ws, 0);
  EXPECT_EQ(ws.common.MailAttachments[0], "");
  EXPECT_EQ(ws.common.MailMessage, "");
  ASSERT_EQ(fakes.prompter.messages.size(), 1);
  const QString& text = fakes.prompter.messages[0];
  EXPECT_TRUE(text.startsWith("E-Mail Considerations:\r\n\r\n(1) E-mail will only be sent to \"Flagged\" students"));
  EXPECT_TRUE(text.endsWith("    sends have extensions .mai.html\r\n"));
  EXPECT_EQ(text.count("\r\n"), 24);
  SendMailClick(ws, 6);
  EXPECT_EQ(fakes.prompter.messages.size(), 1);

  EXPECT_EQ(MailFromText("prof@uni.edu"), "prof <prof@uni.edu>");
  EXPECT_EQ(MailFromText("a@b@c"), "a <a@b@c>");
  EXPECT_EQ(MailFromText("grader"), "grader");
  EXPECT_EQ(MailFileName("123456789"), "123456789.mai.html");
  EXPECT_EQ(MailFileName(" 1234567 "), " 1234567 .mai.html");
  EXPECT_EQ(MailFileName("BL?/../..x"), "BL?_.._..x.mai.html");
  EXPECT_EQ(MailFileName("a\\b\r\n"), "a_b__.mai.html");
}

}  // namespace
