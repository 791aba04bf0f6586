#include "mail/compose.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/access.h"
#include "common/currentfolder.h"
#include "common/messages.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "mail/smtpsender.h"
#include "mail/wipe.h"

namespace {

// Line ends and other control characters would start a new header line in
// the mail or a new field of a dialog request.
QString withoutControls(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.unicode() >= 32 && c.unicode() != 127) out += c;
  return out;
}

bool hasControls(const QString& s) {
  return withoutControls(s).size() != s.size();
}

// One base64 piece as it goes to the file: 249 groups of four characters.
constexpr qint64 kPieceBytes = 747;

}  // namespace

QString Base64TempPath(const QString& path) {
  return path + QStringLiteral(".tmp64");
}

bool Encode64(const QString& path) {
  QFile in;
  if (!openPlainFile(in, path)) return false;
  const QString outPath = Base64TempPath(path);
  if (QFileInfo::exists(outPath) || QFileInfo(outPath).isSymLink()) QFile::remove(outPath);
  QFile out;
  if (!createExclusive(out, outPath)) return false;
  bool ok = true;
  while (ok) {
    const QByteArray piece = in.read(kPieceBytes);
    if (piece.isEmpty()) {
      ok = in.atEnd() && in.error() == QFileDevice::NoError;
      break;
    }
    const QByteArray text = piece.toBase64();
    ok = out.write(text) == text.size();
  }
  ok = ok && out.flush();
  out.close();
  if (!ok || out.error() != QFileDevice::NoError) {
    QFile::remove(outPath);
    return false;
  }
  return true;
}

QString str_Encode64(const QString& text) {
  if (text.isEmpty()) return QString();
  // The text may be a password: no copy of it or of its form is left behind.
  QByteArray bytes = text.toLatin1();
  QByteArray base64 = bytes.toBase64();
  QString out = QString::fromLatin1(base64);
  WipeSecret(bytes);
  WipeSecret(base64);
  return out;
}

QString WrapLines(const QString& text, int lngth) {
  QString out;
  out.reserve(text.size() + text.size() / 30);
  int column = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\r' || c == u'\n') {
      // A CR LF pair is one break; a lone CR or LF is a break too, and the
      // character after it is kept.
      out += CrLf;
      if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      column = 0;
      continue;
    }
    ++column;
    if (column >= lngth && c == u' ') {
      out += CrLf;
      column = 0;
    } else {
      out += c;
    }
  }
  return out;
}

ComposeSession::ComposeSession(ExamWorkspace& ws, ComposeRequest request)
    : m_ws(ws), m_request(std::move(request)) {
  From = m_request.From;
  Subject = m_request.Subject;
  m_caption = m_ws.common.WindowCaption;
}

QString ComposeSession::instructionText() {
  return QStringLiteral("Type a common message in the compose area below to be sent to every") + CrLf +
         QStringLiteral("student. Individual scores and exam stat information will be included when") + CrLf +
         QStringLiteral("requested. Optional file attachments may be included with the e-mail.");
}

void ComposeSession::message(const QString& text) {
  m_ws.common.MsgStyle = vbOKOnly;
  if (m_ws.ports.prompter) m_ws.ports.prompter->msgBox(text, vbOKOnly, m_caption);
}

bool ComposeSession::sharedWithOtherBox(int box, const QString& path) const {
  for (int i = 0; i < 3; ++i)
    if (i != box && m_checked[size_t(i)] && m_paths[size_t(i)] == path) return true;
  return false;
}

void ComposeSession::clearBox(int box) {
  const QString path = m_paths[size_t(box)];
  // Two boxes naming one file share its copy; it goes with the last of them.
  if (!path.isEmpty() && !sharedWithOtherBox(box, path) && QFileInfo::exists(Base64TempPath(path)))
    QFile::remove(Base64TempPath(path));
  m_paths[size_t(box)].clear();
  m_checked[size_t(box)] = false;
  if (m_ws.ports.progress) m_ws.ports.progress->setBusyCursor(false);
}

