// Mail addresses as a class list gives them: the input read as UTF-8 where
// it is, else one byte a character, then judged as one mailbox, shown, and
// read back as a mail file's address line.

#include <cstdlib>

#include "fuzzsupport.h"
#include "mail/mailaddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString address = MailFileAddressLine(bytes);
  QString why;
  const MailboxKind kind = ClassifyMailbox(address, &why);
  // A refusal always says why; an accepted address never does.
  if ((kind == MailboxKind::Malformed) == why.isEmpty()) std::abort();
  // What is shown never holds a control character.
  for (QChar c : VisibleAddress(address) + why)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) std::abort();
  // The address line written in UTF-8 reads back the same.
  if (MailFileAddressLine(address.toUtf8()) != address && !address.contains(QChar::ReplacementCharacter))
    std::abort();
  return 0;
}
