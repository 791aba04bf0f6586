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
#include <algorithm>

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

// A mail sent whole whose acceptance never came: it may well have arrived.
const QString kMayHaveDelivered = QStringLiteral("the server may have delivered the mail of student ");
const QString kCheckFirst = QStringLiteral("; check before mailing that student again");
QString mayHaveDeliveredThis(const QString& why) {
  return QStringLiteral("the server may have delivered this mail (") + why + u')';
}


}  // namespace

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
  if (!settings) return 0;
  bool ok = false;
  const int s = settings->get(QStringLiteral("Mail"), QStringLiteral("SmtpReplyTimeout")).trimmed().toInt(&ok);
  return ok && s >= 1 && s <= 3600 ? s * 1000 : 0;
}

int SmtpStageWaitMs(SmtpStage stage, int capMs) {
  constexpr int minute = 60000;
  int ms = 5 * minute;
  switch (stage) {
    case SmtpStage::Greeting:
    case SmtpStage::Command:
    case SmtpStage::MailFrom:
    case SmtpStage::RcptTo:
      ms = 5 * minute;
      break;
    case SmtpStage::DataCommand:
      ms = 2 * minute;
      break;
    case SmtpStage::DataBlock:
      ms = 3 * minute;
      break;
    case SmtpStage::DataEnd:
      ms = 10 * minute;
      break;
  }
  return capMs > 0 ? std::min(ms, capMs) : ms;
}

namespace {

bool settingTrue(SettingsStore* settings, const char* key) {
  if (!settings) return false;
  const QString v = settings->get(QStringLiteral("Mail"), QLatin1String(key)).trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

}  // namespace

bool AllowPlainAuthSetting(SettingsStore* settings) { return settingTrue(settings, "AllowPlainAuth"); }

bool ImplicitTlsSetting(SettingsStore* settings) { return settingTrue(settings, "ImplicitTls"); }

QString AttachmentCharset(const QString& base64File) {
  QFile f(base64File);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  bool ascii = true;
  QByteArray pending;  // the start of a sequence that the next piece ends
  for (;;) {
    // Whole groups of four, so every piece decodes on its own.
    const QByteArray piece = f.read(kBase64LineLength);
    if (f.error() != QFileDevice::NoError) return QString();
    const bool last = piece.size() < kBase64LineLength;
    QByteArray bytes = pending + QByteArray::fromBase64(piece);
    pending.clear();
    for (char c : bytes) ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
    if (!last) {
      // Hold back a sequence cut at the piece's end.
      qsizetype lead = bytes.size();
      for (int back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const unsigned char b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > back) lead = bytes.size() - back;
        break;
      }
      pending = bytes.mid(lead);
      bytes.truncate(lead);
    }
    if (!QByteArrayView(bytes).isValidUtf8()) return QStringLiteral("iso-8859-1");
    if (last) break;
  }
  if (!pending.isEmpty()) return QStringLiteral("iso-8859-1");
  return ascii ? QString() : QStringLiteral("utf-8");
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
  m_waitTicker.setInterval(1000);
  connect(&m_waitTicker, &QTimer::timeout, this, &SmtpSender::changed);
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
  setImplicitTls(ImplicitTlsSetting(settings));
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
    // A reader takes text without a charset as US-ASCII.
    if (m_attachTypes[size_t(i)].startsWith(QLatin1String("text/")))
      m_attachCharsets[size_t(i)] = AttachmentCharset(m_attachPaths[size_t(i)]);
    ++m_attachCount;
  }
  if (!m_req.MailFolderPath.isEmpty())
    m_files = QDir(m_req.MailFolderPath).entryList({pattern}, QDir::Files, QDir::Name);
  m_outcomes.assign(size_t(m_files.size()), {Outcome::None, QString()});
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
    m_cancelRequested = true;
    if (finalDotSent()) {
      // An acceptance that has already arrived still counts; the probe's
      // own time-out is no error of the run.
      m_probing = true;
      m_socket->waitForReadyRead(0);
      m_probing = false;
      if (m_ended) return;
      if (finalDotSent()) {
        noteOutcome(Outcome::Uncertain, mayHaveDeliveredThis(QStringLiteral("cancelled after the final \".\"")));
        setLabel1(QStringLiteral("Cancelled after the final \".\": ") + kMayHaveDelivered + student() + kCheckFirst);
      }
    }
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

int SmtpSender::TemporaryFailures() const {
  return int(std::count_if(m_outcomes.begin(), m_outcomes.end(),
                           [](const auto& o) { return o.first == Outcome::Temporary; }));
}

