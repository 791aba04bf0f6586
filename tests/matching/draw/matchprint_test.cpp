// The match printout on the real printer page, rendered to PDF and read
// back with pdftotext; the PDF stays under VT_OUTPUT for looking at.

#include "reports/matchprint.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include "../matchclass.h"
#include "mainwindow/draw/recordingcanvas.h"
#include "matching/draw/matchgraphs.h"
#include "matching/matchgraphdata.h"
#include "matching/matchrun.h"
#include "matching/matchview.h"
#include "reports/draw/printerpage.h"
#include "reports/printing.h"

namespace {

QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "matchprint_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

QStringList pdfPages(const QString& path) {
  QProcess p;
  p.start("pdftotext", {"-layout", path, "-"});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  QString text = QString::fromUtf8(p.readAllStandardOutput());
  if (text.endsWith(u'\f')) text.chop(1);
  return text.split(u'\f');
}

bool hasLine(const QString& page, const QString& wanted) {
  for (const QString& line : page.split(u'\n'))
    if (line.simplified() == wanted.simplified()) return true;
  return false;
}

}  // namespace

TEST_F(MatchTest, PrintedPairPageInPdf) {
  guiApp();
  QDir().mkpath(VT_OUTPUT);
  const QString path = QStringLiteral(VT_OUTPUT "/match_print.pdf");
  QFile::remove(path);
  auto page = PrinterPage::pdf(QString());
  ws.ports.printer = page.get();
  ws.hooks.ShowForm3 = [this, path] {
    PrinterDialogForm f;
    Form3Activate(ws, f);
    if (f.closed) return f.chosen;
    fakes.prompter.file(path);
    Form3Command1Click(ws, f, 0);
    return f.chosen;
  };
  MatchDrawing drawing(ws, nullptr);
  drawing.installHooks();
  ws.options.ExamTitleText = QStringLiteral("Geology 210");

  loadSmallClass();
  fakes.prompter.input("100000001");
  fakes.prompter.input("100000004");
  MatchingAnalysisClick(ws, 1);
  ASSERT_EQ(ws.analysis.List5.count(), 3);
  ws.match.GraphKind = 1;
  PrintMatchAnalysis(ws);
  EXPECT_FALSE(ws.common.DrawOnPrinter);
  EXPECT_FALSE(fakes.prompter.messages.contains("Unexpected Print Error..Print Ended"));

  const QStringList pages = pdfPages(path);
  ASSERT_EQ(pages.size(), 1);
  const QString& p = pages[0];
  EXPECT_TRUE(hasLine(p, "Geology 210")) << p.toStdString();
  EXPECT_TRUE(hasLine(p, ws.analysis.Label12.caption));
  for (const QString& l : ws.analysis.List5.items) EXPECT_TRUE(hasLine(p, l)) << l.toStdString();
  EXPECT_TRUE(hasLine(p, "Student ExamCode 123456789012345678901234567890123456789012345678901234567890"));
  EXPECT_TRUE(p.contains("100000004          AB") || hasLine(p, "100000004 AB"));
  // The normal-curve graphs' texts, one set per graph.
  EXPECT_EQ(p.count("ChiSq"), 3);
  EXPECT_EQ(p.count("df=5"), 3);
}

namespace {

// A class of 90 students on 40 questions from the test's own generator, a
// few of whom copied: an all-students run lists several pairs whose
// group-against-all files the pages share.
QStringList copyingClass(QString& key) {
  unsigned state = 29;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  key.clear();
  for (int q = 0; q < 40; ++q) key += QChar(u'A' + next() % 5);
  QStringList sheets;
  for (int i = 0; i < 90; ++i) {
    QString a;
    if (i % 15 == 14) {
      a = col(sheets[int(next() % unsigned(i))], 26, 40);
      a[int(next() % 40)] = u'E';
    } else {
      const unsigned ability = 30 + next() % 60;
      for (int q = 0; q < 40; ++q) a += next() % 100 < ability ? key[q] : QChar(u"ABCDE "[next() % 6]);
    }
    sheets << matchSheet(SheetFormat::Standard, QStringLiteral("%1").arg(500000001 + i * 37), "000", a);
  }
  return sheets;
}

QByteArray opsText(const RecordingCanvas& c) {
  QByteArray out;
  for (const CanvasOp& op : c.ops())
    out += QStringLiteral("%1 %2 %3 %4 %5 %6,%7,%8 %9 %10 %11 %12 %13\n")
               .arg(int(op.kind))
               .arg(op.x1)
               .arg(op.y1)
               .arg(op.x2)
               .arg(op.y2)
               .arg(op.color.r)
               .arg(op.color.g)
               .arg(op.color.b)
               .arg(int(op.style))
               .arg(op.width)
               .arg(op.font.name)
               .arg(op.font.size)
               .arg(op.text)
               .toUtf8();
  return out;
}

std::string sha256(const QByteArray& b) {
  return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().toStdString();
}

// Bytes this process has read through read() so far.
qint64 bytesRead() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& l : io.readAll().split('\n'))
    if (l.startsWith("rchar:")) return l.mid(6).trimmed().toLongLong();
  return -1;
}

