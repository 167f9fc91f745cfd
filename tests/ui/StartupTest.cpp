// Start-up and shut-down of the main window over real settings files: the
// first run's default files, the forms a settings file may come in, and the
// group filter's key.
#include "MainWindowSupport.h"

#include "ui/Startup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace MainTest;

namespace {

QStringList GroupItems(QComboBox* Box) {
    QStringList R;
    for (int I = 0; I < Box->count(); ++I)
        R << Box->itemText(I);
    return R;
}

} // namespace

TEST(Startup, FirstRunCopiesTheInstalledDefaultsIntoANewUserFolderAndShowsThem) {
    TEnv E;
    // As installed: the program in bin/, the defaults in share/quarvex/.
    const QString Bin = E.Root.path() + QStringLiteral("/prefix/bin");
    const QString Share = E.Root.path() + QStringLiteral("/prefix/share/quarvex");
    QDir().mkpath(Bin);
    QDir().mkpath(Share);
    const QString Example = QStringLiteral(QX_SOURCE_DIR "/examples/qx.ini");
    ASSERT_TRUE(QFile::copy(Example, Share + QStringLiteral("/qx.ini")));
    ChooseDefaultFilesFolder(Bin);
    AppFolder::SetCommandLine({QStringLiteral("quarvex")}); // the user's folder

    const QString UserFolder = E.Root.path() + QStringLiteral("/config/Quarvex");
    ASSERT_FALSE(QFileInfo::exists(UserFolder));
    TWindows W;
    EXPECT_EQ(qxtest::ReadBytes(UserFolder + QStringLiteral("/qx.ini")),
              qxtest::ReadBytes(Example));
    auto* L = Find<TCheckListView>(&W.Main, "ProjectsListView");
    EXPECT_EQ(Captions(L), QStringList({"Licenses", "Base files docs"}));
    EXPECT_EQ(Cell(L, 0, TProjectsModel::pcSource), QStringLiteral("/usr/share/common-licenses"));
    EXPECT_TRUE(Find<QRadioButton>(&W.Main, "ExportNowRadioButton")->isChecked());
    EXPECT_EQ(GroupItems(Find<QComboBox>(&W.Main, "GroupComboBox")),
              QStringList({"<All projects>", "Examples"}));
}

TEST(Startup, DefaultsBesideTheProgramComeFirst) {
    TEnv E;
    const QString Bin = E.Root.path() + QStringLiteral("/tree");
    QDir().mkpath(Bin);
    qxtest::WriteBytes(Bin + QStringLiteral("/qx.ini"), "\xEF\xBB\xBFOutDir=/beside\r\n");
    QDir().mkpath(E.Root.path() + QStringLiteral("/share/quarvex"));
    qxtest::WriteBytes(E.Root.path() + QStringLiteral("/share/quarvex/qx.ini"),
                       "OutDir=/shared\r\n");
    ChooseDefaultFilesFolder(Bin);
    AppFolder::SetCommandLine({QStringLiteral("quarvex")});
    TWindows W;
    EXPECT_EQ(Find<QLineEdit>(&W.Main, "OutDirEdit")->text(), QStringLiteral("/beside"));
}

struct TFormCase {
    const char* Name;
    bool Bom;
    const char* LineEnd;
};

class SettingsForms : public ::testing::TestWithParam<TFormCase> {};

