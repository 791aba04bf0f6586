#pragma once
// The one-mailbox rule for the addresses a mail run sends to: an address is
// one mailbox only when it has the syntax of an SMTP path (a dot-atom or a
// quoted local part, "@", then a host name or an address literal). A host
// name is letter-digit-hyphen labels that do not end in a number (that would
// be an IP address without its brackets); a label beyond ASCII must be a
// U-label by IDNA2008 (libidn2), and the length limits hold for its ASCII
// form. An address with letters beyond ASCII is a mailbox only for a server
// that takes internationalized mail (SMTPUTF8): anywhere else it would reach
// another mailbox or none.

#include <QByteArrayView>
#include <QString>

enum class MailboxKind {
  Malformed,      // not one mailbox: never offered to a server
  Ascii,          // one mailbox for every server
  International,  // one mailbox, with characters beyond ASCII: SMTPUTF8 only
};

// The longest address a mail may go to (the path limit of SMTP less the
// angle brackets), in octets: the local part in UTF-8, the domain in its
// ASCII form.
inline constexpr int kMaxAddressOctets = 254;

// What an address is; `why`, when given, says what makes it malformed.
MailboxKind ClassifyMailbox(const QString& address, QString* why = nullptr);
// One mailbox, ASCII or international.
bool IsOneMailbox(const QString& address);

// The address as a message shows it: control characters (C0, DEL, C1) as
// \xHH and other characters that show nothing (blanks beyond ASCII, format
// characters) as \xHH or \uHHHH, so that no message hides a character.
QString VisibleAddress(const QString& address);

// The first line of a mail file (the address, then the attachment paths) is
// written in UTF-8: one byte a character cannot carry every address a class
// list may hold. Read back as UTF-8 when its bytes are, else one byte a
// character, as mail folders written before held it.
QString MailFileAddressLine(QByteArrayView bytes);

// A server typed as an address literal ("[::1]", "[IPv6:::1]",
// "[127.0.0.1]") as the host to connect to; any other name as it is.
QString SmtpHostName(const QString& server);
