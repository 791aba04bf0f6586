#include "mail/smtpsender.h"

#include "common/ports.h"
#include "common/textutil.h"
#include "common/workspace.h"
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QTcpSocket>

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

// SMTP transparency: a line that begins with a point gets one more.
QByteArray dataLine(const QString& line) {
  QByteArray b = line.toLatin1();
  if (b.startsWith('.')) b.prepend('.');
  return b + "\r\n";
}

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
  const QLocale locale;
  const QDate d = when.date();
  return QStringLiteral("DATE: ") + locale.dayName(d.dayOfWeek(), QLocale::ShortFormat) + QStringLiteral(", ") +
         QString::number(d.day()) + u' ' + locale.monthName(d.month(), QLocale::ShortFormat) + u' ' +
         QString::number(d.year()) + u' ' + when.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" -") +
         (IsUSAdaylighttime(when) ? QStringLiteral("04") : QStringLiteral("05")) + QStringLiteral("00 (EST)");
}

QString MailMessageId(const QDateTime& when, int mailFileIndex, const QString& localAddress) {
  return QStringLiteral("Message-id: <GRV.") + when.toString(QStringLiteral("yyyyMMddHHmm")) +
         QStringLiteral("%1").arg(mailFileIndex, 4, 10, QLatin1Char('0')) + u'@' + localAddress + u'>';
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

SmtpSender::SmtpSender(const MailSendRequest& request, Clock* clock, QObject* parent)
    : QObject(parent), m_req(request), m_clock(clock) {
  m_req.SmtpServer = commandSafe(m_req.SmtpServer).trimmed();
  m_req.SmtpUser64 = commandSafe(m_req.SmtpUser64);
  m_req.SmtpPassword64 = commandSafe(m_req.SmtpPassword64);
  m_req.FromText = commandSafe(m_req.FromText);
  m_req.SubjectText = commandSafe(m_req.SubjectText);
  m_req.ContentType = commandSafe(m_req.ContentType);
  m_replyTimer.setSingleShot(true);
  connect(&m_replyTimer, &QTimer::timeout, this, &SmtpSender::onTimeout);
}

SmtpSender::~SmtpSender() = default;

void SmtpSender::start() {
  if (m_started) return;
  m_started = true;
  const QString pattern =
      m_req.ContentType == QLatin1String("text/html") ? QStringLiteral("*.mai.html") : QStringLiteral("*.mai.txt");
  m_attachCount = 0;
  for (int i = 0; i < 3; ++i) {
    if (m_req.AttachmentPaths[size_t(i)].isEmpty()) continue;
    QString ext;
    GetFileNameExt(m_req.AttachmentPaths[size_t(i)], m_attachNames[size_t(i)], ext);
    // The name stands inside a quoted header parameter.
    m_attachNames[size_t(i)] = commandSafe(m_attachNames[size_t(i)]).remove(u'"');
    m_attachTypes[size_t(i)] = mimeType(ext);
    m_attachPaths[size_t(i)] = m_req.AttachmentPaths[size_t(i)] + QStringLiteral(".tmp64");
    ++m_attachCount;
  }
  if (!m_req.MailFolderPath.isEmpty())
    m_files = QDir(m_req.MailFolderPath).entryList({pattern}, QDir::Files, QDir::Name);
  m_progressMax = m_files.size() - 1 >= 1 ? int(m_files.size()) - 1 : 1;
  m_cancelRequested = false;
  SendMessage(NextFile);
}

void SmtpSender::command1Click() {
  if (!m_ended) {
    m_cancelRequested = true;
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
      m_label1 = m_errorText;
      m_ended = true;
      ReportStuff(QStringLiteral("Fatal Error..") + CrLf);
      emit runEnded();
      return;
    }
    if (control == FileFailed) {
      ++m_sendErrors;
      setLabel1(m_lastReply);
      closeSocket(true);
    }
    ++m_mailFileIndex;
    if (m_mailFileIndex >= m_files.size()) {
      closeSocket(true);
      m_ended = true;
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
      setLabel1(m_recipient);
      OpenWinsock();
      return;
    }
    // A file that cannot go out fails on its own; the run goes on.
    m_lastReply = problem;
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
  closeSocket(true);
  m_incoming.clear();
  m_socket = new QTcpSocket(this);
  connect(m_socket, &QTcpSocket::readyRead, this, &SmtpSender::onReadyRead);
  connect(m_socket, &QAbstractSocket::errorOccurred, this, &SmtpSender::onSocketError);
  connect(m_socket, &QAbstractSocket::bytesWritten, this, &SmtpSender::pump);
  m_replyTimer.start(m_replyTimeoutMs);
  m_socket->connectToHost(m_req.SmtpServer, quint16(m_port));
}

void SmtpSender::closeSocket(bool polite) {
  m_replyTimer.stop();
  m_pieces.clear();
  m_base64.reset();
  QTcpSocket* s = m_socket;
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

void SmtpSender::onTimeout() {
  if (!m_socket) return;
  m_streaming = true;  // whatever was under way, the connection is dropped
  m_errorText = QStringLiteral("No Reply from Mail Server..send halted");
  SendMessage(Fatal);
}

void SmtpSender::onReadyRead() {
  QTcpSocket* s = m_socket;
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

void SmtpSender::handleReply(const QString& reply) {
  m_replyTimer.stop();
  m_lastReply = reply.toUpper();
  bool numeric = reply.size() >= 3;
  for (int i = 0; numeric && i < 3; ++i) numeric = reply[i] >= u'0' && reply[i] <= u'9';
  int code = numeric ? reply.left(3).toInt() : 0;

  if (code == 421) return fatal(QStringLiteral("Mail Service Not Available..send halted"));
  if ((code >= 500 && code <= 504) || code >= 554) return fatal(QStringLiteral("Fatal Mail Error..send halted"));

  if (m_req.SmtpAuthRequired == QLatin1String("Yes") && m_smtpState == 1) {
    if (m_authState == 0 && code == 250) {
      send(QStringLiteral("AUTH LOGIN"));
      m_authState = 1;
      return;
    }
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
    code = 250;
  }

  switch (m_smtpState) {
    case 0:
      if (code != 220) break;
      {
        // The standard greeting names the client by its address literal;
        // AUTH is only offered after EHLO.
        const QHostAddress local = m_socket ? m_socket->localAddress() : QHostAddress();
        const QString literal = local.protocol() == QAbstractSocket::IPv6Protocol
                                    ? QStringLiteral("[IPv6:") + local.toString() + u']'
                                    : u'[' + local.toString() + u']';
        const bool ehlo = m_req.SmtpAuthRequired == QLatin1String("Yes");
        send((ehlo ? QStringLiteral("EHLO ") : QStringLiteral("HELO ")) + literal);
      }
      m_smtpState = 1;
      return;
    case 1:
      if (code != 250) break;
      {
        const QString& from = m_req.FromText;
        const qsizetype lt = from.indexOf(u'<');
        const qsizetype gt = lt < 0 ? -1 : from.indexOf(u'>', lt);
        const QString sender = lt >= 0 && gt > lt ? from.mid(lt + 1, gt - lt - 1) : from;
        send(QStringLiteral("MAIL FROM:<") + sender + u'>');
      }
      m_smtpState = 2;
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

void SmtpSender::sendMessageData() {
  const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
  const QString local = m_socket ? m_socket->localAddress().toString() : QString();
  const QString singleType = QStringLiteral("Content-Type: ") + m_req.ContentType + QStringLiteral("; charset=\"us-ascii\"");

  QByteArray head;
  auto line = [&](const QString& l) { head += dataLine(l); };
  line(MailDateLine(now));
  line(MailMessageId(now, m_mailFileIndex, local));
  line(QStringLiteral("FROM: ") + m_req.FromText);
  line(QStringLiteral("TO: ") + m_recipient);
  line(QStringLiteral("SUBJECT: ") + m_req.SubjectText);
  line(QStringLiteral("MIME-Version: 1.0"));
  if (m_attachCount == 0) {
    line(singleType);
    line(QString());
  } else {
    line(QStringLiteral("Content-Type: multipart/mixed;"));
    line(QString(14, u' ') + QStringLiteral("boundary=\"") + kBoundary + u'"');
    line(QString());
    line(QStringLiteral("--") + kBoundary);
    line(singleType);
    line(QString());
  }
  // The body, each line sent transparently.
  qsizetype pos = 0;
  while (pos < m_bodyText.size()) {
    qsizetype end = m_bodyText.indexOf(CrLf, pos);
    if (end < 0) end = m_bodyText.size();
    head += dataLine(m_bodyText.mid(pos, end - pos));
    pos = end + 2;
  }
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
      part += dataLine(QStringLiteral("--") + kBoundary);
      part += dataLine(QStringLiteral("Content-Type: ") + m_attachTypes[size_t(i)] + u';');
      part += dataLine(QStringLiteral("    name=\"") + name + u'"');
      part += dataLine(QStringLiteral("Content-Transfer-Encoding: base64"));
      part += dataLine(QStringLiteral("Content-Disposition: attachment;"));
      part += dataLine(QStringLiteral("    filename=\"") + name + u'"');
      part += "\r\n";
      m_pieces.push_back({part, {}});
      m_pieces.push_back({{}, m_attachPaths[size_t(i)]});
      ++sent;
      if (sent < m_attachCount)
        m_pieces.push_back({"\r\n\r\n", {}});
      else
        m_pieces.push_back({"\r\n" + dataLine(QStringLiteral("--") + kBoundary + QStringLiteral("--")) + ".\r\n", {}});
    }
  }
  m_streaming = true;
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
  // The server has the mail: it counts as sent even if the record of it
  // cannot be kept.
  if (!QFile::rename(folder + name, folder + newName))
    setLabel1(QStringLiteral("Sent, but unable to rename mail file ") + name);
  ReportStuff(QString());
  SendMessage(NextFile);
}

MailSendOutcome RunMailSend(const MailSendRequest& request, Clock* clock, int port, int replyTimeoutMs) {
  SmtpSender sender(request, clock);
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
  return o;
}

void ShowMailSender(ExamWorkspace& ws, const MailSendRequest& request) {
  ws.common.Tag = request.toTag();
  callHook(ws.hooks.ShowForm4);
  ws.common.Tag.clear();  // it held the credentials
}
