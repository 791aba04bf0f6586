/*
 * Tests the mail settings code: loading the default server and reply address from a settings
 * store, copying them into the values in force, building the three SendMail captions, and the
 * click handlers that ask for a new reply address, server or authentication answer. Each test
 * wires the workspace to fake ports, so every question goes to a scripted prompter that records it
 * as one transcript line. Tests script the answers before a click and then check the values, the
 * captions and the DatModified flag. ConfirmMailServer is checked against a list of confirmed
 * servers held in the fake store.
 */
#include "common/mailsettings.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "support/tempfolder.h"

namespace {

// SetUp must assign the ports before LoadMailDefaults, which reads the settings store through
// them; SetMailDefaults then copies the loaded defaults into the values in force and their
// captions.
class MailSettingsTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    LoadMailDefaults(ws);
    SetMailDefaults(ws);
  }
  // Looks the item up by its Latin-1 name in the workspace's menu model and returns only its
  // caption.
  QString caption(const char* name) { return ws.menus[QString::fromLatin1(name)].caption; }
  FakePorts fakes;
  ExamWorkspace ws;
};

// An empty store gives the built-in defaults, and each caption is a fixed label followed by the
// value in force.
TEST_F(MailSettingsTest, DefaultsWithoutSettings) {
  EXPECT_EQ(ws.common.DefaultSmtpServer, "localhost");
  EXPECT_EQ(ws.common.DefaultFromAddress, "instructor@localhost");
  EXPECT_EQ(ws.common.SmtpServer, "localhost");
  EXPECT_EQ(ws.common.FromAddress, "instructor@localhost");
  EXPECT_EQ(ws.common.SmtpAuthRequired, "No");
  EXPECT_EQ(caption("SendMail_3"), "From Address: instructor@localhost");
  EXPECT_EQ(caption("SendMail_4"), "SMTP Mail Server: localhost");
  EXPECT_EQ(caption("SendMail_5"), "SMTP Requires Authentication: No");

  // A workspace with no settings port still loads the built-in defaults instead of failing.
  ws.ports.settings = nullptr;
  LoadMailDefaults(ws);
  EXPECT_EQ(ws.common.DefaultSmtpServer, "localhost");
}

// The CR LF inside a stored value is dropped and the two parts are joined, so a stored value can
// never carry a second header line.
TEST_F(MailSettingsTest, DefaultsFromTheSettingsStoreLoseLineEnds) {
  fakes.settings.set("Mail", "DefaultSmtpServer", "smtp.example.org");
  fakes.settings.set("Mail", "DefaultFromAddress", "prof@example.org\r\nBcc: all@example.org");
  LoadMailDefaults(ws);
  SetMailDefaults(ws);
  EXPECT_EQ(ws.common.SmtpServer, "smtp.example.org");
  EXPECT_EQ(ws.common.FromAddress, "prof@example.orgBcc: all@example.org");
  EXPECT_EQ(caption("SendMail_4"), "SMTP Mail Server: smtp.example.org");
}

// SetMailCaptions only rebuilds the captions from the values; it does not count as a change to the
// data.
TEST_F(MailSettingsTest, CaptionsFollowTheValuesInForce) {
  ws.common.FromAddress = "a@b.c";
  ws.common.SmtpServer = "mx";
  ws.common.SmtpAuthRequired = "Yes";
  SetMailCaptions(ws);
  EXPECT_EQ(caption("SendMail_3"), "From Address: a@b.c");
  EXPECT_EQ(caption("SendMail_4"), "SMTP Mail Server: mx");
  EXPECT_EQ(caption("SendMail_5"), "SMTP Requires Authentication: Yes");
  EXPECT_FALSE(ws.common.DatModified);
}

// An answer without an at sign is refused and the same prompt is shown again, so two scripted
// answers give two identical transcript lines; only the accepted answer sets DatModified.
TEST_F(MailSettingsTest, FromAddressAsksUntilItHoldsAnAtSign) {
  ws.common.FromAddress.clear();  // the default then comes from DefaultFromAddress
  fakes.prompter.input("nobody");
  fakes.prompter.input("me@example.org");
  SendMail3Click(ws);
  const QString ask =
      "INPUT title=\"Vantorim\" prompt=\"Enter a mail reply address if desired or use instructor@localhost\" "
      "default=\"instructor@localhost\" -> ";
  EXPECT_EQ(fakes.prompter.transcript, QStringList({ask + "\"nobody\"", ask + "\"me@example.org\""}));
  EXPECT_EQ(ws.common.FromAddress, "me@example.org");
  EXPECT_EQ(caption("SendMail_3"), "From Address: me@example.org");
  EXPECT_TRUE(ws.common.DatModified);
}

// A refused answer followed by a cancel still changes nothing, and a message box closed without
// Yes or No leaves the authentication setting as it was.
TEST_F(MailSettingsTest, CancelledAnswersChangeNothing) {
  fakes.prompter.input("nobody");
  fakes.prompter.inputCancel();
  SendMail3Click(ws);
  fakes.prompter.inputCancel();
  SendMail4Click(ws);
  SendMail5Click(ws);  // unscripted: closed without Yes or No
  EXPECT_EQ(ws.common.FromAddress, "instructor@localhost");
  EXPECT_EQ(ws.common.SmtpServer, "localhost");
  EXPECT_EQ(ws.common.SmtpAuthRequired, "No");
  EXPECT_EQ(caption("SendMail_3"), "From Address: instructor@localhost");
  EXPECT_FALSE(ws.common.DatModified);

  // With no prompter the clicks cannot ask anything, so they change nothing and leave DatModified
  // false.
  ws.ports.prompter = nullptr;
  SendMail3Click(ws);
  SendMail4Click(ws);
  SendMail5Click(ws);
  EXPECT_FALSE(ws.common.DatModified);
}

