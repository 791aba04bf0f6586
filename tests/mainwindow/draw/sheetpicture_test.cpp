#include "mainwindow/draw/sheetpicture.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <memory>
#include <vector>

#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/draw/imagecanvas.h"
#include "mainwindow/draw/recordingcanvas.h"
#include "mainwindow/sheetview.h"
#include "support/tempfolder.h"

namespace {

// Fonts need an application object; one for the whole program.
void ensureGuiApp() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "sheetpicture_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

ScreenMetrics minimumWindow() {
  ScreenMetrics m;
  m.screenWidth = 19200;
  m.screenHeight = 14400;
  m.windowWidth = 9600;
  m.windowHeight = 6900;
  m.pictureLeft = 1200;
  return m;
}

QString sheet(const QString& head, const QString& answers, int length = kStandardRecordLength) {
  QString s = head + answers;
  return s.leftJustified(length, QLatin1Char(' '), true);
}

// An Extended answer area: one text per question, letters at their own place.
QString extendedAnswers(const QStringList& perQuestion) {
  QString out;
  for (const QString& letters : perQuestion) {
    QString slot(20, QLatin1Char(' '));
    for (QChar c : letters) slot[c.unicode() - 'A'] = c;
    out += slot;
  }
  return out;
}

const QString kKeyHead = QStringLiteral("999999999|   :   * [0000]");

class SheetPictureTest : public TempFolderTest {
 protected:
  void SetUp() override {
    ensureGuiApp();
    TempFolderTest::SetUp();
    ScreenSizing(ws.main.geometry, minimumWindow());
    RebuildBlankSheetTemplate(ws);
    picture = std::make_unique<SheetPicture>(ws, front, back);
    picture->installHooks();
  }

  void useFormat(SheetFormat f) {
    ws.options.format = f;
    RebuildBlankSheetTemplate(ws);
  }

  void setKey(const QString& answers, int questions) {
    ws.keys.AnswerKeys[1] = sheet(kKeyHead, answers, ws.options.recordLength());
    ws.options.QuestionCount = questions;
    CalcPerfect(ws);
  }

  // Lists the given sheets from a new work file and selects position 0.
  void listSheets(const QStringList& records) {
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", ws.current.WorkRecordLength));
    for (int i = 0; i < records.size(); ++i) {
      ASSERT_TRUE(ws.workFile.writeRecord(i + 1, records[i]));
      ws.sheets.SheetOrder[size_t(i)] = i + 1;
      ws.sheets.Combo1[0].add(records[i].left(9));
      ws.sheets.Combo1[1].add(records[i].mid(20, 4));
    }
    ws.sheets.SheetCount = int(records.size());
    ws.sheets.Combo1[0].index = ws.sheets.Combo1[1].index = 0;
  }

  void resetCanvases() {
    front.reset();
    back.reset();
  }

  // The band fill of a question row (its first operation), as drawn last.
  const CanvasOp* band(int q) const {
    RowPlace p;
    if (!questionPlace(ws.main.geometry, ws.options.standard(), q, p)) return nullptr;
    const SheetGeometry& g = ws.main.geometry;
    const RecordingCanvas& c = p.page == 0 ? front : back;
    const CanvasOp* found = nullptr;
    for (const CanvasOp& op : c.ops())
      if (op.kind == CanvasOp::FillBox && op.x1 == g.ColumnLeft[size_t(p.firstColumn)] - 305 &&
          op.y1 == g.RowTop[size_t(p.row)] - 15)
        found = &op;
    return found;
  }

  // The bubbles of a row that are filled light grey, as numbers 1..5 or 1..20.
  std::vector<int> filledBubbles(int q) const {
    RowPlace p;
    questionPlace(ws.main.geometry, ws.options.standard(), q, p);
    const SheetGeometry& g = ws.main.geometry;
    const RecordingCanvas& c = p.page == 0 ? front : back;
    std::vector<int> out;
    for (int col = p.firstColumn; col <= p.lastColumn; ++col)
      for (const CanvasOp& op : c.ops())
        if (op.kind == CanvasOp::FillBox && op.color == colors::LightGrey &&
            op.x1 == g.ColumnLeft[size_t(col)] && op.y1 == g.RowTop[size_t(p.row)]) {
          out.push_back(col - p.firstColumn + 1);
          break;
        }
    return out;
  }

  // Background colour of an identity block (its first fill).
  Rgb blockColour(const QString& title) const {
    const SheetGeometry& g = ws.main.geometry;
    int left = g.StudentNoLeft[1];
    if (title == kSectionTitle) left = g.SectionLeft[1];
    if (title == kExamCodeTitle) left = g.ExamCodeLeft[1];
    if (title == kAnswerSheetTitle) left = g.SheetNoLeft[1];
    Rgb found(1, 2, 3);
    for (const CanvasOp& op : front.ops())
      if (op.kind == CanvasOp::FillBox && op.x1 == left - 250 && op.y1 == g.SheetTopMargin + 130)
        found = op.color;
    return found;
  }

  std::vector<const CanvasOp*> texts(const RecordingCanvas& c) const {
    std::vector<const CanvasOp*> out;
    for (const CanvasOp& op : c.ops())
      if (op.kind == CanvasOp::Text) out.push_back(&op);
    return out;
  }

  ExamWorkspace ws;
  RecordingCanvas front{8200, 6300}, back{8200, 6300};
  std::unique_ptr<SheetPicture> picture;
};

}  // namespace

