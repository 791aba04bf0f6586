/*
 * Tests the SMTP sender and its helper functions against two kinds of loopback server. RealServer
 * runs a Python SMTP server as a child process that writes each received message and its envelope
 * into a capture folder. ScriptedServer runs in process and plays one fixed reply list per
 * connection, recording every command and the message lines. Each test fills a mail folder with
 * files, runs a sender either through runToEnd or through RunMailSend, and then compares the
 * status, sending and summary texts, the renamed files and what the server received. Every fixture
 * calls app() before its first event loop, because QObjects, sockets and timers need the single
 * QCoreApplication.
 */
#include "mail/smtpsender.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/testports.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
// The same form as the QString printer, so a failing comparison of raw bytes shows the text
// between quotes instead of a byte dump.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"' << b.toStdString() << '"';
}
// Joins the entries with "|" so that two file or command lists that differ can be compared by eye
// on one line.
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join("|").toStdString() << ']';
}

namespace {

// The function-local statics build the one QCoreApplication on the first call and keep it for the
// whole process. argc and argv are static because QCoreApplication keeps referring to them for as
// long as it exists, so locals would dangle.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "mail_smtpsender_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

// Used in two ways: as the port a RealServer listens on, and, with nothing started on it, as a
// port where a connection attempt finds no server.
quint16 freePort() {
  return testPort();
}

// An ASSERT_TRUE inside a void helper returns from this helper only. The test goes on, but the
// failure is recorded and names the path.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// A missing or unreadable file reads as an empty array. A capture that never arrived then fails
// its comparison instead of stopping the test.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists only plain files, sorted by name, so the expected lists in the tests are written in
// alphabetical order and leave out subfolders.
QStringList names(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A received message as Python's email package reads it (fixtures/check_mail.py).
QJsonObject parsedMail(const QString& path) {
  // Waits for the script for up to 30 s. If it fails or prints no JSON object, the result is an
  // empty object, which callers check with isEmpty.
  QProcess p;
  p.start("/usr/bin/python3", {QString(VT_FIXTURES "/check_mail.py"), path});
  p.waitForFinished(30000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A test certificate authority and a server certificate for 127.0.0.1 that
// it signed, made in `folder` (fixtures/make_certs.sh).
bool makeCertificates(const QString& folder) {
  // True only if the script finished within 60 s, exited normally and returned code 0. A crash or
  // a time-out both count as failure.
  QProcess p;
  p.start("/bin/sh", {QString(VT_FIXTURES "/make_certs.sh"), folder});
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A real SMTP server on loopback, started for one test and stopped after it.
class RealServer {
 public:
  // No arguments: the plain aiosmtpd server; user and password: one that
  // requires AUTH LOGIN; a certificate folder (makeCertificates): one that
  // requires STARTTLS first.
  bool start(const QString& folder, const QString& user = {}, const QString& password = {},
             const QString& certFolder = {}) {
    // The port is taken afresh on each start and kept in the public field, so the test can hand it
    // to the sender.
    port = freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Puts the fixtures folder on Python's module path, so the handler named
    // "smtp_capture.Capture" and the helper script can import it.
    env.insert("PYTHONPATH", VT_FIXTURES);
    m_proc.setProcessEnvironment(env);
    // The server's output goes straight to the test's own stdout and stderr instead of being
    // buffered, unread, in the QProcess.
    m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(port);
    // With neither credentials nor certificates, the stock aiosmtpd module runs with the capture
    // handler. Any other mix runs the fixture script with the --auth and/or --tls options added
    // below.
    if (user.isEmpty() && certFolder.isEmpty()) {
      m_proc.start("/usr/bin/python3",
                   {"-m", "aiosmtpd", "-n", "-l", listen, "-c", "smtp_capture.Capture", folder});
    } else {
      QStringList args = {QString(VT_FIXTURES "/smtp_capture.py"), "127.0.0.1", QString::number(port),
                          folder};
      if (!user.isEmpty()) args << "--auth" << user << password;
      // The TLS option takes the server certificate and key files that makeCertificates wrote into
      // the same folder.
      if (!certFolder.isEmpty()) args << "--tls" << certFolder + "/server.pem" << certFolder + "/server.key";
      m_proc.start("/usr/bin/python3", args);
    }
    return waitReady();
  }
  // fixtures/stall_server.py: stops reading after its 354 reply.
  bool startStalling() {
    port = freePort();
    m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
    m_proc.start("/usr/bin/python3",
                 {QString(VT_FIXTURES "/stall_server.py"), "127.0.0.1", QString::number(port)});
    return waitReady();
  }
  bool waitReady() {
    // The start can fail outright, for example when python3 is missing. Only after the process has
    // started does polling the port make sense.
    if (!m_proc.waitForStarted(10000)) return false;
    // Ready once it takes a connection.
    for (int i = 0; i < 100; ++i) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, port);
      // A connection that succeeds within 200 ms means the server accepts connections. The probe
      // is aborted at once, with no QUIT, and is never used for mail.
      if (probe.waitForConnected(200)) {
        probe.abort();
        return true;
      }
      // A server that died, for example because the port was taken or an import failed, ends the
      // wait at once instead of after all 100 tries.
      if (m_proc.state() != QProcess::Running) return false;
      QThread::msleep(100);
    }
    // About 100 tries of up to 300 ms each: roughly 30 s before giving up.
    return false;
  }
  ~RealServer() {
    // Kills the child and waits up to 5 s, so the server is gone before the next test starts.
    if (m_proc.state() != QProcess::NotRunning) {
      m_proc.kill();
      m_proc.waitForFinished(5000);
    }
  }
  // Zero until start or startStalling has chosen a port.
  quint16 port = 0;

 private:
  QProcess m_proc;
};

// A server that plays a script per connection, for the faults a real server
// will not produce on request. Entry 0 of a script is the greeting, entry n
// the reply to the n-th command; "" stays silent, "<close>" hangs up, and
// "|" splits a reply into pieces sent a moment apart. The message lines
// after a 354 reply are collected, not answered, until the "." line.
class ScriptedServer : public QObject {
 public:
  // Port 0 lets the system pick a free loopback port, which port() reads back.
  ScriptedServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    // One newConnection signal can stand for several queued connections, so the loop drains all of
    // them.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_server.nextPendingConnection()) accept(s);
    });
  }
  quint16 port() const { return m_server.serverPort(); }

  // Connection n plays scripts[n]. A single entry therefore serves every connection, and {A, B, A}
  // varies only the second one. The vector must hold at least one script before the first client
  // connects.
  std::vector<QStringList> scripts;   // the last one serves every later connection
  // Each command line is stored as Latin-1 text without its CRLF. The end of a message shows up as
  // the marker "<data>".
  std::vector<QStringList> commands;  // per connection, as received
  // Lines are kept as they came over the wire, with dot-stuffing still in place and each followed
  // by CRLF. The closing "." line is not included.
  std::vector<QByteArray> data;       // per connection, the message lines
  // Called when the "." line arrives, before the reply to it is sent. A test can act at exactly
  // the moment the sender starts waiting for acceptance.
  std::function<void(int connection)> onDataEnd;
  // After the first piece of the reply to the n-th command has gone out.
  std::function<void(int connection, int step)> onReplied;

