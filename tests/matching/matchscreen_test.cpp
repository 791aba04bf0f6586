// The all-students screen on classes generated from a fixed seed: every
// file left in TEMP, the listed lines and the pairs compared must stay the
// bytes an earlier, pair-by-pair counting run produced (their digests below).

#include "matching/matchrun.h"
#include "matchclass.h"
#include <QCryptographicHash>
#include <random>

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
  std::mt19937 rng(uint32_t(c.sheets * 31 + c.questions));
  std::uniform_int_distribution<int> roll(0, 99), letter(0, 4);
  const bool standard = c.format == SheetFormat::Standard;
  auto slot = [&](QChar letterOrMark) {
    return standard ? QString(letterOrMark) : extendedSlot(letterOrMark == ' ' ? QString() : QString(letterOrMark));
  };
  QStringList keyLetters;
  keyAnswers.clear();
  for (int q = 0; q < c.questions; ++q) {
    keyLetters << QString(QChar('A' + letter(rng)));
    keyAnswers += slot(keyLetters.back()[0]);
  }
  QStringList sheets;
  std::vector<QString> answers;
  for (int i = 0; i < c.sheets; ++i) {
    QString a;
    if (i % 37 == 36) {
      a = answers[size_t(roll(rng)) % answers.size()];  // a copier
      if (!standard) a.replace(0, kMaxChoices, extendedSlot(QStringLiteral("AB")));
    } else {
      const int ability = 20 + roll(rng) * 76 / 100;
      for (int q = 0; q < c.questions; ++q) {
        const int r = roll(rng);
        if (r < ability)
          a += slot(keyLetters[q][0]);
        else if (r < ability + 4)
          a += slot(' ');
        else if (r < ability + 6)
          a += standard ? QStringLiteral("?") : extendedSlot(QStringLiteral("BD"));
        else
          a += slot(QChar('A' + letter(rng)));
      }
    }
    answers.push_back(a);
    const QString code = formatPattern(c.codes > 1 ? 1 + i % c.codes : 0, QStringLiteral("000"));
    sheets << matchSheet(c.format, formatPattern(100000000 + i * 7919 % 899999999, QStringLiteral("000000000")), code, a);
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
       "77dae2f57c0de8780eb7a0a931e6adc9e24c6f30b77b7ca48848a27f82b93c99"},
      {"standard, mapped codes", SheetFormat::Standard, 300, 60, 3, 4, 4.0f, 
       "e579699a59a245ae962d7ce3dda43f6049b46912779a1e783d9b61becf13da06"},
      {"standard, overflow", SheetFormat::Standard, 300, 40, 1, 1, 3.0f, 
       "e40e594ace0a16adafdae6498f5401aba602eed512e9c52ab3c935d2c0a5fed5"},
      {"extended", SheetFormat::Extended, 160, 30, 1, 1, 4.0f, 
       "01e3c79958eb13f55d7a7ce7070aef1c516c504e8696867865fe725fbc91c6aa"},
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
    EXPECT_EQ(digest.toStdString(), std::string(c.digest)) << c.name << ": " << got.size() << " bytes, " << tempFiles().size()
                                            << " files, " << ws.analysis.List5.items.size() << " lines; " << fakes.prompter.messages.join('|').toStdString();
  }
}
