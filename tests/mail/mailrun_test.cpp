/*
 * Runs the whole send-mail flow through SendMailClick, with the compose and sender dialogs
 * replaced by hooks and every prompt answered from queued fakes. MailRunTest loads a four-sheet
 * class file, flags sheets by position, and lets each test queue the class list, the prompt
 * answers and the compose contents before the click. When a SmtpServer fixture is listening, the
 * sender hook passes the request to RunMailSend on its loopback port. The tests then check the
 * archive folder, the sheet flags, and the messages the server stored, some of them parsed again
 * by a Python script. Answers must be queued in the order the run asks for them.
 */
#include "mail/mailrun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "analysis/analysispass.h"
#include "common/access.h"
#include "common/mailsettings.h"
#include "exam/datloader.h"
#include "mail/compose.h"
#include "mail/smtpsender.h"
#include "mainwindow/views.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/testports.h"

// Lets gtest print a QString in failure messages as quoted text instead of raw bytes. It is
// defined at global scope, outside the anonymous namespace.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  // An unreadable file yields the text "<missing>" rather than an error, so the comparison that
  // uses it fails with a readable value.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // These ASSERTs end only this helper. The calling test records the failure and keeps running.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList fileNames(const QString& folder) {
  // Lists files and subfolders sorted by name, without "." and "..", so expectations can be
  // written as sorted lists.
  return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A received message as Python's email package reads it (fixtures/check_mail.py).
