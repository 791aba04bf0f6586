/*
 * Decides whether a text is one SMTP mailbox, and says in plain words why not. ClassifyMailbox
 * first runs localPart, which checks the part before the "@" and finds where the "@" stands. It
 * then hands the rest either to addressLiteral, for a bracketed IPv4 or IPv6 address, or to
 * hostName, whose non-ASCII and "xn--" labels are judged by libidn2 under IDNA2008 without
 * mapping. The length limits come last. Every check stops at its first fault and writes the reason
 * to `why`, with invisible characters shown as escapes.
 */
#include "mail/mailaddress.h"

#include <idn2.h>

#include <QList>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// Limits in octets: the local part is counted in UTF-8, and the domain and each label in their
// ASCII form.
constexpr int kMaxLocalOctets = 64;
constexpr int kMaxDomainOctets = 255;
constexpr int kMaxLabelOctets = 63;

bool isAsciiAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c) {
  return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// C0 controls, DEL and the C1 controls.
bool isControl(char16_t u) {
  return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// A character beyond ASCII that an internationalized address may hold: no
// control, blank, lone surrogate or non-character.
bool isWideChar(QChar c) {
  // The no-break space U+00A0 passes the range test but is refused by isSpace.
  const char16_t u = c.unicode();
  return u >= 0xA0 && !c.isSpace() && c.category() != QChar::Other_Control &&
         c.category() != QChar::Other_NotAssigned && !c.isNonCharacter();
}

bool isAtext(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x80) return isWideChar(c);
  // The point is not among these, because localPart treats it as the separator between atoms.
  return isAsciiAlnum(u) || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// The printable characters of a quoted local part, apart from '"' and '\'.
bool isQtext(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x80) return isWideChar(c);
  // The blank, 32, is allowed inside quotes, unlike in a dot-string.
  return u >= 32 && u <= 126 && u != u'"' && u != u'\\';
}

qsizetype octets(QStringView s) {
  // Counted in UTF-8, so a character such as "ä" takes two octets.
  return s.toUtf8().size();
}

// Always false, so a check can end with `return fail(...)`; ClassifyMailbox calls it only for the
// text and ignores the result.
bool fail(QString* why, const QString& text) {
  if (why) *why = text;
  return false;
}

// A character that shows nothing, or moves the text, as an escape.
QString visibleChar(QChar c) {
  const char16_t u = c.unicode();
  const bool invisible = isControl(u) || (u >= 0x80 && (c.isSpace() || c.category() == QChar::Other_Format ||
                                                        c.category() == QChar::Other_Surrogate));
  if (!invisible) return QString(c);
  const int width = u <= 0xFF ? 2 : 4;
  return (width == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
         QString::number(u, 16).toUpper().rightJustified(width, u'0');
}

QString shown(QChar c) {
  // A comma gives `a ","`, while a line feed gives `a control character (\x0A)`.
  if (isControl(c.unicode())) return QStringLiteral("a control character (") + visibleChar(c) + u')';
  return QStringLiteral("a \"") + visibleChar(c) + u'"';
}

// The local part: a dot-string or a quoted string. `end` is where the "@"
// must stand.
bool localPart(const QString& a, qsizetype& end, QString* why) {
  if (a.startsWith(u'"')) {
    qsizetype i = 1;
    for (; i < a.size() && a[i] != u'"'; ++i) {
      if (a[i] == u'\\') {
        // A backslash takes the next character whatever it is, as long as it is printable ASCII,
        // so `\"` and `\\` both pass.
        ++i;
        if (i >= a.size() || a[i].unicode() < 32 || a[i].unicode() > 126)
          return fail(why, QStringLiteral("a backslash in the quoted name that quotes nothing printable"));
      } else if (!isQtext(a[i])) {
        return fail(why, shown(a[i]) + QStringLiteral(" in the quoted name"));
      }
    }
    // The loop reached the end of the text without finding the closing quote.
    if (i >= a.size()) return fail(why, QStringLiteral("a quote that is not closed"));
    // For `"a b"@x` the closing quote is at index 4, so end is 5, where the "@" stands.
    end = i + 1;
    if (end >= a.size() || a[end] != u'@')
      return fail(why, QStringLiteral("the quoted name is not followed by \"@\""));
    return true;
  }
  // No atext character is an "@", so the first one found ends the local part; any later "@" falls
  // in the domain, where it is refused.
  end = a.indexOf(u'@');
  if (end < 0) return fail(why, QStringLiteral("no \"@\""));
  if (end == 0) return fail(why, QStringLiteral("nothing before the \"@\""));
  // This is true at the start and after each point, so a leading point, two points in a row (as in
  // "a..b") or a point just before the "@" all fail.
  bool atomStart = true;
  for (qsizetype i = 0; i < end; ++i) {
    const QChar c = a[i];
    if (c == u'.') {
      if (atomStart) return fail(why, QStringLiteral("a point at the start of the name or two in a row"));
      atomStart = true;
    } else if (isAtext(c)) {
      atomStart = false;
    } else {
      return fail(why, shown(c) + QStringLiteral(" before the \"@\", outside quotes"));
    }
  }
  if (atomStart) return fail(why, QStringLiteral("a point just before the \"@\""));
  return true;
}

// Four numbers 0-255 of one to three digits.
bool ipv4Literal(QStringView s) {
  const QList<QStringView> parts = s.split(u'.');
  if (parts.size() != 4) return false;
  for (QStringView p : parts) {
    if (p.isEmpty() || p.size() > 3) return false;
    for (QChar c : p)
      if (!isDigit(c)) return false;
    if (p.toInt() > 255) return false;
  }
  return true;
}

// Groups of one to four hex digits between colons; nullopt when one is not.
std::optional<int> hexGroups(QStringView s) {
  // An empty side of a "::" counts as zero groups; an empty group elsewhere, as in a leading
  // single colon, makes the text malformed.
  if (s.isEmpty()) return 0;
  int n = 0;
  for (QStringView g : s.split(u':')) {
    if (g.isEmpty() || g.size() > 4) return std::nullopt;
    for (QChar c : g)
      if (!isHexDigit(c)) return std::nullopt;
    ++n;
  }
  return n;
}

enum class Ipv6Form { Ok, Malformed, TooManyGroups };

// The hex part of an IPv6 literal: `full` groups, or at most `full` - 2 with
// "::" standing for at least two groups of zeros.
Ipv6Form hexPart(QStringView s, int full) {
  // For "1:2::3" the groups are 2 + 1 = 3, which is at most 6, so the form is Ok. For
  // "1:2:3:4:5:6:7::8" they are 7 + 1 = 8, so it gives TooManyGroups.
  const qsizetype gap = s.indexOf(u"::");
  if (gap < 0) return hexGroups(s) == full ? Ipv6Form::Ok : Ipv6Form::Malformed;
  // The search starts one past the gap, so ":::" counts as a second "::".
  if (s.indexOf(u"::", gap + 1) >= 0) return Ipv6Form::Malformed;
  const auto left = hexGroups(s.first(gap));
  const auto right = hexGroups(s.sliced(gap + 2));
  if (!left || !right) return Ipv6Form::Malformed;
  return *left + *right <= full - 2 ? Ipv6Form::Ok : Ipv6Form::TooManyGroups;
}

// An IPv6 address as an SMTP address literal writes it: eight groups, or
// six before an IPv4 address, either of them shortened by one "::".
Ipv6Form ipv6Literal(QStringView s) {
  const qsizetype lastColon = s.lastIndexOf(u':');
  if (lastColon < 0) return Ipv6Form::Malformed;
  // Without a point the literal is pure hex and must make eight groups.
  if (!s.contains(u'.')) return hexPart(s, 8);
  if (!ipv4Literal(s.sliced(lastColon + 1))) return Ipv6Form::Malformed;
  QStringView head = s.first(lastColon + 1);
  if (!head.endsWith(u"::")) head.chop(1);
  if (head.isEmpty()) return Ipv6Form::Malformed;
  return hexPart(head, 6);
}

bool addressLiteral(QStringView d, QString* why) {
  // At least one character must stand between the brackets; the caller has already seen the "[".
  if (!d.endsWith(u']') || d.size() < 3) return fail(why, QStringLiteral("an address literal not closed"));
  const QStringView inner = d.sliced(1, d.size() - 2);
  // Only the "IPv6:" tag, in any case, is known; any other bracketed text must be an IPv4 address.
  const bool six = inner.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive);
  const QStringView address = six ? inner.sliced(5) : inner;
  // Letters pass this character filter, but ipv4Literal refuses them later unless the tag made the
  // literal IPv6.
  for (QChar c : address)
    if (!isAsciiAlnum(c.unicode()) && c != u':' && c != u'.')
      return fail(why, shown(c) + QStringLiteral(" in the address literal"));
  if (six) {
    switch (ipv6Literal(address)) {
      case Ipv6Form::Ok:
        return true;
      case Ipv6Form::TooManyGroups:
        return fail(
            why, QStringLiteral("an IPv6 address literal with more groups than it may hold beside \"::\""));
      case Ipv6Form::Malformed:
        return fail(why, QStringLiteral("an IPv6 address literal that is no IPv6 address"));
    }
  }
  if (ipv4Literal(inner)) return true;
  return fail(why, QStringLiteral("an address literal that is no IPv4 address"));
}

// libidn2's verdict on one label or a domain, as IDNA2008 looks a name up
// (no mapping: what is not already a U-label is refused); the ASCII form
// on success.
struct Idna {
  int rc = IDN2_OK;
  QByteArray ascii;
};
Idna toAscii(QStringView text) {
  char* out = nullptr;
  Idna r;
  // IDN2_NO_TR46 turns off mapping. The output string is allocated by libidn2 and is released with
  // free even when the call fails.
  r.rc = idn2_to_ascii_8z(text.toUtf8().constData(), &out, IDN2_NO_TR46);
  if (r.rc == IDN2_OK && out) r.ascii = out;
  std::free(out);
  return r;
}

// The first character of `label` that IDNA2008 does not allow anywhere
// (each is tried beside a letter that needs no context); empty when no
// single one is to blame.
QString disallowedIn(QStringView label) {
  // The prefix letter keeps a character from being refused for its place, such as a leading
  // combining mark, rather than for itself. Only IDN2_DISALLOWED counts, so an unassigned
  // character is not named.
  for (char32_t u : label.toString().toUcs4()) {
    const QString one = QString::fromUcs4(&u, 1);
    if (toAscii(QString(QChar(0xE4)) + one).rc == IDN2_DISALLOWED) return one;
  }
  return QString();
}

QString quotedLabel(QStringView label) {
  QString text;
  for (QChar c : label) text += visibleChar(c);
  return QStringLiteral("the part \"") + text + QStringLiteral("\" of the domain");
}

// Why libidn2 refused `label`.
QString idnaReason(QStringView label, int rc) {
  const bool aLabel = label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive);
  // For an "xn--" label the text typed is not the Unicode form that failed, so only the general
  // reason is given.
  if (aLabel) return quotedLabel(label) + QStringLiteral(" is no valid international name");
  switch (rc) {
    case IDN2_TOO_BIG_LABEL:
    case IDN2_PUNYCODE_BIG_OUTPUT:
      return QStringLiteral("a part of the domain longer than 63 octets in its ASCII form (xn--...)");
    case IDN2_NOT_NFC:
      return quotedLabel(label) + QStringLiteral(" is not in Unicode's normal form C");
    case IDN2_2HYPHEN:
      return quotedLabel(label) + QStringLiteral(" has \"--\" as its third and fourth characters");
    case IDN2_LEADING_COMBINING:
      return quotedLabel(label) + QStringLiteral(" begins with a combining mark");
    case IDN2_DISALLOWED:
    case IDN2_UNASSIGNED:
      if (const QString c = disallowedIn(label); !c.isEmpty())
        return QStringLiteral("a \"") + VisibleAddress(c) +
               QStringLiteral("\" in the domain, which international domain names do not allow");
      // When no single character is to blame, the message falls through to the general reason with
      // libidn2's own error text.
      break;
    case IDN2_CONTEXTJ:
    case IDN2_CONTEXTO:
    case IDN2_CONTEXTJ_NO_RULE:
    case IDN2_CONTEXTO_NO_RULE:
      return quotedLabel(label) +
             QStringLiteral(" holds a joiner or other sign out of the place it may stand");
    case IDN2_BIDI:
      return quotedLabel(label) +
             QStringLiteral(" mixes right-to-left and left-to-right writing as no name may");
    default:
      break;
  }
  return quotedLabel(label) + QStringLiteral(" is no valid international name (") +
         QString::fromUtf8(idn2_strerror(rc)) + u')';
}

