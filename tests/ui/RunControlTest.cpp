// Runs started from the main window and from its command line, end to end:
// real source folders, real archives, the settings and history written back.
#include "MainWindowSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace qxtest::window;

namespace {

QPushButton* createButton(Windows& w) {
    return find<QPushButton>(&w.main, "CreateZIPFilesButton");
}
QPushButton* stopButton(Windows& w) {
    return find<QPushButton>(&w.main, "StopButton");
}

bool waitIdle(Windows& w) {
    return waitFor([&w] { return !w.main.running() && createButton(w)->isEnabled(); });
}

int count(const QStringList& lines, const QString& prefix) {
    int n = 0;
    for (const QString& l : lines)
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

QStringList historyNames(const Env& e) {
    QStringList r;
    HistoryList h;
    h.loadFromFile(e.historyPath(), QStringLiteral("ZIPList"));
    for (int i = 0; i < h.count(); ++i)
        r << h.getZipFile(i)->projectName();
    return r;
}

} // namespace

TEST(RunControl, CreateBuildsTheShownTickedProjectOnlyAndSavesEverything) {
    Env e;
    const QString out = e.root.path() + QStringLiteral("/out");
    ProjectLines a("A", "Web", true, true, e.makeSource(QStringLiteral("srcA"), 3));
    a.verAutoInc = true;
    const ProjectLines b("B", "Tools", true, false, e.makeSource(QStringLiteral("srcB"), 3));
    e.writeIni(projectRecords({a, b}) + QStringList{"GroupFilter=Web", "OutDir=" + out});
    Windows w(e);
    ASSERT_TRUE(w.show());
    EXPECT_EQ(find<QLabel>(&w.main, "ProjectsSelectedLabel")->text(), QStringLiteral("1 checked."));

    click(&w.main, "CreateZIPFilesButton");
    EXPECT_FALSE(createButton(w)->isEnabled());
    EXPECT_EQ(find<QTabWidget>(&w.main, "MainPageControl")->currentWidget()->objectName(),
              QStringLiteral("LogTabSheet"));
    ASSERT_TRUE(waitIdle(w));
    EXPECT_FALSE(stopButton(w)->isEnabled());
    const QStringList log = logLines(&w.main);
    EXPECT_EQ(log.last(), QStringLiteral("Completed."));
    EXPECT_EQ(count(log, QStringLiteral("ZIP: ")), 3);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/A.zip")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/B.zip")));
    EXPECT_FALSE(find<QProgressBar>(&w.main, "ProgressBar")->isVisible());
    // The last word on the run stays: every file of the pre-walk's count was
    // added ("data" is 4 bytes).
    EXPECT_EQ(find<QLabel>(&w.main, "ProgressLabel")->text(),
              QStringLiteral("Project 1 of 1 \u00B7 3 of 3 files \u00B7 12 B of 12 B"));
    EXPECT_EQ(w.main.windowTitle(), QStringLiteral("Quarvex 1.34"));
    EXPECT_TRUE(
        waitFor([&w] { return find<QLabel>(&w.main, "StatusLabel")->text() == "Completed."; }));

    // Saved by the run's end: the history entry and A's new version.
    EXPECT_EQ(historyNames(e), QStringList({"A"}));
    const QStringList ini = e.iniLines();
    EXPECT_TRUE(ini.contains(QStringLiteral("ZIPProjects[1].Version=1.0.1")));
    EXPECT_TRUE(ini.contains(QStringLiteral("ExportPeriod=Now")));
    EXPECT_EQ(w.main.zipList().count(), 1);
}