QJsonObject parsedMail(const QString& path) {
  QProcess p;
  p.start("/usr/bin/python3", {QString(VT_FIXTURES "/check_mail.py"), path});
  // If the script fails or prints nothing, the parse gives an empty object. Its fields then read
  // as empty values and the checks on them fail.
  p.waitForFinished(30000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A real SMTP server on loopback that keeps every message as it arrived
// (fixtures/mailsink.py), refusing the recipients it is given.
class SmtpServer {
 public:
  bool start(const QString& folder, const QStringList& refused = {}) {
    // The port is not known yet, so the arguments carry "%1" and run fills it in. The refused
    // recipients are appended after the folder argument.
    return run(folder,
               QStringList{"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:%1", "-c", "mailsink.MailSink", folder} +
                   refused);
  }
  // One that requires STARTTLS (a certificate of fixtures/make_certs.sh) and
  // then AUTH LOGIN (fixtures/smtp_capture.py).
  bool startSecure(const QString& folder, const QString& certs, const QString& user, const QString& password,
                   const QStringList& refused) {
    QStringList args = {
        VT_FIXTURES "/smtp_capture.py", "127.0.0.1",          "%1", folder, "--auth", user, password, "--tls",
        certs + "/server.pem",          certs + "/server.key"};
    for (const QString& r : refused) args << "--refuse" << r;
    return run(folder, args);
  }
  // Picks a port, starts Python with the fixture folder on PYTHONPATH, then polls for up to 15
  // seconds until a connection succeeds. It returns false if no port is free, the process does not
  // start, or nothing answers in time.
  bool run(const QString& folder, QStringList args) {
    m_folder = folder;
    port = testPort();
    // On this path port stays 0, which the sender hook in SetUp reads as "no server": it then
    // sends nothing.
    if (port == 0) return false;
    for (QString& a : args) a.replace("%1", QString::number(port));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", VT_FIXTURES);
    m_process.setProcessEnvironment(env);
    // The server's error output goes to the test's own stderr, so a crashing server shows its
    // trace in the test log.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start("/usr/bin/python3", args);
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
      // Each failed attempt waits 100 ms before retrying, so the loop makes a few dozen tries
      // within its 15-second limit.
      QThread::msleep(100);
    }
    return false;
  }
  ~SmtpServer() {
    // A server that was never started, or has already exited, is left alone, so destruction does
    // not wait.
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // Indexes n in message, path and envelope refer to this name-sorted list, which is read again
  // from disk on every call.
  QStringList messages() const { return QDir(m_folder).entryList({"*.eml"}, QDir::Files, QDir::Name); }
  QString message(int n) const { return QString::fromLatin1(readAll(path(n))); }
  QString path(int n) const { return m_folder + "/" + messages().at(n); }
  QStringList envelope(int n) const {
    // The .env file beside each message holds one entry per line. The tests expect the envelope
    // sender first and the recipients after it.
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
  // Skips from the header to the blank line that ends that part's headers. It returns the text up
  // to the composer's fixed boundary string, or "<no part>" when the header is absent.
  const qsizetype h = message.indexOf(header);
  if (h < 0) return "<no part>";
  const qsizetype start = message.indexOf("\r\n\r\n", h);
  const qsizetype end = message.indexOf("\r\n--mixpart_boundary_vxq_00023", start);
  return message.mid(start + 4, end - start - 4);
}

class MailRunTest : public TempFolderTest {
 protected:
  // One QCoreApplication is created for the whole suite. argc and argv are static because Qt keeps
  // referring to them for the application's lifetime.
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
    // The flag() positions and the expected file names all rely on this four-sheet fixture.
    ASSERT_EQ(ws.sheets.SheetCount, 4);
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = "Midterm";
    // The sender as the window would show it, without the window.
    ws.hooks.ShowForm4 = [this](const MailSendRequest& request) {
      ++senderShown;
      sent = request;
      // Copies of their own: the run wipes the credentials it shared.
      sent->SmtpUser64 = QString(request.SmtpUser64.constData(), request.SmtpUser64.size());
      sent->SmtpPassword64 = QString(request.SmtpPassword64.constData(), request.SmtpPassword64.size());
      // Without a started server nothing is sent. The outcome keeps its defaults, and the archive
      // files keep their .mai.html names.
      if (server.port) outcome = RunMailSend(request, &fakes.clock, server.port, 20000);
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
    // Captures message and attachments by value, because the hook runs later, inside
    // SendMailClick. For each attachment it queues the file for the picker and then ticks slot i.
    ws.hooks.ShowForm5 = [this, message, attachments](const ComposeRequest& request) {
      ++composeShown;
      ComposeSession s(ws, request);
      for (int i = 0; i < attachments.size(); ++i) {
        fakes.prompter.file(attachments[i]);
        s.Check1Click(i, true);
      }
      s.Message = message;
      s.Send();
      return s.answer();
    };
  }

  QString mailFolder() const { return work + "/mailfolder1"; }

  FakePorts fakes;
  ExamWorkspace ws;
  SmtpServer server;
  // Counters of how often each dialog was shown. The refusal cases require both to stay 0.
  int senderShown = 0, composeShown = 0;
  std::optional<MailSendRequest> sent;
  MailSendOutcome outcome;
};

TEST_F(MailRunTest, RealRunMailsEveryFlaggedStudentOverSmtp) {
  // The server refuses the fourth student's address. So sheet 3 keeps its flag and its .mai.html
  // name, while the other two are renamed .sent.html.
  ASSERT_TRUE(server.start(temp, {"s4@example.org"}));
  QByteArray pdf(2000, '\0');
  // The bytes follow i*7+3 modulo 256. This covers all byte values, so any text-mode mangling of
  // the attachment would show.
  for (int i = 0; i < pdf.size(); ++i) pdf[i] = char(i * 7 + 3);
  writeBytes(work + "/REPORT.PDF", pdf);
  flag({0, 2, 3});
  // The class list is queued before the click. The attachment is queued only when the compose hook
  // runs.
  fakes.prompter.file(work + "/class.rcl");
  composeWith("Dear class,\r\nsee the attached report.", {work + "/REPORT.PDF"});
  fakes.prompter.answer(vbYes);  // include the statistics

  SendMailClick(ws, 1);

  EXPECT_EQ(composeShown, 1);
  EXPECT_EQ(senderShown, 1);
  EXPECT_EQ(fileNames(mailFolder()),
            (QStringList{"200000002.sent.html", "300000003.sent.html", "400000004.mai.html"}));
  // Only the mails the server accepted clear their flags.
  for (int p : {0, 1, 2}) EXPECT_EQ(ws.sheets.SheetFlags[size_t(p)], 0) << p;
  // Position 1 was never flagged. Only the refused position 3 is still set.
  EXPECT_EQ(ws.sheets.SheetFlags[3], 1);
  EXPECT_TRUE(ws.common.DatModified);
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

  const QJsonObject parsed = parsedMail(server.path(0));
  EXPECT_EQ(parsed["defects"].toArray(), QJsonArray());
  // Whatever line endings the parser returned, they are made CRLF first to LF and then back, so
  // the split below yields the composer's lines.
  const QString html = parsed["texts"].toArray()[0].toString().replace("\r\n", "\n").replace("\n", "\r\n");
  const QStringList lines = html.split("\r\n");
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], "<html><body bgcolor=#FFFFFF>");
  EXPECT_EQ(lines[1], "<pre>Dear class,");
  EXPECT_EQ(lines[2], "see the attached report.</pre>");
  EXPECT_EQ(lines[3], "<center><h2>Midterm<br></center><font size=3><p>");
  // Only the last five digits of a student number show, after four asterisks: 200000002 becomes
  // ****00002.
  EXPECT_TRUE(html.contains("Student: ****00002  Exam Code: 000  Mark: 80.0%"));
  EXPECT_TRUE(html.contains("<tr><td align=center><b>N of Statistic: 4</b></tr>"));
  EXPECT_TRUE(html.contains("Answer Key for Exam Code 000"));
  EXPECT_TRUE(
      html.contains("<p><font color=#000000><font size=3><I>Vantorim 2024/03/05</I></font></body></html>"));
  EXPECT_FALSE(html.contains("2000000"));  // the first digits of a student number never show

  EXPECT_TRUE(m.contains("Content-Type: application/pdf;\r\n    name=\"REPORT.PDF\"\r\n"));
  const QString base64 = partBody(m, "filename=\"REPORT.PDF\"").trimmed();
  // 2000 bytes encode to 2668 base64 characters. The first line is therefore a full 996, which
  // stays under the 998-character SMTP line limit.
  EXPECT_EQ(base64.split("\r\n").first().size(), 996);
  EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1().replace("\r\n", "")), pdf);
  EXPECT_TRUE(server.message(1).contains("Student: ****00003"));
}

