// The printed reports on the real printer page: rendered to PDF files and
// read back with pdftotext, so what reaches the paper is checked, graphs
// included. The PDFs stay under VT_OUTPUT for looking at.

#include "reports/examreports.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "analysis/draw/analysisgraphs.h"
#include "common/textutil.h"
#include "exam/marking.h"
#include "exam/sheetrecord.h"
#include "mainwindow/views.h"
#include "reports/draw/printerpage.h"
#include "reports/printing.h"
#include "reports/studentanswers.h"
#include "support/fakes.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "examreports_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

QString runTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages of a PDF as text, laid out as printed (form feeds between pages).
QStringList pdfPages(const QString& path) {
  QString text = runTool("pdftotext", {"-layout", path, "-"});
  if (text.endsWith(u'\f')) text.chop(1);
  return text.split(u'\f');
}

QString collapse(const QString& s) {
  return s.simplified();
}

bool hasLine(const QString& page, const QString& wanted) {
  for (const QString& line : page.split(u'\n'))
    if (collapse(line) == collapse(wanted)) return true;
  return false;
}

class PrintedReports : public TempFolderTest {
 protected:
  void SetUp() override {
    guiApp();
    TempFolderTest::SetUp();
    QDir().mkpath(VT_OUTPUT);
    ws.ports = fakes.ports();
    installViewHooks(ws);
    installAnalysisViewHooks(ws);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ws.options.ExamTitleText = "Geology 210";
    graphs = std::make_unique<AnalysisGraphs>(ws, std::array<Canvas*, 8>{});
    graphs->installHooks();
  }

  // A printer page writing `name` under VT_OUTPUT, chosen in the dialog.
  QString usePdf(const QString& name) {
    const QString path = QString(VT_OUTPUT) + "/" + name;
    QFile::remove(path);
    page = PrinterPage::pdf(QString());
    ws.ports.printer = page.get();
    graphs->setPrinterPage(page.get());
    ws.hooks.ShowForm3 = [this, path] {
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (f.closed) return f.chosen;
      fakes.prompter.file(path);
      Form3Command1Click(ws, f, 0);
      return f.chosen;
    };
    return path;
  }

  void load(int students, int questions) {
    ws.options.format = SheetFormat::Standard;
    ws.current.BlankSheetTemplate = BlankSheetTemplateFor(SheetFormat::Standard);
    ASSERT_TRUE(ws.workFile.create(temp + "/vantx001.tmp", 207));
    ws.current.WorkFilePath = temp + "/vantx001.tmp";
    const QString key = QString("ABCDE").repeated(questions / 5 + 1).left(questions);
    for (int s = 0; s < students; ++s) {
      QString answers = key;
      for (int q = 0; q < questions; ++q)
        if ((s * 5 + q * 3) % 7 < s % 4)
          answers[q] = (q + s) % 6 == 0 ? QChar(' ') : QChar('A' + (q + 1 + s) % 5);
      QString sheet = ws.current.BlankSheetTemplate;
      setCol(sheet, 1, QString::number(300000000 + s * 17));
      setCol(sheet, 11, "001");
      setCol(sheet, 15, "000");
      setCol(sheet, 21, formatPattern(s + 1, QStringLiteral("0000")));
      setCol(sheet, 26, answers);
      ASSERT_TRUE(ws.workFile.writeRecord(s + 1, sheet));
      ws.sheets.SheetOrder[size_t(s)] = s + 1;
    }
    ws.sheets.SheetCount = students;
    QString k = ws.current.BlankSheetTemplate;
    setCol(k, 1, "999999999");
    setCol(k, 26, key);
    ws.keys.AnswerKeys[1] = k;
    ws.options.QuestionCount = questions;
    CalcPerfect(ws);
    ws.common.StatsStale = true;
  }

  FakePorts fakes;
  ExamWorkspace ws;
  std::unique_ptr<AnalysisGraphs> graphs;
  std::unique_ptr<PrinterPage> page;
};

TEST_F(PrintedReports, PdfPrinterOffersCourierAtTenPoint) {
  auto p = PrinterPage::pdf(QString());
  EXPECT_EQ(p->printerNames(), QStringList{"PDF file"});
  EXPECT_TRUE(p->printsToFile());
  EXPECT_EQ(PrinterFontCheck(*p), "Courier");
  EXPECT_DOUBLE_EQ(p->fontSize(), 10.0);
  // Courier 10 point: twelve characters to the inch.
  EXPECT_NEAR(p->textWidth(QString(12, 'M')), 1440.0, 2.0);
  EXPECT_DOUBLE_EQ(p->pageWidth(), 8.0 * 1440);
  EXPECT_DOUBLE_EQ(p->pageHeight(), 10.5 * 1440);
  p->setOrientation(kLandscape);
  p->setPaperSize(kPaperLegal);
  EXPECT_DOUBLE_EQ(p->pageWidth(), 13.5 * 1440);
  p->setOrientation(7);  // a code the printer does not know is not taken
  EXPECT_EQ(p->orientation(), kLandscape);
}