 private:
  // The state of one connection. index is its position in commands and data, step is the next
  // script entry to play, inData is set by a 354 reply, and buf holds a partial line between
  // reads.
  struct Conn {
    int index = 0, step = 0;
    bool inData = false;
    QByteArray buf;
  };
  void accept(QTcpSocket* s) {
    // The shared pointer is captured by the readyRead lambda, so the state lives exactly as long
    // as that connection's handler.
    auto c = std::make_shared<Conn>();
    // The index is read before the two emplace_back calls, so it names the slot those calls are
    // about to add.
    c->index = int(commands.size());
    commands.emplace_back();
    data.emplace_back();
    connect(s, &QTcpSocket::readyRead, this, [this, s, c] { read(s, *c); });
    // The socket itself is the context, so it is deleted after its own disconnect. QPointer guards
    // in reply() catch any late timers.
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    // Plays entry 0, the greeting, as soon as the client connects, before any command.
    reply(s, *c);
  }
  void read(QTcpSocket* s, Conn& c) {
    c.buf += s->readAll();
    qsizetype nl;
    // Lines are split only at CRLF. A lone CR or LF stays inside the line.
    while ((nl = c.buf.indexOf("\r\n")) >= 0) {
      const QByteArray line = c.buf.left(nl);
      c.buf.remove(0, nl + 2);
      if (c.inData) {
        // Inside DATA, lines are only collected. The continue skips reply(), so the script does
        // not advance per line.
        if (line != ".") {
          data[size_t(c.index)] += line + "\r\n";
          continue;
        }
        c.inData = false;
        commands[size_t(c.index)] << "<data>";
        // The callback runs before reply(), so it sees the state just before the sender gets its
        // answer to ".".
        if (onDataEnd) onDataEnd(c.index);
      } else {
        commands[size_t(c.index)] << QString::fromLatin1(line);
      }
      reply(s, c);
    }
  }
  void reply(QTcpSocket* s, Conn& c) {
    // The connection index is clamped to the last script. With scripts = {kNormal, refused},
    // connections 1, 2, 3 and later all play refused.
    const QStringList& script = scripts[std::min(size_t(c.index), scripts.size() - 1)];
    // A step past the end of the script reads as empty: the server goes silent.
    const QString r = c.step < script.size() ? script[c.step] : QString();
    // The step advances even for a silent entry, so entry n always answers the n-th command. A
    // later command is answered by a later entry.
    ++c.step;
    if (r.isEmpty()) return;
    if (r == "<close>") {
      s->disconnectFromHost();
      return;
    }
    // DATA mode starts as soon as a reply begins with 354, whatever command it answers.
    if (r.startsWith("354")) c.inData = true;
    // Example: "220-mail.x.org\r\n2|20 rea|dy" sends "220-mail.x.org\r\n2" now, "20 rea" after 40
    // ms and "dy\r\n" after 80 ms, testing that the sender joins the pieces of a reply.
    const QStringList pieces = r.split('|');
    for (int k = 0; k < pieces.size(); ++k) {
      QByteArray bytes = pieces[k].toLatin1();
      // Only the last piece gets a CRLF, and only if it lacks one. Entries with "\r\n" inside give
      // multi-line replies in one write.
      if (k == pieces.size() - 1 && !bytes.endsWith("\r\n")) bytes += "\r\n";
      if (k == 0) {
        s->write(bytes);
        s->flush();
        continue;
      }
      // The socket may be closed and deleted before a delayed piece is due. The guard turns that
      // write into nothing.
      QPointer<QTcpSocket> guard(s);
      QTimer::singleShot(40 * k, this, [guard, bytes] {
        if (guard) guard->write(bytes);
      });
    }
    // Runs after the first piece only. Later pieces may still be pending, and step - 1 is the
    // index of the entry just played.
    if (onReplied) onReplied(c.index, c.step - 1);
  }
  QTcpServer m_server;
};

// Lets the servers read what is still on its way to them.
void settle(int ms = 200) {
  // A local event loop that runs for ms milliseconds. The in-process servers' sockets need it to
  // read data, such as a trailing QUIT, that was still in flight when the sender finished.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs a sender until its run ends (the reply time-out bounds every wait).
void runToEnd(SmtpSender& sender) {
  QEventLoop loop;
  // The loop ends on runEnded or after 30 s, whichever comes first. The assertion below tells the
  // two apart.
  QObject::connect(&sender, &SmtpSender::runEnded, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  sender.start();
  // start() can end the run before returning, for example with an empty folder. Waiting then would
  // miss the signal already sent and stall until the 30 s timer.
  if (!sender.ended()) loop.exec();
  ASSERT_TRUE(sender.ended());
}

// Builds the exact status text expected. status("Finished..\r\n", 3, 0, 0) gives
// "Finished..\r\nMail files sent: 3\r\nMail files remaining: 0\r\nMail send errors: 0\r\n". The
// two failure-count lines are added only when their count is not zero.
QString status(const char* prefix, int sent, int remaining, int errors, int temporary = 0,
               int permanent = 0) {
  QString s = QStringLiteral("%1Mail files sent: %2\r\nMail files remaining: %3\r\nMail send errors: %4\r\n")
                  .arg(QString::fromLatin1(prefix))
                  .arg(sent)
                  .arg(remaining)
                  .arg(errors);
  if (temporary)
    s += QStringLiteral("Temporary failures (4xx): %1, will be retried by running again\r\n").arg(temporary);
  if (permanent) s += QStringLiteral("Permanent failures (5xx): %1\r\n").arg(permanent);
  return s;
}

// The replies of one smooth session by index: 0 greeting, 1 EHLO, 2 MAIL FROM, 3 RCPT TO, 4 DATA,
// 5 the final ".", 6 QUIT. Tests copy the list and replace one index to fault that step.
const QStringList kNormal = {"220 ready", "250 hello",  "250 sender ok", "250 rcpt ok",
                             "354 go",    "250 queued", "221 bye"};

// Each test gets a fresh work folder from TempFolderTest, a mail folder inside it, a capture
// folder for RealServer and a request with plain defaults.
class SmtpSenderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    // Comes before everything else, so the application object exists before any socket, timer or
    // sender is made.
    app();
    TempFolderTest::SetUp();
    // The C locale makes number and date formatting the same on every machine. TearDown restores
    // the system locale for later tests.
    QLocale::setDefault(QLocale::c());
    // The space and "&" in the name check that paths are passed through intact. The expected
    // folder text in the first real-server test shows the "&" doubled.
    mailFolder = work + "/mail & co";
    QDir().mkpath(mailFolder);
    capture = work + "/captured";
    QDir().mkpath(capture);
    // No SMTP authentication and an HTML body, so the plain tests need only a greeting-to-QUIT
    // exchange. Tests that need login or TLS change these fields.
    req.SmtpServer = "127.0.0.1";
    req.SmtpAuthRequired = "No";
    req.MailFolderPath = mailFolder;
    req.FromText = "Prof X <prof@x.org>";
    req.SubjectText = "Results";
    req.ContentType = "text/html";
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::system());
    TempFolderTest::TearDown();
  }
  // A mail file: the recipient before the comma on line 1, then the body.
  void mailFile(const QString& name, const QString& recipient, const QStringList& body = {"<html>", "hi"}) {
    writeFile(mailFolder + "/" + name,
              (recipient + ",Student Name\r\n" + body.join("\r\n") + "\r\n").toLatin1());
  }
  QString mailFolder, capture;
  MailSendRequest req;
  FixedClock clock;  // Tuesday 5 March 2024, 09:30:00: standard time
};

// Parse returns the text up to the first CRLF and removes it and the CRLF from its argument. A
// last line with no CRLF is returned whole and leaves the string empty.
TEST(SmtpHelpers, ParseTakesOneLine) {
  QString t = "one\r\ntwo";
  EXPECT_EQ(Parse(t), "one");
  EXPECT_EQ(t, "two");
  EXPECT_EQ(Parse(t), "two");
  EXPECT_EQ(t, "");
}

TEST(SmtpHelpers, NamesAndTypes) {
  QString name, ext;
  // The name keeps its extension and its letter case, and the extension is the part after the last
  // dot, still in capitals.
  GetFileNameExt("/home/me/REPORT.PDF", name, ext);
  EXPECT_EQ(name, "REPORT.PDF");
  EXPECT_EQ(ext, "PDF");
  EXPECT_EQ(mimeType(ext), "application/pdf");
  // mimeType lower-cases its argument in place, as the changed ext shows.
  EXPECT_EQ(ext, "pdf");
  GetFileNameExt("/home/me/README", name, ext);
  EXPECT_EQ(name, "README");
  EXPECT_EQ(ext, "");
  // No extension, like an extension missing from the table, gives the fallback type.
  EXPECT_EQ(mimeType(ext), "application/unknown");
  const std::pair<const char*, const char*> table[] = {
      {"jpeg", "image/jpeg"},        {"Html", "text/html"},  {"mail", "message/RFC822"},
      {"wmv", "video/x-msvideo"},    {"mid", "audio/basic"}, {"xls", "application/msexcel"},
      {"exe", "application/unknown"}};
  for (const auto& [e, type] : table) {
    QString x = e;
    EXPECT_EQ(mimeType(x), type) << e;
  }
}

