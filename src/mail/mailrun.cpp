#include "mail/mailrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "analysis/analysislists.h"
#include "analysis/analysispass.h"
#include "common/durablefile.h"
#include "common/mailsettings.h"
#include "common/messages.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/classlist.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "exam/optionsmenu.h"
#include "mail/compose.h"
#include "mail/mailaddress.h"
#include "mail/smtpsender.h"
#include "mail/wipe.h"
#include "reports/htmlblocks.h"
#include "reports/keylistings.h"

namespace {

const QString kFolderErrorTitle = QStringLiteral("HTML Mail Folder Creation Error");
const QString kSampleNumber = QStringLiteral("123456789");
const QString kExampleAddress = QStringLiteral("instructor@example.edu");

// Line ends and other control characters would start a new SMTP command or
// header line, or a new field of the sender's request.
QString withoutControls(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.unicode() >= 32 && c.unicode() != 127) out += c;
  return out;
}

// An address with a control character is no mailbox; as a blank it stays
// one that the sender refuses, where dropping it would make another address.
QString controlsAsBlanks(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() < 32 || c.unicode() == 127) c = u' ';
  return out;
}

QString joinLines(std::initializer_list<const char*> lines) {
  QString t;
  for (const char* l : lines) t += QLatin1String(l) + CrLf;
  return t;
}

void folderError(ExamWorkspace& ws, const QString& text) {
  PleaseWait(ws, QString(), false, 0, 0);
  ws.common.MsgStyle = vbOKOnly;
  if (ws.ports.prompter) ws.ports.prompter->msgBox(text, vbOKOnly, kFolderErrorTitle);
}

bool anyFlagged(const ExamWorkspace& ws) {
  for (int j = 0; j < ws.sheets.SheetCount && j <= kMaxSheets; ++j)
    if (ws.sheets.SheetFlags[size_t(j)] == 1) return true;
  return false;
}

// The list position whose sheet is work-file record `record`; -1 when none.
int listPosition(const ExamWorkspace& ws, int record) {
  for (int j = 0; j < ws.sheets.SheetCount && j <= kMaxSheets; ++j)
    if (ws.sheets.SheetOrder[size_t(j)] == record) return j;
  return -1;
}

// The class-list entry of a student number, from element 1 on; 0 when none.
int classListEntry(const ExamWorkspace& ws, const QString& id) {
  const ClassList& cl = ws.classList;
  for (int k = 1; k <= cl.ClassListCount && k <= kMaxClassListEntries; ++k)
    if (cl.ClassListIds[size_t(k)] == id) return k;
  return 0;
}

// Asks the sample run's address; false when the run ends here.
bool askInstructorAddress(ExamWorkspace& ws) {
  GeneralMessage(ws, SampleMailExplanation());
  if (!ws.ports.prompter) return false;
  const QString answer = trimBlanks(withoutControls(
      ws.ports.prompter->inputBox(QStringLiteral("Enter Instructor E-mail Address, e.g. ") + kExampleAddress,
                                  ws.common.AppTitle, ws.common.InstructorAddress)));
  if (answer.isEmpty()) return false;
  if (!answer.contains(u'.') || !answer.contains(u'@') || !IsOneMailbox(answer)) {
    GeneralMessage(ws, QStringLiteral("Missing or Questionable format of e-mail address?"));
    return false;
  }
  ws.common.InstructorAddress = answer;
  return true;
}

