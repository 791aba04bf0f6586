#include "mail/smtpsender.h"

#include "common/ports.h"
#include "common/textutil.h"
#include "common/workspace.h"
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimeZone>

namespace {

const QString kBoundary = QStringLiteral("mixpart_boundary_vxq_00023");
constexpr int kBase64LineLength = 996;
// The socket's own buffer is kept below this while a message streams out.
constexpr qint64 kWriteHighWater = 256 * 1024;
// A reply longer than this is no SMTP reply.
constexpr qsizetype kMaxReply = 64 * 1024;
constexpr int kCloseGraceMs = 5000;

// Texts that reach a command or a header line keep no line ends or other
// control characters: they would start a new command or header.
QString commandSafe(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.unicode() >= 32 && c.unicode() != 127) out += c;
  return out;
}

QString counted(int n) { return formatPattern(n, QStringLiteral("###0")); }


}  // namespace

MailSendRequest MailSendRequest::fromTag(QString tag) {
  MailSendRequest r;
  r.SmtpServer = Parse(tag);
  r.SmtpAuthRequired = Parse(tag);
  r.SmtpUser64 = Parse(tag);
  r.SmtpPassword64 = Parse(tag);
  r.MailFolderPath = Parse(tag);
  r.FromText = Parse(tag);
  r.SubjectText = Parse(tag);
  r.ContentType = Parse(tag);
  for (auto& a : r.AttachmentPaths) a = Parse(tag);
  return r;
}

QString MailSendRequest::toTag() const {
  QString t;
  for (const QString* f : {&SmtpServer, &SmtpAuthRequired, &SmtpUser64, &SmtpPassword64, &MailFolderPath, &FromText,
                           &SubjectText, &ContentType})
    t += *f + CrLf;
  for (const auto& a : AttachmentPaths) t += a + CrLf;
  return t;
}

QString Parse(QString& text) {
  const qsizetype at = text.indexOf(CrLf);
  QString part;
  if (at < 0) {
    part = text;
    text.clear();
  } else {
    part = text.left(at);
    text.remove(0, at + 2);
  }
  return part;
}

void GetFileNameExt(const QString& fullpathname, QString& fname, QString& fextension) {
  const qsizetype slash = std::max(fullpathname.lastIndexOf(u'/'), fullpathname.lastIndexOf(u'\\'));
  fname = slash < 0 ? QString() : fullpathname.mid(slash + 1);
  const qsizetype dot = fullpathname.lastIndexOf(u'.');
  fextension = dot < 0 ? QString() : fullpathname.mid(dot + 1);
}

QString mimeType(QString& fileExt) {
  fileExt = fileExt.toLower();
  static const std::pair<const char*, const char*> table[] = {
      {"pdf", "application/pdf"},   {"xls", "application/msexcel"}, {"doc", "application/msword"},
      {"rtf", "application/rtf"},   {"zip", "application/zip"},     {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},           {"bmp", "image/x-xbitmap"},
      {"mail", "message/RFC822"},   {"txt", "text/plain"},          {"htm", "text/html"},
      {"html", "text/html"},        {"mpg", "video/mpeg"},          {"mpeg", "video/mpeg"},
      {"mov", "video/quicktime"},   {"wmv", "video/x-msvideo"},     {"avi", "video/avi"},
      {"mid", "audio/basic"},       {"wav", "audio/wav"},
  };
  for (const auto& [ext, type] : table)
    if (fileExt == QLatin1String(ext)) return QString::fromLatin1(type);
  return QStringLiteral("application/unknown");
}

bool IsUSAdaylighttime(const QDateTime& when) {
  const QDate d = when.date();
  const int month = d.month(), day = d.day(), hour = when.time().hour();
  if (month >= 4 && month <= 10) return true;
  if (month == 12 || month <= 2) return false;
  const int w = QDate(d.year(), month, 1).dayOfWeek() % 7 + 1;  // Sunday = 1
  if (month == 3) {
    const int secondSunday = w == 1 ? 8 : 16 - w;
    if (day != secondSunday) return day > secondSunday;
    return hour >= 2;
  }
  const int firstSunday = w == 1 ? 1 : 9 - w;
  if (day != firstSunday) return day < firstSunday;
  return hour < 2;
}

