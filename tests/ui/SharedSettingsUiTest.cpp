// The main window with settings that another program shares or that cannot
// be read whole: what it shows, what it asks, and that it writes nothing
// away.

#include "MainWindowSupport.h"

#include "engine/ExportLoop.h"
#include "store/SettingsData.h"

#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

using namespace qxtest::window;

namespace {

QFrame* bar(Windows& w) {
    return find<QFrame>(&w.main, "SettingsBar");
}

// Writes two projects, but with a count the reader cannot take (it would
// read none); the file's bytes.
QByteArray writeDamagedIni(const Env& e) {
    QStringList lines = projectRecords(
        {{"A", "", false, true, e.root.path()}, {"B", "", false, true, e.root.path()}});
    lines[0] = QStringLiteral("ZIPProjectsN=0x2");
    e.writeIni(lines);
    return qxtest::readBytes(e.iniPath());
}

TEST(SharedSettingsUi, AFileThatCannotBeReadWholeIsShownInABarAndKeptAtClose) {
    Env e;
    const QByteArray before = writeDamagedIni(e);
    Windows w(e);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(bar(w)->isVisible());
    const QString said = find<QLabel>(&w.main, "SettingsBarLabel")->text();
    EXPECT_TRUE(said.contains(e.iniPath())) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("line 1"))) << said.toStdString();

    // Saves made meanwhile leave it, and the bar stays.
    EXPECT_FALSE(w.main.saveSettings());
    EXPECT_TRUE(bar(w)->isVisible());
    {
        BoxWatch asked(QMessageBox::No);
        EXPECT_TRUE(w.main.close());
        EXPECT_EQ(asked.count, 1);
        EXPECT_TRUE(
            asked.text.startsWith(QStringLiteral("A settings file could not be read whole")));
    }
    EXPECT_EQ(qxtest::readBytes(e.iniPath()), before);
}

TEST(SharedSettingsUi, SaveOverItKeepsTheOldFileBesideIt) {
    Env e;
    const QByteArray before = writeDamagedIni(e);
    Windows w(e);
    ASSERT_TRUE(w.show());
    find<QLineEdit>(&w.main, "OutDirEdit")->setText(QStringLiteral("/chosen"));
    click(&w.main, "SettingsSaveOverButton");
    EXPECT_FALSE(bar(w)->isVisible());
    EXPECT_EQ(qxtest::readBytes(e.iniPath() + QStringLiteral(".bak")), before);
    EXPECT_TRUE(e.iniLines().contains(QStringLiteral("OutDir=/chosen")));
    SettingsData reread(e.commandLine.location, e.keys);
    EXPECT_NO_THROW(reread.loadSettings(ReadMode::Strict));
}

TEST(SharedSettingsUi, WhatAnotherProgramSavesShowsWithoutARestart) {
    Env e;
    e.writeIni(projectRecords({{"A", "", false, true, e.root.path()}}));
    Windows w(e);
    ASSERT_TRUE(w.show());
    auto* history = find<CheckListView>(&w.main, "ZIPListView");
    auto* projects = find<CheckListView>(&w.main, "ProjectsListView");
    ASSERT_EQ(history->model()->rowCount(), 0);

    // quarvex-cli, say, built A: a version step and a history entry.
    SettingsData other(e.commandLine.location, e.keys);
    other.loadSettings(ReadMode::Strict);
    other.update([&other] {
        other.projects().findProject(QStringLiteral("A"))->setVersion(QStringLiteral("1.0.1"));
        auto entry = std::make_unique<HistoryEntry>();
        entry->setProjectName(QStringLiteral("A"));
        entry->setVersion(QStringLiteral("1.0.1"));
        other.history().addFile(std::move(entry));
    });
    ASSERT_TRUE(waitFor([&] { return history->model()->rowCount() == 1; }));
    EXPECT_EQ(w.main.projects().findProject(QStringLiteral("A"))->version(),
              QStringLiteral("1.0.1"));
    EXPECT_TRUE(captions(projects).contains(QStringLiteral("A")));

    // And the window's own save keeps both.
    EXPECT_TRUE(w.main.saveSettings());
    SettingsData reread(e.commandLine.location, e.keys);
    reread.loadSettings(ReadMode::Strict);
    EXPECT_EQ(reread.history().count(), 1);
    EXPECT_EQ(reread.projects().findProject(QStringLiteral("A"))->version(),
              QStringLiteral("1.0.1"));
}

TEST(SharedSettingsUi, AnIntervalUnderOneMinuteCannotBeSet) {
    Env e;
    e.writeIni(projectRecords({{"A", "", true, true, e.root.path()}}) +
               QStringList{QStringLiteral("OutDir=") + e.root.path(), QStringLiteral("Minutes=0")});
    Windows w(e);
    ASSERT_TRUE(w.show());
    auto* minutes = find<QSpinBox>(&w.main, "MinutesSpinBox");
    // A stored 0 is not taken; the box cannot go below the floor.
    EXPECT_EQ(minutes->value(), 10);
    EXPECT_EQ(minutes->minimum(), kMinExportMinutes);
    minutes->setValue(-5);
    EXPECT_EQ(minutes->value(), kMinExportMinutes);
}

} // namespace
