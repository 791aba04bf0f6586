// The all-students screen on classes generated from a fixed seed: every
// file left in TEMP, the listed lines and the pairs compared must stay the
// bytes recorded below as digests. The classes are drawn from the engine's
// raw output, so the digests hold under every standard library.

#include <QCryptographicHash>
#include <random>

#include "matchclass.h"
#include "matching/matchrun.h"

namespace {

struct ClassShape {
  const char* name;
  SheetFormat format;
  int sheets;
  int questions;
  int codes;    // exam codes in use (000, 001, ...)
  int mapping;  // 1 off
  float zLimit;
  const char* digest;  // of the files left, the lines and the count
};

// Abilities from 20 to 95 percent, blanks and "?" marks, a few copiers; the
// exam code follows the student's section.
QStringList generatedClass(const ClassShape& c, QString& keyAnswers) {
  // The engine's raw output is the same under every standard library; its
  // distributions are not, so the draws map the raw values themselves.
  std::mt19937 rng(uint32_t(c.sheets * 31 + c.questions));
  auto roll = [&rng] { return int(rng() % 100); };
  auto letter = [&rng] { return int(rng() % 5); };
  const bool standard = c.format == SheetFormat::Standard;
  auto slot = [&](QChar letterOrMark) {
    return standard ? QString(letterOrMark)
                    : extendedSlot(letterOrMark == ' ' ? QString() : QString(letterOrMark));
  };
  QStringList keyLetters;
  keyAnswers.clear();
  for (int q = 0; q < c.questions; ++q) {
    keyLetters << QString(QChar('A' + letter()));
    keyAnswers += slot(keyLetters.back()[0]);
  }
  QStringList sheets;
  std::vector<QString> answers;
  for (int i = 0; i < c.sheets; ++i) {
    QString a;
    if (i % 37 == 36) {
      a = answers[size_t(roll()) % answers.size()];  // a copier
      if (!standard) a.replace(0, kMaxChoices, extendedSlot(QStringLiteral("AB")));
    } else {
      const int ability = 20 + roll() * 76 / 100;
      for (int q = 0; q < c.questions; ++q) {
        const int r = roll();
        if (r < ability)
          a += slot(keyLetters[q][0]);
        else if (r < ability + 4)
          a += slot(' ');
        else if (r < ability + 6)
          a += standard ? QStringLiteral("?") : extendedSlot(QStringLiteral("BD"));
        else
          a += slot(QChar('A' + letter()));
      }
    }
    answers.push_back(a);
    const QString code = formatPattern(c.codes > 1 ? 1 + i % c.codes : 0, QStringLiteral("000"));
    sheets << matchSheet(
        c.format, formatPattern(100000000 + i * 7919 % 899999999, QStringLiteral("000000000")), code, a);
  }
  return sheets;
}

class MatchScreen : public MatchTest {
 protected:
  // What the run left: each TEMP file but the work file with its bytes, the
  // listed lines and the pairs compared.
  QByteArray outcome() const {
    QByteArray all;
    for (const QString& name : tempFiles()) {
      if (name.startsWith("vantx")) continue;
      all += name.toLatin1() + '\0' + fileBytes(name) + '\0';
    }
    for (const QString& l : ws.analysis.List5.items) all += l.toLatin1() + '\n';
    all += ws.analysis.Label14.caption.toLatin1() + '\n';
    for (const QString& m : fakes.prompter.messages) all += m.toLatin1() + '\n';
    return all;
  }
};

}  // namespace

TEST_F(MatchScreen, LeavesTheSameFilesListsAndCounts) {
  const ClassShape shapes[] = {
      {"standard, spread", SheetFormat::Standard, 420, 120, 1, 1, 4.7f,
       "86f33a02e1ed1710fd8b3853bf668fcbad0deef6a155b4b6fdac0b62e89834c9"},
      {"standard, mapped codes", SheetFormat::Standard, 300, 60, 3, 4, 4.0f,
       "dfc0b52682564dccb9c3ed6bc36630866f3e6e91c52ea582ab091489923923c9"},
      {"standard, overflow", SheetFormat::Standard, 300, 40, 1, 1, 3.0f,
       "07513e8d6f849afe2b4034548403b34962517984d098f3a43e006802df9b1be1"},
      {"extended", SheetFormat::Extended, 160, 30, 1, 1, 4.0f,
       "f2c572c6dfb0ca09e21a0b587aadc162aec8f329ca949c92bf5a3c6d5f732c28"},
  };
  for (const ClassShape& c : shapes) {
    QString key;
    const QStringList sheets = generatedClass(c, key);
    load(c.format, sheets, key, c.questions);
    ws.options.Mapping = c.mapping;
    // Under exam mapping each code has its own key, the same answers.
    for (int k = 1; c.codes > 1 && k <= c.codes; ++k) {
      ws.keys.AnswerKeys[k + 1] = ws.keys.AnswerKeys[1];
      setCol(ws.keys.AnswerKeys[k + 1], 15, formatPattern(k, QStringLiteral("000")));
    }
    ws.options.ZLimit = c.zLimit;
    ws.options.LastZLimit = 0.0f;
    for (const QString& name : tempFiles())
      if (!name.startsWith("vantx")) QFile::remove(tempFile(name));
    fakes.prompter.messages.clear();
    // A pair file of an earlier two-student run is in TEMP already.
    fakes.prompter.input(col(sheets[3], 1, 9));
    fakes.prompter.input(col(sheets[5], 1, 9));
    MatchingAnalysisClick(ws, 1);
    MatchingAnalysisClick(ws, 2);
    const QByteArray got = outcome();
    const QByteArray digest = QCryptographicHash::hash(got, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(digest.toStdString(), std::string(c.digest))
        << c.name << ": " << got.size() << " bytes, " << tempFiles().size() << " files, "
        << ws.analysis.List5.items.size() << " lines; " << fakes.prompter.messages.join('|').toStdString();
  }
}