QString MailDateLine(const QDateTime& when) {
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = when.date();
  const int offsetMinutes = when.offsetFromUtc() / 60;
  const int a = std::abs(offsetMinutes);
  return QStringLiteral("DATE: %1, %2 %3 %4 %5 %6%7%8")
      .arg(QLatin1String(days[d.dayOfWeek() - 1]))
      .arg(d.day())
      .arg(QLatin1String(months[d.month() - 1]))
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(when.time().toString(QStringLiteral("HH:mm:ss")))
      .arg(offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+"))
      .arg(a / 60, 2, 10, QLatin1Char('0'))
      .arg(a % 60, 2, 10, QLatin1Char('0'));
}

QString MailMessageId(const QDateTime& when, int mailFileIndex, const QString& localAddress) {
  // An IPv6 address is no dot-atom; it stands as a domain literal.
  const QString domain = localAddress.isEmpty()       ? QStringLiteral("localhost")
                         : localAddress.contains(u':') ? u'[' + localAddress + u']'
                                                       : localAddress;
  const quint64 unique = QRandomGenerator::system()->generate64();
  return QStringLiteral("Message-id: <GRV.") + when.toString(QStringLiteral("yyyyMMddHHmm")) +
         QStringLiteral("%1").arg(mailFileIndex, 4, 10, QLatin1Char('0')) + u'.' +
         QStringLiteral("%1").arg(unique, 16, 16, QLatin1Char('0')) + u'@' + domain + u'>';
}

namespace {

bool printableAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 32 || c.unicode() > 126) return false;
  return true;
}

}  // namespace

QByteArray encodeHeaderText(const QString& text) {
  if (printableAscii(text)) return text.toLatin1();
  // Words of at most 45 bytes of UTF-8 (60 base64 characters, 72 with the
  // frame); a character is never split between two words.
  QByteArray out, chunk;
  auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
  };
  const QList<uint> codes = text.toUcs4();
  for (uint c : codes) {
    const QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1).toUtf8();
    if (chunk.size() + bytes.size() > 45) flush();
    chunk += bytes;
  }
  flush();
  return out;
}

QByteArray encodeFromText(const QString& fromText) {
  const qsizetype lt = fromText.indexOf(u'<');
  const qsizetype gt = lt < 0 ? -1 : fromText.indexOf(u'>', lt);
  if (lt < 0 || gt < lt) return encodeHeaderText(fromText);
  const QString name = fromText.left(lt).trimmed();
  const QByteArray address = encodeHeaderText(fromText.mid(lt, gt - lt + 1));
  const QByteArray rest = encodeHeaderText(fromText.mid(gt + 1));
  if (name.isEmpty()) return address + rest;
  QByteArray shown;
  if (!printableAscii(name)) {
    shown = encodeHeaderText(name);
  } else {
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool needsQuotes = false;
    for (QChar c : name) needsQuotes = needsQuotes || specials.contains(c);
    const bool quoted = name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"');
    if (!needsQuotes || quoted) {
      shown = name.toLatin1();
    } else {
      shown = "\"";
      for (QChar c : name) {
        if (c == u'"' || c == u'\\') shown += '\\';
        shown += char(c.unicode());
      }
      shown += '"';
    }
  }
  return shown + ' ' + address + rest;
}

QByteArray quotedPrintable(const QByteArray& text) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(text.size() + text.size() / 8);
  qsizetype pos = 0;
  while (pos <= text.size()) {
    qsizetype end = text.indexOf("\r\n", pos);
    const bool last = end < 0;
    if (last) end = text.size();
    int column = 0;
    for (qsizetype i = pos; i < end; ++i) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      const bool atLineEnd = i + 1 == end;
      char token[3];
      int length = 1;
      if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !atLineEnd)) {
        token[0] = char(b);
      } else {
        token[0] = '=';
        token[1] = hex[b >> 4];
        token[2] = hex[b & 15];
        length = 3;
      }
      // Room for the soft break's "=" unless this is the line's last token.
      if (column + length > (atLineEnd ? 76 : 75)) {
        out += "=\r\n";
        column = 0;
      }
      out.append(token, length);
      column += length;
    }
    if (last) break;
    out += "\r\n";
    pos = end + 2;
  }
  return out;
}

