#pragma once
// Marking options: their reset, the options block reader, and the format switch.

#include "common/linereader.h"
#include "common/workspace.h"

// Gives every marking option its value after reset; leaves StatsStale and
// DatModified raised (callers set DatModified as their operation needs).
void OPTreset(ExamWorkspace& ws);
// The weights that mark the open file, from the options as a saved block
// holds them: 1.0 for every question under equal weights, else each
// question's custom value (one of 0 or less counting as 1). Every question,
// not only those up to the count, so a later count marks as a read would.
void putWeightsInForce(MarkingOptions& o);
// What a block read left to tell: the values out of range that were replaced
// (one text each, naming the block line; the header is line 1), and the line
// at which a block that could not be read failed.
struct OptionsBlockReport {
  QStringList replaced;
  int failedLine = 0;
};
// Reads an options block whose header line has already been read (header),
// up to and including "End of Options", and puts it in force in one step.
// A value out of range falls back to its default (or the nearest sound
// value) and the read goes on; false only when the block cannot be read (cut
// short, a section missing, a field that is no number): then only the mail
// settings read before the failure are kept, and every marking option is
// reset to its default (OPTreset).
bool LoadOPT(ExamWorkspace& ws, LineReader& in, const QString& header, OptionsBlockReport* report = nullptr);
// The message naming the replaced values (a few, then how many more).
QString replacedValuesMessage(const OptionsBlockReport& report);
// "Options block unreadable at line N: default marking options in effect".
QString unreadableBlockLine(int line);
// The Format menu switch: index 0 Standard, 1 Extended. Asks "Save First ?"
// when the open file was modified; a cancelled question changes nothing.
void MultChoiceType(ExamWorkspace& ws, int index);
