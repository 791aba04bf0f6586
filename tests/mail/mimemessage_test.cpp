/*
 * Tests the MIME message builders by calling them directly with fixed inputs and comparing exact
 * bytes or checking properties of the output. Covered are the US daylight-time rule, the Date and
 * Message-id lines, the encoding and folding of header and From text, quoted-printable bodies, and
 * charset detection for base64-stored text attachments. Also covered are whole message heads for
 * single-part and multipart mail, attachment part heads and their file-name parameters. Two pieces
 * of state are shared: the default QLocale, which one test changes and then resets, and files in a
 * temporary directory.
 */
#include "mail/mimemessage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
// gtest calls these overloads to print failing QString and QByteArray values as quoted text.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"' << b.toStdString() << '"';
}

namespace {

// An ASSERT failure here only returns from this helper, so the calling test goes on and then fails
// at its own check.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// The cases sit one minute either side of 2:00 local time on each 2010 transition day, and on the
// days before and after. 2015-11-01 is a month whose first Sunday is the 1st.
TEST(MimeMessage, UnitedStatesDaylightTime) {
  const struct {
    int y, mo, d, h, mi;
    bool dst;
  } cases[] = {
      {2010, 3, 14, 1, 59, false}, {2010, 3, 14, 2, 0, true},  {2010, 3, 13, 23, 0, false},
      {2010, 3, 15, 0, 0, true},   {2010, 11, 7, 1, 59, true}, {2010, 11, 7, 2, 0, false},
      {2010, 11, 6, 12, 0, true},  {2010, 11, 8, 0, 0, false}, {2010, 7, 1, 12, 0, true},
      {2010, 1, 20, 12, 0, false}, {2009, 3, 8, 2, 0, true},   {2015, 11, 1, 1, 0, true},  // Sunday the 1st
      {2015, 11, 1, 2, 0, false},  {2015, 3, 8, 3, 0, true},   {2010, 12, 31, 0, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUSAdaylighttime(QDateTime(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi))), c.dst)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
}

// Setting the locale to French checks that day and month names stay English.
TEST(MimeMessage, DateAndMessageIdLines) {
  // English names whatever the locale, and the zone's real offset.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  // Each offset prints as ±HHMM, so +5:30 gives "+0530" and −9:30 gives "−0930".
  const struct {
    QDateTime when;
    const char* line;
  } cases[] = {
      {QDateTime(QDate(2010, 10, 5), QTime(14, 3, 9), QTimeZone(-4 * 3600)),
       "DATE: Tue, 5 Oct 2010 14:03:09 -0400"},
      {QDateTime(QDate(2026, 12, 16), QTime(8, 0, 0), QTimeZone::utc()),
       "DATE: Wed, 16 Dec 2026 08:00:00 +0000"},
      {QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59), QTimeZone(5 * 3600 + 1800)),
       "DATE: Tue, 5 Mar 2024 23:59:59 +0530"},
      {QDateTime(QDate(2024, 7, 1), QTime(0, 0, 0), QTimeZone(-9 * 3600 - 1800)),
       "DATE: Mon, 1 Jul 2024 00:00:00 -0930"},
  };
  for (const auto& c : cases) EXPECT_EQ(MailDateLine(c.when), c.line);
  // Resets the locale so the tests after this one format with the C locale.
  QLocale::setDefault(QLocale::c());

  const QDateTime when(QDate(2010, 10, 5), QTime(14, 3, 9));
  const QString a = MailMessageId(when, 12, "10.1.2.3"), b = MailMessageId(when, 12, "10.1.2.3");
  // The id holds the 14 digits of yyyyMMddhhmmss, then the file index as two digits, so 12 gives
  // "12" and 7 gives "07". After that come 16 hex digits and the host.
  EXPECT_TRUE(QRegularExpression("^Message-id: <GRV\\.2010100514030012\\.[0-9a-f]{16}@10\\.1\\.2\\.3>$")
                  .match(a)
                  .hasMatch())
      << a.toStdString();
  // Two calls with identical inputs must differ, so the hex part is not derived from the inputs
  // alone.
  EXPECT_NE(a, b);  // two messages in one minute never share an id
  // An IPv6 host goes inside square brackets.
  EXPECT_TRUE(MailMessageId(when, 0, "::1").endsWith("@[::1]>"));
}