class MatchPrintout : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    guiApp();
    pdf = work + "/match_all.pdf";
    page = PrinterPage::pdf(QString());
    ws.ports.printer = page.get();
    ws.hooks.ShowForm3 = [this] {
      PrinterDialogForm f;
      Form3Activate(ws, f);
      if (f.closed) return f.chosen;
      fakes.prompter.file(pdf);
      Form3Command1Click(ws, f, 0);
      return f.chosen;
    };
    ws.options.ExamTitleText = QStringLiteral("Geology 210");
    drawing = std::make_unique<MatchDrawing>(ws, &picture);
    drawing->installHooks();
    QString key;
    const QStringList sheets = copyingClass(key);
    load(SheetFormat::Standard, sheets, key, 40);
    ws.options.ZLimit = 3.2f;
    MatchingAnalysisClick(ws, 2);
  }

  // The printout's text as pdftotext reads it, pages joined by form feeds.
  QString printedText() {
    QFile::remove(pdf);
    PrintMatchAnalysis(ws);
    EXPECT_FALSE(fakes.prompter.messages.contains(kPrintErrorMessage));
    return pdfPages(pdf).join(u'\f');
  }
  // The graphs of the printout as they are drawn on its pages.
  QByteArray printedGraphs() {
    RecordingCanvas paper(11520, 15120);
    drawing->setPrinterPage(&paper);
    PrintMatchAnalysis(ws);
    drawing->setPrinterPage(nullptr);
    return opsText(paper);
  }
  // Picture3 as each listed pair draws it in turn.
  QByteArray viewDrawing() {
    QByteArray all;
    for (int i = 0; i < ws.analysis.List5.count(); i += 3) {
      picture.reset();
      ws.analysis.List5.index = i;
      ws.match.MatchTripleShown = -1;
      List5Click(ws);
      all += opsText(picture);
    }
    return all;
  }
  // The match files the listed lines name, each once.
  QStringList namedFiles() const {
    QStringList files;
    for (const QString& l : ws.analysis.List5.items)
      if (!files.contains(matchFilePath(col(l, 1, 7)))) files << matchFilePath(col(l, 1, 7));
    return files;
  }

  QString pdf;  // in the test's working folder
  std::unique_ptr<PrinterPage> page;
  RecordingCanvas picture{9000, 4335};
  std::unique_ptr<MatchDrawing> drawing;
};

}  // namespace

// The printout of an all-students run and the view's drawings of its pairs,
// in both graph kinds, stay what counting each file afresh for every graph
// gave (their digests).
TEST_F(MatchPrintout, PagesAndGraphsOfAnAllStudentsRun) {
  ASSERT_EQ(ws.analysis.List5.count(), 21);
  // The printed text, the graphs on paper and Picture3, per kind.
  const char* const digests[2][3] = {
      {"05aee515832194e8f066f67ba668d80a62d7780e90c4e5f3ecacad8e98dda2a3",
       "6abe234ecb351d6d63be2b73230ca68e826b987afb860ff50f8b6d5360a152ed",
       "7f690a660d36897090088bce248eb3628577155649d19ea5bf9e0ba3c7345ec4"},
      {"2e5588d32a79069c4514eddf9154b86332050a42fad76657677aabb7d8cf2420",
       "dcd8223c6ee7a49c029dd7823ef288996f8d37ec45e19f9439d33c4abce2a865",
       "7aa6b8ca5bb3eef06ad572273df0d35d90fa348d37ab7de7a24a695534d72eaf"},
  };
  for (int kind : {0, 1}) {
    Option3Click(ws, kind);
    const QString text = printedText();
    EXPECT_EQ(text.count(u'\f') + 1, 7);
    EXPECT_EQ(sha256(text.toUtf8()), digests[kind][0]) << text.toStdString();
    EXPECT_EQ(text.count("ChiSq"), kind == 1 ? 21 : 0);
    EXPECT_EQ(sha256(printedGraphs()), digests[kind][1]);
    EXPECT_EQ(sha256(viewDrawing()), digests[kind][2]);
  }
}

// The graphs take each file's counts once: printing and showing every
// pair again reads less than one pass over the files the pages name, where
// counting them for every graph read the shared files again and again.
TEST_F(MatchPrintout, PagesAndViewDoNotReadTheFilesAgain) {
  const QStringList files = namedFiles();
  qint64 once = 0;
  for (const QString& f : files) once += QFileInfo(f).size();
  ASSERT_LT(files.size(), ws.analysis.List5.count());  // pages share files
  // What the run kept of each file it wrote is what the file holds.
  EXPECT_GE(ws.match.FileTallies.size(), size_t(files.size()));
  for (const auto& [path, kept] : ws.match.FileTallies) {
    MatchCounts counts;
    int64_t n = 0;
    ASSERT_TRUE(countPairFile(path, counts, n)) << path.toStdString();
    EXPECT_EQ(kept.counts, counts) << path.toStdString();
    EXPECT_EQ(kept.n, n);
  }
  printedText();  // fonts and the PDF's reader loaded
  const qint64 before = bytesRead();
  ASSERT_GE(before, 0);
  printedGraphs();
  Option3Click(ws, 1);
  printedGraphs();
  viewDrawing();
  EXPECT_LT(bytesRead() - before, once);
}

// A file changed since its counts were taken is counted again.
TEST_F(MatchPrintout, AChangedFileIsCountedAgain) {
  const QString line = ws.analysis.List5.items[0];
  RecordingCanvas c;
  MatchGraph(ws, c, line, 1900, false);
  const auto before = ws.match.MatchHistogram;
  {
    MatchFileWriter out;
    ASSERT_TRUE(out.open(matchFilePath(col(line, 1, 7))));
    const QByteArray l = col(line, 8, 31).toLatin1() + "040";
    out.writePair(l.constData(), 40);
    ASSERT_TRUE(out.close());
  }
  MatchGraph(ws, c, line, 1900, false);
  EXPECT_NE(ws.match.MatchHistogram, before);
  EXPECT_EQ(ws.match.MatchHistogram[40], 1);
  int64_t total = 0;
  for (int64_t k : ws.match.MatchHistogram) total += k;
  EXPECT_EQ(total, 1);
}