TEST_F(SheetPictureTest, StandardRowPlaceColoursAndBubbles) {
  ws.options.QuestionCount = 100;
  ws.score.AnswerStatus[1] = 2;
  ws.score.AnswerStatus[150] = 2;  // beyond the question count: not red
  struct Case {
    int q, answer;
    bool highlight;
    int page;
    double bandLeft, bandTop, bandRight, bandBottom;
    Rgb bandColour, numberColour;
  };
  const Case cases[] = {
      {1, 2, true, 0, 195, 3035, 1916, 3215, colors::Cyan, colors::Red},
      {60, 5, false, 0, 6195, 5835, 7916, 6015, colors::White, colors::Purple},
      {75, 0, true, 1, 195, 2835, 1916, 3015, colors::Cyan, colors::Purple},
      {150, 1, true, 1, 2195, 5835, 3916, 6015, colors::LightGrey, colors::Purple},
      {180, 3, true, 1, 6195, 5835, 7916, 6015, colors::LightGrey, colors::Purple},
  };
  for (const Case& c : cases) {
    resetCanvases();
    picture->PrintBubbleRow(c.q, c.answer, c.highlight);
    const RecordingCanvas& page = c.page == 0 ? front : back;
    ASSERT_TRUE((c.page == 0 ? back : front).ops().empty()) << c.q;
    const CanvasOp& b = page.ops().front();
    ASSERT_EQ(b.kind, CanvasOp::FillBox) << c.q;
    EXPECT_EQ(b.x1, c.bandLeft) << c.q;
    EXPECT_EQ(b.y1, c.bandTop) << c.q;
    EXPECT_EQ(b.x2, c.bandRight) << c.q;
    EXPECT_EQ(b.y2, c.bandBottom) << c.q;
    EXPECT_EQ(b.color, c.bandColour) << c.q;

    const auto t = texts(page);
    ASSERT_EQ(t.size(), 6u) << c.q;
    EXPECT_EQ(t[0]->text, QString::number(c.q));
    EXPECT_EQ(t[0]->x1, c.bandLeft + 5);
    EXPECT_EQ(t[0]->y1, c.bandTop + 15);
    EXPECT_EQ(t[0]->color, c.numberColour) << c.q;
    EXPECT_EQ(t[0]->font, (FontSpec{"Times New Roman", 7, false, false}));
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(t[size_t(k)]->text, QString(QChar(u'A' + k - 1)));
      EXPECT_EQ(t[size_t(k)]->color, colors::Purple);
      EXPECT_EQ(t[size_t(k)]->x1, c.bandLeft + 305 + (k - 1) * 304 + 45);
      EXPECT_EQ(t[size_t(k)]->y1, c.bandTop + 15 - 10);
    }
    EXPECT_EQ(page.ofKind(CanvasOp::Box).size(), 5u);
    EXPECT_EQ(filledBubbles(c.q), c.answer >= 1 ? std::vector<int>{c.answer} : std::vector<int>{}) << c.q;
    EXPECT_EQ(page.foreColor(), colors::Purple);
  }
}

TEST_F(SheetPictureTest, ExtendedRowReadsItsMarksFromTheRecord) {
  useFormat(SheetFormat::Extended);
  ws.options.QuestionCount = 45;
  QStringList perQuestion;
  for (int q = 1; q <= 45; ++q) perQuestion << QString();
  perQuestion[15] = "AT";   // question 16
  perQuestion[44] = "CDE";  // question 45
  ws.current.CurrentRecord =
      sheet("123456789|001:000* [0001]", extendedAnswers(perQuestion), kExtendedRecordLength);

  picture->PrintBubbleRow(16, 3, false);  // the answer argument is ignored
  EXPECT_TRUE(front.ops().empty());
  EXPECT_EQ(band(16)->y1, 50 - 15);
  EXPECT_EQ(band(16)->x2, 7716 + 150 + 50);
  EXPECT_EQ(filledBubbles(16), (std::vector<int>{1, 20}));
  const auto t = texts(back);
  ASSERT_EQ(t.size(), 21u);
  EXPECT_EQ(t[20]->text, "T");
  EXPECT_EQ(t[20]->x1, 7716 + 45);

  picture->PrintBubbleRow(45, 0, true);
  EXPECT_EQ(band(45)->y1, 5850 - 15);
  EXPECT_EQ(filledBubbles(45), (std::vector<int>{3, 4, 5}));

  resetCanvases();
  picture->PrintBubbleRow(15, 0, true);
  EXPECT_EQ(band(15)->y1, 5850 - 15);  // front page, row 30
  EXPECT_TRUE(back.ops().empty());
}

