// Printing through real CUPS queues: a cupsd of this test's own (its
// configuration, spool, logs and socket in a temporary folder, nothing of
// the system's) with cups-pdf queues. The program reaches it as it reaches
// any CUPS server, through CUPS_SERVER, set before anything speaks to CUPS.
//
// cups-pdf writes its PDF into the PDF folder of the submitting user's home,
// which may hold files of earlier prints: the test takes only the files
// named after its own jobs, once each job is done, and removes them again.
// Skipped, with the reason, when the daemon, cups-pdf or the root rights
// that cups-pdf needs are missing.

#include <pwd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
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

  // A cups-pdf queue that names each file after its job ("job_<id>-").
  void addQueue(const QString& name, const QString& ppd, const QStringList& options = {}) {
    lpadmin(QStringList{"-p", name, "-E", "-v", "cups-pdf:/", "-P", ppd, "-o", "Label=1"} + options);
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
    QList<int> jobs;   // the jobs the program submitted
    QStringList pdfs;  // what the queue printed, as the files cups-pdf wrote
  };
  // Plays the script on the class of print_class.dat, or of `dat` among
  // this folder's fixtures.
  Played play(const QString& script, bool waitForPrint = true, const QString& dat = QString()) {
    const QSet<int> before = jobIds();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("work");
    QDir(dir.path()).mkpath("temp");
    QFile::copy(dat.isEmpty() ? QStringLiteral(VT_FIXTURES "/../../scenarios/print_class.dat")
                              : QStringLiteral(VT_FIXTURES "/") + dat,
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
    r.jobs = (jobIds() - before).values();
    std::sort(r.jobs.begin(), r.jobs.end());
    if (waitForPrint) r.pdfs = printed(r.jobs);
    return r;
  }

  // The files of these jobs, each found by its id: cups-pdf names the file
  // after it ("job_<id>-...") and has written it whole once the job is done.
  static QStringList printed(const QList<int>& jobs) {
    QStringList pdfs;
    for (int id : jobs) {
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 90000 && !jobIds("completed").contains(id)) QTest::qWait(100);
      const QStringList names =
          QDir(pdfFolder()).entryList({QStringLiteral("job_%1-*.pdf").arg(id)}, QDir::Files);
      if (names.size() != 1) qWarning() << "job" << id << "left" << names;
      for (const QString& name : names) pdfs << pdfFolder() + "/" + name;
    }
    return pdfs;
  }

  // The ids of this daemon's jobs in a state that `lpstat -W` names.
  static QSet<int> jobIds(const QString& which = QStringLiteral("all")) {
    QSet<int> ids;
    static const QRegularExpression id("^\\S+-(\\d+)\\s", QRegularExpression::MultilineOption);
    for (auto it = id.globalMatch(run("lpstat", {"-W", which, "-o"})); it.hasNext();)
      ids << it.next().captured(1).toInt();
    return ids;
  }

  // Every word of a PDF with its box (points, from the top-left corner of
  // its page) in the order they were drawn; `sheet` the page size.
  struct Word {
    QString text;
    QRectF box;
  };
  static QList<Word> pdfWords(const QString& pdf, QSizeF& sheet) {
    static const QRegularExpression pageSize("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">");
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    QList<Word> words;
    for (const QString& line : run("pdftotext", {"-bbox", "-raw", pdf, "-"}).split('\n')) {
      if (const auto p = pageSize.match(line); p.hasMatch())
        sheet = QSizeF(p.captured(1).toDouble(), p.captured(2).toDouble());
      if (const auto m = word.match(line); m.hasMatch())
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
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
    // Job ids, and with them the names of cups-pdf's files in the shared PDF
    // folder, start at a number of this run's own rather than at 1.
    QFile cache(m_dir + "/cache/job.cache");
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write("NextJobId " + QByteArray::number(1000000 + QRandomGenerator::global()->bounded(2000000000)) +
                "\n");
    cache.close();
    QFile conf(m_dir + "/cupsd.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(("Listen " + m_dir +
                "/cups.sock\n"
                "Browsing No\nWebInterface No\nLogLevel info\nDefaultAuthType None\nPreserveJobFiles Yes\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                   .toUtf8());
    conf.close();
    QFile files(m_dir + "/cups-files.conf");
    files.open(QIODevice::WriteOnly);
    files.write(QString("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                        "StateDir %1/state\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                        "PageLog %1/log/page_log\nPrintcap %1/printcap\nFileDevice Yes\n")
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

    addQueue("vt_pdf", kPpd, {"-o", "PageSize=Letter"});
    // Printers that cannot print near the edges of a Letter page: one
    // within 3/4 inch of the top and the sides or 1/2 inch of the bottom,
    // one (a common office printer) within 1/2 inch of the sides or 3/4
    // inch of the top and the bottom.
    QFile ppd(kPpd);
    QVERIFY(ppd.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(ppd.readAll());
    for (const auto& [name, area] :
         {std::pair{"vt_wide", "54 36 558 738"}, std::pair{"vt_office", "36 54 576 738"}}) {
      QString own = text;
      own.replace(QRegularExpression("\\*ImageableArea Letter/US Letter: \"[^\"]*\""),
                  QStringLiteral("*ImageableArea Letter/US Letter: \"%1\"").arg(area));
      const QString path = m_dir + "/" + name + ".ppd";
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(own.toLatin1());
      f.close();
      addQueue(name, path, {"-o", "PageSize=Letter", "-o", "print-scaling-default=none"});
    }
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
    addQueue("vt_gone", kPpd);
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

  // A stopped queue takes the job and holds it: the user is told that the
  // printer is paused and the job waits; resumed, the queue prints it.
  void pausedQueueHoldsTheJobAndSaysSo() {
    run("cupsdisable", {"vt_pdf"});
    whenDialogShows([](QDialog& d) { choose(d, "vt_pdf"); });
    const Played r = play("menu File > Print > Print Exam Analysis > Descriptive\n", false);
    const QString held = run("lpstat", {"-o", "vt_pdf"});
    run("cupsenable", {"vt_pdf"});
    const QStringList pdfs = printed(r.jobs);
    removeAll(pdfs);
    QVERIFY2(!printError(r), qPrintable(r.lines.join('\n')));
    QVERIFY2(r.lines.filter(QRegularExpression(
                                "MSGBOX .*The printer \\\\\"vt_pdf\\\\\" is paused\\. The report waits "
                                "in its print queue"))
                     .size() == 1,
             qPrintable(r.lines.join('\n')));
    QCOMPARE(r.jobs.size(), 1);
    QVERIFY2(held.contains(QStringLiteral("vt_pdf-%1").arg(r.jobs[0])), qPrintable(held));
    QCOMPARE(pdfs.size(), 1);
  }

  // Every word inside the printable area of a queue with wide margins (the
  // reports' pages are made smaller to fit, never cut): on the portrait
  // page of vt_wide 54 points from the left, right and top of the Letter
  // page and 36 from the bottom; on its landscape page (Option Settings),
  // however the queue turns it, at least the narrower 54 all round; on
  // vt_office 36 from the sides and 54 from the top and bottom.
  void pageKeepsInsideThePrintableArea_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("script");         // after the exam's title, which every report needs
    QTest::addColumn<QList<double>>("margins");  // left, top, right, bottom
    QTest::addColumn<QString>("dat");            // the class, when not print_class.dat
    const QList<double> office{36, 54, 36, 54};
    QTest::newRow("portrait") << "vt_wide"
                              << "menu File > Print > Print Exam Analysis > Descriptive"
                              << QList<double>{54, 54, 54, 36} << QString();
    QTest::newRow("landscape") << "vt_wide"
                               << "menu File > Print > Print Option Settings" << QList<double>{54, 54, 54, 54}
                               << QString();
    // The whole class, not the shown sheet only; then the page estimate.
    QTest::newRow("office answers") << "vt_office"
                                    << "answer 7\nanswer 1\nmenu File > Print > Print Student Answers"
                                    << office << QString();
    QTest::newRow("office marks") << "vt_office"
                                  << "menu File > Print > Print Student Marks" << office << QString();
    QTest::newRow("office options") << "vt_office"
                                    << "menu File > Print > Print Option Settings" << office << QString();
    for (const char* report :
         {"Descriptive", "General Item Analysis", "Distracter Analysis", "Discriminater Analysis"})
      QTest::newRow(qPrintable(QStringLiteral("office %1").arg(report)))
          << "vt_office" << QStringLiteral("menu File > Print > Print Exam Analysis > %1").arg(report)
          << office << QString();
    // A class with a pair that shares its answers.
    QTest::newRow("office match") << "vt_office"
                                  << "menu Tools > Cheating Analysis > Match Analysis (all students)\n"
                                     "menu File > Print > Print Cheating Match Analysis"
                                  << office << "match_class.dat";
  }

  void pageKeepsInsideThePrintableArea() {
    QFETCH(QString, queue);
    QFETCH(QString, script);
    QFETCH(QList<double>, margins);
    QFETCH(QString, dat);
    // The same pages on the narrow queue and on the full sheet of vt_pdf.
    QList<Word> words[2];
    QSizeF sheet;
    for (int i = 0; i < 2; ++i) {
      const QString q = i == 0 ? queue : QStringLiteral("vt_pdf");
      whenDialogShows([q](QDialog& d) { choose(d, q); });
      const Played r = play("input Final Exam\nmenu Options > Title\n" + script + "\n", true, dat);
      QVERIFY2(!printError(r), qPrintable(r.lines.join('\n')));
      QVERIFY2(r.pdfs.size() == 1, qPrintable(r.lines.join('\n')));
      words[i] = pdfWords(r.pdfs[0], sheet);
      removeAll(r.pdfs);
    }
    QVERIFY2(words[0].size() > 30, qPrintable(QString::number(words[0].size())));
    QStringList outside;
    for (const Word& w : words[0])
      if (w.box.left() < margins[0] - 0.5 || w.box.top() < margins[1] - 0.5 ||
          w.box.right() > sheet.width() - margins[2] + 0.5 ||
          w.box.bottom() > sheet.height() - margins[3] + 0.5)
        outside << QString("%1 (%2,%3)-(%4,%5) on %6 x %7")
                       .arg(w.text)
                       .arg(w.box.left())
                       .arg(w.box.top())
                       .arg(w.box.right())
                       .arg(w.box.bottom())
                       .arg(sheet.width())
                       .arg(sheet.height());
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join('\n')));
    // Nothing cut or left out, and one factor across and down: each word is
    // the full sheet's word, moved and scaled as the first word is.
    QCOMPARE(words[0].size(), words[1].size());
    const QRectF a0 = words[0][0].box, b0 = words[1][0].box;
    const double scale =
        (words[0].last().box.bottom() - a0.top()) / (words[1].last().box.bottom() - b0.top());
    for (qsizetype i = 0; i < words[0].size(); ++i) {
      const QRectF a = words[0][i].box, b = words[1][i].box;
      const QPointF expect = a0.topLeft() + (b.topLeft() - b0.topLeft()) * scale;
      QVERIFY2(words[0][i].text == words[1][i].text && (a.topLeft() - expect).manhattanLength() < 1.5 &&
                   std::abs(a.width() - b.width() * scale) < 1,
               qPrintable(QString("word %1 at (%2,%3) width %4; full sheet (%5,%6) width %7, scale %8")
                              .arg(i)
                              .arg(a.left())
                              .arg(a.top())
                              .arg(a.width())
                              .arg(b.left())
                              .arg(b.top())
                              .arg(b.width())
                              .arg(scale)));
    }
  }

  // An A4 queue (Gutenprint's HP LaserJet 4 Plus with A4 paper): the
  // dialog shows A4 as the paper, the job goes out on A4, and on the page
  // spooled every word of Student Answers lies inside the queue's printable
  // area of A4 (1/4 inch from the sides, 1/6 inch from the top and bottom).
  void a4QueuePrintsOnItsOwnPaper() {
    const QString driver = QStringLiteral("/usr/lib/cups/driver/gutenprint.5.3");
    if (!QFile::exists(driver)) QSKIP("printer-driver-gutenprint is not installed");
    lpadmin({"-p", "vt_a4", "-E", "-v", "file:///dev/null", "-m", "gutenprint.5.3://hp-lj_4_plus/expert",
             "-o", "PageSize=A4", "-o", "Duplex=DuplexNoTumble"});
    QStringList shown;
    whenDialogShows([&shown](QDialog& d) {
      d.findChild<QComboBox*>("Combo1")->setEditText("vt_pdf");
      shown << d.findChild<QAbstractButton*>("Option2_0")->text();
      d.findChild<QComboBox*>("Combo1")->setEditText("vt_a4");
      shown << d.findChild<QAbstractButton*>("Option2_0")->text()
            << (d.findChild<QAbstractButton*>("Option2_1")->isEnabled() ? "Legal" : "no Legal");
      d.findChild<QPushButton*>("Command1_0")->click();
    });
    const Played r = play(
        "input Final Exam\nmenu Options > Title\nanswer 7\nanswer 1\nmenu File > Print > Print Student "
        "Answers\n",
        false);
    QVERIFY2(!printError(r), qPrintable(r.lines.join('\n')));
    QCOMPARE(shown, (QStringList{"Letter (8.5x11)", "A4 (printer's paper)", "no Legal"}));
    QCOMPARE(r.jobs.size(), 1);
    const QString spooled = QStringLiteral("%1/spool/d%2-001").arg(m_dir).arg(r.jobs[0], 5, 10, QChar(u'0'));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && !QFileInfo::exists(spooled)) QTest::qWait(100);
    QSizeF sheet;
    const QList<Word> words = pdfWords(spooled, sheet);
    lpadmin({"-x", "vt_a4"});
    QVERIFY2(std::abs(sheet.width() - 595) < 1 && std::abs(sheet.height() - 842) < 1,
             qPrintable(QString("%1 x %2").arg(sheet.width()).arg(sheet.height())));
    QVERIFY2(words.size() > 100, qPrintable(QString::number(words.size())));
    QStringList outside;
    for (const Word& w : words)
      if (w.box.left() < 18 - 0.5 || w.box.top() < 12 - 0.5 || w.box.right() > 595 - 18 + 0.5 ||
          w.box.bottom() > 842 - 12 + 0.5)
        outside << QString("%1 (%2,%3)-(%4,%5)")
                       .arg(w.text)
                       .arg(w.box.left())
                       .arg(w.box.top())
                       .arg(w.box.right())
                       .arg(w.box.bottom());
    QVERIFY2(outside.isEmpty(),
             qPrintable(QString::number(outside.size()) + " outside:\n" + outside.join('\n')));
  }

  void queueAddedWhileRunningIsListedAtTheNextOpening() {
    QStringList first, second;
    int opening = 0;
    whenDialogShows([&](QDialog& d) {
      auto* combo = d.findChild<QComboBox*>("Combo1");
      QStringList& items = opening++ == 0 ? first : second;
      for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
      if (opening == 1) addQueue("vt_late", kPpd);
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
