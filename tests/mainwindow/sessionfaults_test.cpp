// The program's ways of ending badly, played on the real main window (the
// scenario runner) and ended by real signals or by a fault shim that kills
// it just before a chosen system call. After each case some file must hold
// every edit, and every file the next start names must hold what it says.

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "support/tempfolder.h"

namespace {

constexpr uid_t kOther = 65534;  // the second local user

QString buildFolder() {
  return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + "/..";
}

// Gives a file or folder to the second local user.
bool giveAway(const QString& path) {
  return ::chown(QFile::encodeName(path).constData(), kOther, kOther) == 0;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// The first sheet as the edit leaves it: two answers changed by clicks.
const QString kEdit = QStringLiteral(
    "start exam.dat\n"
    "click Picture1_0 879 3325\n"
    "click Picture1_0 1487 3325\n");

struct Played {
  QStringList lines;  // the transcript, folders written out again
  int status = -1;
  bool killed = false;
  QString errors;
  QString all() const { return lines.join('\n'); }
};

// One folder per case: work/, temp/ and the data home the runner gives the
// program (vantorim-scenario-data beside temp/).
class Case {
 public:
  explicit Case(const QString& root) : root(root) {
    QDir().mkpath(root + "/work");
    QDir().mkpath(root + "/temp");
    QDir().mkpath(data);
    ::chmod(QFile::encodeName(root).constData(), 0755);
  }
  // Plays a scenario; `env` adds to the runner's environment, `asOther`
  // runs it as the second local user.
  Played play(const QString& script, const QStringList& env = {}, bool asOther = false) {
    const QString file = root + QStringLiteral("/run%1.scn").arg(++m_runs);
    writeFile(file, script.toUtf8());
    ::chmod(QFile::encodeName(file).constData(), 0644);
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    if (asOther)
      p.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(3);
      });
    QString runner = buildFolder() + "/vantorim-scenario";
    if (asOther) {
      // The build folder may lie where the second user cannot go (a clone
      // in a 0700 temporary folder): that user runs a copy in the case's
      // folder, which it reaches.
      const QString copy = root + "/vantorim-scenario";
      if (!QFileInfo::exists(copy) && QFile::copy(runner, copy))
        ::chmod(QFile::encodeName(copy).constData(), 0755);
      runner = copy;
    }
    p.start(runner, {"--work", root + "/work", "--temp", root + "/temp", file});
    Played r;
    if (!p.waitForFinished(60000)) p.kill();
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.status = p.exitCode();
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    for (QString line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
      line.replace("$WORK", root + "/work").replace("$TEMP", root + "/temp");
      line.replace("\\r\\n", "\n");
      r.lines << line;
    }
    return r;
  }
  QString root;
  QString work = root + "/work", temp = root + "/temp", data = root + "/vantorim-scenario-data";
  QString dat = work + "/exam.dat";
  QByteArray original;  // what exam.dat held before the first run

 private:
  int m_runs = 0;
};

// Every regular file under `folder` whose bytes hold `edit`.
QStringList filesHolding(const QString& folder, const QByteArray& edit) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.endsWith(".scn") && bytesOf(path).contains(edit)) found << path;
  }
  return found;
}

// A tmpfs of a few pages mounted at `at`, filled up; unmounted when done.
struct FullTmpfs {
  explicit FullTmpfs(const QString& at) : at(at) {
    QDir().mkpath(at);
    if (::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, "size=16k,mode=0755") != 0) {
      whyNot = QStringLiteral("a tmpfs cannot be mounted here: ") + QString::fromLocal8Bit(strerror(errno));
      return;
    }
    mounted = true;
    QFile filler(at + "/filler");
    if (filler.open(QIODevice::WriteOnly)) {
      const QByteArray block(4096, 'x');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
    }
  }
  ~FullTmpfs() {
    if (mounted && ::umount2(QFile::encodeName(at).constData(), 0) != 0)
      ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
  }
  QString at, whyNot;
  bool mounted = false;
};

