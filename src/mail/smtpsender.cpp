/*
 * Sends each student's result mail from a folder of mail files to an SMTP server, one connection
 * per file, with SmtpSender driven by socket signals through its SmtpState. start() checks the
 * From and Subject texts, the attachments and every recipient address, then SendMessage() walks
 * the files: it reads one and opens a connection, and handleReply() moves the state from the
 * greeting through EHLO, an optional STARTTLS and AUTH LOGIN, then MAIL FROM, RCPT TO and DATA.
 * prepareMessage() lays the message out as a queue of byte pieces and base64 files, which pump()
 * streams under a buffer limit, and acceptFile() renames each accepted file. Every failure returns
 * to SendMessage(), either as a failed file, after which the run goes on, or as a fatal halt. Each
 * file keeps the first outcome noted for it, and summaryText() lists the files that were not
 * accepted.
 */
#include "mail/smtpsender.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <algorithm>
#include <iterator>

#include "common/ports.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "common/workspace.h"
#include "mail/wipe.h"

namespace {

// The socket's own buffer is kept below this while a message streams out.
constexpr qint64 kWriteHighWater = 256 * 1024;
// A reply longer than this is no SMTP reply.
constexpr qsizetype kMaxReply = 64 * 1024;
// After QUIT, a socket that has still not closed is aborted after this many milliseconds.
constexpr int kCloseGraceMs = 5000;

// Texts that reach a command or a header line keep no line ends or other
// control characters: they would start a new command or header.
QString commandSafe(const QString& s) {
  // Keeps every character from the space upward except DEL (127), so "a\r\nb" becomes "ab";
  // characters beyond ASCII stay.
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.unicode() >= 32 && c.unicode() != 127) out += c;
  return out;
}

QString counted(int n) {
  return formatPattern(n, QStringLiteral("###0"));
}

// A mail sent whole whose acceptance never came: it may well have arrived.
const QString kMayHaveDelivered = QStringLiteral("the server may have delivered the mail of student ");
const QString kCheckFirst = QStringLiteral("; check before mailing that student again");
// Becomes a file's Uncertain outcome, which summaryText() shows after the student's name.
QString mayHaveDeliveredThis(const QString& why) {
  return QStringLiteral("the server may have delivered this mail (") + why + u')';
}

}  // namespace

// Takes the first line off `text`: it returns what comes before the first CrLf and removes that
// part and the CrLf's two characters from `text`. With no CrLf the whole text is returned and
// `text` is left empty; for example "250 OK\r\nrest" returns "250 OK" and leaves "rest".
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

// The name is what follows the last '/' or '\\', and the extension is what follows the last '.';
// for example "C:\\x\\r.pdf" gives "r.pdf" and "pdf".
void GetFileNameExt(const QString& fullpathname, QString& fname, QString& fextension) {
  const qsizetype slash = std::max(fullpathname.lastIndexOf(u'/'), fullpathname.lastIndexOf(u'\\'));
  fname = slash < 0 ? QString() : fullpathname.mid(slash + 1);
  const qsizetype dot = fullpathname.lastIndexOf(u'.');
  fextension = dot < 0 ? QString() : fullpathname.mid(dot + 1);
}

// Only a text ending in '>' is split into name and address; any other text is taken whole,
// trimmed, as the address. A split that fails gives Malformed with SplitFromText's reason;
// otherwise ClassifyMailbox decides the kind. `mailbox` and `why` may be null.
MailboxKind FromTextMailbox(const QString& fromText, QString* mailbox, QString* why) {
  QString name, address = trimBlanks(fromText), problem;
  if (address.endsWith(u'>') && !SplitFromText(fromText, name, address, &problem)) {
    if (mailbox) *mailbox = address;
    if (why) *why = problem;
    return MailboxKind::Malformed;
  }
  if (mailbox) *mailbox = address;
  return ClassifyMailbox(address, why);
}

// mayGoUnencrypted() asks this question before the first mail of a run goes out in clear.
QString UnencryptedQuestionText(const QString& server) {
  return QStringLiteral("The mail server ") + server + QStringLiteral(" offers no encryption (STARTTLS):") +
         CrLf + QStringLiteral("the students' results would cross the network unencrypted.") + CrLf + CrLf +
         QStringLiteral("Send them unencrypted in this run?") + CrLf +
         QStringLiteral("(The setting Mail/AllowUnencrypted skips this question.)");
}

// The error text when that question is answered No or cannot be asked.
QString UnencryptedRefusedText() {
  return QStringLiteral(
      "Nothing sent: the mail server offers no encryption (STARTTLS) and sending unencrypted was not allowed "
      "(setting Mail/AllowUnencrypted)..send halted");
}

QString PlainAuthRefusedText() {
  return QStringLiteral(
      "The mail server offers no STARTTLS: the user name and password are not sent unencrypted "
      "(setting Mail/AllowPlainAuth)..send halted");
}

// Mail/SmtpPort, trimmed. A value that is not a number from 1 to 65535, or a missing store, gives
// kDefaultSmtpPort.
int SmtpPortSetting(SettingsStore* settings) {
  if (!settings) return kDefaultSmtpPort;
  bool ok = false;
  const int port = settings->get(QStringLiteral("Mail"), QStringLiteral("SmtpPort")).trimmed().toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : kDefaultSmtpPort;
}

// Mail/SmtpReplyTimeout in seconds, turned into milliseconds. Values from 1 to 3600 are taken, so
// "30" gives 30000; anything else gives 0, which SmtpStateWaitMs treats as no cap.
int SmtpReplyTimeoutSetting(SettingsStore* settings) {
  if (!settings) return 0;
  bool ok = false;
  const int s =
      settings->get(QStringLiteral("Mail"), QStringLiteral("SmtpReplyTimeout")).trimmed().toInt(&ok);
  return ok && s >= 1 && s <= 3600 ? s * 1000 : 0;
}