TEST_P(SettingsForms, ReadTheSameAsTheProgramWritesThem) {
    const TFormCase& C = GetParam();
    TEnv E;
    const QStringList Lines =
        ProjectRecords({{"Web site", "Web", true, true, "/srv/www"}, {"Tools", "Dev"}}) +
        QStringList{"GroupFilter=web", "OutDir=/srv/out", "ExportPeriod=Every day",
                    "HTime=07",        "MTime=45",        "Minutes=30"};
    QByteArray Bytes = C.Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const QString& L : Lines)
        Bytes += L.toUtf8() + C.LineEnd;
    ASSERT_TRUE(qxtest::WriteBytes(E.IniPath(), Bytes));

    TWindows W;
    auto* L = Find<TCheckListView>(&W.Main, "ProjectsListView");
    EXPECT_EQ(Captions(L), QStringList({"Web site", "Tools"}));
    EXPECT_EQ(Cell(L, 0, TProjectsModel::pcSource), QStringLiteral("/srv/www"));
    EXPECT_EQ(Find<QComboBox>(&W.Main, "GroupComboBox")->currentText(), QStringLiteral("Web"));
    EXPECT_EQ(Find<QLineEdit>(&W.Main, "OutDirEdit")->text(), QStringLiteral("/srv/out"));
    EXPECT_TRUE(Find<QRadioButton>(&W.Main, "EveryDayRadioButton")->isChecked());
    EXPECT_EQ(Find<QComboBox>(&W.Main, "HTimeComboBox")->currentText(), QStringLiteral("07"));
    EXPECT_EQ(Find<QComboBox>(&W.Main, "MTimeComboBox")->currentText(), QStringLiteral("45"));
    EXPECT_EQ(Find<QLineEdit>(&W.Main, "MinutesEdit")->text(), QStringLiteral("30"));
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsForms,
                         ::testing::Values(TFormCase{"BomCrLf", true, "\r\n"},
                                           TFormCase{"CrLf", false, "\r\n"},
                                           TFormCase{"BomLf", true, "\n"},
                                           TFormCase{"Lf", false, "\n"}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(Startup, AGroupFilterNamingNoGroupSelectsAllProjects) {
    TEnv E;
    E.WriteIni(ProjectRecords({{"A", "Web"}}) + QStringList{"GroupFilter=Gone"});
    TWindows W;
    auto* Box = Find<QComboBox>(&W.Main, "GroupComboBox");
    EXPECT_EQ(Box->currentIndex(), 0);
    EXPECT_EQ(Box->currentText(), QStringLiteral("<All projects>"));
}

struct TGroupSaveCase {
    const char* Name;
    int Choose;          // entry of the group box when the window closes
    const char* Written; // the GroupFilter line, empty: none
};

class GroupFilterSaved : public ::testing::TestWithParam<TGroupSaveCase> {};

TEST_P(GroupFilterSaved, OnlyAChosenGroupIsWritten) {
    const TGroupSaveCase& C = GetParam();
    TEnv E;
    E.WriteIni(ProjectRecords({{"A", "Web"}, {"B", "Dev"}}) + QStringList{"GroupFilter=Web"});
    {
        TWindows W;
        ASSERT_TRUE(W.Show());
        auto* Box = Find<QComboBox>(&W.Main, "GroupComboBox");
        // Chosen from the keyboard, as the user can.
        Box->setFocus();
        while (Box->currentIndex() > C.Choose)
            QTest::keyClick(Box, Qt::Key_Up);
        while (Box->currentIndex() < C.Choose)
            QTest::keyClick(Box, Qt::Key_Down);
        EXPECT_TRUE(W.Main.close());
    }
    QStringList Group;
    for (const QString& L : E.IniLines())
        if (L.startsWith(QStringLiteral("GroupFilter=")))
            Group << L;
    EXPECT_EQ(Group, *C.Written ? QStringList{QString::fromUtf8(C.Written)} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Table, GroupFilterSaved,
                         ::testing::Values(TGroupSaveCase{"AllProjects", 0, ""},
                                           TGroupSaveCase{"FirstGroup", 1, "GroupFilter=Dev"},
                                           TGroupSaveCase{"SecondGroup", 2, "GroupFilter=Web"}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(Startup, WithoutASettingsFileTheWindowKeepsItsDesignValues) {
    TEnv E;
    TWindows W;
    EXPECT_EQ(Find<TCheckListView>(&W.Main, "ProjectsListView")->model()->rowCount(), 0);
    EXPECT_TRUE(Find<QRadioButton>(&W.Main, "ExportNowRadioButton")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&W.Main, "MinutesEdit")->text(), QStringLiteral("10"));
    EXPECT_EQ(Find<QComboBox>(&W.Main, "HTimeComboBox")->currentText(), QStringLiteral("00"));
    EXPECT_FALSE(QFileInfo::exists(E.IniPath()));
}
