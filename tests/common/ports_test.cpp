#include "common/ports.h"

#include <gtest/gtest.h>

// The extension a save dialog adds: that of the selected filter, only to a
// name that has none.
TEST(SaveDialogSuffix, SelectedFilterExtensionOnNamesWithoutOne) {
  const QString dat = "(*.dat)|*.dat|(*.*)|*.*";
  const QString lists = "(*.grv;*.rcl)|*.grv;*.rcl|(*.*)|*.*";
  struct Case {
    QString filter;
    int index;
    QString path, saved;
  };
  const Case cases[] = {
      {dat, 0, "/w/saved_copy", "/w/saved_copy.dat"},
      {dat, 0, "/w/exam.DAT", "/w/exam.DAT"},
      {dat, 0, "/w/notes.txt", "/w/notes.txt"},
      {dat, 0, "/w.d/plain", "/w.d/plain.dat"},  // a dot in the folder is no extension
      {dat, 1, "/w/plain", "/w/plain"},          // (*.*) adds nothing
      {dat, 2, "/w/plain", "/w/plain"},          // no such filter
      {lists, 0, "/w/class", "/w/class.grv"},
      {"(*.*)|*.*", 0, "/w/any", "/w/any"},
      {dat, 0, "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withDefaultSuffix(c.path, filterSuffix(c.filter, c.index)), c.saved)
        << c.path.toStdString() << " " << c.index;
}