// One of two ticked projects fails: the other is built, and the status
// line says which failed and why rather than "Completed.".
TEST(RunControl, AFailedProjectIsNamedInTheStatusAndTheOtherIsBuilt) {
    Env e;
    const QString out = e.root.path() + QStringLiteral("/out");
    const QString gone = e.root.path() + QStringLiteral("/unplugged");
    e.writeIni(projectRecords({{"Docs", "", true, true, gone},
                               {"Site", "", true, true, e.makeSource(QStringLiteral("site"), 2)}}) +
               QStringList{"OutDir=" + out});
    Windows w(e);
    ASSERT_TRUE(w.show());
    click(&w.main, "CreateZIPFilesButton");
    ASSERT_TRUE(waitIdle(w));
    const QString error = QStringLiteral("Source folder \"%1\" doesn't exist.").arg(gone);
    EXPECT_EQ(find<QLabel>(&w.main, "StatusLabel")->text(),
              QStringLiteral("1 of 2 projects failed: Docs. ") + error);
    const QStringList log = logLines(&w.main);
    EXPECT_EQ(log.last(), QStringLiteral("1 of 2 projects failed: Docs."));
    EXPECT_TRUE(log.contains(error));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/Site.zip")));
    EXPECT_EQ(historyNames(e), QStringList{QStringLiteral("Site")});
}

