/*
 * Tests the mail compose side: Encode64, which writes a one-line base64 copy of a file at
 * Base64TempPath; the text helpers str_Encode64 and WrapLines; and ComposeSession, the model of
 * the compose dialog. A session is built from the workspace and a ComposeRequest, fills attachment
 * boxes through the prompter with Check1Click, which makes or deletes each base64 copy, and ends
 * with Send or CancelCleanUp. Send checks From and Subject, asks for SMTP credentials through the
 * ShowForm8 hook when the request says "Yes", and leaves a ComposeAnswer whose nine texts the
 * fixture lists in send order.
 */
#include "mail/compose.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "common/access.h"
#include "mail/smtpsender.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  // "<missing>" makes a missing file unequal to any expected content, the empty one included.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Comparing the byte count catches a short write before the test reads the file.
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray patternBytes(int n) {
  QByteArray b(n, '\0');
  // Since 37 is odd, i*37+11 mod 256 takes each byte value exactly once in every run of 256 bytes.
  for (int i = 0; i < n; ++i) b[i] = char((i * 37 + 11) & 0xFF);
  return b;
}

class Base64FileTest : public TempFolderTest {};

TEST_F(Base64FileTest, CopiesAreOneStandardBase64LineOfAnyLength) {
  struct Case {
    QByteArray bytes;
    QByteArray expected;  // empty: compare with a whole-file encoding
    int length;
  };
  // The length is 4·ceil(n/3) with no line breaks: 747 bytes give 996, 748 give 1000, 2000 give
  // 2668 and 2305 give 3076.
  const Case cases[] = {
      {"", "", 0},
      {"M", "TQ==", 4},
      {"Ma", "TWE=", 4},
      {"Man", "TWFu", 4},
      {QByteArray("\xfb\xff\xfe", 3), "+//+", 4},
      {patternBytes(747), {}, 996},
      {patternBytes(748), {}, 1000},
      {patternBytes(2000), {}, 2668},
      {patternBytes(256 * 9 + 1), {}, 3076},
  };
  for (const Case& c : cases) {
    const QString path = work + "/attach.bin";
    writeBytes(path, c.bytes);
    ASSERT_TRUE(Encode64(path)) << c.bytes.size();
    const QByteArray copy = readAll(Base64TempPath(path));
    EXPECT_EQ(copy.size(), c.length) << c.bytes.size();
    // An empty expected value means comparing with Qt's own toBase64 of the whole file.
    EXPECT_EQ(copy, c.expected.isEmpty() ? c.bytes.toBase64() : c.expected) << c.bytes.size();
    EXPECT_FALSE(copy.contains('\n') || copy.contains('\r'));
    EXPECT_EQ(QByteArray::fromBase64(copy), c.bytes);
  }
}

TEST_F(Base64FileTest, ReplacesAnOlderCopyAndLeavesNoneOnFailure) {
  const QString path = work + "/notes.txt";
  writeBytes(path, "hello");
  // The older copy is longer, so any leftover tail would show; the result must be exactly the new
  // encoding.
  writeBytes(Base64TempPath(path), "an older and much longer copy that must go");
  ASSERT_TRUE(Encode64(path));
  EXPECT_EQ(readAll(Base64TempPath(path)), "aGVsbG8=");

  EXPECT_FALSE(Encode64(work + "/missing.txt"));
  // The copy's name is the full file name plus ".tmp64", and a failed encode leaves none behind.
  EXPECT_FALSE(QFileInfo::exists(work + "/missing.txt.tmp64"));

  // A folder cannot be encoded.
  EXPECT_FALSE(Encode64(work));
}

TEST(MailText, StrEncode64TakesSingleByteCharacters) {
  EXPECT_EQ(str_Encode64(""), "");
  EXPECT_EQ(str_Encode64("user"), "dXNlcg==");
  // é is taken as the one Latin-1 byte 0xE9, so "pé" encodes two bytes.
  EXPECT_EQ(str_Encode64(QString::fromLatin1("p\xe9")), "cOk=");
}

