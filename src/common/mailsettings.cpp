/*
 * Keeps the mail settings in force on the shared workspace. The defaults come from the settings
 * store, and the three menu handlers let the user change the reply address, the server and the
 * authentication flag through the prompter. Each handler's change is shown in the SendMail_3 to
 * SendMail_5 captions and sets DatModified. This file only ever clears SmtpServerSource, whenever
 * the server is set here. ConfirmMailServer runs before a mail run: it compares the server with
 * the default and with a blank-separated list of confirmed servers in the store, asks only when
 * needed, and may add the server to that list.
 */
#include "common/mailsettings.h"

#include "common/textutil.h"

namespace {

// A server name or address ends up in SMTP commands and mail headers, where a
// line end would start a new command or header.
QString withoutControls(const QString& s) {
  QString out;
  out.reserve(s.size());
  // Drops every code below 32 (CR, LF, tab and the rest) and DEL (127), while all other
  // characters, including non-ASCII ones, pass through; for "mx\r\nDATA" the result is "mxDATA".
  for (QChar c : s)
    if (c.unicode() >= 32 && c.unicode() != 127) out += c;
  return out;
}

QString ask(ExamWorkspace& ws, const QString& prompt, const QString& defaultText) {
  // Without a prompter the answer is empty, which both callers below take as a cancel.
  if (!ws.ports.prompter) return QString();
  return withoutControls(ws.ports.prompter->inputBox(prompt, ws.common.AppTitle, defaultText));
}

}  // namespace

void LoadMailDefaults(ExamWorkspace& ws) {
  // A stored value that is missing, empty or made only of control characters gives way to the
  // built-in default, and so does every key when no settings store is attached.
  auto read = [&](const QString& key, const QString& fallback) {
    const QString v =
        ws.ports.settings ? withoutControls(ws.ports.settings->get(QStringLiteral("Mail"), key)) : QString();
    return v.isEmpty() ? fallback : v;
  };
  ws.common.DefaultSmtpServer = read(QStringLiteral("DefaultSmtpServer"), kDefaultSmtpServer);
  ws.common.DefaultFromAddress = read(QStringLiteral("DefaultFromAddress"), kDefaultFromAddress);
}

void SetMailCaptions(ExamWorkspace& ws) {
  // Set on every reset and every options read: a caption that already reads
  // so is left as it is.
  const auto set = [&ws](const QString& item, QLatin1StringView label, const QString& value) {
    QString& caption = ws.menus[item].caption;
    // Compares piece by piece instead of building label + value first, so an unchanged caption is
    // left alone without building a new string; "From Address: " (14 characters) with "a@b" is
    // kept only if the caption is exactly 17 characters and matches both parts.
    if (caption.size() != label.size() + value.size() || !caption.startsWith(label) ||
        QStringView(caption).sliced(label.size()) != value)
      caption = label + value;
  };
  set(QStringLiteral("SendMail_3"), QLatin1StringView("From Address: "), ws.common.FromAddress);
  set(QStringLiteral("SendMail_4"), QLatin1StringView("SMTP Mail Server: "), ws.common.SmtpServer);
  set(QStringLiteral("SendMail_5"), QLatin1StringView("SMTP Requires Authentication: "),
      ws.common.SmtpAuthRequired);
}

void SetMailDefaults(ExamWorkspace& ws) {
  ws.common.FromAddress = ws.common.DefaultFromAddress;
  ws.common.SmtpServer = ws.common.DefaultSmtpServer;
  // Cleared because the server now in force is the user's default, not one read from a file;
  // ConfirmMailServer and MailServerQuestion read this field.
  ws.common.SmtpServerSource.clear();
  ws.common.SmtpAuthRequired = ws.common.DefaultSmtpAuth;
  SetMailCaptions(ws);
}

void SendMail3Click(ExamWorkspace& ws) {
  // The box opens on the address in force, or on the default when none is set, while the prompt
  // always names the default.
  const QString def = ws.common.FromAddress.isEmpty() ? ws.common.DefaultFromAddress : ws.common.FromAddress;
  QString answer;
  // Asks again until the answer holds an '@'; an empty answer, which is also what a cancel or a
  // missing prompter gives, returns with nothing changed.
  do {
    answer = ask(
        ws, QStringLiteral("Enter a mail reply address if desired or use ") + ws.common.DefaultFromAddress,
        def);
    if (answer.isEmpty()) return;
  } while (!answer.contains(u'@'));
  ws.common.FromAddress = answer;
  ws.menus[QStringLiteral("SendMail_3")].caption = QStringLiteral("From Address: ") + answer;
  ws.common.DatModified = true;
}

void SendMail4Click(ExamWorkspace& ws) {
  const QString def = ws.common.SmtpServer.isEmpty() ? ws.common.DefaultSmtpServer : ws.common.SmtpServer;
  const QString answer = ask(ws,
                             QStringLiteral("Enter a mail server address if required, or use default ") +
                                 ws.common.DefaultSmtpServer,
                             def);
  // Unlike the reply address, any non-empty text is taken as the server; clearing SmtpServerSource
  // below marks it as typed by the user rather than read from a file.
  if (answer.isEmpty()) return;
  ws.common.SmtpServer = answer;
  ws.common.SmtpServerSource.clear();
  ws.menus[QStringLiteral("SendMail_4")].caption = QStringLiteral("SMTP Mail Server: ") + answer;
  ws.common.DatModified = true;
}