// The schedule's boxes take numbers in range only: what is typed beside
// them never reaches the file, and no run starts on a time that is none.
TEST(RunControl, TheScheduleBoxesTakeOnlyATimeOfDayAndAnInterval) {
    Env e;
    e.writeIni(projectRecords({{"A", "", false, true, e.makeSource(QStringLiteral("src"), 1)}}) +
               QStringList{"OutDir=" + e.root.path(), QStringLiteral("HTime=05")});
    Windows w(e);
    ASSERT_TRUE(w.show());
    click(&w.main, "EveryDayRadioButton");
    struct Case {
        const char* box;
        const char* typed;
        int value;
    };
    const Case cases[] = {
        {"HourSpinBox", "ab", 5},   {"HourSpinBox", "25", 2},    {"HourSpinBox", "7 ", 7},
        {"MinuteSpinBox", "60", 6}, {"MinuteSpinBox", "45", 45}, {"MinutesSpinBox", "0", 10},
    };
    for (const Case& c : cases) {
        auto* box = find<QSpinBox>(&w.main, c.box);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->value(), c.value) << c.box << " " << c.typed;
    }
    w.main.saveSettings();
    const QStringList ini = e.iniLines();
    EXPECT_TRUE(ini.contains(QStringLiteral("HTime=07")));
    EXPECT_TRUE(ini.contains(QStringLiteral("MTime=45")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Minutes=10")));
}

TEST(RunControl, ChecksBeforeARunWarnAndStartNothing) {
    Env e;
    e.writeIni(projectRecords({{"A", "", false, true, e.root.path()}}) +
               QStringList{QStringLiteral("OutDir=")});
    Windows w(e);
    ASSERT_TRUE(w.show());
    {
        BoxWatch none;
        click(&w.main, "CreateZIPFilesButton");
        EXPECT_EQ(none.text, QStringLiteral("Please, check one or more projects."));
    }
    click(&w.main, "CheckAllProjectsButton");
    {
        BoxWatch noFolder;
        click(&w.main, "CreateZIPFilesButton");
        EXPECT_EQ(noFolder.text, QStringLiteral("Please, enter Output Folder"));
        EXPECT_EQ(noFolder.title, QStringLiteral("Quarvex 1.34"));
    }
    EXPECT_FALSE(w.main.running());
    EXPECT_FALSE(QFileInfo::exists(e.historyPath()));
}

TEST(RunControl, StopDuringALongScanEndsTheRunStoppedWithNothingWritten) {
    Env e;
    const int files = 3000;
    const QString out = e.root.path() + QStringLiteral("/out");
    e.writeIni(
        projectRecords({{"Big", "", true, true, e.makeSource(QStringLiteral("big"), files)}}) +
        QStringList{"OutDir=" + out});
    Windows w(e);
    ASSERT_TRUE(w.show());
    click(&w.main, "CreateZIPFilesButton");
    // Every file's log line waits for the window, so the scan is at most one
    // file ahead of what the log shows when Stop is pressed.
    ASSERT_TRUE(waitFor([&w] { return count(logLines(&w.main), QStringLiteral("ZIP: ")) >= 5; }));
    // Measured against the pre-walk's totals: a share of 3,000 files, in
    // the bar and the title.
    auto* bar = find<QProgressBar>(&w.main, "ProgressBar");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_LT(bar->value(), 1000);
    EXPECT_TRUE(find<QLabel>(&w.main, "ProgressLabel")
                    ->text()
                    .contains(QRegularExpression(QStringLiteral(" [0-9,]+ of 3,000 files"))));
    EXPECT_TRUE(w.main.windowTitle().contains(QRegularExpression(QStringLiteral("^[0-9]+% "))))
        << w.main.windowTitle().toStdString();
    click(&w.main, "StopButton");
    EXPECT_FALSE(stopButton(w)->isEnabled());
    ASSERT_TRUE(waitIdle(w));
    const QStringList log = logLines(&w.main);
    EXPECT_EQ(log.last(), QStringLiteral("Stopped."));
    EXPECT_EQ(find<QLabel>(&w.main, "StatusLabel")->text(), QStringLiteral("Stopped."));
    EXPECT_LT(count(log, QStringLiteral("ZIP: ")), files);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(historyNames(e).isEmpty());
}

struct StartCase {
    const char* name;
    QStringList switches;
    bool closes;
    QStringList built; // in history order
    const char* last;  // the log's last line
};

class CommandLineRun : public ::testing::TestWithParam<StartCase> {};

TEST_P(CommandLineRun, BuildsTheNamedProjectsAndClosesOnlyAfterFullSuccess) {
    const StartCase& c = GetParam();
    Env e(c.switches);
    const QString out = e.root.path() + QStringLiteral("/out");
    ProjectLines a("a", "", false, true, e.makeSource(QStringLiteral("a"), 2));
    ProjectLines b("b", "", false, true, e.makeSource(QStringLiteral("b"), 2));
    b.verAutoInc = true;
    e.writeIni(projectRecords({a, b}) + QStringList{"OutDir=" + out});
    Windows w(e);
    ASSERT_TRUE(w.show());
    // The run starts once the window has been shown; the window is closed
    // (hidden) only by the run's end.
    ASSERT_TRUE(waitFor([&w] { return w.main.running() || !w.main.isVisible(); }));
    ASSERT_TRUE(waitIdle(w));
    EXPECT_EQ(!w.main.isVisible(), c.closes);
    EXPECT_EQ(logLines(&w.main).last(), QString::fromUtf8(c.last));
    EXPECT_EQ(historyNames(e), c.built);
    // Saved before the window closed.
    EXPECT_TRUE(e.iniLines().contains(QStringLiteral("ZIPProjects[2].Version=1.0.1")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRun,
    ::testing::Values(
        StartCase{"BothFoundCloses", {"-start", "a,b", "-close"}, true, {"a", "b"}, "Completed."},
        StartCase{"SwitchesInAnyCase", {"-START", "a,b", "-Close"}, true, {"a", "b"}, "Completed."},
        StartCase{"WithoutCloseStaysOpen", {"-start", "a,b"}, false, {"a", "b"}, "Completed."},
        StartCase{"MissingNameStaysOpen",
                  {"-start", "a,c,b", "-close"},
                  false,
                  {"a", "b"},
                  "1 of 3 projects failed: c."}),
    [](const auto& I) { return std::string(I.param.name); });

TEST(RunControl, StartWithoutAnOutputFolderWarnsAndStartsNothing) {
    Env e({QStringLiteral("-start"), QStringLiteral("a"), QStringLiteral("-close")});
    e.writeIni(projectRecords({{"a", "", false, true, e.makeSource(QStringLiteral("a"), 1)}}) +
               QStringList{QStringLiteral("OutDir=")});
    Windows w(e);
    BoxWatch warned;
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(waitFor([&warned] { return warned.count > 0; }));
    EXPECT_EQ(warned.text, QStringLiteral("Please, enter Output Folder"));
    EXPECT_FALSE(w.main.running());
    EXPECT_TRUE(w.main.isVisible());
    EXPECT_TRUE(createButton(w)->isEnabled());
    EXPECT_EQ(find<QPlainTextEdit>(&w.main, "LogMemo")->toPlainText(), QString());
    EXPECT_FALSE(QFileInfo::exists(e.historyPath()));
}

TEST(RunControl, ClosingDuringARunStopsItWaitsAndSaves) {
    Env e;
    const QString out = e.root.path() + QStringLiteral("/out");
    e.writeIni(projectRecords({{"A", "", true, true, e.makeSource(QStringLiteral("a"), 2)}}) +
               QStringList{"OutDir=" + out});
    Windows w(e);
    ASSERT_TRUE(w.show());
    // "Every 10 minutes": one pass at once, then the run waits for the next.
    click(&w.main, "MinutesPeriodRadioButton");
    click(&w.main, "CreateZIPFilesButton");
    ASSERT_TRUE(waitFor([&w] {
        return logLines(&w.main).last().contains(QStringLiteral("Waiting for"));
    })) << logLines(&w.main).join(u'|').toStdString();
    // The build's history entry is saved as soon as it is made, not only
    // when the run ends: a schedule that waits for hours must not hold it.
    EXPECT_EQ(historyNames(e), QStringList({"A"}));
    {
        // The user is asked first; "No" keeps the window and the run.
        BoxWatch asked(QMessageBox::No);
        EXPECT_FALSE(w.main.close());
        EXPECT_EQ(asked.count, 1);
        EXPECT_TRUE(asked.text.startsWith(QStringLiteral("Archives are being built.")));
        EXPECT_TRUE(w.main.running());
        EXPECT_TRUE(w.main.isVisible());
    }
    BoxWatch yes(QMessageBox::Yes);
    EXPECT_TRUE(w.main.close());
    EXPECT_EQ(yes.count, 1);
    EXPECT_FALSE(w.main.running());
    EXPECT_FALSE(w.main.isVisible());
    EXPECT_EQ(logLines(&w.main).last(), QStringLiteral("Completed."));
    EXPECT_EQ(historyNames(e), QStringList({"A"}));
    EXPECT_TRUE(e.iniLines().contains(QStringLiteral("ExportPeriod=Every")));
}

TEST(RunControl, AFailedSaveShowsTheErrorText) {
    Env e;
    const QStringList lines = projectRecords({{"A", "", false, true, e.root.path()}}) +
                              QStringList{"OutDir=" + e.root.path()};
    e.writeIni(lines);
    Windows w(e);
    ASSERT_TRUE(w.show());
    Platform::setWriteFaultHook([](const QString&, qint64) { return false; });
    bool saved = true;
    BoxWatch error;
    saved = w.main.saveSettings();
    Platform::setWriteFaultHook({});
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.count, 1);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_FALSE(error.text.isEmpty());
    EXPECT_EQ(e.iniLines(), lines);
}

// Everything a user does to build, without the mouse: a new project made in
// the editor by keys, checked with Space, built with F5 after the missing
// output folder was typed where the warning put the focus, and a long build
// stopped with Esc.
TEST(RunControl, KeyboardAloneCreatesChecksBuildsAndStops) {
    Env e;
    const QString out = e.root.path() + QStringLiteral("/out");
    const QString source = e.makeSource(QStringLiteral("keys"), 3);
    const int bigFiles = 3000;
    // The user emptied the output folder: F5 says so below.
    e.writeIni(
        projectRecords({{"Big", "", false, true, e.makeSource(QStringLiteral("big"), bigFiles)}}) +
        QStringList{QStringLiteral("OutDir=")});
    Windows w(e);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(focusable(&w.main));
    auto* list = find<CheckListView>(&w.main, "ProjectsListView");
    auto* checkedLabel = find<QLabel>(&w.main, "ProjectsSelectedLabel");

    // Ctrl+N: the editor, filled by keys (the pattern through its own
    // dialog), confirmed with Enter.
    // A step that fails closes its dialog, so the test ends instead of
    // waiting for it.
    bool editorSeen = false;
    qxtest::ui::whenModal([&](QWidget* editor) {
        editorSeen = true;
        if (!focusable(editor) || !tabTo(editor, "ProjectNameEdit")) {
            editor->close();
            return;
        }
        QTest::keyClicks(focusIn(editor), QStringLiteral("Keys"));
        if (!tabTo(editor, "ProjectSrcFolderEdit")) {
            editor->close();
            return;
        }
        QTest::keyClicks(focusIn(editor), source);
        if (!tabTo(editor, "AddSrcFileButton")) {
            editor->close();
            return;
        }
        qxtest::ui::whenModal(
            [](QWidget* patterns) {
                if (!focusable(patterns) || !tabTo(patterns, "FileNameEdit")) {
                    patterns->close();
                    return;
                }
                QTest::keyClicks(focusIn(patterns), QStringLiteral("*"));
                press(patterns, Qt::Key_Return);
            },
            editor);
        press(editor, Qt::Key_Space);
        if (!focusable(editor) || !tabTo(editor, "ProjectNameEdit")) {
            editor->close();
            return;
        }
        press(editor, Qt::Key_Return);
    });
    press(&w.main, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(editorSeen);
    ASSERT_EQ(captions(list), QStringList({"Big", "Keys"}));
    ASSERT_EQ(w.main.projects().getProject(1)->patterns().size(), 1u);

    // Space checks the new project, which is the current row. (The window
    // system gives the focus back to the main window when the editor
    // closes; offscreen, the test does.)
    ASSERT_TRUE(focusable(&w.main));
    ASSERT_TRUE(tabTo(&w.main, "ProjectsListView"));
    press(&w.main, Qt::Key_Space);
    EXPECT_TRUE(w.main.projects().findProject(QStringLiteral("Keys"))->checked());
    EXPECT_FALSE(w.main.projects().findProject(QStringLiteral("Big"))->checked());
    EXPECT_EQ(checkedLabel->text(), QStringLiteral("1 checked."));

    // F5 without an output folder: the warning, answered by Enter, leaves
    // the focus in the field, so typing fills it.
    qxtest::ui::BoxSeen noFolder;
    qxtest::ui::whenModal([&noFolder](QWidget* box) {
        focusable(box);
        noFolder.shown = true;
        noFolder.text = static_cast<QMessageBox*>(box)->text();
        // To the box itself: on a busy machine the focus may not have
        // reached it yet, and Enter on the projects list opens the editor.
        QTest::keyClick(box, Qt::Key_Return);
    });
    press(&w.main, Qt::Key_F5);
    ASSERT_TRUE(noFolder.shown);
    ASSERT_TRUE(focusable(&w.main));
    EXPECT_EQ(noFolder.text, QStringLiteral("Please, enter Output Folder"));
    EXPECT_FALSE(w.main.running());
    ASSERT_TRUE(waitFor([] {
        QWidget* f = QApplication::focusWidget();
        return f && f->objectName() == QLatin1String("OutDirEdit");
    }));
    QTest::keyClicks(focusIn(&w.main), out);

    press(&w.main, Qt::Key_F5);
    EXPECT_TRUE(w.main.running() || QFileInfo::exists(out + QStringLiteral("/Keys.zip")));
    ASSERT_TRUE(waitIdle(w));
    EXPECT_EQ(logLines(&w.main).last(), QStringLiteral("Completed."));
    EXPECT_EQ(count(logLines(&w.main), QStringLiteral("ZIP: ")), 3);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/Keys.zip")));
    EXPECT_EQ(historyNames(e), QStringList({"Keys"}));

    // Up to Big and check it, down to Keys and uncheck it; F5, then Esc
    // while Big's files are still being added.
    find<QTabWidget>(&w.main, "MainPageControl")->setCurrentIndex(0);
    ASSERT_TRUE(tabTo(&w.main, "ProjectsListView"));
    press(&w.main, Qt::Key_Up);
    press(&w.main, Qt::Key_Space);
    press(&w.main, Qt::Key_Down);
    press(&w.main, Qt::Key_Space);
    EXPECT_TRUE(w.main.projects().findProject(QStringLiteral("Big"))->checked());
    EXPECT_FALSE(w.main.projects().findProject(QStringLiteral("Keys"))->checked());
    press(&w.main, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&w] { return count(logLines(&w.main), QStringLiteral("ZIP: ")) >= 5; }));
    EXPECT_TRUE(w.main.running());
    press(&w.main, Qt::Key_Escape);
    ASSERT_TRUE(waitIdle(w));
    EXPECT_EQ(logLines(&w.main).last(), QStringLiteral("Stopped."));
    EXPECT_LT(count(logLines(&w.main), QStringLiteral("ZIP: ")), bigFiles);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Big.zip")));
    EXPECT_EQ(historyNames(e), QStringList({"Keys"}));
}