// A class list saved in UTF-8 may hold addresses that one byte a character
// cannot: through a server offering SMTPUTF8 the mail reaches the student's
// own mailbox, never one spelt with "?" or with the UTF-8 bytes as letters.
TEST_F(MailRunTest, AnAddressOfAUtf8ClassListReachesItsOwnMailbox) {
  // Goes through run directly to add --smtputf8, which start does not pass.
  ASSERT_TRUE(server.run(
      temp, {"-m", "aiosmtpd", "-n", "--smtputf8", "-l", "127.0.0.1:%1", "-c", "mailsink.MailSink", temp}));
  const QString ivan = QString::fromUtf8("\u0438\u0432\u0430\u043d@example.org");
  const QString juergen = QString::fromUtf8("j\u00fcrgen@example.org");
  QByteArray list = readAll(VT_FIXTURES "/mail_class.rcl");
  list.replace("s3@example.org", ivan.toUtf8()).replace("s2@example.org", juergen.toUtf8());
  // The three bytes EF BB BF are the UTF-8 byte order mark, put in front of the edited list.
  writeBytes(work + "/class.rcl", "\xEF\xBB\xBF" + list);
  flag({0, 2});
  fakes.prompter.file(work + "/class.rcl");
  composeWith("");
  fakes.prompter.answer(vbNo);  // no statistics
  SendMailClick(ws, 1);
  EXPECT_EQ(outcome.FilesSent, 2) << outcome.sendingText.toStdString();
  ASSERT_EQ(server.messages().size(), 2);
  // Messages sort by file name, so the second student's mail comes first. The recipient is the
  // second envelope entry, spelt exactly as in the list.
  EXPECT_EQ(server.envelope(0).value(1), juergen);
  EXPECT_EQ(server.envelope(1).value(1), ivan);
}

TEST_F(MailRunTest, SampleRunSendsTheFirstFlaggedStudentToTheInstructor) {
  ASSERT_TRUE(server.start(temp));
  flag({0, 2, 3});
  // The address is typed with surrounding spaces. The run trims them before storing
  // InstructorAddress.
  fakes.prompter.input("  prof@uni.edu ");
  composeWith("");
  fakes.prompter.answer(vbNo);

  SendMailClick(ws, 2);

  EXPECT_EQ(ws.common.InstructorAddress, "prof@uni.edu");
  // A sample is filed under the fixed number 123456789, not the student's own number.
  EXPECT_EQ(fileNames(mailFolder()), QStringList{"123456789.sent.html"});
  // A sample run leaves every flag set.
  EXPECT_EQ(ws.sheets.SheetFlags[0] + ws.sheets.SheetFlags[2] + ws.sheets.SheetFlags[3], 3);
  ASSERT_EQ(server.messages().size(), 1);
  EXPECT_EQ(server.envelope(0), (QStringList{"instructor@localhost", "prof@uni.edu"}));
  const QString m = server.message(0);
  EXPECT_TRUE(m.contains("\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"));
  EXPECT_FALSE(m.contains("multipart"));
  // The first flagged student in student-number order, under the fixed number.
  EXPECT_TRUE(m.contains("Student: ****56789  Exam Code: 000  Mark: 80.0%"));
  EXPECT_FALSE(m.contains("<pre>\r\n"));  // no common message
  EXPECT_FALSE(m.contains("N of Statistic"));
  EXPECT_TRUE(
      fakes.prompter.messages.first().startsWith("This send selects results of the first flagged student"));
}