// A host name; `asciiOctets` gets the length of its ASCII form.
bool hostName(QStringView d, qsizetype& asciiOctets, QString* why) {
  // Each label adds its ASCII length plus one for its point, and the last point is taken back
  // afterwards. For "mail.example.com" that is 5 + 8 + 4 - 1 = 16.
  asciiOctets = 0;
  const QList<QStringView> labels = d.split(u'.');
  for (QStringView label : labels) {
    if (label.isEmpty())
      return fail(why, QStringLiteral("an empty part of the domain: two points, or one at its end"));
    if (label.startsWith(u'-') || label.endsWith(u'-'))
      return fail(why, QStringLiteral("a part of the domain that begins or ends with \"-\""));
    bool ascii = true;
    for (QChar c : label) {
      if (c.unicode() >= 0x80) {
        ascii = false;
        // Among non-ASCII characters only the C1 controls are refused here; everything else is
        // left to libidn2.
        if (isControl(c.unicode())) return fail(why, shown(c) + QStringLiteral(" in the domain"));
      } else if (!isAsciiAlnum(c.unicode()) && c != u'-') {
        return fail(why, shown(c) + QStringLiteral(" in the domain"));
      }
    }
    qsizetype size = label.size();
    // An "xn--" label goes through libidn2 too, so a broken A-label is caught, and its size is the
    // length of its ASCII form.
    if (!ascii || label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive)) {
      const Idna idna = toAscii(label);
      if (idna.rc != IDN2_OK) return fail(why, idnaReason(label, idna.rc));
      size = idna.ascii.size();
    }
    if (size > kMaxLabelOctets)
      return fail(why, ascii ? QStringLiteral("a part of the domain longer than 63 octets")
                             : QStringLiteral(
                                   "a part of the domain longer than 63 octets in its ASCII form (xn--...)"));
    asciiOctets += size + 1;
  }
  --asciiOctets;
  if (asciiOctets > kMaxDomainOctets) return fail(why, QStringLiteral("a domain longer than 255 octets"));
  // A top-level name is never a number, so a host name never reads as an
  // IP address; a server takes an address only in brackets.
  if (std::all_of(labels.back().begin(), labels.back().end(), isDigit))
    return fail(
        why,
        QStringLiteral("a domain whose last part is a number: a host name ends in a name, and an IP address "
                       "is written in brackets, as [192.0.2.1]"));
  // Each label passed on its own; the name as a whole (right-to-left
  // labels beside others) is libidn2's to judge.
  if (std::any_of(d.begin(), d.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
    // The domain as a whole is checked only when it holds non-ASCII characters, because the ASCII
    // labels have already been fully checked above.
    const Idna whole = toAscii(d);
    if (whole.rc != IDN2_OK)
      return fail(why, QStringLiteral("a domain that is no valid international name (") +
                           QString::fromUtf8(idn2_strerror(whole.rc)) + u')');
  }
  return true;
}

}  // namespace

