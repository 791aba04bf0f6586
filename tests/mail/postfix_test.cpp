// Mail runs against a real mail server: a private Postfix instance of the
// test's own (fixtures/postfix_instance.py) on loopback, with STARTTLS and a
// test CA, SASL logins, TLS from the first byte, an access map that refuses
// and greylists, a slow end of data and a size limit. What it delivers is
// read back from its Maildir the way a mail program reads it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "analysis/analysispass.h"
#include "common/access.h"
#include "common/mailsettings.h"
#include "exam/datloader.h"
#include "exam/optionsblock.h"
#include "mail/addresstable.h"
#include "mail/compose.h"
#include "mail/mailrun.h"
#include "mail/postfixrig.h"
#include "mail/smtpsender.h"
#include "mainwindow/views.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/testports.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A delivered message as Python's email package reads it (fixtures/check_mail.py).
QJsonObject parsedMail(const QString& path, bool strict = false) {
  QProcess p;
  QStringList args = {QString(VT_FIXTURES "/check_mail.py")};
  if (strict) args << "--strict";
  p.start("/usr/bin/python3", args << path);
  p.waitForFinished(30000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A network of the test's own (a network namespace) in which 192.0.2.1, a
// documentation address that is not loopback, stands on the loopback
// device: nothing outside the test can reach it, yet to the program it is a
// server beyond this machine. The thread that enters it makes its
// connections there; the machine's own network is left as it is.
class PrivateNetwork {
 public:
  static constexpr const char* kAddress = "192.0.2.1";
  PrivateNetwork() {
    m_host = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_host < 0 || ::unshare(CLONE_NEWNET) != 0) {
      m_why = QStringLiteral("no network namespace (needs root): ") +
              QString::fromLocal8Bit(std::strerror(errno));
      return;
    }
    m_private = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // Commands started from this thread run in its network.
    for (const QStringList& args : {QStringList{"link", "set", "lo", "up"},
                                    QStringList{"addr", "add", QString(kAddress) + "/32", "dev", "lo"}}) {
      QProcess ip;
      ip.setProcessChannelMode(QProcess::MergedChannels);
      ip.start("/usr/sbin/ip", args);
      if (!ip.waitForFinished(10000) || ip.exitCode() != 0)
        m_why =
            "ip " + args.join(' ') + ": " + QString::fromLocal8Bit(ip.readAll()).trimmed() + ip.errorString();
    }
    leave();
  }
  ~PrivateNetwork() {
    leave();
    if (m_private >= 0) ::close(m_private);
    if (m_host >= 0) ::close(m_host);
  }
  QString why() const { return m_why; }
  void enter() const { ASSERT_EQ(::setns(m_private, CLONE_NEWNET), 0); }
  void leave() const {
    if (m_host >= 0) ::setns(m_host, CLONE_NEWNET);
  }

 private:
  int m_host = -1, m_private = -1;
  QString m_why;
};

// Listens on port 25 of the private network and passes each connection on
// to a server on the machine's loopback, taking STARTTLS out of the
// server's EHLO reply, as a hostile network can.
class StartTlsStripper : public QObject {
 public:
  StartTlsStripper(const PrivateNetwork& net, quint16 upstream) : m_net(net), m_upstream(upstream) {
    net.enter();
    m_server.listen(QHostAddress(PrivateNetwork::kAddress), 25);
    net.leave();
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* down = m_server.nextPendingConnection()) pass(down);
    });
  }
  bool listening() const { return m_server.isListening(); }

 private:
  // Connections arrive while the sender runs in the private network; the
  // one to the server is made in the machine's.
  void pass(QTcpSocket* down) {
    m_net.leave();
    auto* up = new QTcpSocket(down);
    up->connectToHost(QHostAddress::LocalHost, m_upstream);
    m_net.enter();
    auto pending = std::make_shared<QByteArray>();
    connect(down, &QTcpSocket::readyRead, up, [down, up] { up->write(down->readAll()); });
    connect(up, &QTcpSocket::readyRead, down, [down, up, pending] {
      *pending += up->readAll();
      QByteArray reply;
      qsizetype nl;
      while ((nl = pending->indexOf('\n')) >= 0) {
        const QByteArray line = pending->left(nl + 1);
        pending->remove(0, nl + 1);
        const bool last = line.size() < 4 || line[3] != '-';
        if (line.mid(4).trimmed().toUpper() == "STARTTLS") {
          if (last && reply.size() >= 4) reply[reply.lastIndexOf('\n', reply.size() - 2) + 4] = ' ';
        } else {
          reply += line;
        }
        if (last) {
          down->write(reply);
          reply.clear();
        }
      }
      pending->prepend(reply);
    });
    connect(down, &QTcpSocket::disconnected, up, &QTcpSocket::disconnectFromHost);
    connect(up, &QTcpSocket::disconnected, down, &QTcpSocket::disconnectFromHost);
    connect(down, &QTcpSocket::disconnected, down, &QObject::deleteLater);
  }
  const PrivateNetwork& m_net;
  quint16 m_upstream;
  QTcpServer m_server;
};

