#pragma once
// State of the cheating match analysis kept for the program's life: the
// score-group index, the cached all-students result, the two-student run's
// prompts, and the pair shown in the result view. The Z limits live with the
// marking options (the options reset puts them back), the stale flags and
// the controls of Frame6 with the analysis.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

constexpr int kMaxScoreGroup = 180;
constexpr int kMaxSuspects = 100;  // the 100th suspect ends a computation
constexpr int kPicture3Height = 4335;

struct MatchState {
  // Position in the sorted MatchList of the first student of each number
  // correct; 0 for an empty group.
  std::array<int, kMaxScoreGroup + 1> GroupFirstIndex{};

  // The screening's finds (pair key and pair line) and the result lines of
  // the last completed all-students computation, both 1-based.
  std::vector<QString> SuspectList = std::vector<QString>(kMaxSuspects + 1);
  int SuspectCount = 0;
  std::vector<QString> MatchResults = std::vector<QString>(3 * kMaxSuspects + 1);

  QString MatchStudent1, MatchStudent2;
  bool MatchStudentFound = false;
  int PairLineFound = 0;
  int64_t PairsComparedTwo = 0;
  int64_t PairsComparedAll = 0;

  // The result view.
  int MatchTripleShown = 0;  // first line of the triple drawn; -1 draws afresh
  bool AllGraphShown = false;
  int GraphKind = 0;  // Option3: 0 "F" frequency, 1 "N" normal curve
  QString ShownPairStudent1, ShownPairStudent2;
  QString MatchRecord1, MatchRecord2;
  int CheaterFirstQuestion = 1;
  std::array<int, 7> RulerRowY{0, 100, 300, 1100, 1300, 2100, 2300};
  std::array<QString, 7> RulerLines{};

  // Pairs per match count of the pair file of the graph drawn last.
  std::array<int64_t, kMaxScoreGroup + 1> MatchHistogram{};
};