TEST_F(SheetPictureTest, StudentNumberBlockWithRepairedNumber) {
  picture->StudSecCode(kStudentNumberTitle, "BL?456789", true);
  const auto& ops = front.ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[0].kind, CanvasOp::FillBox);
  EXPECT_EQ(ops[0].color, colors::Cyan);
  EXPECT_EQ((std::vector<double>{ops[0].x1, ops[0].y1, ops[0].x2, ops[0].y2}),
            (std::vector<double>{250, 180, 3242, 2860}));

  const CanvasOp* title = front.findText("STUDENT NUMBER");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x1, 500 + (3082 - 500) / 2.0 - 14 * 50);
  EXPECT_EQ(title->y1, 500);
  // The digits above the block, one per column.
  const CanvasOp* b = front.findText("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x1, 530);
  EXPECT_EQ(b->y1, 250);

  // Letters read as digit 0; "?" fills nothing.
  std::vector<std::pair<double, double>> grey;
  for (const CanvasOp& op : ops)
    if (op.kind == CanvasOp::FillBox && op.color == colors::LightGrey && op.y1 >= 850)
      grey.push_back({op.x1, op.y1});
  const std::vector<std::pair<double, double>> expected = {{500, 850},   {804, 850},   {1412, 1650},
                                                           {1716, 1850}, {2020, 2050}, {2324, 2250},
                                                           {2628, 2450}, {2932, 2650}};
  EXPECT_EQ(grey, expected);

  // 90 cells, each outlined and labelled " 0" .. " 9".
  EXPECT_EQ(front.ofKind(CanvasOp::Box).size(), 2u + 90u);
  const CanvasOp* label = front.findText(" 0");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->x1, 500 + 75 - 40);
  EXPECT_EQ(label->y1, 850 + 75 - 85);
  EXPECT_NE(front.findText(" 9"), nullptr);
}

TEST_F(SheetPictureTest, AnswerSheetBlockShowsItsDigitAtItsPlace) {
  picture->StudSecCode(kAnswerSheetTitle, "1    ", false);
  EXPECT_EQ(blockColour(kAnswerSheetTitle), colors::White);
  std::vector<double> grey;
  for (const CanvasOp& op : front.ops())
    if (op.kind == CanvasOp::FillBox && op.color == colors::LightGrey && op.y1 == 850) grey.push_back(op.x1);
  EXPECT_EQ(grey, (std::vector<double>{5966}));
  for (int j = 1; j <= 5; ++j) EXPECT_NE(front.findText(" " + QString::number(j)), nullptr) << j;
  EXPECT_EQ(front.findText(" 0"), nullptr);
  // One row of five cells, ending 50 below the digit-0 row.
  const auto boxes = front.ofKind(CanvasOp::Box);
  ASSERT_EQ(boxes.size(), 2u + 5u);
  EXPECT_EQ(boxes[1].y2, 1000 + 50);
  EXPECT_EQ(boxes[1].x2, 7940 + 150);
}

TEST_F(SheetPictureTest, ScoreBoxShowsTheMarkingResult) {
  setKey("ABCDEABCDE", 10);
  ws.current.CurrentRecord = sheet("123456789|001:000* [0001]", "ABCBB");
  MarkSheet(ws, false);  // draws the score box through the hook
  const CanvasOp& fill = front.ops().front();
  EXPECT_EQ(fill.kind, CanvasOp::FillBox);
  EXPECT_EQ(fill.color, colors::White);
  EXPECT_EQ((std::vector<double>{fill.x1, fill.y1, fill.x2, fill.y2}),
            (std::vector<double>{5736, 1750, 8090, 2650}));
  const auto t = texts(front);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0]->text, "Sheet 1 Score");
  EXPECT_EQ(t[0]->x1, (5736 + 8090) / 2.0 - 500);
  EXPECT_EQ(t[0]->y1, 1780);
  EXPECT_EQ(t[1]->text, "Number Correct:  3");
  EXPECT_EQ(t[2]->text, "Number Incorrect:  2");
  EXPECT_EQ(t[3]->text, "Score:  3.00   30.0 %");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t[size_t(i)]->x1, 5786);
    EXPECT_EQ(t[size_t(i)]->y1, 1800 + 200 * i);
    EXPECT_EQ(t[size_t(i)]->font, (FontSpec{"Times New Roman", 10, false, false}));
  }
  EXPECT_EQ(front.font(), (FontSpec{"Times New Roman", 7, false, false}));
  EXPECT_FLOAT_EQ(ws.score.GradePercent, 30.0f);
}

TEST_F(SheetPictureTest, Banner) {
  picture->KVUname();
  const auto t = texts(front);
  ASSERT_EQ(t.size(), 4u);
  // x0 = (7790 - 6116) / 2 + 5966 - 900 = 5903, y0 = 1050 + 75. The words
  // start at x0, x0 + 400 and x0 + 1800 unless the one before is wider: here
  // the recording canvas's 130 twips a character make "The " end at 6423
  // and "UNIVERSITY" at 7723, followed by a blank and a half (195).
  const struct {
    const char* text;
    double x, y;
    bool italic;
  } expected[] = {{"The ", 5903, 1125, true},
                  {"UNIVERSITY", 6423, 1125, false},
                  {"of", 7918, 1125, true},
                  {"VALDRENNA", 5803, 1400, false}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i]->text, expected[i].text);
    EXPECT_EQ(t[i]->x1, expected[i].x) << i;
    EXPECT_EQ(t[i]->y1, expected[i].y) << i;
    EXPECT_EQ(t[i]->font, (FontSpec{"Times New Roman", 13, false, expected[i].italic})) << i;
  }
  EXPECT_FALSE(front.font().italic);
}