class SessionFaultsTest : public TempFolderTest {
 protected:
  static void SetUpTestSuite() {
    s_original = bytesOf(VT_FIXTURES "/../../scenarios/flags_ten.dat");
    // The reference: the edit saved as the program saves it.
    QTemporaryDir dir;
    Case c(dir.path());
    writeFile(c.dat, s_original);
    const Played r = c.play(kEdit + "menu File > Save DAT\n");
    const QByteArray saved = bytesOf(c.dat);
    s_edit = saved.left(saved.indexOf("\r\n"));
    // What follows the sheets: the options block.
    qsizetype at = 0;
    for (qsizetype n = s_original.count("\r\n"); n > 0 && at >= 0; --n) at = saved.indexOf("\r\n", at) + 2;
    s_block = saved.mid(at);
    s_whyNot = r.status != 0 ? r.errors : QString();
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(s_whyNot.isEmpty()) << s_whyNot.toStdString();
    ASSERT_FALSE(s_edit.isEmpty());
    ASSERT_FALSE(s_original.contains(s_edit));  // the edit changes the first sheet
  }
  std::unique_ptr<Case> newCase(const QString& name) {
    auto c = std::make_unique<Case>(QDir(work).filePath(name));
    writeFile(c->dat, s_original);
    c->original = s_original;
    return c;
  }
  // What the start said about kept sheets and copies is true: each offered
  // recovery file holds the edit and names the file it came from, each
  // work file named holds the edit, each copy holds the old contents.
  static void expectTruthful(const Case& c, const Played& r, const QString& label) {
    for (const QString& line : r.lines) {
      if (!line.startsWith("MSGBOX")) continue;
      if (line.contains("Unsaved Sheets Recovered")) {
        EXPECT_TRUE(line.contains("The sheets of " + c.dat + "\n"))
            << label.toStdString() << ": " << line.toStdString();
        const QString path = line.section("No keeps them in ", 1).section('"', 0, 0);
        EXPECT_TRUE(bytesOf(path).contains(s_edit)) << label.toStdString() << ": " << path.toStdString();
      }
      if (line.contains("Unsaved Sheets Kept in the Work File")) {
        const QString path = line.section("are in ", 1).section('\n', 0, 0);
        EXPECT_TRUE(bytesOf(path).contains(s_edit)) << label.toStdString() << ": " << path.toStdString();
      }
      static const QRegularExpression copy(QStringLiteral("(\\S+) holds the old contents of (\\S+)"));
      for (auto m = copy.globalMatch(line); m.hasNext();) {
        const auto hit = m.next();
        EXPECT_EQ(hit.captured(2), c.dat) << label.toStdString();
        EXPECT_EQ(bytesOf(hit.captured(1)), c.original) << label.toStdString() << ": " << line.toStdString();
      }
    }
  }
  // The next start offers the edited sheets (No keeps them, and what it
  // says is checked); Yes and a save bring them into a file, and then
  // nothing is offered any more.
  static void expectOfferedAndSaved(Case& c, const QString& label, bool asOther = false,
                                    const QString& says = {}) {
    const QStringList env;
    const Played look = c.play("answer 7\nstart exam.dat\n", env, asOther);
    expectTruthful(c, look, label);
    EXPECT_TRUE(look.all().contains(says)) << label.toStdString() << ": " << says.toStdString() << "\n"
                                           << look.all().toStdString();
    EXPECT_TRUE(look.all().contains("Unsaved Sheets Recovered")) << label.toStdString() << ":\n"
                                                                 << look.all().toStdString();
    c.play("answer 6\nstart exam.dat\nfile saved.dat\nmenu File > Save DAT\n", env, asOther);
    EXPECT_TRUE(bytesOf(c.work + "/saved.dat").contains(s_edit)) << label.toStdString();
    const Played after = c.play("start exam.dat\n", env, asOther);
    EXPECT_FALSE(after.all().contains("Unsaved Sheets Recovered")) << label.toStdString() << ":\n"
                                                                   << after.all().toStdString();
  }
  static inline QByteArray s_original, s_edit, s_block;
  static inline QString s_whyNot;
};

// Where the next start finds the sheets, as it says.
const QString kInData = QStringLiteral("vantorim-scenario-data/vantorim/recovered-");
const QString kInTemp = QStringLiteral("/temp/vantorim-kept/recovered-");
const QString kLeftByKill = QStringLiteral("when the program stopped without closing them");
const QString kDamaged = QStringLiteral("is damaged (cut short) and was not used; it is kept");
const QString kCopy = QStringLiteral(" holds the old contents of ");