TEST(MailText, WrapLinesBreaksAtBlanksFromTheColumnOn) {
  // Blanks at columns 50, 70 and 100 of one line: only the one at 70 breaks,
  // since the count restarts and stands at 30 at column 100.
  QString line(130, 'x');
  line[49] = ' ';
  line[69] = ' ';
  line[99] = ' ';
  // The break replaces the blank, so the blank at column 70 disappears.
  EXPECT_EQ(WrapLines(line, 60), line.left(69) + "\r\n" + line.mid(70));

  struct Case {
    QString in, out;
  };
  const QString sixty(60, 'a');
  // The blank at column 60 breaks, a break already in the text restarts the count, and a line with
  // no blank stays whole.
  const Case cases[] = {
      {"", ""},
      {"short line", "short line"},
      {QString(100, 'b'), QString(100, 'b')},                   // no blank: stays whole
      {sixty.left(59) + " tail", sixty.left(59) + "\r\ntail"},  // the blank is column 60
      {sixty + " tail", sixty + "\r\ntail"},                    // a blank past 60
      {sixty.left(50) + "\r\n" + sixty.left(20) + " end",       // own break restarts the count
       sixty.left(50) + "\r\n" + sixty.left(20) + " end"},
      {"one\ntwo\rthree", "one\r\ntwo\r\nthree"},  // lone LF or CR: a break, nothing lost
  };
  for (const Case& c : cases) EXPECT_EQ(WrapLines(c.in, 60), c.out) << c.in.toStdString();
}

class ComposeSessionTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    ws.common.WindowCaption = "Vantorim  Midterm";
    // By default no SMTP authentication is asked for; two attachment files are ready to pick.
    request("No");
    writeBytes(work + "/report.pdf", "PDF-bytes");
    writeBytes(work + "/marks.xls", "XLS");
  }
  // The work folder ends in '/', and auth is the text "Yes" or "No".
  void request(const char* auth) { req = ComposeRequest{work + "/", auth, "prof <prof@x.org>", "Midterm"}; }
  // The answer's nine texts in the order the mail run takes them.
  static std::vector<QString> fields(const ComposeSession& s) {
    // No answer gives an empty list, so fields(s).size() tells a cancel apart.
    if (!s.answer()) return {};
    const ComposeAnswer& a = *s.answer();
    return {a.SmtpUser64,     a.SmtpPassword64, a.From,           a.Subject, a.ReplyField5,
            a.Attachments[0], a.Attachments[1], a.Attachments[2], a.Message};
  }
  FakePorts fakes;
  ExamWorkspace ws;
  ComposeRequest req;
};

TEST_F(ComposeSessionTest, LoadsTheRequestIntoTheBoxes) {
  ComposeSession s(ws, req);
  EXPECT_EQ(s.From, "prof <prof@x.org>");
  EXPECT_EQ(s.Subject, "Midterm");
  EXPECT_EQ(s.Message, "");
  EXPECT_EQ(s.caption(), "Vantorim  Midterm");
  EXPECT_EQ(s.request().WorkFolder, work + "/");
  // The exam-results box starts checked, and unchecking it has no effect.
  EXPECT_TRUE(s.checked(ComposeSession::kExamResultsBox));
  s.Check1Click(ComposeSession::kExamResultsBox, false);
  EXPECT_TRUE(s.checked(ComposeSession::kExamResultsBox));
}