TEST_F(MailRunTest, MailFileAndSenderRequest) {
  flag({1});
  ws.common.SmtpServer = "smtp.uni.edu";
  fakes.settings.set("Mail", "ConfirmedSmtpServers", "smtp.uni.edu");  // the user's own: asked no more
  ws.common.SmtpAuthRequired = "Yes";
  ws.common.FromAddress = "grader";  // no "@": the address alone
  std::optional<ComposeRequest> composeRequest;
  ws.hooks.ShowForm5 = [&](const ComposeRequest& request) {
    composeRequest = request;
    ComposeAnswer a;
    a.SmtpUser64 = "dXNlcg==";
    a.SmtpPassword64 = "cGFzcw==";
    a.From = "Grader <g@uni.edu>";
    a.Subject = "Midterm";
    // Only the last of the three slots is filled. The mail file's first line gives the recipient
    // and then all three slots separated by commas, empty ones included.
    a.Attachments[2] = work + "/notes.txt";
    a.Message = "<b>Well done</b>";
    return std::optional<ComposeAnswer>(a);
  };
  fakes.prompter.file(work + "/class.rcl");
  fakes.prompter.answer(vbNo);

  SendMailClick(ws, 1);

  ASSERT_TRUE(composeRequest);
  EXPECT_EQ(composeRequest->WorkFolder, work + "/");
  EXPECT_EQ(composeRequest->SmtpAuthRequired, "Yes");
  EXPECT_EQ(composeRequest->From, "grader");
  EXPECT_EQ(composeRequest->Subject, "Midterm");
  const QStringList lines = QString::fromLatin1(readAll(mailFolder() + "/100000001.mai.html")).split("\r\n");
  ASSERT_GE(lines.size(), 10);
  EXPECT_EQ(lines[0], "s1@example.org,,," + work + "/notes.txt");
  EXPECT_EQ(lines[1], "<html><body bgcolor=#FFFFFF>");
  // The message shows as typed, never as markup.
  EXPECT_EQ(lines[2], "<pre>&lt;b&gt;Well done&lt;/b&gt;</pre>");
  EXPECT_EQ(lines[3], "<center><h2>Midterm<br></center><font size=3><p>");
  EXPECT_EQ(lines[4], "<pre><font color=#000000>");
  EXPECT_TRUE(lines.contains("<center><font color=#000000>"));
  // The file ends in CRLF, so the split leaves an empty last piece.
  EXPECT_EQ(lines.last(), "");
  EXPECT_EQ(lines[lines.size() - 2],
            "<p><font color=#000000><font size=3><I>Vantorim 2024/03/05</I></font></body></html>");
  EXPECT_EQ(lines[lines.size() - 3], "</center>");

  EXPECT_EQ(senderShown, 1);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->SmtpServer, "smtp.uni.edu");
  EXPECT_EQ(sent->SmtpAuthRequired, "Yes");
  EXPECT_EQ(sent->SmtpUser64, "dXNlcg==");
  EXPECT_EQ(sent->SmtpPassword64, "cGFzcw==");
  EXPECT_EQ(sent->MailFolderPath, mailFolder());
  EXPECT_EQ(sent->FromText, "Grader <g@uni.edu>");
  EXPECT_EQ(sent->SubjectText, "Midterm");
  EXPECT_EQ(sent->ContentType, "text/html");
  EXPECT_EQ(sent->AttachmentPaths, (std::array<QString, 3>{"", "", work + "/notes.txt"}));
  // The credentials end with the run; the next one asks again.
  EXPECT_EQ(ws.common.SmtpUser64, "");
  EXPECT_EQ(ws.common.SmtpPassword64, "");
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
  // This second run starts while mailfolder1 still exists from the first, so its file goes to
  // mailfolder2.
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
  // Each case is expected to stop before any folder is made or any dialog opens.
  const Case cases[] = {
      {"no title",
       [&] {
         flag({0});
         ws.options.ExamTitle = false;
       },
       1, "Please use the Options Menu to first enter a Title"},
      {"no flags", [] {}, 1, "No Flagged Students Found...Send Mail Cancelled"},
      {"class list cancelled",
       [&] {
         flag({0});
         fakes.prompter.fileCancel();
       },
       1, "Send Mail Cancelled"},
      {"questionable address",
       [&] {
         flag({0});
         fakes.prompter.input("prof@localhost");
       },
       2, "Missing or Questionable format of e-mail address?"},
      {"not one mailbox",
       [&] {
         flag({0});
         fakes.prompter.input("prof@@uni.edu");
       },
       2, "Missing or Questionable format of e-mail address?"},
      {"no address",
       [&] {
         // Cancelling the address prompt ends with the sample run's explanation rather than a
         // cancel message.
         flag({0});
         fakes.prompter.inputCancel();
       },
       2, SampleMailExplanation()},
      // The sample asks for an address only once the run can go ahead.
      {"sample without title",
       [&] {
         flag({0});
         ws.options.ExamTitle = false;
       },
       2, "Please use the Options Menu to first enter a Title"},
      {"sample without flags", [] {}, 2, "No Flagged Students Found...Send Mail Cancelled"},
  };
  for (const Case& c : cases) {
    // Flags and the title are reset because earlier cases changed them. The shared prompter must
    // be drained by every case, or allAnswersUsed fails.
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
  // No case stores an instructor address, not even those that refused a typed one.
  EXPECT_EQ(ws.common.InstructorAddress, "");
}