class PostfixTest : public TempFolderTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "mail_postfix_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    // The daemons run as the postfix user and must reach the instance.
    const QString top = QFileInfo(temp).absolutePath();
    QFile::setPermissions(top, QFile::permissions(top) | QFile::ExeGroup | QFile::ExeOther);
    const QString why = postfix.start(temp + "/postfix");
    if (!why.isEmpty()) GTEST_SKIP() << "Postfix cannot start on this machine: " << why.toStdString();
    mailFolder = work + "/mail";
    QDir().mkpath(mailFolder);
    req.SmtpServer = "127.0.0.1";
    req.SmtpAuthRequired = "No";
    req.MailFolderPath = mailFolder;
    req.FromText = "Prof X <prof@example.org>";
    req.SubjectText = "Results";
    req.ContentType = "text/html";
  }
  void mailFile(const QString& name, const QString& recipient) {
    writeBytes(mailFolder + "/" + name, (recipient + ",,,\r\n<html>hi " + name + "</html>\r\n").toLatin1());
  }
  void login(const QString& password) {
    req.SmtpAuthRequired = "Yes";
    req.SmtpUser64 = QString::fromLatin1(QByteArray("jo@example.org").toBase64());
    req.SmtpPassword64 = QString::fromLatin1(password.toLatin1().toBase64());
  }
  QString at(quint16 port) const { return QStringLiteral(" (127.0.0.1:%1)").arg(port); }

  // The class of fixtures/mail_class.dat (positions 0 300000003, 1 100000001,
  // 2 200000002, 3 400000004) with the class list `rcl`, titled and ready
  // for a result mail run whose sender runs without its window on `port`.
  // The user's own server is `ownServer`; `block`, when given, is the
  // options block the file carries.
  // `sheets`, when given, are the DAT's lines instead of the fixture's.
  void classRun(FakePorts& fakes, ExamWorkspace& ws, const QByteArray& rcl, const QString& ownServer,
                const QByteArray& block = {}, const QByteArray& sheets = {}) {
    ws.ports = fakes.ports();
    installViewHooks(ws);
    ws.hooks.DisplayExamStats = [&ws] { DisplayExamStats(ws); };
    QFile dat(VT_FIXTURES "/mail_class.dat");
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    writeBytes(work + "/class.dat", (sheets.isEmpty() ? dat.readAll() : sheets) + block);
    writeBytes(work + "/class.rcl", rcl);
    fakes.settings.set("Mail", "DefaultSmtpServer", ownServer);
    fakes.settings.set("Mail", "DefaultFromAddress", "prof@example.org");
    LoadMailDefaults(ws);
    DATreset(ws);
    ws.common.DatPath = work + "/class.dat";
    ASSERT_TRUE(LoadDAT(ws, false));
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = "Midterm";
    ws.hooks.ShowForm5 = [this, &ws](const ComposeRequest& request) {
      ++composeShown;
      ComposeSession s(ws, request);
      s.Message = "Dear class,";
      if (!composeFrom.isEmpty()) s.From = composeFrom;
      if (!composeSubject.isEmpty()) s.Subject = composeSubject;
      s.Send();
      return s.answer();
    };
  }
  // One real run (the class list, then "Include Exam Summary Statistics?" No).
  void realRun(FakePorts& fakes, ExamWorkspace& ws, std::initializer_list<int> flagged) {
    for (int p : flagged) ws.sheets.SheetFlags[size_t(p)] = 1;
    fakes.prompter.file(work + "/class.rcl");
    SendMailClick(ws, 1);
  }
  int composeShown = 0;
  QString composeFrom, composeSubject;  // typed in the compose dialog when set
  MailSendOutcome outcome;

  Postfix postfix;
  QString mailFolder;
  MailSendRequest req;
  MemorySettings settings;
  FixedClock clock;
};

TEST_F(PostfixTest, ClassRunCountsGreylistingAndRefusalsApartAndTextAttachmentsReadAsWritten) {
  FakePorts fakes;
  ExamWorkspace ws;
  classRun(fakes, ws,
           "09,A,x,x,x,x,x,x,100000001,x,x,x,x,s1@example.org\r\n"
           "09,A,x,x,x,x,x,x,200000002,x,x,x,x,grey@example.org\r\n"
           "09,A,x,x,x,x,x,x,300000003,x,x,x,x,nobody@example.org\r\n"
           "09,A,x,x,x,x,x,x,400000004,x,x,x,x,s4@example.org\r\n",
           "127.0.0.1");
  for (int p = 0; p < 4; ++p) ws.sheets.SheetFlags[size_t(p)] = 1;

  const QByteArray utf8 =
      "Pr\xc3\xbc"
      "fung am Montag \xe2\x80\x93 Raum 2\r\n";
  writeBytes(work + "/notes.txt", utf8);
  writeBytes(work + "/old.txt",
             "Pr\xfc"
             "fung\r\n");
  writeBytes(work + "/plain.txt", "Room 2\r\n");
  ws.hooks.ShowForm5 = [&](const ComposeRequest& request) {
    ComposeSession s(ws, request);
    for (int i = 0; i < 3; ++i) {
      fakes.prompter.file(work + (i == 0 ? "/notes.txt" : i == 1 ? "/old.txt" : "/plain.txt"));
      s.Check1Click(i, true);
    }
    s.Message = "Dear class,";
    s.Send();
    return s.answer();
  };
  MailSendOutcome outcome;
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    outcome = RunMailSend(request, &fakes.clock, postfix.plain, 20000);
  };
  fakes.prompter.file(work + "/class.rcl");
  fakes.prompter.answer(vbNo);

  SendMailClick(ws, 1);

  EXPECT_EQ(outcome.FilesSent, 2) << outcome.sendingText.toStdString();
  EXPECT_EQ(outcome.TemporaryFailures, 1);
  EXPECT_EQ(outcome.PermanentFailures, 1);
  EXPECT_TRUE(
      outcome.statusText.endsWith("Mail send errors: 2\r\n"
                                  "Temporary failures (4xx): 1, will be retried by running again\r\n"
                                  "Permanent failures (5xx): 1\r\n"))
      << outcome.statusText.toStdString();
  EXPECT_EQ(
      outcome.summaryText,
      "Mail not accepted for 2 of 4 students:\r\n"
      "200000002 <grey@example.org>: 450 4.7.1 <grey@example.org>: Recipient address rejected: Greylisted, "
      "please try again later (temporary: will be retried by running again)\r\n"
      "300000003 <nobody@example.org>: 550 5.1.1 <nobody@example.org>: Recipient address rejected: User "
      "unknown "
      "in virtual mailbox table\r\n");
  // Positions 0 300000003, 1 100000001, 2 200000002, 3 400000004: both
  // refused students keep their flags for the next run.
  EXPECT_EQ(ws.sheets.SheetFlags[0], 1);
  EXPECT_EQ(ws.sheets.SheetFlags[1], 0);
  EXPECT_EQ(ws.sheets.SheetFlags[2], 1);
  EXPECT_EQ(ws.sheets.SheetFlags[3], 0);

  for (const char* user : {"s1", "s4"}) {
    const QStringList box = postfix.mailbox(user, 1);
    ASSERT_EQ(box.size(), 1) << user;
    const QJsonObject m = parsedMail(box[0]);
    EXPECT_EQ(m["defects"].toArray(), QJsonArray()) << user;
    EXPECT_EQ(m["subject"].toString(), "Midterm");
    const QJsonArray atts = m["attachments"].toArray();
    ASSERT_EQ(atts.size(), 3);
    const struct {
      const char* name;
      QJsonValue charset;
      QString text;
    } expected[] = {
        {"notes.txt", "utf-8", QString::fromUtf8(utf8)},
        {"old.txt", "iso-8859-1",
         QString::fromLatin1("Pr\xfc"
                             "fung\r\n")},
        {"plain.txt", QJsonValue::Null, "Room 2\r\n"},
    };
    for (int i = 0; i < 3; ++i) {
      const QJsonObject a = atts[i].toObject();
      EXPECT_EQ(a["name"].toString(), expected[i].name);
      EXPECT_EQ(a["type"].toString(), "text/plain");
      EXPECT_EQ(a["charset"], expected[i].charset) << expected[i].name;
      EXPECT_EQ(a["text"].toString().replace("\n", "\r\n").replace("\r\r\n", "\r\n"), expected[i].text)
          << expected[i].name;
    }
  }
}

