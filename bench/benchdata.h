#pragma once
// A class as the reader leaves it, made from a fixed seed: a key line, then
// sheets with abilities spread from 20 to 95 percent, blanks and "?" marks,
// four sections and three exam codes, and a few students who copied another
// one's answers. With `repairs` some sheets also need the loader's repairs
// (blank or damaged student numbers, blank serials) and some lines are
// rejects.

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "exam/sheetrecord.h"

namespace benchdata {

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) std::abort();
  return f.readAll();
}

// The floor of a save: one write of the bytes to a new file beside the
// target, its fsync, the rename over the target and the folder's fsync.
inline void durableWrite(const QString& path, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(path), temp = target + ".floor";
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0 ||
      ::close(fd) != 0 || std::rename(temp.constData(), target.constData()) != 0)
    std::abort();
  const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) std::abort();
  ::close(dir);
}

inline QByteArray datFile(int sheets, int questions, uint32_t seed, bool repairs) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> roll(0, 99), fine(0, 999), letter(0, 4);
  const int length = sheetLength(SheetFormat::Standard);
  QByteArray key;
  for (int q = 0; q < questions; ++q) key += char('A' + letter(rng));
  auto head = [](const QByteArray& number, int section, int code, int serial) {
    return number + '|' + QByteArray::number(section).rightJustified(3, '0') + ':' +
           QByteArray::number(code).rightJustified(3, '0') + "* [" +
           (serial > 0 ? QByteArray::number(serial).rightJustified(4, '0') : QByteArray("    ")) + ']';
  };
  QByteArray out = (head("999999999", 0, 0, 1) + key).leftJustified(length, ' ') + "\r\n";
  std::vector<QByteArray> answers;
  for (int i = 1; i <= sheets; ++i) {
    QByteArray a;
    if (i % 250 == 0 && !answers.empty()) {
      a = answers[size_t(roll(rng)) * answers.size() / 100];  // a copier
    } else {
      const int ability = 200 + roll(rng) * 760 / 100;  // per mille
      for (int q = 0; q < questions; ++q) {
        const int r = fine(rng);
        a += r < ability ? key[q] : r < ability + 15 ? ' ' : r < ability + 18 ? '?' : char('A' + letter(rng));
      }
    }
    answers.push_back(a);
    QByteArray number = QByteArray::number(100000000 + (i * 7919) % 899999999);
    int serial = i;
    if (repairs && i % 97 == 0) number = "         ";
    if (repairs && i % 131 == 0) number[0] = 'X';
    if (repairs && i % 53 == 0) serial = 0;
    out += (head(number, 1 + i % 4, 1 + i % 3, serial) + a).leftJustified(length, ' ') + "\r\n";
    if (repairs && i % 400 == 0) out += "scanner jam, sheet re-fed\r\n";
  }
  return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The reference count of the all-students match: per-answer bit-planes
// (A-E and blank, three words of 64 questions each) made beforehand, and
// every pair's identical answers counted by popcounts.
struct AnswerPlanes {
  static constexpr int kPlanes = 6, kWords = kPlanes * 3;
  int students = 0;
  std::vector<uint64_t> words;
  explicit AnswerPlanes(const std::vector<QByteArray>& answers) : students(int(answers.size())) {
    const char letters[] = "ABCDE ";
    words.resize(answers.size() * kWords);
    for (size_t i = 0; i < answers.size(); ++i)
      for (int q = 0; q < answers[i].size() && q < 192; ++q)
        for (int p = 0; p < kPlanes; ++p)
          if (answers[i][q] == letters[p])
            words[i * kWords + size_t(p * 3 + q / 64)] |= uint64_t(1) << (q % 64);
  }
};

__attribute__((target_clones("popcnt", "default"))) inline int64_t popcountAllPairs(
    const AnswerPlanes& planes) {
  int64_t sum = 0;
  const int n = planes.students, words = AnswerPlanes::kWords;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const uint64_t* a = planes.words.data() + size_t(i) * size_t(words);
      const uint64_t* b = planes.words.data() + size_t(j) * size_t(words);
      int c = 0;
      for (int w = 0; w < words; ++w) c += __builtin_popcountll(a[w] & b[w]);
      sum += c;
    }
  return sum;
}

}  // namespace benchdata
