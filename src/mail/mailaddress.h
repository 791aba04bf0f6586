#pragma once
// The one-mailbox rule for the addresses a mail run sends to: an address is
// one mailbox only when it has the syntax of an SMTP path (a dot-atom or a
// quoted local part, "@", a domain of letter-digit-hyphen labels or an
// address literal). An address with letters beyond ASCII is a mailbox only
// for a server that takes internationalized mail (SMTPUTF8): anywhere else
// it would reach another mailbox or none.

#include <QString>

enum class MailboxKind {
  Malformed,      // not one mailbox: never offered to a server
  Ascii,          // one mailbox for every server
  International,  // one mailbox, with characters beyond ASCII: SMTPUTF8 only
};

// The longest address a mail may go to (the path limit of SMTP less the
// angle brackets), in octets of its UTF-8 form.
inline constexpr int kMaxAddressOctets = 254;

// What an address is; `why`, when given, says what makes it malformed.
MailboxKind ClassifyMailbox(const QString& address, QString* why = nullptr);
// One mailbox, ASCII or international.
bool IsOneMailbox(const QString& address);

// A server typed as an address literal ("[::1]", "[IPv6:::1]",
// "[127.0.0.1]") as the host to connect to; any other name as it is.
QString SmtpHostName(const QString& server);