TEST_F(PostfixTest, StartTlsLoginOnceAndARefusedRecipientCostsOnlyItsMail) {
  settings.set("Mail", "CaFile", postfix.caFile());
  mailFile("100000001.mai.html", "s1@example.org");
  mailFile("200000002.mai.html", "refused@example.org");
  mailFile("300000003.mai.html", "s3@example.org");
  login("pass word");
  const MailSendOutcome o = RunMailSend(req, &clock, postfix.secure, 20000, &settings);
  // Postfix's 554 costs that student's mail alone, named with the reply.
  EXPECT_EQ(o.FilesSent, 2) << o.sendingText.toStdString();
  EXPECT_EQ(o.summaryText,
            "Mail not accepted for 1 of 3 students:\r\n"
            "200000002 <refused@example.org>: 554 5.7.1 <refused@example.org>: Recipient address "
            "rejected: Access denied\r\n");
  EXPECT_EQ(postfix.mailbox("s1", 1).size(), 1);
  EXPECT_EQ(postfix.mailbox("s3", 1).size(), 1);

  // A wrong password costs one login, not one per student.
  for (const QString& n : QDir(mailFolder).entryList(QDir::Files)) QFile::remove(mailFolder + "/" + n);
  for (const char* n : {"1", "2", "3", "4"}) mailFile(QString(n) + ".mai.html", "s4@example.org");
  login("wrong");
  const MailSendOutcome bad = RunMailSend(req, &clock, postfix.secure, 20000, &settings);
  EXPECT_EQ(bad.FilesSent, 0);
  EXPECT_EQ(bad.sendingText,
            "The mail server refused the login: 535 5.7.8 Error: authentication failed: "
            "authentication failure..send halted" +
                at(postfix.secure));
  // The session of the refused login ends in the log with its one AUTH.
  const QString log = postfix.logOnce("auth=0/1 quit=1");
  EXPECT_EQ(log.count("authentication failed"), 1) << log.toStdString();
  EXPECT_EQ(QDir(mailFolder).entryList({"*.mai.html"}, QDir::Files).size(), 4);
}

TEST_F(PostfixTest, TlsFromTheFirstByteWithTheSameCertificateChecks) {
  mailFile("100000002.mai.html", "s2@example.org");
  login("pass word");
  settings.set("Mail", "ImplicitTls", "true");
  // Without the test CA the certificate does not verify, as under STARTTLS.
  const MailSendOutcome untrusted = RunMailSend(req, &clock, postfix.wrapped, 5000, &settings);
  EXPECT_TRUE(untrusted.sendingText.startsWith("The mail server's certificate does not verify: "))
      << untrusted.sendingText.toStdString();
  settings.set("Mail", "CaFile", postfix.caFile());
  const MailSendOutcome o = RunMailSend(req, &clock, postfix.wrapped, 5000, &settings);
  EXPECT_EQ(o.FilesSent, 1) << o.sendingText.toStdString();
  ASSERT_EQ(postfix.mailbox("s2", 1).size(), 1);
  EXPECT_EQ(parsedMail(postfix.mailbox("s2", 1)[0])["to"].toString(), "s2@example.org");
}

TEST_F(PostfixTest, SlowEndOfDataIsReportedAsMaybeDeliveredAndAcceptedWhenWaitedFor) {
  mailFile("100000001.mai.html", "s1@example.org");
  // The server takes 4 s after the final "."; the user's cap of 2 s gives up first.
  settings.set("Mail", "SmtpReplyTimeout", "2");
  const MailSendOutcome impatient = RunMailSend(req, &clock, postfix.slow, 0, &settings);
  EXPECT_EQ(impatient.FilesSent, 0);
  EXPECT_EQ(
      impatient.sendingText,
      "No Reply from Mail Server..send halted: the server may have delivered the mail of student 100000001 "
      "<s1@example.org>; check before mailing that student again" +
          at(postfix.slow));
  // And so it did.
  EXPECT_EQ(postfix.mailbox("s1", 1).size(), 1);

  mailFile("200000002.mai.html", "s2@example.org");
  QFile::remove(mailFolder + "/100000001.mai.html");
  settings.set("Mail", "SmtpReplyTimeout", "10");
  const MailSendOutcome patient = RunMailSend(req, &clock, postfix.slow, 0, &settings);
  EXPECT_EQ(patient.FilesSent, 1) << patient.sendingText.toStdString();
  EXPECT_EQ(patient.statusText,
            "Finished..\r\nMail files sent: 1\r\nMail files remaining: 0\r\nMail send errors: 0\r\n");
  EXPECT_EQ(postfix.mailbox("s2", 1).size(), 1);
}