void ComposeSession::Check1Click(int box, bool on) {
  if (box == kExamResultsBox) {
    m_checked[size_t(box)] = true;
    return;
  }
  if (box < 0 || box > 2) return;
  // Checking a box that holds a file already chooses afresh.
  clearBox(box);
  if (!on) return;
  m_checked[size_t(box)] = true;
  std::optional<QString> chosen;
  if (m_ws.ports.prompter) {
    FileDialogRequest req;
    req.title = QStringLiteral("Attach File") + QString::number(box + 1);
    req.startFolder = m_request.WorkFolder;
    req.initialName = QStringLiteral("*.*");
    req.filter = QStringLiteral("(*.*)|*.*");
    req.overwritePrompt = false;
    chosen = m_ws.ports.prompter->openFile(req);
  }
  // A path with a line break cannot travel in the sender's request or the
  // mail file's address line.
  if (!chosen || chosen->isEmpty() || isUNCpath(m_ws, *chosen) || hasControls(*chosen)) {
    clearBox(box);
    return;
  }
  const QString path = QDir::cleanPath(inCurrentFolder(*chosen));
  m_paths[size_t(box)] = path;
  if (sharedWithOtherBox(box, path) && QFileInfo::exists(Base64TempPath(path))) return;
  if (m_ws.ports.progress) m_ws.ports.progress->setBusyCursor(true);
  if (repaint) repaint();
  const bool encoded = Encode64(path);
  if (m_ws.ports.progress) m_ws.ports.progress->setBusyCursor(false);
  if (!encoded) clearBox(box);
}

QString ComposeLineBreakText() {
  return QStringLiteral("The From, Subject and attachment names must each be one line, without line breaks");
}

bool ComposeSession::Send() {
  if (From.isEmpty() || !From.contains(u'@')) {
    message(QStringLiteral("Invalid From Address Syntax"));
    return false;
  }
  // Glued together they would make another address or subject than typed.
  if (hasControls(From) || hasControls(Subject)) {
    message(ComposeLineBreakText());
    return false;
  }
  // The server takes one reply mailbox; anything else would halt the run at
  // its first MAIL FROM.
  if (QString why; FromTextMailbox(From, nullptr, &why) == MailboxKind::Malformed) {
    message(
        QStringLiteral("Invalid From Address Syntax") + CrLf +
        QStringLiteral("The From text must be one mailbox, or a name with one mailbox in angle brackets: ") +
        why);
    return false;
  }
  ComposeAnswer a;
  if (m_request.SmtpAuthRequired == QLatin1String("Yes")) {
    std::optional<AccessAnswer> login = ShowAccessDialog(
        m_ws, AccessRequest{QStringLiteral("Enter your Username and Password for SMTP authentication"), false,
                            AccessMode::UserAndPassword});
    if (!login) {
      CancelCleanUp();
      return true;
    }
    a.SmtpUser64 = str_Encode64(login->First);
    a.SmtpPassword64 = str_Encode64(login->Second);
    WipeSecret(login->Second);
  }
  QString text = Message;
  if (!text.isEmpty() && !text.toUpper().contains(QLatin1String("<HTML>"))) text = WrapLines(text, 60);
  Message = text;
  a.From = From;
  a.Subject = Subject;
  for (int i = 0; i < 3; ++i)
    a.Attachments[size_t(i)] = m_checked[size_t(i)] ? m_paths[size_t(i)] : QString();
  a.Message = text;
  m_answer = std::move(a);
  m_closed = true;
  return true;
}

void ComposeSession::CancelCleanUp() {
  m_answer.reset();
  for (int i = 0; i < 3; ++i) {
    const QString& path = m_paths[size_t(i)];
    if (m_checked[size_t(i)] && !path.isEmpty() && QFileInfo::exists(Base64TempPath(path)))
      QFile::remove(Base64TempPath(path));
  }
  message(QStringLiteral("Mail Send Cancelled"));
  m_closed = true;
}