QString PlainAuthRefusedText() {
  return QStringLiteral(
      "The mail server offers no STARTTLS: the user name and password are not sent unencrypted "
      "(setting Mail/AllowPlainAuth)..send halted");
}

int SmtpPortSetting(SettingsStore* settings) {
  if (!settings) return kDefaultSmtpPort;
  bool ok = false;
  const int port = settings->get(QStringLiteral("Mail"), QStringLiteral("SmtpPort")).trimmed().toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : kDefaultSmtpPort;
}

int SmtpReplyTimeoutSetting(SettingsStore* settings) {
  if (!settings) return kDefaultSmtpReplyTimeoutMs;
  bool ok = false;
  const int s = settings->get(QStringLiteral("Mail"), QStringLiteral("SmtpReplyTimeout")).trimmed().toInt(&ok);
  return ok && s >= 1 && s <= 3600 ? s * 1000 : kDefaultSmtpReplyTimeoutMs;
}

bool AllowPlainAuthSetting(SettingsStore* settings) {
  if (!settings) return false;
  const QString v = settings->get(QStringLiteral("Mail"), QStringLiteral("AllowPlainAuth")).trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

QString CaFileSetting(SettingsStore* settings) {
  return settings ? settings->get(QStringLiteral("Mail"), QStringLiteral("CaFile")).trimmed() : QString();
}

SmtpSender::SmtpSender(const MailSendRequest& request, Clock* clock, QObject* parent)
    : QObject(parent), m_req(request), m_clock(clock) {
  m_req.SmtpServer = commandSafe(m_req.SmtpServer).trimmed();
  m_req.SmtpUser64 = commandSafe(m_req.SmtpUser64);
  m_req.SmtpPassword64 = commandSafe(m_req.SmtpPassword64);
  m_req.ContentType = commandSafe(m_req.ContentType);
  m_replyTimer.setSingleShot(true);
  connect(&m_replyTimer, &QTimer::timeout, this, &SmtpSender::onTimeout);
}

SmtpSender::~SmtpSender() = default;

bool SmtpSender::addCaCertificates(const QString& pemFile) {
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(pemFile, QSsl::Pem);
  m_extraCas += certs;
  return !certs.isEmpty();
}

void SmtpSender::configure(SettingsStore* settings) {
  setPort(SmtpPortSetting(settings));
  setReplyTimeout(SmtpReplyTimeoutSetting(settings));
  setAllowPlainAuth(AllowPlainAuthSetting(settings));
  const QString ca = CaFileSetting(settings);
  if (!ca.isEmpty()) addCaCertificates(ca);
}

QString SmtpSender::withServer(const QString& text) const {
  return text + QStringLiteral(" (") + m_req.SmtpServer + u':' + QString::number(m_port) + u')';
}

void SmtpSender::start() {
  if (m_started) return;
  m_started = true;
  const QString pattern =
      m_req.ContentType == QLatin1String("text/html") ? QStringLiteral("*.mai.html") : QStringLiteral("*.mai.txt");
  m_attachCount = 0;
  // A line break inside a header value would start a header of its own.
  QString refused;
  if (commandSafe(m_req.FromText) != m_req.FromText) refused = QStringLiteral("From");
  else if (commandSafe(m_req.SubjectText) != m_req.SubjectText) refused = QStringLiteral("Subject");
  for (int i = 0; i < 3; ++i) {
    if (m_req.AttachmentPaths[size_t(i)].isEmpty()) continue;
    QString ext;
    GetFileNameExt(m_req.AttachmentPaths[size_t(i)], m_attachNames[size_t(i)], ext);
    if (refused.isEmpty() && commandSafe(m_attachNames[size_t(i)]) != m_attachNames[size_t(i)])
      refused = QStringLiteral("attachment name");
    m_attachTypes[size_t(i)] = mimeType(ext);
    m_attachPaths[size_t(i)] = m_req.AttachmentPaths[size_t(i)] + QStringLiteral(".tmp64");
    ++m_attachCount;
  }
  if (!m_req.MailFolderPath.isEmpty())
    m_files = QDir(m_req.MailFolderPath).entryList({pattern}, QDir::Files, QDir::Name);
  m_progressMax = m_files.size() - 1 >= 1 ? int(m_files.size()) - 1 : 1;
  m_cancelRequested = false;
  if (!refused.isEmpty()) {
    m_errorText = QStringLiteral("The ") + refused + QStringLiteral(" text holds a line break..send halted");
    SendMessage(Fatal);
    return;
  }
  SendMessage(NextFile);
}

void SmtpSender::command1Click() {
  if (!m_ended) {
    const bool again = m_cancelRequested;
    m_cancelRequested = true;
    // A message sent whole may still be accepted within the reply time-out.
    if (!again && m_socket && m_smtpState == 5 && !m_streaming) return;
    closeSocket(false);
    SendMessage(NextFile);
    return;
  }
  for (const QString& p : m_attachPaths)
    if (!p.isEmpty()) QFile::remove(p);
  emit closeRequested();
}

void SmtpSender::setLabel1(const QString& text) {
  m_label1 = text;
  emit changed();
}

void SmtpSender::ReportStuff(const QString& prefix) {
  const int listed = int(m_files.size());
  m_label2 = prefix + QStringLiteral("Mail files sent: ") + counted(m_filesSent) + CrLf +
             QStringLiteral("Mail files remaining: ") + counted(listed - m_filesSent) + CrLf +
             QStringLiteral("Mail send errors: ") + counted(m_sendErrors) + CrLf;
  m_label3 = QStringLiteral("Mail copies folder: ") + QString(m_req.MailFolderPath).replace(u'&', QStringLiteral("&&"));
  emit changed();
}

void SmtpSender::SendMessage(int control) {
  for (;;) {
    if (m_cancelRequested) {
      closeSocket(false);
      m_ended = true;
      ReportStuff(QStringLiteral("Send Terminated..") + CrLf);
      emit runEnded();
      return;
    }
    if (control == Fatal) {
      ++m_sendErrors;
      closeSocket(true);
      m_label1 = withServer(m_errorText);
      m_ended = true;
      ReportStuff(QStringLiteral("Fatal Error..") + CrLf);
      emit runEnded();
      return;
    }
    if (control == FileFailed) {
      ++m_sendErrors;
      // A file that could not even be read names no server.
      setLabel1(m_localFailure ? m_lastReply : withServer(m_lastReply));
      m_localFailure = false;
      closeSocket(true);
    }
    ++m_mailFileIndex;
    if (m_mailFileIndex >= m_files.size()) {
      closeSocket(true);
      m_ended = true;
      m_progressValue = m_progressMax;
      ReportStuff(QStringLiteral("Finished..") + CrLf);
      emit runEnded();
      return;
    }
    m_progressValue = m_mailFileIndex;
    const QString name = m_files[m_mailFileIndex];
    QString problem;
    if (!readMailFile(m_req.MailFolderPath + u'/' + name))
      problem = QStringLiteral("Unable to read mail file ") + name;
    else if (m_recipient.trimmed().isEmpty())
      problem = QStringLiteral("No recipient address in mail file ") + name;
    for (int i = 0; problem.isEmpty() && i < 3; ++i) {
      const QString& p = m_attachPaths[size_t(i)];
      if (p.isEmpty()) continue;
      QFile probe(p);
      if (!probe.open(QIODevice::ReadOnly)) problem = QStringLiteral("Unable to read attachment ") + m_attachNames[size_t(i)];
    }
    if (problem.isEmpty()) {
      setLabel1(QStringLiteral("Connecting to ") + m_req.SmtpServer + u':' + QString::number(m_port));
      OpenWinsock();
      return;
    }
    // A file that cannot go out fails on its own; the run goes on.
    m_lastReply = problem;
    m_localFailure = true;
    control = FileFailed;
  }
}

bool SmtpSender::readMailFile(const QString& path) {
  m_recipient.clear();
  m_bodyText.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) return false;
  m_bodyText.reserve(data.size());
  const QString text = QString::fromLatin1(data);
  qsizetype pos = 0;
  bool firstLine = true;
  while (pos < text.size()) {
    qsizetype end = text.indexOf(u'\n', pos);
    const qsizetype next = end < 0 ? text.size() : end + 1;
    if (end < 0) end = text.size();
    QString line = text.mid(pos, end - pos);
    if (line.endsWith(u'\r')) line.chop(1);
    if (firstLine) {
      const qsizetype comma = line.indexOf(u',');
      m_recipient = commandSafe(comma < 0 ? line : line.left(comma));
      firstLine = false;
    } else {
      m_bodyText += line + CrLf;
    }
    pos = next;
  }
  return true;
}