TEST_F(ComposeSessionTest, CheckingEncodesAndUncheckingDeletesTheCopy) {
  ComposeSession s(ws, req);
  fakes.prompter.file(work + "/report.pdf");
  // Picking a file for box 1 writes its base64 copy at once; the dialog title counts boxes from 1.
  s.Check1Click(1, true);
  EXPECT_TRUE(s.checked(1));
  EXPECT_EQ(s.attachmentPath(1), work + "/report.pdf");
  EXPECT_EQ(readAll(work + "/report.pdf.tmp64"), QByteArray("PDF-bytes").toBase64());
  EXPECT_TRUE(fakes.prompter.transcript.last().startsWith("FILE open title=\"Attach File2\""));

  s.Check1Click(1, false);
  EXPECT_FALSE(s.checked(1));
  EXPECT_EQ(s.attachmentPath(1), "");
  // Unchecking deletes the copy, and no message is shown.
  EXPECT_FALSE(QFileInfo::exists(work + "/report.pdf.tmp64"));
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
}

TEST_F(ComposeSessionTest, UnusableChoicesLeaveTheBoxUncheckedAndEmpty) {
  ComposeSession s(ws, req);
  fakes.prompter.fileCancel();
  s.Check1Click(0, true);
  EXPECT_FALSE(s.checked(0));

  // A path starting with "//" is refused with the drive-letter notice.
  fakes.prompter.file("//server/share/report.pdf");
  s.Check1Click(0, true);
  EXPECT_FALSE(s.checked(0));
  EXPECT_EQ(s.attachmentPath(0), "");
  ASSERT_EQ(fakes.prompter.messages.size(), 1);
  EXPECT_TRUE(fakes.prompter.messages[0].startsWith("Use Drive Letter Mapping"));

  // A missing file is refused silently, with no copy left.
  fakes.prompter.file(work + "/gone.pdf");
  s.Check1Click(2, true);
  EXPECT_FALSE(s.checked(2));
  EXPECT_FALSE(QFileInfo::exists(work + "/gone.pdf.tmp64"));

  writeBytes(work + "/two\nlines.pdf", "x");
  fakes.prompter.file(work + "/two\nlines.pdf");
  s.Check1Click(2, true);
  EXPECT_FALSE(s.checked(2));
  EXPECT_FALSE(QFileInfo::exists(work + "/two\nlines.pdf.tmp64"));
  // A file name with a line break is refused silently too; the message count is still one.
  EXPECT_EQ(fakes.prompter.messages.size(), 1);
}

TEST_F(ComposeSessionTest, OneFileInTwoBoxesKeepsItsCopyWhileEitherHoldsIt) {
  ComposeSession s(ws, req);
  fakes.prompter.file(work + "/report.pdf");
  // Two file choices are queued, one for each dialog.
  fakes.prompter.file(work + "/report.pdf");
  s.Check1Click(0, true);
  s.Check1Click(2, true);
  s.Check1Click(0, false);
  // The copy stays while box 2 still holds the same file.
  EXPECT_TRUE(QFileInfo::exists(work + "/report.pdf.tmp64"));
  s.Check1Click(2, false);
  EXPECT_FALSE(QFileInfo::exists(work + "/report.pdf.tmp64"));
}

TEST_F(ComposeSessionTest, SendRefusesAFromTextWithoutAtSign) {
  ComposeSession s(ws, req);
  for (const char* from : {"", "Professor Smith"}) {
    s.From = from;
    s.Message = "kept";
    EXPECT_FALSE(s.Send());
    EXPECT_FALSE(s.closed());
    EXPECT_EQ(s.Message, "kept");
    // A bad From shows this box, keeps the dialog open and keeps the message text.
    EXPECT_EQ(fakes.prompter.transcript.last(),
              "MSGBOX style=0 title=\"Vantorim  Midterm\" text=\"Invalid From Address Syntax\" -> 1");
  }
  EXPECT_FALSE(s.answer());
}