// In a real face the words are as wide as that face makes them: each starts
// after the one before it ends, and never before its designed place.
TEST_F(SheetPictureTest, BannerWordsNeverOverlapInTheFontInUse) {
  ImageCanvas a(900, 600), b(900, 600);
  SheetPicture real(ws, a, b);
  real.KVUname();
  const auto& t = a.drawnTexts();
  ASSERT_EQ(t.size(), 4u);
  const double designed[] = {5903, 6303, 7703};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(t[i].x, designed[i]) << t[i].text.toStdString();
    if (i == 2) break;
    FontSpec f;
    f.name = t[i].font;
    f.size = t[i].size;
    f.italic = t[i].italic;
    a.setFont(f);
    EXPECT_LE(t[i].x + a.textWidth(t[i].text), t[i + 1].x)
        << t[i].text.toStdString() << " runs into " << t[i + 1].text.toStdString();
  }
}

TEST_F(SheetPictureTest, NoSheetsDrawsTheBlankTemplateWithoutHighlights) {
  ws.options.QuestionCount = 20;
  ws.options.SectionCodes = 2;
  ws.options.Mapping = 2;
  LoadSheet(ws);
  EXPECT_EQ(ws.current.CurrentRecord, ws.current.BlankSheetTemplate);
  EXPECT_EQ(ws.current.CurrentRecordNo, 0);
  EXPECT_EQ(ws.main.SheetStudentNo, QString(9, ' '));
  EXPECT_EQ(ws.main.AnswerSheetMarks, "1    ");
  for (const QString& title : {kStudentNumberTitle, kSectionTitle, kExamCodeTitle, kAnswerSheetTitle})
    EXPECT_EQ(blockColour(title), colors::White) << title.toStdString();
  for (int q = 1; q <= 180; ++q) {
    ASSERT_NE(band(q), nullptr) << q;
    EXPECT_EQ(band(q)->color, colors::White) << q;
  }
}

TEST_F(SheetPictureTest, ListedSheetsWithoutSelectionOrReadableRecordDrawTheBlankSheet) {
  setKey("ABCDE", 5);
  listSheets({sheet("123456789|001:000* [0001]", "ABCDE")});
  ws.sheets.Combo1[0].index = -1;
  LoadSheet(ws);
  EXPECT_EQ(ws.current.CurrentRecord, ws.current.BlankSheetTemplate);
  EXPECT_EQ(ws.current.CurrentRecordNo, 0);
  EXPECT_EQ(band(1)->color, colors::White);

  // A position whose record is not in the work file.
  ws.sheets.Combo1[0].index = 0;
  ws.sheets.SheetOrder[0] = 7;
  resetCanvases();
  LoadSheet(ws);
  EXPECT_EQ(ws.current.CurrentRecord, ws.current.BlankSheetTemplate);
  EXPECT_EQ(ws.current.CurrentRecordNo, 0);
  EXPECT_EQ(band(1)->color, colors::White);
}

TEST_F(SheetPictureTest, StudentSheetHighlightsWhatNeedsAttention) {
  setKey("ABCDEABCDE", 10);
  ws.options.SectionCodes = 2;
  ws.options.SectionCodeMin = 1;
  ws.options.SectionCodeMax = 100;
  ws.options.Mapping = 2;  // on; code 333 has no key
  // q2 "?", q4 a letter beyond E, q5 and q7 to q10 blank.
  const QString rec = sheet("123456789|500:333* [0001]", "A?AF A");
  listSheets({rec});
  ws.sheets.SheetFlags[0] = 1;

  LoadSheet(ws);
  EXPECT_EQ(ws.current.CurrentRecord, rec);
  EXPECT_EQ(ws.current.CurrentRecordNo, 1);
  EXPECT_EQ(ws.main.SheetSection, "500");
  EXPECT_EQ(ws.main.SheetExamCode, "333");
  EXPECT_EQ(blockColour(kStudentNumberTitle), colors::White);
  EXPECT_EQ(blockColour(kSectionTitle), colors::Cyan);
  EXPECT_EQ(blockColour(kExamCodeTitle), colors::Cyan);
  EXPECT_EQ(blockColour(kAnswerSheetTitle), colors::White);
  EXPECT_EQ(ws.main.controls.Label17.caption, " X");

  const struct {
    int q;
    Rgb band;
    std::vector<int> filled;
  } rows[] = {{1, colors::White, {1}}, {2, colors::Cyan, {}},       {3, colors::White, {1}},
              {4, colors::White, {}},  {5, colors::Cyan, {}},       {6, colors::White, {1}},
              {10, colors::Cyan, {}},  {11, colors::LightGrey, {}}, {180, colors::LightGrey, {}}};
  for (const auto& r : rows) {
    EXPECT_EQ(band(r.q)->color, r.band) << r.q;
    EXPECT_EQ(filledBubbles(r.q), r.filled) << r.q;
  }

  // The section inside the range and exam mapping off clear both flags.
  ws.options.SectionCodeMax = 999;
  ws.options.Mapping = 1;
  ws.sheets.SheetFlags[0] = 0;
  resetCanvases();
  LoadSheet(ws);
  EXPECT_EQ(blockColour(kSectionTitle), colors::White);
  EXPECT_EQ(blockColour(kExamCodeTitle), colors::White);
  EXPECT_EQ(ws.main.controls.Label17.caption, "");
}

TEST_F(SheetPictureTest, WrongAnswersHaveRedNumbersWithinTheQuestionCount) {
  setKey("ABCDE", 5);
  listSheets({sheet("123456789|001:000* [0001]", "ABCEE")});
  LoadSheet(ws);
  int numbers = 0;
  for (const CanvasOp* t : texts(front)) {
    if (t->x1 != 200) continue;  // question numbers of the first group
    ++numbers;
    EXPECT_EQ(t->color, t->text == "4" ? colors::Red : colors::Purple) << t->text.toStdString();
  }
  EXPECT_EQ(numbers, 15);
  EXPECT_EQ(ws.score.NumCorrect, 4);
}