TEST(MimeMessage, HeaderTextOnTheWire) {
  const struct {
    const char* from;
    QByteArray wire;
  } froms[] = {
      {"Prof X <prof@x.org>", "Prof X <prof@x.org>"},
      {"prof@x.org", "prof@x.org"},
      {"j.smith <j.smith@x.org>", "\"j.smith\" <j.smith@x.org>"},
      {"Smith, Jo <jo@x.org>", "\"Smith, Jo\" <jo@x.org>"},
      {"\"Jo\" <jo@x.org>", "\"Jo\" <jo@x.org>"},
      {"J\u00fcrgen <j@x.org>", "=?UTF-8?B?SsO8cmdlbg==?= <j@x.org>"},
      // A name a reader would decode is encoded, so it shows as typed.
      {"=?UTF-8?B?SGk=?= <j@x.org>", "=?UTF-8?B?PT9VVEYtOD9CP1NHaz0/PQ==?= <j@x.org>"},
      // An address is never an encoded word: beyond ASCII it is UTF-8.
      {"J <j\u00fcrgen@x.org>", "J <j\xc3\xbcrgen@x.org>"},
      {"j\u00fcrgen@x.org", "j\xc3\xbcrgen@x.org"},
  };
  // Plain names and bare addresses pass unchanged. Names holding '.' or ',' get quoted, and
  // non-ASCII names become a UTF-8 B encoded word.
  for (const auto& f : froms) EXPECT_EQ(encodeFromText(QString::fromUtf8(f.from)), f.wire) << f.from;
  EXPECT_EQ(encodeHeaderText("Midterm 2"), "Midterm 2");
  EXPECT_EQ(encodeHeaderText(QString::fromUtf8("Caf\u00e9 \u20ac")), "=?UTF-8?B?Q2Fmw6kg4oKs?=");
  EXPECT_EQ(encodeHeaderText("Marks =?UTF-8?B?SGk=?="), "=?UTF-8?B?TWFya3MgPT9VVEYtOD9CP1NHaz0/PQ==?=");
  // "=?" that does not form an encoded word stays as typed.
  EXPECT_EQ(encodeHeaderText("a =? b"), "a =? b");
  // A long subject becomes several words, none longer than 75, no character split.
  const QString long_ = QString::fromUtf8("\u00e9\u20ac").repeated(40);
  // 80 characters of é€ need 200 UTF-8 bytes, too many for one 75-character word, so the text must
  // be spread over several words.
  const QByteArray folded = encodeHeaderText(long_);
  QString back;
  for (const QByteArray& w : folded.split('\n')) {
    const QByteArray word = w.trimmed();
    EXPECT_LE(word.size(), 75);
    ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
    // The payload lies between the 10-character prefix and the 2-character "?=". Each word is
    // decoded on its own, so a character split across two words would not decode back.
    back += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
  }
  EXPECT_EQ(back, long_);
}

TEST(MimeMessage, QuotedPrintableKeepsLinesShort) {
  EXPECT_EQ(quotedPrintable("<html>\r\n.\r\nend\r\n"), "<html>\r\n.\r\nend\r\n");
  // '=' becomes =3D, and a space or tab before CRLF becomes =20 or =09.
  EXPECT_EQ(quotedPrintable("a=b \r\ntab\t\r\n\r\n"), "a=3Db=20\r\ntab=09\r\n\r\n");
  EXPECT_EQ(quotedPrintable("caf\xc3\xa9"), "caf=C3=A9");
  // A 1,314-character answer row: soft breaks, no line over 76, same text back.
  QByteArray row;
  // Every seventh byte is '=', which grows to three characters, so soft breaks must also fall
  // close to escapes without cutting one.
  for (int i = 0; i < 1314; ++i) row += i % 7 == 0 ? '=' : char('A' + i % 26);
  const QByteArray qp = quotedPrintable(row + "\r\nnext\r\n");
  // Splitting at '\n' leaves the CR on each line, so the limit is 77.
  for (const QByteArray& l : qp.split('\n')) EXPECT_LE(l.size(), 77);  // 76 and the CR
  QByteArray decoded = qp;
  // Soft breaks are removed first. After that, =3D is the only escape this input can contain.
  decoded.replace("=\r\n", "");
  decoded.replace("=3D", "=");
  EXPECT_EQ(decoded, row + "\r\nnext\r\n");
}