TEST_F(PostfixTest, AMailOverTheAnnouncedSizeIsNotUploaded) {
  mailFile("100000005.mai.html", "big@example.org");
  QByteArray pdf(90000, '\0');
  for (int i = 0; i < pdf.size(); ++i) pdf[i] = char(i * 31 + 7);
  writeBytes(work + "/scan.pdf.tmp64", pdf.toBase64());
  req.AttachmentPaths[0] = work + "/scan.pdf";
  const MailSendOutcome o = RunMailSend(req, &clock, postfix.plain, 20000);
  EXPECT_EQ(o.FilesSent, 0);
  EXPECT_EQ(o.PermanentFailures, 1);
  EXPECT_TRUE(o.sendingText.startsWith("The mail of student 100000005 <big@example.org> is 12"))
      << o.sendingText.toStdString();
  EXPECT_TRUE(o.sendingText.endsWith(" bytes, more than the server's limit of 60000 bytes: not sent" +
                                     at(postfix.plain)))
      << o.sendingText.toStdString();
  // The session ended after EHLO: no MAIL, no data.
  const QString log = postfix.logOnce("ehlo=1 quit=1 commands=2");
  EXPECT_TRUE(log.contains("ehlo=1 quit=1 commands=2")) << log.toStdString();
  EXPECT_FALSE(log.contains("exceeds")) << log.toStdString();
}

const QByteArray kClassList =
    "09,A,x,x,x,x,x,x,100000001,x,x,x,x,s1@example.org\r\n"
    "09,A,x,x,x,x,x,x,200000002,x,x,x,x,s2@example.org\r\n"
    "09,A,x,x,x,x,x,x,300000003,x,x,x,x,s3@example.org\r\n"
    "09,A,x,x,x,x,x,x,400000004,x,x,x,x,s4@example.org\r\n";

int asked(const FakePorts& fakes, const QString& question) {
  return int(fakes.prompter.messages.count(question));
}

TEST_F(PostfixTest, AServerNamedByAFileIsShownAndConfirmedBeforeAnythingGoes) {
  // A colleague's file names this Postfix; the user's own server is another.
  ExamWorkspace source;
  source.common.SmtpServer = "127.0.0.1";
  source.common.FromAddress = "prof@example.org";
  source.common.SmtpAuthRequired = "No";
  source.keys.AnswerKeys[1] = "999999999|   :   * [0000]ABCDEABCDE";
  QByteArray block;
  QBuffer buffer(&block);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(UnloadOPT(source, buffer));
  FakePorts fakes;
  ExamWorkspace ws;
  classRun(fakes, ws, kClassList, "smtp.example.edu", block);
  ASSERT_EQ(ws.common.SmtpServer, "127.0.0.1");
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    outcome = RunMailSend(request, &fakes.clock, postfix.plain, 20000);
  };
  const QString question =
      "The results of this mail run go to the mail server: 127.0.0.1\r\n"
      "Reply address: prof@example.org\r\n"
      "Both come from the options of the file: " +
      work +
      "/class.dat\r\n"
      "\r\nSend to this server?";

  // No: the run ends before the folder, the compose dialog (and its
  // password) and any connection; the flag stays.
  const qsizetype connections = postfix.log().count("]: connect from");  // the start-up's own probes
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {1});
  EXPECT_EQ(asked(fakes, question), 1);
  EXPECT_EQ(fakes.prompter.messages.last(), "Send Mail Cancelled");
  EXPECT_EQ(composeShown, 0);
  EXPECT_FALSE(QFileInfo::exists(work + "/mailfolder1"));
  EXPECT_EQ(ws.sheets.SheetFlags[1], 1);
  QThread::msleep(500);
  EXPECT_EQ(postfix.log().count("]: connect from"), connections) << postfix.log().toStdString();

  // Yes, remembered for this server: delivered once.
  fakes.prompter.answer(vbYes);
  fakes.prompter.answer(vbYes);
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {});
  EXPECT_EQ(asked(fakes, question), 2);
  EXPECT_EQ(outcome.FilesSent, 1) << outcome.sendingText.toStdString();
  EXPECT_EQ(postfix.mailbox("s1", 1).size(), 1);
  EXPECT_EQ(ws.sheets.SheetFlags[1], 0);
  EXPECT_EQ(fakes.settings.get("Mail", "ConfirmedSmtpServers"), "127.0.0.1");

  // The next run to it asks nothing.
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {3});
  EXPECT_EQ(asked(fakes, question), 2);
  EXPECT_EQ(outcome.FilesSent, 1) << outcome.sendingText.toStdString();
  EXPECT_EQ(postfix.mailbox("s4", 1).size(), 1);
  EXPECT_EQ(postfix.mailbox("s1", 2, 1000).size(), 1);
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
}

