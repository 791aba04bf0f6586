// The scenario runner against plain widgets placed on the main window: each
// command must reach the widget the way a user does and each dump must read
// it back in the transcript format.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "common/menulayout.h"
#include "mainwindow/ui/picturebox.h"
#include "shell/mainshell.h"
#include "support/ui/scenariorunner.h"
#include "support/ui/testwindow.h"

class ScenarioRunnerTest : public QObject {
  Q_OBJECT

 private slots:
  // The scenarios' desktop: the font the window was designed for, so
  // places in twips are the designed ones.
  void initTestCase() { TestWindow::useDesignFont(); }

 private:
  struct Result {
    int status = 0;
    QString error;
    QStringList lines;
  };
  // Plays `script` with a few named widgets on the window.
  Result play(const QString& script) {
    // The temporary directory is removed when play returns, so the script file and the work and
    // temp folders last only for this one run.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("work");
    QDir(dir.path()).mkpath("temp");
    const QString file = dir.filePath("t.scn");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(script.toUtf8());
    f.close();
    Result r;
    // Each transcript line the runner emits is appended to r.lines; r is declared before the
    // runner, so it outlives the runner and the callback that writes into it.
    ScenarioRunner runner(file, dir.filePath("work"), dir.filePath("temp"),
                          [&](const QString& l) { r.lines << l; });
    MainShell* made = nullptr;
    // Records the shell the runner hands over, so inspect can see the window after run returns.
    // The test widgets are added before extraSetup, so any extra setup can already find them by
    // name.
    runner.onStart = [&](MainShell& shell) {
      made = &shell;
      addWidgets(shell);
      if (extraSetup) extraSetup(shell);
    };
    // run returns 0 when the script completes and 2 when a command cannot be carried out, as the
    // cases below expect; the message goes into r.error.
    r.status = runner.run(r.error);
    // inspect is skipped when no window was made, as in a script that never starts one.
    if (made && inspect) inspect(*made);
    // Moves the process's current directory to the root before the temporary directory is removed
    // at return, so no later test runs inside a directory that no longer exists.
    QDir::setCurrent(QDir::rootPath());
    return r;
  }

  // The named widgets the scripts address. Each connected handler appends to events, so a test can
  // check both which handlers fired and in what order. Command8 is hidden so the runner's
  // visibility check can be tested.
  void addWidgets(MainShell& shell) {
    QWidget* canvas = shell.canvasArea();
    auto* combo = new QComboBox(canvas);
    combo->setObjectName("Combo9");
    combo->addItems({"001", "002", "003"});
    combo->setGeometry(0, 0, 100, 24);
    // Qt emits activated only for user interaction, so "activated 2" shows that select went
    // through the user's path rather than setCurrentIndex alone.
    connect(combo, &QComboBox::activated, this, [this](int i) { events << QString("activated %1").arg(i); });
    auto* list = new QListWidget(canvas);
    list->setObjectName("List9");
    list->addItems({"one", "two", "three"});
    list->setGeometry(0, 30, 100, 90);
    connect(list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { events << "clicked " + it->text(); });
    auto* text = new QLineEdit(canvas);
    text->setObjectName("Text9");
    text->setGeometry(110, 0, 100, 24);
    connect(text, &QLineEdit::returnPressed, this, [this] { events << "return"; });
    auto* pic = new PictureBox(canvas);
    pic->setObjectName("Picture9");
    pic->setGeometry(220, 0, 200, 200);
    // The handler logs the button, shift state and point, then draws "hit" at that point, which
    // dump-texts must read back. For example, "click Picture9 300 150 3" gives "down 1 3 300 150"
    // and a TEXT line at x=300 y=150.
    connect(pic, &PictureBox::mouseDown, this, [this, pic](int button, int shift, double x, double y) {
      events << QString("down %1 %2 %3 %4").arg(button).arg(shift).arg(x).arg(y);
      pic->canvas().text(x, y, "hit");
    });
    // The ampersand marks a mnemonic; the dump reports the caption as "Go" without it.
    auto* button = new QPushButton("&Go", canvas);
    button->setObjectName("Command9");
    button->setGeometry(0, 130, 80, 24);
    connect(button, &QPushButton::clicked, this, [this] { events << "pressed"; });
    auto* hidden = new QPushButton("Hidden", canvas);
    hidden->setObjectName("Command8");
    hidden->hide();
    auto* grid = new QTableWidget(2, 2, canvas);
    grid->setObjectName("Grid9");
    grid->setGeometry(0, 160, 200, 80);
    grid->setItem(0, 0, new QTableWidgetItem("Q"));
    // Only two of the four cells are given items; the dump must still list the other two as empty
    // strings.
    grid->setItem(1, 1, new QTableWidgetItem("B(0.5)"));
  }

