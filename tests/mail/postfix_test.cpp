// Mail runs against a real mail server: a private Postfix instance of the
// test's own (fixtures/postfix_instance.py) on loopback, with STARTTLS and a
// test CA, SASL logins, TLS from the first byte, an access map that refuses
// and greylists, a slow end of data and a size limit. What it delivers is
// read back from its Maildir the way a mail program reads it.

#include "analysis/analysispass.h"
#include "common/mailsettings.h"
#include "exam/datloader.h"
#include "mail/compose.h"
#include "mail/mailrun.h"
#include "mail/smtpsender.h"
#include "mainwindow/views.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/testports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A delivered message as Python's email package reads it (fixtures/check_mail.py).
QJsonObject parsedMail(const QString& path) {
  QProcess p;
  p.start("/usr/bin/python3", {QString(VT_FIXTURES "/check_mail.py"), path});
  p.waitForFinished(30000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

class Postfix {
 public:
  // Empty when the instance serves; otherwise why it could not start.
  QString start(const QString& root) {
    m_root = root;
    plain = testPort();
    secure = testPort();
    wrapped = testPort();
    slow = testPort();
    const QString out = script({"start", root, QString::number(plain), QString::number(secure),
                                QString::number(wrapped), QString::number(slow)});
    m_running = out == "ready";
    return m_running ? QString() : out.isEmpty() ? QStringLiteral("no answer from postfix_instance.py") : out;
  }
  ~Postfix() {
    if (m_running) script({"stop", m_root});
  }
  // The messages delivered to user@example.org, once there are `count`
  // (or when `waitMs` has passed).
  QStringList mailbox(const QString& user, int count, int waitMs = 20000) const {
    QElapsedTimer t;
    t.start();
    QStringList found;
    for (;;) {
      found.clear();
      for (const char* sub : {"new", "cur"}) {
        const QDir d(m_root + "/mail/example.org/" + user + "/" + sub);
        for (const QString& n : d.entryList(QDir::Files, QDir::Name)) found << d.filePath(n);
      }
      if (found.size() >= count || t.elapsed() > waitMs) return found;
      QThread::msleep(100);
    }
  }
  QString log() const {
    QFile f(m_root + "/maillog");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }
  // The log once it holds `line` (Postfix writes its log after the client
  // has gone, so a test waits for the line that ends what it counts), or as
  // it stands after waitMs.
  QString logOnce(const QString& line, int waitMs = 10000) const {
    QElapsedTimer t;
    t.start();
    for (;;) {
      const QString l = log();
      if (l.contains(line) || t.elapsed() > waitMs) return l;
      QThread::msleep(50);
    }
  }
  QString caFile() const { return m_root + "/certs/ca.pem"; }
  quint16 plain = 0, secure = 0, wrapped = 0, slow = 0;

 private:
  QString script(const QStringList& args) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/python3", QStringList{VT_FIXTURES "/postfix_instance.py"} + args);
    if (!p.waitForFinished(90000)) return QStringLiteral("postfix_instance.py did not finish");
    return QString::fromLocal8Bit(p.readAll()).trimmed();
  }
  QString m_root;
  bool m_running = false;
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

  Postfix postfix;
  QString mailFolder;
  MailSendRequest req;
  MemorySettings settings;
  FixedClock clock;
};

TEST_F(PostfixTest, ClassRunCountsGreylistingAndRefusalsApartAndTextAttachmentsReadAsWritten) {
  FakePorts fakes;
  ExamWorkspace ws;
  ws.ports = fakes.ports();
  installViewHooks(ws);
  ws.hooks.DisplayExamStats = [&] { DisplayExamStats(ws); };
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/mail_class.dat", work + "/class.dat"));
  writeBytes(work + "/class.rcl",
             "09,A,x,x,x,x,x,x,100000001,x,x,x,x,s1@example.org\r\n"
             "09,A,x,x,x,x,x,x,200000002,x,x,x,x,grey@example.org\r\n"
             "09,A,x,x,x,x,x,x,300000003,x,x,x,x,nobody@example.org\r\n"
             "09,A,x,x,x,x,x,x,400000004,x,x,x,x,s4@example.org\r\n");
  fakes.settings.set("Mail", "DefaultSmtpServer", "127.0.0.1");
  fakes.settings.set("Mail", "DefaultFromAddress", "prof@example.org");
  LoadMailDefaults(ws);
  DATreset(ws);
  ws.common.DatPath = work + "/class.dat";
  ASSERT_TRUE(LoadDAT(ws, false));
  ws.options.ExamTitle = true;
  ws.options.ExamTitleText = "Midterm";
  for (int p = 0; p < 4; ++p) ws.sheets.SheetFlags[size_t(p)] = 1;

  const QByteArray utf8 = "Pr\xc3\xbc" "fung am Montag \xe2\x80\x93 Raum 2\r\n";
  writeBytes(work + "/notes.txt", utf8);
  writeBytes(work + "/old.txt", "Pr\xfc" "fung\r\n");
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
  EXPECT_TRUE(outcome.statusText.endsWith("Mail send errors: 2\r\n"
                                          "Temporary failures (4xx): 1, will be retried by running again\r\n"
                                          "Permanent failures (5xx): 1\r\n"))
      << outcome.statusText.toStdString();
  EXPECT_EQ(outcome.summaryText,
            "Mail not accepted for 2 of 4 students:\r\n"
            "200000002 <grey@example.org>: 450 4.7.1 <grey@example.org>: Recipient address rejected: Greylisted, "
            "please try again later (temporary: will be retried by running again)\r\n"
            "300000003 <nobody@example.org>: 550 5.1.1 <nobody@example.org>: Recipient address rejected: User unknown "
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
        {"old.txt", "iso-8859-1", QString::fromLatin1("Pr\xfc" "fung\r\n")},
        {"plain.txt", QJsonValue::Null, "Room 2\r\n"},
    };
    for (int i = 0; i < 3; ++i) {
      const QJsonObject a = atts[i].toObject();
      EXPECT_EQ(a["name"].toString(), expected[i].name);
      EXPECT_EQ(a["type"].toString(), "text/plain");
      EXPECT_EQ(a["charset"], expected[i].charset) << expected[i].name;
      EXPECT_EQ(a["text"].toString().replace("\n", "\r\n").replace("\r\r\n", "\r\n"), expected[i].text) << expected[i].name;
    }
  }
}