void SendMail5Click(ExamWorkspace& ws) {
  if (!ws.ports.prompter) return;
  const int a =
      ws.ports.prompter->msgBox(QStringLiteral("Please indicate if mail server: ") + ws.common.SmtpServer +
                                    CrLf + QStringLiteral("requires username and password authentication?"),
                                vbYesNo + vbQuestion, ws.common.AppTitle);
  // Closing the box answers neither; the setting stays as it was.
  if (a != vbYes && a != vbNo) return;
  // Stored as the words "Yes" or "No"; MailServerQuestion tests for exactly "Yes".
  ws.common.SmtpAuthRequired = a == vbYes ? QStringLiteral("Yes") : QStringLiteral("No");
  ws.menus[QStringLiteral("SendMail_5")].caption =
      QStringLiteral("SMTP Requires Authentication: ") + ws.common.SmtpAuthRequired;
  ws.common.DatModified = true;
}

namespace {

const QString kConfirmedServers = QStringLiteral("ConfirmedSmtpServers");

QStringList confirmedServers(ExamWorkspace& ws) {
  if (!ws.ports.settings) return {};
  // Names are split on blanks with empty pieces dropped, so repeated blanks do no harm; without a
  // store the list is empty.
  return ws.ports.settings->get(QStringLiteral("Mail"), kConfirmedServers).split(u' ', Qt::SkipEmptyParts);
}

}  // namespace

QString MailServerQuestion(const ExamWorkspace& ws) {
  const CommonState& cm = ws.common;
  QString text = QStringLiteral("The results of this mail run go to the mail server: ") + cm.SmtpServer +
                 CrLf + QStringLiteral("Reply address: ") + cm.FromAddress + CrLf;
  // Own server here means the default only, compared trimmed and without regard to case; the
  // confirmed list plays no part in the wording.
  const bool ownServer =
      cm.SmtpServer.trimmed().compare(cm.DefaultSmtpServer.trimmed(), Qt::CaseInsensitive) == 0;
  // Three cases: the server came from a file and equals the default (only the reply address is the
  // file's), it came from a file and differs (both are), or there is no file source.
  if (!cm.SmtpServerSource.isEmpty() && ownServer)
    text +=
        QStringLiteral("The reply address comes from the options of the file: ") + cm.SmtpServerSource + CrLf;
  else if (!cm.SmtpServerSource.isEmpty())
    text += QStringLiteral("Both come from the options of the file: ") + cm.SmtpServerSource + CrLf;
  else
    text += QStringLiteral("This is not your default mail server (") + cm.DefaultSmtpServer +
            QStringLiteral(").") + CrLf;
  if (cm.SmtpAuthRequired == QLatin1String("Yes"))
    text += QStringLiteral("Your user name and password go to this server too.") + CrLf;
  return text + CrLf + QStringLiteral("Send to this server?");
}

namespace {

// The same reply address: the domain in any case, the name before the "@"
// as written.
bool sameAddress(const QString& a, const QString& b) {
  const QString x = a.trimmed(), y = b.trimmed();
  const qsizetype ax = x.lastIndexOf(u'@'), ay = y.lastIndexOf(u'@');
  if (ax != ay) return false;
  if (ax < 0) return x == y;
  return QStringView(x).left(ax) == QStringView(y).left(ay) &&
         QStringView(x).mid(ax).compare(QStringView(y).mid(ay), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool ConfirmMailServer(ExamWorkspace& ws) {
  const CommonState& cm = ws.common;
  const QString server = cm.SmtpServer.trimmed();
  // The server counts as own when it equals the default or any confirmed name, trimmed and
  // ignoring case.
  bool ownServer = server.compare(cm.DefaultSmtpServer.trimmed(), Qt::CaseInsensitive) == 0;
  for (const QString& known : confirmedServers(ws))
    ownServer = ownServer || known.compare(server, Qt::CaseInsensitive) == 0;
  // Settings that a file carries but that equal the user's own need no
  // question, wherever they were read from: asking about them every time a
  // file is reopened would only teach the user to answer Yes.
  if (ownServer && (cm.SmtpServerSource.isEmpty() || sameAddress(cm.FromAddress, cm.DefaultFromAddress)))
    return true;
  Prompter* p = ws.ports.prompter;
  // No prompter, a No or a closed box ends the run. The remember offer below comes only for a
  // server not yet own, so the list never gains a name it already holds (ignoring case); the list
  // is read again just before appending, and the run goes on whatever the answer to that offer.
  if (!p || p->msgBox(MailServerQuestion(ws), vbYesNo + vbQuestion, cm.AppTitle) != vbYes) return false;
  // A name with a blank cannot stand in the list (nor serve as a host name).
  if (!ownServer && ws.ports.settings && !server.isEmpty() && !server.contains(u' ') &&
      p->msgBox(QStringLiteral("Remember ") + server +
                    QStringLiteral(" as your own mail server, so that runs to it are not asked about again?"),
                vbYesNo + vbQuestion, cm.AppTitle) == vbYes)
    ws.ports.settings->set(QStringLiteral("Mail"), kConfirmedServers,
                           (confirmedServers(ws) << server).join(u' '));
  return true;
}