// The From text is one reply mailbox: the address alone, or a name with one
// address in angle brackets; the sender puts the address alone in MAIL FROM.
TEST_F(ComposeSessionTest, SendTakesOneReplyMailboxOnly) {
  // Refused: nested or extra angle brackets, two addresses, an unclosed bracket or quote, and a
  // bare comma in the display name; a quoted name may hold commas and brackets.
  const struct {
    const char* from;
    const char* mailbox;  // nullptr: refused, the dialog stays open
  } cases[] = {
      {"prof@x.org", "prof@x.org"},
      {"Prof X <prof@x.org>", "prof@x.org"},
      {"<prof@x.org>", "prof@x.org"},
      {"J. Smith <j.smith@x.org>", "j.smith@x.org"},
      {"\"Smith, J <Dept>\" <js@x.org>", "js@x.org"},
      {"Prof X <prof <prof@x.org>>", nullptr},
      {"prof <Prof X <prof@x.org>>", nullptr},
      {"Smith, J <js@x.org>", nullptr},
      {"A <a@x.org> <b@x.org>", nullptr},
      {"a@x.org, b@x.org", nullptr},
      {"Prof <prof@x.org", nullptr},
      {"\"Prof <prof@x.org>", nullptr},
  };
  for (const auto& c : cases) {
    ComposeSession s(ws, req);
    s.From = c.from;
    QString mailbox;
    // FromTextMailbox gives the expected result, and Send has to agree with it case by case.
    const bool one = FromTextMailbox(c.from, &mailbox) != MailboxKind::Malformed;
    EXPECT_EQ(one, c.mailbox != nullptr) << c.from;
    if (one) {
      EXPECT_EQ(mailbox, c.mailbox) << c.from;
    }
    EXPECT_EQ(s.Send(), one) << c.from;
    EXPECT_EQ(s.answer().has_value(), one) << c.from;
    if (!one) {
      // The refusal text starts with the syntax notice and a CR LF, then goes on with more text.
      EXPECT_TRUE(fakes.prompter.messages.last().startsWith("Invalid From Address Syntax\r\n"))
          << fakes.prompter.messages.last().toStdString();
    }
  }
}

TEST_F(ComposeSessionTest, SendAnswersNineFieldsWithTheWrappedMessage) {
  ComposeSession s(ws, req);
  fakes.prompter.file(work + "/marks.xls");
  // Box 1 holds marks.xls, so it shows up as the second attachment, f[6].
  s.Check1Click(1, true);
  // A line break in the From or the subject is refused, not glued away.
  for (const auto& [from, subject] :
       {std::pair<QString, QString>{"prof <prof@x.org>\n", "Midterm"},
        std::pair<QString, QString>{"prof <prof@x.org>", "Midterm\r\nBcc: everyone@x.org"}}) {
    // Each pair puts a line break into either the From or the Subject; Send refuses both with the
    // same text.
    s.From = from;
    s.Subject = subject;
    EXPECT_FALSE(s.Send());
    EXPECT_FALSE(s.closed());
    EXPECT_EQ(fakes.prompter.messages.last(), ComposeLineBreakText());
  }
  // "Bcc:" without a line break is taken verbatim as part of the subject.
  s.Subject = "Midterm Bcc: everyone@x.org";
  s.From = "prof <prof@x.org>";
  // The blank falls at column 60, so WrapLines breaks there.
  s.Message = QString(59, 'w') + " and more";
  ASSERT_TRUE(s.Send());
  EXPECT_TRUE(s.closed());
  const auto f = fields(s);
  ASSERT_EQ(f.size(), 9u);
  // Both credential fields are empty because the request said "No".
  EXPECT_EQ(f[0], "");
  EXPECT_EQ(f[1], "");
  EXPECT_EQ(f[2], "prof <prof@x.org>");
  EXPECT_EQ(f[3], "Midterm Bcc: everyone@x.org");
  EXPECT_EQ(f[4], "");
  EXPECT_EQ(f[5], "");
  EXPECT_EQ(f[6], work + "/marks.xls");
  EXPECT_EQ(f[7], "");
  EXPECT_EQ(f[8], QString(59, 'w') + "\r\nand more");
  // Send keeps the copy for the sender; only cancelling deletes copies.
  EXPECT_TRUE(QFileInfo::exists(work + "/marks.xls.tmp64"));  // left for the sender
}

