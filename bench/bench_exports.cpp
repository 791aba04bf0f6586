// The files written from a class of 2500 sheets of 180 Standard questions,
// each command run as the window runs it: the main window offscreen with its
// real progress frame, through the menu item the user chooses. The sheet CSV
// export, the grade files for the marks system and the course web system,
// the general item analysis file, the answer-key listings of ten mapped
// versions and the ten mapped papers. Beside each, in the same run, its
// floor: the same bytes formatted from the same data into one plain byte
// buffer and written with one durable write (write, fsync, rename, fsync of
// the folder). The floor's bytes are checked equal to the program's before
// anything is timed; "ratio" is program over floor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "app/composition.h"
#include "benchdata.h"
#include "benchports.h"
#include "benchratio.h"
#include "common/durablefile.h"
#include "common/hooks.h"
#include "common/textutil.h"
#include "reports/keylistings.h"

namespace {

// A smoke run (VT_BENCH_SMOKE set, as the test suite runs each bench once)
// uses a small class.
const bool kSmoke = qEnvironmentVariableIsSet("VT_BENCH_SMOKE");
const int kSheets = kSmoke ? 100 : 2500;
constexpr int kQuestions = 180;

// OK to every question, the next file to every dialog.
class FilePrompter : public Prompter {
 public:
  QString save, open;
  QStringList messages;
  int msgBox(const QString& text, int, const QString&) override {
    messages << text;
    return vbOK;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> openFile(const FileDialogRequest&) override { return open; }
  std::optional<QString> saveFile(const FileDialogRequest&) override { return save; }
};

using benchdata::durableWrite;
using benchdata::readAll;

// The floor's formatting of a field value `n` in "0000".
void append4(QByteArray& out, int n) {
  char d[4] = {char('0' + n / 1000 % 10), char('0' + n / 100 % 10), char('0' + n / 10 % 10),
               char('0' + n % 10)};
  out.append(d, 4);
}

struct ExportClass {
  QTemporaryDir dir;
  FilePrompter prompter;
  FixedTime clock;
  std::unique_ptr<QtSettingsStore> settings;
  QByteArray dat;  // the DAT file's bytes, as the floor's source of the sheet lines
  QString rcl;     // the class list of the course web file
  std::unique_ptr<MainShell> window;
  ExamWorkspace& ws;

  ExportClass() : ws(start()) {
    // The analysis is current before any round is timed.
    trigger("views_1");
    callHook(ws.hooks.Option2Click, 1);
  }