TEST_F(SheetPictureTest, KeyViewShowsTheMasterKeyUnflagged) {
  setKey("ABC E", 8);
  ws.options.SectionCodes = 2;
  ws.options.Mapping = 2;
  ws.main.view = 2;
  LoadSheet(ws);
  EXPECT_TRUE(ws.current.CurrentRecord.startsWith("999999999|000:000*1[0000]ABC E"));
  EXPECT_EQ(ws.main.SheetStudentNo, "999999999");
  EXPECT_EQ(ws.main.SheetSection, "000");
  EXPECT_EQ(ws.main.SheetExamCode, "000");
  EXPECT_EQ(ws.main.AnswerSheetMarks, "1    ");
  for (const QString& title : {kStudentNumberTitle, kSectionTitle, kExamCodeTitle, kAnswerSheetTitle})
    EXPECT_EQ(blockColour(title), colors::White) << title.toStdString();
  EXPECT_EQ(band(1)->color, colors::White);
  EXPECT_EQ(band(4)->color, colors::Cyan);
  EXPECT_EQ(band(6)->color, colors::Cyan);
  EXPECT_EQ(band(9)->color, colors::LightGrey);
  EXPECT_EQ(filledBubbles(3), (std::vector<int>{3}));

  // No key yet: the blank template's answers under the key head.
  ws.keys.AnswerKeys[1].clear();
  resetCanvases();
  LoadSheet(ws);
  EXPECT_EQ(ws.current.CurrentRecord, "999999999|000:000*1[0000]" + QString(180, ' '));
}

TEST_F(SheetPictureTest, ExtendedSheetHighlightsBlankAndOvermarkedAnswers) {
  useFormat(SheetFormat::Extended);
  setKey(extendedAnswers({"A", "B", "CD", "", "E"}), 5);
  // q1 marks more letters than the key; q2 blank; q3 fewer; q4 unkeyed with
  // two letters; q5 right; q6 beyond the count but marked.
  const QString rec = sheet("123456789|001:000* [0001]", extendedAnswers({"AB", "", "C", "FG", "E", "T"}),
                            kExtendedRecordLength);
  listSheets({rec});
  LoadSheet(ws);
  const struct {
    int q;
    Rgb band;
    std::vector<int> filled;
  } rows[] = {{1, colors::Cyan, {1, 2}},   {2, colors::Cyan, {}},      {3, colors::White, {3}},
              {4, colors::White, {6, 7}},  {5, colors::White, {5}},    {6, colors::LightGrey, {20}},
              {16, colors::LightGrey, {}}, {45, colors::LightGrey, {}}};
  for (const auto& r : rows) {
    ASSERT_NE(band(r.q), nullptr) << r.q;
    EXPECT_EQ(band(r.q)->color, r.band) << r.q;
    EXPECT_EQ(filledBubbles(r.q), r.filled) << r.q;
  }
  EXPECT_EQ(back.ofKind(CanvasOp::Box).size(), 30u * 20u);
}

TEST_F(SheetPictureTest, RefreshScreenClearsDrawsBannerScoreBoxThenSheet) {
  setKey("ABCDE", 5);
  listSheets({sheet("123456789|001:000* [0001]", "ABCDE")});
  ws.common.SheetEdited = true;
  ws.current.CurrentRecord = sheet("123456789|001:000* [0001]", "EDCBA");
  ws.current.CurrentRecordNo = 1;
  RefreshScreen(ws);

  // The edited sheet went back to the work file before it was read again.
  EXPECT_EQ(ws.current.CurrentRecord.mid(25, 5), "EDCBA");
  EXPECT_FALSE(ws.common.SheetEdited);

  ASSERT_FALSE(front.ops().empty());
  EXPECT_EQ(front.ops().front().kind, CanvasOp::Clear);
  EXPECT_EQ(front.ops().front().color, colors::White);
  EXPECT_EQ(back.ops().front().kind, CanvasOp::Clear);
  const auto t = texts(front);
  ASSERT_GE(t.size(), 8u);
  EXPECT_EQ(t[0]->text, "The ");
  EXPECT_EQ(t[3]->text, "VALDRENNA");
  EXPECT_EQ(t[4]->text, "Sheet 1 Score");
  // Then the identity blocks, the score box of the marking and the rows.
  std::vector<QString> order;
  for (const CanvasOp* op : t)
    if (op->text == "STUDENT NUMBER" || op->text == "ANSWER SHEET" || op->text == "Sheet 1 Score" ||
        op->text == "60")
      order.push_back(op->text);
  EXPECT_EQ(order,
            (std::vector<QString>{"Sheet 1 Score", "STUDENT NUMBER", "ANSWER SHEET", "Sheet 1 Score", "60"}));
  EXPECT_EQ(ws.score.NumCorrect, 1);
}

