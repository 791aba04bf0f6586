// Every save road under real write failures: a child process whose files may
// not grow past a limit (SIGXFSZ ignored, so the write that crosses it comes
// back short), and a child killed at random moments of a save.

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>

#include "analysis/analysispass.h"
#include "analysis/analysisview.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "exam/classlist.h"
#include "exam/datfiles.h"
#include "exam/datloader.h"
#include "exam/optionsblock.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"
#include "mainwindow/navigation.h"
#include "mainwindow/sheetview.h"
#include "mainwindow/views.h"
#include "reports/csvexport.h"
#include "reports/csvimport.h"
#include "reports/gradefiles.h"
#include "reports/mappedexams.h"
#include "reports/postit.h"
#include "support/corehooks.h"
#include "support/fakes.h"
#include "support/media.h"
#include "support/syscalltrace.h"
#include "support/tempfolder.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {
// While set, every sync of a file fails as a medium pulled mid-save would.
std::atomic<bool> gSyncFails{false};
}  // namespace
extern "C" int fsync(int fd) {
  if (gSyncFails) {
    errno = EIO;
    return -1;
  }
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry of the folder, hidden ones included.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// How a child meets the size limit: a short write, or killed by the signal
// at the write that crosses it.
enum class AtLimit { ShortWrite, Killed };

// Starts body in a child process; the child sends what body returns back
// through a pipe and ends. limit > 0 caps the size of every file it writes.
pid_t startChild(const std::function<QByteArray()>& body, qint64 limit, int& readEnd,
                 AtLimit atLimit = AtLimit::ShortWrite) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (limit > 0) {
      ::signal(SIGXFSZ, atLimit == AtLimit::Killed ? SIG_DFL : SIG_IGN);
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

// The failure's own message, alone or followed by the file, its folder and the
// system's reason.
bool refusedWith(const QString& line, const char* failure) {
  const QString text = "text=\"" + transcriptEscape(failure);
  return line.contains(text + "\"") || line.contains(text + "\\r\\n\\r\\nFile: ");
}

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
      EXPECT_TRUE(refusedWith(last, road.failure)) << last.toStdString();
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

// A sync that fails is a failed save: the road says so, and the old file
// is all that is left.
TEST_F(DurableSaves, AFailedSyncIsAFailedSave) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  open(dat);
  const QString folder = work + "/saves";
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const QString target = folder + "/" + road.target;
    writeFile(target, "old\r\n");
    gSyncFails = true;
    road.save(ws, fake.prompter, target);
    gSyncFails = false;
    EXPECT_EQ(readFile(target), "old\r\n");
    EXPECT_EQ(entries(folder), QStringList{road.target});
    const QString last = fake.prompter.transcript.value(fake.prompter.transcript.size() - 1);
    EXPECT_TRUE(last.contains(QString("title=\"%1\"").arg(road.title))) << last.toStdString();
    if (road.failure) {
      EXPECT_TRUE(refusedWith(last, road.failure)) << last.toStdString();
    }
    EXPECT_FALSE(fake.prompter.transcript.join("\n").contains("completed with"));
    fake.prompter.transcript.clear();
    fake.prompter.messages.clear();
    QFile::remove(target);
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
  for (int run = 0; run < 200 && ((run < 30 && budget.elapsed() < 3000) ||
                                  ((sawOld == 0 || sawNew == 0) && budget.elapsed() < 60000));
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

// The quoted strings of a traced call, unescaped only as far as names need.
QStringList quoted(const QString& line) {
  QStringList out;
  static const QRegularExpression re(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
  for (auto it = re.globalMatch(line); it.hasNext();) out << it.next().captured(1);
  return out;
}

// What is wrong with the order of a save of `target` in the record: its
// temporary must be synced before it is renamed to the target, and the
// folder synced after. Empty when all holds.
QString syncOrderProblem(const QStringList& lines, const QString& target) {
  const QString folder = QFileInfo(target).absolutePath(), name = QFileInfo(target).fileName();
  qsizetype at = -1;
  QString temp;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& l = lines[i];
    if (!l.contains(QLatin1String("rename")) || !l.endsWith(QLatin1String("= 0"))) continue;
    const QStringList names = quoted(l);
    if (names.size() == 2 && QFileInfo(names[1]).fileName() == name) {
      at = i;
      temp = folder + u'/' + QFileInfo(names[0]).fileName();
    }
  }
  if (at < 0) return "no rename to " + name;
  auto synced = [&](qsizetype from, qsizetype to, const QString& path) {
    for (qsizetype i = from; i < to; ++i)
      if ((lines[i].contains(QLatin1String("fsync(")) || lines[i].contains(QLatin1String("fdatasync("))) &&
          lines[i].contains("<" + path + ">)") && lines[i].endsWith(QLatin1String("= 0")))
        return true;
    return false;
  };
  if (!synced(0, at, temp)) return "the temporary " + temp + " is not synced before its rename";
  if (!synced(at + 1, lines.size(), folder))
    return "the folder " + folder + " is not synced after the rename";
  return QString();
}

TEST_F(DurableSaves, EverySaveIsSyncedThenRenamedThenItsFolderSynced) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  open(dat);
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const QString target = work + "/" + road.target;
    writeFile(target, "old\r\n");
    const SyscallTrace trace =
        traceSyscalls(temp + "/trace.log", [&] { road.save(ws, fake.prompter, target); });
    if (!trace.ran && trace.whyNot.startsWith("strace")) GTEST_SKIP() << trace.whyNot.toStdString();
    ASSERT_TRUE(trace.ran) << trace.whyNot.toStdString();
    EXPECT_EQ(syncOrderProblem(trace.lines, target), QString()) << trace.lines.join("\n").toStdString();
    EXPECT_NE(readFile(target), "old\r\n");
  }

  // The mapped papers made from a question list.
  SCOPED_TRACE("mapped paper");
  const QString bank = work + "/bank";
  ASSERT_TRUE(QDir().mkpath(bank));
  ws.options.Mapping = 2;
  ws.options.QuestionCount = 2;
  for (int w = 1; w <= 2; ++w) ws.options.CustomQuestionMap.at(w, 1) = QString::number(w);
  writeFile(bank + "/q1.txt", "###. a\r\n");
  writeFile(bank + "/q2.txt", "###. b\r\n");
  writeFile(bank + "/list.txt", "question.001=q1.txt\r\nquestion.002=q2.txt\r\n");
  writeFile(bank + "/exam000.txt", "old\r\n");
  const SyscallTrace trace = traceSyscalls(temp + "/trace.log", [&] {
    fake.prompter.file(bank + "/list.txt");
    fake.prompter.answer(vbOK);  // the old papers are replaced
    CreateExamFiles(ws);
  });
  ASSERT_TRUE(trace.ran) << trace.whyNot.toStdString();
  EXPECT_EQ(syncOrderProblem(trace.lines, bank + "/exam000.txt"), QString())
      << trace.lines.join("\n").toStdString();
  EXPECT_NE(readFile(bank + "/exam000.txt"), "old\r\n");
}

// The longest name the system takes, and a path one byte short of the
// longest: each is saved, and saved again.
TEST_F(DurableSaves, EveryNameTheSystemTakesIsSavedAgain) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  open(dat);
  // Folders of 200 bytes down to a path that leaves room for a name.
  QString deep = work;
  while (deep.size() + 1 + 200 + 1 + 40 < PATH_MAX - 1) deep += "/" + QString(200, u'd');
  ASSERT_TRUE(QDir().mkpath(deep));
  // exFAT takes names of 255 letters too.
  TestMedium exfat(TestMedium::Kind::ExFat, temp);
  if (!exfat.mounted()) std::printf("exFAT not tried: %s\n", qPrintable(exfat.whyNot));
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const QString ext = QFileInfo(road.target).suffix();
    const QString longest = work + "/long/" + QString(NAME_MAX - 1 - int(ext.size()), u'n') + "." + ext;
    ASSERT_TRUE(QDir().mkpath(work + "/long"));
    const QString name = QString(PATH_MAX - 2 - int(deep.size()) - 1 - 1 - int(ext.size()), u'p');
    const QString deepest = deep + "/" + name + "." + ext;
    ASSERT_EQ(QFile::encodeName(deepest).size(), PATH_MAX - 2);
    QStringList targets{longest, deepest};
    if (exfat.mounted()) {
      ASSERT_TRUE(QDir().mkpath(exfat.root + "/long"));
      targets << exfat.root + "/long/" + QFileInfo(longest).fileName();
    }
    for (const QString& target : targets) {
      for (int round = 1; round <= 2; ++round) {
        writeFile(target, "old\r\n");
        road.save(ws, fake.prompter, target);
        const QString shown = fake.prompter.transcript.join("\n");
        if (road.failure) {
          EXPECT_FALSE(shown.contains(transcriptEscape(road.failure))) << round;
        }
        EXPECT_FALSE(shown.contains("title=\"HTML Creation Error\"")) << round << shown.toStdString();
        EXPECT_NE(readFile(target), "old\r\n") << round;
        fake.prompter.messages.clear();
        fake.prompter.transcript.clear();
      }
      EXPECT_EQ(entries(QFileInfo(target).absolutePath()), QStringList{QFileInfo(target).fileName()});
      QFile::remove(target);
    }
  }
}

