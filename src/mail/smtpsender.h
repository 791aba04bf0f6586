#pragma once
// The SMTP sender: delivers every mail file of one mail folder to one SMTP
// server, one connection per file, and renames each accepted file from
// ".mai." to ".sent.". The session is driven by socket events on the caller's
// thread; the dialog (Form4) only shows the state kept here.

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>
#include <vector>

class Clock;
class QFile;
class QSslSocket;
class SettingsStore;
class QDateTime;
struct ExamWorkspace;

// The eleven texts the sender is handed.
struct MailSendRequest {
  QString SmtpServer;
  QString SmtpAuthRequired;  // "Yes": AUTH LOGIN; anything else: none
  QString SmtpUser64;        // base64; kept only in memory
  QString SmtpPassword64;    // base64; kept only in memory
  QString MailFolderPath;    // without a trailing slash
  QString FromText;          // as a rule "Name <address>"
  QString SubjectText;
  QString ContentType;       // "text/html" for the result mails
  std::array<QString, 3> AttachmentPaths;  // empty where nothing was attached
};

// The part of text before its first CR LF; that part and the CR LF are
// removed from text (all of it when there is no CR LF).
QString Parse(QString& text);
// fname: after the last "/" or "\" (empty when none); fextension: after the
// last "." of the path (empty when none).
void GetFileNameExt(const QString& fullpathname, QString& fname, QString& fextension);
// Content type of an extension; lower-cases the extension in place.
QString mimeType(QString& fileExt);
// United States daylight-saving time at that local date and time.
bool IsUSAdaylighttime(const QDateTime& when);

// The message's DATE and Message-id lines, from one reading of the clock.
// The date is RFC 5322: English names whatever the locale, and the offset
// from UTC that the local zone has at that moment. The id carries a random
// part, so no two messages share it.
QString MailDateLine(const QDateTime& when);
QString MailMessageId(const QDateTime& when, int mailFileIndex, const QString& localAddress);

// Header text as it goes on the wire: unchanged when it is printable ASCII,
// else RFC 2047 encoded words (UTF-8, base64), folded so that no word is
// longer than 75 characters.
QByteArray encodeHeaderText(const QString& text);
// A From text ("Name <address>" or a bare address) with its display name
// quoted or encoded where RFC 5322 needs it.
QByteArray encodeFromText(const QString& fromText);
// Quoted-printable form of text whose line breaks are CR LF: hard breaks
// stay, longer lines get soft breaks so that no line passes 76 characters.
QByteArray quotedPrintable(const QByteArray& text);

inline constexpr int kDefaultSmtpPort = 25;
// The port of SMTP over TLS from the first byte (submissions).
inline constexpr int kImplicitTlsPort = 465;

// What the sender waits for from the server.
enum class SmtpStage {
  Greeting,     // the connection, a TLS handshake from the first byte, the 220
  Command,      // EHLO or HELO, STARTTLS and its handshake, AUTH
  MailFrom,
  RcptTo,
  DataCommand,  // the 354
  DataBlock,    // the server taking the next block of the message
  DataEnd,      // the reply to the final "."
};
// How long the sender waits at a stage: the client's minimum waits of the
// SMTP standard (5 minutes for the greeting, MAIL and RCPT, 2 for DATA, 3 for
// each block of data, 10 for the final "."), each shortened to capMs when a
// cap is set (capMs > 0).
int SmtpStageWaitMs(SmtpStage stage, int capMs);

// The SMTP port (settings "Mail"/"SmtpPort", default 25) and the user's cap
// on every wait (settings "Mail"/"SmtpReplyTimeout", seconds; 0, the
// standard waits, when unset). Values that do not make sense give the
// default.
int SmtpPortSetting(SettingsStore* settings);
int SmtpReplyTimeoutSetting(SettingsStore* settings);
// "Mail"/"ImplicitTls": TLS from the connection's first byte (default false;
// port 465 always speaks it).
bool ImplicitTlsSetting(SettingsStore* settings);
// "Mail"/"AllowPlainAuth": credentials may go to a server that offers no
// STARTTLS (default false).
bool AllowPlainAuthSetting(SettingsStore* settings);
// "Mail"/"CaFile": a PEM file of certificate authorities trusted besides the
// system's own (empty: the system's only).
QString CaFileSetting(SettingsStore* settings);

