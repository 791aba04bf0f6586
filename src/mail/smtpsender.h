#pragma once
// The SMTP sender: delivers every mail file of one mail folder to one SMTP
// server, one connection per file, and renames each accepted file from
// ".mai." to ".sent.". The session is driven by socket events on the caller's
// thread; the dialog (Form4) only shows the state kept here.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "mail/mailaddress.h"
#include "mail/mimemessage.h"

class Clock;
class Prompter;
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
  QString ContentType;                     // "text/html" for the result mails
  std::array<QString, 3> AttachmentPaths;  // empty where nothing was attached
};

// The part of text before its first CR LF; that part and the CR LF are
// removed from text (all of it when there is no CR LF).
QString Parse(QString& text);
// fname: after the last "/" or "\" (empty when none); fextension: after the
// last "." of the path (empty when none).
void GetFileNameExt(const QString& fullpathname, QString& fname, QString& fextension);
// The reply mailbox of a From text: the text itself when it is one mailbox,
// or the one mailbox in angle brackets after a display name ("Name <addr>",
// the name plain words or quoted). `mailbox`, when given, gets the address
// alone; `why`, when given, what makes the text no such mailbox.
MailboxKind FromTextMailbox(const QString& fromText, QString* mailbox = nullptr, QString* why = nullptr);
inline constexpr int kDefaultSmtpPort = 25;
// The port of SMTP over TLS from the first byte (submissions).
inline constexpr int kImplicitTlsPort = 465;

// Where the dialogue of one connection stands. Each state names the reply
// the sender waits for, and so selects the wait.
enum class SmtpState {
  Closed,         // no connection
  Greeting,       // connecting (with TLS from the first byte), the 220 awaited
  Hello,          // EHLO sent
  HelloFallback,  // HELO sent: the server did not know EHLO
  StartTls,       // STARTTLS sent
  TlsHandshake,   // the handshake after STARTTLS's 220
  HelloAfterTls,  // EHLO sent again over TLS
  AuthLogin,      // "AUTH LOGIN" sent, its 334 awaited
  AuthUser,       // the user name sent, the 334 for the password awaited
  AuthPassword,   // the password sent, the 235 awaited
  MailFrom,
  RcptTo,
  DataCommand,  // DATA sent, the 354 awaited
  DataBlock,    // the message going out, piece by piece
  DataDrain,    // all of it written, the server still taking it
  DataEnd,      // the final "." taken, the acceptance awaited
  Dropped,      // the connection broke or is being dropped: nothing more is written
};
// How long the sender waits in a state: the client's minimum waits of the
// SMTP standard (5 minutes for the greeting, the commands before DATA, MAIL
// and RCPT, 2 for DATA, 3 for each block of data, 10 for the final "."),
// each shortened to capMs when a cap is set (capMs > 0).
int SmtpStateWaitMs(SmtpState state, int capMs);
// What the sender waits for in a state, as the window shows it; empty when
// it waits for nothing.
QString SmtpStateWaitText(SmtpState state);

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
// "Mail"/"AllowUnencrypted": mail may go in clear to a server beyond this
// machine that offers no STARTTLS, without asking (default false).
bool AllowUnencryptedSetting(SettingsStore* settings);
// "Mail"/"CaFile": a PEM file of certificate authorities trusted besides the
// system's own (empty: the system's only).
QString CaFileSetting(SettingsStore* settings);

// The question asked once a run when a server that is not on loopback offers
// no STARTTLS, and the text the run ends with when the answer is No.
QString UnencryptedQuestionText(const QString& server);
QString UnencryptedRefusedText();