TEST(SmtpHelpers, SettingsFallBackToDefaults) {
  // An empty settings store and a null pointer both give the default port.
  MemorySettings s;
  EXPECT_EQ(SmtpPortSetting(&s), 25);
  EXPECT_EQ(SmtpPortSetting(nullptr), 25);
  s.set("Mail", "SmtpPort", "2525");
  EXPECT_EQ(SmtpPortSetting(&s), 2525);
  // Zero, a value above 65535, text and a negative number are each rejected and give 25.
  for (const char* bad : {"0", "70000", "x", "-5"}) {
    s.set("Mail", "SmtpPort", bad);
    EXPECT_EQ(SmtpPortSetting(&s), 25) << bad;
  }
  // Unset: no cap, the standard waits of each stage.
  EXPECT_EQ(SmtpReplyTimeoutSetting(&s), 0);
  s.set("Mail", "SmtpReplyTimeout", "5");
  EXPECT_EQ(SmtpReplyTimeoutSetting(&s), 5000);
  EXPECT_FALSE(ImplicitTlsSetting(&s));
  s.set("Mail", "ImplicitTls", "true");
  EXPECT_TRUE(ImplicitTlsSetting(&s));
}

// Each state has a standard wait in minutes. A cap of 0 means no cap. Otherwise the result is the
// smaller of the two: DataEnd is 10 min = 600000 ms, so a 4000 ms cap gives 4000 and a one-hour
// cap gives 600000.
TEST(SmtpHelpers, StandardWaitsPerStateAndTheCap) {
  const struct {
    SmtpState state;
    int minutes;
  } cases[] = {
      {SmtpState::Greeting, 5},     {SmtpState::Hello, 5},       {SmtpState::StartTls, 5},
      {SmtpState::TlsHandshake, 5}, {SmtpState::AuthUser, 5},    {SmtpState::MailFrom, 5},
      {SmtpState::RcptTo, 5},       {SmtpState::DataCommand, 2}, {SmtpState::DataBlock, 3},
      {SmtpState::DataDrain, 3},    {SmtpState::DataEnd, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SmtpStateWaitMs(c.state, 0), c.minutes * 60000) << int(c.state);
    EXPECT_EQ(SmtpStateWaitMs(c.state, 4000), 4000) << int(c.state);  // the cap shortens every wait
    EXPECT_EQ(SmtpStateWaitMs(c.state, 3600000), c.minutes * 60000) << int(c.state);  // and lengthens none
    EXPECT_FALSE(SmtpStateWaitText(c.state).isEmpty()) << int(c.state);
  }
  // Closed is the one state with no wait text. HelloFallback names HELO, the command sent after
  // EHLO is refused.
  EXPECT_EQ(SmtpStateWaitText(SmtpState::Closed), "");
  EXPECT_EQ(SmtpStateWaitText(SmtpState::HelloFallback), "the reply to HELO");
}

// Three mail files and one other file against the real capture server. The first body has lines
// starting with ".", which must come out unchanged once the server removes the dot-stuffing.
TEST_F(SmtpSenderTest, RealServerTakesEveryFileAndSeesTheMessageAsWritten) {
  RealServer server;
  ASSERT_TRUE(server.start(capture));
  mailFile("100000001.mai.html", "a1@x.org", {"<html>", ".", "..two", ".x", "end"});
  mailFile("100000002.mai.html", "a2@x.org");
  mailFile("100000003.mai.html", "a3@x.org");
  // Not named *.mai.html, so it is neither sent nor renamed.
  writeFile(mailFolder + "/notes.txt", "not a mail file\r\n");
  SmtpSender sender(req, &clock);
  sender.setPort(server.port);
  sender.setReplyTimeout(10000);
  runToEnd(sender);

  EXPECT_EQ(sender.statusText(), status("Finished..\r\n", 3, 0, 0));
  EXPECT_EQ(sender.folderText(), "Mail copies folder: " + work + "/mail && co");
  EXPECT_EQ(sender.command1Caption(), "OK");
  EXPECT_EQ(sender.progressMaximum(), 2);
  EXPECT_EQ(names(mailFolder),
            QStringList({"100000001.sent.html", "100000002.sent.html", "100000003.sent.html", "notes.txt"}));

  // Each .env file holds the envelope sender, the recipient, and "auth:" followed by the login
  // user, which is empty here.
  EXPECT_EQ(readFile(capture + "/msg-1.env"), "prof@x.org\na1@x.org\nauth:\n");
  EXPECT_EQ(readFile(capture + "/msg-3.env"), "prof@x.org\na3@x.org\nauth:\n");
  const QByteArray first = readFile(capture + "/msg-1.eml");
  EXPECT_TRUE(
      first.startsWith(MailDateLine(clock.when).toLatin1() + "\r\nMessage-id: <GRV.2024030509300000."));
  const QString idLine = QString::fromLatin1(first).section("\r\n", 1, 1);
  // The rest of the id is 16 hex digits and the server's address.
  EXPECT_TRUE(QRegularExpression("^Message-id: <GRV\\.2024030509300000\\.[0-9a-f]{16}@127\\.0\\.0\\.1>$")
                  .match(idLine)
                  .hasMatch())
      << idLine.toStdString();
  // Everything from the FROM header on is fixed, so it is compared whole. The header names are in
  // capitals and the body is quoted-printable UTF-8 HTML.
  EXPECT_EQ(first.mid(first.indexOf("FROM: ")),
            "FROM: Prof X <prof@x.org>\r\n"
            "TO: a1@x.org\r\n"
            "SUBJECT: Results\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/html; charset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "<html>\r\n.\r\n..two\r\n.x\r\nend\r\n"
            "\r\n");
  EXPECT_TRUE(readFile(capture + "/msg-3.eml").contains("Message-id: <GRV.2024030509300002."));
}

// Attachments are read from ready-made base64 copies named path + ".tmp64". The 2000 characters
// split into lines of 996, 996 and 8. The 996-character file gives exactly one line, and the empty
// one gives none.
TEST_F(SmtpSenderTest, RealServerReceivesAttachmentsInLinesOf996) {
  RealServer server;
  ASSERT_TRUE(server.start(capture));
  mailFile("100000001.mai.html", "a1@x.org");
  QByteArray big;
  for (int i = 0; i < 2000; ++i) big += "ABCDEFGHIJ"[i % 10];
  writeFile(work + "/REPORT.PDF.tmp64", big);
  writeFile(work + "/notes.txt.tmp64", big.left(996));
  writeFile(work + "/empty.tmp64", "");
  // Paths are listed without ".tmp64". The sender adds it when reading.
  req.AttachmentPaths = {work + "/REPORT.PDF", work + "/notes.txt", work + "/empty"};
  SmtpSender sender(req, &clock);
  sender.setPort(server.port);
  sender.setReplyTimeout(10000);
  runToEnd(sender);
  ASSERT_EQ(sender.FilesSent(), 1) << sender.sendingText().toStdString();

  // The boundary that every part of the multipart body is expected to start with.
  const QByteArray part = "--mixpart_boundary_vxq_00023\r\n";
  const QByteArray received = readFile(capture + "/msg-1.eml");
  const qsizetype from = received.indexOf("FROM: ");
  // A text file gets text/plain with a Latin-1 charset, a PDF application/pdf, and a name without
  // extension application/unknown. Each name appears in both Content-Type and Content-Disposition.
  const QByteArray expected =
      "FROM: Prof X <prof@x.org>\r\n"
      "TO: a1@x.org\r\n"
      "SUBJECT: Results\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed;\r\n"
      "              boundary=\"mixpart_boundary_vxq_00023\"\r\n"
      "\r\n" +
      part +
      "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "<html>\r\nhi\r\n\r\n\r\n" +
      part +
      "Content-Type: application/pdf;\r\n    name=\"REPORT.PDF\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment;\r\n    filename=\"REPORT.PDF\"\r\n\r\n" +
      big.left(996) + "\r\n" + big.mid(996, 996) + "\r\n" + big.mid(1992) + "\r\n\r\n\r\n" + part +
      "Content-Type: text/plain; charset=\"iso-8859-1\";\r\n    "
      "name=\"notes.txt\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment;\r\n    filename=\"notes.txt\"\r\n\r\n" +
      big.left(996) + "\r\n\r\n\r\n" + part +
      "Content-Type: application/unknown;\r\n    name=\"empty\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment;\r\n    filename=\"empty\"\r\n\r\n"
      "\r\n--mixpart_boundary_vxq_00023--\r\n";
  EXPECT_EQ(received.mid(from), expected);
  EXPECT_TRUE(
      received.startsWith(MailDateLine(clock.when).toLatin1() + "\r\nMessage-id: <GRV.2024030509300000."));

  // OK deletes the base64 copies, and only those.
  bool closed = false;
  QObject::connect(&sender, &SmtpSender::closeRequested, [&] { closed = true; });
  sender.command1Click();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(QFile::exists(work + "/REPORT.PDF.tmp64"));
  EXPECT_FALSE(QFile::exists(work + "/empty.tmp64"));
  EXPECT_TRUE(QFile::exists(mailFolder + "/100000001.sent.html"));
}