struct FaultCase {
  const char* name;
  // Prepares the case; returns why it cannot run here, or nothing.
  std::function<QString(Case&)> arrange;
  QString ending;        // the end of the first run: "signal TERM", "signal KILL", a save
  QStringList env;       // the fault shim's settings, when it is used
  int status;            // the first run's exit status (-1: killed)
  bool asOther = false;  // both runs as the second local user
  bool stuck = false;    // no place takes the sheets: the next start names the work file
  QString says = {};     // what the next start must say, beside the offer
  bool saves = false;    // the first run's save must succeed: nothing is left to offer
};

TEST_F(SessionFaultsTest, EveryEditSurvivesAndTheNextStartSaysWhereItIs) {
  const QString shim = buildFolder() + "/libvt_faultshim.so";
  std::vector<std::unique_ptr<FullTmpfs>> mounts;
  QStringList skipped;
  const auto fullData = [&](Case& c) {
    mounts.push_back(std::make_unique<FullTmpfs>(c.data));
    return mounts.back()->whyNot;
  };
  // A second name (a hard link) makes a save write the file in place.
  const auto secondName = [](Case& c) {
    return ::link(QFile::encodeName(c.dat).constData(),
                  QFile::encodeName(c.work + "/second.dat").constData()) == 0
               ? QString()
               : QStringLiteral("a hard link cannot be made");
  };
  const std::vector<FaultCase> cases{
      {"logout", [](Case&) { return QString(); }, "signal TERM", {}, 0, false, false, kInData},
      {"logout with a full medium as the data home", fullData, "signal TERM", {}, 0, false, false, kInTemp},
      {"logout with a root-owned data home",
       [](Case& c) {
         if (::geteuid() != 0) return QStringLiteral("running as another user needs root");
         // The second user must reach the case's folder.
         for (QDir up(c.root); up.cdUp() && up.path() != QDir::tempPath();)
           ::chmod(QFile::encodeName(up.path()).constData(), 0755);
         // The data home stays root's, as a sudo run leaves ~/.local/share.
         for (const QString& path : {c.work, c.temp, c.dat})
           if (!giveAway(path)) return QStringLiteral("the files cannot be given to the second user");
         return QString();
       },
       "signal TERM",
       {},
       0,
       true,
       false,
       kInTemp},
      {"logout with a link at the data folder",
       [](Case& c) {
         QDir().mkpath(c.root + "/theirs");
         ::chmod(QFile::encodeName(c.root + "/theirs").constData(), 0777);
         return QFile::link(c.root + "/theirs", c.data + "/vantorim") ? QString() : QStringLiteral("link");
       },
       "signal TERM",
       {},
       0,
       false,
       false,
       "Private Folder Refused: "},
      {"logout with no place for the sheets",
       [&](Case& c) {
         QDir().mkpath(c.root + "/theirs");
         if (!QFile::link(c.root + "/theirs", c.temp + "/vantorim-kept")) return QStringLiteral("link");
         return fullData(c);
       },
       "signal TERM",
       {},
       1,
       false,
       true,
       kInData},
      {"killed session", [](Case&) { return QString(); }, "signal KILL", {}, -1, false, false, kLeftByKill},
      {"killed while the recovery file is written",
       [](Case&) { return QString(); },
       "signal TERM",
       {"VT_FAULT_CALL=write", "VT_FAULT_PATH=/vantorim/", "VT_FAULT_AT=2"},
       -1,
       false,
       false,
       kDamaged},
      {"killed while the private copy is written",
       secondName,
       "menu File > Save DAT",
       {"VT_FAULT_CALL=write", "VT_FAULT_PATH=.saving"},
       -1,
       false,
       false,
       kDamaged},
      {"killed as the overwrite starts",
       secondName,
       "menu File > Save DAT",
       {"VT_FAULT_CALL=write", "VT_FAULT_PATH=/exam.dat"},
       -1,
       false,
       false,
       kCopy},
      {"killed before a shorter file is cut to its length",
       [&](Case& c) {
         // A file with its options block; the save drops the last sheet.
         c.original = s_original + s_block;
         writeFile(c.dat, c.original);
         return secondName(c);
       },
       "select Combo1_0 9\naction DeleteSheet\nmenu File > Save DAT",
       {"VT_FAULT_CALL=ftruncate", "VT_FAULT_PATH=/exam.dat"},
       -1,
       false,
       false,
       kCopy},
      {"save in place with a full medium as the data home",
       [&](Case& c) {
         const QString whyNot = fullData(c);
         return whyNot.isEmpty() ? secondName(c) : whyNot;
       },
       "menu File > Save DAT",
       {},
       0,
       false,
       false,
       {},
       true},
      {"logout with another user's files at the data folder",
       [](Case& c) {
         // A shared sticky data home where the other user made the folder first.
         if (::geteuid() != 0) return QStringLiteral("planting another user's files needs root");
         ::chmod(QFile::encodeName(c.data).constData(), 01777);
         const QString theirs = c.data + "/vantorim";
         QDir().mkpath(theirs);
         writeFile(theirs + "/recovered-20240101-000000-1.dat", c.original);
         writeFile(theirs + "/recovered-20240101-000000-1.txt", c.dat.toUtf8() + "\n");
         writeFile(theirs + "/" + QUrl::toPercentEncoding(c.dat) + ".abcdef.saving", "forged");
         for (const QString& f : QDir(theirs).entryList(QDir::Files))
           if (!giveAway(theirs + "/" + f))
             return QStringLiteral("the files cannot be given to the second user");
         ::chmod(QFile::encodeName(theirs).constData(), 0777);
         return giveAway(theirs) ? QString()
                                 : QStringLiteral("the folder cannot be given to the second user");
       },
       "signal TERM",
       {},
       0,
       false,
       false,
       "Private Folder Refused: "},
  };
  for (const FaultCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    auto c = newCase(QString(fc.name).replace(' ', '-'));
    if (const QString whyNot = fc.arrange(*c); !whyNot.isEmpty()) {
      skipped << QString(fc.name) + ": " + whyNot;
      continue;
    }
    QStringList env;
    if (!fc.env.isEmpty()) {
      if (sanitized()) {
        skipped << QString(fc.name) + ": the fault shim cannot be preloaded under a sanitizer";
        continue;
      }
      env = fc.env;
      env << "LD_PRELOAD=" + shim;
    }
    const Played first = c->play(kEdit + fc.ending + "\n", env, fc.asOther);
    if (fc.status < 0)
      EXPECT_TRUE(first.killed) << first.all().toStdString() << first.errors.toStdString();
    else
      EXPECT_EQ(first.status, fc.status) << first.all().toStdString() << first.errors.toStdString();
    EXPECT_FALSE(filesHolding(c->root, s_edit).isEmpty()) << "no file holds the edit";
    // What the program keeps is its user's alone.
    for (const QString& folder : {c->data + "/vantorim", c->temp + "/vantorim-kept"}) {
      const QFileInfo fi(folder);
      if (!fi.isDir() || fi.isSymLink() || fi.ownerId() != ::geteuid()) continue;
      EXPECT_EQ(fi.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                      QFile::WriteUser | QFile::ExeUser)
          << folder.toStdString();
      for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        EXPECT_EQ(f.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << f.filePath().toStdString();
    }
    // Nothing went to the other user's folder.
    EXPECT_TRUE(QDir(c->root + "/theirs").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    if (fc.saves) {
      // The copy went to the private folder in TEMP, so the save went through.
      EXPECT_TRUE(bytesOf(c->dat).contains(s_edit)) << first.all().toStdString();
      EXPECT_EQ(bytesOf(c->work + "/second.dat"), bytesOf(c->dat));  // written in place
      EXPECT_FALSE(first.all().contains("Unexpected Save Error")) << first.all().toStdString();
      const Played next = c->play("start exam.dat\n");
      expectTruthful(*c, next, fc.name);
      EXPECT_FALSE(next.all().contains("Unsaved Sheets Recovered")) << next.all().toStdString();
      mounts.clear();
      continue;
    }
    if (fc.stuck) {
      const Played again = c->play("start exam.dat\n");
      expectTruthful(*c, again, fc.name);
      EXPECT_TRUE(again.all().contains("Unsaved Sheets Kept in the Work File")) << again.all().toStdString();
      // Room again: the next start keeps and offers them.
      mounts.clear();
      QFile::remove(c->temp + "/vantorim-kept");
    }
    expectOfferedAndSaved(*c, fc.name, fc.asOther, fc.says);
    mounts.clear();
  }
  // The cases that ran are checked above; those that could not run here are named.
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.join("; ").toStdString();
}

// Opened recovered sheets stay kept until they are saved: a kill or a
// logout before the save offers them again, once, as the sheets of the file
// they came from; an offer for a file written since says so with both dates.
TEST_F(SessionFaultsTest, RecoveredSheetsStayUntilSavedAndNameTheirFile) {
  for (const QString& second : {QStringLiteral("signal KILL"), QStringLiteral("signal TERM")}) {
    SCOPED_TRACE(second.toStdString());
    auto c = newCase(second.section(' ', 1));
    ASSERT_EQ(c->play(kEdit + "signal TERM\n").status, 0);
    // Yes, then the end before any save.
    const Played yes = c->play("answer 6\nstart exam.dat\n" + second + "\n");
    EXPECT_TRUE(yes.all().contains("Unsaved Sheets Recovered"));
    EXPECT_FALSE(filesHolding(c->root, s_edit).isEmpty()) << "no file holds the edit";
    const Played next = c->play("start exam.dat\n");
    expectTruthful(*c, next, second);
    EXPECT_EQ(next.all().count("Unsaved Sheets Recovered"), 1) << next.all().toStdString();
    expectOfferedAndSaved(*c, second);
  }

  auto c = newCase("changed");
  const auto setTime = [](const QString& path, qint64 seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
  };
  const qint64 loaded = QDateTime(QDate(2024, 3, 5), QTime(9, 30)).toSecsSinceEpoch();
  const qint64 written = QDateTime(QDate(2025, 1, 2), QTime(10, 15)).toSecsSinceEpoch();
  ASSERT_TRUE(setTime(c->dat, loaded));
  ASSERT_EQ(c->play(kEdit + "signal TERM\n").status, 0);
  const QByteArray newer = s_original + s_original.left(s_original.indexOf("\r\n") + 2);
  ASSERT_TRUE(writeFile(c->dat, newer));
  ASSERT_TRUE(setTime(c->dat, written));
  const Played next = c->play("answer 7\nstart exam.dat\n");
  const QString offer = next.lines.filter("Unsaved Sheets Recovered").value(0);
  EXPECT_TRUE(offer.contains("That file has changed since: it was last written on " +
                             QDateTime::fromSecsSinceEpoch(loaded).toString("yyyy/MM/dd hh:mm") +
                             " when the sheets were kept, and on " +
                             QDateTime::fromSecsSinceEpoch(written).toString("yyyy/MM/dd hh:mm")))
      << next.all().toStdString();
  expectTruthful(*c, next, "changed");
  EXPECT_EQ(bytesOf(c->dat), newer);
}

// A save in place that fails on a full medium puts the old bytes back and
// leaves nothing in the copy folder: no copy, no piece of one, and nothing
// for the next start to name.
TEST_F(SessionFaultsTest, AFailedSaveInPlaceLeavesTheCopyFolderEmpty) {
  auto c = newCase("failed-save");
  const QString medium = c->work + "/medium";
  FullTmpfs full(medium);
  if (!full.mounted) GTEST_SKIP() << full.whyNot.toStdString();
  QFile::remove(medium + "/filler");
  // Room for the file, not for the file with its options block.
  ASSERT_TRUE(writeFile(medium + "/exam.dat", s_original));
  ASSERT_EQ(::link(QFile::encodeName(medium + "/exam.dat").constData(),
                   QFile::encodeName(medium + "/second.dat").constData()),
            0);
  ASSERT_TRUE(writeFile(medium + "/filler", QByteArray(16384 - 4096 - 4096, 'x')));
  const Played r = c->play(
      "start medium/exam.dat\nclick Picture1_0 879 3325\nclick Picture1_0 1487 3325\nmenu File > Save DAT\n");
  EXPECT_TRUE(r.all().contains("Unexpected Save Error")) << r.all().toStdString();
  EXPECT_EQ(bytesOf(medium + "/exam.dat"), s_original);
  EXPECT_TRUE(QDir(c->data + "/vantorim").entryList(QDir::Files | QDir::Hidden).isEmpty())
      << QDir(c->data + "/vantorim").entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
  const Played next = c->play("start\n");
  EXPECT_FALSE(next.all().contains("A save was interrupted")) << next.all().toStdString();
}

}  // namespace