TEST_F(PostfixTest, MailInClearBeyondThisMachineWaitsForTheUsersWordOncePerRun) {
  PrivateNetwork net;
  if (!net.why().isEmpty())
    GTEST_SKIP() << "no private network for a server off loopback: " << net.why().toStdString();
  StartTlsStripper proxy(net, postfix.secure);
  ASSERT_TRUE(proxy.listening());
  FakePorts fakes;
  ExamWorkspace ws;
  classRun(fakes, ws, kClassList, PrivateNetwork::kAddress);
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    net.enter();
    outcome = RunMailSend(request, &fakes.clock, 25, 20000, &fakes.settings, &fakes.prompter);
    net.leave();
  };
  const QString question = UnencryptedQuestionText(PrivateNetwork::kAddress);

  // No: nothing is sent, every flag stays.
  fakes.prompter.answer(vbNo);  // statistics
  fakes.prompter.answer(vbNo);  // in clear
  realRun(fakes, ws, {1, 3});
  EXPECT_EQ(asked(fakes, question), 1);
  EXPECT_EQ(outcome.FilesSent, 0);
  EXPECT_EQ(outcome.sendingText, UnencryptedRefusedText() + " (192.0.2.1:25)");
  EXPECT_EQ(ws.sheets.SheetFlags[1] + ws.sheets.SheetFlags[3], 2);

  // Yes: one question for the run's two mails; the status says how they went.
  fakes.prompter.answer(vbNo);
  fakes.prompter.answer(vbYes);
  realRun(fakes, ws, {});
  EXPECT_EQ(asked(fakes, question), 2);
  EXPECT_EQ(outcome.FilesSent, 2) << outcome.sendingText.toStdString();
  EXPECT_TRUE(
      outcome.statusText.endsWith("Mail files sent unencrypted (the server offers no STARTTLS): 2\r\n"))
      << outcome.statusText.toStdString();
  EXPECT_EQ(postfix.mailbox("s1", 1).size(), 1);
  EXPECT_EQ(postfix.mailbox("s4", 1).size(), 1);

  // Mail/AllowUnencrypted: no question.
  fakes.settings.set("Mail", "AllowUnencrypted", "true");
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {2});
  EXPECT_EQ(asked(fakes, question), 2);
  EXPECT_EQ(outcome.FilesSent, 1) << outcome.sendingText.toStdString();
  EXPECT_EQ(postfix.mailbox("s2", 1).size(), 1);
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
}

TEST_F(PostfixTest, AnAddressThatIsNotOneMailboxIsRefusedByNameAndTheRunGoesOn) {
  FakePorts fakes;
  ExamWorkspace ws;
  classRun(
      fakes, ws,
      "09,A,x,x,x,x,x,x,100000001,x,x,x,x,s1@example.org\r\n"
      "09,A,x,x,x,x,x,x,200000002,x,x,x,x,s2@example.org> NOTIFY=SUCCESS ORCPT=rfc822;prof@example.org\r\n"
      "09,A,x,x,x,x,x,x,300000003,x,x,x,x,s3 @example.org\r\n"
      "09,A,x,x,x,x,x,x,400000004,x,x,x,x,s4@example.org\r\n",
      "127.0.0.1");
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    outcome = RunMailSend(request, &fakes.clock, postfix.plain, 20000);
  };
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {0, 1, 2, 3});
  EXPECT_EQ(outcome.FilesSent, 2) << outcome.sendingText.toStdString();
  EXPECT_EQ(outcome.summaryText,
            "Mail not accepted for 2 of 4 students:\r\n"
            "200000002 <s2@example.org> NOTIFY=SUCCESS ORCPT=rfc822;prof@example.org>: not sent: a bad "
            "address, not one mailbox (a \">\" in the domain)\r\n"
            "300000003 <s3 @example.org>: not sent: a bad address, not one mailbox (a \" \" before the "
            "\"@\", outside quotes)\r\n");
  // The refused students keep their flags.
  EXPECT_EQ(QList<int>(ws.sheets.SheetFlags.begin(), ws.sheets.SheetFlags.begin() + 4),
            QList<int>({1, 0, 1, 0}));
  EXPECT_EQ(postfix.mailbox("s1", 1).size(), 1);
  EXPECT_EQ(postfix.mailbox("s4", 1).size(), 1);
  // Neither the mail nor a delivery notice went anywhere else.
  EXPECT_EQ(postfix.mailbox("s2", 1, 3000).size(), 0);
  EXPECT_EQ(postfix.mailbox("prof", 1, 1000).size(), 0);
}