// The server demands AUTH LOGIN but offers no STARTTLS. The password has spaces at both ends, to
// check that they survive base64 and login.
TEST_F(SmtpSenderTest, RealServerWithAuthLoginButNoTls) {
  RealServer server;
  ASSERT_TRUE(server.start(capture, "jo", " s3cret "));
  mailFile("1.mai.html", "a1@x.org");
  mailFile("2.mai.html", "a2@x.org");
  req.SmtpAuthRequired = "Yes";
  // The request carries both credentials base64-encoded, built here from the plain text.
  req.SmtpUser64 = QString::fromLatin1(QByteArray("jo").toBase64());
  req.SmtpPassword64 = QString::fromLatin1(QByteArray(" s3cret ").toBase64());

  // No STARTTLS on offer: the password is not sent in clear unless allowed.
  const MailSendOutcome refused = RunMailSend(req, &clock, server.port, 10000);
  EXPECT_EQ(refused.statusText, status("Fatal Error..\r\n", 0, 2, 1));
  EXPECT_TRUE(refused.sendingText.startsWith(PlainAuthRefusedText())) << refused.sendingText.toStdString();
  EXPECT_TRUE(refused.summaryText.contains("\r\n1 <a1@x.org>: " + PlainAuthRefusedText() + "\r\n"))
      << refused.summaryText.toStdString();
  // The refusal is the client's own, so no 4xx or 5xx reply is counted. Nothing reaches the
  // capture folder either.
  EXPECT_EQ(refused.PermanentFailures + refused.TemporaryFailures, 0);  // no refusal of the mail itself
  EXPECT_TRUE(refused.sendingText.contains("Mail/AllowPlainAuth"));
  EXPECT_TRUE(refused.sendingText.endsWith(QString("(127.0.0.1:%1)").arg(server.port)));
  EXPECT_EQ(names(capture), QStringList());

  MemorySettings settings;
  // With this setting the same request logs in without TLS and sends both files. The envelope
  // records the user.
  settings.set("Mail", "AllowPlainAuth", "1");
  const MailSendOutcome ok = RunMailSend(req, &clock, server.port, 10000, &settings);
  EXPECT_EQ(ok.statusText, status("Finished..\r\n", 2, 0, 0)) << ok.sendingText.toStdString();
  EXPECT_EQ(readFile(capture + "/msg-2.env"), "prof@x.org\na2@x.org\nauth:jo\n");

  // A wrong password ends the run at the first refusal, with the reply.
  for (const QString& n : names(mailFolder))
    QFile::rename(mailFolder + "/" + n, mailFolder + "/" + QString(n).replace(".sent.", ".mai."));
  req.SmtpPassword64 = QString::fromLatin1(QByteArray("s3cret").toBase64());
  const MailSendOutcome bad = RunMailSend(req, &clock, server.port, 10000, &settings);
  EXPECT_EQ(bad.statusText, status("Fatal Error..\r\n", 0, 2, 1));
  EXPECT_TRUE(bad.sendingText.startsWith("The mail server refused the login: 535 "))
      << bad.sendingText.toStdString();
  // Neither file is renamed, so a later run tries both again.
  EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html", "2.mai.html"}));
}

// Three files, three connections: the second connection's script refuses the recipient, so only
// file 2 stays unsent.
TEST_F(SmtpSenderTest, FileRefusedAtRcptFailsOnlyThatFile) {
  ScriptedServer server;
  QStringList refused = kNormal;
  refused[3] = "550 no such user here";
  server.scripts = {kNormal, refused, kNormal};
  // A body starting with "." must go out dot-stuffed as "..", as the check on data[0] below shows.
  mailFile("1.mai.html", "a1@x.org", {".", "x"});
  mailFile("2.mai.html", "a2@x.org");
  // A line end inside an address never starts a command of its own.
  writeFile(mailFolder + "/3.mai.html", "a3@x.org\rDATA,Name\r\nbody\r\n");
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
  // Two sent, one remaining, one error, no temporary and one permanent failure.
  EXPECT_EQ(o.statusText, status("Finished..\r\n", 2, 1, 1, 0, 1));
  EXPECT_EQ(o.summaryText,
            "Mail not accepted for 1 of 3 students:\r\n2 <a2@x.org>: 550 no such user here\r\n");
  EXPECT_EQ(names(mailFolder), QStringList({"1.sent.html", "2.mai.html", "3.sent.html"}));
  ASSERT_EQ(server.commands.size(), 3u);
  // After a refused RCPT the sender skips DATA and goes straight to QUIT, as the second
  // connection's list shows.
  EXPECT_EQ(server.commands[0], QStringList({"EHLO [127.0.0.1]", "MAIL FROM:<prof@x.org>",
                                             "RCPT TO:<a1@x.org>", "DATA", "<data>", "QUIT"}));
  EXPECT_EQ(server.commands[1],
            QStringList({"EHLO [127.0.0.1]", "MAIL FROM:<prof@x.org>", "RCPT TO:<a2@x.org>", "QUIT"}));
  // The bare CR from the file is gone, and what followed it stays inside the address, not in a
  // command of its own.
  EXPECT_EQ(server.commands[2][2], "RCPT TO:<a3@x.orgDATA>");
  EXPECT_TRUE(server.data[0].endsWith("\r\n..\r\nx\r\n\r\n"));
  EXPECT_TRUE(server.data[0].contains("\r\nFROM: Prof X <prof@x.org>\r\n"));
}

// Each case changes one script step. With a 300 ms reply time-out the silent cases end quickly.
// Every case must stop after the first connection, with both files left unsent.
TEST_F(SmtpSenderTest, FatalRepliesStopTheRun) {
  struct Case {
    const char* name;
    int step;
    const char* reply;
    const char* shown;
    int temporary, permanent;
    const char* summary;  // the line of student 1
  };
  const Case cases[] = {
      {"421 greeting", 0, "421 closing down", "Mail Service Not Available..send halted", 1, 0,
       "1 <a1@x.org>: 421 closing down (temporary: will be retried by running again)"},
      {"501 to MAIL FROM", 2, "501 bad syntax", "Fatal Mail Error..send halted", 0, 1,
       "1 <a1@x.org>: 501 bad syntax"},
      // The halt names the student, the address and the server's reply.
      {"554 to DATA", 4, "554 5.5.1 Error: no valid recipients",
       "Fatal Mail Error..send halted: student 1 <a1@x.org>: 554 5.5.1 Error: no valid recipients", 0, 1,
       "1 <a1@x.org>: 554 5.5.1 Error: no valid recipients"},
      // A server going down halts the run even at RCPT TO.
      {"421 to RCPT TO", 3, "421 4.3.2 shutting down",
       "Mail Service Not Available..send halted: student 1 <a1@x.org>: 421 4.3.2 shutting down", 1, 0,
       "1 <a1@x.org>: 421 4.3.2 shutting down (temporary: will be retried by running again)"},
      {"silent greeting", 0, "", "No Reply from Mail Server..send halted", 0, 0,
       "1 <a1@x.org>: No Reply from Mail Server..send halted"},
      // After the final "." the mail may well have been delivered.
      {"silent after the message", 5, "",
       "No Reply from Mail Server..send halted: the server may have delivered the mail of student 1 "
       "<a1@x.org>; "
       "check before mailing that student again",
       0, 0, "1 <a1@x.org>: the server may have delivered this mail (no reply to the final \".\")"},
  };
  for (const Case& c : cases) {
    // Clears the folder, so each case starts from the same two unsent files.
    for (const QString& n : names(mailFolder)) QFile::remove(mailFolder + "/" + n);
    mailFile("1.mai.html", "a1@x.org");
    mailFile("2.mai.html", "a2@x.org");
    ScriptedServer server;
    QStringList script = kNormal;
    script[c.step] = c.reply;
    server.scripts = {script};
    // A single script serves any connection, yet each expectation says that one connection was
    // made.
    const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 300);
    EXPECT_EQ(o.statusText, status("Fatal Error..\r\n", 0, 2, 1, c.temporary, c.permanent)) << c.name;
    EXPECT_EQ(o.sendingText, QString(c.shown) + QString(" (127.0.0.1:%1)").arg(server.port())) << c.name;
    // Student 2 is listed as not tried, apart from any failure of its own.
    EXPECT_EQ(o.summaryText, QString("Mail not accepted for 2 of 2 students:\r\n") + c.summary +
                                 "\r\n2 <a2@x.org>: not tried: the run stopped before this mail\r\n")
        << c.name;
    EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html", "2.mai.html"})) << c.name;
    EXPECT_EQ(server.commands.size(), 1u) << c.name;
  }
}