int SmtpSender::PermanentFailures() const {
  return int(std::count_if(m_outcomes.begin(), m_outcomes.end(),
                           [](const auto& o) { return o.first == Outcome::Permanent; }));
}

void SmtpSender::ReportStuff(const QString& prefix) {
  const int listed = int(m_files.size());
  m_label2 = prefix + QStringLiteral("Mail files sent: ") + counted(m_filesSent) + CrLf +
             QStringLiteral("Mail files remaining: ") + counted(listed - m_filesSent) + CrLf +
             QStringLiteral("Mail send errors: ") + counted(m_sendErrors) + CrLf;
  // Refusals that another run may get past, apart from those it will not.
  if (const int t = TemporaryFailures())
    m_label2 += QStringLiteral("Temporary failures (4xx): ") + counted(t) +
                QStringLiteral(", will be retried by running again") + CrLf;
  if (const int p = PermanentFailures())
    m_label2 += QStringLiteral("Permanent failures (5xx): ") + counted(p) + CrLf;
  m_label3 = QStringLiteral("Mail copies folder: ") + QString(m_req.MailFolderPath).replace(u'&', QStringLiteral("&&"));
  emit changed();
}

QString SmtpSender::student() const {
  if (m_mailFileIndex < 0 || m_mailFileIndex >= m_files.size()) return QString();
  const QString& name = m_files[m_mailFileIndex];
  const qsizetype at = name.indexOf(QLatin1String(".mai."));
  return (at < 0 ? name : name.left(at)) + QStringLiteral(" <") + m_recipient + u'>';
}

void SmtpSender::noteOutcome(Outcome kind, const QString& text) {
  if (m_mailFileIndex < 0 || m_mailFileIndex >= qsizetype(m_outcomes.size())) return;
  auto& o = m_outcomes[size_t(m_mailFileIndex)];
  if (o.first == Outcome::None) o = {kind, text};
}

// Only a refusal by the server is temporary or permanent; anything else
// (a reply out of turn, a broken connection, a local fault) is neither.
SmtpSender::Outcome SmtpSender::outcomeOfReply() const {
  if (m_code >= 400 && m_code <= 499) return Outcome::Temporary;
  if (m_code >= 500 && m_code <= 599) return Outcome::Permanent;
  return Outcome::Other;
}

QString SmtpSender::summaryText() const {
  if (!m_ended) return QString();
  QString lines;
  int count = 0;
  for (qsizetype i = 0; i < m_files.size(); ++i) {
    const QString& name = m_files[i];
    if (m_accepted.contains(name)) continue;
    ++count;
    const qsizetype at = name.indexOf(QLatin1String(".mai."));
    QString recipient;
    // The address is on the file's first line; the run never reached some.
    QFile f(m_req.MailFolderPath + u'/' + name);
    if (f.open(QIODevice::ReadOnly)) {
      const QString first = QString::fromLatin1(f.readLine(4096)).trimmed();
      recipient = commandSafe(first.section(u',', 0, 0));
    }
    const auto& [kind, why] = m_outcomes[size_t(i)];
    QString text = why;
    if (kind == Outcome::None) text = QStringLiteral("not tried: the run stopped before this mail");
    if (kind == Outcome::Temporary) text += QStringLiteral(" (temporary: will be retried by running again)");
    lines += (at < 0 ? name : name.left(at)) + QStringLiteral(" <") + recipient + QStringLiteral(">: ") + text + CrLf;
  }
  if (count == 0) return QString();
  return QStringLiteral("Mail not accepted for ") + QString::number(count) + QStringLiteral(" of ") +
         QString::number(m_files.size()) + QStringLiteral(" students:") + CrLf + lines;
}

