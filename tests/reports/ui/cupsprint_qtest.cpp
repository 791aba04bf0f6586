// Printing through real CUPS queues: a cupsd of this test's own (its
// configuration, spool, logs and socket in a temporary folder, nothing of
// the system's) with cups-pdf queues. The program reaches it as it reaches
// any CUPS server, through CUPS_SERVER, set before anything speaks to CUPS.
//
// cups-pdf writes its PDF into the PDF folder of the submitting user's home;
// the test takes the files that appear there and removes them again.
// Skipped, with the reason, when the daemon, cups-pdf or the root rights
// that cups-pdf needs are missing.

#include <pwd.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "common/workspace.h"
#include "shell/mainshell.h"
#include "support/ui/scenariorunner.h"

namespace {

const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");

// The folder of the daemon, made before the application so that
// CUPS_SERVER is in place before the first word to CUPS.
QTemporaryDir* g_cupsFolder = nullptr;

QString run(const QString& program, const QStringList& args, int* status = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  p.waitForFinished(60000);
  if (status) *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromLocal8Bit(p.readAll());
}

QString pdfFolder() {
  const passwd* pw = getpwuid(getuid());
  return QString::fromLocal8Bit(pw ? pw->pw_dir : "/root") + QStringLiteral("/PDF");
}

}  // namespace

class CupsPrintTest : public QObject {
  Q_OBJECT

 private:
  QProcess m_cupsd;
  QString m_skip;
  QString m_dir;
  bool m_hadPdfFolder = true;

  void lpadmin(const QStringList& args) {
    int status = 0;
    const QString out = run("lpadmin", args, &status);
    QVERIFY2(status == 0, qPrintable(out));
  }