// Two ways a run dies before any reply is accepted: no listener at all, and a server that hangs up
// at step 2, in place of its reply to MAIL FROM.
TEST_F(SmtpSenderTest, ConnectionFaultsStopTheRun) {
  mailFile("1.mai.html", "a1@x.org");
  // Nothing listens on the port.
  const MailSendOutcome refused = RunMailSend(req, &clock, freePort(), 5000);
  EXPECT_EQ(refused.statusText, status("Fatal Error..\r\n", 0, 1, 1));
  EXPECT_FALSE(refused.sendingText.isEmpty());

  // The server hangs up instead of answering.
  ScriptedServer server;
  QStringList script = kNormal;
  // The entry answering MAIL FROM closes the connection instead.
  script[2] = "<close>";
  server.scripts = {script};
  const MailSendOutcome closed = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(closed.statusText, status("Fatal Error..\r\n", 0, 1, 1));
  EXPECT_TRUE(closed.sendingText.contains("closed", Qt::CaseInsensitive)) << closed.sendingText.toStdString();
  EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html"}));
}

// The greeting comes in three pieces and the EHLO reply in two, 40 ms apart. The sender must put
// them together before acting.
TEST_F(SmtpSenderTest, AuthExchangeWithRepliesInPieces) {
  ScriptedServer server;
  server.scripts = {{"220-mail.x.org\r\n2|20 rea|dy", "250-mail.x.org\r\n|250-AUTH LOGIN PLAIN\r\n250 OK",
                     "334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "235 authenticated", "250 ok", "250 ok",
                     "354 go", "250 queued"}};
  mailFile("1.mai.html", "a1@x.org");
  req.SmtpAuthRequired = "Yes";
  // Base64 text given as it should appear on the wire. The recorded commands show it sent
  // unchanged.
  req.SmtpUser64 = "am8=";
  req.SmtpPassword64 = "czNjcmV0";
  MemorySettings settings;
  settings.set("Mail", "AllowPlainAuth", "true");
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000, &settings);
  EXPECT_EQ(o.statusText, status("Finished..\r\n", 1, 0, 0)) << o.sendingText.toStdString();
  // QUIT may still be in flight when the run ends. Settling lets the server record it.
  settle();
  ASSERT_EQ(server.commands.size(), 1u);
  EXPECT_EQ(server.commands[0],
            QStringList({"EHLO [127.0.0.1]", "AUTH LOGIN", "am8=", "czNjcmV0", "MAIL FROM:<prof@x.org>",
                         "RCPT TO:<a1@x.org>", "DATA", "<data>", "QUIT"}));
  // The credentials are never shown.
  EXPECT_FALSE(o.sendingText.contains("czNjcmV0"));
  EXPECT_FALSE(o.statusText.contains("czNjcmV0"));
}

// The server never answers the final ".". Cancel must end the run at once, without waiting out the
// 10-minute standard wait.
TEST_F(SmtpSenderTest, CancelAfterTheFinalDotEndsAtOnceAndNamesTheStudent) {
  ScriptedServer server;
  QStringList slow = kNormal;
  slow[5] = "";  // the acceptance never comes in time
  server.scripts = {slow};
  mailFile("1.mai.html", "a1@x.org");
  mailFile("2.mai.html", "a2@x.org");
  SmtpSender sender(req, &clock);
  sender.setPort(server.port());
  QElapsedTimer t;
  // Runs when "." reaches the server. The 300 ms delay lets the sender enter its DataEnd wait
  // before the checks.
  server.onDataEnd = [&](int) {
    // The window says what the run waits for: here the standard 10 minutes.
    QTimer::singleShot(300, &sender, [&] {
      // No setReplyTimeout call was made, so the standard 10-minute DataEnd wait applies.
      EXPECT_EQ(sender.currentWaitMs(), 600000);
      EXPECT_TRUE(sender.waitText().startsWith(
          "Waiting for the server to accept the mail (the reply to the final \".\"): "))
          << sender.waitText().toStdString();
      EXPECT_TRUE(sender.waitText().contains("of up to 10 min")) << sender.waitText().toStdString();
      EXPECT_EQ(sender.command1Caption(), "Cancel");
      t.start();
      sender.command1Click();
    });
  };
  runToEnd(sender);
  // Measured from the click, so it covers only how long cancelling takes.
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_EQ(sender.statusText(), status("Send Terminated..\r\n", 0, 2, 0));
  EXPECT_EQ(
      sender.sendingText(),
      "Cancelled after the final \".\": the server may have delivered the mail of student 1 <a1@x.org>; "
      "check before mailing that student again");
  EXPECT_TRUE(sender.summaryText().contains("1 <a1@x.org>: the server may have delivered this mail"))
      << sender.summaryText().toStdString();
  EXPECT_EQ(sender.waitText(), "");
  // The possibly delivered mail is still left unsent, and the summary tells the user to check.
  EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html", "2.mai.html"}));
  EXPECT_EQ(server.commands.size(), 1u);

  // An acceptance already on its way still counts.
  ScriptedServer quick;
  quick.scripts = {kNormal};
  SmtpSender second(req, &clock);
  second.setPort(quick.port());
  // onReplied runs from the server's read handler while "250 queued" is already written. The click
  // reaches the sender before it has read that reply, and the acceptance must still count.
  quick.onReplied = [&](int, int step) {
    if (step == 5) second.command1Click();
  };
  runToEnd(second);
  EXPECT_EQ(second.statusText(), status("Send Terminated..\r\n", 1, 1, 0));
  EXPECT_EQ(names(mailFolder), QStringList({"1.sent.html", "2.mai.html"}));
}

// Folder, address and attachment checks that end or fail a run before any connection is made.
TEST_F(SmtpSenderTest, RunsThatNeedNoServer) {
  // An empty folder ends at once.
  MailSendOutcome o = RunMailSend(req, &clock, freePort(), 300);
  EXPECT_EQ(o.statusText, status("Finished..\r\n", 0, 0, 0));
  SmtpSender empty(req, &clock);
  // A run with no files ends inside start(), with nothing left to wait for.
  empty.start();
  EXPECT_TRUE(empty.ended());
  EXPECT_EQ(empty.progressMaximum(), 1);

  // A missing attachment copy, or a mail file without an address, fails
  // that file without a connection.
  mailFile("1.mai.html", "a1@x.org");
  // A mail file whose first line has nothing before the comma: no recipient.
  writeFile(mailFolder + "/0.mai.html", ",Nobody\r\nbody\r\n");
  // An attachment whose .tmp64 copy does not exist. Both files fail, giving two errors, and the
  // shown text is the attachment failure.
  req.AttachmentPaths[1] = work + "/gone.pdf";
  o = RunMailSend(req, &clock, freePort(), 300);
  EXPECT_EQ(o.statusText, status("Finished..\r\n", 0, 2, 2));
  EXPECT_EQ(o.sendingText, "Unable to read attachment gone.pdf");
  req.AttachmentPaths[1].clear();

  // Only *.mai.txt files are listed for a body that is not HTML.
  req.ContentType = "text/plain";
  o = RunMailSend(req, &clock, freePort(), 300);
  EXPECT_EQ(o.listedFiles, 0);
}

