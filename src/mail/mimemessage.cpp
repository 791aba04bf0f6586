#include "mail/mimemessage.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>

namespace {

const QByteArray kBoundary = "mixpart_boundary_vxq_00023";

}  // namespace

QString mimeType(QString& fileExt) {
  fileExt = fileExt.toLower();
  static const std::pair<const char*, const char*> table[] = {
      {"pdf", "application/pdf"}, {"xls", "application/msexcel"}, {"doc", "application/msword"},
      {"rtf", "application/rtf"}, {"zip", "application/zip"},     {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},     {"gif", "image/gif"},           {"bmp", "image/x-xbitmap"},
      {"mail", "message/RFC822"}, {"txt", "text/plain"},          {"htm", "text/html"},
      {"html", "text/html"},      {"mpg", "video/mpeg"},          {"mpeg", "video/mpeg"},
      {"mov", "video/quicktime"}, {"wmv", "video/x-msvideo"},     {"avi", "video/avi"},
      {"mid", "audio/basic"},     {"wav", "audio/wav"},
  };
  for (const auto& [ext, type] : table)
    if (fileExt == QLatin1String(ext)) return QString::fromLatin1(type);
  return QStringLiteral("application/unknown");
}

bool IsUSAdaylighttime(const QDateTime& when) {
  const QDate d = when.date();
  const int month = d.month(), day = d.day(), hour = when.time().hour();
  if (month >= 4 && month <= 10) return true;
  if (month == 12 || month <= 2) return false;
  const int w = QDate(d.year(), month, 1).dayOfWeek() % 7 + 1;  // Sunday = 1
  if (month == 3) {
    const int secondSunday = w == 1 ? 8 : 16 - w;
    if (day != secondSunday) return day > secondSunday;
    return hour >= 2;
  }
  const int firstSunday = w == 1 ? 1 : 9 - w;
  if (day != firstSunday) return day < firstSunday;
  return hour < 2;
}

QString MailDateLine(const QDateTime& when) {
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = when.date();
  const int offsetMinutes = when.offsetFromUtc() / 60;
  const int a = std::abs(offsetMinutes);
  return QStringLiteral("DATE: %1, %2 %3 %4 %5 %6%7%8")
      .arg(QLatin1String(days[d.dayOfWeek() - 1]))
      .arg(d.day())
      .arg(QLatin1String(months[d.month() - 1]))
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(when.time().toString(QStringLiteral("HH:mm:ss")))
      .arg(offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+"))
      .arg(a / 60, 2, 10, QLatin1Char('0'))
      .arg(a % 60, 2, 10, QLatin1Char('0'));
}

QString MailMessageId(const QDateTime& when, int mailFileIndex, const QString& localAddress) {
  // An IPv6 address is no dot-atom; it stands as a domain literal.
  const QString domain = localAddress.isEmpty()        ? QStringLiteral("localhost")
                         : localAddress.contains(u':') ? u'[' + localAddress + u']'
                                                       : localAddress;
  const quint64 unique = QRandomGenerator::system()->generate64();
  return QStringLiteral("Message-id: <GRV.") + when.toString(QStringLiteral("yyyyMMddHHmm")) +
         QStringLiteral("%1").arg(mailFileIndex, 4, 10, QLatin1Char('0')) + u'.' +
         QStringLiteral("%1").arg(unique, 16, 16, QLatin1Char('0')) + u'@' + domain + u'>';
}

namespace {

bool printableAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 32 || c.unicode() > 126) return false;
  return true;
}

// Text a reader would decode as an encoded word ("=?" ... "?=") instead of
// showing it as typed.
bool readsAsEncodedWord(const QString& s) {
  const qsizetype open = s.indexOf(QLatin1String("=?"));
  return open >= 0 && s.indexOf(QLatin1String("?="), open + 2) >= 0;
}

}  // namespace

