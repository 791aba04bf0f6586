/*
 * Checks how the exam statistics reports are laid out on a recording print target, using pages,
 * text positions, bold heads and graph origins. load writes a work file of generated sheets and an
 * answer key, runs the statistics, and must be called before any print. SetUp sends the printer
 * dialog hook through the real dialog handlers, so cancelDialog decides whether a print goes
 * ahead. It also swaps the graph hooks for recorders. Tests clear graphs before printing so that
 * only that print's calls remain.
 */
#include "reports/examreports.h"

#include <gtest/gtest.h>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/views.h"
#include "reports/printing.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

// gtest finds this overload by argument lookup and shows QString values in failure messages as
// quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

class ExamReports : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // Every port starts as a fake, and then only the printer is pointed at the recording target.
    ws.ports = fakes.ports();
    ws.ports.printer = &printer;
    ws.options.ExamTitleText = "Biology";
    installViewHooks(ws);
    installAnalysisViewHooks(ws);
    // The hooks are assigned after the install calls, so these are the ones in force. The dialog
    // is activated and, unless activation already closed it, clicked with button index 1 when
    // cancelDialog is set and 0 otherwise. The result is whatever the form ended up choosing.
    ws.hooks.ShowForm3 = [this] {
      ++dialogs;
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (!f.closed) Form3Command1Click(ws, f, cancelDialog ? 1 : 0);
      return f.chosen;
    };
    // Each graph call is snapshotted when it happens, so page is the printer's page count at that
    // moment, which is the page the graph lands on.
    auto record = [this](const QString& name) {
      graphs.push_back(
          {name, ws.common.DrawOnPrinter, ws.common.GraphOriginX, ws.common.GraphOriginY, printer.pages()});
    };
    ws.hooks.LetterGraph = [record](int which) { record("LetterGraph " + QString::number(which)); };
    ws.hooks.LetterPie = [record] { record("LetterPie"); };
    ws.hooks.GradeGraph = [record] { record("GradeGraph"); };
    ws.hooks.QuestionGraph = [record](int which) { record("QuestionGraph " + QString::number(which)); };
  }

  // `students` sheets on `questions` questions, answers spread over the
  // choices so every analysis has something to list.
  void load(int students, int questions, SheetFormat format = SheetFormat::Standard) {
    // Format and template are set first because the record length and the answer field width
    // depend on them.
    ws.options.format = format;
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(format);
    const bool standard = format == SheetFormat::Standard;
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", standard ? 207 : 927));
    ws.current.WorkFilePath = temp + "/vantx001.tmp";
    // Choice index c = (s*7 + q*3 + s*q) % 5; for s=1, q=2 that is 15 % 5 = 0, giving 'A'. In the
    // extended format a 20-wide field gets two marks, at c and at 19-c; c=0 puts 'A' at 0 and 'T'
    // at 19.
    auto answer = [&](int s, int q) {
      const int c = (s * 7 + q * 3 + s * q) % 5;
      if (standard) return QString(QChar('A' + c));
      QString f(20, ' ');
      f[c] = QChar('A' + c);
      f[19 - c] = QChar('T' - c);
      return f;
    };
    // Student s gets number 100000000+s and a four-digit sequence s+1, and is stored as record
    // s+1. SheetOrder maps position s to that record.
    for (int s = 0; s < students; ++s) {
      QString sheet = ws.current.BlankSheetTemplate;
      setCol(sheet, 1, QString::number(100000000 + s));
      setCol(sheet, 11, "001");
      setCol(sheet, 15, "000");
      setCol(sheet, 21, formatPattern(s + 1, QStringLiteral("0000")));
      QString answers;
      for (int q = 1; q <= questions; ++q) answers += answer(s, q);
      setCol(sheet, 26, answers);
      ASSERT_TRUE(ws.workFile.writeRecord(s + 1, sheet));
      ws.sheets.SheetOrder[size_t(s)] = s + 1;
    }
    ws.sheets.SheetCount = students;
    QString key = ws.current.BlankSheetTemplate;
    setCol(key, 1, "999999999");
    QString keyAnswers;
    // Key answer q is student (q % 3)'s answer, so the key agrees with some students on some
    // questions and the lists are not uniform.
    for (int q = 1; q <= questions; ++q) keyAnswers += answer(q % 3, q);
    setCol(key, 26, keyAnswers);
    ws.keys.AnswerKeys[1] = key;
    ws.options.QuestionCount = questions;
    CalcPerfect(ws);
    ws.common.StatsStale = true;
    ASSERT_TRUE(DisplayExamStats(ws));
    views(ws, 1);
  }

  int rowsOn(int page, const QString& needleStart) const {
    int n = 0;
    for (const auto& it : printer.items) n += it.page == page && it.text.startsWith(needleStart);
    return n;
  }

  // What a graph hook saw: the draw-on-printer flag, the graph origin and the current page.
  struct GraphCall {
    QString name;
    bool onPrinter;
    int x, y, page;
  };
  FakePorts fakes;
  RecordingPrintTarget printer;
  ExamWorkspace ws;
  std::vector<GraphCall> graphs;
  int dialogs = 0;
  bool cancelDialog = false;
};