// The real server here demands STARTTLS before AUTH LOGIN, with a certificate signed by a test
// authority made for this test.
TEST_F(SmtpSenderTest, StartTlsBeforeAuthAndMessagesMailProgramsRead) {
  const QString certs = work + "/certs";
  QDir().mkpath(certs);
  ASSERT_TRUE(makeCertificates(certs));
  RealServer server;
  ASSERT_TRUE(server.start(capture, "jo", " pass word ", certs));
  // A long answer row, non-ASCII text in the body, the From and the subject,
  // and an attachment whose name is not ASCII.
  QString row;
  // A 1314-character line, longer than the 998 allowed on the wire. Python must join it back into
  // one line.
  for (int i = 0; i < 1314; ++i) row += QChar(u"AB C"[i % 4]);
  writeFile(mailFolder + "/1.mai.html",
            ("a1@x.org,,,\r\n<html>\r\n" + row.toLatin1() + "\r\ncaf\xe9 \xfc\r\n").constData());
  mailFile("2.mai.html", "a2@x.org");
  QByteArray pdf(3000, '\0');
  // A byte pattern far from text, so only an exact transfer gives the same SHA-256.
  for (int i = 0; i < pdf.size(); ++i) pdf[i] = char(i * 13 + 1);
  writeFile(work + QString::fromUtf8("/r\u00e9sum\u00e9.pdf.tmp64"), pdf.toBase64());
  req.AttachmentPaths[0] = work + QString::fromUtf8("/r\u00e9sum\u00e9.pdf");
  req.FromText = QString::fromUtf8("J\u00fcrgen M\u00fcller <prof@x.org>");
  req.SubjectText = QString::fromUtf8("Midterm \u2013 r\u00e9sultats \u20ac");
  req.SmtpAuthRequired = "Yes";
  req.SmtpUser64 = QString::fromLatin1(QByteArray("jo").toBase64());
  req.SmtpPassword64 = QString::fromLatin1(QByteArray(" pass word ").toBase64());

  // Without the test authority the certificate does not verify.
  const MailSendOutcome untrusted = RunMailSend(req, nullptr, server.port, 10000);
  EXPECT_EQ(untrusted.statusText, status("Fatal Error..\r\n", 0, 2, 1));
  EXPECT_TRUE(untrusted.sendingText.startsWith("The mail server's certificate does not verify: "))
      << untrusted.sendingText.toStdString();
  // Verification fails before login, so nothing reaches the capture folder.
  EXPECT_EQ(names(capture), QStringList());

  MemorySettings settings;
  // Trusting the test authority's certificate lets the same request succeed.
  settings.set("Mail", "CaFile", certs + "/ca.pem");
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const MailSendOutcome o = RunMailSend(req, nullptr, server.port, 10000, &settings);
  const qint64 after = QDateTime::currentSecsSinceEpoch();
  EXPECT_EQ(o.statusText, status("Finished..\r\n", 2, 0, 0)) << o.sendingText.toStdString();
  EXPECT_EQ(readFile(capture + "/msg-1.env"), "prof@x.org\na1@x.org\nauth:jo\n");

  const QJsonObject m = parsedMail(capture + "/msg-1.eml");
  ASSERT_FALSE(m.isEmpty());
  EXPECT_EQ(m["defects"].toArray(), QJsonArray());
  // No wire line of the message may exceed 998 characters, including the long row.
  EXPECT_LE(m["longestLine"].toInt(), 998);
  EXPECT_EQ(m["from"].toString(), QString::fromUtf8("J\u00fcrgen M\u00fcller <prof@x.org>"));
  EXPECT_EQ(m["subject"].toString(), req.SubjectText);
  EXPECT_GE(m["date"].toDouble(), double(before - 1));
  EXPECT_LE(m["date"].toDouble(), double(after + 1));
  // The body as written, line ends aside; the row in one piece again.
  const QString text = m["texts"].toArray()[0].toString().replace("\r\n", "\n");
  EXPECT_TRUE(text.startsWith("<html>\n" + row + QString::fromUtf8("\ncaf\u00e9 \u00fc\n")))
      << text.toStdString();
  const QJsonObject att = m["attachments"].toArray()[0].toObject();
  EXPECT_EQ(att["name"].toString(), QString::fromUtf8("r\u00e9sum\u00e9.pdf"));
  EXPECT_EQ(att["sha256"].toString(),
            QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
  const QJsonObject second = parsedMail(capture + "/msg-2.eml");
  EXPECT_EQ(second["defects"].toArray(), QJsonArray());
  // Two messages of one run must carry different Message-ids.
  EXPECT_NE(second["messageId"].toString(), m["messageId"].toString());
}

// The stall server stops reading after its 354, so the sender's writes fill the socket buffers and
// stop. Only the reply time-out can end the wait.
TEST_F(SmtpSenderTest, ServerThatStopsReadingMidDataEndsWithinTheTimeOut) {
  RealServer server;
  ASSERT_TRUE(server.startStalling());
  mailFile("1.mai.html", "a1@x.org");
  mailFile("2.mai.html", "a2@x.org");
  // Far more than the socket buffers hold.
  QFile big(work + "/big.bin.tmp64");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  const QByteArray block(1 << 20, 'Q');
  // A 24 MiB base64 copy, far beyond what the socket buffers can hold.
  for (int i = 0; i < 24; ++i) big.write(block);
  big.close();
  req.AttachmentPaths[0] = work + "/big.bin";
  QElapsedTimer t;
  t.start();
  // A 1 s cap bounds every wait, and the whole run must end well inside 8 s.
  const MailSendOutcome o = RunMailSend(req, &clock, server.port, 1000);
  EXPECT_LT(t.elapsed(), 8000);
  EXPECT_EQ(o.statusText, status("Fatal Error..\r\n", 0, 2, 1));
  EXPECT_TRUE(o.sendingText.startsWith("No Reply from Mail Server..send halted"))
      << o.sendingText.toStdString();
  EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html", "2.mai.html"}));

  // Cancel drops the stalled connection at once.
  SmtpSender sender(req, &clock);
  sender.setPort(server.port);
  // With a 60 s cap the run would wait long. The cancel after 1.5 s must drop the stalled
  // connection at once.
  sender.setReplyTimeout(60000);
  QTimer::singleShot(1500, &sender, [&] { sender.command1Click(); });
  t.restart();
  runToEnd(sender);
  EXPECT_LT(t.elapsed(), 8000);
  EXPECT_EQ(sender.statusText(), status("Send Terminated..\r\n", 0, 2, 0));
  // No file is reported as accepted after the cancel.
  EXPECT_EQ(sender.acceptedFiles(), QStringList());
}

// The server offers SIZE 2000. A small mail declares its size in MAIL FROM. A mail over the limit
// is refused by the sender itself, with no MAIL FROM sent.
TEST_F(SmtpSenderTest, SizeIsDeclaredAndAMailOverTheLimitIsNotUploaded) {
  mailFile("1.mai.html", "a1@x.org");
  QStringList sized = kNormal;
  sized[1] = "250-mail.x.org\r\n250-SIZE 2000\r\n250 8BITMIME";
  ScriptedServer server;
  server.scripts = {sized};
  const MailSendOutcome small = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(small.FilesSent, 1) << small.sendingText.toStdString();
  ASSERT_EQ(server.commands.size(), 1u);
  // The size as the server counts it: the data with its line ends, without the final ".".
  EXPECT_EQ(server.commands[0][1], QString("MAIL FROM:<prof@x.org> SIZE=%1").arg(server.data[0].size()));

  for (const QString& n : names(mailFolder)) QFile::remove(mailFolder + "/" + n);
  mailFile("1.mai.html", "a1@x.org");
  mailFile("2.mai.html", "a2@x.org");
  // A 3000-byte copy puts each mail above 3000 bytes, over the 2000 limit.
  writeFile(work + "/big.pdf.tmp64", QByteArray(3000, 'Q'));
  req.AttachmentPaths[0] = work + "/big.pdf";
  ScriptedServer limited;
  limited.scripts = {sized};
  const MailSendOutcome big = RunMailSend(req, &clock, limited.port(), 5000);
  // Both files fail as permanent failures, yet the run finishes instead of halting.
  EXPECT_EQ(big.statusText, status("Finished..\r\n", 0, 2, 2, 0, 2));
  EXPECT_TRUE(QRegularExpression(
                  "^The mail of student 2 <a2@x.org> is 3\\d\\d\\d bytes, more than the server's limit of "
                  "2000 bytes: not sent \\(127\\.0\\.0\\.1:\\d+\\)$")
                  .match(big.sendingText)
                  .hasMatch())
      << big.sendingText.toStdString();
  EXPECT_TRUE(big.summaryText.contains("1 <a1@x.org>: the mail is ")) << big.summaryText.toStdString();
  settle();
  ASSERT_EQ(limited.commands.size(), 2u);
  // Each connection is only EHLO and QUIT: nothing is uploaded.
  for (const QStringList& c : limited.commands) EXPECT_EQ(c, QStringList({"EHLO [127.0.0.1]", "QUIT"}));

  // SIZE without a number announces no limit.
  sized[1] = "250-mail.x.org\r\n250 SIZE";
  ScriptedServer unlimited;
  unlimited.scripts = {sized};
  const MailSendOutcome any = RunMailSend(req, &clock, unlimited.port(), 5000);
  EXPECT_EQ(any.FilesSent, 2) << any.sendingText.toStdString();
  EXPECT_TRUE(unlimited.commands[0][1].startsWith("MAIL FROM:<prof@x.org> SIZE=3"));
}

// Five replies to the password, each treated as a refusal. The run ends after one connection, with
// the password sent exactly once and every file left unsent.
TEST_F(SmtpSenderTest, OneRefusedLoginEndsTheRun) {
  // Anything but the acceptance after the credentials (the password asked
  // for again, a reply out of turn) is a refusal too: the password goes once.
  for (const char* refusal :
       {"535 5.7.8 Error: authentication failed", "504 5.5.4 mechanism not available", "334 UGFzc3dvcmQ6",
        "250 2.0.0 Ok", "454 4.7.0 Temporary authentication failure"}) {
    for (const QString& n : names(mailFolder)) QFile::remove(mailFolder + "/" + n);
    for (int i = 1; i <= 3; ++i) mailFile(QString("%1.mai.html").arg(i), QString("a%1@x.org").arg(i));
    ScriptedServer server;
    server.scripts = {
        {"220 ready", "250-mail.x.org\r\n250 AUTH LOGIN", "334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", refusal}};
    req.SmtpAuthRequired = "Yes";
    req.SmtpUser64 = "am8=";
    req.SmtpPassword64 = "d3Jvbmc=";
    MemorySettings settings;
    settings.set("Mail", "AllowPlainAuth", "true");
    const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000, &settings);
    EXPECT_EQ(o.statusText, status("Fatal Error..\r\n", 0, 3, 1)) << refusal;
    EXPECT_EQ(o.sendingText, QString("The mail server refused the login: %1..send halted (127.0.0.1:%2)")
                                 .arg(refusal)
                                 .arg(server.port()));
    EXPECT_EQ(server.commands.size(), 1u) << refusal;  // one login, not one per student
    if (!server.commands.empty()) {
      EXPECT_EQ(server.commands[0].count("d3Jvbmc="), 1) << refusal;
    }
    EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html", "2.mai.html", "3.mai.html"}));
  }
}

