// SMTP replies as the mail sender reads them, over a real loopback
// connection. The input's lines are the server's replies ("NNN-" lines join
// the line after them): the greeting on connect, then one reply for each
// command line of the client (the message lines between DATA and "." are
// not commands). When the client sends nothing for a moment the next reply
// goes out anyway; after the last one the server hangs up.
// Variant bit 0: AUTH LOGIN required; bit 1: two mail files, so the replies
// left over serve a second connection.

#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzzsupport.h"
#include "mail/smtpsender.h"

namespace {

class ReplyServer : public QObject {
 public:
  explicit ReplyServer(std::vector<QByteArray> replies) : m_replies(std::move(replies)) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_server.nextPendingConnection()) accept(s);
    });
  }
  quint16 port() const { return m_server.serverPort(); }

 private:
  struct Conn {
    QByteArray buf;
    bool inData = false, askedData = false;
    QTimer idle;
  };
  void accept(QTcpSocket* s) {
    auto c = std::make_shared<Conn>();
    c->idle.setSingleShot(true);
    c->idle.setInterval(20);
    // The timer lives in the connection's state: the state must not be
    // held by its own timer's slot.
    QPointer<QTcpSocket> guard(s);
    Conn* state = c.get();
    connect(&c->idle, &QTimer::timeout, this, [this, guard, state] {
      if (guard) reply(guard, *state);
    });
    connect(s, &QTcpSocket::readyRead, this, [this, s, c] { read(s, *c); });
    connect(s, &QTcpSocket::disconnected, s, [s, c] {
      c->idle.stop();
      s->deleteLater();
    });
    reply(s, *c);
  }
  void read(QTcpSocket* s, Conn& c) {
    c.buf += s->readAll();
    qsizetype nl;
    while ((nl = c.buf.indexOf("\r\n")) >= 0) {
      const QByteArray line = c.buf.left(nl);
      c.buf.remove(0, nl + 2);
      if (c.inData) {
        if (line == ".")
          c.inData = false;
        else
          continue;
      } else {
        c.askedData = line.toUpper() == "DATA";
      }
      reply(s, c);
      if (s->state() != QAbstractSocket::ConnectedState) return;
    }
  }
  void reply(QTcpSocket* s, Conn& c) {
    if (m_next >= m_replies.size()) {
      c.idle.stop();
      s->disconnectFromHost();
      return;
    }
    const QByteArray& r = m_replies[m_next++];
    if (c.askedData && r.startsWith("354")) c.inData = true;
    c.askedData = false;
    s->write(r);
    c.idle.start();
  }
  QTcpServer m_server;
  std::vector<QByteArray> m_replies;
  size_t m_next = 0;
};

std::vector<QByteArray> splitReplies(const QByteArray& bytes) {
  std::vector<QByteArray> replies;
  QByteArray current;
  qsizetype pos = 0;
  while (pos < bytes.size()) {
    qsizetype nl = bytes.indexOf('\n', pos);
    const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
    const QByteArray line = bytes.mid(pos, end - pos);
    pos = end;
    current += line;
    if (nl >= 0 && line.size() >= 4 && line[3] == '-') continue;
    replies.push_back(current);
    current.clear();
  }
  if (!current.isEmpty()) replies.push_back(current);
  return replies;
}

void writeMailFile(const QString& path, const QByteArray& recipient) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(recipient + ",Student Name\r\n<html>\r\n.\r\nhi\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnv& env = fuzzEnv();
  env.reset();
  const FuzzInput input(data, size);

  const QString folder = env.work + "/mail";
  QDir().mkpath(folder);
  writeMailFile(folder + "/100000001.mai.html", "a1@x.org");
  if (input.mode & 2) writeMailFile(folder + "/100000002.mai.html", "a2@x.org");

  MailSendRequest req;
  req.SmtpServer = QStringLiteral("127.0.0.1");
  req.SmtpAuthRequired = (input.mode & 1) ? QStringLiteral("Yes") : QStringLiteral("No");
  req.SmtpUser64 = QStringLiteral("am8=");
  req.SmtpPassword64 = QStringLiteral("c2VjcmV0");
  req.MailFolderPath = folder;
  req.FromText = QStringLiteral("Prof X <prof@x.org>");
  req.SubjectText = QStringLiteral("Results");
  req.ContentType = QStringLiteral("text/html");

  ReplyServer server(splitReplies(input.bytes));
  const MailSendOutcome o = RunMailSend(req, &env.clock, server.port(), 1000);
  // For checking what a corpus file reaches.
  if (qEnvironmentVariableIsSet("VT_FUZZ_VERBOSE"))
    std::fprintf(stderr, "sent %d, errors %d: %s\n", o.FilesSent, o.SendErrors, qPrintable(o.sendingText));
  return 0;
}
