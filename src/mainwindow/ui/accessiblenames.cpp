/*
 * Gives screen readers names and descriptions for the sheet pictures, the sheet lists and the flag
 * box. The pictures' names and descriptions come from the sheet-description helpers, and each
 * bubble's spoken text is fetched when asked through a callback on each page. setAccessibleText is
 * the one writer of names and descriptions, and it skips values that are already set.
 */
#include "mainwindow/ui/accessiblenames.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "common/workspace.h"
#include "mainwindow/sheetdescription.h"
#include "mainwindow/ui/picturebox.h"
#include "mainwindow/ui/sheetaccessible.h"

void installPictureAccessibility() {
  installSheetAccessibility();
}

void setAccessibleText(QWidget* w, const QString& name, const QString& description) {
  if (w->accessibleName() != name) w->setAccessibleName(name);
  if (w->accessibleDescription() != description) w->setAccessibleDescription(description);
}

QString drawnTextsDescription(const std::vector<DrawnText>& texts) {
  std::vector<const DrawnText*> shown;
  // Texts that are blank after trimming are dropped, so they neither start a line nor add an empty
  // word.
  for (const DrawnText& t : texts)
    if (!t.text.trimmed().isEmpty()) shown.push_back(&t);
  // Stable, so texts with the same top keep their drawn order before the left-to-right sort.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const DrawnText* a, const DrawnText* b) { return a->y < b->y; });
  QStringList lines;
  size_t i = 0;
  while (i < shown.size()) {
    // A line: every text whose top lies near the first one's.
    const double top = shown[i]->y;
    // Each line measures from its first text only, so the lines do not drift. Example: a first
    // text at y 100 of size 12 gives a reach of 80, so a text at 150 joins that line and one at
    // 190 starts the next.
    const double reach = std::max(60.0, shown[i]->size * 20.0 / 3.0);
    size_t end = i;
    while (end < shown.size() && shown[end]->y - top <= reach) ++end;
    std::vector<const DrawnText*> line(shown.begin() + long(i), shown.begin() + long(end));
    std::stable_sort(line.begin(), line.end(),
                     [](const DrawnText* a, const DrawnText* b) { return a->x < b->x; });
    QStringList words;
    for (const DrawnText* t : line) words << t->text.simplified();
    // simplified() folds the runs of blanks in padded captions into single spaces.
    lines << words.join(QLatin1Char(' '));
    i = end;
  }
  return lines.join(QStringLiteral("; "));
}

void nameSheetControls(QLabel* studentHeading, QComboBox* students, QLabel* serialHeading, QComboBox* serials,
                       QLabel* flag) {
  installPictureAccessibility();
  studentHeading->setBuddy(students);
  serialHeading->setBuddy(serials);
  // The heading "Serial #   Flag" stands over both; the box's caption is its
  // state (" X"): a check box, whose state and description tell it.
  exposeAsCheckBox(flag);
  flag->setAccessibleName(QStringLiteral("Flag"));
}

void describeSheetControls(const ExamWorkspace& ws, const std::array<PictureBox*, 2>& pages, QLabel* flag) {
  for (int i = 0; i < 2; ++i)
    setAccessibleText(pages[size_t(i)], sheetPageName(ws, i), sheetPageDescription(ws, i));
  const QString state =
      flag->text().trimmed().isEmpty() ? QStringLiteral("not flagged") : QStringLiteral("flagged");
  setAccessibleText(flag, QStringLiteral("Flag"), state);
  announceCheckState(flag);
}

void nameBubbles(const ExamWorkspace& ws, const std::array<PictureBox*, 2>& pages) {
  for (int i = 0; i < 2; ++i)
    pages[size_t(i)]->setSpotTexts([&ws, i](size_t spot) { return bubbleText(ws, i, spot); });
}