// A class list as registrars export it (Latin-1) with one address beyond
// ASCII and one malformed: the check before the run names both, each is
// left out alone with its reason and keeps the flag, everyone else gets
// mail; a server offering SMTPUTF8 then delivers to the right mailbox. The
// headers read back as typed.
TEST_F(PostfixTest, EveryStudentsMailWhateverOneAddressInTheClassListHolds) {
  FakePorts fakes;
  ExamWorkspace ws;
  classRun(fakes, ws,
           "09,A,x,x,x,x,x,x,100000001,x,x,x,x,s1@example.org\r\n"
           "09,A,x,x,x,x,x,x,200000002,x,x,x,x,j\xFCrgen@example.org\r\n"
           "09,A,x,x,x,x,x,x,300000003,x,x,x,x,s3@example..org\r\n"
           "09,A,x,x,x,x,x,x,400000004,x,x,x,x,s4@example.org\r\n",
           "127.0.0.1");
  composeFrom = "=?UTF-8?B?SGk=?= <prof@example.org>";
  composeSubject = "Marks =?UTF-8?B?SGk=?= as typed";
  quint16 port = postfix.plain;
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    outcome = RunMailSend(request, &fakes.clock, port, 20000);
  };
  const QString juergen = QString::fromLatin1("j\xFCrgen@example.org");
  const QString named =
      "Not one mailbox in the class list: these students get no mail in this run and stay flagged:\r\n"
      "300000003 <s3@example..org>: an empty part of the domain: two points, or one at its end\r\n"
      "\r\n"
      "Addresses with characters beyond ASCII: these students get mail only if the mail server offers "
      "SMTPUTF8, else they stay flagged:\r\n"
      "200000002 <" +
      juergen + ">\r\n";

  // Postfix without SMTPUTF8 (it would take the raw byte and deliver to "j?rgen").
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {0, 1, 2, 3});
  EXPECT_EQ(asked(fakes, named), 1);
  EXPECT_LT(fakes.prompter.messages.indexOf(named),
            fakes.prompter.messages.indexOf("Include Exam Summary Statistics?"));
  EXPECT_EQ(composeShown, 1);
  EXPECT_EQ(outcome.FilesSent, 2) << outcome.sendingText.toStdString();
  EXPECT_EQ(outcome.summaryText,
            "Mail not accepted for 2 of 4 students:\r\n200000002 <" + juergen +
                ">: not sent: the address holds characters beyond ASCII and the mail server does not offer "
                "SMTPUTF8\r\n"
                "300000003 <s3@example..org>: not sent: a bad address, not one mailbox (an empty part of the "
                "domain: two points, or one at its end)\r\n");
  EXPECT_EQ(QList<int>(ws.sheets.SheetFlags.begin(), ws.sheets.SheetFlags.begin() + 4),
            QList<int>({1, 0, 1, 0}));
  const QStringList s1 = postfix.mailbox("s1", 1);
  ASSERT_EQ(s1.size(), 1);
  EXPECT_EQ(postfix.mailbox("s4", 1).size(), 1);
  EXPECT_EQ(postfix.mailbox(QString::fromUtf8("j\u00fcrgen"), 1, 1000).size(), 0);
  const QJsonObject m = parsedMail(s1[0], true);
  EXPECT_FALSE(m.contains("error")) << m["error"].toString().toStdString();
  EXPECT_EQ(m["defects"].toArray(), QJsonArray());
  EXPECT_EQ(m["subject"].toString(), composeSubject);
  EXPECT_EQ(m["from"].toString(), composeFrom);
  EXPECT_EQ(m["to"].toString(), "s1@example.org");

  // Postfix with SMTPUTF8: the student it could not reach gets the mail.
  port = postfix.utf8;
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {});
  EXPECT_EQ(outcome.FilesSent, 1) << outcome.sendingText.toStdString();
  EXPECT_EQ(outcome.summaryText,
            "Mail not accepted for 1 of 2 students:\r\n"
            "300000003 <s3@example..org>: not sent: a bad address, not one mailbox (an empty part of the "
            "domain: two points, or one at its end)\r\n");
  EXPECT_EQ(QList<int>(ws.sheets.SheetFlags.begin(), ws.sheets.SheetFlags.begin() + 4),
            QList<int>({1, 0, 0, 0}));
  const QStringList j = postfix.mailbox(QString::fromUtf8("j\u00fcrgen"), 1);
  ASSERT_EQ(j.size(), 1);
  QFile f(j[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray raw = f.readAll();
  // The address is UTF-8 in the header, never an encoded word.
  EXPECT_TRUE(raw.contains("\r\nTO: " + juergen.toUtf8() + "\r\n") ||
              raw.contains("\nTO: " + juergen.toUtf8() + "\n"))
      << raw.left(600).toStdString();
  const QJsonObject w = parsedMail(j[0], true);
  EXPECT_FALSE(w.contains("error")) << w["error"].toString().toStdString();
  EXPECT_EQ(w["to"].toString(), juergen);
  EXPECT_EQ(w["subject"].toString(), composeSubject);
  // Python's parser flags every address beyond ASCII (it reads no RFC 6532
  // header without these two); nothing else is wrong.
  EXPECT_EQ(w["defects"].toArray(), QJsonArray({"TO:NonASCIILocalPartDefect", "TO:UndecodableBytesDefect"}));
  // The log is read byte for byte: the address stands in it as UTF-8.
  const QString delivered = "to=<" + QString::fromLatin1(juergen.toUtf8()) + ">";
  const QString log = postfix.logOnce(delivered);
  EXPECT_TRUE(log.contains(delivered)) << log.toStdString();
  EXPECT_FALSE(log.contains("j?rgen")) << log.toStdString();
}

// Every file delivered to example.org, in any mailbox, once there are
// `count` (or when `waitMs` has passed).
int deliveredAnywhere(const QString& root, int count, int waitMs = 20000) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    int n = 0;
    for (const QString& user : QDir(root + "/mail/example.org").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const char* sub : {"new", "cur"})
        n += int(QDir(root + "/mail/example.org/" + user + "/" + sub).entryList(QDir::Files).size());
    if (n >= count || t.elapsed() > waitMs) return n;
    QThread::msleep(100);
  }
}

