// The one-mailbox rule against the grammar of an SMTP path: what a class
// list may hold, what it must not, and what goes only to a server that
// takes internationalized mail. The cases are the shared address table.

#include "mail/mailaddress.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "mail/addresstable.h"

namespace {

// Reads the shared case table from the fixture folder. Each row gives an address, whether it is
// one valid mailbox, and the reason printed when a check fails.
std::vector<AddressCase> addressTable() {
  return addressTable(QStringLiteral(VT_FIXTURES "/addresses.tsv"));
}

TEST(MailAddress, OneMailboxByTheGrammarOfAnSmtpPath) {
  const std::vector<AddressCase> cases = addressTable();
  // This guards against an empty or cut-off table. With no rows, the loop below would pass without
  // checking anything.
  EXPECT_GT(cases.size(), 50u);
  for (const AddressCase& c : cases) {
    const bool wide =
        std::any_of(c.address.begin(), c.address.end(), [](QChar ch) { return ch.unicode() >= 0x80; });
    // The table's validity is checked first, so an invalid address that holds wide characters
    // still expects Malformed, not International.
    const MailboxKind kind = !c.valid ? MailboxKind::Malformed
                             : wide   ? MailboxKind::International
                                      : MailboxKind::Ascii;
    const std::string what = c.address.toStdString() + " (" + c.reason.toStdString() + ")";
    QString why;
    EXPECT_EQ(ClassifyMailbox(c.address, &why), kind) << what << ": " << why.toStdString();
    // The reason is filled in exactly when the address is refused. It stays empty for both
    // accepted kinds.
    EXPECT_EQ(why.isEmpty(), c.valid) << what << ": " << why.toStdString();
    // IsOneMailbox must agree with the table for ASCII and international addresses alike, so width
    // alone never makes it refuse.
    EXPECT_EQ(IsOneMailbox(c.address), c.valid) << what;
  }
}

// What the messages say of a refused address: control characters visible
// and named, and the rule of international names that a domain breaks.
TEST(MailAddress, TheReasonNamesWhatIsWrongVisibly) {
  // Each pair is a refused address and the exact reason expected. Control characters appear in the
  // reason as \x with two uppercase hex digits, and so does the non-breaking space 0xA0. The last
  // row's 58 characters "ü" are under 63 as typed, but the label is too long once in its xn--
  // form.
  const std::pair<QString, QString> cases[] = {
      {QString("st") + QChar(0x85) + "u@example.edu",
       "a control character (\\x85) before the \"@\", outside quotes"},
      {QString("st\x01u@example.edu"), "a control character (\\x01) before the \"@\", outside quotes"},
      {QString("stu@exa") + QChar(0x9B) + "mple.edu", "a control character (\\x9B) in the domain"},
      {QString("\"a") + QChar(0x7F) + "\"@example.edu", "a control character (\\x7F) in the quoted name"},
      {QString("a") + QChar(0xA0) + "b@x.org", "a \"\\xA0\" before the \"@\", outside quotes"},
      {"stu015@192.0.2.1",
       "a domain whose last part is a number: a host name ends in a name, and an IP "
       "address is written in brackets, as [192.0.2.1]"},
      {"stu@[IPv6:1:2:3:4:5:6::7]",
       "an IPv6 address literal with more groups than it may hold beside \"::\""},
      {"stu@[IPv6:fe80::1%eth0]", "a \"%\" in the address literal"},
      {"stu@[IPv6: ::1]", "a \" \" in the address literal"},
      {QString::fromUtf8("stu@\u00dcni.example"),
       QString::fromUtf8("a \"\u00dc\" in the domain, which international domain names do not allow")},
      {QString::fromUtf8("stu@u\u0308ni.example"),
       QString::fromUtf8("the part \"u\u0308ni\" of the domain is not in Unicode's normal form C")},
      {QString::fromUtf8("stu@ab--c\u00fc.example"),
       QString::fromUtf8(
           "the part \"ab--c\u00fc\" of the domain has \"--\" as its third and fourth characters")},
      {"stu@xn--abc.example", "the part \"xn--abc\" of the domain is no valid international name"},
      {"stu@" + QString(58, QChar(0xFC)) + ".example",
       "a part of the domain longer than 63 octets in its ASCII form (xn--...)"},
  };
  for (const auto& [address, reason] : cases) {
    QString why;
    EXPECT_EQ(ClassifyMailbox(address, &why), MailboxKind::Malformed) << address.toStdString();
    // The whole reason text is compared, not just a prefix, so any change to the wording fails
    // here.
    EXPECT_EQ(why.toStdString(), reason.toStdString()) << address.toStdString();
  }
  // Each control character, including a trailing tab, is rewritten as \xNN: 0x85 becomes \x85 and
  // the tab becomes \x09. Letters above ASCII such as ü stay as they are.
  EXPECT_EQ(VisibleAddress(QString("st") + QChar(0x85) + "u@x.org\t"), "st\\x85u@x.org\\x09");
  EXPECT_EQ(VisibleAddress(QString::fromUtf8("j\u00fcrgen@x.org")), QString::fromUtf8("j\u00fcrgen@x.org"));
}

TEST(MailAddress, AServerTypedAsAnAddressLiteralIsConnectedToByItsAddress) {
  // Brackets and an "IPv6:" tag are stripped and surrounding spaces trimmed. A bare address or
  // host name passes as typed. A lone "[" with no closing bracket comes back unchanged.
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