namespace {

// Per state, in the order of SmtpState: the wait in minutes and what it is for.
struct StateWait {
  int minutes;
  const char* what;
};
// Rows are indexed by the SmtpState value, so they must stay in the enum's order; the
// static_assert below checks only their count.
constexpr StateWait kStateWaits[] = {
    {0, ""},  // Closed
    {5, "the server's greeting"},
    {5, "the reply to EHLO"},
    {5, "the reply to HELO"},
    {5, "the reply to STARTTLS"},
    {5, "the TLS handshake"},
    {5, "the reply to EHLO"},  // again, over TLS
    {5, "the reply to AUTH LOGIN"},
    {5, "the reply to the user name"},
    {5, "the reply to the password"},
    {5, "the reply to MAIL FROM"},
    {5, "the reply to RCPT TO"},
    {2, "the reply to DATA"},
    {3, "the server to take the next block of the message"},
    {3, "the server to take the next block of the message"},  // draining
    {10, "the server to accept the mail (the reply to the final \".\")"},
    {0, ""},  // Dropped
};
static_assert(std::size(kStateWaits) == size_t(SmtpState::Dropped) + 1);

}  // namespace

// The state's wait, capped by the reply-timeout setting when that is positive. For example
// DataEnd's 10 minutes are 600000 ms, or 30000 ms with a cap of 30000; Closed and Dropped give 0.
int SmtpStateWaitMs(SmtpState state, int capMs) {
  const int ms = kStateWaits[size_t(state)].minutes * 60000;
  return capMs > 0 ? std::min(ms, capMs) : ms;
}

QString SmtpStateWaitText(SmtpState state) {
  return QString::fromLatin1(kStateWaits[size_t(state)].what);
}