// Control characters are stripped from typed answers too; an answer left empty after stripping is
// treated like a cancel.
TEST_F(MailSettingsTest, AnswersLoseControlCharacters) {
  fakes.prompter.input("me@example.org\r\nRCPT TO:<x@y>");
  SendMail3Click(ws);
  EXPECT_EQ(ws.common.FromAddress, "me@example.orgRCPT TO:<x@y>");
  fakes.prompter.input("\r\n");  // nothing left: same as no answer
  SendMail4Click(ws);
  EXPECT_EQ(ws.common.SmtpServer, "localhost");
}

// The server prompt offers the current server as its default, not the built-in one.
TEST_F(MailSettingsTest, ServerNameOffersTheCurrentOne) {
  ws.common.SmtpServer = "mail.school.edu";
  fakes.prompter.input("smtp.school.edu");
  SendMail4Click(ws);
  EXPECT_EQ(fakes.prompter.transcript.value(0),
            "INPUT title=\"Vantorim\" prompt=\"Enter a mail server address if required, or use default "
            "localhost\" default=\"mail.school.edu\" -> "
            "\"smtp.school.edu\"");
  EXPECT_EQ(ws.common.SmtpServer, "smtp.school.edu");
  EXPECT_EQ(caption("SendMail_4"), "SMTP Mail Server: smtp.school.edu");
  EXPECT_TRUE(ws.common.DatModified);
}

// Style 36 is the Visual Basic Yes/No buttons (4) plus the question icon (32); the recorded answer
// 6 is vbYes.
TEST_F(MailSettingsTest, AuthenticationQuestion) {
  fakes.prompter.answer(vbYes);
  SendMail5Click(ws);
  EXPECT_EQ(fakes.prompter.transcript.value(0),
            "MSGBOX style=36 title=\"Vantorim\" text=\"Please indicate if mail server: "
            "localhost\\r\\nrequires username "
            "and password authentication?\" -> 6");
  EXPECT_EQ(ws.common.SmtpAuthRequired, "Yes");
  EXPECT_EQ(caption("SendMail_5"), "SMTP Requires Authentication: Yes");
  EXPECT_TRUE(ws.common.DatModified);

  fakes.prompter.answer(vbNo);
  SendMail5Click(ws);
  EXPECT_EQ(ws.common.SmtpAuthRequired, "No");
  EXPECT_EQ(caption("SendMail_5"), "SMTP Requires Authentication: No");
}

}  // namespace

namespace {

// Mail settings equal to the user's own are never asked about, wherever
// they were read from; another server or, from a file, another reply
// address is.
TEST_F(MailSettingsTest, OnlySettingsOtherThanTheUsersOwnAreAskedAbout) {
  // The stored list is split on spaces. The cases show that server names compare without regard to
  // case, that the reply address differs only when its part before the at sign differs, and that a
  // reply address is asked about only when the settings were read from a file.
  fakes.settings.set("Mail", "ConfirmedSmtpServers", "smtp.uni.edu relay.uni.edu");
  const struct {
    const char* server;
    const char* reply;
    const char* file;  // where the settings were read from; empty: typed or the defaults
    bool asked;
  } cases[] = {
      {"localhost", "instructor@localhost", "", false},
      {"localhost", "instructor@localhost", "/home/prof/exam.dat", false},
      {"LOCALHOST", "instructor@LocalHost", "/home/prof/exam.dat", false},
      {"relay.uni.edu", "instructor@localhost", "/home/prof/exam.dat", false},
      {"localhost", "someone@else.edu", "", false},
      {"localhost", "someone@else.edu", "/home/prof/exam.dat", true},
      {"localhost", "Instructor@localhost", "/home/prof/exam.dat", true},
      {"relay.uni.edu", "someone@else.edu", "/home/prof/exam.dat", true},
      {"mail.elsewhere.org", "instructor@localhost", "", true},
      {"mail.elsewhere.org", "instructor@localhost", "/home/prof/exam.dat", true},
  };
  for (const auto& c : cases) {
    ws.common.SmtpServer = c.server;
    ws.common.FromAddress = c.reply;
    ws.common.SmtpServerSource = c.file;
    fakes.prompter.messages.clear();
    // Only the cases that ask get a scripted No, which makes ConfirmMailServer return false;
    // allAnswersUsed then shows that the cases that do not ask took no answer.
    if (c.asked) fakes.prompter.answer(vbNo);
    EXPECT_EQ(ConfirmMailServer(ws), !c.asked) << c.server << " " << c.reply << " " << c.file;
    EXPECT_EQ(fakes.prompter.messages.size(), c.asked ? 1 : 0) << c.server << " " << c.reply << " " << c.file;
    EXPECT_TRUE(fakes.prompter.allAnswersUsed());
  }
}

}  // namespace
