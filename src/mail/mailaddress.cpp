#include "mail/mailaddress.h"

#include <QHostAddress>

namespace {

constexpr int kMaxLocalOctets = 64;
constexpr int kMaxDomainOctets = 255;
constexpr int kMaxLabelOctets = 63;

bool isAsciiAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A character beyond ASCII that an internationalized address may hold: no
// control, blank, lone surrogate or non-character.
bool isWideChar(QChar c) {
  const char16_t u = c.unicode();
  return u >= 0xA0 && !c.isSpace() && c.category() != QChar::Other_Control &&
         c.category() != QChar::Other_NotAssigned && !c.isNonCharacter();
}

bool isAtext(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x80) return isWideChar(c);
  return isAsciiAlnum(u) || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// The printable characters of a quoted local part, apart from '"' and '\'.
bool isQtext(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x80) return isWideChar(c);
  return u >= 32 && u <= 126 && u != u'"' && u != u'\\';
}

qsizetype octets(QStringView s) {
  return s.toUtf8().size();
}

bool fail(QString* why, const QString& text) {
  if (why) *why = text;
  return false;
}

QString shown(QChar c) {
  return c.unicode() < 32 || c.unicode() == 127 ? QStringLiteral("a control character")
                                                : QStringLiteral("a \"") + c + u'"';
}

// The local part: a dot-string or a quoted string. `end` is where the "@"
// must stand.
bool localPart(const QString& a, qsizetype& end, QString* why) {
  if (a.startsWith(u'"')) {
    qsizetype i = 1;
    for (; i < a.size() && a[i] != u'"'; ++i) {
      if (a[i] == u'\\') {
        ++i;
        if (i >= a.size() || a[i].unicode() < 32 || a[i].unicode() > 126)
          return fail(why, QStringLiteral("a backslash in the quoted name that quotes nothing printable"));
      } else if (!isQtext(a[i])) {
        return fail(why, shown(a[i]) + QStringLiteral(" in the quoted name"));
      }
    }
    if (i >= a.size()) return fail(why, QStringLiteral("a quote that is not closed"));
    end = i + 1;
    if (end >= a.size() || a[end] != u'@')
      return fail(why, QStringLiteral("the quoted name is not followed by \"@\""));
    return true;
  }
  end = a.indexOf(u'@');
  if (end < 0) return fail(why, QStringLiteral("no \"@\""));
  if (end == 0) return fail(why, QStringLiteral("nothing before the \"@\""));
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

bool ipv4Literal(QStringView s) {
  const QList<QStringView> parts = s.split(u'.');
  if (parts.size() != 4) return false;
  for (QStringView p : parts) {
    if (p.isEmpty() || p.size() > 3) return false;
    for (QChar c : p)
      if (c < u'0' || c > u'9') return false;
    if (p.toInt() > 255) return false;
  }
  return true;
}

bool domainPart(QStringView d, QString* why) {
  if (d.isEmpty()) return fail(why, QStringLiteral("nothing after the \"@\""));
  if (d.startsWith(u'[')) {
    if (!d.endsWith(u']') || d.size() < 3) return fail(why, QStringLiteral("an address literal not closed"));
    const QStringView inner = d.mid(1, d.size() - 2);
    if (inner.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive)) {
      const QHostAddress a(inner.mid(5).toString());
      if (a.protocol() == QAbstractSocket::IPv6Protocol && !inner.contains(u'%')) return true;
      return fail(why, QStringLiteral("an IPv6 address literal that is no IPv6 address"));
    }
    if (ipv4Literal(inner)) return true;
    return fail(why, QStringLiteral("an address literal that is no IPv4 address"));
  }
  if (octets(d) > kMaxDomainOctets) return fail(why, QStringLiteral("a domain longer than 255 octets"));
  for (QStringView label : d.split(u'.')) {
    if (label.isEmpty())
      return fail(why, QStringLiteral("an empty part of the domain: two points, or one at its end"));
    if (octets(label) > kMaxLabelOctets)
      return fail(why, QStringLiteral("a part of the domain longer than 63 octets"));
    if (label.startsWith(u'-') || label.endsWith(u'-'))
      return fail(why, QStringLiteral("a part of the domain that begins or ends with \"-\""));
    for (QChar c : label) {
      const bool ok = c.unicode() < 0x80 ? isAsciiAlnum(c.unicode()) || c == u'-'
                                         : isWideChar(c) && (c.isLetterOrNumber() || c.isMark());
      if (!ok) return fail(why, shown(c) + QStringLiteral(" in the domain"));
    }
  }
  return true;
}

}  // namespace

MailboxKind ClassifyMailbox(const QString& address, QString* why) {
  if (why) why->clear();
  if (address.isEmpty()) {
    fail(why, QStringLiteral("no address"));
    return MailboxKind::Malformed;
  }
  qsizetype at = 0;
  if (!localPart(address, at, why) || !domainPart(QStringView(address).mid(at + 1), why))
    return MailboxKind::Malformed;
  if (octets(QStringView(address).left(at)) > kMaxLocalOctets) {
    fail(why, QStringLiteral("more than 64 octets before the \"@\""));
    return MailboxKind::Malformed;
  }
  if (octets(address) > kMaxAddressOctets) {
    fail(why, QStringLiteral("longer than 254 octets"));
    return MailboxKind::Malformed;
  }
  for (QChar c : address)
    if (c.unicode() >= 0x80) return MailboxKind::International;
  return MailboxKind::Ascii;
}

bool IsOneMailbox(const QString& address) {
  return ClassifyMailbox(address) != MailboxKind::Malformed;
}

QString SmtpHostName(const QString& server) {
  const QString s = server.trimmed();
  if (s.size() < 3 || !s.startsWith(u'[') || !s.endsWith(u']')) return s;
  QString inner = s.mid(1, s.size() - 2);
  if (inner.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive)) inner.remove(0, 5);
  return inner;
}