  QStringList events;
  std::function<void(MainShell&)> extraSetup;
  std::function<void(MainShell&)> inspect;  // the window as the scenario left it

 private slots:
  // QtTest calls init before each test function, so events, extraSetup and inspect never carry
  // over from one test to the next.
  void init() {
    events.clear();
    extraSetup = nullptr;
    inspect = nullptr;
  }

  // With every item bound the menus hold every item of the menu table, in its order.
  void everyBoundItemAppears() {
    // Binds every named entry of the menu table that is not a separator to a no-op handler, so
    // every item is created.
    extraSetup = [](MainShell& shell) {
      for (const MenuLayoutEntry& e : mainMenuLayout())
        if (*e.name && !(e.flags & MenuSeparator)) shell.bind(QLatin1String(e.name), [] {});
    };
    const Result r = play("start\ndump-menu File\ndump-menu Tools > Send HTML Student E-Mails\n");
    QCOMPARE(r.status, 0);
    QStringList names;
    // The second word of each MENU line is the item's name.
    for (const QString& l : r.lines) names << l.section(' ', 1, 1);
    const QStringList file = {"NewDAT",
                              "OpenDAT",
                              "dash00",
                              "LastUsedDAT_1",
                              "LastUsedDAT_2",
                              "LastUsedDAT_3",
                              "SaveDATfile_1",
                              "SaveDATfile_2",
                              "SaveDATfile_3",
                              "mnuExportImportCSV",
                              "CSVexportimport_1",
                              "CSVexportimport_2",
                              "CSVexportimport_3",
                              "mnuPrint",
                              "PrintReports_1",
                              "PrintStatReports_1",
                              "PrintStatReports_2",
                              "PrintStatReports_3",
                              "PrintStatReports_4",
                              "PrintReports_2",
                              "PrintReports_3",
                              "PrintReports_4",
                              "PrintReports_5",
                              "PrintReports_6",
                              "ExitMenu"};
    // The File menu comes first, in table order; everything after it must be the six items of the
    // Send HTML Student E-Mails submenu.
    QCOMPARE(names.mid(0, file.size()), file);
    QCOMPARE(names.mid(file.size()), (QStringList{"SendMail_0", "SendMail_1", "SendMail_2", "SendMail_3",
                                                  "SendMail_4", "SendMail_5"}));
    QVERIFY(r.lines.contains(
        "MENU SendMail_3 caption=\"From Address: instructor@localhost\" checked=0 enabled=1 visible=1"));
  }

  // Separators stand only between items that exist; a submenu is there only
  // with a bound item in it.
  void separatorsOnlyBetweenCreatedItems() {
    // Each entry gives its level, its name, its caption and, for separators, the MenuSeparator
    // flag. One separator is named so it can be told apart from the unnamed ones.
    const std::vector<MenuLayoutEntry> layout = {
        {0, "M", "&M"},
        {1, "a", "A"},
        {1, "", nullptr, MenuSeparator},
        {1, "b", "B"},
        {1, "", nullptr, MenuSeparator},
        {1, "sub", "Sub"},
        {2, "s1", "S1"},
        {1, "", nullptr, MenuSeparator},
        {1, "named", nullptr, MenuSeparator},
        {1, "c", "C"},
        {1, "", nullptr, MenuSeparator},
        {0, "N", "&N"},
        {1, "d", "D"},
    };
    // Lists the created entries in table order, with a "-" before each separator.
    auto shown = [&](const QStringList& bound) {
      const std::vector<bool> created =
          createdEntries(layout, [&](const QString& n) { return bound.contains(n); });
      QStringList out;
      for (size_t i = 0; i < layout.size(); ++i)
        if (created[i])
          out << ((layout[i].flags & MenuSeparator) ? QString("-") + layout[i].name
                                                    : QString(layout[i].name));
      return out;
    };
    // With everything bound, the unnamed separator before "named" is dropped, leaving one
    // separator between s1 and c, and the trailing one after c goes too.
    QCOMPARE(shown({"a", "b", "s1", "c", "d"}),
             (QStringList{"M", "a", "-", "b", "-", "sub", "s1", "-named", "c", "N", "d"}));
    // Sub has no bound item, so it and s1 are absent; the unnamed separators around b vanish, and
    // the named one stays between a and c.
    QCOMPARE(shown({"a", "c"}), (QStringList{"M", "a", "-named", "c"}));
    // The separator before sub stays because a precedes it and sub follows; the ones after s1 have
    // no item after them.
    QCOMPARE(shown({"a", "s1"}), (QStringList{"M", "a", "-", "sub", "s1"}));
    // The named separator is kept even with no item before it in M.
    QCOMPARE(shown({"c"}), (QStringList{"M", "-named", "c"}));
    // Both separators next to b go, since no created item stands on their other side.
    QCOMPARE(shown({"b"}), (QStringList{"M", "b"}));
    // M has no bound item, so it is left out and only N appears.
    QCOMPARE(shown({"d"}), (QStringList{"N", "d"}));
  }