TEST_F(MailRunTest, AllNinetyNineFolderNamesTaken) {
  for (int n = 1; n <= 99; ++n) {
    // Odd numbers get folders and even numbers get plain files, so both kinds of entry are shown
    // to block a name.
    if (n % 2)
      ASSERT_TRUE(QDir(work).mkdir("mailfolder" + QString::number(n)));
    else
      writeBytes(work + "/mailfolder" + QString::number(n), "x");
  }
  flag({0});
  fakes.prompter.input("prof@uni.edu");
  composeWith("");
  SendMailClick(ws, 2);
  // With all 99 names taken, the error box shows the system text for ENOSPC.
  EXPECT_EQ(fakes.prompter.transcript.last(),
            QString("MSGBOX style=0 title=\"HTML Mail Folder Creation Error\" text=\"") +
                QString::fromLocal8Bit(std::strerror(ENOSPC)) + "\" -> 1");
  EXPECT_EQ(composeShown, 0);
  EXPECT_EQ(senderShown, 0);
  // An empty name means no free folder name is left.
  EXPECT_EQ(FreeMailFolderName(work), "");
}

TEST_F(MailRunTest, CancelledComposeLeavesAnEmptyFolder) {
  flag({0});
  fakes.prompter.input("prof@uni.edu");
  ws.hooks.ShowForm5 = [&](const ComposeRequest& request) {
    ++composeShown;
    ComposeSession s(ws, request);
    s.CancelCleanUp();
    return s.answer();
  };
  SendMailClick(ws, 2);
  EXPECT_EQ(composeShown, 1);
  EXPECT_EQ(senderShown, 0);
  // The folder is made before the compose dialog, so cancelling there leaves it behind, empty, and
  // every flag stays.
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
  // OK dismisses the subset warning. The statistics question follows it.
  fakes.prompter.answer(vbOK);  // the subset warning
  fakes.prompter.answer(vbNo);
  SendMailClick(ws, 1);
  EXPECT_EQ(composeShown, 1);
  EXPECT_EQ(senderShown, 1);
  // The sender still runs, with nothing to send, and the flag outside the subset stays set.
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
  // Cancelling the subset warning leaves the main view at 1 and stops before the folder is made.
  EXPECT_EQ(ws.main.view, 1);
  EXPECT_FALSE(QFileInfo::exists(mailFolder()));
  EXPECT_EQ(composeShown, 0);
}

