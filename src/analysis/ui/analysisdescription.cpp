/*
 * Gives the analysis view's controls what a screen reader speaks. The four lists, the correlation
 * grid and the choice-page scroll bar get fixed names, and the section list is labelled through
 * its heading. Each of the eight pictures gets a name and a description built from the texts
 * currently drawn on it.
 */
#include "analysis/ui/analysisdescription.h"

#include <QLabel>

#include "mainwindow/ui/accessiblenames.h"
#include "mainwindow/ui/picturebox.h"

void nameAnalysisControls(const std::array<QWidget*, 4>& lists, QWidget* grid2, QWidget* hscroll,
                          QWidget* section, QWidget* sectionHeading) {
  static const char* const listNames[4] = {"Students", "General item analysis", "Distracter analysis",
                                           "Discriminater analysis"};
  // The names follow the order of the lists passed in: students, then general item, distracter and
  // discriminater analysis.
  for (size_t i = 0; i < 4; ++i) lists[i]->setAccessibleName(QString::fromLatin1(listNames[i]));
  grid2->setAccessibleName(QStringLiteral("Inter-item correlations"));
  hscroll->setAccessibleName(QStringLiteral("Choice page"));
  // Only a QLabel heading becomes the buddy; any other widget leaves the section list unlabelled.
  if (auto* heading = qobject_cast<QLabel*>(sectionHeading)) heading->setBuddy(section);
}

void describeAnalysisPictures(const std::array<PictureBox*, 8>& pictures) {
  // Picture accessibility support is installed before any picture is described.
  installPictureAccessibility();
  static const char* const names[8] = {"Letter grade graph",
                                       "Letter grade pie",
                                       "Score histogram",
                                       "Statistics",
                                       "General item analysis graph",
                                       "Inter-item correlation graph",
                                       "Choice graph",
                                       "Discriminater analysis graph"};
  // Each call reads what is drawn now; the view calls this on every sync, so the descriptions
  // follow the latest drawing.
  for (size_t i = 0; i < 8; ++i)
    setAccessibleText(pictures[i], QString::fromLatin1(names[i]),
                      drawnTextsDescription(pictures[i]->drawnTexts()));
}