// The text the run ends with when credentials would have to go in clear.
QString PlainAuthRefusedText();

// The charset a text attachment declares, from its base64 copy: "" for pure
// ASCII (or an unreadable file), "utf-8" for valid UTF-8 with other bytes,
// "iso-8859-1" for anything else. The copy is read a piece at a time.
QString AttachmentCharset(const QString& base64File);

class SmtpSender : public QObject {
  Q_OBJECT
 public:
  // clock may be null (the system clock is used then).
  SmtpSender(const MailSendRequest& request, Clock* clock, QObject* parent = nullptr);
  ~SmtpSender() override;

  void setPort(int port) { m_port = port; }
  // Caps every wait for the server (0: the standard waits of each stage).
  void setReplyTimeout(int ms) { m_capMs = ms; }
  // TLS from the first byte even on a port other than 465.
  void setImplicitTls(bool on) { m_implicitTls = on; }
  void setAllowPlainAuth(bool allow) { m_allowPlainAuth = allow; }
  // Certificate authorities trusted besides the system's; false when the
  // file holds none.
  bool addCaCertificates(const QString& pemFile);
  // Port, wait cap, implicit TLS, plain AUTH and extra authorities from the
  // settings.
  void configure(SettingsStore* settings);

  // Lists the mail folder and starts the run (the dialog's first activation).
  void start();
  // The dialog's one button. "Cancel" stops the run at once and drops the
  // connection; a message sent whole whose acceptance has not arrived is
  // reported as possibly delivered. "OK" deletes the attachments' base64
  // files and asks for the window to close.
  void command1Click();

  // What the dialog shows.
  QString sendingText() const { return m_label1; }     // Label1(1): recipient, reply or error
  QString statusText() const { return m_label2; }      // Label2: the counts
  QString folderText() const { return m_label3; }      // Label3: "Mail copies folder: ", "&" doubled
  // What the sender waits for, how long it has waited and the limit; empty
  // when it waits for nothing.
  QString waitText() const;
  // At the end of the run: every listed mail the server did not accept, with
  // its student, address and the reply or reason; empty when all went out.
  QString summaryText() const;
  QString command1Caption() const { return m_ended ? QStringLiteral("OK") : QStringLiteral("Cancel"); }
  int progressMinimum() const { return 0; }
  int progressMaximum() const { return m_progressMax; }
  int progressValue() const { return m_progressValue; }

  bool ended() const { return m_ended; }
  int FilesSent() const { return m_filesSent; }
  int SendErrors() const { return m_sendErrors; }
  // Mail files that failed with a temporary (4xx) or a permanent (5xx, or
  // over the server's size limit) refusal.
  int TemporaryFailures() const;
  int PermanentFailures() const;
  // The wait in force (0: none).
  int currentWaitMs() const { return m_waitMs; }
  int listedFiles() const { return int(m_files.size()); }
  // The names (in the mail folder, before renaming) the server accepted.
  const QStringList& acceptedFiles() const { return m_accepted; }

 signals:
  void changed();        // something shown has changed
  void runEnded();       // "Finished..", "Fatal Error.." or "Send Terminated.."
  void closeRequested(); // OK was pressed

