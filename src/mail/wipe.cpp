#include "mail/wipe.h"

#include <cstring>

namespace {

template <typename Pointer>
void wipeBuffer(Pointer& d) {
  // Static data has no header and is never a secret typed by the user; a
  // shared buffer is overwritten in place, for every text sharing it, since
  // a detached copy would leave the original behind.
  if (!d.d_ptr()) return;
  auto* begin = d.data() - d.freeSpaceAtBegin();
  const qsizetype count = d.freeSpaceAtBegin() + d.size + d.freeSpaceAtEnd();
  explicit_bzero(begin, size_t(count) * sizeof(*begin));
}

}  // namespace

void WipeSecret(QString& text) {
  wipeBuffer(text.data_ptr());
  text = QString();
}

void WipeSecret(QByteArray& bytes) {
  wipeBuffer(bytes.data_ptr());
  bytes = QByteArray();
}