// Before anything is composed: every flagged student whose class-list
// address is not one mailbox (left out of the run, flag kept), and those
// whose address goes out only if the server takes internationalized mail.
void reportUnmailableAddresses(ExamWorkspace& ws) {
  constexpr int kMaxNamed = 80;
  QString bad, wide;
  int badCount = 0, wideCount = 0;
  QString sheet;
  for (int j = 0; j < ws.sheets.SheetCount && j <= kMaxSheets; ++j) {
    if (ws.sheets.SheetFlags[size_t(j)] != 1) continue;
    if (!readWorkRecord(ws, ws.sheets.SheetOrder[size_t(j)], sheet)) continue;
    const int k = classListEntry(ws, col(sheet, 1, 9));
    if (k == 0) continue;
    const QString& address = ws.classList.ClassListEmails[size_t(k)];
    QString why;
    const MailboxKind kind = ClassifyMailbox(address, &why);
    const QString who =
        ws.classList.ClassListIds[size_t(k)] + QStringLiteral(" <") + VisibleAddress(address) + u'>';
    if (kind == MailboxKind::Malformed && ++badCount <= kMaxNamed)
      bad += who + QStringLiteral(": ") + why + CrLf;
    if (kind == MailboxKind::International && ++wideCount <= kMaxNamed) wide += who + CrLf;
  }
  auto more = [](int count) {
    return count > kMaxNamed ? QStringLiteral("... and ") + QString::number(count - kMaxNamed) +
                                   QStringLiteral(" more") + CrLf
                             : QString();
  };
  QString text;
  if (badCount > 0)
    text += QStringLiteral(
                "Not one mailbox in the class list: these students get no mail in this run "
                "and stay flagged:") +
            CrLf + bad + more(badCount);
  if (wideCount > 0)
    text += (text.isEmpty() ? QString() : CrLf) +
            QStringLiteral(
                "Addresses with characters beyond ASCII: these students get mail only if the "
                "mail server offers SMTPUTF8, else they stay flagged:") +
            CrLf + wide + more(wideCount);
  if (text.isEmpty() || !ws.ports.prompter) return;
  ws.common.MsgStyle = vbOKOnly + vbExclamation;
  ws.ports.prompter->msgBox(text, vbOKOnly + vbExclamation, ws.common.AppTitle);
}

// What every mail of one run shares, made once: the key table of each exam
// code (it is the same for every student of that code) and the statistics.
struct MailPage {
  QString title;       // the exam title with the subset suffix, as HTML
  bool stats = false;  // "Include Exam Summary Statistics?" answered Yes
  bool sample = false;
  QByteArray statsHtml;
  std::map<int, QByteArray> keyTables;
};

const QByteArray& keyTable(ExamWorkspace& ws, MailPage& page, int which) {
  auto it = page.keyTables.find(which);
  if (it == page.keyTables.end()) {
    QByteArray table;
    PAPERorHTMLanskeys(ws, QStringLiteral("html"), which, table);
    it = page.keyTables.emplace(which, std::move(table)).first;
  }
  return it->second;
}

// The mail file's bytes: the address line, then the HTML page of `sheet`,
// marked here.
QByteArray mailFileBytes(ExamWorkspace& ws, const QString& address, const QString& sheet, MailPage& page) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  HtmlOut out(buffer);
  const CommonState& cm = ws.common;
  out.bytes((controlsAsBlanks(address) + u',' + cm.MailAttachments[0] + u',' + cm.MailAttachments[1] + u',' +
             cm.MailAttachments[2])
                .toUtf8() +
            "\r\n");
  out.line(QStringLiteral("<html><body bgcolor=#FFFFFF>"));
  if (!cm.MailMessage.isEmpty())
    out.line(QStringLiteral("<pre>") + htmlText(cm.MailMessage) + QStringLiteral("</pre>"));
  out.line(QStringLiteral("<center><h2>") + page.title + QStringLiteral("<br></center><font size=3><p>"));
  {
    // The sheet on screen keeps its own score.
    PassMarking marking(ws);
    MarkSheet(ws, sheet, false);
    HTMLanswers(ws, out, sheet, page.sample);
  }
  out.line(QStringLiteral("<center><font color=#000000>"));
  if (page.stats) out.bytes(page.statsHtml);
  int which = -1;
  if (ws.options.Mapping == 1) {
    which = 0;
  } else {
    const QString code = col(sheet, 15, 3);
    if (ValidExamCode(ws, code)) which = int(Val(code)) / 111;
  }
  if (which >= 0) out.bytes(keyTable(ws, page, which));
  out.line(QStringLiteral("</center>"));
  out.line(QStringLiteral("<p><font color=#000000><font size=3><I>") + cm.AppTitle + u' ' + MyDate(ws) +
           QStringLiteral("</I></font></body></html>"));
  return data;
}

}  // namespace