void SmtpSender::SendMessage(int control) {
  for (;;) {
    if (m_cancelRequested) {
      noteOutcome(Outcome::Other, QStringLiteral("cancelled"));
      closeSocket(false);
      m_ended = true;
      ReportStuff(QStringLiteral("Send Terminated..") + CrLf);
      emit runEnded();
      return;
    }
    if (control == Fatal) {
      ++m_sendErrors;
      noteOutcome(outcomeOfReply(), m_code >= 400 ? m_replyLine : m_errorText);
      closeSocket(true);
      m_label1 = withServer(m_errorText);
      m_ended = true;
      ReportStuff(QStringLiteral("Fatal Error..") + CrLf);
      emit runEnded();
      return;
    }
    if (control == FileFailed) {
      ++m_sendErrors;
      noteOutcome(m_localFailure ? Outcome::Other : outcomeOfReply(),
                  m_localFailure || m_code < 400 ? m_lastReply : m_replyLine);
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
  m_sizeOffered = false;
  m_sizeLimit = 0;
  m_code = 0;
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
  armWait(SmtpStage::Greeting, QStringLiteral("the server's greeting"));
  // TLS from the first byte: the same certificate checks as STARTTLS.
  if (m_implicitTls || m_port == kImplicitTlsPort)
    m_socket->connectToHostEncrypted(m_req.SmtpServer, quint16(m_port));
  else
    m_socket->connectToHost(m_req.SmtpServer, quint16(m_port));
}

void SmtpSender::closeSocket(bool polite) {
  stopWait();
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

QString SmtpSender::waitText() const {
  if (!m_socket || !m_replyTimer.isActive()) return QString();
  auto span = [](qint64 ms) {
    return ms % 60000 == 0 ? QString::number(ms / 60000) + QStringLiteral(" min")
                           : QString::number((ms + 999) / 1000) + QStringLiteral(" s");
  };
  return QStringLiteral("Waiting for ") + m_waitWhat + QStringLiteral(": ") +
         QString::number(m_waited.elapsed() / 1000) + QStringLiteral(" s of up to ") + span(m_waitMs) +
         QStringLiteral(" (Cancel stops at once)");
}

void SmtpSender::armWait(SmtpStage stage, const QString& what) {
  const bool same = m_replyTimer.isActive() && stage == m_stage && what == m_waitWhat;
  m_stage = stage;
  m_waitWhat = what;
  m_waitMs = SmtpStageWaitMs(stage, m_capMs);
  m_replyTimer.start(m_waitMs);
  m_waited.restart();
  if (!m_waitTicker.isActive()) m_waitTicker.start();
  if (!same) emit changed();
}

void SmtpSender::stopWait() {
  m_replyTimer.stop();
  m_waitTicker.stop();
  m_waitMs = 0;
}

bool SmtpSender::finalDotSent() const {
  return m_socket && m_smtpState == 5 && !m_streaming && m_stage == SmtpStage::DataEnd;
}

void SmtpSender::onSocketError() {
  if (!m_socket || sender() != m_socket || m_probing) return;
  m_code = 0;
  m_errorText = m_socket->errorString();
  if (finalDotSent()) {
    m_errorText += QStringLiteral(": ") + kMayHaveDelivered + student();
    noteOutcome(Outcome::Uncertain, mayHaveDeliveredThis(m_socket->errorString()));
  }
  m_streaming = true;  // nothing more is written to a broken connection
  SendMessage(Fatal);
}

void SmtpSender::onSslErrors() {
  if (!m_socket || sender() != m_socket) return;
  m_code = 0;
  QStringList reasons;
  for (const QSslError& e : m_socket->sslHandshakeErrors()) reasons << e.errorString();
  m_errorText = QStringLiteral("The mail server's certificate does not verify: ") + reasons.join(QStringLiteral("; "));
  m_streaming = true;
  SendMessage(Fatal);
}

void SmtpSender::onEncrypted() {
  if (!m_socket || sender() != m_socket) return;
  m_tls = true;
  // TLS from the first byte: the greeting comes next.
  if (!m_startTlsSent) return;
  // What the server offered before TLS no longer counts: greet it again.
  m_sizeOffered = false;
  m_sizeLimit = 0;
  sendHello();
  m_smtpState = 1;
}

void SmtpSender::onBytesWritten() {
  if (!m_socket || sender() != m_socket) return;
  // The server is taking the message: the wait for the next block starts.
  if (m_smtpState == 5 && (m_streaming || m_socket->bytesToWrite() > 0))
    armWait(SmtpStage::DataBlock, QStringLiteral("the server to take the next block of the message"));
  pump();
  if (m_socket && m_smtpState == 5 && !m_streaming && m_socket->bytesToWrite() == 0 && m_stage != SmtpStage::DataEnd)
    armWait(SmtpStage::DataEnd, QStringLiteral("the server to accept the mail (the reply to the final \".\")"));
}

void SmtpSender::onTimeout() {
  if (!m_socket) return;
  m_code = 0;
  m_errorText = QStringLiteral("No Reply from Mail Server..send halted");
  if (finalDotSent()) {
    m_errorText += QStringLiteral(": ") + kMayHaveDelivered + student() + kCheckFirst;
    noteOutcome(Outcome::Uncertain, mayHaveDeliveredThis(QStringLiteral("no reply to the final \".\"")));
  }
  m_streaming = true;  // whatever was under way, the connection is dropped
  SendMessage(Fatal);
}

void SmtpSender::onReadyRead() {
  if (!m_socket || sender() != m_socket) return;
  readReplies();
}

void SmtpSender::readReplies() {
  QSslSocket* s = m_socket;
  if (!s) return;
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
    m_code = 0;
    m_errorText = QStringLiteral("Fatal Mail Error..send halted");
    SendMessage(Fatal);
  }
}

void SmtpSender::send(const QString& line, SmtpStage stage, const QString& what) {
  if (m_socket) m_socket->write(line.toLatin1() + "\r\n");
  armWait(stage, what);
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
  const QString command = m_heloFallback ? QStringLiteral("HELO") : QStringLiteral("EHLO");
  send(command + u' ' + literal, SmtpStage::Command, QStringLiteral("the reply to ") + command);
}

// The answer (250) to EHLO or HELO: encryption first when the server offers
// it, then AUTH LOGIN when it is wanted, else the mail itself.
void SmtpSender::afterHello(const QString& reply, bool authenticated) {
  bool offersTls = false;
  for (const QString& line : reply.split(u'\n')) {
    const QString params = line.mid(4).trimmed();
    const QString keyword = params.section(u' ', 0, 0);
    if (keyword == QLatin1String("STARTTLS")) offersTls = true;
    if (keyword == QLatin1String("SIZE")) {
      m_sizeOffered = true;
      m_sizeLimit = std::max<qint64>(0, params.section(u' ', 1, 1).toLongLong());
    }
  }
  if (!m_tls && offersTls && QSslSocket::supportsSsl()) {
    m_startTlsSent = true;
    send(QStringLiteral("STARTTLS"), SmtpStage::Command, QStringLiteral("the reply to STARTTLS"));
    return;
  }
  if (!authenticated && m_req.SmtpAuthRequired == QLatin1String("Yes")) {
    if (!m_tls && !m_allowPlainAuth) return fatal(PlainAuthRefusedText());
    send(QStringLiteral("AUTH LOGIN"), SmtpStage::Command, QStringLiteral("the reply to AUTH LOGIN"));
    m_authState = 1;
    return;
  }
  sendMailFrom();
}

void SmtpSender::sendMailFrom() {
  const qint64 size = prepareMessage();
  if (size < 0) return;  // an attachment could not be read: the file failed
  // A mail the server has said it will not take is not uploaded.
  if (m_sizeLimit > 0 && size > m_sizeLimit) {
    const QString why = QStringLiteral("is ") + QString::number(size) +
                        QStringLiteral(" bytes, more than the server's limit of ") + QString::number(m_sizeLimit) +
                        QStringLiteral(" bytes: not sent");
    noteOutcome(Outcome::Permanent, QStringLiteral("the mail ") + why);
    m_code = 0;
    return failFile(QStringLiteral("The mail of student ") + student() + u' ' + why);
  }
  const QString& from = m_req.FromText;
  const qsizetype lt = from.indexOf(u'<');
  const qsizetype gt = lt < 0 ? -1 : from.indexOf(u'>', lt);
  const QString sender = lt >= 0 && gt > lt ? from.mid(lt + 1, gt - lt - 1) : from;
  QString command = QStringLiteral("MAIL FROM:<") + commandSafe(sender) + u'>';
  if (m_sizeOffered) command += QStringLiteral(" SIZE=") + QString::number(size);
  send(command, SmtpStage::MailFrom, QStringLiteral("the reply to MAIL FROM"));
  m_smtpState = 2;
}

void SmtpSender::handleReply(const QString& reply) {
  stopWait();
  m_lastReply = reply.toUpper();
  m_replyLine = reply.section(u'\n', -1).trimmed();
  bool numeric = reply.size() >= 3;
  for (int i = 0; numeric && i < 3; ++i) numeric = reply[i] >= u'0' && reply[i] <= u'9';
  int code = numeric ? reply.left(3).toInt() : 0;
  m_code = code;

  // A server that does not know EHLO is greeted the older way.
  if (m_smtpState == 1 && m_authState == 0 && !m_startTlsSent && !m_heloFallback && code >= 500 && code <= 502) {
    m_heloFallback = true;
    sendHello();
    return;
  }
  // One refused login ends the run: servers lock an account after a few.
  if (m_smtpState == 1 && m_authState > 0 && code >= 500 && code <= 599) {
    m_code = 0;
    noteOutcome(Outcome::Other, QStringLiteral("not sent: the server refused the login"));
    return fatal(QStringLiteral("The mail server refused the login: ") + m_replyLine + QStringLiteral("..send halted"));
  }
  // From RCPT TO on, a halt concerns the mail in progress: name it.
  const QString whose = m_smtpState >= 3 ? QStringLiteral(": student ") + student() + QStringLiteral(": ") + m_replyLine
                                         : QString();
  if (code == 421) return fatal(QStringLiteral("Mail Service Not Available..send halted") + whose);
  if ((code >= 500 && code <= 504) || code >= 554)
    return fatal(QStringLiteral("Fatal Mail Error..send halted") + whose);

  if (m_startTlsSent && !m_tls) {
    if (code != 220) return failFile(m_lastReply);
    // The handshake runs under the wait of a command; EHLO follows it.
    armWait(SmtpStage::Command, QStringLiteral("the TLS handshake"));
    m_socket->startClientEncryption();
    return;
  }

  if (m_smtpState == 1 && m_authState > 0) {
    if (m_authState == 1 && code == 334) {
      send(m_req.SmtpUser64, SmtpStage::Command, QStringLiteral("the reply to the user name"));
      m_authState = 2;
      return;
    }
    if (m_authState == 2 && code == 334) {
      send(m_req.SmtpPassword64, SmtpStage::Command, QStringLiteral("the reply to the password"));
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
      send(QStringLiteral("RCPT TO:<") + m_recipient + u'>', SmtpStage::RcptTo, QStringLiteral("the reply to RCPT TO"));
      m_smtpState = 3;
      return;
    case 3:
      if (code != 250) break;
      send(QStringLiteral("DATA"), SmtpStage::DataCommand, QStringLiteral("the reply to DATA"));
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


qint64 SmtpSender::prepareMessage() {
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
  // The size in octets as SMTP counts it: every line with its CR LF, without
  // the final ".".
  qint64 size = 0;
  auto add = [&](QByteArray bytes) {
    size += bytes.size();
    m_pieces.push_back({std::move(bytes), {}});
  };
  if (m_attachCount == 0) {
    add(head + "\r\n.\r\n");
  } else {
    add(head + "\r\n\r\n");
    int sent = 0;
    for (int i = 0; i < 3; ++i) {
      if (m_attachPaths[size_t(i)].isEmpty()) continue;
      const QString& name = m_attachNames[size_t(i)];
      const QString& charset = m_attachCharsets[size_t(i)];
      QByteArray part;
      part += "--" + kBoundary.toLatin1() + "\r\n";
      part += "Content-Type: " + m_attachTypes[size_t(i)].toLatin1();
      if (!charset.isEmpty()) part += "; charset=\"" + charset.toLatin1() + '"';
      part += ";\r\n";
      part += "    " + nameParameter("name", name) + "\r\n";
      part += "Content-Transfer-Encoding: base64\r\n";
      part += "Content-Disposition: attachment;\r\n";
      part += "    " + nameParameter("filename", name) + "\r\n";
      part += "\r\n";
      add(part);
      const QFileInfo base64(m_attachPaths[size_t(i)]);
      if (!base64.isReadable()) {
        m_pieces.clear();
        failFile(QStringLiteral("Unable to read attachment ") + name);
        return -1;
      }
      const qint64 length = base64.size();
      size += length + 2 * ((length + kBase64LineLength - 1) / kBase64LineLength);
      m_pieces.push_back({{}, m_attachPaths[size_t(i)]});
      ++sent;
      if (sent < m_attachCount)
        add("\r\n\r\n");
      else
        add("\r\n--" + kBoundary.toLatin1() + "--\r\n.\r\n");
    }
  }
  return size - 3;
}

void SmtpSender::sendMessageData() {
  m_streaming = true;
  armWait(SmtpStage::DataBlock, QStringLiteral("the server to take the next block of the message"));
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
  if (m_pieces.empty()) m_streaming = false;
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

MailSendOutcome RunMailSend(const MailSendRequest& request, Clock* clock, int port, int capMs,
                            SettingsStore* settings) {
  SmtpSender sender(request, clock);
  if (settings) sender.configure(settings);
  sender.setPort(port);
  if (capMs > 0) sender.setReplyTimeout(capMs);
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
  o.TemporaryFailures = sender.TemporaryFailures();
  o.PermanentFailures = sender.PermanentFailures();
  o.summaryText = sender.summaryText();
  return o;
}

void ShowMailSender(ExamWorkspace& ws, const MailSendRequest& request) { callHook(ws.hooks.ShowForm4, request); }