namespace {

constexpr int kHeaderLineLength = 78;
// An encoded word is at most 75 characters; its frame "=?UTF-8?B?" "?=" takes 12.
constexpr int kEncodedWordLength = 75;
constexpr int kEncodedWordFrame = 12;

// The longest line of header text whose first line starts at `column`.
int longestLine(const QByteArray& text, int column) {
  int longest = 0;
  qsizetype from = 0;
  for (int extra = column;; extra = 0) {
    const qsizetype end = text.indexOf("\r\n", from);
    longest = std::max(longest, int((end < 0 ? text.size() : end) - from) + extra);
    if (end < 0) return longest;
    from = end + 2;
  }
}

// One physical line folded before blanks, so that no line passes 78
// characters where a blank allows a break. A break goes before the last
// blank of a run, so no line is blanks only.
QByteArray foldLine(const QByteArray& line, int column) {
  QByteArray out;
  int length = column;
  qsizetype start = 0;
  auto put = [&](qsizetype end) {
    const qsizetype size = end - start;
    if (start > 0 && length + size > kHeaderLineLength) {
      out += "\r\n";
      length = 0;
    }
    out += line.mid(start, size);
    length += int(size);
    start = end;
  };
  for (qsizetype i = 1; i + 1 < line.size(); ++i)
    if (line[i] == ' ' && line[i + 1] != ' ') put(i);
  put(line.size());
  return out;
}

// Header text folded (RFC 5322 2.2.3) where a line would pass 78 characters;
// text that fits stays as it is.
QByteArray foldAtBlanks(const QByteArray& text, int column) {
  if (longestLine(text, column) <= kHeaderLineLength) return text;
  QByteArray out;
  qsizetype from = 0;
  for (int c = column;; c = 0) {
    const qsizetype end = text.indexOf("\r\n", from);
    out += foldLine(text.mid(from, (end < 0 ? text.size() : end) - from), c);
    if (end < 0) return out;
    out += "\r\n";
    from = end + 2;
  }
}

// RFC 2047 encoded words (UTF-8, base64), one a line: the first fills what
// is left of its line after `column`, none is longer than 75 characters, and
// a character is never split between two words.
QByteArray encodedWords(const QString& text, int column) {
  auto budget = [](int room) {
    const int chars = std::min(room, kEncodedWordLength) - kEncodedWordFrame;
    return std::max(4, chars / 4 * 3);  // whole groups of three bytes; room for any character
  };
  int limit = budget(kHeaderLineLength - column);
  QByteArray out, chunk;
  auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
    limit = budget(kHeaderLineLength - 1);
  };
  const QList<uint> codes = text.toUcs4();
  for (uint c : codes) {
    const QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1).toUtf8();
    if (chunk.size() + bytes.size() > limit) flush();
    chunk += bytes;
  }
  flush();
  return out;
}

}  // namespace

QByteArray encodeHeaderText(const QString& text, int column) {
  if (printableAscii(text) && !readsAsEncodedWord(text)) {
    QByteArray plain = foldAtBlanks(text.toLatin1(), column);
    if (longestLine(plain, column) <= kHeaderLineLength) return plain;
    // A word too long for any line: encoded words fold anywhere.
  }
  return encodedWords(text, column);
}

bool SplitFromText(const QString& fromText, QString& name, QString& address, QString* problem) {
  const QString text = fromText.trimmed();
  auto refuse = [problem](const QString& why) {
    if (problem) *problem = why;
    return false;
  };
  if (!text.endsWith(u'>')) return refuse(QStringLiteral("no address in angle brackets"));
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'\\')
        ++i;
      else if (c == u'"')
        quoted = false;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'<') {
      name = text.left(i).trimmed();
      address = text.mid(i + 1, text.size() - i - 2);
      return true;
    } else if (QStringLiteral(">,;:@()[]\\").contains(c)) {
      return refuse(QStringLiteral("a \"") + c + QStringLiteral("\" in the name before the address"));
    }
  }
  return refuse(QStringLiteral("a \">\" without its \"<\""));
}

QByteArray encodeFromText(const QString& fromText, int column) {
  // Addresses are never encoded words: a long one stays whole, and one
  // beyond ASCII is UTF-8 (only internationalized mail carries it).
  auto address = [](const QString& text) { return text.toUtf8(); };
  QString name, inside;
  QByteArray mailbox;
  if (SplitFromText(fromText, name, inside)) {
    mailbox = '<' + address(inside) + '>';
  } else {
    const qsizetype lt = fromText.indexOf(u'<');
    const qsizetype gt = lt < 0 ? -1 : fromText.indexOf(u'>', lt);
    if (lt < 0 || gt < lt) return foldAtBlanks(address(fromText), column);
    name = fromText.left(lt).trimmed();
    mailbox = address(fromText.mid(lt, gt - lt + 1)) + address(fromText.mid(gt + 1));
  }
  if (name.isEmpty()) return foldAtBlanks(mailbox, column);
  QByteArray shown;
  if (!printableAscii(name) || readsAsEncodedWord(name)) {
    shown = encodedWords(name, column);
  } else {
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool needsQuotes = false;
    for (QChar c : name) needsQuotes = needsQuotes || specials.contains(c);
    const bool quoted = name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"');
    if (!needsQuotes || quoted) {
      shown = name.toLatin1();
    } else {
      shown = "\"";
      for (QChar c : name) {
        if (c == u'"' || c == u'\\') shown += '\\';
        shown += char(c.unicode());
      }
      shown += '"';
    }
  }
  return foldAtBlanks(shown + ' ' + mailbox, column);
}

QByteArray quotedPrintable(const QByteArray& text) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(text.size() + text.size() / 8);
  qsizetype pos = 0;
  while (pos <= text.size()) {
    qsizetype end = text.indexOf("\r\n", pos);
    const bool last = end < 0;
    if (last) end = text.size();
    int column = 0;
    for (qsizetype i = pos; i < end; ++i) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      const bool atLineEnd = i + 1 == end;
      char token[3];
      int length = 1;
      if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !atLineEnd)) {
        token[0] = char(b);
      } else {
        token[0] = '=';
        token[1] = hex[b >> 4];
        token[2] = hex[b & 15];
        length = 3;
      }
      // Room for the soft break's "=" unless this is the line's last token.
      if (column + length > (atLineEnd ? 76 : 75)) {
        out += "=\r\n";
        column = 0;
      }
      out.append(token, length);
      column += length;
    }
    if (last) break;
    out += "\r\n";
    pos = end + 2;
  }
  return out;
}