void SmtpSender::OpenWinsock() {
  m_smtpState = 0;
  m_authState = 0;
  m_heloFallback = m_startTlsSent = m_tls = false;
  closeSocket(true);
  m_incoming.clear();
  m_socket = new QSslSocket(this);
  if (!m_extraCas.isEmpty()) {
    QSslConfiguration conf = m_socket->sslConfiguration();
    conf.addCaCertificates(m_extraCas);
    m_socket->setSslConfiguration(conf);
  }
  connect(m_socket, &QSslSocket::readyRead, this, &SmtpSender::onReadyRead);
  connect(m_socket, &QAbstractSocket::errorOccurred, this, &SmtpSender::onSocketError);
  connect(m_socket, &QSslSocket::sslErrors, this, &SmtpSender::onSslErrors);
  connect(m_socket, &QSslSocket::encrypted, this, &SmtpSender::onEncrypted);
  connect(m_socket, &QAbstractSocket::bytesWritten, this, &SmtpSender::onBytesWritten);
  connect(m_socket, &QAbstractSocket::connected, this, [this] {
    if (sender() == m_socket) setLabel1(m_recipient);
  });
  m_replyTimer.start(m_replyTimeoutMs);
  m_socket->connectToHost(m_req.SmtpServer, quint16(m_port));
}

