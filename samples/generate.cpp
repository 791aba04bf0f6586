// Writes two sample classes as the mark reader delivers them: sheet lines
// only (the key among them), CR LF line ends, fixed columns. The same files
// come out on every run.
//
//   vantorim-samples OUTDIR   ->  OUTDIR/standard.dat, OUTDIR/extended.dat

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Raw generator output only: the standard distributions differ between
// library implementations, the engine's sequence does not.
class Dice {
 public:
  explicit Dice(uint32_t seed) : m_gen(seed) {}
  uint32_t below(uint32_t n) { return raw() % n; }
  double unit() { return raw() / 4294967296.0; }
  bool chance(double p) { return unit() < p; }

 private:
  // The engine's result type is wider than 32 bits on some platforms; its
  // values never are.
  uint32_t raw() { return static_cast<uint32_t>(m_gen()); }
  std::mt19937 m_gen;
};

std::string digits(unsigned n, int width) {
  std::string s = std::to_string(n);
  return std::string(size_t(std::max(0, width - int(s.size()))), '0') + s;
}

std::string head(const std::string& student, const std::string& section, const std::string& code,
                 const std::string& serial) {
  return student + "|" + section + ":" + code + "* [" + serial + "]";
}

std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Student {
  std::string number, section, code;
  double ability;
};

// A class of students: distinct nine-digit numbers, three sections, most on
// exam code 000 and some on the other versions.
std::vector<Student> makeClass(Dice& dice, int count, const std::vector<std::string>& codes) {
  std::set<std::string> used;
  std::vector<Student> out;
  while (int(out.size()) < count) {
    std::string number = "20" + digits(2100000 + dice.below(7900000), 7);
    if (!used.insert(number).second) continue;
    Student s;
    s.number = number;
    s.section = "00" + std::to_string(1 + dice.below(3));
    const uint32_t v = dice.below(10);
    s.code = v < 6 ? codes[0] : (v < 8 ? codes[1] : codes[2]);
    // Mean of two uniforms: most students in the middle, a few at each end.
    s.ability = 0.30 + 0.65 * (dice.unit() + dice.unit()) / 2.0;
    out.push_back(s);
  }
  return out;
}

bool writeFile(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) out << l << "\r\n";
  out.close();
  return bool(out);
}

// Standard multiple choice: 50 questions, one letter A-E each.
std::vector<std::string> standardClass() {
  Dice dice(20240305);
  const int questions = 50;
  const char* letters = "ABCDE";
  std::string key, distracter;
  std::vector<double> difficulty;
  for (int q = 0; q < questions; ++q) {
    key += letters[dice.below(5)];
    char d;
    do d = letters[dice.below(5)];
    while (d == key.back());
    distracter += d;
    difficulty.push_back(-0.15 + 0.35 * dice.unit());
  }
  std::vector<std::string> lines;
  lines.push_back(padded(head("999999999", "000", "000", "0001") + key, 205));

  const std::vector<Student> students = makeClass(dice, 181, {"000", "111", "222"});
  for (size_t i = 0; i < students.size(); ++i) {
    const Student& s = students[i];
    std::string answers;
    for (int q = 0; q < questions; ++q) {
      const double p = std::clamp(s.ability - difficulty[size_t(q)], 0.05, 0.98);
      if (dice.chance(0.015))
        answers += ' ';
      else if (dice.chance(0.01))
        answers += '?';
      else if (dice.chance(p))
        answers += key[size_t(q)];
      else if (dice.chance(0.5))
        answers += distracter[size_t(q)];
      else
        answers += letters[dice.below(5)];
    }
    std::string line = padded(head(s.number, s.section, s.code, digits(unsigned(i + 2), 4)) + answers, 205);
    // A few sheets the loader repairs or rejects.
    if (i == 17) line.replace(0, 9, std::string(9, ' '));  // unreadable: blank student number
    if (i == 42) line = lower(line);                       // letter case
    if (i == 77) line[13] = ';';                           // broken separator: rejected
    if (i == 120) line.replace(20, 4, "    ");             // blank serial
    if (i == 150) line[2] = '?';                           // a smudged digit
    lines.push_back(line);
  }
  return lines;
}

// Extended multiple responses: 20 questions; each uses a few of the letters
// A-T and has one to three right ones.
std::vector<std::string> extendedClass() {
  Dice dice(20240306);
  const int questions = 20;
  std::vector<std::vector<int>> choices(questions), right(questions);
  std::vector<double> difficulty;
  for (int q = 0; q < questions; ++q) {
    const int used = 4 + int(dice.below(q % 5 == 4 ? 17 : 5));  // now and then a long list
    for (int c = 0; c < used; ++c) choices[size_t(q)].push_back(c);
    const int nRight = 1 + int(dice.below(3));
    while (int(right[size_t(q)].size()) < nRight) {
      const int c = int(dice.below(uint32_t(used)));
      if (std::find(right[size_t(q)].begin(), right[size_t(q)].end(), c) == right[size_t(q)].end())
        right[size_t(q)].push_back(c);
    }
    difficulty.push_back(-0.1 + 0.3 * dice.unit());
  }
  auto block = [](const std::vector<int>& marked) {
    std::string s(20, ' ');
    for (int c : marked) s[size_t(c)] = char('A' + c);
    return s;
  };
  std::string key;
  for (int q = 0; q < questions; ++q) key += block(right[size_t(q)]);
  std::vector<std::string> lines;
  lines.push_back(padded(head("999999999", "000", "000", "0001") + key, 925));

  const std::vector<Student> students = makeClass(dice, 121, {"000", "111", "222"});
  for (size_t i = 0; i < students.size(); ++i) {
    const Student& s = students[i];
    std::string answers;
    for (int q = 0; q < questions; ++q) {
      const auto& ch = choices[size_t(q)];
      std::vector<int> marked;
      if (dice.chance(0.02)) {
        // left blank
      } else if (dice.chance(std::clamp(s.ability - difficulty[size_t(q)], 0.05, 0.97))) {
        marked = right[size_t(q)];
      } else {
        const int n = 1 + int(dice.below(3));
        for (int k = 0; k < n; ++k) {
          const int c = ch[dice.below(uint32_t(ch.size()))];
          if (std::find(marked.begin(), marked.end(), c) == marked.end()) marked.push_back(c);
        }
      }
      answers += block(marked);
    }
    std::string line = padded(head(s.number, s.section, s.code, digits(unsigned(i + 2), 4)) + answers, 925);
    if (i == 9) line.replace(0, 9, std::string(9, ' '));
    if (i == 33) line = lower(line);
    if (i == 64) line[9] = '!';
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vantorim-samples OUTDIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  const auto standard = standardClass();
  const auto extended = extendedClass();
  if (!writeFile(dir + "/standard.dat", standard) || !writeFile(dir + "/extended.dat", extended)) {
    std::cerr << "vantorim-samples: cannot write into " << dir << "\n";
    return 1;
  }
  std::cout << dir << "/standard.dat: " << standard.size() << " lines (Standard, 50 questions)\n"
            << dir << "/extended.dat: " << extended.size() << " lines (Extended, 20 questions)\n";
  return 0;
}