QByteArray mimeNameParameter(const char* key, const QString& name) {
  constexpr int kIndent = 4;
  const bool plain = printableAscii(name) && !name.contains(u'"') && !name.contains(u'\\');
  const QByteArray value = plain ? name.toLatin1() : name.toUtf8().toPercentEncoding();
  const QByteArray whole =
      plain ? QByteArray(key) + "=\"" + value + '"' : QByteArray(key) + "*=UTF-8''" + value;
  if (kIndent + whole.size() <= kHeaderLineLength) return whole;
  QByteArray out;
  qsizetype pos = 0;
  for (int n = 0; pos < value.size(); ++n) {
    const QByteArray head = QByteArray(key) + '*' + QByteArray::number(n) +
                            (plain    ? "=\""
                             : n == 0 ? "*=UTF-8''"
                                      : "*=");
    // Room for the closing quote and the ";" that ends every line but the last.
    const qsizetype room = kHeaderLineLength - kIndent - head.size() - (plain ? 1 : 0) - 1;
    qsizetype take = std::min(room, value.size() - pos);
    // A %XX triplet stays whole.
    if (!plain && take < value.size() - pos) {
      if (value[pos + take - 1] == '%')
        take -= 1;
      else if (take >= 2 && value[pos + take - 2] == '%')
        take -= 2;
    }
    if (n > 0) out += ";\r\n" + QByteArray(kIndent, ' ');
    out += head + value.mid(pos, take) + (plain ? "\"" : "");
    pos += take;
  }
  return out;
}

QString AttachmentCharset(const QString& base64File) {
  QFile f(base64File);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  bool ascii = true;
  QByteArray pending;  // the start of a sequence that the next piece ends
  for (;;) {
    // Whole groups of four, so every piece decodes on its own.
    const QByteArray piece = f.read(kBase64LineLength);
    if (f.error() != QFileDevice::NoError) return QString();
    const bool last = piece.size() < kBase64LineLength;
    QByteArray bytes = pending + QByteArray::fromBase64(piece);
    pending.clear();
    for (char c : bytes) ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
    if (!last) {
      // Hold back a sequence cut at the piece's end.
      qsizetype lead = bytes.size();
      for (int back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const unsigned char b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > back) lead = bytes.size() - back;
        break;
      }
      pending = bytes.mid(lead);
      bytes.truncate(lead);
    }
    if (!QByteArrayView(bytes).isValidUtf8()) return QStringLiteral("iso-8859-1");
    if (last) break;
  }
  if (!pending.isEmpty()) return QStringLiteral("iso-8859-1");
  return ascii ? QString() : QStringLiteral("utf-8");
}

QByteArray MessageHead(const MessageParts& m) {
  // The mail file holds one byte per character; on the wire the text is
  // UTF-8, quoted-printable, so no line passes 998 octets.
  const QByteArray singleType = "Content-Type: " + m.contentType.toLatin1() +
                                "; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n";
  QByteArray head;
  auto line = [&](const QByteArray& l) { head += l + "\r\n"; };
  line(MailDateLine(m.date).toLatin1());
  line(MailMessageId(m.date, m.mailFileIndex, m.localAddress).toLatin1());
  line("FROM: " + encodeFromText(m.from, 6));
  // One mailbox (checked before the run): never broken or encoded. One
  // beyond ASCII goes out only as internationalized mail, header in UTF-8.
  line("TO: " + m.to.toUtf8());
  line("SUBJECT: " + encodeHeaderText(m.subject, 9));
  line("MIME-Version: 1.0");
  if (m.multipart) {
    line("Content-Type: multipart/mixed;");
    line(QByteArray(14, ' ') + "boundary=\"" + kBoundary + '"');
    line({});
    line("--" + kBoundary);
  }
  head += singleType;
  line({});
  return head + quotedPrintable(m.body.toUtf8());
}

QByteArray AttachmentHead(const QString& type, const QString& charset, const QString& name) {
  QByteArray part = "--" + kBoundary + "\r\n";
  part += "Content-Type: " + type.toLatin1();
  if (!charset.isEmpty()) part += "; charset=\"" + charset.toLatin1() + '"';
  part += ";\r\n";
  part += "    " + mimeNameParameter("name", name) + "\r\n";
  part += "Content-Transfer-Encoding: base64\r\n";
  part += "Content-Disposition: attachment;\r\n";
  part += "    " + mimeNameParameter("filename", name) + "\r\n";
  part += "\r\n";
  return part;
}

QByteArray PartEnd(bool last) {
  return last ? "\r\n--" + kBoundary + "--\r\n" : QByteArray("\r\n\r\n");
}