namespace {

// True only for "1", "true" or "yes" in any case after trimming; a missing store or key counts as
// false.
bool settingTrue(SettingsStore* settings, const char* key) {
  if (!settings) return false;
  const QString v = settings->get(QStringLiteral("Mail"), QLatin1String(key)).trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

}  // namespace

bool AllowPlainAuthSetting(SettingsStore* settings) {
  return settingTrue(settings, "AllowPlainAuth");
}

bool ImplicitTlsSetting(SettingsStore* settings) {
  return settingTrue(settings, "ImplicitTls");
}

bool AllowUnencryptedSetting(SettingsStore* settings) {
  return settingTrue(settings, "AllowUnencrypted");
}

QString CaFileSetting(SettingsStore* settings) {
  return settings ? settings->get(QStringLiteral("Mail"), QStringLiteral("CaFile")).trimmed() : QString();
}

// Texts that go into commands are stripped of control characters here, once. The From text,
// subject and attachment names are instead checked in start(), which refuses them. The one-second
// ticker emits changed() so that the seconds count in waitText() is redrawn while a wait runs.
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

SmtpSender::~SmtpSender() {
  wipeCredentials();
}

// Called from the destructor and at every end of the run, once no further login can follow.
void SmtpSender::wipeCredentials() {
  WipeSecret(m_req.SmtpUser64);
  WipeSecret(m_req.SmtpPassword64);
}

// The certificates found are added to those given to every later socket. The result is false when
// the file yields none; configure() ignores it.
bool SmtpSender::addCaCertificates(const QString& pemFile) {
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(pemFile, QSsl::Pem);
  m_extraCas += certs;
  return !certs.isEmpty();
}

// Each setter takes its value from the store. RunMailSend() applies its own port afterwards, so
// that port wins over Mail/SmtpPort.
void SmtpSender::configure(SettingsStore* settings) {
  setPort(SmtpPortSetting(settings));
  setReplyTimeout(SmtpReplyTimeoutSetting(settings));
  setImplicitTls(ImplicitTlsSetting(settings));
  setAllowPlainAuth(AllowPlainAuthSetting(settings));
  setAllowUnencrypted(AllowUnencryptedSetting(settings));
  const QString ca = CaFileSetting(settings);
  if (!ca.isEmpty()) addCaCertificates(ca);
}

// For example "No Reply..." gets " (server:587)" appended, naming the host and port in use.
QString SmtpSender::withServer(const QString& text) const {
  return text + QStringLiteral(" (") + m_req.SmtpServer + u':' + QString::number(m_port) + u')';
}

void SmtpSender::start() {
  // A second call does nothing.
  if (m_started) return;
  m_started = true;
  // Only mail files of the request's content type are sent, "*.mai.html" for text/html and
  // "*.mai.txt" otherwise. acceptFile() renames accepted files out of this pattern.
  const QString pattern = m_req.ContentType == QLatin1String("text/html") ? QStringLiteral("*.mai.html")
                                                                          : QStringLiteral("*.mai.txt");
  m_attachCount = 0;
  // A line break inside a header value would start a header of its own.
  QString refused;
  if (commandSafe(m_req.FromText) != m_req.FromText)
    refused = QStringLiteral("From");
  else if (commandSafe(m_req.SubjectText) != m_req.SubjectText)
    refused = QStringLiteral("Subject");
  // Every MAIL FROM would carry a path that is no mailbox.
  QString fromWhy;
  if (refused.isEmpty() && FromTextMailbox(m_req.FromText, nullptr, &fromWhy) == MailboxKind::Malformed)
    m_errorText = QStringLiteral("The reply address ") + m_req.FromText +
                  QStringLiteral(" is not one mailbox (") + fromWhy + QStringLiteral(")..send halted");
  // There are three attachment slots, and an empty path skips its slot. Each attachment goes out
  // from a base64 copy beside it, named path + ".tmp64"; its charset is judged only for text
  // types.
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
  // Files are listed by name. That order sets the sending order and the index shared by m_files,
  // m_outcomes and m_addressKinds.
  if (!m_req.MailFolderPath.isEmpty())
    m_files = QDir(m_req.MailFolderPath).entryList({pattern}, QDir::Files, QDir::Name);
  m_outcomes.assign(size_t(m_files.size()), {Outcome::None, QString()});
  // Every address is looked at before the first connection: a bad one is
  // never offered to the server, where it could halt the run for the others.
  m_addressKinds.assign(size_t(m_files.size()), {MailboxKind::Ascii, QString()});
  for (qsizetype i = 0; i < m_files.size(); ++i) {
    const QString address = mailFileAddress(m_req.MailFolderPath + u'/' + m_files[i]);
    auto& [kind, why] = m_addressKinds[size_t(i)];
    // An empty address keeps the default Ascii kind here; SendMessage() reports it as missing when
    // that file's turn comes.
    if (!address.trimmed().isEmpty()) kind = ClassifyMailbox(address, &why);
  }
  // The progress bar runs from 0 to files − 1 and never below 1: 5 files give 4, and 1 or 0 files
  // give 1.
  m_progressMax = m_files.size() - 1 >= 1 ? int(m_files.size()) - 1 : 1;
  m_cancelRequested = false;
  // When a text holds a line break, that message replaces a malformed-From message set above.
  if (!refused.isEmpty())
    m_errorText = QStringLiteral("The ") + refused + QStringLiteral(" text holds a line break..send halted");
  // A Fatal from here still goes through SendMessage(), so the run ends, reports and emits
  // runEnded() the same way as any other run.
  if (!m_errorText.isEmpty()) {
    SendMessage(Fatal);
    return;
  }
  SendMessage(NextFile);
}

// The one button does two jobs. While the run goes on it cancels; after the end it removes the
// base64 copies and asks for the window to close.
void SmtpSender::command1Click() {
  if (!m_ended) {
    m_cancelRequested = true;
    if (finalDotSent()) {
      // An acceptance that has already arrived still counts; the probe's
      // own time-out is no error of the run.
      m_probing = true;
      // A zero wait reads whatever the socket already holds. A 250 that arrives this way reaches
      // acceptFile() and, with the cancel flag set, ends the run, which is why m_ended is checked
      // next. While m_probing is set, onSocketError ignores the wait's own failure.
      m_socket->waitForReadyRead(0);
      m_probing = false;
      if (m_ended) return;
      if (finalDotSent()) {
        noteOutcome(Outcome::Uncertain,
                    mayHaveDeliveredThis(QStringLiteral("cancelled after the final \".\"")));
        setLabel1(QStringLiteral("Cancelled after the final \".\": ") + kMayHaveDelivered + student() +
                  kCheckFirst);
      }
    }
    // No QUIT is sent. SendMessage() sees the cancel flag and ends the run, noting "cancelled"
    // only for a file that has no outcome yet.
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

// Counts are taken from each file's first outcome; a file with no outcome is counted in neither.
int SmtpSender::TemporaryFailures() const {
  return int(std::count_if(m_outcomes.begin(), m_outcomes.end(),
                           [](const auto& o) { return o.first == Outcome::Temporary; }));
}

int SmtpSender::PermanentFailures() const {
  return int(std::count_if(m_outcomes.begin(), m_outcomes.end(),
                           [](const auto& o) { return o.first == Outcome::Permanent; }));
}

// Rewrites the status labels; `prefix` says why the run ended and is empty while it goes on.
// "Remaining" is the listed files minus those sent, so failed files count as remaining.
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
  if (m_sentUnencrypted > 0)
    m_label2 += QStringLiteral("Mail files sent unencrypted (the server offers no STARTTLS): ") +
                counted(m_sentUnencrypted) + CrLf;
  // Each '&' is doubled, the escape for a literal ampersand in widget texts that take '&' as a
  // shortcut marker.
  m_label3 = QStringLiteral("Mail copies folder: ") +
             QString(m_req.MailFolderPath).replace(u'&', QStringLiteral("&&"));
  emit changed();
}

// A file "s01.mai.txt" with recipient r gives "s01 <r>"; outside the file list the result is
// empty.
QString SmtpSender::student() const {
  if (m_mailFileIndex < 0 || m_mailFileIndex >= m_files.size()) return QString();
  const QString& name = m_files[m_mailFileIndex];
  const qsizetype at = name.indexOf(QLatin1String(".mai."));
  return (at < 0 ? name : name.left(at)) + QStringLiteral(" <") + VisibleAddress(m_recipient) + u'>';
}

// Only a file's first outcome is kept. A later, more general one, such as the Fatal that follows a
// time-out after the final dot, cannot replace the Uncertain noted first.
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

// Reads at most 4096 bytes of the first line and takes the part before the first comma, as
// readMailFile() does. A file that cannot be opened gives "".
QString SmtpSender::mailFileAddress(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QString first = MailFileAddressLine(f.readLine(4096)).trimmed();
  return commandSafe(first.section(u',', 0, 0));
}

// The result is empty until the run ends, and also when every listed file was accepted.
QString SmtpSender::summaryText() const {
  if (!m_ended) return QString();
  QString lines;
  int count = 0;
  for (qsizetype i = 0; i < m_files.size(); ++i) {
    const QString& name = m_files[i];
    if (m_accepted.contains(name)) continue;
    ++count;
    const qsizetype at = name.indexOf(QLatin1String(".mai."));
    // The address is on the file's first line; the run never reached some.
    const QString recipient = mailFileAddress(m_req.MailFolderPath + u'/' + name);
    const auto& [kind, why] = m_outcomes[size_t(i)];
    QString text = why;
    // A file with no outcome was never reached: a halt or a cancel came first.
    if (kind == Outcome::None) text = QStringLiteral("not tried: the run stopped before this mail");
    if (kind == Outcome::Temporary) text += QStringLiteral(" (temporary: will be retried by running again)");
    lines += (at < 0 ? name : name.left(at)) + QStringLiteral(" <") + VisibleAddress(recipient) +
             QStringLiteral(">: ") + text + CrLf;
  }
  if (count == 0) return QString();
  return QStringLiteral("Mail not accepted for ") + QString::number(count) + QStringLiteral(" of ") +
         QString::number(m_files.size()) + QStringLiteral(" students:") + CrLf + lines;
}

// Drives the run from one file to the next, and is the only place where a run ends. Cancellation
// is checked first and wins over FileFailed and Fatal. A failed file is recorded and its
// connection closed before the index advances. A file that cannot be sent locally loops back as
// FileFailed without recursing; a file that can be sent opens a connection, and the function
// returns to wait for socket signals.
void SmtpSender::SendMessage(int control) {
  for (;;) {
    if (m_cancelRequested) {
      noteOutcome(Outcome::Other, QStringLiteral("cancelled"));
      closeSocket(false);
      m_ended = true;
      wipeCredentials();
      ReportStuff(QStringLiteral("Send Terminated..") + CrLf);
      emit runEnded();
      return;
    }
    if (control == Fatal) {
      ++m_sendErrors;
      // A server refusal (m_code 400 or more) records the server's last line; anything else
      // records the local error text. Callers set m_code to 0 when a reply is not the cause.
      noteOutcome(outcomeOfReply(), m_code >= 400 ? m_replyLine : m_errorText);
      closeSocket(true);
      m_label1 = withServer(m_errorText);
      m_ended = true;
      wipeCredentials();
      ReportStuff(QStringLiteral("Fatal Error..") + CrLf);
      emit runEnded();
      return;
    }
    if (control == FileFailed) {
      ++m_sendErrors;
      // A local failure is Other with its own text. A server failure is Temporary or Permanent
      // from m_code, with the server's last line when the code is 400 or more.
      noteOutcome(m_localFailure ? Outcome::Other : outcomeOfReply(),
                  m_localFailure || m_code < 400 ? m_lastReply : m_replyLine);
      // A file that could not even be read names no server.
      setLabel1(m_localFailure ? m_lastReply : withServer(m_lastReply));
      m_localFailure = false;
      closeSocket(true);
    }
    // The index is advanced only here, and each pass of the loop handles exactly one file.
    ++m_mailFileIndex;
    if (m_mailFileIndex >= m_files.size()) {
      closeSocket(true);
      m_ended = true;
      wipeCredentials();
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
    else if (QString why; m_addressKinds[size_t(m_mailFileIndex)].first == MailboxKind::Malformed ||
                          ClassifyMailbox(m_recipient, &why) == MailboxKind::Malformed) {
      // When start() already found the address malformed, ClassifyMailbox is not run again, so
      // `why` stays empty and start()'s reason is used.
      if (why.isEmpty()) why = m_addressKinds[size_t(m_mailFileIndex)].second;
      noteOutcome(Outcome::Other, QStringLiteral("not sent: a bad address, not one mailbox (") + why + u')');
      problem = QStringLiteral("The address of student ") + student() +
                QStringLiteral(" is not one mailbox (") + why + QStringLiteral("): not sent");
    }
    // Each attachment's base64 copy must open again for every file, so a copy removed mid-run
    // fails that student's mail before any connection is made.
    for (int i = 0; problem.isEmpty() && i < 3; ++i) {
      const QString& p = m_attachPaths[size_t(i)];
      if (p.isEmpty()) continue;
      QFile probe;
      if (!openPlainFile(probe, p))
        problem = QStringLiteral("Unable to read attachment ") + m_attachNames[size_t(i)];
    }
    if (problem.isEmpty()) {
      setLabel1(QStringLiteral("Connecting to ") + m_req.SmtpServer + u':' + QString::number(m_port));
      // Every mail gets a connection of its own; OpenWinsock() closes any earlier one first.
      OpenWinsock();
      return;
    }
    // A file that cannot go out fails on its own; the run goes on.
    m_lastReply = problem;
    m_localFailure = true;
    control = FileFailed;
  }
}

// The first line, passed through MailFileAddressLine, gives the recipient up to its first comma.
// Every other line is decoded one byte a character (Latin-1) and ended with CR LF, whatever it
// ended with, so "a\nb" gives the body "b\r\n". An open or read error returns false and leaves the
// recipient and body empty.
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
      line = MailFileAddressLine(line.toLatin1());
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

// Resets all per-connection state, because offers and TLS belong to one connection. The wait is
// armed in Greeting before connecting, so it also bounds the connection attempt and any implicit
// TLS handshake.
void SmtpSender::OpenWinsock() {
  closeSocket(true);
  m_state = SmtpState::Greeting;
  m_tls = m_inClear = false;
  m_sizeOffered = m_utf8Offered = false;
  m_sizeLimit = 0;
  m_code = 0;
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
  armWait();
  // TLS from the first byte: the same certificate checks as STARTTLS.
  if (m_implicitTls || m_port == kImplicitTlsPort)
    m_socket->connectToHostEncrypted(SmtpHostName(m_req.SmtpServer), quint16(m_port));
  else
    m_socket->connectToHost(SmtpHostName(m_req.SmtpServer), quint16(m_port));
}

// m_socket is detached first so that every handler checking sender() == m_socket ignores the old
// socket's late signals.
void SmtpSender::closeSocket(bool polite) {
  stopWait();
  m_pieces.clear();
  m_base64.reset();
  QSslSocket* s = m_socket;
  m_socket = nullptr;
  if (!s) return;
  s->disconnect(this);
  // No QUIT into a message going out, nor on a connection that broke.
  const bool quiet = m_state == SmtpState::DataBlock || m_state == SmtpState::Dropped;
  m_state = SmtpState::Closed;
  // A polite close sends QUIT and lets the socket delete itself once it disconnects. The grace
  // timer is a child of the socket, so it goes away with the socket, and otherwise it aborts the
  // socket after kCloseGraceMs.
  if (polite && s->state() == QAbstractSocket::ConnectedState && !quiet) {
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
    // Any other close drops the socket at once, without QUIT.
    if (s->state() != QAbstractSocket::UnconnectedState) s->abort();
    s->deleteLater();
  }
}

// Empty while no reply is awaited. The limit shows in whole minutes when it is a whole number of
// minutes, and otherwise in seconds rounded up: 300000 ms gives "5 min" and 45500 ms gives "46 s".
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

// Restarts the reply timer with the current state's wait, measured from now. changed() is emitted
// only when the text or the length differs from a wait still running, because the ticker already
// redraws every second.
void SmtpSender::armWait() {
  const QString what = SmtpStateWaitText(m_state);
  const int ms = SmtpStateWaitMs(m_state, m_capMs);
  const bool same = m_replyTimer.isActive() && what == m_waitWhat && ms == m_waitMs;
  m_waitWhat = what;
  m_waitMs = ms;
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

// DataEnd is set only once the final "." has left the socket's buffer, so from then on the server
// may have the mail whatever happens next.
bool SmtpSender::finalDotSent() const {
  return m_socket && m_state == SmtpState::DataEnd;
}

// m_code is zeroed so that the outcome is Other and the socket's error text is shown. A drop after
// the final dot is noted Uncertain first, and the Fatal path cannot overwrite that.
void SmtpSender::onSocketError() {
  if (!m_socket || sender() != m_socket || m_probing) return;
  m_code = 0;
  m_errorText = m_socket->errorString();
  if (finalDotSent()) {
    m_errorText += QStringLiteral(": ") + kMayHaveDelivered + student();
    noteOutcome(Outcome::Uncertain, mayHaveDeliveredThis(m_socket->errorString()));
  }
  m_state = SmtpState::Dropped;  // nothing more is written to a broken connection
  SendMessage(Fatal);
}

// Any certificate error ends the run; none is ignored. Setting Dropped keeps closeSocket() from
// sending QUIT over the failed handshake.
void SmtpSender::onSslErrors() {
  if (!m_socket || sender() != m_socket) return;
  m_code = 0;
  QStringList reasons;
  for (const QSslError& e : m_socket->sslHandshakeErrors()) reasons << e.errorString();
  m_errorText =
      QStringLiteral("The mail server's certificate does not verify: ") + reasons.join(QStringLiteral("; "));
  m_state = SmtpState::Dropped;
  SendMessage(Fatal);
}

void SmtpSender::onEncrypted() {
  if (!m_socket || sender() != m_socket) return;
  // With m_tls set, afterHello() neither asks for STARTTLS again nor treats the connection as
  // unencrypted.
  m_tls = true;
  // TLS from the first byte: the greeting comes next.
  if (m_state != SmtpState::TlsHandshake) return;
  // What the server offered before TLS no longer counts: greet it again.
  m_sizeOffered = m_utf8Offered = false;
  m_sizeLimit = 0;
  sendHello(SmtpState::HelloAfterTls);
}

// Each write the server takes restarts the block wait, so the limit bounds a stall, not the whole
// upload.
void SmtpSender::onBytesWritten() {
  if (!m_socket || sender() != m_socket) return;
  // The server is taking the message: the wait for the next block starts.
  if (m_state == SmtpState::DataBlock || (m_state == SmtpState::DataDrain && m_socket->bytesToWrite() > 0))
    armWait();
  // pump() refills the buffer and switches to DataDrain once its queue is empty; when the last
  // bytes leave the buffer, the wait for the 250 begins.
  pump();
  // All of it taken: the wait for the acceptance.
  if (m_socket && m_state == SmtpState::DataDrain && m_socket->bytesToWrite() == 0) {
    m_state = SmtpState::DataEnd;
    armWait();
  }
}

// Fires when the current state's wait runs out, whatever the state. A time-out after the final dot
// is noted Uncertain before the Fatal.
void SmtpSender::onTimeout() {
  if (!m_socket) return;
  m_code = 0;
  m_errorText = QStringLiteral("No Reply from Mail Server..send halted");
  if (finalDotSent()) {
    m_errorText += QStringLiteral(": ") + kMayHaveDelivered + student() + kCheckFirst;
    noteOutcome(Outcome::Uncertain, mayHaveDeliveredThis(QStringLiteral("no reply to the final \".\"")));
  }
  m_state = SmtpState::Dropped;  // whatever was under way, the connection is dropped
  SendMessage(Fatal);
}

void SmtpSender::onReadyRead() {
  if (!m_socket || sender() != m_socket) return;
  readReplies();
}

// Gathers bytes across reads in m_incoming. For example "250-A\r\n250 B\r\n" makes one reply,
// "250-A\r\n250 B", with the inner line end kept and the trailing one removed. A line shorter than
// four characters ends a reply.
void SmtpSender::readReplies() {
  QSslSocket* s = m_socket;
  if (!s) return;
  m_incoming += s->readAll();
  // Replies are assembled line by line; a line "NNN-..." continues the
  // reply, any other complete line ends it.
  qsizetype start = 0, scan = 0;
  // Stops as soon as handleReply() has closed or replaced the socket, so no reply from an old
  // connection is handled against a new state.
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
  // What stays is an unfinished reply; more than 64 KiB of it without a line end ends the run.
  if (m_incoming.size() > kMaxReply) {
    m_code = 0;
    m_errorText = QStringLiteral("Fatal Mail Error..send halted");
    SendMessage(Fatal);
  }
}

// Every command goes out through here or sendSecret(). The state changes with the command, so its
// reply is read against the right state, and its wait starts.
void SmtpSender::send(const QString& line, SmtpState next) {
  // Commands are ASCII but for the addresses of internationalized mail.
  if (m_socket) m_socket->write(line.toUtf8() + "\r\n");
  m_state = next;
  armWait();
}

void SmtpSender::sendSecret(const QString& line, SmtpState next) {
  // One buffer of our own, wiped once the socket has taken its copy.
  QByteArray bytes(line.size() + 2, Qt::Uninitialized);
  // Each character is narrowed to its low byte. No toUtf8() copy is made, since that buffer would
  // not be wiped.
  for (qsizetype i = 0; i < line.size(); ++i) bytes[i] = char(line[i].unicode());
  bytes[line.size()] = '\r';
  bytes[line.size() + 1] = '\n';
  if (m_socket) m_socket->write(bytes);
  WipeSecret(bytes);
  m_state = next;
  armWait();
}

// The text shown for the failed file; the run goes on with the next file.
void SmtpSender::failFile(const QString& shown) {
  m_lastReply = shown;
  SendMessage(FileFailed);
}

void SmtpSender::fatal(const QString& errorText) {
  m_errorText = errorText;
  SendMessage(Fatal);
}

void SmtpSender::sendHello(SmtpState next) {
  // The standard greeting names the client by its address literal.
  const QHostAddress local = m_socket ? m_socket->localAddress() : QHostAddress();
  const QString literal = local.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[IPv6:") + local.toString() + u']'
                              : u'[' + local.toString() + u']';
  const QString command = next == SmtpState::HelloFallback ? QStringLiteral("HELO") : QStringLiteral("EHLO");
  send(command + u' ' + literal, next);
}

// The answer (250) to EHLO or HELO: encryption first when the server offers
// it, then AUTH LOGIN when it is wanted, else the mail itself.
void SmtpSender::afterHello(const QString& reply, bool authenticated) {
  bool offersTls = false;
  // Each reply line after its code and separator holds one keyword and its parameters. For example
  // "250-SIZE 10485760" sets the limit to 10485760, while SIZE with no number gives 0, which means
  // no limit. A HELO reply offers nothing.
  for (const QString& line : reply.split(u'\n')) {
    const QString params = line.mid(4).trimmed();
    const QString keyword = params.section(u' ', 0, 0).toUpper();
    if (keyword == QLatin1String("STARTTLS")) offersTls = true;
    if (keyword == QLatin1String("SMTPUTF8")) m_utf8Offered = true;
    if (keyword == QLatin1String("SIZE")) {
      m_sizeOffered = true;
      m_sizeLimit = std::max<qint64>(0, params.section(u' ', 1, 1).toLongLong());
    }
  }
  // STARTTLS is used whenever it is offered and the TLS library is present; the EHLO after the
  // handshake comes back here with m_tls set.
  if (!m_tls && offersTls && QSslSocket::supportsSsl()) {
    send(QStringLiteral("STARTTLS"), SmtpState::StartTls);
    return;
  }
  // Only the exact text "Yes" asks for a login.
  const bool auth = m_req.SmtpAuthRequired == QLatin1String("Yes");
  // After a login (authenticated), these checks have already been made for this connection.
  if (!authenticated) {
    if (auth && !m_tls && !m_allowPlainAuth) return fatal(PlainAuthRefusedText());
    // Beyond this machine nothing goes in clear without the user's word.
    m_inClear = !m_tls && !(m_socket && m_socket->peerAddress().isLoopback());
    if (m_inClear && !mayGoUnencrypted()) return;
  }
  if (!authenticated && auth) {
    send(QStringLiteral("AUTH LOGIN"), SmtpState::AuthLogin);
    return;
  }
  sendMailFrom();
}

// The answer is yes when a setting allows it or the question was answered Yes earlier in the run.
// With no prompter the answer is No and the run ends.
bool SmtpSender::mayGoUnencrypted() {
  if (m_allowUnencrypted || m_unencryptedAgreed) return true;
  const bool yes = m_prompter && m_prompter->msgBox(UnencryptedQuestionText(m_req.SmtpServer),
                                                    vbYesNo + vbQuestion, m_promptTitle) == vbYes;
  // The connection may have ended while the question was open.
  if (m_ended || !m_socket) return false;
  if (!yes) {
    m_code = 0;
    fatal(UnencryptedRefusedText());
    return false;
  }
  m_unencryptedAgreed = true;  // one question per run
  return true;
}

void SmtpSender::sendMailFrom() {
  // The mailbox alone: a display name or a second bracket would make
  // another path (start() has refused a From text that is not one mailbox).
  QString sender;
  const MailboxKind senderKind = FromTextMailbox(m_req.FromText, &sender);
  sender = commandSafe(sender);
  // An address beyond ASCII reaches its mailbox only through a server that
  // takes it as UTF-8; any other would deliver it elsewhere or nowhere.
  const bool wideTo = ClassifyMailbox(m_recipient) == MailboxKind::International;
  const bool wideFrom = senderKind == MailboxKind::International;
  const bool international = wideTo || wideFrom;
  if (international && !m_utf8Offered) {
    // Says whose address it is: a reply address beyond ASCII is no fault of
    // the student's.
    const QString whose =
        !wideFrom ? QStringLiteral("the address holds")
        : wideTo  ? QStringLiteral("the address and the reply address ") + sender + QStringLiteral(" hold")
                  : QStringLiteral("the reply address ") + sender + QStringLiteral(" holds");
    const QString why =
        QStringLiteral("not sent: ") + whose +
        QStringLiteral(" characters beyond ASCII and the mail server does not offer SMTPUTF8");
    noteOutcome(Outcome::Other, why);
    m_code = 0;
    return failFile(QStringLiteral("The mail of student ") + student() + QStringLiteral(" was ") + why +
                    QStringLiteral(" (internationalized mail)"));
  }
  // This must run on an open connection, because the message id takes the local address. On
  // failure it returns -1, having already failed the file.
  const qint64 size = prepareMessage();
  if (size < 0) return;  // an attachment could not be read: the file failed
  // A mail the server has said it will not take is not uploaded.
  if (m_sizeLimit > 0 && size > m_sizeLimit) {
    const QString why = QStringLiteral("is ") + QString::number(size) +
                        QStringLiteral(" bytes, more than the server's limit of ") +
                        QString::number(m_sizeLimit) + QStringLiteral(" bytes: not sent");
    noteOutcome(Outcome::Permanent, QStringLiteral("the mail ") + why);
    m_code = 0;
    return failFile(QStringLiteral("The mail of student ") + student() + u' ' + why);
  }
  // SIZE carries the octet count from prepareMessage(); SMTPUTF8 is added only when an address
  // needs it.
  QString command = QStringLiteral("MAIL FROM:<") + sender + u'>';
  if (m_sizeOffered) command += QStringLiteral(" SIZE=") + QString::number(size);
  if (international) command += QStringLiteral(" SMTPUTF8");
  send(command, SmtpState::MailFrom);
}

// The code comes from the first three characters. A reply that does not start with three digits
// gets code 0, which no state accepts, so the file fails. Checks run in this order: EHLO fallback,
// login refusal, 421, a refused recipient, the fatal codes, then the one code the state expects.
void SmtpSender::handleReply(const QString& reply) {
  stopWait();
  // Shown as the server wrote it: base64 challenges and server texts are
  // case-sensitive.
  m_lastReply = reply;
  m_replyLine = reply.section(u'\n', -1).trimmed();
  bool numeric = reply.size() >= 3;
  for (int i = 0; numeric && i < 3; ++i) numeric = reply[i] >= u'0' && reply[i] <= u'9';
  int code = numeric ? reply.left(3).toInt() : 0;
  m_code = code;

  // A server that does not know EHLO is greeted the older way.
  if (m_state == SmtpState::Hello && code >= 500 && code <= 502) return sendHello(SmtpState::HelloFallback);
  // One refused login ends the run: servers lock an account after a few.
  // Once the credentials are on their way only the expected reply goes on,
  // so they are never sent a second time.
  const bool credentialsSent = m_state == SmtpState::AuthUser || m_state == SmtpState::AuthPassword;
  // A sent user name expects 334 and a sent password expects 235. Any other reply to either, or a
  // 5xx to AUTH LOGIN, ends the run; 421 is left to the check below.
  const int expected = m_state == SmtpState::AuthUser ? 334 : 235;
  if ((credentialsSent || m_state == SmtpState::AuthLogin) && code != 421 &&
      ((code >= 500 && code <= 599) || (credentialsSent && code != expected))) {
    m_code = 0;
    noteOutcome(Outcome::Other, QStringLiteral("not sent: the server refused the login"));
    return fatal(QStringLiteral("The mail server refused the login: ") + m_replyLine +
                 QStringLiteral("..send halted"));
  }
  // From RCPT TO on, a halt concerns the mail in progress: name it.
  const bool mailUnderWay = m_state == SmtpState::RcptTo || m_state == SmtpState::DataCommand ||
                            m_state == SmtpState::DataBlock || m_state == SmtpState::DataDrain ||
                            m_state == SmtpState::DataEnd;
  const QString whose = mailUnderWay
                            ? QStringLiteral(": student ") + student() + QStringLiteral(": ") + m_replyLine
                            : QString();
  if (code == 421) return fatal(QStringLiteral("Mail Service Not Available..send halted") + whose);
  // A recipient the server refuses for good costs only that student's mail,
  // whatever the code: the other students' addresses may well be taken.
  if (m_state == SmtpState::RcptTo && code >= 500 && code <= 599) return failFile(m_lastReply);
  // Codes 500 to 504 and 554 upward end the run. Codes 505 to 553 and 4xx replies reach the switch
  // and fail only this file.
  if ((code >= 500 && code <= 504) || code >= 554)
    return fatal(QStringLiteral("Fatal Mail Error..send halted") + whose);

  // Each state takes one reply code; any other fails the mail file.
  switch (m_state) {
    case SmtpState::Greeting:
      if (code != 220) break;
      return sendHello(SmtpState::Hello);
    case SmtpState::Hello:
    case SmtpState::HelloFallback:
    case SmtpState::HelloAfterTls:
      if (code != 250) break;
      return afterHello(m_lastReply, false);
    case SmtpState::StartTls:
      if (code != 220) break;
      // The handshake runs under the wait of a command; EHLO follows it.
      m_state = SmtpState::TlsHandshake;
      armWait();
      m_socket->startClientEncryption();
      return;
    case SmtpState::AuthLogin:
      if (code != 334) break;
      return sendSecret(m_req.SmtpUser64, SmtpState::AuthUser);
    case SmtpState::AuthUser:
      if (code != 334) break;
      return sendSecret(m_req.SmtpPassword64, SmtpState::AuthPassword);
    case SmtpState::AuthPassword:
      if (code != 235) break;
      return afterHello(QString(), true);
    case SmtpState::MailFrom:
      if (code != 250) break;
      return send(QStringLiteral("RCPT TO:<") + m_recipient + u'>', SmtpState::RcptTo);
    case SmtpState::RcptTo:
      if (code != 250) break;
      return send(QStringLiteral("DATA"), SmtpState::DataCommand);
    case SmtpState::DataCommand:
      if (code != 354) break;
      return sendMessageData();
    case SmtpState::DataBlock:
    // A 250 that arrives while blocks are still being written is also taken as acceptance.
    case SmtpState::DataDrain:
    case SmtpState::DataEnd:
      if (code != 250) break;
      return acceptFile();
    // No reply is expected in these states; one that arrives fails the file.
    case SmtpState::Closed:
    case SmtpState::TlsHandshake:
    case SmtpState::Dropped:
      break;
  }
  failFile(m_lastReply);
}

namespace {

// Each line starting with "." gets one more, so ".x\r\n" becomes "..x\r\n". It is applied only to
// the head; the final "." is appended afterwards, so it is never doubled.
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

// Builds the queue that pump() sends: byte pieces, and file pieces naming a base64 copy that is
// read while sending. Returns the size for SIZE, or -1 after failing the file.
qint64 SmtpSender::prepareMessage() {
  MessageParts parts;
  parts.date = m_clock ? m_clock->now() : QDateTime::currentDateTime();
  parts.mailFileIndex = m_mailFileIndex;
  parts.localAddress = m_socket ? m_socket->localAddress().toString() : QString();
  parts.from = m_req.FromText;
  parts.to = m_recipient;
  parts.subject = m_req.SubjectText;
  parts.contentType = m_req.ContentType;
  parts.body = m_bodyText;
  parts.multipart = m_attachCount > 0;
  const QByteArray head = dataBytes(MessageHead(parts));
  m_pieces.clear();
  // The size in octets as SMTP counts it: every line with its CR LF, without
  // the final ".".
  qint64 size = 0;
  auto add = [&](QByteArray bytes) {
    size += bytes.size();
    m_pieces.push_back({std::move(bytes), {}});
  };
  if (m_attachCount == 0) {
    // The terminating dot travels with the last piece, so pump() needs no separate end step.
    add(head + "\r\n.\r\n");
  } else {
    add(head + PartEnd(false));
    int sent = 0;
    for (int i = 0; i < 3; ++i) {
      if (m_attachPaths[size_t(i)].isEmpty()) continue;
      const QString& name = m_attachNames[size_t(i)];
      add(AttachmentHead(m_attachTypes[size_t(i)], m_attachCharsets[size_t(i)], name));
      const QFileInfo base64(m_attachPaths[size_t(i)]);
      if (!base64.isReadable()) {
        m_pieces.clear();
        failFile(QStringLiteral("Unable to read attachment ") + name);
        return -1;
      }
      const qint64 length = base64.size();
      // pump() writes each chunk of kBase64LineLength characters as one line plus CR LF. A
      // 2000-byte copy gives 996 + 996 + 8 characters and three CR LFs, 2006 octets.
      size += length + 2 * ((length + kBase64LineLength - 1) / kBase64LineLength);
      m_pieces.push_back({{}, m_attachPaths[size_t(i)]});
      ++sent;
      // The last attachment's part end carries the final ".\r\n".
      add(PartEnd(sent == m_attachCount) + (sent == m_attachCount ? ".\r\n" : ""));
    }
  }
  // The final ".\r\n" (3 octets) is in the queue but not in the SIZE count.
  return size - 3;
}

void SmtpSender::sendMessageData() {
  m_state = SmtpState::DataBlock;
  armWait();
  pump();
}

// Writes pieces while the socket holds less than kWriteHighWater (256 KiB) unsent, so a large
// attachment is never read into memory at once; onBytesWritten() calls again as the buffer
// empties. A base64 file is read one line at a time, and m_base64 keeps it open between calls.
void SmtpSender::pump() {
  if (!m_socket || m_state != SmtpState::DataBlock) return;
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
        return failFile(QStringLiteral("Unable to read attachment ") +
                        QFileInfo(p.base64File).completeBaseName());
    }
    const QByteArray chunk = m_base64->read(kBase64LineLength);
    if (m_base64->error() != QFileDevice::NoError)
      return failFile(QStringLiteral("Unable to read attachment ") +
                      QFileInfo(p.base64File).completeBaseName());
    if (chunk.isEmpty()) {
      m_base64.reset();
      m_pieces.pop_front();
      continue;
    }
    QByteArray out = chunk;
    // A line starting with "." is doubled, as dataBytes() does for the head.
    if (out.startsWith('.')) out.prepend('.');
    m_socket->write(out + "\r\n");
  }
  // With the queue empty, DataDrain waits for the socket's buffer to empty before the final wait
  // starts.
  if (m_pieces.empty()) m_state = SmtpState::DataDrain;
}

// "s01.mai.txt" becomes "s01.sent.txt", which start()'s pattern no longer lists, so another run
// does not send it again. m_accepted keeps the file out of summaryText().
void SmtpSender::acceptFile() {
  const QString name = m_files[m_mailFileIndex];
  QString newName = name;
  const qsizetype at = newName.indexOf(QLatin1String(".mai."));
  if (at >= 0) newName.replace(at, 5, QStringLiteral(".sent."));
  const QString folder = m_req.MailFolderPath + u'/';
  ++m_filesSent;
  if (m_inClear) ++m_sentUnencrypted;
  m_accepted << name;
  // The server has the mail: it counts as sent even if the record of it
  // cannot be kept.
  if (!QFile::rename(folder + name, folder + newName))
    setLabel1(QStringLiteral("Sent, but unable to rename mail file ") + name);
  ReportStuff(QString());
  SendMessage(NextFile);
}

// Runs a whole send synchronously. Settings are applied first, then the given port, then the reply
// cap when it is positive. The loop is entered only if start() has not already ended the run, for
// example on a bad From text or an empty folder, because that runEnded() fired before the loop
// could see it. Results are read before the sender is destroyed.
MailSendOutcome RunMailSend(const MailSendRequest& request, Clock* clock, int port, int capMs,
                            SettingsStore* settings, Prompter* prompter) {
  SmtpSender sender(request, clock);
  if (settings) sender.configure(settings);
  sender.setPrompter(prompter, QStringLiteral("Mail Send"));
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

void ShowMailSender(ExamWorkspace& ws, const MailSendRequest& request) {
  callHook(ws.hooks.ShowForm4, request);
}