TEST(ImageCanvas, XorDrawnTwiceRestoresThePicture) {
  ensureGuiApp();
  ImageCanvas c(200, 100);
  c.fillBox(0, 0, 1500, 1500, colors::Cyan);
  c.setForeColor(colors::Purple);
  c.box(300, 300, 2400, 1200);
  const QImage before = c.image().copy();
  c.setDrawMode(DrawMode::Xor);
  c.setForeColor(colors::White);
  c.line(750, 0, 750, 1400);
  c.line(30, 750, 2900, 750);
  EXPECT_NE(c.image(), before);
  c.line(750, 0, 750, 1400);
  c.line(30, 750, 2900, 750);
  EXPECT_EQ(c.image(), before);
  // White over cyan inverts to red.
  c.line(750, 0, 750, 1400);
  EXPECT_EQ(c.image().pixel(50, 10), qRgb(255, 0, 0));
}

// At a HiDPI screen's ratio the picture has as many device pixels; shapes
// land on whole device pixels, every edge of a box as wide as the others,
// an exclusive-or drawing drawn twice still restores it, and texts keep
// their twips and are dropped by a fill over them as at a ratio of 1.
TEST(ImageCanvas, DrawsInDevicePixelsAtTheScreensRatio) {
  ensureGuiApp();
  for (double ratio : {1.5, 2.0}) {
    ImageCanvas c(101, 60);
    c.setDevicePixelRatio(ratio);
    const QImage& blank = c.image();
    EXPECT_EQ(blank.devicePixelRatio(), ratio);
    EXPECT_EQ(blank.size(), QSize(int(std::ceil(101 * ratio)), int(std::ceil(60 * ratio))));
    EXPECT_EQ(c.innerWidth(), 101 * 15);
    c.setForeColor(colors::Purple);
    c.box(150, 150, 1200, 600);  // device pixels from 10 r to 80 r, 10 r to 40 r
    const QImage boxed = c.image().copy();
    const int a = int(std::floor(150 * ratio / 15 + 0.5)), d = int(std::floor(600 * ratio / 15 + 0.5));
    const int e = int(std::floor(1200 * ratio / 15 + 0.5));
    // The outline's pixels across each edge, a few pixels either side.
    auto width = [&](int x0, int y0, int dx, int dy) {
      int n = 0;
      for (int i = -4; i <= 4; ++i) n += boxed.pixel(x0 + i * dx, y0 + i * dy) == qRgb(128, 0, 128);
      return n;
    };
    const int edge = width(a, (a + d) / 2, 1, 0);
    EXPECT_EQ(edge, ratio < 2 ? 1 : 2) << ratio;
    EXPECT_EQ(width((a + e) / 2, a, 0, 1), edge) << ratio;
    EXPECT_EQ(width(e, (a + d) / 2, 1, 0), edge) << ratio;
    EXPECT_EQ(width((a + e) / 2, d, 0, 1), edge) << ratio;
    c.setDrawMode(DrawMode::Xor);
    c.setForeColor(colors::White);
    c.line(700, 0, 700, 900);
    c.circle(700, 450, 200);
    EXPECT_NE(c.image(), boxed);
    c.line(700, 0, 700, 900);
    c.circle(700, 450, 200);
    EXPECT_EQ(c.image(), boxed) << ratio;
    c.setDrawMode(DrawMode::Copy);
    c.setForeColor(colors::Black);
    c.setFont(FontSpec{"Times New Roman", 10, false, false});
    c.text(300, 250, "Score");
    ASSERT_EQ(c.drawnTexts().size(), 1u);
    EXPECT_EQ(c.drawnTexts()[0].x, 300);
    c.fillBox(240, 200, 1000, 560, colors::White);
    EXPECT_TRUE(c.drawnTexts().empty()) << ratio;
  }
}

TEST(ImageCanvas, FillsAreInclusiveAtFifteenTwipsPerPixel) {
  ensureGuiApp();
  ImageCanvas c(40, 40);
  EXPECT_EQ(c.innerWidth(), 600);
  c.fillBox(150, 150, 300, 300, colors::LightGrey);
  const QImage& img = c.image();
  EXPECT_EQ(img.pixel(10, 10), qRgb(192, 192, 192));
  EXPECT_EQ(img.pixel(20, 20), qRgb(192, 192, 192));
  EXPECT_EQ(img.pixel(21, 20), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(9, 10), qRgb(255, 255, 255));
}

TEST(ImageCanvas, KeepsTextsUntilCleared) {
  ensureGuiApp();
  ImageCanvas c(300, 100);
  c.setFont(FontSpec{"Times New Roman", 10, false, true});
  c.text(100, 200, "Score");
  c.text(100.5, 400, "Sheet");
  ASSERT_EQ(c.drawnTexts().size(), 2u);
  EXPECT_EQ(c.drawnTexts()[1].x, 100.5);
  EXPECT_EQ(c.drawnTexts()[1].font, "Times New Roman");
  EXPECT_EQ(c.drawnTexts()[1].size, 10);
  EXPECT_TRUE(c.drawnTexts()[1].italic);
  EXPECT_GT(c.textWidth("Score"), 300);
  EXPECT_GT(c.textHeight("Score"), 150);
  c.clear();
  EXPECT_TRUE(c.drawnTexts().empty());
}