TEST_F(PostfixTest, StartTlsLoginOnceAndARefusedRecipientNamed) {
  settings.set("Mail", "CaFile", postfix.caFile());
  mailFile("100000001.mai.html", "s1@example.org");
  mailFile("200000002.mai.html", "refused@example.org");
  mailFile("300000003.mai.html", "s3@example.org");
  login("pass word");
  const MailSendOutcome o = RunMailSend(req, &clock, postfix.secure, 20000, &settings);
  EXPECT_EQ(o.FilesSent, 1);
  // The road halts at Postfix's 554, and says at whom.
  EXPECT_EQ(o.sendingText, "Fatal Mail Error..send halted: student 200000002 <refused@example.org>: 554 5.7.1 "
                           "<refused@example.org>: Recipient address rejected: Access denied" + at(postfix.secure));
  EXPECT_EQ(o.summaryText, "Mail not accepted for 2 of 3 students:\r\n"
                           "200000002 <refused@example.org>: 554 5.7.1 <refused@example.org>: Recipient address "
                           "rejected: Access denied\r\n"
                           "300000003 <s3@example.org>: not tried: the run stopped before this mail\r\n");
  EXPECT_EQ(postfix.mailbox("s1", 1).size(), 1);

  // A wrong password costs one login, not one per student.
  for (const QString& n : QDir(mailFolder).entryList(QDir::Files)) QFile::remove(mailFolder + "/" + n);
  for (const char* n : {"1", "2", "3", "4"}) mailFile(QString(n) + ".mai.html", "s4@example.org");
  login("wrong");
  const MailSendOutcome bad = RunMailSend(req, &clock, postfix.secure, 20000, &settings);
  EXPECT_EQ(bad.FilesSent, 0);
  EXPECT_EQ(bad.sendingText, "The mail server refused the login: 535 5.7.8 Error: authentication failed: "
                             "authentication failure..send halted" + at(postfix.secure));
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
  EXPECT_EQ(impatient.sendingText,
            "No Reply from Mail Server..send halted: the server may have delivered the mail of student 100000001 "
            "<s1@example.org>; check before mailing that student again" + at(postfix.slow));
  // And so it did.
  EXPECT_EQ(postfix.mailbox("s1", 1).size(), 1);

  mailFile("200000002.mai.html", "s2@example.org");
  QFile::remove(mailFolder + "/100000001.mai.html");
  settings.set("Mail", "SmtpReplyTimeout", "10");
  const MailSendOutcome patient = RunMailSend(req, &clock, postfix.slow, 0, &settings);
  EXPECT_EQ(patient.FilesSent, 1) << patient.sendingText.toStdString();
  EXPECT_EQ(patient.statusText, "Finished..\r\nMail files sent: 1\r\nMail files remaining: 0\r\nMail send errors: 0\r\n");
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
  EXPECT_TRUE(o.sendingText.endsWith(" bytes, more than the server's limit of 60000 bytes: not sent" + at(postfix.plain)))
      << o.sendingText.toStdString();
  // The session ended after EHLO: no MAIL, no data.
  const QString log = postfix.logOnce("ehlo=1 quit=1 commands=2");
  EXPECT_TRUE(log.contains("ehlo=1 quit=1 commands=2")) << log.toStdString();
  EXPECT_FALSE(log.contains("exceeds")) << log.toStdString();
}

}  // namespace
