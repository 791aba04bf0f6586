// Renders every graph of the analysis view for a small class in both sheet
// formats, on screen-sized pictures and on a printed page, into PNG files
// under VT_OUTPUT for looking at.

#include <QDir>
#include <QGuiApplication>
#include <memory>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "analysis/draw/analysisgraphs.h"
#include "mainwindow/draw/imagecanvas.h"
#include "mainwindow/layout.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "testclass.h"

namespace {

// Creates one QGuiApplication for the whole run on first use, since ImageCanvas needs one. argc
// and argv are static because the application must be able to reach them for its whole life.
QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "renders_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

// One rendering case: a tag for file names, the sheet format, the question count, and the sheet
// size that computeLayout turns into picture sizes.
struct Render {
  const char* name;
  SheetFormat format;
  int questions;
  int sheetWidth, sheetHeight;  // twips of the sheet picture the analysis frame covers
};
// Names each case by its tag in gtest's output.
void PrintTo(const Render& r, std::ostream* os) {
  *os << r.name;
}

class Renders : public TempFolderTest, public ::testing::WithParamInterface<Render> {
 protected:
  // The GUI application must exist before any ImageCanvas is made. The workspace talks to fake
  // ports, and the output folder is created up front so that save can write into it.
  void SetUp() override {
    guiApp();
    TempFolderTest::SetUp();
    ws.ports = fakes.ports();
    out = QStringLiteral(VT_OUTPUT);
    ASSERT_TRUE(QDir().mkpath(out));
  }

  // Files are named analysis_<case>_<what>.png, so the cases never overwrite each other's images.
  void save(ImageCanvas& c, const QString& what) {
    const QString path =
        out + QStringLiteral("/analysis_%1_%2.png").arg(QString::fromLatin1(GetParam().name), what);
    ASSERT_TRUE(c.image().save(path)) << path.toStdString();
  }

  FakePorts fakes;
  ExamWorkspace ws;
  QString out;
};

}  // namespace

TEST_P(Renders, EveryGraphOfASmallClass) {
  const Render& r = GetParam();
  const bool standard = r.format == SheetFormat::Standard;
  QString key;
  // The standard key takes the first r.questions letters of a ten-letter cycle. The extended key
  // cycles through ten letter blocks, some of them holding two letters.
  if (standard) {
    key = QString("ABCDEDCBAEABCDEDCBAE").left(r.questions);
  } else {
    QStringList blocks;
    const char* letters[] = {"A", "BD", "C", "F", "AG", "H", "K", "B", "CE", "P"};
    for (int q = 0; q < r.questions; ++q) blocks << QString::fromLatin1(letters[q % 10]);
    key = extendedAnswers(blocks);
  }
  // The 36 students come from generatedClass's default seed, so every run produces the same sheets
  // and the same images.
  QStringList sheets = generatedClass(r.format, 36, r.questions,
                                      standard ? QStringLiteral("ABCDEDCBAE") : QStringLiteral("ABCFAHKBCP"));
  loadClass(ws, temp + "/vantx001.tmp", r.format, sheets, key, r.questions);

  LayoutInput in;
  in.SheetDrawWidth = r.sheetWidth;
  in.SheetDrawHeight = r.sheetHeight;
  const LayoutResult layout = computeLayout(in, designPlaces());
  std::array<std::unique_ptr<ImageCanvas>, 8> pictures;
  std::array<Canvas*, 8> ptrs{};
  // Each Picture2_i rectangle is converted from twips to pixels at 15 twips a pixel; for example,
  // 9000 twips becomes 600 pixels.
  for (int i = 0; i < 8; ++i) {
    const TwipRect& rect = layout.rects.at(QStringLiteral("Picture2_%1").arg(i));
    pictures[size_t(i)] = std::make_unique<ImageCanvas>(rect.width / 15, rect.height / 15);
    ptrs[size_t(i)] = pictures[size_t(i)].get();
  }
  ws.analysis.Label4Width = layout.rects.at(QStringLiteral("Label4_0")).width;
  AnalysisGraphs graphs(ws, ptrs);
  graphs.installHooks();
  installAnalysisViewHooks(ws);
  ws.main.view = 1;

  // The analysis pass must succeed and count all 36 students as N before the first four pictures
  // are saved.
  ASSERT_TRUE(DisplayExamStats(ws));
  ASSERT_EQ(ws.analysis.stats.StatValues[8], 36.0f);
  save(*pictures[0], "0_letter_bars");
  save(*pictures[1], "1_letter_pie");
  save(*pictures[2], "2_histogram");
  save(*pictures[3], "3_statistics");

  // Each Option2Click value switches to another graph set, and the list or grid click that follows
  // draws into one of pictures 4 to 7.
  Option2Click(ws, 1);
  ws.analysis.List2.index = 2;
  List2Click(ws);
  save(*pictures[4], "4_general_item");

  Option2Click(ws, 2);
  ws.analysis.Grid2.row = 2;
  ws.analysis.Grid2.col = 4;
  Grid2CellClick(ws);
  save(*pictures[5], "5_inter_item");

  Option2Click(ws, 3);
  ws.analysis.List3.index = 1;
  List3Click(ws);
  save(*pictures[6], "6_choice_page0");
  // Only the extended format has a second page of choices, which is reached through the scroll
  // bar.
  if (!standard) {
    HScroll1Change(ws, 1);
    save(*pictures[6], "6_choice_page1");
  }

  Option2Click(ws, 4);
  ws.analysis.List4.index = 7;
  List4Click(ws);
  save(*pictures[7], "7_discriminater");

  const QStringList texts = [&] {
    QStringList t;
    for (const DrawnText& d : pictures[4]->drawnTexts()) t << d.text;
    return t;
  }();
  EXPECT_TRUE(texts.contains(QStringLiteral("____ Point Biserials Range -1.0 to +1.0")));

  // The printed Descriptive graphs below the statistics and the General Item
  // graph on its own page, at the report's origins.
  ImageCanvas page(12240 / 15, 15840 / 15);
  graphs.setPrinterPage(&page);
  ws.common.DrawOnPrinter = true;
  ws.common.GraphOriginX = 3800;
  // The page is 12240 by 15840 twips, or 816 by 1056 pixels. The three descriptive graphs share
  // GraphOriginX and stack at three GraphOriginY values down the page.
  for (int y : {5970, 8358, 10746}) {
    ws.common.GraphOriginY = y;
    if (y == 5970) callHook(ws.hooks.LetterGraph, 0);
    if (y == 8358) callHook(ws.hooks.LetterPie);
    if (y == 10746) callHook(ws.hooks.GradeGraph);
  }
  save(page, "paper_descriptive");
  ImageCanvas itemPage(12240 / 15, 15840 / 15);
  graphs.setPrinterPage(&itemPage);
  ws.common.GraphOriginY = 995;
  callHook(ws.hooks.QuestionGraph, 4);
  save(itemPage, "paper_general_item");
  // Clears DrawOnPrinter so the graphs draw to the screen pictures again.
  ws.common.DrawOnPrinter = false;
}

// The third case keeps the standard sheet but nearly doubles the layout size, which gives larger
// pictures.
INSTANTIATE_TEST_SUITE_P(Formats, Renders,
                         ::testing::Values(Render{"standard", SheetFormat::Standard, 20, 8200, 6300},
                                           Render{"extended", SheetFormat::Extended, 10, 8200, 6300},
                                           Render{"standard_large", SheetFormat::Standard, 20, 16000, 11000}),
                         [](const auto& info) { return std::string(info.param.name); });
