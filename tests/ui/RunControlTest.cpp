// Runs started from the main window and from its command line, end to end:
// real source folders, real archives, the settings and history written back.
#include "MainWindowSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace MainTest;

namespace {

QPushButton* CreateButton(TWindows& W) {
    return Find<QPushButton>(&W.Main, "CreateZIPFilesButton");
}
QPushButton* StopButton(TWindows& W) {
    return Find<QPushButton>(&W.Main, "StopButton");
}

bool WaitIdle(TWindows& W) {
    return WaitFor([&W] { return !W.Main.Running() && CreateButton(W)->isEnabled(); });
}

int Count(const QStringList& Lines, const QString& Prefix) {
    int N = 0;
    for (const QString& L : Lines)
        N += L.startsWith(Prefix) ? 1 : 0;
    return N;
}

QStringList HistoryNames(const TEnv& E) {
    QStringList R;
    HistoryList H;
    H.LoadFromFile(E.HistoryPath(), QStringLiteral("ZIPList"));
    for (int I = 0; I < H.Count(); ++I)
        R << H.GetZIPFile(I)->ProjectName();
    return R;
}

} // namespace

TEST(RunControl, CreateBuildsTheShownTickedProjectOnlyAndSavesEverything) {
    TEnv E;
    const QString Out = E.Root.path() + QStringLiteral("/out");
    TProjectLines A("A", "Web", true, true, E.MakeSource(QStringLiteral("srcA"), 3));
    A.VerAutoInc = true;
    const TProjectLines B("B", "Tools", true, false, E.MakeSource(QStringLiteral("srcB"), 3));
    E.WriteIni(ProjectRecords({A, B}) + QStringList{"GroupFilter=Web", "OutDir=" + Out});
    TWindows W;
    ASSERT_TRUE(W.Show());
    EXPECT_EQ(Find<QLabel>(&W.Main, "ProjectsSelectedLabel")->text(), QStringLiteral("1 checked."));

    Click(&W.Main, "CreateZIPFilesButton");
    EXPECT_FALSE(CreateButton(W)->isEnabled());
    EXPECT_EQ(Find<QTabWidget>(&W.Main, "MainPageControl")->currentWidget()->objectName(),
              QStringLiteral("LogTabSheet"));
    ASSERT_TRUE(WaitIdle(W));
    EXPECT_FALSE(StopButton(W)->isEnabled());
    const QStringList Log = LogLines(&W.Main);
    EXPECT_EQ(Log.last(), QStringLiteral("Completed."));
    EXPECT_EQ(Count(Log, QStringLiteral("ZIP: ")), 3);
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/A.zip")));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/B.zip")));
    EXPECT_FALSE(Find<QProgressBar>(&W.Main, "ProgressBar")->isVisible());
    EXPECT_EQ(Find<QLabel>(&W.Main, "ProgressLabel")->text(), QStringLiteral("3 files added"));
    EXPECT_TRUE(
        WaitFor([&W] { return Find<QLabel>(&W.Main, "StatusLabel")->text() == "Completed."; }));

    // Saved by the run's end: the history entry and A's new version.
    EXPECT_EQ(HistoryNames(E), QStringList({"A"}));
    const QStringList Ini = E.IniLines();
    EXPECT_TRUE(Ini.contains(QStringLiteral("ZIPProjects[1].Version=1.0.1")));
    EXPECT_TRUE(Ini.contains(QStringLiteral("ExportPeriod=Now")));
    EXPECT_EQ(W.Main.ZIPList().Count(), 1);
}

TEST(RunControl, AHourThatIsNoNumberShowsTheErrorAndSavesNothing) {
    TEnv E;
    E.WriteIni(ProjectRecords({{"A", "", true, true, E.MakeSource(QStringLiteral("src"), 1)}}) +
               QStringList{"OutDir=" + E.Root.path()});
    const QByteArray Before = qxtest::ReadBytes(E.IniPath());
    TWindows W;
    ASSERT_TRUE(W.Show());
    Click(&W.Main, "EveryDayRadioButton");
    auto* Hour = Find<QComboBox>(&W.Main, "HTimeComboBox");
    Hour->lineEdit()->selectAll();
    QTest::keyClicks(Hour->lineEdit(), QStringLiteral("8a"));
    {
        TBoxWatch Error;
        Click(&W.Main, "CreateZIPFilesButton");
        EXPECT_EQ(Error.Count, 1);
        EXPECT_EQ(Error.Text, QStringLiteral("'8a' is not a valid integer value."));
    }
    EXPECT_EQ(qxtest::ReadBytes(E.IniPath()), Before);
    EXPECT_FALSE(W.Main.Running());
    EXPECT_TRUE(CreateButton(W)->isEnabled());
    EXPECT_FALSE(StopButton(W)->isEnabled());
    EXPECT_EQ(Find<QPlainTextEdit>(&W.Main, "LogMemo")->toPlainText(), QString());
}

