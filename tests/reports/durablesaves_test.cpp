// Every save road under real write failures: a child process whose files may
// not grow past a limit (SIGXFSZ ignored, so the write that crosses it comes
// back short), and a child killed at random moments of a save.

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "common/textutil.h"
#include "exam/datfiles.h"
#include "exam/datloader.h"
#include "exam/optionsblock.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"
#include "reports/csvexport.h"
#include "reports/gradefiles.h"
#include "reports/postit.h"
#include "support/fakes.h"
#include "support/corehooks.h"
#include "support/tempfolder.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Starts body in a child process; the child sends what body returns back
// through a pipe and ends. limit > 0 caps the size of every file it writes.
pid_t startChild(const std::function<QByteArray()>& body, qint64 limit, int& readEnd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit rl{rlim_t(limit), rlim_t(limit)};
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
    }
    const QByteArray out = body();
    qsizetype done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
      if (n <= 0) ::_exit(4);
      done += n;
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  readEnd = fds[0];
  return pid;
}

// What the child sent, and its exit status.
QByteArray finishChild(pid_t pid, int readEnd, int& status) {
  QByteArray got;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(readEnd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, n);
  }
  ::close(readEnd);
  ::waitpid(pid, &status, 0);
  return got;
}

class DurableSaves : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ws.ports = fake.ports();
    installCoreHooks(ws, WithAnalysisView::Yes);
    ws.hooks.DisplayExamStats = [this] { DisplayExamStats(ws); };
    ws.analysis.Label4Width = 8000;
  }

  void open(const QString& path) {
    RebuildBlankSheetTemplate(ws);
    OPTreset(ws);
    ws.common.DatModified = false;
    ws.common.DatPath = path;
    ASSERT_TRUE(LoadDAT(ws, false)) << fake.prompter.transcript.join("\n").toStdString();
    ws.options.ExamTitle = true;
    ws.options.ExamTitleText = "Midterm";
    fake.prompter.transcript.clear();
    fake.prompter.messages.clear();
  }

  FakePorts fake;
  ExamWorkspace ws;
};

struct Road {
  const char* name;
  const char* target;
  // Scripts the dialogs and runs the save to path.
  std::function<void(ExamWorkspace&, ScriptedPrompter&, const QString&)> save;
  const char* failure;  // the message box's text
  const char* title;    // and title
};

const Road kRoads[] = {
    {"DAT", "target.dat",
     [](ExamWorkspace& ws, ScriptedPrompter& p, const QString& path) {
       p.file(path);
       SaveDATfile(ws, 2);
     },
     "Unexpected Save Error\r\n...Possible locked file, corrupted or incomplete", "Vantorim"},
    {"OPT", "target.opt",
     [](ExamWorkspace& ws, ScriptedPrompter& p, const QString& path) {
       p.file(path);
       SaveOPTfile(ws);
     },
     "Unexpected Options File Save Error\r\n...Contents may be Corrupted or Incomplete", "Vantorim"},
    {"grade file", "target.dpc",
     [](ExamWorkspace& ws, ScriptedPrompter& p, const QString& path) {
       p.file(path);
       SaveDPCfile(ws, GradePercentage, GradeFileDpc);
     },
     "Unexpected Save Error", "Vantorim"},
    {"CSV export", "target.csv",
     [](ExamWorkspace& ws, ScriptedPrompter& p, const QString& path) {
       p.answer(vbOK);  // the note
       p.file(path);
       CSVexportimport(ws, 1);
     },
     "Unexpected Save Error", "Vantorim"},
    {"post-it page", "target.htm",
     [](ExamWorkspace& ws, ScriptedPrompter& p, const QString& path) {
       p.file(path);
       p.answer(vbNo);  // no statistics
       HTMLcreate(ws, PostItMarks, PostItComposite);
     },
     nullptr, "HTML Creation Error"},
};