QString ReplyAddressBeyondAsciiText(const QString& address) {
  return QStringLiteral("The reply address ") + address +
         QStringLiteral(
             " holds characters beyond ASCII: the mails go out only if the mail server offers SMTPUTF8, "
             "else no student gets one and every flag stays.");
}

QString EmailInstructionsText() {
  return joinLines({"E-Mail Considerations:",
                    "",
                    "(1) E-mail will only be sent to \"Flagged\" students with e-mail",
                    "    addresses as described in (2). If subset analysis is in effect",
                    "    in the Analysis View, this also restricts the mail send.",
                    "",
                    "(2) Student e-mail addresses are the students' University",
                    "    assigned addresses which must be provided in a Marks",
                    "    Management (GRV) file or Registrar class file (RCL).",
                    "",
                    "(3) Students must be made aware that you intend to use",
                    "    e-mail to send information to them.",
                    "",
                    "(4) Sending hundreds of e-mails can take several minutes",
                    "    depending on the speed of the internet connection and",
                    "    the response of the remote smtp mail server.",
                    "",
                    "(5) Mail messages are formatted as HTML to facilitate use of",
                    "    colour and tables. Text formatted messages are not supported",
                    "",
                    "(6) Archive copies of sent e-mail are placed in disk folders",
                    "    and named mailfolder1, mailfolder2, etc. Successful sends",
                    "    have double file extensions .sent.html, while failed",
                    "    sends have extensions .mai.html"});
}

QString SampleMailExplanation() {
  return joinLines({"This send selects results of the first flagged student and e-mails to",
                    "the instructor (not the student) so the format, content and process of",
                    "sending and receiving e-mail may be examined prior to using an actual",
                    "class send to the students.", "",
                    "The sample e-mail sent to the instructor deliberately changes the",
                    "student id to 123456789, however the scores, answers, answer key,",
                    "exam stats, etc. will be the actual values of the flagged student.",
                    "A sample send also allows the instructor to pre-test the file",
                    "attachment and other options provided by an e-mail send.", "",
                    "When multiple students are flagged in the file, first flagged refers",
                    "to the first flagged student by order shown in the Exam Analysis list",
                    "view, not the file record order as shown in the Student View."});
}

QString MailFromText(const QString& fromAddress) {
  const qsizetype at = fromAddress.indexOf(u'@');
  if (at < 0) return fromAddress;
  // Typed as a name with the address in angle brackets already: wrapped
  // again it would nest the brackets.
  if (trimBlanks(fromAddress).endsWith(u'>') && FromTextMailbox(fromAddress) != MailboxKind::Malformed)
    return trimBlanks(fromAddress);
  return fromAddress.left(at) + QStringLiteral(" <") + fromAddress + u'>';
}

QString FreeMailFolderName(const QString& folder) {
  const QDir dir(folder);
  for (int n = 1; n <= 99; ++n) {
    const QString name = QStringLiteral("mailfolder") + QString::number(n);
    const QFileInfo fi(dir.filePath(name));
    if (!fi.exists() && !fi.isSymLink()) return name;
    // A run killed while it wrote this folder left a temporary in it.
    if (fi.isDir() && !fi.isSymLink()) removeLeftoverTemporaries(fi.filePath());
  }
  return QString();
}

QString MailFileName(const QString& studentNumber) {
  QString name = studentNumber;
  for (QChar& c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127) c = u'_';
  return name + QStringLiteral(".mai.html");
}