// Boxes and fills give the pixels the painter gives for the same shapes,
// in order with the texts drawn between them, and in either mode: on the
// picture, across its edges, outside it and a pixel thin.
TEST(ImageCanvas, BoxesAndFillsDrawThePaintersPixels) {
  ensureGuiApp();
  constexpr int kW = 60, kH = 40;
  struct Shape {
    int a, b, c, d;  // pixels; a box's corners in any order
    bool fill;
  };
  const Shape shapes[] = {
      {5, 5, 20, 15, true},    {20, 15, 5, 5, false},  {10, 8, 10, 30, false},  {3, 12, 50, 12, false},
      {7, 7, 7, 7, false},     {7, 7, 7, 7, true},     {-5, -5, 8, 8, false},   {50, 30, 70, 50, false},
      {-20, 10, 80, 14, true}, {61, 2, 70, 9, false},  {-9, -9, -1, -1, true},  {0, 0, 59, 39, false},
      {12, 3, 40, 36, true},   {13, 4, 39, 35, false}, {30, 20, 31, 21, false}, {58, 38, 90, 90, true}};
  const Rgb colours[] = {colors::Purple, colors::Cyan, colors::Red, colors::LightGrey};
  auto same = [](const QImage& got, const QImage& want) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (got.pixel(x, y) != want.pixel(x, y))
          return QString("%1,%2 is %3, not %4")
              .arg(x)
              .arg(y)
              .arg(got.pixel(x, y), 0, 16)
              .arg(want.pixel(x, y), 0, 16)
              .toStdString();
    return std::string();
  };
  // Read after every shape, and only at the end (the painter still open).
  for (const bool readEach : {true, false}) {
    for (const DrawMode mode : {DrawMode::Copy, DrawMode::Xor}) {
      SCOPED_TRACE(mode == DrawMode::Xor ? "exclusive or" : "copy");
      ImageCanvas canvas(kW, kH);
      QImage want(kW, kH, QImage::Format_RGB32);
      want.fill(Qt::white);
      QPainter p(&want);
      p.setRenderHint(QPainter::Antialiasing, false);
      if (mode == DrawMode::Xor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      canvas.setDrawMode(mode);
      canvas.setFont(FontSpec{"Times New Roman", 10, false, false});
      QFont font("Times New Roman");
      font.setPointSizeF(10);
      p.setFont(font);
      int i = 0;
      for (const Shape& s : shapes) {
        const Rgb rgb = colours[i++ % 4];
        const QColor colour(rgb.r, rgb.g, rgb.b);
        const int a = std::min(s.a, s.c), b = std::min(s.b, s.d), c = std::max(s.a, s.c),
                  d = std::max(s.b, s.d);
        if (s.fill) {
          canvas.fillBox(s.a * 15, s.b * 15, s.c * 15, s.d * 15, rgb);
          p.fillRect(QRect(QPoint(a, b), QPoint(c, d)), colour);
        } else {
          canvas.setForeColor(rgb);
          canvas.box(s.a * 15, s.b * 15, s.c * 15, s.d * 15);
          p.setPen(QPen(colour, 1));
          p.setBrush(Qt::NoBrush);
          p.drawRect(QRect(a, b, c - a, d - b));
        }
        if (i % 3 == 0) {
          canvas.setForeColor(colors::Black);
          canvas.text(a * 15, b * 15, "Ag");
          p.setPen(Qt::black);
          QStaticText t("Ag");
          t.setTextFormat(Qt::PlainText);
          p.drawStaticText(QPointF(a, b), t);
        }
        if (readEach) {
          ASSERT_EQ(same(canvas.image(), want), "") << "after shape " << i;
        }
      }
      EXPECT_EQ(same(canvas.image(), want), "");
    }
  }
}

// The record holds what is on the picture: an opaque fill over a text's ink
// drops it; a fill that leaves part of it showing, or an exclusive-or fill,
// keeps it; the same text drawn on its own place shows once.
TEST(ImageCanvas, FillOverATextDropsItFromTheRecord) {
  ensureGuiApp();
  ImageCanvas c(600, 300);
  c.setFont(FontSpec{"Times New Roman", 10, false, false});
  const double w = c.textWidth("Score"), h = c.textHeight("Score");
  auto texts = [&c] {
    QStringList t;
    for (const DrawnText& d : c.drawnTexts()) t << d.text;
    return t.join(',');
  };
  c.text(1000, 1000, "Score");
  c.text(3000, 1000, "Sheet");
  c.text(1000, 3000, "Total");
  c.text(5000, 3000, "   ");
  c.fillBox(2990 + w / 2, 990, 3010 + w, 1010 + h, colors::White);  // half of "Sheet"
  EXPECT_EQ(texts(), "Score,Sheet,Total,   ");
  c.setDrawMode(DrawMode::Xor);
  c.fillBox(0, 0, 9000, 4500, colors::White);
  EXPECT_EQ(texts(), "Score,Sheet,Total,   ");
  c.setDrawMode(DrawMode::Copy);
  c.fillBox(985, 985, 1015 + w, 1015 + h, colors::Cyan);  // all of "Score"
  EXPECT_EQ(texts(), "Sheet,Total,   ");
  c.fillBox(4985, 2985, 5015 + c.textWidth("   "), 3015 + h, colors::White);  // where the blanks stand
  EXPECT_EQ(texts(), "Sheet,Total");
  c.text(1000, 3000, "Total");  // drawn again where it stood
  EXPECT_EQ(texts(), "Sheet,Total");
  c.text(1000, 1000, "Again");
  c.fillBox(0, 0, 9000, 4500, colors::White);  // the whole picture
  EXPECT_EQ(texts(), "");
}