// A class of thirty against Postfix as it comes (its own syntax rules, no
// relaying for others), with the odd addresses of the shared address table
// mixed in: some it refuses at RCPT TO, some the program itself leaves out.
// Every other student gets exactly one mail, every odd one is named with the
// reason and keeps the flag, and sending again mails no one twice.
TEST_F(PostfixTest, AClassOfThirtyGetsItsMailWhateverTheServerRefusesOfOneAddress) {
  struct Odd {
    int n;
    QByteArray address;
    QString reason;  // how the closing summary's reason starts
  };
  std::vector<Odd> odd;
  const int places[] = {7, 15, 20, 25, 28};
  for (const AddressCase& c : addressTable(QStringLiteral(VT_FIXTURES "/addresses.tsv"))) {
    if (c.inClass.isEmpty()) continue;
    ASSERT_LT(odd.size(), std::size(places)) << "more odd addresses than places in the class";
    // The program leaves out exactly the addresses the grammar refuses;
    // the others reach the server, which decides.
    ASSERT_EQ(c.inClass == "left out", !c.valid) << c.address.toStdString();
    odd.push_back({places[odd.size()], c.address.toUtf8(),
                   c.valid ? c.inClass : QStringLiteral("not sent: a bad address, not one mailbox")});
  }
  ASSERT_EQ(odd.size(), 4u);
  QByteArray dat = "999999999|   :   * [0000]ABCDEABCDE\r\n", rcl;
  for (int n = 1; n <= 30; ++n) {
    const QByteArray number = QByteArray::number(100000000 + n);
    dat += number + "|001:000* [" + QByteArray::number(n).rightJustified(4, '0') + "]ABCDEABCDE\r\n";
    QByteArray address = "stu" + QByteArray::number(n).rightJustified(3, '0') + "@example.org";
    for (const Odd& o : odd)
      if (o.n == n) address = o.address;
    rcl += "09,A,x,x,x,x,x,x," + number + ",x,x,x,x," + address + "\r\n";
  }
  FakePorts fakes;
  ExamWorkspace ws;
  classRun(fakes, ws, rcl, "127.0.0.1", {}, dat);
  ASSERT_EQ(ws.sheets.SheetCount, 30);
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    outcome = RunMailSend(request, &fakes.clock, postfix.plain, 20000);
  };
  auto isOdd = [&](int n) {
    return std::any_of(std::begin(odd), std::end(odd), [n](const Odd& o) { return o.n == n; });
  };
  auto user = [](int n) { return "stu" + QString::number(n).rightJustified(3, '0'); };

  fakes.prompter.answer(vbNo);  // statistics
  for (int p = 0; p < 30; ++p) ws.sheets.SheetFlags[size_t(p)] = 1;
  realRun(fakes, ws, {});
  EXPECT_EQ(outcome.FilesSent, 26) << outcome.sendingText.toStdString();
  EXPECT_TRUE(outcome.statusText.startsWith("Finished..")) << outcome.statusText.toStdString();
  EXPECT_TRUE(outcome.summaryText.startsWith("Mail not accepted for 4 of 30 students:\r\n"))
      << outcome.summaryText.toStdString();
  for (const Odd& o : odd) {
    const QString line =
        QString::number(100000000 + o.n) + " <" + QString::fromUtf8(o.address) + ">: " + o.reason;
    EXPECT_TRUE(outcome.summaryText.contains(line)) << line.toStdString() << "\n"
                                                    << outcome.summaryText.toStdString();
  }
  // Nothing reached another mailbox: the odd students' own mailboxes
  // exist at example.org, but their addresses are others.
  deliveredAnywhere(temp + "/postfix", 26);
  EXPECT_EQ(deliveredAnywhere(temp + "/postfix", 27, 2000), 26);
  for (int n = 1; n <= 30; ++n) {
    EXPECT_EQ(ws.sheets.SheetFlags[size_t(n - 1)], isOdd(n) ? 1 : 0) << n;
    EXPECT_EQ(postfix.mailbox(user(n), 1, 0).size(), isOdd(n) ? 0 : 1) << n;
  }

  // Send again: only the four left out are tried, and fail as before.
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {});
  EXPECT_EQ(outcome.listedFiles, 4);
  EXPECT_EQ(outcome.FilesSent, 0) << outcome.sendingText.toStdString();
  EXPECT_TRUE(outcome.statusText.startsWith("Finished..")) << outcome.statusText.toStdString();
  EXPECT_EQ(deliveredAnywhere(temp + "/postfix", 27, 2000), 26);
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(postfix.mailbox(user(n), 1, 0).size(), isOdd(n) ? 0 : 1) << n;
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
}

// A reply address typed as a name with the address in angle brackets goes
// out as the address alone in MAIL FROM and whole in the FROM: line; one
// that is not one mailbox never reaches the server; one beyond ASCII is
// named before the run and, where the server has no SMTPUTF8, each mail is
// reported as not sent, the reply address blamed.
TEST_F(PostfixTest, TheReplyAddressIsOneMailboxAndMailFromCarriesItAlone) {
  FakePorts fakes;
  ExamWorkspace ws;
  classRun(fakes, ws, kClassList, "127.0.0.1");
  quint16 port = postfix.plain;
  ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
    outcome = RunMailSend(request, &fakes.clock, port, 20000);
  };
  ws.common.FromAddress = "Prof X <prof@example.org>";
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {1});
  EXPECT_EQ(outcome.FilesSent, 1) << outcome.sendingText.toStdString();
  const QStringList s1 = postfix.mailbox("s1", 1);
  EXPECT_EQ(s1.size(), 1);
  if (!s1.isEmpty()) {
    EXPECT_EQ(parsedMail(s1[0], true)["from"].toString(), "Prof X <prof@example.org>");
  }
  const QString log = postfix.logOnce("from=<prof@example.org>");
  EXPECT_TRUE(log.contains("from=<prof@example.org>")) << log.toStdString();

  // Typed in the compose dialog with a second bracket: refused there, the
  // dialog stays open until the text is one mailbox.
  ws.hooks.ShowForm5 = [&](const ComposeRequest& request) {
    ComposeSession s(ws, request);
    s.From = "Prof X <prof <prof@example.org>>";
    EXPECT_FALSE(s.Send());
    s.From = "Prof X <prof@example.org>";
    EXPECT_TRUE(s.Send());
    return s.answer();
  };
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {3});
  EXPECT_TRUE(fakes.prompter.messages.join("|").contains("Invalid From Address Syntax\r\n"));
  EXPECT_EQ(outcome.FilesSent, 1) << outcome.sendingText.toStdString();
  EXPECT_EQ(postfix.mailbox("s4", 1).size(), 1);

  // A reply address beyond ASCII on a server without SMTPUTF8.
  const QString wide = QString::fromUtf8("pr\u00f6f@example.org");
  ws.hooks.ShowForm5 = [&](const ComposeRequest& request) {
    ComposeSession s(ws, request);
    s.From = "Prof <" + wide + ">";
    s.Send();
    return s.answer();
  };
  const QString note = "The reply address " + wide +
                       " holds characters beyond ASCII: the mails go out only if the mail server offers "
                       "SMTPUTF8, else no student gets one and every flag stays.";
  fakes.prompter.answer(vbNo);
  realRun(fakes, ws, {2});
  EXPECT_EQ(fakes.prompter.messages.count(note), 1);
  EXPECT_LT(fakes.prompter.messages.indexOf(note),
            fakes.prompter.messages.lastIndexOf("Include Exam Summary Statistics?"));
  EXPECT_EQ(outcome.FilesSent, 0);
  EXPECT_EQ(outcome.sendingText,
            "The mail of student 200000002 <s2@example.org> was not sent: the reply address " + wide +
                " holds characters beyond ASCII and the mail server does not offer "
                "SMTPUTF8 (internationalized mail)" +
                at(postfix.plain));
  EXPECT_FALSE(outcome.sendingText.contains(" was sent")) << outcome.sendingText.toStdString();
  EXPECT_EQ(ws.sheets.SheetFlags[2], 1);
  EXPECT_TRUE(fakes.prompter.allAnswersUsed());
}