  // The window started on the class, as the user starts it on a file.
  ExamWorkspace& start() {
    qputenv("TEMP", dir.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
    QDir::setCurrent(dir.path());
    dat = benchdata::datFile(kSheets, kQuestions, 20261217, false);
    if (!benchdata::writeFile(dir.path() + "/class.dat", dat)) std::abort();
    // Every student in the class list, with the address the user name comes from.
    QByteArray list;
    for (const QByteArray& line : dat.split('\n')) {
      if (line.size() < 9 || line.startsWith("999999999")) continue;
      const QByteArray id = line.left(9);
      list += "\"09\",\"A\",3,4,5,6,7,8,\"" + id + "\",10,11,12,13,\"s" + id + "@school.example\"\r\n";
    }
    rcl = dir.path() + "/class.rcl";
    if (!benchdata::writeFile(rcl, list)) std::abort();
    settings = std::make_unique<QtSettingsStore>(dir.path() + "/settings");
    Ports ports;
    ports.prompter = &prompter;
    ports.settings = settings.get();
    ports.clock = &clock;
    window = std::make_unique<MainShell>(programComposition(), ports, dir.path() + "/class.dat", dir.path());
    window->start();
    QCoreApplication::processEvents();
    if (window->workspace().sheets.SheetCount != kSheets) std::abort();
    return window->workspace();
  }

  // The menu item, as the user chooses it.
  void trigger(const char* item) {
    QAction* a = window->menuItem(QLatin1String(item));
    if (!a || !a->isEnabled()) std::abort();
    a->trigger();
  }

  // The DAT lines without their line ends: the key line first.
  std::vector<QByteArray> datLines() const {
    std::vector<QByteArray> lines;
    for (QByteArray line : dat.split('\n')) {
      if (line.endsWith('\r')) line.chop(1);
      if (!line.isEmpty()) lines.push_back(line);
    }
    return lines;
  }
};

// Made on first use and dropped by main() while the application stands.
std::unique_ptr<ExportClass> g_class;

ExportClass& exportClass() {
  if (!g_class) g_class = std::make_unique<ExportClass>();
  return *g_class;
}

// Times `run` (which writes `out`) against `floor` (which formats the bytes
// and writes them with durableWrite to the path it is given); the bytes are
// compared first.
void versusFloor(benchmark::State& state, const std::function<void(const QString&)>& run,
                 const std::function<void(const QString&)>& floor) {
  ExportClass& c = exportClass();
  const QString out = c.dir.path() + "/program.out", plain = c.dir.path() + "/floor.out";
  run(out);
  floor(plain);
  if (readAll(out) != readAll(plain)) {
    if (qEnvironmentVariableIsSet("VT_BENCH_KEEP")) {
      QFile::copy(out, qEnvironmentVariable("VT_BENCH_KEEP") + "/program.out");
      QFile::copy(plain, qEnvironmentVariable("VT_BENCH_KEEP") + "/floor.out");
    }
    state.SkipWithError("the floor's bytes differ from the program's");
    return;
  }
  benchratio::timeBesideFloor(
      state, [&] { run(out); }, [&] { floor(plain); });
}

void BM_ExportCsvFile(benchmark::State& state) {
  ExportClass& c = exportClass();
  // The sheet lines as the DAT file holds them; the key line as the load
  // keeps it.
  std::vector<QByteArray> lines = c.datLines();
  lines[0] = c.ws.keys.AnswerKeys[1].toLatin1();
  versusFloor(
      state,
      [&c](const QString& path) {
        c.prompter.save = path;
        c.trigger("CSVexportimport_1");
      },
      [&lines](const QString& path) {
        QByteArray out;
        out.reserve(qsizetype(lines.size() + 1) * (4 * kQuestions + 40));
        out += "\"Student Number\",\"Section\",\"Exam Code\",\"Answer Sheet Number\"";
        for (int q = 1; q <= kQuestions; ++q) out += ",\"Q" + QByteArray::number(q) + '"';
        out += "\r\n";
        // Into room made once: a field is a quote, its bytes, a quote.
        const qsizetype headerEnd = out.size();
        out.resize(headerEnd + qsizetype(lines.size()) * (4 * kQuestions + 40));
        char* d = out.data() + headerEnd;
        auto field = [&d](const QByteArray& line, int first, int length, bool collapse) {
          *d++ = '"';
          for (int i = first - 1; i < first - 1 + length; ++i) {
            const char ch = i < line.size() ? line[i] : ' ';
            if (!collapse || ch != ' ') *d++ = ch;
          }
          *d++ = '"';
        };
        for (const QByteArray& line : lines) {
          field(line, 1, 9, false);
          *d++ = ',';
          field(line, 11, 3, false);
          *d++ = ',';
          field(line, 15, 3, false);
          *d++ = ',';
          field(line, 19, 1, false);
          for (int q = 1; q <= kQuestions; ++q) {
            *d++ = ',';
            field(line, 25 + q, 1, true);
          }
          *d++ = '\r';
          *d++ = '\n';
        }
        out.resize(d - out.constData());
        durableWrite(path, out);
      });
}
BENCHMARK(BM_ExportCsvFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 20);

// The marks list entries the grade files are made from: id, grade, score.
struct Mark {
  QByteArray id, grade, score;
};
std::vector<Mark> marks(const ExamWorkspace& ws) {
  std::vector<Mark> out;
  const int n = int(ws.analysis.stats.StatValues[8]);
  for (int k = 1; k <= n; ++k) {
    const QByteArray e = ws.analysis.lists.MarksList[size_t(k)].toLatin1();
    out.push_back({e.left(9), e.mid(10, 5).trimmed(), e.mid(15, e.size() - 19).trimmed()});
  }
  return out;
}

void BM_GradeFileDpc(benchmark::State& state) {
  ExportClass& c = exportClass();
  const std::vector<Mark> list = marks(c.ws);
  versusFloor(
      state,
      [&c](const QString& path) {
        c.prompter.save = path;
        c.trigger("mnuSaveGRVDPCfile_1");
      },
      [&list](const QString& path) {
        QByteArray out;
        out.reserve(qsizetype(list.size()) * 20);
        for (const Mark& m : list) out += m.id + '\t' + m.grade + "\r\n";
        durableWrite(path, out);
      });
}
BENCHMARK(BM_GradeFileDpc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 20);

void BM_GradeFileWebCT(benchmark::State& state) {
  ExportClass& c = exportClass();
  const std::vector<Mark> list = marks(c.ws);
  versusFloor(
      state,
      [&c](const QString& path) {
        c.prompter.save = path;
        c.prompter.open = c.rcl;
        c.trigger("mnuSaveWebCTDPCfile_2");
      },
      [&list, &c](const QString& path) {
        // The user names from the class list file, looked up by number.
        QHash<QByteArray, QByteArray> names;
        for (const QByteArray& line : readAll(c.rcl).split('\n')) {
          const QList<QByteArray> f = line.split(',');
          if (f.size() < 14) continue;
          const QByteArray mail = f[13].trimmed();
          names.insert(f[8].mid(1, f[8].size() - 2), mail.mid(1, mail.indexOf('@') - 1));
        }
        QByteArray out;
        out.reserve(qsizetype(list.size()) * 32);
        out += "\"User Id\",\"WebCT DPC\"\r\n";
        for (const Mark& m : list) out += '"' + names.value(m.id) + "\",\"" + m.score + "\"\r\n";
        durableWrite(path, out);
      });
}
BENCHMARK(BM_GradeFileWebCT)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 20);

void BM_GeneralItemFile(benchmark::State& state) {
  ExportClass& c = exportClass();
  versusFloor(
      state,
      [&c](const QString& path) {
        c.prompter.save = path;
        c.trigger("SaveCSVGIA");
      },
      [&c](const QString& path) {
        const ExamWorkspace& ws = c.ws;
        QByteArray out;
        out.reserve(kQuestions * 64 + 128);
        out +=
            "Question,Difficulty,Point Biserial,Number Right,Number Wrong,Correct Answer,A,B,C,D,E,Blank\r\n";
        for (int q = 1; q <= ws.options.QuestionCount; ++q) {
          out += ws.analysis.ItemCsvLines[size_t(q)].toLatin1();
          const auto& counts = ws.counters.ChoiceCounts[size_t(q)];
          for (int k = 1; k <= 5; ++k) {
            out += ',';
            append4(out, counts[size_t(k)]);
          }
          out += ',';
          append4(out, counts[0]);
          out += "\r\n";
        }
        durableWrite(path, out);
      });
}
BENCHMARK(BM_GeneralItemFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 50);

// Ten versions by a custom question map: version k shows master question
// (q + 7k - 1) mod N + 1 as question q.
void mapTenVersions(ExamWorkspace& ws) {
  ws.options.Mapping = 2;
  for (int k = 1; k <= 9; ++k)
    for (int q = 1; q <= ws.options.QuestionCount; ++q)
      ws.options.CustomQuestionMap.at(q, k) = QString::number((q + 7 * k - 1) % ws.options.QuestionCount + 1);
}

void BM_KeyListings(benchmark::State& state) {
  ExportClass& c = exportClass();
  mapTenVersions(c.ws);
  versusFloor(
      state,
      [&c](const QString& path) {
        QByteArray html;
        AnswerKeyTable(c.ws, -1, html);
        DurableFile file(path);
        if (!file.open() || !file.write(html) || !file.commit()) std::abort();
      },
      [&c](const QString& path) {
        const ExamWorkspace& ws = c.ws;
        const QByteArray key = ws.keys.AnswerKeys[1].toLatin1();
        const int n = ws.options.QuestionCount;
        QByteArray out;
        out.reserve(10 * n * 40 + 4096);
        for (int m = 0; m <= 9; ++m) {
          out += "<p><h2>Answer Key for Exam Code ";
          const int code = 111 * m;
          out += char('0' + code / 100);
          out += char('0' + code / 10 % 10);
          out += char('0' + code % 10);
          out +=
              "<br>\r\n<table border=all cols=7 width=60%><colw col=1-7 width=1.0>\r\n"
              "<tr><td><b>Question</b><td><b>Answer</b><td><b>Weight</b><td><b>Alternate</b>"
              "<td><b>Alternate</b><td><b>Alternate</b><td><b>Alternate</b></tr>\r\n";
          for (int q = 1; q <= n; ++q) {
            const int p = m == 0 ? q : (q + 7 * m - 1) % n + 1;
            out += "<tr><td> " + QByteArray::number(q);
            const char a = 25 + p - 1 < key.size() ? key[25 + p - 1] : ' ';
            if (a == ' ') {
              out += " off</tr>\r\n";
              continue;
            }
            out += "<td>";
            out += a;
            out += "<td>1.0</tr>\r\n";
          }
          out += "</table>\r\n";
        }
        durableWrite(path, out);
      });
  c.ws.options.Mapping = 1;
}
BENCHMARK(BM_KeyListings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 50);

// A bank of 180 plain questions, each with its number place and five
// labelled choices, and the list naming them.
QString makeBank(const QString& folder, int n) {
  QDir().mkpath(folder);
  QByteArray list;
  for (int q = 1; q <= n; ++q) {
    QByteArray text = "###. Question " + QByteArray::number(q) + " of the bank, about topic " +
                      QByteArray::number(q % 17) + "?\r\n";
    for (char ch = 'A'; ch <= 'E'; ++ch)
      text += QByteArray(1, ch) + ") choice " + QByteArray(1, ch) + " of question " + QByteArray::number(q) +
              "\r\n";
    const QString name = QStringLiteral("q%1.txt").arg(q, 3, 10, QLatin1Char('0'));
    if (!benchdata::writeFile(folder + "/" + name, text)) std::abort();
    list += "question." + QByteArray::number(q).rightJustified(3, '0') + "=" + name.toLatin1() + "\r\n";
  }
  const QString listPath = folder + "/list.txt";
  if (!benchdata::writeFile(listPath, list)) std::abort();
  return listPath;
}

void BM_MappedPapers(benchmark::State& state) {
  ExportClass& c = exportClass();
  const QString bank = c.dir.path() + "/bank", floorFolder = c.dir.path() + "/floorpapers";
  const QString list = makeBank(bank, kQuestions);
  QDir().mkpath(floorFolder);
  mapTenVersions(c.ws);
  const int n = c.ws.options.QuestionCount;
  auto program = [&c, &list] {
    c.prompter.open = list;
    c.trigger("CreateExamFiles");
  };
  auto floor = [&bank, &floorFolder, n] {
    std::vector<QByteArray> questions(size_t(n) + 1);
    for (int q = 1; q <= n; ++q)
      questions[size_t(q)] = readAll(bank + QStringLiteral("/q%1.txt").arg(q, 3, 10, QLatin1Char('0')));
    for (int m = 0; m <= 9; ++m) {
      QByteArray out;
      out.reserve(n * 256);
      for (int w = 1; w <= n; ++w) {
        const QByteArray& text = questions[size_t(m == 0 ? w : (w + 7 * m - 1) % n + 1)];
        out += "\r\n";
        const qsizetype at = text.indexOf("###.");
        out.append(text.constData(), at);
        char number[3] = {w < 100 ? ' ' : char('0' + w / 100), w < 10 ? ' ' : char('0' + w / 10 % 10),
                          char('0' + w % 10)};
        out.append(number, 3);
        out.append(text.constData() + at + 3, text.size() - at - 3);
      }
      durableWrite(floorFolder + QStringLiteral("/exam%1.txt").arg(111 * m, 3, 10, QLatin1Char('0')), out);
    }
  };
  program();
  floor();
  for (int m = 0; m <= 9; ++m) {
    const QString name = QStringLiteral("/exam%1.txt").arg(111 * m, 3, 10, QLatin1Char('0'));
    if (readAll(bank + name) != readAll(floorFolder + name)) {
      state.SkipWithError("the floor's papers differ from the program's");
      return;
    }
  }
  benchratio::timeBesideFloor(state, program, floor);
  c.ws.options.Mapping = 1;
}
BENCHMARK(BM_MappedPapers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmoke ? 1 : 10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  g_class.reset();
  benchmark::Shutdown();
  return 0;
}