void SmtpSender::closeSocket(bool polite) {
  m_replyTimer.stop();
  m_pieces.clear();
  m_base64.reset();
  QSslSocket* s = m_socket;
  m_socket = nullptr;
  if (!s) return;
  s->disconnect(this);
  if (polite && s->state() == QAbstractSocket::ConnectedState && !m_streaming) {
    s->write("QUIT\r\n");
    s->flush();
    connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    // A server that takes no more data must not keep the socket for ever.
    QTimer::singleShot(kCloseGraceMs, s, [s] {
      s->abort();
      s->deleteLater();
    });
    s->disconnectFromHost();
    if (s->state() == QAbstractSocket::UnconnectedState) s->deleteLater();
  } else {
    if (s->state() != QAbstractSocket::UnconnectedState) s->abort();
    s->deleteLater();
  }
  m_streaming = false;
}

void SmtpSender::onSocketError() {
  if (!m_socket || sender() != m_socket) return;
  m_errorText = m_socket->errorString();
  m_streaming = true;  // nothing more is written to a broken connection
  SendMessage(Fatal);
}

void SmtpSender::onSslErrors() {
  if (!m_socket || sender() != m_socket) return;
  QStringList reasons;
  for (const QSslError& e : m_socket->sslHandshakeErrors()) reasons << e.errorString();
  m_errorText = QStringLiteral("The mail server's certificate does not verify: ") + reasons.join(QStringLiteral("; "));
  m_streaming = true;
  SendMessage(Fatal);
}

void SmtpSender::onEncrypted() {
  if (!m_socket || sender() != m_socket) return;
  m_tls = true;
  // What the server offered before TLS no longer counts: greet it again.
  sendHello();
  m_smtpState = 1;
}

void SmtpSender::onBytesWritten() {
  if (!m_socket || sender() != m_socket) return;
  // Progress: the server is taking the data, so the wait starts again.
  if (m_streaming || m_socket->bytesToWrite() > 0) m_replyTimer.start(m_replyTimeoutMs);
  pump();
}

void SmtpSender::onTimeout() {
  if (!m_socket) return;
  m_streaming = true;  // whatever was under way, the connection is dropped
  m_errorText = QStringLiteral("No Reply from Mail Server..send halted");
  SendMessage(Fatal);
}