// A 500 reply to EHLO makes the sender retry with HELO on the same connection.
TEST_F(SmtpSenderTest, OlderServersAndRefusedTexts) {
  // A server that does not know EHLO is greeted with HELO.
  ScriptedServer server;
  server.scripts = {{"220 ready", "500 what?", "250 hello", "250 ok", "250 ok", "354 go", "250 queued"}};
  mailFile("1.mai.html", "a1@x.org");
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(o.statusText, status("Finished..\r\n", 1, 0, 0)) << o.sendingText.toStdString();
  EXPECT_EQ(o.acceptedFiles, QStringList({"1.mai.html"}));
  settle();
  EXPECT_EQ(server.commands[0].mid(0, 3),
            QStringList({"EHLO [127.0.0.1]", "HELO [127.0.0.1]", "MAIL FROM:<prof@x.org>"}));

  // A line break in the From, the subject or an attachment name ends the
  // run before any connection.
  for (const char* field : {"from", "subject", "attachment"}) {
    MailSendRequest r = req;
    if (QByteArray(field) == "from") r.FromText = "Prof <prof@x.org>\nBcc: all@x.org";
    if (QByteArray(field) == "subject") r.SubjectText = "Results\r\nX-A: b";
    if (QByteArray(field) == "attachment") r.AttachmentPaths[0] = work + "/a\nb.pdf";
    // File 1 is already renamed to .sent, so only file 2 is listed: one remaining, one error.
    mailFile("2.mai.html", "a2@x.org");
    const MailSendOutcome x = RunMailSend(r, &clock, server.port(), 5000);
    EXPECT_EQ(x.statusText, status("Fatal Error..\r\n", 0, 1, 1)) << field;
    EXPECT_TRUE(x.sendingText.contains("holds a line break")) << field;
  }
  EXPECT_EQ(server.commands.size(), 1u);
}

// The refusal must be shown exactly as the server sent it, in its own letter case, with only the
// host and port added.
TEST_F(SmtpSenderTest, RepliesShowInTheServersOwnLetterCase) {
  // Server texts and base64 challenges are case-sensitive.
  mailFile("1.mai.html", "a1@x.org");
  ScriptedServer server;
  QStringList refused = kNormal;
  refused[3] = "550 5.1.1 <a1@x.org>: Recipient Unknown";
  server.scripts = {refused};
  req.SmtpAuthRequired = "No";
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(o.sendingText,
            QString("550 5.1.1 <a1@x.org>: Recipient Unknown (127.0.0.1:%1)").arg(server.port()));
}

TEST_F(SmtpSenderTest, BadAddressesNeverReachTheServerAndTheRunGoesOn) {
  // An address that smuggles ">" and SMTP parameters, and below one without "@". Each is skipped
  // before any connection, and the run goes on.
  mailFile("1.mai.html", "a1@x.org> NOTIFY=SUCCESS ORCPT=rfc822;boss@x.org");
  mailFile("2.mai.html", "a2@x.org");
  mailFile("3.mai.html", "a3 x.org");
  ScriptedServer server;
  server.scripts = {kNormal};
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(o.statusText, status("Finished..\r\n", 1, 2, 2));
  EXPECT_EQ(o.summaryText,
            "Mail not accepted for 2 of 3 students:\r\n"
            "1 <a1@x.org> NOTIFY=SUCCESS ORCPT=rfc822;boss@x.org>: not sent: a bad address, not one mailbox "
            "(a \">\" in the domain)\r\n"
            "3 <a3 x.org>: not sent: a bad address, not one mailbox (no \"@\")\r\n");
  EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html", "2.sent.html", "3.mai.html"}));
  // Only the good address opens a connection, and it is the only one the server sees.
  ASSERT_EQ(server.commands.size(), 1u);  // one connection, for the good address
  EXPECT_EQ(server.commands[0][2], "RCPT TO:<a2@x.org>");
}

// MAIL FROM carries the reply mailbox alone; a From text that is not one
// mailbox never reaches the server, where every MAIL FROM would halt.
TEST_F(SmtpSenderTest, MailFromCarriesTheReplyMailboxAlone) {
  // In each pass the FROM header carries the text as given, while MAIL FROM carries only the
  // mailbox inside the brackets.
  mailFile("1.mai.html", "a1@x.org");
  for (const char* from : {"\"Doe, J <x>\" <prof@x.org>", "<prof@x.org>", "prof@x.org"}) {
    // On the first pass there is no .sent file yet. The rename fails and 1.mai.html stays as
    // written.
    QFile::rename(mailFolder + "/1.sent.html", mailFolder + "/1.mai.html");
    ScriptedServer server;
    server.scripts = {kNormal};
    req.FromText = from;
    const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
    EXPECT_EQ(o.FilesSent, 1) << from;
    ASSERT_EQ(server.commands.size(), 1u) << from;
    EXPECT_EQ(server.commands[0][1], "MAIL FROM:<prof@x.org>") << from;
    EXPECT_TRUE(server.data[0].contains("\r\nFROM: " + QByteArray(from) + "\r\n"))
        << from << server.data[0].left(400).toStdString();
  }
  ScriptedServer server;
  server.scripts = {kNormal};
  QFile::rename(mailFolder + "/1.sent.html", mailFolder + "/1.mai.html");
  // Nested angle brackets are not one mailbox. The run halts before connecting, which settle then
  // confirms: no commands at all.
  req.FromText = "Prof X <prof <prof@x.org>>";
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(o.statusText, status("Fatal Error..\r\n", 0, 1, 1));
  EXPECT_TRUE(o.sendingText.startsWith("The reply address Prof X <prof <prof@x.org>> is not one mailbox ("))
      << o.sendingText.toStdString();
  settle();
  EXPECT_TRUE(server.commands.empty());
}