 private:
  enum Action { NextFile = 1, FileFailed = 8, Fatal = 9 };
  void SendMessage(int control);
  void OpenWinsock();
  void ReportStuff(const QString& prefix);
  void closeSocket(bool polite);
  void onReadyRead();
  void onSocketError();
  void onSslErrors();
  void onEncrypted();
  void onBytesWritten();
  void onTimeout();
  void readReplies();
  void handleReply(const QString& reply);
  void armWait(SmtpStage stage, const QString& what);
  void stopWait();
  bool finalDotSent() const;
  QString student() const;  // "number <address>" of the mail file in progress
  void sendHello();
  void afterHello(const QString& reply, bool authenticated);
  QString withServer(const QString& text) const;
  void send(const QString& line, SmtpStage stage, const QString& what);  // CR LF added
  void sendMailFrom();
  qint64 prepareMessage();  // the message's pieces; returns its size in octets
  void sendMessageData();
  void pump();
  void acceptFile();
  bool readMailFile(const QString& path);
  void failFile(const QString& shown);
  void fatal(const QString& errorText);
  // How the mail file in progress ended when it was not accepted.
  enum class Outcome { None, Temporary, Permanent, Uncertain, Other };
  void noteOutcome(Outcome kind, const QString& text);
  Outcome outcomeOfReply() const;
  void setLabel1(const QString& text);

  MailSendRequest m_req;
  Clock* m_clock;
  int m_port = kDefaultSmtpPort;
  int m_capMs = 0;
  bool m_implicitTls = false;
  bool m_allowPlainAuth = false;
  QList<QSslCertificate> m_extraCas;

  std::array<QString, 3> m_attachPaths, m_attachNames, m_attachTypes, m_attachCharsets;
  int m_attachCount = 0;
  QStringList m_files;
  int m_mailFileIndex = -1;
  int m_filesSent = 0, m_sendErrors = 0;
  bool m_cancelRequested = false;
  bool m_probing = false;  // Cancel looks for a reply already arrived
  bool m_started = false, m_ended = false;
  int m_smtpState = 0, m_authState = 0;
  // Per connection: HELO used after EHLO was refused, STARTTLS under way,
  // the connection encrypted.
  bool m_heloFallback = false, m_startTlsSent = false, m_tls = false;
  // The EHLO reply offered SIZE, with this limit (0: none announced).
  bool m_sizeOffered = false;
  qint64 m_sizeLimit = 0;
  // The reply being handled: its code and its last line as received.
  int m_code = 0;
  QString m_replyLine;
  // Per listed file: how it ended when not accepted, and why.
  std::vector<std::pair<Outcome, QString>> m_outcomes;
  QStringList m_accepted;
  bool m_localFailure = false;
  QString m_lastReply, m_errorText, m_recipient, m_bodyText;
  QString m_label1, m_label2, m_label3;
  int m_progressMax = 1, m_progressValue = 0;

  QSslSocket* m_socket = nullptr;
  QByteArray m_incoming;  // reply lines not yet complete
  QTimer m_replyTimer;
  QTimer m_waitTicker;  // refreshes the wait shown
  QElapsedTimer m_waited;
  SmtpStage m_stage = SmtpStage::Greeting;
  QString m_waitWhat;
  int m_waitMs = 0;

  // The message in the DATA phase goes out piece by piece as the socket
  // drains, so an attachment is never held whole.
  struct Piece {
    QByteArray bytes;         // sent as it is
    QString base64File;       // or: this file in lines of 996 characters
  };
  std::deque<Piece> m_pieces;
  bool m_streaming = false;  // no QUIT now: the message is going out, or the connection broke
  std::unique_ptr<QFile> m_base64;
};

// Runs a whole send without a window and returns when it has ended: for tests
// and callers that cannot show the dialog.
struct MailSendOutcome {
  int FilesSent = 0, SendErrors = 0, listedFiles = 0;
  int TemporaryFailures = 0, PermanentFailures = 0;
  QString sendingText, statusText, folderText, summaryText;
  QStringList acceptedFiles;
};
// settings, when given, supply every setting but the port; a capMs above 0
// caps every wait.
MailSendOutcome RunMailSend(const MailSendRequest& request, Clock* clock, int port, int capMs = 0,
                            SettingsStore* settings = nullptr);

// The caller's side of Form4: shows the sender for `request` through
// ws.hooks.ShowForm4 (modal in the program). The sender answers nothing; the
// renamed files are the record of what was sent.
void ShowMailSender(ExamWorkspace& ws, const MailSendRequest& request);