// The text the run ends with when credentials would have to go in clear.
QString PlainAuthRefusedText();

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
  void setAllowUnencrypted(bool allow) { m_allowUnencrypted = allow; }
  // Asks whether mail may go unencrypted; without one, it may not.
  void setPrompter(Prompter* prompter, const QString& title) {
    m_prompter = prompter;
    m_promptTitle = title;
  }
  // Certificate authorities trusted besides the system's; false when the
  // file holds none.
  bool addCaCertificates(const QString& pemFile);
  // Port, wait cap, implicit TLS, plain AUTH, unencrypted mail and extra
  // authorities from the settings.
  void configure(SettingsStore* settings);

  // Lists the mail folder and starts the run (the dialog's first activation).
  void start();
  // The dialog's one button. "Cancel" stops the run at once and drops the
  // connection; a message sent whole whose acceptance has not arrived is
  // reported as possibly delivered. "OK" deletes the attachments' base64
  // files and asks for the window to close.
  void command1Click();

  // What the dialog shows.
  QString sendingText() const { return m_label1; }  // Label1(1): recipient, reply or error
  QString statusText() const { return m_label2; }   // Label2: the counts
  QString folderText() const { return m_label3; }   // Label3: "Mail copies folder: ", "&" doubled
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
  void changed();         // something shown has changed
  void runEnded();        // "Finished..", "Fatal Error.." or "Send Terminated.."
  void closeRequested();  // OK was pressed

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
  void armWait();  // the wait of the state in force
  void stopWait();
  bool finalDotSent() const;
  QString student() const;  // "number <address>" of the mail file in progress
  void sendHello(SmtpState next);
  void afterHello(const QString& reply, bool authenticated);
  QString withServer(const QString& text) const;
  void send(const QString& line, SmtpState next);  // CR LF added
  // The same for a user name or password: no copy of it is left behind.
  void sendSecret(const QString& line, SmtpState next);
  // Overwrites the credentials: the run has ended.
  void wipeCredentials();
  void sendMailFrom();
  // False when the run has ended: mail in clear was refused.
  bool mayGoUnencrypted();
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
  // The address on a mail file's first line; empty when it cannot be read.
  static QString mailFileAddress(const QString& path);

  MailSendRequest m_req;
  Clock* m_clock;
  int m_port = kDefaultSmtpPort;
  int m_capMs = 0;
  bool m_implicitTls = false;
  bool m_allowPlainAuth = false;
  bool m_allowUnencrypted = false;
  Prompter* m_prompter = nullptr;
  QString m_promptTitle;
  // The user allowed mail in clear for this run; the connection in progress
  // is unencrypted and leaves this machine; mail files sent so.
  bool m_unencryptedAgreed = false, m_inClear = false;
  int m_sentUnencrypted = 0;
  QList<QSslCertificate> m_extraCas;

  std::array<QString, 3> m_attachPaths, m_attachNames, m_attachTypes, m_attachCharsets;
  int m_attachCount = 0;
  QStringList m_files;
  int m_mailFileIndex = -1;
  int m_filesSent = 0, m_sendErrors = 0;
  bool m_cancelRequested = false;
  bool m_probing = false;  // Cancel looks for a reply already arrived
  bool m_started = false, m_ended = false;
  SmtpState m_state = SmtpState::Closed;
  bool m_tls = false;  // the connection is encrypted
  // The EHLO reply offered SIZE, with this limit (0: none announced).
  bool m_sizeOffered = false;
  qint64 m_sizeLimit = 0;
  // The EHLO reply offered SMTPUTF8: addresses beyond ASCII may go.
  bool m_utf8Offered = false;
  // The reply being handled: its code and its last line as received.
  int m_code = 0;
  QString m_replyLine;
  // Per listed file: how it ended when not accepted, and why.
  std::vector<std::pair<Outcome, QString>> m_outcomes;
  // Per listed file, found before the first connection: what its address
  // is, and why it is not one mailbox.
  std::vector<std::pair<MailboxKind, QString>> m_addressKinds;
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
  QString m_waitWhat;
  int m_waitMs = 0;

  // The message in the DATA phase goes out piece by piece as the socket
  // drains, so an attachment is never held whole.
  struct Piece {
    QByteArray bytes;    // sent as it is
    QString base64File;  // or: this file in lines of 996 characters
  };
  std::deque<Piece> m_pieces;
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
// caps every wait; prompter, when given, answers the question about mail in
// clear.
MailSendOutcome RunMailSend(const MailSendRequest& request, Clock* clock, int port, int capMs = 0,
                            SettingsStore* settings = nullptr, Prompter* prompter = nullptr);

// The caller's side of Form4: shows the sender for `request` through
// ws.hooks.ShowForm4 (modal in the program). The sender answers nothing; the
// renamed files are the record of what was sent.
void ShowMailSender(ExamWorkspace& ws, const MailSendRequest& request);
