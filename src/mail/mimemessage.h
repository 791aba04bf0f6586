#pragma once
// The building of a result mail as it goes on the wire: its header fields
// (dates, ids, encoded words, folding), the quoted-printable body, the
// multipart frame and each attachment's part header (RFC 2231 names,
// charsets, content types). Nothing here speaks SMTP; the sender adds the
// transparency dots and streams the attachments' base64 text.

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Attachments go out in lines of this many base64 characters.
inline constexpr int kBase64LineLength = 996;

// Content type of an extension; lower-cases the extension in place.
QString mimeType(QString& fileExt);
// United States daylight-saving time at that local date and time.
bool IsUSAdaylighttime(const QDateTime& when);

// The message's DATE and Message-id lines, from one reading of the clock.
// The date is RFC 5322: English names whatever the locale, and the offset
// from UTC that the local zone has at that moment. The id carries a random
// part, so no two messages share it.
QString MailDateLine(const QDateTime& when);
QString MailMessageId(const QDateTime& when, int mailFileIndex, const QString& localAddress);

// Header text as it goes on the wire, its first line starting at `column`
// (the field name and ": "): printable ASCII as it is, folded before blanks
// where a line would pass 78 characters; other text, and a word too long for
// any line, as RFC 2047 encoded words (UTF-8, base64) of at most 75
// characters, one a line.
QByteArray encodeHeaderText(const QString& text, int column = 0);
// A From text ("Name <address>" or a bare address) with its display name
// quoted or encoded where RFC 5322 needs it, folded as above; the address
// itself is never encoded or broken.
QByteArray encodeFromText(const QString& fromText, int column = 0);
// A From text ending in ">": the display name before the "<" that opens the
// address (quote-aware, so a quoted name may hold brackets) and the address
// between the brackets. False, with `problem` saying why, when the name
// holds a character outside quotes that would start another address or
// bracket, or no "<" opens the address.
bool SplitFromText(const QString& fromText, QString& name, QString& address, QString* problem = nullptr);
// Quoted-printable form of text whose line breaks are CR LF: hard breaks
// stay, longer lines get soft breaks so that no line passes 76 characters.
QByteArray quotedPrintable(const QByteArray& text);
// A file name as the MIME parameter `key` on a line indented by four blanks:
// quoted when it is plain ASCII, else in the RFC 2231 form, and continued
// over several lines (RFC 2231 section 3) when it would pass 78 characters.
QByteArray mimeNameParameter(const char* key, const QString& name);

// The charset a text attachment declares, from its base64 copy: "" for pure
// ASCII (or an unreadable file), "utf-8" for valid UTF-8 with other bytes,
// "iso-8859-1" for anything else. The copy is read a piece at a time.
QString AttachmentCharset(const QString& base64File);

// What one message is made of, apart from its attachments' data.
struct MessageParts {
  QDateTime date;  // read once: the DATE and the Message-id lines
  int mailFileIndex = 0;
  QString localAddress;
  QString from, to, subject;
  QString contentType;     // of the body
  QString body;            // one byte a character, lines ended by CR LF
  bool multipart = false;  // attachments follow
};
// The header, then the body (UTF-8, quoted-printable); with attachments the
// multipart frame and the body's own part header come between. Lines end
// with CR LF; SMTP transparency is the sender's.
QByteArray MessageHead(const MessageParts& m);
// An attachment's part: its boundary line and header, up to and with the
// empty line before its base64 text.
QByteArray AttachmentHead(const QString& type, const QString& charset, const QString& name);
// What follows a part: two empty lines before the next one, or after the
// last an empty line and the closing boundary line.
QByteArray PartEnd(bool last);