void ResultMailRun(ExamWorkspace& ws, bool sample) {
  CommonState& cm = ws.common;
  // What can refuse the run is checked before anything is asked.
  if (isDATempty(ws) || isTITLEempty(ws)) return;
  if (!anyFlagged(ws)) {
    GeneralMessage(ws, QStringLiteral("No Flagged Students Found...Send Mail Cancelled"));
    return;
  }
  if (sample && !askInstructorAddress(ws)) return;
  if (!sample && !AuthorityFileCheck(ws, true)) {
    GeneralMessage(ws, QStringLiteral("Send Mail Cancelled"));
    return;
  }
  if (!sample) reportUnmailableAddresses(ws);
  if (ws.main.view != 1) callHook(ws.hooks.views, 1);
  if (PrintWarning(ws) != vbOK) return;
  QString suffix;
  TitleSubsetSuffix(ws, suffix);
  // Nothing is made, asked or sent before the user has seen where it goes.
  if (!ConfirmMailServer(ws)) {
    GeneralMessage(ws, QStringLiteral("Send Mail Cancelled"));
    return;
  }

  const QString current = CurrentDirectory();
  const QString folderName = FreeMailFolderName(current);
  if (folderName.isEmpty()) {
    folderError(ws, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    return;
  }
  const QString folderPath = QDir::cleanPath(current + u'/' + folderName);
  // The archive holds every student's marks: the owner's only.
  if (::mkdir(QFile::encodeName(folderPath).constData(), 0700) != 0) {
    folderError(ws, QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }

  // The compose dialog: message, subject, attachments and credentials.
  const ComposeRequest request{current, cm.SmtpAuthRequired, MailFromText(cm.FromAddress),
                               ws.options.ExamTitleText};
  std::optional<ComposeAnswer> answer = ws.hooks.ShowForm5 ? ws.hooks.ShowForm5(request) : std::nullopt;
  if (!answer) return;
  MailSendRequest send;
  // However the run ends, the credentials end with it: each of these shares
  // or copies them, and a later run asks for them again.
  struct CredentialsWipe {
    CommonState& cm;
    ComposeAnswer& answer;
    MailSendRequest& send;
    ~CredentialsWipe() {
      for (QString* s : {&answer.SmtpUser64, &answer.SmtpPassword64, &cm.SmtpUser64, &cm.SmtpPassword64,
                         &send.SmtpUser64, &send.SmtpPassword64})
        WipeSecret(*s);
    }
  } wipe{cm, *answer, send};
  // A line break would start a header or a request field of its own: such a
  // text is refused, never glued together.
  bool oneLine =
      withoutControls(answer->From) == answer->From && withoutControls(answer->Subject) == answer->Subject;
  for (const QString& path : answer->Attachments) oneLine = oneLine && withoutControls(path) == path;
  if (!oneLine) {
    GeneralMessage(ws, ComposeLineBreakText() + CrLf + QStringLiteral("Send Mail Cancelled"));
    return;
  }
  // A reply address beyond ASCII goes out only through a server that takes
  // internationalized mail; elsewhere no student would get a mail.
  if (QString from; FromTextMailbox(answer->From, &from) == MailboxKind::International && ws.ports.prompter) {
    cm.MsgStyle = vbOKOnly + vbExclamation;
    ws.ports.prompter->msgBox(ReplyAddressBeyondAsciiText(from), vbOKOnly + vbExclamation, cm.AppTitle);
  }
  cm.SmtpUser64 = answer->SmtpUser64;
  cm.SmtpPassword64 = answer->SmtpPassword64;
  for (size_t i = 0; i < 3; ++i) cm.MailAttachments[i] = answer->Attachments[i];
  cm.MailMessage = answer->Message;

  MailPage page;
  page.title = htmlText(ws.options.ExamTitleText + suffix);
  page.sample = sample;
  cm.MsgStyle = vbYesNo;
  page.stats =
      ws.ports.prompter && ws.ports.prompter->msgBox(QStringLiteral("Include Exam Summary Statistics?"),
                                                     vbYesNo, cm.AppTitle) == vbYes;
  if (page.stats) {
    QBuffer buffer(&page.statsHtml);
    buffer.open(QIODevice::WriteOnly);
    HtmlOut out(buffer);
    HTMLstats(ws, out);
  }

  // The mail file of each student to be mailed, with the student's place in
  // the list: only a mail the server accepts clears a flag.
  std::vector<std::pair<QString, int>> written;
  const int n = std::clamp(int(ws.analysis.stats.StatValues[8]), 0, kMaxSheets);
  PleaseWait(ws, QStringLiteral("HTML Mail Folder Creation..."), true, 0, n);
  QString sheet;
  for (int c = 1; c <= n; ++c) {
    if (ws.ports.progress) ws.ports.progress->setValue(c);
    const int record = int(Val(GetFromStrings(ws, c, QStringLiteral("isam"))));
    const int position = listPosition(ws, record);
    if (position < 0 || ws.sheets.SheetFlags[size_t(position)] != 1) continue;
    if (!readWorkRecord(ws, record, sheet)) {
      folderError(ws, QStringLiteral("Work file record ") + QString::number(record) +
                          QStringLiteral(" cannot be read"));
      return;
    }
    QString number, address;
    if (sample) {
      number = kSampleNumber;
      address = cm.InstructorAddress;
    } else {
      const int k = classListEntry(ws, GetFromStrings(ws, c, QStringLiteral("id")));
      // Every loaded sheet was just found in the class list; a student
      // missing from it has no address to be mailed at.
      if (k == 0) continue;
      number = ws.classList.ClassListIds[size_t(k)];
      address = ws.classList.ClassListEmails[size_t(k)];
    }
    const QString name = MailFileName(number);
    QString error;
    // The archive holds every student's marks: the owner's only.
    if (!writeNewFile(folderPath, name, mailFileBytes(ws, address, sheet, page), 0600, error)) {
      folderError(ws, error);
      return;
    }
    written.emplace_back(name, position);
    if (sample) break;
  }
  QString error;
  if (!syncFolder(folderPath, error)) {
    folderError(ws, error);
    return;
  }
  PleaseWait(ws, QString(), false, 0, 0);

  send.SmtpServer = withoutControls(cm.SmtpServer);
  send.SmtpAuthRequired = withoutControls(cm.SmtpAuthRequired);
  send.SmtpUser64 = withoutControls(cm.SmtpUser64);
  send.SmtpPassword64 = withoutControls(cm.SmtpPassword64);
  send.MailFolderPath = folderPath;
  send.FromText = answer->From;
  send.SubjectText = answer->Subject;
  send.ContentType = QStringLiteral("text/html");
  send.AttachmentPaths = cm.MailAttachments;
  ShowMailSender(ws, send);
  PleaseWait(ws, QString(), false, 0, 0);

  // The renamed files are the record of what the server accepted; everyone
  // else keeps the flag for the next run.
  if (sample) return;
  bool changed = false;
  for (const auto& [name, position] : written) {
    QString sent = name;
    sent.replace(sent.indexOf(QLatin1String(".mai.")), 5, QStringLiteral(".sent."));
    if (QFileInfo::exists(folderPath + u'/' + sent) && ws.sheets.SheetFlags[size_t(position)] != 0) {
      ws.sheets.SheetFlags[size_t(position)] = 0;
      changed = true;
    }
  }
  if (changed) cm.DatModified = true;
}

void SendMailClick(ExamWorkspace& ws, int index) {
  ws.common.MailAttachments = {};
  ws.common.MailMessage.clear();
  switch (index) {
    case 0:
      GeneralMessage(ws, EmailInstructionsText());
      break;
    case 1:
    case 2:
      ResultMailRun(ws, index == 2);
      break;
    case 3:
      SendMail3Click(ws);
      break;
    case 4:
      SendMail4Click(ws);
      break;
    case 5:
      SendMail5Click(ws);
      break;
    default:
      break;
  }
}
