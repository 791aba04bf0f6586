#pragma once
// The shared address table (fixtures/addresses.tsv): each address with its
// verdict by the grammar, the reason, and for the addresses mixed into the
// Postfix class what the mail run must say of them.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

struct AddressCase {
  QString address;
  bool valid = false;
  QString reason;
  // Empty, or for the Postfix class: the start of the server's reply at
  // RCPT TO ("501", "554"), or "left out" where the program refuses it.
  QString inClass;
};

// The table's escapes: \xHH, \uHHHH and \\.
inline QString unescapedAddress(const QString& field) {
  QString out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] != u'\\' || i + 1 >= field.size()) {
      out += field[i];
    } else if (field[i + 1] == u'\\') {
      out += u'\\';
      ++i;
    } else {
      const int digits = field[i + 1] == u'x' ? 2 : 4;
      out += QChar(char16_t(field.mid(i + 2, digits).toUInt(nullptr, 16)));
      i += 1 + digits;
    }
  }
  return out;
}

inline std::vector<AddressCase> addressTable(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  std::vector<AddressCase> cases;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList fields = line.split(u'\t');
    EXPECT_TRUE(fields.size() == 3 || fields.size() == 4) << line.toStdString();
    if (fields.size() != 3 && fields.size() != 4) continue;
    EXPECT_TRUE(fields[1] == "valid" || fields[1] == "invalid") << line.toStdString();
    cases.push_back({unescapedAddress(fields[0]), fields[1] == "valid", fields[2], fields.value(3)});
  }
  return cases;
}