TEST_F(MailRunTest, InstructionsAndNames) {
  ws.common.MailAttachments[0] = "/old.pdf";
  ws.common.MailMessage = "old";
  // Index 0 shows the instructions and also clears the attachments and the message kept from an
  // earlier compose.
  SendMailClick(ws, 0);
  EXPECT_EQ(ws.common.MailAttachments[0], "");
  EXPECT_EQ(ws.common.MailMessage, "");
  ASSERT_EQ(fakes.prompter.messages.size(), 1);
  const QString& text = fakes.prompter.messages[0];
  EXPECT_TRUE(
      text.startsWith("E-Mail Considerations:\r\n\r\n(1) E-mail will only be sent to \"Flagged\" students"));
  EXPECT_TRUE(text.endsWith("    sends have extensions .mai.html\r\n"));
  EXPECT_EQ(text.count("\r\n"), 24);
  // Index 6 shows no message at all, so the count stays 1.
  SendMailClick(ws, 6);
  EXPECT_EQ(fakes.prompter.messages.size(), 1);

  // The text before the first "@" becomes the display name. Text without an "@" is returned
  // unchanged.
  EXPECT_EQ(MailFromText("prof@uni.edu"), "prof <prof@uni.edu>");
  EXPECT_EQ(MailFromText("a@b@c"), "a <a@b@c>");
  EXPECT_EQ(MailFromText("grader"), "grader");
  EXPECT_EQ(MailFileName("123456789"), "123456789.mai.html");
  // Spaces and "?" are kept, but "/", "\", CR and LF each become "_". A student number therefore
  // cannot name a path outside the folder.
  EXPECT_EQ(MailFileName(" 1234567 "), " 1234567 .mai.html");
  EXPECT_EQ(MailFileName("BL?/../..x"), "BL?_.._..x.mai.html");
  EXPECT_EQ(MailFileName("a\\b\r\n"), "a_b__.mai.html");
}

