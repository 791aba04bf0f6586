#pragma once
// State of the cheating match analysis kept for the program's life: the
// score-group index, the cached all-students result, the two-student run's
// prompts, and the pair shown in the result view. The Z limits live with the
// marking options (the options reset puts them back), the stale flags and
// the controls of Frame6 with the analysis.

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

constexpr int kMaxScoreGroup = 180;
constexpr int kMaxSuspects = 100;  // the 100th suspect ends a computation
constexpr int kPicture3Height = 4335;

// A match file as it stood when its pairs were counted: a file whose size,
// times or inode differ has changed since.
struct MatchFileStamp {
  int64_t size = -1;
  int64_t modifiedNs = 0, changedNs = 0;
  uint64_t inode = 0, device = 0;
  bool operator==(const MatchFileStamp&) const = default;
};

// The pairs of one match file per match count, and their number.
struct MatchFileTally {
  std::array<int64_t, kMaxScoreGroup + 1> counts{};
  int64_t n = 0;
  MatchFileStamp stamp;
};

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
  // The counts of the match files the graphs have drawn or the last run
  // wrote, by path: each file is counted once for the view and the printout
  // alike, and again only when it has changed.
  std::map<QString, MatchFileTally> FileTallies;
};