// A picture of thousands of texts keeps the same record through redraws in
// another order, exclusive-or copies, fills over some of them and redraws of
// texts already dropped. The model: a text drawn on its own place replaces
// its newest copy, an exclusive-or text is added, a fill drops whatever it
// covers whole.
TEST(ImageCanvas, ManyTextsKeepTheirRecordThroughFillsAndRedraws) {
  ensureGuiApp();
  constexpr int kSide = 50, kStep = 600;  // twips between texts, 40 pixels
  ImageCanvas c(kSide * 40 + 40, kSide * 40 + 40);
  c.setFont(FontSpec{"Times New Roman", 10, false, false});
  using Place = std::pair<int, int>;  // column, row
  std::vector<Place> model;
  auto draw = [&](Place p, bool exclusive) {
    c.setDrawMode(exclusive ? DrawMode::Xor : DrawMode::Copy);
    c.text(p.first * kStep, p.second * kStep, QString(QChar(u'A' + (p.first + p.second) % 5)));
    const auto newest = std::find(model.rbegin(), model.rend(), p);
    if (!exclusive && newest != model.rend()) model.erase(std::next(newest).base());
    model.push_back(p);
  };
  // Whole over the text at `p`, or over its right part only.
  auto fill = [&](Place p, bool whole) {
    c.setDrawMode(DrawMode::Copy);
    const double x = p.first * kStep, y = p.second * kStep;
    c.fillBox(x + (whole ? -75 : 60), y - 75, x + 450, y + 450, colors::White);
    if (whole) std::erase(model, p);
  };
  auto record = [&c] {
    std::vector<Place> r;
    for (const DrawnText& d : c.drawnTexts()) r.push_back({int(d.x) / kStep, int(d.y) / kStep});
    return r;
  };
  std::vector<Place> all;
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col) all.push_back({col, row});

  for (const Place& p : all) draw(p, false);
  for (auto p = all.rbegin(); p != all.rend(); ++p) draw(*p, false);
  ASSERT_EQ(record(), model);
  ASSERT_EQ(model.size(), all.size());
  for (int col = 0; col < kSide; ++col) draw({col, 0}, true);
  draw({0, 0}, false);
  ASSERT_EQ(record(), model);
  for (const Place& p : all) fill(p, p.first % 2 == 0);
  ASSERT_EQ(record(), model);
  EXPECT_EQ(model.size(), all.size() / 2 + kSide / 2);
  for (const Place& p : all)
    if (p.second % 7 == 0) draw(p, false);
  for (int round = 0; round < 3; ++round) {
    for (const Place& p : all)
      if (p.first % 3 == 0) fill(p, true);
    for (const Place& p : all)
      if (p.first % 3 == 0 && p.second % 2 == round % 2) draw(p, false);
  }
  EXPECT_EQ(record(), model);
  c.fillBox(-1000, -1000, 99000, 99000, colors::White);
  EXPECT_TRUE(c.drawnTexts().empty());
}

// Renders sample sheets for a look by eye and checks a few pixels of them.
TEST_F(SheetPictureTest, RendersBothPagesToPng) {
  const QString out = QStringLiteral(VT_OUTPUT);
  ASSERT_TRUE(QDir().mkpath(out));
  const SheetGeometry& g = ws.main.geometry;
  ImageCanvas pages[2] = {ImageCanvas(g.SheetDrawWidth / 15, g.SheetDrawHeight / 15),
                          ImageCanvas(g.SheetDrawWidth / 15, g.SheetDrawHeight / 15)};
  picture.reset();
  SheetPicture pic(ws, pages[0], pages[1]);
  pic.installHooks();

  for (SheetFormat f : {SheetFormat::Standard, SheetFormat::Extended}) {
    const bool standard = f == SheetFormat::Standard;
    useFormat(f);
    ws.workFile.close();
    QFile::remove(temp + "/vantx001.tmp");
    ws.sheets = SheetTable();
    QString answers;
    if (standard) {
      QString key;
      for (int q = 0; q < 150; ++q) key += QChar(u'A' + (q * 7) % 5);
      setKey(key, 150);
      answers = key;
      answers[2] = 'B';
      answers[5] = '?';
      answers[8] = ' ';
      answers[70] = 'E';
    } else {
      QStringList k, s;
      for (int q = 0; q < 40; ++q) k << QString(QChar(u'A' + q % 20));
      setKey(extendedAnswers(k), 40);
      s = k;
      s[1] = "BC";
      s[3] = "";
      s[20] = "ACT";
      answers = extendedAnswers(s);
    }
    listSheets({sheet("12345678?|012:000* [0042]", answers, ws.options.recordLength())});
    RefreshScreen(ws);
    const QString name = standard ? QStringLiteral("standard") : QStringLiteral("extended");
    EXPECT_TRUE(pages[0].image().save(out + "/sheet_" + name + "_front.png"));
    EXPECT_TRUE(pages[1].image().save(out + "/sheet_" + name + "_back.png"));

    // Row 2's band on the front page: cyan for a doubly marked Extended answer, white otherwise.
    const QImage& img = pages[0].image();
    const QRgb bandPixel = img.pixel((g.ColumnLeft[1] - 60) / 15, (g.RowTop[17] + 40) / 15);
    EXPECT_EQ(bandPixel, standard ? qRgb(255, 255, 255) : qRgb(0, 255, 255)) << name.toStdString();
    // The student-number block is cyan for the unreadable digit.
    EXPECT_EQ(img.pixel((g.StudentNoLeft[1] - 200) / 15, (g.SheetTopMargin + 160) / 15), qRgb(0, 255, 255));
    EXPECT_FALSE(pages[0].drawnTexts().empty());
  }
}