  // Runs `act` on Form3 each time it shows.
  void whenDialogShows(std::function<void(QDialog&)> act) {
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    auto busy = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, this, [act, busy] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialog->objectName() != "Form3" || *busy || dialog->property("seen").toBool()) return;
      dialog->setProperty("seen", true);
      *busy = true;
      act(*dialog);
      *busy = false;
    });
    connect(this, &CupsPrintTest::stopWatching, timer, &QObject::deleteLater);
    timer->start();
  }

  // Chooses the queue in the dialog and presses OK.
  static void choose(QDialog& d, const QString& queue) {
    auto* combo = d.findChild<QComboBox*>("Combo1");
    combo->setEditText(queue);
    d.findChild<QPushButton*>("Command1_0")->click();
  }

  struct Played {
    QStringList lines;
    QStringList pdfs;  // what the queue printed, as the files cups-pdf wrote
  };
  Played play(const QString& script, bool waitForPrint = true) {
    const QStringList before = QDir(pdfFolder()).entryList({"*.pdf"}, QDir::Files);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("work");
    QDir(dir.path()).mkpath("temp");
    QFile::copy(QStringLiteral(VT_FIXTURES "/../../scenarios/print_class.dat"),
                dir.filePath("print_class.dat"));
    QFile f(dir.filePath("t.scn"));
    f.open(QIODevice::WriteOnly);
    f.write(("copy print_class.dat a.dat\nstart a.dat\n" + script).toUtf8());
    f.close();
    Played r;
    {
      ScenarioRunner runner(dir.filePath("t.scn"), dir.filePath("work"), dir.filePath("temp"),
                            [&](const QString& l) { r.lines << l; });
      QString error;
      if (runner.run(error) != 0) qWarning() << error;
    }
    emit stopWatching();
    QDir::setCurrent(QDir::rootPath());
    if (waitForPrint) {
      // The job has left the program; wait until the queue has done with it.
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 60000 && !run("lpstat", {"-o"}).trimmed().isEmpty()) QTest::qWait(200);
    }
    for (const QString& name : QDir(pdfFolder()).entryList({"*.pdf"}, QDir::Files)) {
      if (before.contains(name)) continue;
      r.pdfs << pdfFolder() + "/" + name;
    }
    return r;
  }

  static void removeAll(const QStringList& files) {
    for (const QString& f : files) QFile::remove(f);
  }

  static bool printError(const Played& r) {
    return !r.lines.filter("Unexpected Print Error..Print Ended").isEmpty();
  }

 signals:
  void stopWatching();

 private slots:
  void initTestCase() {
    if (getuid() != 0) m_skip = "cups-pdf runs only under a daemon started as root";
    for (const QString& need : {QStringLiteral("/usr/sbin/cupsd"), kBackend, kPpd})
      if (m_skip.isEmpty() && !QFile::exists(need))
        m_skip = need + " is not installed (cups, printer-driver-cups-pdf)";
    if (m_skip.isEmpty() && QStandardPaths::findExecutable("lpadmin").isEmpty())
      m_skip = "lpadmin is not installed (cups-client)";
    if (!m_skip.isEmpty()) QSKIP(qPrintable(m_skip));
    if (qEnvironmentVariableIsSet("VT_CUPS_FOLDER")) {  // the child of the font case
      m_dir = qEnvironmentVariable("VT_CUPS_FOLDER");
      return;
    }
    m_dir = g_cupsFolder->path();
    m_hadPdfFolder = QFileInfo::exists(pdfFolder());
    QDir d(m_dir);
    // The filters run as lp: they must reach the spool and the temporary files.
    QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);
    for (const char* sub : {"spool", "cache", "state", "log", "ppd", "tmp"}) d.mkpath(sub);
    run("chown", {"root:lp", m_dir + "/tmp"});
    run("chmod", {"1770", m_dir + "/tmp"});
    QFile conf(m_dir + "/cupsd.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(("Listen " + m_dir +
                "/cups.sock\n"
                "Browsing No\nWebInterface No\nLogLevel info\nDefaultAuthType None\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                   .toUtf8());
    conf.close();
    QFile files(m_dir + "/cups-files.conf");
    files.open(QIODevice::WriteOnly);
    files.write(QString("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                        "StateDir %1/state\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                        "PageLog %1/log/page_log\nPrintcap %1/printcap\n")
                    .arg(m_dir)
                    .toUtf8());
    files.close();
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.start("/usr/sbin/cupsd", {"-f", "-c", m_dir + "/cupsd.conf", "-s", m_dir + "/cups-files.conf"});
    if (!m_cupsd.waitForStarted(10000)) QSKIP("cupsd could not be started");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && run("lpstat", {"-r"}).contains("not running")) QTest::qWait(100);
    if (run("lpstat", {"-r"}).contains("not running"))
      QSKIP(qPrintable("the test's cupsd does not answer: " + QString::fromLocal8Bit(m_cupsd.readAll())));

    lpadmin({"-p", "vt_pdf", "-E", "-v", "cups-pdf:/", "-P", kPpd, "-o", "PageSize=Letter"});
    // A printer that cannot print within 3/4 inch of the top and the sides
    // or 1/2 inch of the bottom of a Letter page.
    QFile ppd(kPpd);
    QVERIFY(ppd.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(ppd.readAll());
    text.replace(QRegularExpression("\\*ImageableArea Letter/US Letter: \"[^\"]*\""),
                 "*ImageableArea Letter/US Letter: \"54 36 558 738\"");
    QFile wide(m_dir + "/wide.ppd");
    QVERIFY(wide.open(QIODevice::WriteOnly));
    wide.write(text.toLatin1());
    wide.close();
    lpadmin({"-p", "vt_wide", "-E", "-v", "cups-pdf:/", "-P", m_dir + "/wide.ppd", "-o", "PageSize=Letter",
             "-o", "print-scaling-default=none"});
  }

  void cleanupTestCase() {
    if (m_cupsd.state() == QProcess::NotRunning) return;
    m_cupsd.terminate();
    if (!m_cupsd.waitForFinished(10000)) m_cupsd.kill();
    // The folder cups-pdf made for this test's files, when now empty.
    if (!m_hadPdfFolder) QDir().rmdir(pdfFolder());
  }

  void jobIsAcceptedAndPrinted() {
    whenDialogShows([](QDialog& d) { choose(d, "vt_pdf"); });
    const Played r = play("menu File > Print > Print Exam Analysis > Descriptive\n");
    QVERIFY2(!printError(r), qPrintable(r.lines.join('\n')));
    QCOMPARE(r.pdfs.size(), 1);
    // cups-pdf's PDF keeps the glyphs but not the characters they stand
    // for: count the page and its words.
    const QString info = run("pdfinfo", {r.pdfs[0]});
    const QString words = run("pdftotext", {"-layout", r.pdfs[0], "-"});
    removeAll(r.pdfs);
    QVERIFY2(info.contains(QRegularExpression("Pages: +1\\n")), qPrintable(info));
    QVERIFY2(words.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).size() > 40, qPrintable(words));
  }

  void refusedAndRemovedQueuesGiveTheErrorBox() {
    lpadmin({"-p", "vt_gone", "-E", "-v", "cups-pdf:/", "-P", kPpd});
    run("cupsreject", {"vt_pdf"});
    whenDialogShows([](QDialog& d) { choose(d, "vt_pdf"); });
    Played r = play("menu File > Print > Print Exam Analysis > Descriptive\n");
    run("cupsaccept", {"vt_pdf"});
    QVERIFY2(printError(r), qPrintable(r.lines.join('\n')));
    QCOMPARE(r.pdfs.size(), 0);

    // Listed when the dialog opened, gone when the job is sent.
    whenDialogShows([this](QDialog& d) {
      lpadmin({"-x", "vt_gone"});
      choose(d, "vt_gone");
    });
    r = play("menu File > Print > Print Exam Analysis > Descriptive\n");
    QVERIFY2(printError(r), qPrintable(r.lines.join('\n')));
    QCOMPARE(r.pdfs.size(), 0);
  }

  // Every word inside the printable area of the wide-margined queue: on the
  // portrait page 54 points from the left, right and top of the Letter page
  // and 36 from the bottom; on the landscape page (Option Settings), however
  // the queue turns it, at least the narrower 54 all round.
  void pageKeepsInsideThePrintableArea_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QList<double>>("margins");  // left, top, right, bottom
    QTest::newRow("portrait") << "File > Print > Print Exam Analysis > Descriptive"
                              << QList<double>{54, 54, 54, 36};
    QTest::newRow("landscape") << "File > Print > Print Option Settings" << QList<double>{54, 54, 54, 54};
    // Both need the exam's title.
  }

  void pageKeepsInsideThePrintableArea() {
    QFETCH(QString, menu);
    QFETCH(QList<double>, margins);
    whenDialogShows([](QDialog& d) { choose(d, "vt_wide"); });
    const Played r = play("input Final Exam\nmenu Options > Title\nmenu " + menu + "\n");
    QVERIFY2(!printError(r), qPrintable(r.lines.join('\n')));
    QVERIFY2(r.pdfs.size() == 1, qPrintable(r.lines.join('\n')));
    const QString html = run("pdftotext", {"-bbox", r.pdfs[0], "-"});
    removeAll(r.pdfs);
    static const QRegularExpression pageSize("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">");
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    int words = 0;
    QStringList outside;
    double width = 0, height = 0;
    for (const QString& line : html.split('\n')) {
      if (const auto p = pageSize.match(line); p.hasMatch()) {
        width = p.captured(1).toDouble();
        height = p.captured(2).toDouble();
      }
      const auto m = word.match(line);
      if (!m.hasMatch()) continue;
      ++words;
      const double x1 = m.captured(1).toDouble(), y1 = m.captured(2).toDouble();
      const double x2 = m.captured(3).toDouble(), y2 = m.captured(4).toDouble();
      if (x1 < margins[0] - 0.5 || y1 < margins[1] - 0.5 || x2 > width - margins[2] + 0.5 ||
          y2 > height - margins[3] + 0.5)
        outside << QString("%1 (%2,%3)-(%4,%5) on %6 x %7")
                       .arg(m.captured(5))
                       .arg(x1)
                       .arg(y1)
                       .arg(x2)
                       .arg(y2)
                       .arg(width)
                       .arg(height);
    }
    QVERIFY2(words > 30, qPrintable(html.left(2000)));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join('\n')));
  }

  void queueAddedWhileRunningIsListedAtTheNextOpening() {
    QStringList first, second;
    int opening = 0;
    whenDialogShows([&](QDialog& d) {
      auto* combo = d.findChild<QComboBox*>("Combo1");
      QStringList& items = opening++ == 0 ? first : second;
      for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
      if (opening == 1) lpadmin({"-p", "vt_late", "-E", "-v", "cups-pdf:/", "-P", kPpd});
      d.findChild<QPushButton*>("Command1_1")->click();
    });
    play(
        "menu File > Print > Print Exam Analysis > Descriptive\n"
        "menu File > Print > Print Exam Analysis > Descriptive\n",
        false);
    lpadmin({"-x", "vt_late"});
    QVERIFY2(first.contains("vt_pdf") && !first.contains("vt_late"), qPrintable(first.join(',')));
    QVERIFY2(second.contains("vt_late"), qPrintable(second.join(',')));
  }

  // The same program with a font configuration of proportional fonts only.
  void withoutFixedPitchFontCourierIsRefused() {
    if (qEnvironmentVariableIsSet("VT_PROPORTIONAL_ONLY")) {
      whenDialogShows([](QDialog& d) { choose(d, "vt_pdf"); });
      const Played r = play("menu File > Print > Print Exam Analysis > Descriptive\n", false);
      QVERIFY2(!r.lines.filter("Error.. Printer must support Courier 10 point in Portrait").isEmpty(),
               qPrintable(r.lines.join('\n')));
      QCOMPARE(r.pdfs.size(), 0);
      return;
    }
    QTemporaryDir fonts;
    QDir(fonts.path()).mkpath("fonts");
    QVERIFY(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        fonts.filePath("fonts/DejaVuSans.ttf")));
    QFile conf(fonts.filePath("fonts.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QString("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                       "<dir>%1/fonts</dir>\n<cachedir>%1/cache</cachedir>\n</fontconfig>\n")
                   .arg(fonts.path())
                   .toUtf8());
    conf.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FONTCONFIG_FILE", fonts.filePath("fonts.conf"));
    env.insert("VT_PROPORTIONAL_ONLY", "1");
    env.insert("VT_CUPS_FOLDER", m_dir);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"withoutFixedPitchFontCourierIsRefused"});
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitCode() == 0 &&
                 out.contains("PASS   : CupsPrintTest::withoutFixedPitchFontCourierIsRefused"),
             qPrintable(out));
  }
};

int main(int argc, char** argv) {
  // The child of the font case uses its parent's daemon.
  const QString given = qEnvironmentVariable("VT_CUPS_FOLDER");
  QTemporaryDir folder(QDir::tempPath() + "/vt-cups-XXXXXX");
  g_cupsFolder = &folder;
  const QString dir = given.isEmpty() ? folder.path() : given;
  qputenv("CUPS_SERVER", QFile::encodeName(dir + "/cups.sock"));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CupsPrintTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "cupsprint_qtest.moc"