TEST_F(PrintedReports, DescriptiveWithItsGraphs) {
  load(30, 20);
  const QString pdf = usePdf("descriptive.pdf");
  PrintStatReportsClick(ws, 1);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty()) << fakes.prompter.messages.join("|").toStdString();
  const QStringList pages = pdfPages(pdf);
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(hasLine(pages[0], "2024/03/05 1"));
  EXPECT_TRUE(hasLine(pages[0], "Geology 210"));
  const ExamStatistics& s = ws.analysis.stats;
  for (int i = 1; i <= 14; ++i) {
    QString value = formatPattern(s.StatValues[size_t(i)], s.StatFormats[size_t(i)]);
    if (i == 4 && s.StatValues[4] == kStatUndefined) value = "multi";
    if (i == 7 && s.StatValues[7] == kStatUndefined) value = "n/a";
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QRegularExpression::escape(s.StatLabels[size_t(i)]) +
                                                     " +" + QRegularExpression::escape(value) + "\\n")))
        << s.StatLabels[size_t(i)].toStdString() << " " << value.toStdString();
  }
  // The graphs drew on the page: the PDF holds far more than the text.
  EXPECT_GT(QFileInfo(pdf).size(), 3000);
  EXPECT_FALSE(ws.common.DrawOnPrinter);
}

TEST_F(PrintedReports, GeneralItemAnalysisPages) {
  load(12, 55);
  const QString pdf = usePdf("generalitem.pdf");
  PrintStatReportsClick(ws, 2);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
  const QStringList pages = pdfPages(pdf);
  ASSERT_EQ(pages.size(), 3);
  const AnalysisState& a = ws.analysis;
  for (int p = 0; p < 2; ++p) {
    EXPECT_TRUE(hasLine(pages[p], "2024/03/05 " + QString::number(p + 1))) << p;
    EXPECT_TRUE(hasLine(pages[p], a.Label4[0].caption)) << p;
    EXPECT_TRUE(hasLine(pages[p], a.Label4[1].caption)) << p;
  }
  for (int r = 0; r < a.List2.count(); ++r) EXPECT_TRUE(hasLine(pages[r / 50], a.List2.items[r])) << r;
  EXPECT_FALSE(hasLine(pages[0], a.List2.items[50]));
  // The graph page: its head and the graph's caption.
  EXPECT_TRUE(hasLine(pages[2], "2024/03/05 3"));
  EXPECT_TRUE(pages[2].contains("Cronbach Alpha = "));
}

TEST_F(PrintedReports, StudentAnswersStyles) {
  load(3, 10);
  const QString pdf = usePdf("answers.pdf");
  views(ws, 1);
  fakes.prompter.answer(vbOK);
  PrintAnswers(ws);
  const QStringList pages = pdfPages(pdf);
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(hasLine(
      pages[0],
      "Student: 300000000  Exam Code: 000  Mark: 100.0%  Raw Score: 10.0  Correct:  10   Incorrect:  0"));
  EXPECT_TRUE(hasLine(pages[0], "00 ABCDEABCDE"));
  EXPECT_TRUE(hasLine(pages[0], kInstructorOnlyLine));
  // Plain, bold and italic faces of the one mono font.
  const QString fonts = runTool("pdffonts", {pdf});
  EXPECT_TRUE(fonts.contains("Bold")) << fonts.toStdString();
  EXPECT_TRUE(fonts.contains("Italic") || fonts.contains("Oblique")) << fonts.toStdString();
}