// Each case is written base64-encoded to a ".tmp64" file, which AttachmentCharset reads. An empty
// result means ASCII or empty content.
TEST(MimeMessage, TextAttachmentCharsets) {
  QTemporaryDir dir;
  const struct {
    QByteArray bytes;
    const char* charset;
  } cases[] = {
      {"plain ASCII\r\n", ""},
      {"", ""},
      {"Pr\xc3\xbc"
       "fung \xe2\x82\xac",
       "utf-8"},
      {"Pr\xfc"
       "fung",
       "iso-8859-1"},
      {"\xc3", "iso-8859-1"},          // a sequence cut short at the end
      {"\xed\xa0\x80", "iso-8859-1"},  // a surrogate is no UTF-8
      {QByteArray(746, 'a') + "\xe2\x82\xac" + QByteArray(800, 'b'), "utf-8"},  // a character across pieces
      {QByteArray(746, 'a') + "\xe2\x82" + QByteArray(800, 'b'), "iso-8859-1"},
  };
  // The counter gives each case its own file name.
  int n = 0;
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::number(n++) + ".txt.tmp64");
    writeFile(path, c.bytes.toBase64());
    EXPECT_EQ(AttachmentCharset(path), QString(c.charset)) << c.bytes.left(20).toHex().toStdString();
  }
  // A missing file gives a null string.
  EXPECT_EQ(AttachmentCharset(dir.filePath("missing.tmp64")), QString());
}

TEST(MimeMessage, LongHeaderFieldsAreFolded) {
  // Lines of a header field whose first line begins after `column` characters.
  auto lines = [](const QByteArray& field, int column) {
    // The CR is dropped, and the field name's width is added to the first line, so every count is
    // a full line length to compare with 78.
    QList<int> lengths;
    for (const QByteArray& l : field.split('\n')) lengths << int(l.size()) - (l.endsWith('\r') ? 1 : 0);
    lengths[0] += column;
    return lengths;
  };
  // Only CRLF is removed, keeping the blank that opens each continuation line. Equal text
  // therefore means folds were placed only before existing blanks.
  auto unfold = [](QByteArray field) { return field.replace("\r\n", ""); };
  // A title of 3,200 characters in words: folded before blanks, the same text back.
  QString title;
  // ASCII words are built until the title reaches 3200 characters, then truncated, so toLatin1 can
  // compare bytes.
  for (int i = 0; title.size() < 3200; ++i) title += QString("Midterm%1 ").arg(i % 97);
  title.truncate(3200);
  const QByteArray folded = encodeHeaderText(title, 9);
  for (int n : lines(folded, 9)) EXPECT_LE(n, 78);
  EXPECT_EQ(unfold(folded), title.toLatin1());
  // An empty line would end the header.
  EXPECT_FALSE(folded.contains("\r\n\r\n"));
  // Without a blank to fold at: encoded words, each at most 75 characters.
  const QString solid(3200, 'x');
  const QByteArray words = encodeHeaderText(solid, 9);
  QString back;
  for (int n : lines(words, 9)) EXPECT_LE(n, 78);
  for (const QByteArray& w : words.split('\n')) {
    const QByteArray word = w.trimmed();
    EXPECT_LE(word.size(), 75);
    back += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
  }
  EXPECT_EQ(back, solid);
  // The first encoded word leaves room for the field's name.
  const QString foreign = QString::fromUtf8("Pr\u00fcfung ").repeated(20);
  // The first line must also fit after the 9 characters of "Subject: ".
  for (int n : lines(encodeHeaderText(foreign, 9), 9)) EXPECT_LE(n, 78);
  // A long display name folds; the address stays whole.
  const QByteArray from =
      encodeFromText("Professor " + QString("Longname ").repeated(12) + "<prof@x.org>", 6);
  for (int n : lines(from, 6)) EXPECT_LE(n, 78);
  // Only the display name may fold; the address stays whole at the end.
  EXPECT_TRUE(from.endsWith(" <prof@x.org>")) << from.toStdString();
  // Short fields stay as they were.
  EXPECT_EQ(encodeHeaderText("Midterm 2", 9), "Midterm 2");
  EXPECT_EQ(encodeHeaderText(QString::fromUtf8("Caf\u00e9 \u20ac"), 9), "=?UTF-8?B?Q2Fmw6kg4oKs?=");
  EXPECT_EQ(encodeFromText("Prof X <prof@x.org>", 6), "Prof X <prof@x.org>");
}