  void commandsReachTheWidgets() {
    const Result r = play(
        "start\n"
        "select Combo9 2\n"
        "select List9 1\n"
        "type Text9 a b\n"
        "key Text9 Return\n"
        "click Picture9 300 150 3\n"
        "action Command9\n"
        "dump Combo9\n"
        "dump List9\n"
        "dump Text9\n"
        "dump Command9\n"
        "dump Command8\n"
        "dump Grid9\n"
        "dump-texts Picture9\n");
    QCOMPARE(r.status, 0);
    // Events arrive in script order; "type Text9 a b" fires no handler of its own.
    QCOMPARE(events, (QStringList{"activated 2", "clicked two", "return", "down 1 3 300 150", "pressed"}));
    const QStringList expected = {
        "DUMP Combo9 text=\"003\" visible=1 enabled=1 checked=0 index=2 count=3",
        "DUMP Combo9 item[0]=\"001\"",
        "DUMP Combo9 item[1]=\"002\"",
        "DUMP Combo9 item[2]=\"003\"",
        "DUMP List9 text=\"two\" visible=1 enabled=1 checked=0 index=1 count=3",
        "DUMP List9 item[0]=\"one\"",
        "DUMP List9 item[1]=\"two\"",
        "DUMP List9 item[2]=\"three\"",
        "DUMP Text9 text=\"a b\" visible=1 enabled=1 checked=0 index=-1 count=0",
        "DUMP Command9 text=\"Go\" visible=1 enabled=1 checked=0 index=-1 count=0",
        "DUMP Command8 text=\"Hidden\" visible=0 enabled=1 checked=0 index=-1 count=0",
        "DUMP Grid9 text=\"\" visible=1 enabled=1 checked=0 index=-1 count=2",
        "DUMP Grid9 cell[0,0]=\"Q\"",
        "DUMP Grid9 cell[0,1]=\"\"",
        "DUMP Grid9 cell[1,0]=\"\"",
        "DUMP Grid9 cell[1,1]=\"B(0.5)\"",
    };
    // Each expected line is only checked for presence, not for its position in the transcript.
    for (const QString& line : expected) QVERIFY2(r.lines.contains(line), qPrintable(line));
    bool textSeen = false;
    // The font part of the TEXT line is not fixed, so only its start and end are matched.
    for (const QString& l : r.lines)
      if (l.startsWith("TEXT Picture9 x=300 y=150 font=") && l.endsWith(" \"hit\"")) textSeen = true;
    QVERIFY(textSeen);
  }

  void unreachableControlsStopTheScenario() {
    // Every case must end the run with status 2 and an error message containing the given text.
    // The dump without start fails because no window exists yet.
    struct Case {
      const char* script;
      const char* error;
    } cases[] = {
        {"start\naction Command8\n", "Command8 is not visible"},
        {"start\ndump Nothing9\n", "no control named Nothing9"},
        {"start\nfrobnicate\n", "unknown command frobnicate"},
        {"dump Combo9\n", "needs the window"},
        {"start\nmenu File > Nowhere\n", "no menu item \"Nowhere\""},
    };
    for (const Case& c : cases) {
      const Result r = play(c.script);
      QCOMPARE(r.status, 2);
      QVERIFY2(r.error.contains(c.error), qPrintable(r.error));
    }
  }

  void settingKeysMayHoldBlanks() {
    // The quoted key " 1" keeps its leading blank, and the value reaches the dump as written in
    // the script, backslashes included.
    const Result r = play("start\nsetting X \" 1\" a b\\r\\n\ndump-setting X \" 1\"\n");
    QCOMPARE(r.status, 0);
    QCOMPARE(r.lines.last(), QString("SETTING X  1=\"a b\\r\\n\""));
  }
};

QTEST_MAIN(ScenarioRunnerTest)
#include "scenariorunner_qtest.moc"
