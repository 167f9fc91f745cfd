// The main window with settings that another program shares or that cannot
// be read whole: what it shows, what it asks, and that it writes nothing
// away.

#include "MainWindowSupport.h"

#include "engine/ExportLoop.h"
#include "store/SettingsData.h"

#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>

using namespace MainTest;

namespace {

QFrame* Bar(TWindows& W) {
    return Find<QFrame>(&W.Main, "SettingsBar");
}

// Two projects, but a count the reader cannot take: it would read none.
QStringList DamagedIni(const TEnv& E) {
    QStringList Lines = ProjectRecords(
        {{"A", "", false, true, E.Root.path()}, {"B", "", false, true, E.Root.path()}});
    Lines[0] = QStringLiteral("ZIPProjectsN=0x2");
    return Lines;
}

TEST(SharedSettingsUi, AFileThatCannotBeReadWholeIsShownInABarAndKeptAtClose) {
    TEnv E;
    E.WriteIni(DamagedIni(E));
    const QByteArray Before = qxtest::ReadBytes(E.IniPath());
    TWindows W;
    ASSERT_TRUE(W.Show());
    ASSERT_TRUE(Bar(W)->isVisible());
    const QString Said = Find<QLabel>(&W.Main, "SettingsBarLabel")->text();
    EXPECT_TRUE(Said.contains(E.IniPath())) << Said.toStdString();
    EXPECT_TRUE(Said.contains(QStringLiteral("line 1"))) << Said.toStdString();

    // Saves made meanwhile leave it, and the bar stays.
    EXPECT_FALSE(W.Main.SaveSettings());
    EXPECT_TRUE(Bar(W)->isVisible());
    {
        TBoxWatch Asked(QMessageBox::No);
        EXPECT_TRUE(W.Main.close());
        EXPECT_EQ(Asked.Count, 1);
        EXPECT_TRUE(
            Asked.Text.startsWith(QStringLiteral("A settings file could not be read whole")));
    }
    EXPECT_EQ(qxtest::ReadBytes(E.IniPath()), Before);
}

TEST(SharedSettingsUi, SaveOverItKeepsTheOldFileBesideIt) {
    TEnv E;
    E.WriteIni(DamagedIni(E));
    const QByteArray Before = qxtest::ReadBytes(E.IniPath());
    TWindows W;
    ASSERT_TRUE(W.Show());
    Find<QLineEdit>(&W.Main, "OutDirEdit")->setText(QStringLiteral("/chosen"));
    Click(&W.Main, "SettingsSaveOverButton");
    EXPECT_FALSE(Bar(W)->isVisible());
    EXPECT_EQ(qxtest::ReadBytes(E.IniPath() + QStringLiteral(".bak")), Before);
    EXPECT_TRUE(E.IniLines().contains(QStringLiteral("OutDir=/chosen")));
    SettingsData Reread;
    EXPECT_NO_THROW(Reread.LoadSettings(ReadMode::Strict));
}

TEST(SharedSettingsUi, WhatAnotherProgramSavesShowsWithoutARestart) {
    TEnv E;
    E.WriteIni(ProjectRecords({{"A", "", false, true, E.Root.path()}}));
    TWindows W;
    ASSERT_TRUE(W.Show());
    auto* History = Find<TCheckListView>(&W.Main, "ZIPListView");
    auto* Projects = Find<TCheckListView>(&W.Main, "ProjectsListView");
    ASSERT_EQ(History->model()->rowCount(), 0);

    // quarvex-cli, say, built A: a version step and a history entry.
    SettingsData Other;
    Other.LoadSettings(ReadMode::Strict);
    Other.Update([&Other] {
        Other.Projects().FindProject(QStringLiteral("A"))->SetVersion(QStringLiteral("1.0.1"));
        auto Entry = std::make_unique<HistoryEntry>();
        Entry->SetProjectName(QStringLiteral("A"));
        Entry->SetVersion(QStringLiteral("1.0.1"));
        Other.History().AddFile(std::move(Entry));
    });
    ASSERT_TRUE(WaitFor([&] { return History->model()->rowCount() == 1; }));
    EXPECT_EQ(W.Main.Projects().FindProject(QStringLiteral("A"))->Version(),
              QStringLiteral("1.0.1"));
    EXPECT_TRUE(Captions(Projects).contains(QStringLiteral("A")));

    // And the window's own save keeps both.
    EXPECT_TRUE(W.Main.SaveSettings());
    SettingsData Reread;
    Reread.LoadSettings(ReadMode::Strict);
    EXPECT_EQ(Reread.History().Count(), 1);
    EXPECT_EQ(Reread.Projects().FindProject(QStringLiteral("A"))->Version(),
              QStringLiteral("1.0.1"));
}

TEST(SharedSettingsUi, AnIntervalUnderOneMinuteIsRefused) {
    TEnv E;
    E.WriteIni(ProjectRecords({{"A", "", true, true, E.Root.path()}}) +
               QStringList{QStringLiteral("OutDir=") + E.Root.path()});
    TWindows W;
    ASSERT_TRUE(W.Show());
    Click(&W.Main, "MinutesPeriodRadioButton");
    auto* Minutes = Find<QLineEdit>(&W.Main, "MinutesEdit");
    for (const QString& Text : {QStringLiteral("0"), QStringLiteral("-5")}) {
        Minutes->setText(Text);
        TBoxWatch Warned;
        Click(&W.Main, "CreateZIPFilesButton");
        EXPECT_EQ(Warned.Count, 1) << Text.toStdString();
        EXPECT_EQ(Warned.Text, QString::fromLatin1(kExportIntervalTooShort));
        EXPECT_FALSE(W.Main.Running());
        EXPECT_EQ(W.Main.focusWidget(), Minutes);
    }
}

} // namespace