void SmtpSender::onReadyRead() {
  QSslSocket* s = m_socket;
  if (!s || sender() != s) return;
  m_incoming += s->readAll();
  // Replies are assembled line by line; a line "NNN-..." continues the
  // reply, any other complete line ends it.
  qsizetype start = 0, scan = 0;
  while (m_socket == s) {
    const qsizetype nl = m_incoming.indexOf('\n', scan);
    if (nl < 0) break;
    const QByteArray line = m_incoming.mid(scan, nl - scan);
    scan = nl + 1;
    if (line.size() >= 4 && line[3] == '-') continue;
    QString reply = QString::fromLatin1(m_incoming.mid(start, scan - start));
    while (reply.endsWith(u'\n') || reply.endsWith(u'\r')) reply.chop(1);
    start = scan;
    handleReply(reply);
  }
  if (m_socket != s) return;  // the data left over belonged to that connection
  m_incoming.remove(0, start);
  if (m_incoming.size() > kMaxReply) {
    m_errorText = QStringLiteral("Fatal Mail Error..send halted");
    SendMessage(Fatal);
  }
}

void SmtpSender::send(const QString& line) {
  if (m_socket) m_socket->write(line.toLatin1() + "\r\n");
  m_replyTimer.start(m_replyTimeoutMs);
}

void SmtpSender::failFile(const QString& shown) {
  m_lastReply = shown;
  SendMessage(FileFailed);
}

void SmtpSender::fatal(const QString& errorText) {
  m_errorText = errorText;
  SendMessage(Fatal);
}