// Stat values are overwritten after load so the formatting of undefined and fractional values can
// be checked. Labels must fall at x 4300 and y = 1194 + 310*(i-1); label 3, for example, sits at
// 1814.
TEST_F(ExamReports, DescriptivePage) {
  load(6, 5);
  ws.analysis.stats.StatValues[4] = kStatUndefined;
  ws.analysis.stats.StatValues[7] = kStatUndefined;
  ws.analysis.stats.StatValues[1] = 62.25f;
  ws.analysis.stats.StatValues[6] = kStatUndefined;  // only items 4 and 7 have words for it
  graphs.clear();
  PrintStatReportsClick(ws, 1);
  EXPECT_EQ(ws.analysis.Option2, 0);
  ASSERT_EQ(printer.pages(), 1);
  const ExamStatistics& s = ws.analysis.stats;
  for (int i = 1; i <= 14; ++i) {
    const auto label = printer.find(s.StatLabels[size_t(i)]);
    ASSERT_FALSE(label.empty()) << i;
    EXPECT_EQ(label[0].x, 4300) << i;
    EXPECT_EQ(label[0].y, 1194 + 310 * (i - 1)) << i;
  }
  QStringList values;
  for (const auto& it : printer.items)
    if (it.x == 6800) values << it.text;
  ASSERT_EQ(values.size(), 14);
  // 62.25 is exact in a float, so "62.3" shows that this half rounds upward.
  EXPECT_EQ(values[0], "62.3");
  EXPECT_EQ(values[3], "multi");
  EXPECT_EQ(values[5], "-9999.0");
  EXPECT_EQ(values[6], "n/a");
  EXPECT_EQ(values[7], "6");
  const QStringList t = printer.pageText(1);
  // The first head line carries the date and ends with the page number.
  EXPECT_EQ(t[1], "       2024/03/05" + QString(75, ' ') + " 1 ");
  EXPECT_EQ(t[2].trimmed(), "Biology");
  EXPECT_EQ(t[2].indexOf("Biology"), 45);  // column round(50 - 3.5) = 46, half to even
  EXPECT_FALSE(printer.find("Mean:")[0].bold);

  // The three graph origins are 2388 apart, which is twelve line heights of 199. DrawOnPrinter
  // must be back to false afterwards.
  ASSERT_EQ(graphs.size(), 3u);
  const char* names[3] = {"LetterGraph 0", "LetterPie", "GradeGraph"};
  const int ys[3] = {5970, 8358, 10746};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(graphs[size_t(i)].name, names[i]);
    EXPECT_TRUE(graphs[size_t(i)].onPrinter);
    EXPECT_EQ(graphs[size_t(i)].x, 3800);
    EXPECT_EQ(graphs[size_t(i)].y, ys[i]);
  }
  EXPECT_FALSE(ws.common.DrawOnPrinter);
  EXPECT_EQ(fakes.progress.max, 10);
  EXPECT_EQ(fakes.progress.value, 4);
  EXPECT_FALSE(fakes.progress.visible);
  EXPECT_EQ(printer.endDocs, 1);
}