TEST(MimeMessage, TheHeadOfASinglePartAndOfAMultipartMail) {
  MessageParts m;
  m.date = QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0), QTimeZone(-5 * 3600));
  m.mailFileIndex = 7;
  m.localAddress = "10.0.0.2";
  m.from = QString::fromUtf8("J\u00fcrgen <j@x.org>");
  m.to = "a1@x.org";
  m.subject = QString::fromUtf8("Pr\u00fcfung");
  m.contentType = "text/html";
  // The Latin-1 byte 0xE9 becomes é, which goes out as the UTF-8 bytes C3 A9, that is "=C3=A9" in
  // quoted-printable.
  m.body = QString::fromLatin1("<html>\r\ncaf\xe9\r\n");
  const QByteArray single = MessageHead(m);
  EXPECT_TRUE(
      single.startsWith("DATE: Tue, 5 Mar 2024 09:30:00 -0500\r\nMessage-id: <GRV.2024030509300007."));
  const QByteArrayList lines = single.split('\n');
  // The twelve pieces are DATE, Message-id, FROM, TO, SUBJECT, three MIME lines, the blank line,
  // two body lines, and the empty piece after the final '\n'.
  ASSERT_EQ(lines.size(), 12);
  EXPECT_TRUE(lines[1].endsWith("@10.0.0.2>\r"));
  EXPECT_EQ(lines.mid(2, 3), QByteArrayList({"FROM: =?UTF-8?B?SsO8cmdlbg==?= <j@x.org>\r", "TO: a1@x.org\r",
                                             "SUBJECT: =?UTF-8?B?UHLDvGZ1bmc=?=\r"}));
  EXPECT_EQ(single.mid(single.indexOf("MIME")),
            "MIME-Version: 1.0\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
            "<html>\r\ncaf=C3=A9\r\n");
  // Multipart moves the text's Content-Type into a first part that opens with the fixed boundary.
  m.multipart = true;
  const QByteArray multi = MessageHead(m);
  EXPECT_EQ(multi.mid(multi.indexOf("\r\nMIME-Version") + 2),
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed;\r\n"
            "              boundary=\"mixpart_boundary_vxq_00023\"\r\n"
            "\r\n"
            "--mixpart_boundary_vxq_00023\r\n"
            "Content-Type: text/html; charset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "<html>\r\ncaf=C3=A9\r\n");
  // A multipart mail ends with the boundary followed by "--".
  EXPECT_EQ(PartEnd(false), "\r\n\r\n");
  EXPECT_EQ(PartEnd(true), "\r\n--mixpart_boundary_vxq_00023--\r\n");
}

TEST(MimeMessage, AttachmentPartsNameTheirFilesWhateverTheName) {
  EXPECT_EQ(AttachmentHead("text/plain", "utf-8", "notes.txt"),
            "--mixpart_boundary_vxq_00023\r\n"
            "Content-Type: text/plain; charset=\"utf-8\";\r\n"
            "    name=\"notes.txt\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment;\r\n"
            "    filename=\"notes.txt\"\r\n"
            "\r\n");
  // A non-ASCII name uses the extended form with percent-encoded UTF-8.
  EXPECT_EQ(mimeNameParameter("name", QString::fromUtf8("r\u00e9sum\u00e9.pdf")),
            "name*=UTF-8''r%C3%A9sum%C3%A9.pdf");
  // Too long for a line: RFC 2231 continuations, no line over 78, no %XX split.
  const QString plain = QString("a").repeated(150) + ".pdf";
  const QByteArray p = mimeNameParameter("filename", plain);
  EXPECT_TRUE(p.startsWith("filename*0=\"aaaa")) << p.toStdString();
  QByteArray joined;
  for (const QByteArray& l : p.split('\n')) {
    EXPECT_LE(4 + l.trimmed().size(), 78);
    const QByteArray v = l.trimmed();
    // Takes the value between =" and the last quote. Joined in order, the values must rebuild the
    // name.
    joined += v.mid(v.indexOf("=\"") + 2, v.lastIndexOf('"') - v.indexOf("=\"") - 2);
  }
  EXPECT_EQ(joined, plain.toLatin1());
  // This name becomes extended continuations: the first carries UTF-8'', and the rest carry only
  // percent codes.
  const QString foreign = QString::fromUtf8("\u00e9t\u00e9_").repeated(12) + ".txt";
  const QByteArray f = mimeNameParameter("name", foreign);
  EXPECT_TRUE(f.startsWith("name*0*=UTF-8''%C3%A9t")) << f.toStdString();
  QByteArray encoded;
  for (const QByteArray& l : f.split('\n')) {
    const QByteArray v = l.trimmed();
    EXPECT_LE(4 + v.size(), 78);
    // Strips the parameter name, the trailing ';' and the charset prefix. Decoding the joined
    // codes correctly proves no %XX was split across lines.
    QByteArray value = v.mid(v.indexOf('=') + 1);
    if (value.endsWith(';')) value.chop(1);
    if (value.startsWith("UTF-8''")) value.remove(0, 7);
    encoded += value;
  }
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(encoded)), foreign);
}

}  // namespace