// A save killed while it writes (the signal of a file grown past its limit)
// leaves its temporary, owner-only; the next save into the folder, or the
// next open of the file, removes it, and the old file is all that is left.
// On exFAT, which has no unnamed files, every save leaves a named temporary.
TEST_F(DurableSaves, AKilledSaveLeavesNothingOnceTheProgramRunsAgain) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  open(dat);
  TestMedium exfat(TestMedium::Kind::ExFat, temp);
  QStringList places{work + "/saves"};
  if (exfat.mounted())
    places << exfat.root + "/saves";
  else
    std::printf("exFAT not tried: %s\n", qPrintable(exfat.whyNot));
  QString folder;
  const QByteArray old = QByteArray("the old contents\r\n");
  const Road& dats = kRoads[0];
  const std::function<void(const QString&)> again[] = {
      [&](const QString&) { dats.save(ws, fake.prompter, folder + "/another.dat"); },
      [&](const QString& target) {
        if (QFileInfo(target).suffix() != "dat") return dats.save(ws, fake.prompter, folder + "/another.dat");
        open(target);  // the target is a DAT file: opened again
      },
  };
  for (const QString& place : places) {
    folder = place;
    for (const auto& next : again) {
      for (const Road& road : kRoads) {
        SCOPED_TRACE(std::string(road.name) + " in " + folder.toStdString());
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + "/" + road.target;
        const bool isDat = QFileInfo(target).suffix() == "dat";
        QByteArray before = old;
        if (isDat) {
          ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", target));
          before = readFile(target);
        } else {
          writeFile(target, old);
        }
        int readEnd = -1, status = 0;
        const pid_t pid = startChild(
            [&] {
              road.save(ws, fake.prompter, target);
              return QByteArray("not killed");
            },
            1, readEnd, AtLimit::Killed);
        ASSERT_GT(pid, 0);
        finishChild(pid, readEnd, status);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        QStringList left = entries(folder);
        left.removeAll(road.target);
        // (The FAT family keeps no modes.)
        if (left.size() == 1 && place == places[0]) {
          EXPECT_EQ(QFileInfo(folder + "/" + left[0]).permissions() & 0x0077, 0) << left[0].toStdString();
        }

        next(target);
        fake.prompter.messages.clear();
        fake.prompter.transcript.clear();
        QStringList now = entries(folder);
        now.removeAll("another.dat");
        EXPECT_EQ(now, QStringList{road.target});
        EXPECT_EQ(readFile(target), before);
        ws.common.DatPath = dat;
      }
    }
  }
}

