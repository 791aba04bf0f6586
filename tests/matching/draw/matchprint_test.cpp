// The match printout on the real printer page, rendered to PDF and read
// back with pdftotext; the PDF stays under VT_OUTPUT for looking at.

#include "../matchclass.h"
#include "matching/draw/matchgraphs.h"
#include "matching/matchprint.h"
#include "matching/matchrun.h"
#include "reports/draw/printerpage.h"
#include "reports/printing.h"
#include <QGuiApplication>
#include <QProcess>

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