TEST_F(DurableSaves, AShortFinalWriteKeepsTheOldFileAndIsReported) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  open(dat);
  const QByteArray old = QByteArray("the old contents, which must survive\r\n").repeated(40);

  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    // The bytes the save writes when nothing fails.
    const QString probe = work + "/probe-" + road.target;
    road.save(ws, fake.prompter, probe);
    const QByteArray fresh = readFile(probe);
    ASSERT_GT(fresh.size(), 1);
    ASSERT_NE(fresh, old);
    ASSERT_TRUE(QFile::remove(probe));
    fake.prompter.transcript.clear();

    const QString target = work + "/" + road.target;
    writeFile(target, old);
    int readEnd = -1;
    const pid_t pid = startChild(
        [&] {
          road.save(ws, fake.prompter, target);
          return fake.prompter.transcript.join("\n").toUtf8();
        },
        fresh.size() - 1, readEnd);
    ASSERT_GT(pid, 0);
    int status = 0;
    const QStringList shown = QString::fromUtf8(finishChild(pid, readEnd, status)).split("\n");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(readFile(target), old);
    // No temporary is left beside it either.
    EXPECT_EQ(QDir(work).entryList({QString(road.target) + "*"}, QDir::Files | QDir::Hidden),
              QStringList{road.target});
    const QString last = shown.last();
    EXPECT_TRUE(last.startsWith("MSGBOX ")) << last.toStdString();
    EXPECT_TRUE(last.contains(QString("title=\"%1\"").arg(road.title))) << last.toStdString();
    if (road.failure) {
      EXPECT_TRUE(last.contains("text=\"" + transcriptEscape(road.failure) + "\"")) << last.toStdString();
    }
    EXPECT_FALSE(shown.join("\n").contains("completed with")) << last.toStdString();

    // Without the limit the same save replaces the file.
    road.save(ws, fake.prompter, target);
    EXPECT_EQ(readFile(target), fresh);
    EXPECT_TRUE(fake.prompter.allAnswersUsed());
    fake.prompter.transcript.clear();
    fake.prompter.messages.clear();
  }
}

// A 2,500-sheet Extended file, its key first.
QByteArray extendedFile() {
  QByteArray out;
  for (int i = 0; i <= 2500; ++i) {
    QString s = BlankSheetTemplateFor(SheetFormat::Extended);
    setCol(s, 1, i == 0 ? QStringLiteral("999999999") : QString::number(100000000 + i));
    setCol(s, 11, QStringLiteral("001"));
    setCol(s, 15, QStringLiteral("000"));
    for (int q = 1; q <= 45; ++q) setCol(s, 26 + 20 * (q - 1), QString(QChar(u'A' + (i + q) % 5)));
    out += s.toLatin1() + "\r\n";
  }
  return out;
}

TEST_F(DurableSaves, AKilledSaveLeavesTheOldOrTheNewFileNeverAThird) {
  const QString target = work + "/big.dat";
  writeFile(target, extendedFile());
  open(target);
  ASSERT_EQ(ws.sheets.SheetCount, 2500);
  ASSERT_FALSE(ws.options.standard());

  // The old bytes as the program saves them, and the new ones after an edit.
  SaveDATfile(ws, 1);
  const QByteArray old = readFile(target);
  ws.options.ExamTitleText = "Final";
  const QString probe = work + "/probe.dat";
  fake.prompter.file(probe);
  SaveDATfile(ws, 2);
  const QByteArray fresh = readFile(probe);
  ASSERT_GT(old.size(), 2500 * 900);
  ASSERT_NE(fresh, old);
  ws.common.DatPath = target;
  ASSERT_TRUE(fake.prompter.messages.isEmpty()) << fake.prompter.messages.join("|").toStdString();

  // How long a whole save takes in a child, from the fork to its end.
  const auto save = [&] {
    SaveDATfile(ws, 1);
    return QByteArray("done");
  };
  QElapsedTimer timer;
  timer.start();
  int readEnd = -1, status = 0;
  pid_t pid = startChild(save, 0, readEnd);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(finishChild(pid, readEnd, status), "done");
  const qint64 took = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);  // microseconds
  ASSERT_EQ(readFile(target), fresh);

  int sawOld = 0, sawNew = 0;
  QElapsedTimer budget;
  budget.start();
  // Thirty runs in three seconds, or more until both sides were seen: under
  // the sanitizers, with every core busy, a save takes longer than the one
  // timed and few runs fit.
  for (int run = 0; run < 200 && ((run < 30 && budget.elapsed() < 3000) || ((sawOld == 0 || sawNew == 0) &&
                                                                           budget.elapsed() < 60000));
       ++run) {
    writeFile(target, old);
    pid = startChild(save, 0, readEnd);
    ASSERT_GT(pid, 0);
    // Anywhere from the start of the save to past its end, the later the
    // longer no run has outlived its save.
    const qint64 reach = sawNew == 0 && run >= 10 ? took * 2 : took * 5 / 4;
    ::usleep(useconds_t(QRandomGenerator::global()->bounded(reach)));
    ::kill(pid, SIGKILL);
    finishChild(pid, readEnd, status);
    const QByteArray now = readFile(target);
    if (now == old)
      ++sawOld;
    else if (now == fresh)
      ++sawNew;
    else
      ADD_FAILURE() << "run " << run << ": a third content of " << now.size() << " bytes";
    // A killed save leaves its temporary behind; it is never the target.
    for (const QString& left : QDir(work).entryList({"big.dat.*"}, QDir::Files | QDir::Hidden))
      QFile::remove(work + "/" + left);
  }
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
  // The timing must have hit both sides at least once to prove anything.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

}  // namespace