// Reports 2, 3 and 4 select lists 1, 3 and 4 and head labels 0/1, 3/4 and 5/6. Report 4 needs
// three list pages for 51 questions, and report 2 adds a graph page.
TEST_F(ExamReports, ListReportsBreakEveryFiftyLines) {
  load(8, 51);
  struct Case {
    int report;
  } cases[] = {{2}, {3}, {4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    graphs.clear();
    PrintStatReportsClick(ws, c.report);
    const int list = c.report == 2 ? 1 : c.report == 3 ? 3 : 4;
    EXPECT_EQ(ws.analysis.Option2, list);
    const ListModel& lm = c.report == 2   ? ws.analysis.List2
                          : c.report == 3 ? ws.analysis.List3
                                          : ws.analysis.List4;
    const QString h1 = ws.analysis.Label4[c.report == 2 ? 0 : c.report == 3 ? 3 : 5].caption;
    const QString h2 = ws.analysis.Label4[c.report == 2 ? 1 : c.report == 3 ? 4 : 6].caption;
    // The block is centred across 87 character widths of 120, offset 960.
    const double x = printRound((120.0 * 95 - 120.0 * 8 - 120.0 * h1.size()) / 2 + 960);

    const int listPages = c.report == 4 ? 3 : 2;
    ASSERT_EQ(printer.pages(), c.report == 2 ? 3 : listPages);
    std::vector<const RecordingPrintTarget::Item*> rows;
    for (const auto& it : printer.items)
      if (it.x == x && it.y > 7 * 199) rows.push_back(&it);
    ASSERT_EQ(int(rows.size()), lm.count());
    // 1.25 line heights apart, from 1.25 below the second head line.
    double y = 7 * 199;
    for (int i = 0; i < int(rows.size()); ++i) {
      // y is rounded at every step, so errors build up. Row 0 is round(1393 + 248.75) = 1642, row
      // 1 is round(1642 + 248.75) = 1891, and row 50 starts again as 1642 on page 2.
      if (i % 50 == 0) y = 7 * 199;
      y = printRound(1.25 * 199 + y);
      EXPECT_EQ(rows[size_t(i)]->y, y) << i;
      EXPECT_EQ(rows[size_t(i)]->text, lm.items[i]) << i;
      EXPECT_EQ(rows[size_t(i)]->page, i / 50 + 1) << i;
      EXPECT_FALSE(rows[size_t(i)]->bold);
    }
    // Both head lines, bold, on every list page.
    for (int page = 1; page <= listPages; ++page) {
      int heads = 0;
      for (const auto& it : printer.items)
        if (it.page == page && it.x == x && (it.y == 6 * 199 || it.y == 7 * 199)) {
          ++heads;
          EXPECT_TRUE(it.bold);
          EXPECT_EQ(it.text, it.y == 6 * 199 ? h1 : h2);
        }
      EXPECT_EQ(heads, 2) << page;
      EXPECT_EQ(printer.pageText(page)[2].trimmed(), "Biology");
    }
    // Only the question graph reaches the printer, at y 995 (five line heights) on its own page.
    if (c.report == 2) {
      std::vector<GraphCall> printed;
      for (const auto& g : graphs)
        if (g.onPrinter) printed.push_back(g);
      ASSERT_EQ(printed.size(), 1u);
      EXPECT_EQ(printed[0].name, "QuestionGraph 4");
      EXPECT_EQ(printed[0].x, 3800);
      EXPECT_EQ(printed[0].y, 995);
      EXPECT_EQ(printed[0].page, 3);
      EXPECT_EQ(printer.pageText(3).size(), 3);  // the page head alone
    }
    EXPECT_FALSE(ws.analysis.List2Busy || ws.analysis.List3Busy || ws.analysis.List4Busy);
    EXPECT_FALSE(ws.common.DrawOnPrinter);
  }
}

// With two lines per question and 50 rows per page, 26 questions give 52 rows, so questions 1 to
// 25 fill page 1.
TEST_F(ExamReports, DiscriminaterNeverSplitsAQuestion) {
  load(8, 26);
  PrintStatReportsClick(ws, 4);
  ASSERT_EQ(printer.pages(), 2);
  int onPage2 = 0;
  for (const auto& it : printer.items) onPage2 += it.page == 2 && it.y > 7 * 199;
  EXPECT_EQ(onPage2, 2);  // question 26's two lines
}

// The selected row is put back after a print. A cancelled dialog starts no document, leaves the
// selection as it was, and clears the busy flag and the progress display.
TEST_F(ExamReports, SelectedRowsComeBackAndCancelPrintsNothing) {
  load(8, 12);
  Option2Click(ws, 1);
  ws.analysis.List2.index = 4;
  PrintStatReportsClick(ws, 2);
  EXPECT_EQ(ws.analysis.List2.index, 4);
  EXPECT_EQ(printer.endDocs, 1);

  cancelDialog = true;
  ws.analysis.List2.index = 7;
  PrintStatReportsClick(ws, 2);
  EXPECT_EQ(ws.analysis.List2.index, 7);
  EXPECT_EQ(printer.endDocs, 1);
  EXPECT_FALSE(ws.analysis.List2Busy);
  EXPECT_FALSE(fakes.progress.visible);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
}

// All four choice pages, A–E through P–T, print whatever page was scrolled to. Each has one row
// per question, and a fifth page holds the graph.
TEST_F(ExamReports, ExtendedPrintsEveryChoicePage) {
  load(6, 3, SheetFormat::Extended);
  Option2Click(ws, 3);
  HScroll1Change(ws, 2);
  graphs.clear();
  PrintStatReportsClick(ws, 2);
  EXPECT_EQ(ws.analysis.ChoicePage, 3);
  ASSERT_EQ(printer.pages(), 5);
  const char* heads[4] = {"A    B    C    D    E  Blank", "F    G    H    I    J  Blank",
                          "K    L    M    N    O  Blank", "P    Q    R    S    T  Blank"};
  for (int page = 1; page <= 4; ++page) {
    int rows = 0;
    bool head = false;
    for (const auto& it : printer.items) {
      if (it.page != page) continue;
      rows += it.y > 7 * 199;
      head = head || (it.y == 7 * 199 && it.text.endsWith(heads[page - 1]));
    }
    EXPECT_EQ(rows, 3) << page;
    EXPECT_TRUE(head) << page;
  }
  int printed = 0;
  for (const auto& g : graphs) printed += g.onPrinter;
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(graphs.back().page, 5);
  // The list on screen is the last page's.
  EXPECT_TRUE(ws.analysis.Label4[1].caption.endsWith(heads[3]));
}

// Counting items at the two head y values also shows that no page-head line lands on those rows.
TEST_F(ExamReports, NoQuestionsPrintsTheHeadsOnly) {
  load(4, 0);
  PrintStatReportsClick(ws, 3);
  ASSERT_EQ(printer.pages(), 1);
  int below = 0, heads = 0;
  for (const auto& it : printer.items) {
    below += it.y > 7 * 199;
    heads += it.y == 6 * 199 || it.y == 7 * 199;
  }
  EXPECT_EQ(below, 0);
  EXPECT_EQ(heads, 2);
}

// Rows share the head's x, so a head wider than the area gives a smaller offset and moves the
// whole block: (11400 - 960 - 12000)/2 + 960 = 180.
TEST_F(ExamReports, LongHeadMovesTheBlockLeft) {
  load(4, 3);
  PrintStatReportsClick(ws, 3);
  const QString h1 = ws.analysis.Label4[3].caption;
  ASSERT_FALSE(printer.find(h1).empty());
  EXPECT_EQ(printer.find(h1)[0].x, printRound((120.0 * 87 - 120.0 * h1.size()) / 2 + 960));

  ws.analysis.Label4[3].caption = QString(100, 'h');
  PrintExamStats(ws, 3);
  const auto rows = printer.find(ws.analysis.List3.items[0]);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].x, 180);  // (11400 - 960 - 12000) / 2 + 960
  EXPECT_EQ(printer.find(QString(100, 'h'))[0].x, 180);
}

// With the printer failing after 20 prints, only the error message appears. The document is still
// ended once, on one page, and the flags and progress display are reset.
TEST_F(ExamReports, PrinterFailureEndsTheReport) {
  load(8, 60);
  printer.failAfterPrints = 20;
  PrintStatReportsClick(ws, 2);
  EXPECT_EQ(fakes.prompter.messages, QStringList{kPrintErrorMessage});
  EXPECT_EQ(printer.endDocs, 1);
  EXPECT_EQ(printer.pages(), 1);
  EXPECT_FALSE(ws.common.DrawOnPrinter);
  EXPECT_FALSE(ws.analysis.List2Busy);
  EXPECT_FALSE(fakes.progress.visible);
}

}  // namespace