// The local part is checked first because it finds the "@". A fault in the domain is therefore
// reported before any length fault.
MailboxKind ClassifyMailbox(const QString& address, QString* why) {
  if (why) why->clear();
  if (address.isEmpty()) {
    fail(why, QStringLiteral("no address"));
    return MailboxKind::Malformed;
  }
  qsizetype at = 0;
  if (!localPart(address, at, why)) return MailboxKind::Malformed;
  const QStringView domain = QStringView(address).sliced(at + 1);
  qsizetype domainOctets = 0;
  if (domain.isEmpty()) {
    fail(why, QStringLiteral("nothing after the \"@\""));
    return MailboxKind::Malformed;
  }
  if (domain.startsWith(u'[')) {
    if (!addressLiteral(domain, why)) return MailboxKind::Malformed;
    // The literal's characters are all ASCII after the check, so its size is its octet count.
    domainOctets = domain.size();
  } else if (!hostName(domain, domainOctets, why)) {
    return MailboxKind::Malformed;
  }
  const qsizetype localOctets = octets(QStringView(address).first(at));
  if (localOctets > kMaxLocalOctets) {
    fail(why, QStringLiteral("more than 64 octets before the \"@\""));
    return MailboxKind::Malformed;
  }
  // The one octet added is for the "@".
  if (localOctets + 1 + domainOctets > kMaxAddressOctets) {
    fail(why, QStringLiteral("longer than 254 octets"));
    return MailboxKind::Malformed;
  }
  // The result is International when any character of the local part or the domain lies beyond
  // ASCII.
  for (QChar c : address)
    if (c.unicode() >= 0x80) return MailboxKind::International;
  return MailboxKind::Ascii;
}

bool IsOneMailbox(const QString& address) {
  return ClassifyMailbox(address) != MailboxKind::Malformed;
}

QString VisibleAddress(const QString& address) {
  QString out;
  out.reserve(address.size());
  for (QChar c : address) out += visibleChar(c);
  return out;
}

QString MailFileAddressLine(QByteArrayView bytes) {
  // Valid UTF-8 is decoded as UTF-8; any other byte string is read one byte per character, so
  // every input yields a text.
  return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString SmtpHostName(const QString& server) {
  const QString s = server.trimmed();
  if (s.size() < 3 || !s.startsWith(u'[') || !s.endsWith(u']')) return s;
  QString inner = s.mid(1, s.size() - 2);
  if (inner.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive)) inner.remove(0, 5);
  return inner;
}
