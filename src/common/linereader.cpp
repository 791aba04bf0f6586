#include "common/linereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/avx2.h"
#include "common/tempfiles.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 kBlock = LineReader::kBlockBytes;

// One block handed on from each reader to the next one on the thread: a
// fresh block allocation per file would also make the allocator sweep up
// every small block freed since the last one.
thread_local QByteArray t_spareBlock;

#ifdef VT_AVX2_KERNELS
// 32 bytes a step where the processor has AVX2 (asked once); the rest of
// the line goes on below.
__attribute__((target("avx2"))) const char* findLineEndAvx2(const char*& p, const char* end) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  for (; end - p >= 32; p += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const unsigned m =
        unsigned(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(a, lf))));
    if (m) return p + __builtin_ctz(m);
  }
  return nullptr;
}
#endif

// The first CR or LF in [p, end), or null: one pass over the line.
const char* findLineEnd(const char* p, const char* end) {
#ifdef VT_AVX2_KERNELS
  if (kHasAvx2) {
    if (const char* found = findLineEndAvx2(p, end)) return found;
  }
#endif
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 32; p += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const unsigned ma =
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf))));
    const unsigned mb =
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf))));
    if (ma | mb) return p + __builtin_ctz(ma | (mb << 16));
  }
  for (; end - p >= 16; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned m =
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf))));
    if (m) return p + __builtin_ctz(m);
  }
#endif
  for (; p < end; ++p)
    if (*p == '\r' || *p == '\n') return p;
  return nullptr;
}

}  // namespace

LineReader::~LineReader() {
  close();
  if (m_buf.size() == kBlock && t_spareBlock.size() != kBlock) t_spareBlock.swap(m_buf);
}

bool LineReader::open(const QString& path) {
  close();
  m_path = path;
  m_blockAt = 0;
  m_eof = m_error = m_overlong = m_bareLf = m_plain = false;
  m_digest = ContentDigest();
  m_digested = 0;
  // One descriptor and one fstat: through QFile the first read would ask
  // again whether the file is sequential, and a short read would be retried.
  // Only a plain file is read: a pipe or a device could hold the read forever.
  const int fd = openPlainFile(path);
  if (fd < 0) return false;
  m_fd = fd;
  m_plain = true;
  return true;
}

void LineReader::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_pos = m_fill = 0;
}

bool LineReader::rewind() {
  if (m_fd < 0) return false;
  m_eof = m_error = m_overlong = m_bareLf = false;
  if (m_blockAt == 0 && m_fill > 0) {
    // The first block is still held: no read is needed.
    m_pos = 0;
    return true;
  }
  m_pos = m_fill = m_blockAt = 0;
  return ::lseek(m_fd, 0, SEEK_SET) == 0;
}

bool LineReader::fill() {
  if (m_buf.size() != kBlock) {
    if (t_spareBlock.size() == kBlock)
      m_buf.swap(t_spareBlock);
    else
      m_buf.resize(kBlock);
  }
  m_blockAt += m_fill;
  m_pos = m_fill = 0;
  if (m_fd < 0) return false;
  // A short read is taken as it is: the next one tells whether the file ends.
  ssize_t got;
  do got = ::read(m_fd, m_buf.data(), size_t(kBlock));
  while (got < 0 && errno == EINTR);
  if (got <= 0) {
    if (got < 0) m_error = true;
    return false;
  }
  m_fill = got;
  if (m_keepDigest && m_blockAt <= m_digested && m_blockAt + got > m_digested) {
    const qint64 known = m_digested - m_blockAt;
    m_digest.add(m_buf.constData() + known, got - known);
    m_digested = m_blockAt + got;
  }
  return true;
}

bool LineReader::digestToEnd(ContentDigest& digest) {
  if (!m_keepDigest || m_fd < 0 || m_error) return false;
  while (fill()) {
  }
  if (m_error || m_blockAt != m_digested) return false;
  digest = m_digest;
  return true;
}

bool LineReader::readLine(QString& line) {
  QByteArrayView bytes;
  const bool ok = readLineView(bytes);
  line = bytes.isEmpty() ? QString::fromLatin1("", 0) : QString::fromLatin1(bytes.data(), bytes.size());
  return ok;
}

bool LineReader::readLineView(QByteArrayView& line) {
  m_overlong = m_bareLf = false;
  // Nearly every line lies whole in the block with its line end: it is
  // handed out where it lies. A closed reader holds no bytes (close()).
  const char* const buf = m_buf.constData();
  const char* const start = buf + m_pos;
  const char* const stop = buf + m_fill;
  // (A CR that ends the block waits for the next one: an LF may follow.)
  if (const char* const end = findLineEnd(start, stop); end && (*end == '\n' || end + 1 < stop)) {
    const qint64 run = end - start;
    if (run > m_max) m_overlong = true;
    line = QByteArrayView(start, std::min(run, m_max));
    const char* next = end + 1;
    if (*end == '\n')
      m_bareLf = true;
    else if (*next == '\n')
      ++next;
    m_pos = next - buf;
    return true;
  }
  return readLineSlow(line);
}

qint64 LineReader::skipEmptyLines(qint64 most) {
  // Whole CR LF pairs in the block only; anything else is left to readLineView.
  const char* const buf = m_buf.constData();
  const char* p = buf + m_pos;
  const char* const stop = buf + std::min(m_fill, m_pos + 2 * std::max<qint64>(most, 0));
#ifdef __SSE2__
  const __m128i pairs = _mm_set1_epi16(0x0A0D);  // "\r\n" in memory order
  while (stop - p >= 16 && _mm_movemask_epi8(_mm_cmpeq_epi8(
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pairs)) == 0xFFFF)
    p += 16;
#endif
  while (stop - p >= 2 && p[0] == '\r' && p[1] == '\n') p += 2;
  const qint64 count = (p - (buf + m_pos)) / 2;
  if (count > 0) {
    m_pos = p - buf;
    m_overlong = m_bareLf = false;
  }
  return count;
}

bool LineReader::readLineSlow(QByteArrayView& line) {
  line = QByteArrayView();
  if (m_eof || m_error || m_fd < 0) return false;
  // A line that runs past the block's end is gathered in m_line.
  bool gathered = false;
  for (;;) {
    if (m_pos >= m_fill && !fill()) {
      m_eof = true;
      if (!gathered) return false;
      line = m_line;
      return true;
    }
    const char* start = m_buf.constData() + m_pos;
    const char* stop = m_buf.constData() + m_fill;
    const char* end = findLineEnd(start, stop);
    const qint64 run = (end ? end : stop) - start;
    if (!end || gathered) {
      if (!gathered) m_line.resize(0);
      gathered = true;
      const qint64 room = m_max - m_line.size();
      if (run > room) m_overlong = true;
      if (std::min(run, room) > 0) m_line.append(start, std::min(run, room));
    } else {
      if (run > m_max) m_overlong = true;
      line = QByteArrayView(start, std::min(run, m_max));
    }
    m_pos += run;
    if (!end) continue;
    ++m_pos;
    if (*end == '\n') {
      m_bareLf = true;
    } else if (m_pos < m_fill) {
      if (m_buf.constData()[m_pos] == '\n') ++m_pos;
    } else {
      // A CR ends the block: the next one tells whether an LF follows, and
      // reading it would overwrite the line.
      if (!gathered) {
        m_line.resize(0);
        m_line.append(line.data(), line.size());
        gathered = true;
      }
      if (!fill())
        m_eof = true;
      else if (m_buf.constData()[0] == '\n')
        m_pos = 1;
    }
    if (gathered) line = m_line;
    return true;
  }
}