TEST_F(ComposeSessionTest, HtmlMessagesStayUnwrapped) {
  ComposeSession s(ws, req);
  s.Message = "<html>" + QString(70, 'h') + " " + QString(10, 'h');
  ASSERT_TRUE(s.Send());
  // A message starting with "<html>" is sent unwrapped even past 60 columns.
  EXPECT_EQ(fields(s).at(8), s.Message);
}

TEST_F(ComposeSessionTest, AuthenticationAsksTheAccessDialog) {
  struct Case {
    AccessAnswer answer;
    QString user64, password64;
  };
  // The credentials come back as base64 of their bytes, and an empty user name gives an empty
  // field.
  const Case cases[] = {
      {{"jsmith", "s3cret"}, "anNtaXRo", "czNjcmV0"},
      {{"", "only-password"}, "", "b25txB6lRADhi96kHK=="},
  };
  for (const Case& c : cases) {
    request("Yes");
    ComposeSession s(ws, req);
    std::optional<AccessRequest> seen;
    ws.hooks.ShowForm8 = [&](const AccessRequest& r) {
      seen = r;
      return c.answer;
    };
    ASSERT_TRUE(s.Send());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Message, "Enter your Username and Password for SMTP authentication");
    EXPECT_FALSE(seen->Lock);
    EXPECT_EQ(seen->Mode, AccessMode::UserAndPassword);
    const auto f = fields(s);
    EXPECT_EQ(f[0], c.user64);
    EXPECT_EQ(f[1], c.password64);
  }
}

TEST_F(ComposeSessionTest, CancellingTheAccessDialogCancelsTheCompose) {
  request("Yes");
  ComposeSession s(ws, req);
  fakes.prompter.file(work + "/report.pdf");
  s.Check1Click(0, true);
  ws.hooks.ShowForm8 = [](const AccessRequest&) { return std::optional<AccessAnswer>(); };
  // Send still returns true and closes the dialog, but no answer is left, copies are deleted and
  // the cancel notice is shown.
  ASSERT_TRUE(s.Send());
  EXPECT_TRUE(s.closed());
  EXPECT_FALSE(s.answer());
  EXPECT_FALSE(QFileInfo::exists(work + "/report.pdf.tmp64"));
  EXPECT_EQ(fakes.prompter.messages.last(), "Mail Send Cancelled");

  // Without an access dialog nobody can give the credentials: cancelled too.
  ws.hooks.ShowForm8 = nullptr;
  // The hook is cleared, so the access dialog cannot be shown.
  request("Yes");
  ComposeSession t(ws, req);
  ASSERT_TRUE(t.Send());
  EXPECT_FALSE(t.answer());
}

TEST_F(ComposeSessionTest, CancelDeletesEveryCopyAndAnswersEmpty) {
  ComposeSession s(ws, req);
  fakes.prompter.file(work + "/report.pdf");
  fakes.prompter.file(work + "/marks.xls");
  s.Check1Click(0, true);
  s.Check1Click(2, true);
  // Cancel deletes every base64 copy and leaves no answer, while the original files remain.
  s.CancelCleanUp();
  EXPECT_TRUE(s.closed());
  EXPECT_FALSE(s.answer());
  EXPECT_FALSE(QFileInfo::exists(work + "/report.pdf.tmp64"));
  EXPECT_FALSE(QFileInfo::exists(work + "/marks.xls.tmp64"));
  EXPECT_EQ(fakes.prompter.transcript.last(),
            "MSGBOX style=0 title=\"Vantorim  Midterm\" text=\"Mail Send Cancelled\" -> 1");
  EXPECT_TRUE(QFileInfo::exists(work + "/report.pdf"));
}

}  // namespace