TEST_F(PrintedReports, OrientationChangesFromTheNextPage) {
  const QString path = QString(VT_OUTPUT) + "/orientation.pdf";
  auto p = PrinterPage::pdf(path);
  p->setFontName("Courier");
  p->print("portrait");
  p->setOrientation(kLandscape);
  p->newPage();
  p->print("landscape");
  p->endDoc();
  EXPECT_FALSE(p->failed());
  const QString info = runTool("pdfinfo", {"-f", "1", "-l", "2", path});
  EXPECT_TRUE(info.contains(QRegularExpression("Page +1 size: +612 x 792"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page +2 size: +792 x 612"))) << info.toStdString();
}

// Text printed in pieces, each in its own style, lands where each piece was
// printed: pieces that go on one another, a column taken left of the print
// position, a line drawn between pieces and a character the face lacks.
TEST_F(PrintedReports, PiecesOfALineLandAtTheirColumns) {
  const QString path = QString(VT_OUTPUT) + "/pieces.pdf";
  auto p = PrinterPage::pdf(path);
  ASSERT_EQ(PrinterFontCheck(*p), "Courier");
  printAt(*p, 3, "Student:", 120);
  for (int i = 0; i < 6; ++i) {
    p->setBold(i % 3 == 1);
    p->setItalic(i % 3 == 2);
    if (i == 0)
      printAt(*p, 12, "A", 120);
    else
      p->print(QString(QChar('A' + i)));
  }
  p->setBold(false);
  p->setItalic(false);
  p->line(0, 0, 100, 100);
  p->print(QString::fromUtf8("G\u2713H"));
  printAt(*p, 5, "next", 120);  // left of the print position: the next line
  p->endDoc();
  ASSERT_FALSE(p->failed());
  const QString html = runTool("pdftotext", {"-bbox", path, "-"});
  static const QRegularExpression word("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
  QStringList found;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    // Columns from the quarter-inch margin, six points each; lines of ten.
    found << QString("%1@%2,%3")
                 .arg(m.captured(3))
                 .arg(qRound((m.captured(1).toDouble() - 18) / 6.0))
                 .arg(qRound((m.captured(2).toDouble() - 18) / 10.0));
  }
  EXPECT_EQ(found, (QStringList{"Student:@2,0", QString::fromUtf8("ABCDEFG\u2713H@11,0"), "next@4,1"}))
      << html.toStdString();
}

TEST_F(PrintedReports, UnwritablePdfIsAPrintError) {
  load(3, 5);
  usePdf("unused.pdf");
  ws.hooks.ShowForm3 = [this] {
    PrinterDialogForm f;
    Form3Activate(ws, f);
    fakes.prompter.file(temp + "/no/such/folder/x.pdf");
    Form3Command1Click(ws, f, 0);
    return f.chosen;
  };
  PrintStatReportsClick(ws, 3);
  EXPECT_EQ(fakes.prompter.messages, QStringList{kPrintErrorMessage});
  EXPECT_FALSE(ws.common.DrawOnPrinter);
  EXPECT_FALSE(ws.analysis.List3Busy);
  // The printer works again for the next report.
  const QString pdf = usePdf("after-error.pdf");
  fakes.prompter.messages.clear();
  PrintStatReportsClick(ws, 3);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(pdf));
}

// The PDF replaces the chosen name only once all of it was written: another
// name of the old file (a hard link) shows the new report as well, since the
// file keeps its links; a planted link's target and an old file on a full
// disk keep their bytes.
TEST_F(PrintedReports, PdfIsANewFileRenamedIntoPlace) {
  load(3, 5);
  const auto writeFile = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  };
  const auto readFile = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray("(unreadable)");
  };
  const auto printTo = [this](const QString& path) {
    usePdf("unused.pdf");
    ws.hooks.ShowForm3 = [this, path] {
      PrinterDialogForm f;
      Form3Activate(ws, f);
      fakes.prompter.file(path);
      Form3Command1Click(ws, f, 0);
      return f.chosen;
    };
    fakes.prompter.messages.clear();
    PrintStatReportsClick(ws, 3);
  };

  // An old file with a second name: the link is kept, both names show the report.
  const QString linked = temp + "/linked.pdf", other = temp + "/other-name";
  ASSERT_TRUE(writeFile(linked, "old report"));
  ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(other).constData()), 0);
  printTo(linked);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty()) << fakes.prompter.messages.join('|').toStdString();
  EXPECT_TRUE(readFile(linked).startsWith("%PDF"));
  EXPECT_EQ(readFile(other), readFile(linked));

  // A link planted at the name: the link is replaced, what it points at stays.
  const QString victim = temp + "/victim.txt", planted = temp + "/planted.pdf";
  ASSERT_TRUE(writeFile(victim, "someone's file"));
  ASSERT_TRUE(QFile::link(victim, planted));
  printTo(planted);
  EXPECT_TRUE(fakes.prompter.messages.isEmpty()) << fakes.prompter.messages.join('|').toStdString();
  EXPECT_EQ(readFile(victim), "someone's file");
  EXPECT_FALSE(QFileInfo(planted).isSymLink());
  EXPECT_TRUE(readFile(planted).startsWith("%PDF"));

  // No room for the document: a print error, and the old file as it was.
  const QString full = temp + "/full.pdf";
  ASSERT_TRUE(writeFile(full, "old report"));
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  small.rlim_cur = 600;  // bytes: less than the document
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  printTo(full);
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(fakes.prompter.messages, QStringList{kPrintErrorMessage});
  EXPECT_EQ(readFile(full), "old report");
  EXPECT_EQ(QDir(temp).entryList({"full.pdf*"}, QDir::Files | QDir::Hidden), QStringList{"full.pdf"});

  // A folder the user may not write in, holding a file the user may: no new
  // file can be made there, so nothing is printed and the old file stays.
  const QString folder = temp + "/read-only", kept = folder + "/kept.pdf";
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(writeFile(kept, "old report"));
  const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther;
  for (const QString& up : {QFileInfo(temp).path(), temp}) QFile::setPermissions(up, everyone);
  QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
  QFile::setPermissions(folder, everyone & ~QFileDevice::WriteOwner);
  EXPECT_TRUE(asUnprivileged([&] {
    auto p = PrinterPage::pdf(kept);
    p->setFontName("Courier");
    p->print("new report");
    p->endDoc();
    return p->failed() && readFile(kept) == "old report";
  }));
  EXPECT_EQ(readFile(kept), "old report");
}

}  // namespace