// The user's own file, saved with the user's own server and reply address,
// reopened: its mail settings are the user's, and nobody is asked about
// them; a file whose reply address is another still is, whatever its
// server line holds (an empty or blank one leaves the user's own server).
TEST_F(PostfixTest, TheUsersOwnMailSettingsFromAFileAreNotAskedAbout) {
  const struct {
    const char* server;
    const char* reply;
  } cases[] = {{"127.0.0.1", "prof@example.org"},
               {"127.0.0.1", "someone@example.org"},
               {"", "someone@example.org"},
               {"   ", "someone@example.org"}};
  for (const auto& [server, reply] : cases) {
    ExamWorkspace source;
    source.common.SmtpServer = "127.0.0.1";
    source.common.FromAddress = reply;
    source.common.SmtpAuthRequired = "No";
    source.keys.AnswerKeys[1] = "999999999|   :   * [0000]ABCDEABCDE";
    QByteArray block;
    QBuffer buffer(&block);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(UnloadOPT(source, buffer));
    // The server line as the file holds it.
    const QByteArray line =
        QByteArray(server).trimmed().isEmpty() ? QByteArray(server) : QByteArray(server) + ",No";
    block.replace("\r\n127.0.0.1,No\r\n", "\r\n" + line + "\r\n");
    FakePorts fakes;
    ExamWorkspace ws;
    classRun(fakes, ws, kClassList, "127.0.0.1", block);
    ASSERT_EQ(ws.common.FromAddress, reply);
    ASSERT_EQ(ws.common.SmtpServer, "127.0.0.1");
    ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
      outcome = RunMailSend(request, &fakes.clock, postfix.plain, 20000);
    };
    const bool own = QString(reply) == "prof@example.org";
    if (!own) fakes.prompter.answer(vbYes);  // "Send to this server?"
    fakes.prompter.answer(vbNo);             // the statistics
    realRun(fakes, ws, {1});
    const QString question =
        "The results of this mail run go to the mail server: 127.0.0.1\r\n"
        "Reply address: " +
        QString(reply) + "\r\nThe reply address comes from the options of the file: " + work +
        "/class.dat\r\n\r\nSend to this server?";
    EXPECT_EQ(asked(fakes, question), own ? 0 : 1) << reply << " server \"" << server << '"';
    EXPECT_EQ(outcome.FilesSent, 1) << outcome.sendingText.toStdString();
    EXPECT_TRUE(fakes.prompter.allAnswersUsed()) << reply;
    EXPECT_EQ(fakes.settings.get("Mail", "ConfirmedSmtpServers"), "") << reply;
  }
  EXPECT_EQ(postfix.mailbox("s1", 4).size(), 4);
}

// A mail run that logs in (STARTTLS, AUTH LOGIN) in a child that stays
// alive afterwards, as the program does: neither the password nor its
// base64 form is anywhere in its writable memory once the run has ended,
// whether the server took the login and the mail or refused the login.
TEST_F(PostfixTest, NoPasswordOutlivesItsRun) {
  for (const bool accepted : {true, false}) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe2(toParent, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Nothing of the child returns into the test: it reports, waits and ends.
      ::close(toParent[0]);
      ::close(toChild[1]);
      FakePorts fakes;
      ExamWorkspace ws;
      classRun(fakes, ws, kClassList, "127.0.0.1");
      ws.common.SmtpAuthRequired = "Yes";
      fakes.settings.set("Mail", "CaFile", postfix.caFile());
      // Typed into the access dialog; the literals themselves are read-only data.
      ws.hooks.ShowForm8 = [accepted](const AccessRequest&) {
        return std::optional<AccessAnswer>(
            AccessAnswer{QStringLiteral("jo@example.org"),
                         accepted ? QStringLiteral("pass word") : QStringLiteral("wrong word")});
      };
      ws.hooks.ShowForm4 = [&](const MailSendRequest& request) {
        outcome = RunMailSend(request, &fakes.clock, postfix.secure, 20000, &fakes.settings);
      };
      fakes.prompter.answer(vbNo);
      realRun(fakes, ws, {1});
      // What shows that the scan sees this process's heap.
      const QByteArray marker = "vt-heap-marker-" + QByteArray::number(::getpid());
      const QByteArray report = QByteArray::number(outcome.FilesSent) + ' ' + marker + '\n';
      [[maybe_unused]] ssize_t w = ::write(toParent[1], report.constData(), size_t(report.size()));
      char c;
      [[maybe_unused]] ssize_t r = ::read(toChild[0], &c, 1);
      ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    QByteArray report(256, '\0');
    pollfd ready{toParent[0], POLLIN, 0};
    const ssize_t got =
        ::poll(&ready, 1, 90000) == 1 ? ::read(toParent[0], report.data(), size_t(report.size())) : -1;
    report.truncate(std::max<ssize_t>(got, 0));
    const QList<QByteArray> parts = report.trimmed().split(' ');
    QStringList leftovers, marker;
    if (parts.size() == 2) {
      const QString password = accepted ? "pass word" : "wrong word";
      const QString base64 = QString::fromLatin1(password.toLatin1().toBase64());
      leftovers =
          foundInMemory(child, {password.toLatin1(), utf16(password), base64.toLatin1(), utf16(base64)});
      marker = foundInMemory(child, {parts[1]});
    }
    if (got <= 0) ::kill(child, SIGKILL);  // a run that never ended
    [[maybe_unused]] ssize_t w = ::write(toChild[1], "x", 1);
    ::close(toChild[1]);
    ::close(toParent[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(parts.size(), 2) << report.toStdString();
    EXPECT_EQ(parts[0], accepted ? "1" : "0") << "the run did not end as the login should make it";
    EXPECT_FALSE(marker.isEmpty()) << "the scan did not see the child's heap";
    EXPECT_EQ(leftovers, QStringList()) << (accepted ? "accepted" : "refused");
  }
}

}  // namespace