TEST_F(MailRunTest, LongRowsAndForeignTextsReachAServerThatWantsTlsAndAuth) {
  // 100 questions; two students with 30 and 45 wrong or blank answers among
  // the first 90 get answer rows far beyond 998 characters.
  const QByteArray key = QByteArray("ABCDE").repeated(20);
  QByteArray wrong30 = key, wrong45 = key;
  // Flipping every third character among the first 90 between A and B makes 30 wrong answers.
  // Blanking every second one makes 45 blanks.
  for (int i = 0; i < 90; i += 3) wrong30[i] = wrong30[i] == 'A' ? 'B' : 'A';
  for (int i = 0; i < 90; i += 2) wrong45[i] = ' ';
  // Rewrites the class file with the same four students in the fixture's order, each with a
  // 100-character answer string.
  writeBytes(work + "/class.dat", "999999999|   :   * [0000]" + key + "\r\n300000003|001:000* [0001]" +
                                      wrong30 + "\r\n100000001|001:000* [0002]" + key +
                                      "\r\n200000002|002:000* [0003]" + wrong45 +
                                      "\r\n400000004|002:000* [0004]" + key + "\r\n");
  DATreset(ws);
  ws.common.DatPath = work + "/class.dat";
  ASSERT_TRUE(LoadDAT(ws, false));
  ASSERT_EQ(ws.options.QuestionCount, 100);
  ws.options.ExamTitle = true;
  // The ü, "&" and "<" check both the subject encoding and HTML escaping.
  ws.options.ExamTitleText = QString::fromUtf8("Pr\u00fcfung & <Final>");

  const QString certs = work + "/certs";
  QDir().mkpath(certs);
  QProcess mk;
  mk.start("/bin/sh", {VT_FIXTURES "/make_certs.sh", certs});
  ASSERT_TRUE(mk.waitForFinished(60000) && mk.exitCode() == 0);
  // The password has spaces at both ends, so any trimming of credentials would make AUTH fail.
  ASSERT_TRUE(server.startSecure(temp, certs, "jo", " pass ", {"s4@example.org"}));
  // Points the sender at the test CA, so the server's certificate can be verified.
  fakes.settings.set("Mail", "CaFile", certs + "/ca.pem");
  ws.hooks.ShowForm4 = [this](const MailSendRequest& request) {
    ++senderShown;
    // This hook passes no fake clock, so the Date header carries real time and is checked against
    // before and after.
    outcome = RunMailSend(request, nullptr, server.port, 20000, &fakes.settings);
  };
  QByteArray pdf(5000, '\0');
  for (int i = 0; i < pdf.size(); ++i) pdf[i] = char(i * 31 + 7);
  writeBytes(work + "/notes.pdf", pdf);
  ws.common.SmtpAuthRequired = "Yes";
  ws.hooks.ShowForm5 = [&](const ComposeRequest& request) {
    ComposeSession s(ws, request);
    fakes.prompter.file(work + "/notes.pdf");
    s.Check1Click(0, true);
    s.From = QString::fromUtf8("J\u00fcrgen M\u00fcller <prof@x.org>");
    s.Subject = ws.options.ExamTitleText;
    s.Message = QString::fromUtf8("Caf\u00e9 \u20ac 10 bonus");
    // Answers the access prompt with the server's user and its untrimmed password.
    ws.hooks.ShowForm8 = [](const AccessRequest&) { return AccessAnswer{"jo", " pass "}; };
    s.Send();
    return s.answer();
  };
  flag({0, 1, 2, 3});
  ws.common.DatModified = false;
  fakes.prompter.file(work + "/class.rcl");
  fakes.prompter.answer(vbYes);
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  SendMailClick(ws, 1);
  const qint64 after = QDateTime::currentSecsSinceEpoch();

  EXPECT_EQ(outcome.FilesSent, 3) << outcome.sendingText.toStdString();
  ASSERT_EQ(server.messages().size(), 3);
  for (int n = 0; n < 3; ++n) {
    const QJsonObject m = parsedMail(server.path(n));
    EXPECT_EQ(m["defects"].toArray(), QJsonArray()) << n;
    // No line may exceed 998 characters, even though the answer rows are far longer before
    // encoding.
    EXPECT_LE(m["longestLine"].toInt(), 998) << n;
    EXPECT_EQ(m["from"].toString(), QString::fromUtf8("J\u00fcrgen M\u00fcller <prof@x.org>"));
    EXPECT_EQ(m["subject"].toString(), ws.options.ExamTitleText);
    EXPECT_GE(m["date"].toDouble(), double(before - 1));
    EXPECT_LE(m["date"].toDouble(), double(after + 1));
    const QString html = m["texts"].toArray()[0].toString();
    // Characters above ASCII become numeric references: é is &#233; and € is &#8364;.
    EXPECT_TRUE(html.contains("<pre>Caf&#233; &#8364; 10 bonus</pre>")) << n;
    EXPECT_TRUE(html.contains("<h2>Pr&#252;fung &amp; &lt;Final&gt;<br>")) << n;
    const QJsonObject att = m["attachments"].toArray()[0].toObject();
    EXPECT_EQ(att["sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
  }
  // The refused student keeps the flag, for the next run.
  EXPECT_EQ(fileNames(mailFolder()), (QStringList{"100000001.sent.html", "200000002.sent.html",
                                                  "300000003.sent.html", "400000004.mai.html"}));
  EXPECT_EQ(ws.sheets.SheetFlags[3], 1);
  EXPECT_EQ(ws.sheets.SheetFlags[0] + ws.sheets.SheetFlags[1] + ws.sheets.SheetFlags[2], 0);
  EXPECT_TRUE(ws.common.DatModified);
}

TEST_F(MailRunTest, TheArchiveIsTheOwnersOnlyAndHoldsWholeFiles) {
  flag({0, 2});
  composeWith("");
  fakes.prompter.file(work + "/class.rcl");
  fakes.prompter.answer(vbNo);
  ws.common.DatModified = false;
  SendMailClick(ws, 1);  // no server: nothing is accepted
  struct stat folder {};
  ASSERT_EQ(::stat(QFile::encodeName(mailFolder()).constData(), &folder), 0);
  // The archive folder is readable by its owner only (0700), and each file in it is 0600.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(fileNames(mailFolder()), (QStringList{"200000002.mai.html", "300000003.mai.html"}));
  for (const QString& n : fileNames(mailFolder())) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(mailFolder() + "/" + n).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << n.toStdString();
    // Each file ends with the closing tags and a final CRLF, which shows it was written whole.
    EXPECT_TRUE(readAll(mailFolder() + "/" + n).endsWith("</I></font></body></html>\r\n"));
  }
  // Nothing sent: every flag stays, and nothing changed.
  EXPECT_EQ(ws.sheets.SheetFlags[0] + ws.sheets.SheetFlags[2], 2);
  // With nothing accepted, no flag is cleared, so the class data is not marked modified.
  EXPECT_FALSE(ws.common.DatModified);
}

}  // namespace