TEST(RunControl, ChecksBeforeARunWarnAndStartNothing) {
    TEnv E;
    E.WriteIni(ProjectRecords({{"A", "", false, true, E.Root.path()}}));
    TWindows W;
    ASSERT_TRUE(W.Show());
    {
        TBoxWatch None;
        Click(&W.Main, "CreateZIPFilesButton");
        EXPECT_EQ(None.Text, QStringLiteral("Please, check one or more projects."));
    }
    Click(&W.Main, "CheckAllProjectsLabel");
    {
        TBoxWatch NoFolder;
        Click(&W.Main, "CreateZIPFilesButton");
        EXPECT_EQ(NoFolder.Text, QStringLiteral("Please, enter Output Folder"));
        EXPECT_EQ(NoFolder.Title, QStringLiteral("Quarvex 1.34"));
    }
    EXPECT_FALSE(W.Main.Running());
    EXPECT_FALSE(QFileInfo::exists(E.HistoryPath()));
}

TEST(RunControl, StopDuringALongScanEndsTheRunStoppedWithNothingWritten) {
    TEnv E;
    const int Files = 3000;
    const QString Out = E.Root.path() + QStringLiteral("/out");
    E.WriteIni(
        ProjectRecords({{"Big", "", true, true, E.MakeSource(QStringLiteral("big"), Files)}}) +
        QStringList{"OutDir=" + Out});
    TWindows W;
    ASSERT_TRUE(W.Show());
    Click(&W.Main, "CreateZIPFilesButton");
    // Every file's log line waits for the window, so the scan is at most one
    // file ahead of what the log shows when Stop is pressed.
    ASSERT_TRUE(WaitFor([&W] { return Count(LogLines(&W.Main), QStringLiteral("ZIP: ")) >= 5; }));
    EXPECT_TRUE(Find<QProgressBar>(&W.Main, "ProgressBar")->isVisible());
    EXPECT_TRUE(
        Find<QLabel>(&W.Main, "ProgressLabel")->text().endsWith(QStringLiteral(" files added")));
    Click(&W.Main, "StopButton");
    EXPECT_FALSE(StopButton(W)->isEnabled());
    ASSERT_TRUE(WaitIdle(W));
    const QStringList Log = LogLines(&W.Main);
    EXPECT_EQ(Log.last(), QStringLiteral("Stopped."));
    EXPECT_EQ(Find<QLabel>(&W.Main, "StatusLabel")->text(), QStringLiteral("Stopped."));
    EXPECT_LT(Count(Log, QStringLiteral("ZIP: ")), Files);
    EXPECT_EQ(QDir(Out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(HistoryNames(E).isEmpty());
}

struct TStartCase {
    const char* Name;
    QStringList Switches;
    bool Closes;
    QStringList Built; // in history order
};

class CommandLineRun : public ::testing::TestWithParam<TStartCase> {};

TEST_P(CommandLineRun, BuildsTheNamedProjectsAndClosesOnlyAfterFullSuccess) {
    const TStartCase& C = GetParam();
    TEnv E(C.Switches);
    const QString Out = E.Root.path() + QStringLiteral("/out");
    TProjectLines A("a", "", false, true, E.MakeSource(QStringLiteral("a"), 2));
    TProjectLines B("b", "", false, true, E.MakeSource(QStringLiteral("b"), 2));
    B.VerAutoInc = true;
    E.WriteIni(ProjectRecords({A, B}) + QStringList{"OutDir=" + Out});
    TWindows W;
    ASSERT_TRUE(W.Show());
    // The run starts once the window has been shown; the window is closed
    // (hidden) only by the run's end.
    ASSERT_TRUE(WaitFor([&W] { return W.Main.Running() || !W.Main.isVisible(); }));
    ASSERT_TRUE(WaitIdle(W));
    EXPECT_EQ(!W.Main.isVisible(), C.Closes);
    EXPECT_EQ(LogLines(&W.Main).last(), QStringLiteral("Completed."));
    EXPECT_EQ(HistoryNames(E), C.Built);
    // Saved before the window closed.
    EXPECT_TRUE(E.IniLines().contains(QStringLiteral("ZIPProjects[2].Version=1.0.1")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRun,
    ::testing::Values(
        TStartCase{"BothFoundCloses", {"-start", "a,b", "-close"}, true, {"a", "b"}},
        TStartCase{"SwitchesInAnyCase", {"-START", "a,b", "-Close"}, true, {"a", "b"}},
        TStartCase{"WithoutCloseStaysOpen", {"-start", "a,b"}, false, {"a", "b"}},
        TStartCase{"MissingNameStaysOpen", {"-start", "a,c,b", "-close"}, false, {"a", "b"}}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(RunControl, StartWithoutAnOutputFolderWarnsAndStartsNothing) {
    TEnv E({QStringLiteral("-start"), QStringLiteral("a"), QStringLiteral("-close")});
    E.WriteIni(ProjectRecords({{"a", "", false, true, E.MakeSource(QStringLiteral("a"), 1)}}));
    TWindows W;
    TBoxWatch Warned;
    ASSERT_TRUE(W.Show());
    ASSERT_TRUE(WaitFor([&Warned] { return Warned.Count > 0; }));
    EXPECT_EQ(Warned.Text, QStringLiteral("Please, enter Output Folder"));
    EXPECT_FALSE(W.Main.Running());
    EXPECT_TRUE(W.Main.isVisible());
    EXPECT_TRUE(CreateButton(W)->isEnabled());
    EXPECT_EQ(Find<QPlainTextEdit>(&W.Main, "LogMemo")->toPlainText(), QString());
    EXPECT_FALSE(QFileInfo::exists(E.HistoryPath()));
}

TEST(RunControl, ClosingDuringARunStopsItWaitsAndSaves) {
    TEnv E;
    const QString Out = E.Root.path() + QStringLiteral("/out");
    E.WriteIni(ProjectRecords({{"A", "", true, true, E.MakeSource(QStringLiteral("a"), 2)}}) +
               QStringList{"OutDir=" + Out});
    TWindows W;
    ASSERT_TRUE(W.Show());
    // "Every 10 minutes": one pass at once, then the run waits for the next.
    Click(&W.Main, "MinutesPeriodRadioButton");
    Click(&W.Main, "CreateZIPFilesButton");
    ASSERT_TRUE(WaitFor([&W] {
        return LogLines(&W.Main).last().contains(QStringLiteral("Waiting for"));
    })) << LogLines(&W.Main).join(u'|').toStdString();
    // The build's history entry is saved as soon as it is made, not only
    // when the run ends: a schedule that waits for hours must not hold it.
    EXPECT_EQ(HistoryNames(E), QStringList({"A"}));
    {
        // The user is asked first; "No" keeps the window and the run.
        TBoxWatch Asked(QMessageBox::No);
        EXPECT_FALSE(W.Main.close());
        EXPECT_EQ(Asked.Count, 1);
        EXPECT_TRUE(Asked.Text.startsWith(QStringLiteral("Archives are being built.")));
        EXPECT_TRUE(W.Main.Running());
        EXPECT_TRUE(W.Main.isVisible());
    }
    TBoxWatch Yes(QMessageBox::Yes);
    EXPECT_TRUE(W.Main.close());
    EXPECT_EQ(Yes.Count, 1);
    EXPECT_FALSE(W.Main.Running());
    EXPECT_FALSE(W.Main.isVisible());
    EXPECT_EQ(LogLines(&W.Main).last(), QStringLiteral("Completed."));
    EXPECT_EQ(HistoryNames(E), QStringList({"A"}));
    EXPECT_TRUE(E.IniLines().contains(QStringLiteral("ExportPeriod=Every")));
}

TEST(RunControl, AFailedSaveShowsTheErrorText) {
    TEnv E;
    E.WriteIni(ProjectRecords({{"A", "", false, true, E.Root.path()}}));
    TWindows W;
    ASSERT_TRUE(W.Show());
    Platform::SetWriteFaultHook([](const QString&, qint64) { return false; });
    bool Saved = true;
    TBoxWatch Error;
    Saved = W.Main.SaveSettings();
    Platform::SetWriteFaultHook({});
    EXPECT_FALSE(Saved);
    EXPECT_EQ(Error.Count, 1);
    EXPECT_EQ(Error.Icon, QMessageBox::Critical);
    EXPECT_FALSE(Error.Text.isEmpty());
    EXPECT_EQ(E.IniLines(), ProjectRecords({{"A", "", false, true, E.Root.path()}}));
}
