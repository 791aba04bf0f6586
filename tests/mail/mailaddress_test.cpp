// The one-mailbox rule against the grammar of an SMTP path: what a class
// list may hold, what it must not, and what goes only to a server that
// takes internationalized mail.

#include "mail/mailaddress.h"

#include <gtest/gtest.h>

namespace {

constexpr MailboxKind Ok = MailboxKind::Ascii;
constexpr MailboxKind Wide = MailboxKind::International;
constexpr MailboxKind Bad = MailboxKind::Malformed;

TEST(MailAddress, OneMailboxByTheGrammarOfAnSmtpPath) {
  const std::pair<QString, MailboxKind> cases[] = {
      // Dot-atoms, quoted local parts, LDH domains and address literals.
      {"s1@example.org", Ok},
      {"o'neil+x@example.org", Ok},
      {"first.last@example.org", Ok},
      {"!#$%&'*+-/=?^_`{|}~@example.org", Ok},
      {"stu001@localhost", Ok},
      {"stu001@mail-1.example.edu", Ok},
      {"\"jo smith\"@example.org", Ok},
      {"\"a@b\"@example.org", Ok},
      {"\"quote\\\"d\"@example.org", Ok},
      {"\"\"@example.org", Ok},
      {"stu001@[192.0.2.1]", Ok},
      {"stu001@[255.255.255.255]", Ok},
      {"stu001@[IPv6:2001:db8::1]", Ok},
      {"stu001@[IPv6:::1]", Ok},
      {QString(64, 'a') + "@example.org", Ok},
      {"a@" + QString(63, 'b') + ".example.org", Ok},
      {QString(64, 'a') + "@" + QString(63, 'b') + "." + QString(63, 'c') + "." + QString(61, 'd'), Ok},
      // Malformed: each would halt the run at the server or reach nobody.
      {"stu001@", Bad},
      {"@example.edu", Bad},
      {"stu001@@example.edu", Bad},
      {"stu001@example..edu", Bad},
      {"stu001.@example.edu", Bad},
      {".stu001@example.edu", Bad},
      {"stu..001@example.edu", Bad},
      {"stu\"001@example.edu", Bad},
      {"stu001@example.edu,", Bad},
      {"stu001@example.edu.", Bad},
      {"stu001@[300.1.1.1]", Bad},
      {"stu001@[1.1.1]", Bad},
      {"stu001@[1.1.1.1", Bad},
      {"stu001@[IPv6:2001:db8::g]", Bad},
      {"stu001@[IPv6:192.0.2.1]", Bad},
      {"stu001@[tag:anything]", Bad},
      {"stu001@-example.edu", Bad},
      {"stu001@example-.edu", Bad},
      {"stu001@exa_mple.edu", Bad},
      {"\"unclosed@example.org", Bad},
      {"\"quoted\"x@example.org", Bad},
      {"\"tab\there\"@example.org", Bad},
      {QString(65, 'a') + "@example.org", Bad},
      {"a@" + QString(64, 'b') + ".example.org", Bad},
      {QString(64, 'a') + "@" + QString(63, 'b') + "." + QString(63, 'c') + "." + QString(62, 'd'), Bad},
      {"stu000@example.edu> NOTIFY=SUCCESS ORCPT=rfc822;x@example.org", Bad},
      {"a@x.org>", Bad},
      {"<a@x.org", Bad},
      {"jo smith@x.org", Bad},
      {"a@x.org\tb@y.org", Bad},
      {"a@x.org,b@y.org", Bad},
      {QString("a@x.org") + QChar(0x85), Bad},
      {QString("a") + QChar(0xA0) + "b@x.org", Bad},  // a no-break space, as Latin-1 lists hold it
      {"no-at-sign.example.org", Bad},
      {"", Bad},
      // Beyond ASCII: one mailbox for a server offering SMTPUTF8 only.
      {QString::fromUtf8("j\u00fcrgen@example.edu"), Wide},
      {QString::fromUtf8("\u00e9l\u00e8ve.\u00e9tudiant@example.edu"), Wide},
      {QString::fromUtf8("stu001@\u00fcni.example"), Wide},
      {QString::fromUtf8("\"j\u00fcrgen m\"@example.edu"), Wide},
      {QString::fromUtf8("stu001@\u00fcni_.example"), Bad},
      {QString::fromUtf8("j\u00fcrgen@@example.edu"), Bad},
      // The length counts octets of UTF-8: 32 letters of two octets fill the local part.
      {QString(32, QChar(0xFC)) + "@example.edu", Wide},
      {QString(33, QChar(0xFC)) + "@example.edu", Bad},
  };
  for (const auto& [address, kind] : cases) {
    QString why;
    EXPECT_EQ(ClassifyMailbox(address, &why), kind) << address.toStdString();
    EXPECT_EQ(why.isEmpty(), kind != Bad) << address.toStdString() << ": " << why.toStdString();
    EXPECT_EQ(IsOneMailbox(address), kind != Bad) << address.toStdString();
  }
}

TEST(MailAddress, AServerTypedAsAnAddressLiteralIsConnectedToByItsAddress) {
  const std::pair<QString, QString> cases[] = {
      {"[::1]", "::1"},
      {"[IPv6:::1]", "::1"},
      {" [127.0.0.1] ", "127.0.0.1"},
      {"::1", "::1"},
      {"smtp.example.edu", "smtp.example.edu"},
      {"[", "["},
  };
  for (const auto& [typed, host] : cases) EXPECT_EQ(SmtpHostName(typed), host) << typed.toStdString();
}

}  // namespace