// A subject of over 3200 characters, a long From with a non-ASCII name and long attachment names.
// Python must find every header line at 78 characters or less, and each value whole once unfolded.
TEST_F(SmtpSenderTest, LongHeadersReachAMailProgramFoldedAndWhole) {
  RealServer server;
  ASSERT_TRUE(server.start(capture));
  mailFile("100000001.mai.html", "a1@x.org");
  QString title;
  // Appends "FinalN " pieces until the title reaches 3200 characters. Trimming then removes the
  // trailing space.
  for (int i = 0; title.size() < 3200; ++i) title += QString("Final%1 ").arg(i);
  title = QString::fromUtf8("Pr\u00fcfung ") + title.trimmed();
  req.SubjectText = title;
  req.FromText =
      QString::fromUtf8("Professor J\u00fcrgen ") + QString("Longname ").repeated(10) + "<prof@x.org>";
  const QString longName =
      QString("results of the midterm examination ").repeated(4).trimmed().replace(' ', '_') + ".txt";
  const QString foreignName = QString::fromUtf8("r\u00e9sultats_de_l'examen_").repeated(4) + ".txt";
  writeFile(work + "/" + longName + ".tmp64", QByteArray("one\r\n").toBase64());
  writeFile(work + "/" + foreignName + ".tmp64", QByteArray("two\r\n").toBase64());
  // The empty third path adds no attachment, as the count of two below shows.
  req.AttachmentPaths = {work + "/" + longName, work + "/" + foreignName, ""};
  SmtpSender sender(req, &clock);
  sender.setPort(server.port);
  sender.setReplyTimeout(10000);
  runToEnd(sender);
  ASSERT_EQ(sender.FilesSent(), 1) << sender.sendingText().toStdString();
  const QJsonObject m = parsedMail(capture + "/msg-1.eml");
  EXPECT_EQ(m["defects"].toArray(), QJsonArray());
  EXPECT_LE(m["longestHeaderLine"].toInt(), 78);
  EXPECT_EQ(m["subject"].toString(), title);
  // Python's reader keeps the fold between two encoded words of a display
  // name as a blank; the words themselves come back whole.
  EXPECT_EQ(m["from"].toString().simplified(), req.FromText.simplified());
  const QJsonArray atts = m["attachments"].toArray();
  ASSERT_EQ(atts.size(), 2);
  EXPECT_EQ(atts[0].toObject()["name"].toString(), longName);
  EXPECT_EQ(atts[1].toObject()["name"].toString(), foreignName);
}

}  // namespace

namespace {

// The wire bytes of an address beyond ASCII (read from a Latin-1 class
// list): never a raw Latin-1 byte; UTF-8 with SMTPUTF8 where the server
// offers it; to any other server nothing for that student, and the run goes
// on for the others.
TEST_F(SmtpSenderTest, AnAddressBeyondAsciiGoesOutInUtf8OnlyToAServerOfferingSmtputf8) {
  // The ü is a single Latin-1 byte. The wire must carry UTF-8, and only to a server that offers
  // SMTPUTF8.
  const QString juergen = QString::fromLatin1(
      "j\xFC"
      "rgen@x.org");
  mailFile("1.mai.html", juergen);
  mailFile("2.mai.html", "a2@x.org");
  {
    ScriptedServer server;
    // The first connection, for file 1, gets an EHLO reply without SMTPUTF8 and a reply for QUIT.
    // The second connection, for file 2, plays the normal session.
    server.scripts = {{"220 ready", "250-hello\r\n250 8BITMIME", "221 bye"}, kNormal};
    const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
    EXPECT_EQ(o.FilesSent, 1);
    EXPECT_EQ(o.summaryText, "Mail not accepted for 1 of 2 students:\r\n1 <" + juergen +
                                 ">: not sent: the address holds characters beyond ASCII and the mail "
                                 "server does not offer SMTPUTF8\r\n");
    settle();
    ASSERT_EQ(server.commands.size(), 2u);
    // The first connection ends right after EHLO, so nothing for the non-ASCII student is sent.
    EXPECT_EQ(server.commands[0].size(), 2) << server.commands[0].join(" | ").toStdString();  // EHLO, QUIT
    EXPECT_EQ(server.commands[0].last(), "QUIT");
    EXPECT_EQ(server.commands[1][2], "RCPT TO:<a2@x.org>");
    EXPECT_EQ(names(mailFolder), QStringList({"1.mai.html", "2.sent.html"}));
  }
  // Moves file 2 out of the *.mai.html pattern, so the second run lists file 1 alone.
  QFile::rename(mailFolder + "/2.sent.html", mailFolder + "/2.done");
  ScriptedServer server;
  QStringList utf8 = kNormal;
  utf8[1] = "250-hello\r\n250-SMTPUTF8\r\n250 8BITMIME";
  server.scripts = {utf8};
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(o.FilesSent, 1) << o.sendingText.toStdString();
  ASSERT_EQ(server.commands.size(), 1u);
  // The server stores each command through fromLatin1, so the UTF-8 bytes are compared as Latin-1
  // text.
  const QString wire = QString::fromLatin1(juergen.toUtf8());
  // This EHLO reply offers no SIZE, so the parameter is SMTPUTF8 alone.
  EXPECT_EQ(server.commands[0][1], "MAIL FROM:<prof@x.org> SMTPUTF8");
  EXPECT_EQ(server.commands[0][2], "RCPT TO:<" + wire + ">");
  EXPECT_TRUE(server.data[0].contains("\r\nTO: " + juergen.toUtf8() + "\r\n"))
      << server.data[0].toStdString();
}

// EHLO keywords are not case-sensitive: a server may offer "smtputf8".
TEST_F(SmtpSenderTest, EhloKeywordsAreReadInAnyLetterCase) {
  // Both keywords in the EHLO reply are in unusual letter case. The sender must still declare SIZE
  // and use SMTPUTF8 for this address.
  mailFile("1.mai.html", QString::fromLatin1("j\xFCrgen@x.org"));
  ScriptedServer server;
  QStringList lower = kNormal;
  lower[1] = "250-hello\r\n250-smtputf8\r\n250 Size 1000000";
  server.scripts = {lower};
  const MailSendOutcome o = RunMailSend(req, &clock, server.port(), 5000);
  EXPECT_EQ(o.FilesSent, 1) << o.sendingText.toStdString();
  ASSERT_EQ(server.commands.size(), 1u);
  EXPECT_TRUE(server.commands[0][1].startsWith("MAIL FROM:<prof@x.org> SIZE="))
      << server.commands[0][1].toStdString();
  // SIZE= comes first and SMTPUTF8 last in the MAIL FROM line.
  EXPECT_TRUE(server.commands[0][1].endsWith(" SMTPUTF8")) << server.commands[0][1].toStdString();
}

TEST_F(SmtpSenderTest, AServerTypedAsAnIpv6AddressLiteralIsReached) {
  QTcpServer six;
  // Machines without IPv6 loopback skip this test instead of failing it.
  if (!six.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback on this machine";
  QList<QByteArray> got;
  // Each connection gets a 421 greeting, which halts the run right after connecting. got counts
  // the connections.
  QObject::connect(&six, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = six.nextPendingConnection();
    s->write("421 busy\r\n");
    got << "connected";
  });
  mailFile("1.mai.html", "a1@x.org");
  // Both written forms of the loopback address must reach the server. The shown text keeps the
  // form the user typed.
  for (const char* typed : {"[::1]", "[IPv6:::1]"}) {
    got.clear();
    req.SmtpServer = typed;
    const MailSendOutcome o = RunMailSend(req, &clock, six.serverPort(), 5000);
    EXPECT_EQ(got.size(), 1) << typed;
    EXPECT_EQ(o.sendingText,
              QString("Mail Service Not Available..send halted (%1:%2)").arg(typed).arg(six.serverPort()));
  }
}

}  // namespace
