#pragma once
// The options block: the marking options, the master key, the title and the
// mail settings as CR LF text between "Vantorima Options ..." and
// "End of Options". Appended to saved DAT files, or saved alone as an OPT file.
// LoadOPT (declared in options.h) reads it back.

#include <QIODevice>
#include <array>
#include <optional>

#include "common/linereader.h"
#include "common/workspace.h"
#include "exam/options.h"

// Everything a block holds, field by field. A read fills one without
// touching the workspace and applyOptionsBlock() puts it in force in one
// step; the writer writes the one optionsBlockOf() takes from the workspace.
struct OptionsBlock {
  SheetFormat format = SheetFormat::Standard;  // the header's format word
  bool flags = false;                          // the header's " Flags"
  QString answerKey;                           // AnswerKeys item 1, as held
  QString titleText;                           // empty unless titled
  bool titled = false;
  // The mail settings. Each is absent where the block names none (a block
  // without "Mail Info", an empty server line): the setting in force stays.
  struct Mail {
    std::optional<QString> fromAddress;
    std::optional<QString> smtpServer;
    QString smtpAuthRequired;  // comes with smtpServer
    bool operator==(const Mail&) const = default;
  } mail;
  int markingMethod = 1;
  float method3Choices = 5.0f;
  int weights = 1;
  std::array<float, 181> customWeights{};
  int alternates = 1;
  std::array<std::array<QString, 5>, 181> alternateAnswers{};
  bool firstAlternatesOnly = false;  // the oldest form: alternates 2-4 stay as they are
  int mapping = 1;
  int questionCount = 0;
  MapTable customQuestionMap, presetMap, customChoiceMap;
  // Older blocks may leave these sections out; the options in force then stay.
  bool hasSections = false;
  int sectionCodes = 1, sectionCodeMin = 1, sectionCodeMax = 999;
  bool hasBonus = false;
  int bonusQuestions = 1;
  std::array<QString, 181> bonusMarks{};
  bool operator==(const OptionsBlock&) const = default;
};

// A block as read: every field read, the values replaced and the line the
// read failed at (0 when it was read whole).
struct OptionsBlockRead {
  OptionsBlock block;
  OptionsBlockReport report;
  bool ok() const { return report.failedLine == 0; }
};

// Reads a block whose header line has been read, up to and including
// "End of Options", for a file of `format`. Reads `in` and nothing else.
OptionsBlockRead readOptionsBlock(LineReader& in, SheetFormat format);
// Puts a block read whole in force: the options, the key, the title with the
// window caption, the mail settings it names, and the menus' check marks and
// captions. The keys, marks and views that follow are LoadOPT's.
void applyOptionsBlock(ExamWorkspace& ws, OptionsBlock block);
// The block that saving the workspace writes.
OptionsBlock optionsBlockOf(const ExamWorkspace& ws);
// Writes `block` to `out`. False when any write failed; the caller then
// discards what was written.
bool writeOptionsBlock(const OptionsBlock& block, QIODevice& out);

// The block's header line: the format word and " Flags" while flags travel
// with the file (FlagsInUse with at least one sheet listed).
QString optionsHeader(const ExamWorkspace& ws);
// Writes the workspace's block to `out` (writeOptionsBlock of optionsBlockOf).
bool UnloadOPT(const ExamWorkspace& ws, QIODevice& out);

// Options > "Load Options from an OPT file ...".
void OpenOPT(ExamWorkspace& ws);
// Options > "Save Options into an OPT file  as...". The file on disk is
// replaced only by a complete block; on failure the old file stays and
// SaveCancelled is raised.
void SaveOPTfile(ExamWorkspace& ws);