// A save that says it is done is on the medium: a copy of the image taken
// the moment it returns holds the new file, on ext4 and on exFAT.
TEST_F(DurableSaves, ASaveThatReportsDoneSurvivesAPowerCut) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  open(dat);
  int tried = 0;
  QStringList skipped;
  for (const auto kind : {TestMedium::Kind::Ext4, TestMedium::Kind::ExFat}) {
    TestMedium medium(kind, temp);
    if (!medium.mounted()) {
      skipped << medium.name() + ": " + medium.whyNot;
      continue;
    }
    ++tried;
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(road.name) + " on " + medium.name().toStdString());
      const QString target = medium.root + "/" + road.target;
      writeFile(target, "old\r\n");
      medium.settle();
      road.save(ws, fake.prompter, target);
      const QString copy = temp + "/cut.img";
      ASSERT_TRUE(medium.powerCut(copy)) << medium.whyNot.toStdString();
      const QByteArray saved = readFile(target);
      ASSERT_NE(saved, "old\r\n");
      const auto found = medium.readCopy(copy, road.target);
      ASSERT_TRUE(found.has_value()) << medium.whyNot.toStdString();
      EXPECT_EQ(found->size(), saved.size());
      EXPECT_TRUE(*found == saved);
      fake.prompter.messages.clear();
      fake.prompter.transcript.clear();
    }
    // A new folder of pages: every page, and the folder itself.
    SCOPED_TRACE("page folder on " + medium.name().toStdString());
    enterFolder(medium.root);
    fake.prompter.answer(vbNo);  // no statistics
    HTMLcreate(ws, PostItMarks, PostItFolder);
    enterFolder(work);
    const QString copy = temp + "/cut.img";
    ASSERT_TRUE(medium.powerCut(copy)) << medium.whyNot.toStdString();
    const QStringList pages = QDir(medium.root + "/htmlfolder1").entryList(QDir::Files);
    ASSERT_GT(pages.size(), 1) << fake.prompter.messages.join("|").toStdString();
    for (const QString& page : pages) {
      const auto found = medium.readCopy(copy, "htmlfolder1/" + page);
      ASSERT_TRUE(found.has_value()) << page.toStdString() << medium.whyNot.toStdString();
      EXPECT_TRUE(*found == readFile(medium.root + "/htmlfolder1/" + page)) << page.toStdString();
    }
  }
  if (tried == 0) GTEST_SKIP() << skipped.join("; ").toStdString();
  for (const QString& s : skipped) std::printf("not tried: %s\n", qPrintable(s));
}