void SmtpSender::sendHello() {
  // The standard greeting names the client by its address literal.
  const QHostAddress local = m_socket ? m_socket->localAddress() : QHostAddress();
  const QString literal = local.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[IPv6:") + local.toString() + u']'
                              : u'[' + local.toString() + u']';
  send((m_heloFallback ? QStringLiteral("HELO ") : QStringLiteral("EHLO ")) + literal);
}

// The answer (250) to EHLO or HELO: encryption first when the server offers
// it, then AUTH LOGIN when it is wanted, else the mail itself.
void SmtpSender::afterHello(const QString& reply, bool authenticated) {
  bool offersTls = false;
  for (const QString& line : reply.split(u'\n')) {
    const QString keyword = line.mid(4).trimmed().section(u' ', 0, 0);
    if (keyword == QLatin1String("STARTTLS")) offersTls = true;
  }
  if (!m_tls && offersTls && QSslSocket::supportsSsl()) {
    m_startTlsSent = true;
    send(QStringLiteral("STARTTLS"));
    return;
  }
  if (!authenticated && m_req.SmtpAuthRequired == QLatin1String("Yes")) {
    if (!m_tls && !m_allowPlainAuth) return fatal(PlainAuthRefusedText());
    send(QStringLiteral("AUTH LOGIN"));
    m_authState = 1;
    return;
  }
  const QString& from = m_req.FromText;
  const qsizetype lt = from.indexOf(u'<');
  const qsizetype gt = lt < 0 ? -1 : from.indexOf(u'>', lt);
  const QString sender = lt >= 0 && gt > lt ? from.mid(lt + 1, gt - lt - 1) : from;
  send(QStringLiteral("MAIL FROM:<") + commandSafe(sender) + u'>');
  m_smtpState = 2;
}

void SmtpSender::handleReply(const QString& reply) {
  m_replyTimer.stop();
  m_lastReply = reply.toUpper();
  bool numeric = reply.size() >= 3;
  for (int i = 0; numeric && i < 3; ++i) numeric = reply[i] >= u'0' && reply[i] <= u'9';
  int code = numeric ? reply.left(3).toInt() : 0;

  // A server that does not know EHLO is greeted the older way.
  if (m_smtpState == 1 && m_authState == 0 && !m_startTlsSent && !m_heloFallback && code >= 500 && code <= 502) {
    m_heloFallback = true;
    sendHello();
    return;
  }
  if (code == 421) return fatal(QStringLiteral("Mail Service Not Available..send halted"));
  if ((code >= 500 && code <= 504) || code >= 554) return fatal(QStringLiteral("Fatal Mail Error..send halted"));

  if (m_startTlsSent && !m_tls) {
    if (code != 220) return failFile(m_lastReply);
    // The handshake runs under the reply time-out; EHLO follows it.
    m_replyTimer.start(m_replyTimeoutMs);
    m_socket->startClientEncryption();
    return;
  }

  if (m_smtpState == 1 && m_authState > 0) {
    if (m_authState == 1 && code == 334) {
      send(m_req.SmtpUser64);
      m_authState = 2;
      return;
    }
    if (m_authState == 2 && code == 334) {
      send(m_req.SmtpPassword64);
      m_authState = 3;
      return;
    }
    if (!(m_authState == 3 && code == 235)) return failFile(m_lastReply);
    m_authState = 0;
    afterHello(QString(), true);
    return;
  }

  switch (m_smtpState) {
    case 0:
      if (code != 220) break;
      sendHello();
      m_smtpState = 1;
      return;
    case 1:
      if (code != 250) break;
      afterHello(m_lastReply, false);
      return;
    case 2:
      if (code != 250) break;
      send(QStringLiteral("RCPT TO:<") + m_recipient + u'>');
      m_smtpState = 3;
      return;
    case 3:
      if (code != 250) break;
      send(QStringLiteral("DATA"));
      m_smtpState = 4;
      return;
    case 4:
      if (code != 354) break;
      m_smtpState = 5;
      sendMessageData();
      return;
    case 5:
      if (code != 250) break;
      acceptFile();
      return;
    default:
      break;
  }
  failFile(m_lastReply);
}

namespace {

// A name as a MIME parameter: quoted as it stands when it is plain ASCII,
// else in the RFC 2231 form.
QByteArray nameParameter(const char* key, const QString& name) {
  if (printableAscii(name) && !name.contains(u'"') && !name.contains(u'\\'))
    return QByteArray(key) + "=\"" + name.toLatin1() + '"';
  return QByteArray(key) + "*=UTF-8''" + name.toUtf8().toPercentEncoding();
}

QByteArray dataBytes(const QByteArray& b) {
  QByteArray out;
  qsizetype pos = 0;
  while (pos < b.size()) {
    qsizetype end = b.indexOf("\r\n", pos);
    end = end < 0 ? b.size() : end + 2;
    if (b[pos] == '.') out += '.';
    out += b.mid(pos, end - pos);
    pos = end;
  }
  return out;
}

}  // namespace

void SmtpSender::sendMessageData() {
  const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
  const QString local = m_socket ? m_socket->localAddress().toString() : QString();
  // The mail file holds one byte per character; on the wire the text is
  // UTF-8, quoted-printable, so no line passes 998 octets.
  const QByteArray singleType = "Content-Type: " + m_req.ContentType.toLatin1() +
                                "; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n";

  QByteArray head;
  auto line = [&](const QByteArray& l) { head += l + "\r\n"; };
  line(MailDateLine(now).toLatin1());
  line(MailMessageId(now, m_mailFileIndex, local).toLatin1());
  line("FROM: " + encodeFromText(m_req.FromText));
  line("TO: " + encodeHeaderText(m_recipient));
  line("SUBJECT: " + encodeHeaderText(m_req.SubjectText));
  line("MIME-Version: 1.0");
  if (m_attachCount == 0) {
    head += singleType;
    line({});
  } else {
    line("Content-Type: multipart/mixed;");
    line(QByteArray(14, ' ') + "boundary=\"" + kBoundary.toLatin1() + '"');
    line({});
    line("--" + kBoundary.toLatin1());
    head += singleType;
    line({});
  }
  head += quotedPrintable(m_bodyText.toUtf8());
  head = dataBytes(head);
  m_pieces.clear();
  if (m_attachCount == 0) {
    head += "\r\n.\r\n";
    m_pieces.push_back({head, {}});
  } else {
    head += "\r\n\r\n";
    m_pieces.push_back({head, {}});
    int sent = 0;
    for (int i = 0; i < 3; ++i) {
      if (m_attachPaths[size_t(i)].isEmpty()) continue;
      const QString& name = m_attachNames[size_t(i)];
      QByteArray part;
      part += "--" + kBoundary.toLatin1() + "\r\n";
      part += "Content-Type: " + m_attachTypes[size_t(i)].toLatin1() + ";\r\n";
      part += "    " + nameParameter("name", name) + "\r\n";
      part += "Content-Transfer-Encoding: base64\r\n";
      part += "Content-Disposition: attachment;\r\n";
      part += "    " + nameParameter("filename", name) + "\r\n";
      part += "\r\n";
      m_pieces.push_back({part, {}});
      m_pieces.push_back({{}, m_attachPaths[size_t(i)]});
      ++sent;
      if (sent < m_attachCount)
        m_pieces.push_back({"\r\n\r\n", {}});
      else
        m_pieces.push_back({"\r\n--" + kBoundary.toLatin1() + "--\r\n.\r\n", {}});
    }
  }
  m_streaming = true;
  m_replyTimer.start(m_replyTimeoutMs);
  pump();
}

void SmtpSender::pump() {
  if (!m_socket || !m_streaming) return;
  while (!m_pieces.empty() && m_socket->bytesToWrite() < kWriteHighWater) {
    Piece& p = m_pieces.front();
    if (p.base64File.isEmpty()) {
      m_socket->write(p.bytes);
      m_pieces.pop_front();
      continue;
    }
    if (!m_base64) {
      m_base64 = std::make_unique<QFile>(p.base64File);
      if (!m_base64->open(QIODevice::ReadOnly))
        return failFile(QStringLiteral("Unable to read attachment ") + QFileInfo(p.base64File).completeBaseName());
    }
    const QByteArray chunk = m_base64->read(kBase64LineLength);
    if (m_base64->error() != QFileDevice::NoError)
      return failFile(QStringLiteral("Unable to read attachment ") + QFileInfo(p.base64File).completeBaseName());
    if (chunk.isEmpty()) {
      m_base64.reset();
      m_pieces.pop_front();
      continue;
    }
    QByteArray out = chunk;
    if (out.startsWith('.')) out.prepend('.');
    m_socket->write(out + "\r\n");
  }
  if (m_pieces.empty()) {
    m_streaming = false;
    m_replyTimer.start(m_replyTimeoutMs);
  }
}

void SmtpSender::acceptFile() {
  const QString name = m_files[m_mailFileIndex];
  QString newName = name;
  const qsizetype at = newName.indexOf(QLatin1String(".mai."));
  if (at >= 0) newName.replace(at, 5, QStringLiteral(".sent."));
  const QString folder = m_req.MailFolderPath + u'/';
  ++m_filesSent;
  m_accepted << name;
  // The server has the mail: it counts as sent even if the record of it
  // cannot be kept.
  if (!QFile::rename(folder + name, folder + newName))
    setLabel1(QStringLiteral("Sent, but unable to rename mail file ") + name);
  ReportStuff(QString());
  SendMessage(NextFile);
}

MailSendOutcome RunMailSend(const MailSendRequest& request, Clock* clock, int port, int replyTimeoutMs,
                            SettingsStore* settings) {
  SmtpSender sender(request, clock);
  if (settings) sender.configure(settings);
  sender.setPort(port);
  sender.setReplyTimeout(replyTimeoutMs);
  QEventLoop loop;
  QObject::connect(&sender, &SmtpSender::runEnded, &loop, &QEventLoop::quit);
  sender.start();
  if (!sender.ended()) loop.exec();
  MailSendOutcome o;
  o.FilesSent = sender.FilesSent();
  o.SendErrors = sender.SendErrors();
  o.listedFiles = sender.listedFiles();
  o.sendingText = sender.sendingText();
  o.statusText = sender.statusText();
  o.folderText = sender.folderText();
  o.acceptedFiles = sender.acceptedFiles();
  return o;
}

void ShowMailSender(ExamWorkspace& ws, const MailSendRequest& request) {
  ws.common.Tag = request.toTag();
  callHook(ws.hooks.ShowForm4);
  ws.common.Tag.clear();  // it held the credentials
}