// A pipe, or a link to a device that never ends, chosen as any file the
// program reads: refused at once with the road's own message, in a child
// that an alarm would end if a read ever waited.
TEST_F(DurableSaves, WhatIsNotAPlainFileIsRefusedAtOnce) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  open(dat);
  const QString fifo = work + "/pipe", zero = work + "/zero";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", zero));
  const struct {
    const char* name;
    std::function<void(const QString&)> read;
    QString message;  // the last message shown
  } roads[] = {
      {"DAT",
       [&](const QString& path) {
         ws.common.DatPath = path;
         LoadDAT(ws, false);
       },
       "Fatal DAT File Load Error..record"},
      {"OPT",
       [&](const QString& path) {
         fake.prompter.answer(vbOK);  // the options are overwritten
         fake.prompter.file(path);
         OpenOPT(ws);
       },
       "Not an Options File\r\n...Load Ignored"},
      {"CSV",
       [&](const QString& path) {
         ws.hooks.ShowForm6 = [this](std::function<void()> closed) {
           CsvImportForm form(ws);
           if (form.Load()) form.Command1Click(1);
           closed();
         };
         fake.prompter.file(path);
         CSVexportimport(ws, 3);
       },
       "Unexpected Error...Load Cancelled"},
      {"class list",
       [&](const QString& path) {
         fake.prompter.file(path);
         ValidateSNClick(ws);
       },
       "Validation File Not Recognized?\r\nUse GRV or Registrar Class List to validate against"},
      {"question list",
       [&](const QString& path) {
         ws.options.Mapping = 2;
         fake.prompter.file(path);
         CreateExamFiles(ws);
       },
       "One or more question files missing..process abandoned\r\n"},
  };
  for (const auto& road : roads) {
    for (const QString& path : {fifo, zero}) {
      SCOPED_TRACE(std::string(road.name) + " " + path.toStdString());
      int readEnd = -1, status = 0;
      const pid_t pid = startChild(
          [&] {
            ::alarm(20);
            road.read(path);
            return fake.prompter.messages.join(u'\x1f').toUtf8();
          },
          0, readEnd);
      ASSERT_GT(pid, 0);
      const QStringList shown = QString::fromUtf8(finishChild(pid, readEnd, status)).split(u'\x1f');
      ASSERT_TRUE(WIFEXITED(status)) << "the read waited: signal "
                                     << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      EXPECT_TRUE(shown.last().startsWith(road.message)) << shown.join(" | ").toStdString();
    }
  }
}

// Without TEMP, a road that needs work files refuses a private folder that
// is not this user's own, naming it, and makes nothing there.
TEST_F(DurableSaves, ARoadNamesAPrivateFolderItRefuses) {
  const QString dat = work + "/exam.dat";
  ASSERT_TRUE(QFile::copy(VT_FIXTURES "/csv_standard.dat", dat));
  const QString shared = temp + "/shared", elsewhere = temp + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const QString own = shared + "/vantorim-" + QString::number(::geteuid());
  ASSERT_TRUE(QFile::link(elsewhere, own));
  qunsetenv("TEMP");
  qputenv("TMPDIR", shared.toLocal8Bit());
  const std::function<void()> roads[] = {
      [&] {
        ws.common.DatPath = dat;
        LoadDAT(ws, false);
      },
      [&] {
        fake.prompter.file(work + "/some.csv");
        CSVexportimport(ws, 3);
      },
  };
  for (const auto& road : roads) {
    fake.prompter.messages.clear();
    road();
    EXPECT_EQ(fake.prompter.messages.value(fake.prompter.messages.size() - 1), TempFolderRefusal());
    EXPECT_TRUE(TempFolderRefusal().contains(own));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
  }
  qunsetenv("TMPDIR");
}

}  // namespace
