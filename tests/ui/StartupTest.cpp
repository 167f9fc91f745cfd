// Start-up and shut-down of the main window over real settings files: the
// first run's default files, the forms a settings file may come in, and the
// group filter's key.
#include "MainWindowSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace qxtest::window;

namespace {

// Returns the entries in display order, so a comparison with a whole list also catches an extra,
// missing or misplaced one.
QStringList groupItems(QComboBox* box) {
    QStringList r;
    for (int i = 0; i < box->count(); ++i)
        r << box->itemText(i);
    return r;
}

} // namespace

TEST(Startup, FirstRunCopiesTheInstalledDefaultsIntoANewUserFolderAndShowsThem) {
    Env e;
    // As installed: the program in bin/, the defaults in share/quarvex/.
    const QString bin = e.root.path() + QStringLiteral("/prefix/bin");
    const QString share = e.root.path() + QStringLiteral("/prefix/share/quarvex");
    QDir().mkpath(bin);
    QDir().mkpath(share);
    const QString example = QStringLiteral(QX_SOURCE_DIR "/examples/qx.ini");
    // QFile::copy neither creates folders nor overwrites, so the share folder has to be made
    // first. The assert stops the test here, since nothing below means anything without the
    // defaults.
    ASSERT_TRUE(QFile::copy(example, share + QStringLiteral("/qx.ini")));
    e.run({}, bin); // the user's folder

    const QString userFolder = e.root.path() + QStringLiteral("/config/Quarvex");
    // If the folder were already there, the file found in it later would not prove that opening
    // the window made it.
    ASSERT_FALSE(QFileInfo::exists(userFolder));
    Windows w(e);
    // The window is never shown, so building it must be enough to create the file. Comparing bytes
    // also catches a copy that was parsed and written out again with other line ends.
    EXPECT_EQ(qxtest::readBytes(userFolder + QStringLiteral("/qx.ini")),
              qxtest::readBytes(example));
    auto* l = find<CheckListView>(&w.main, "ProjectsListView");
    EXPECT_EQ(captions(l), QStringList({"Licenses", "Base files docs"}));
    EXPECT_EQ(cell(l, 0, ProjectsModel::SourceColumn),
              QStringLiteral("/usr/share/common-licenses"));
    EXPECT_TRUE(find<QRadioButton>(&w.main, "ExportNowRadioButton")->isChecked());
    EXPECT_EQ(groupItems(find<QComboBox>(&w.main, "GroupComboBox")),
              QStringList({"<All projects>", "Examples"}));
}

// Each of the two candidate files names a different OutDir, so the text in the edit tells which
// was read. Seen from the program in /tree, the second one is ../share/quarvex/qx.ini.
TEST(Startup, DefaultsBesideTheProgramComeFirst) {
    Env e;
    const QString bin = e.root.path() + QStringLiteral("/tree");
    QDir().mkpath(bin);
    // OutDir stands on the first line, right behind the byte order mark, so a reader that kept the
    // mark would miss the key. A hex escape runs on through every hex digit after it; the O ends
    // it here, but a key starting with A to F would need a split literal.
    qxtest::writeBytes(bin + QStringLiteral("/qx.ini"), "\xEF\xBB\xBFOutDir=/beside\r\n");
    QDir().mkpath(e.root.path() + QStringLiteral("/share/quarvex"));
    qxtest::writeBytes(e.root.path() + QStringLiteral("/share/quarvex/qx.ini"),
                       "OutDir=/shared\r\n");
    e.run({}, bin);
    Windows w(e);
    EXPECT_EQ(find<QLineEdit>(&w.main, "OutDirEdit")->text(), QStringLiteral("/beside"));
}

// The name becomes the suffix of the test's name, so it must be unique and made of letters and
// digits.
struct FormCase {
    const char* name;
    bool bom;
    const char* lineEnd;
};

class SettingsForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(SettingsForms, ReadTheSameAsTheProgramWritesThem) {
    const FormCase& c = GetParam();
    Env e;
    // The filter is "web" while the group is "Web": the match must ignore case, and the box must
    // show the group's own spelling.
    const QStringList lines =
        projectRecords({{"Web site", "Web", true, true, "/srv/www"}, {"Tools", "Dev"}}) +
        QStringList{"GroupFilter=web", "OutDir=/srv/out", "ExportPeriod=Every day",
                    "HTime=07",        "MTime=45",        "Minutes=30"};
    QByteArray bytes = c.bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const QString& l : lines)
        bytes += l.toUtf8() + c.lineEnd;
    // Written as raw bytes, because the mark and the line ends are what the cases vary.
    ASSERT_TRUE(qxtest::writeBytes(e.iniPath(), bytes));

    Windows w(e);
    auto* l = find<CheckListView>(&w.main, "ProjectsListView");
    EXPECT_EQ(captions(l), QStringList({"Web site", "Tools"}));
    EXPECT_EQ(cell(l, 0, ProjectsModel::SourceColumn), QStringLiteral("/srv/www"));
    EXPECT_EQ(find<QComboBox>(&w.main, "GroupComboBox")->currentText(), QStringLiteral("Web"));
    EXPECT_EQ(find<QLineEdit>(&w.main, "OutDirEdit")->text(), QStringLiteral("/srv/out"));
    EXPECT_TRUE(find<QRadioButton>(&w.main, "EveryDayRadioButton")->isChecked());
    // Compares the text, not the value, so that an hour shown as "7" without its leading zero
    // fails.
    EXPECT_EQ(find<QSpinBox>(&w.main, "HourSpinBox")->text(), QStringLiteral("07"));
    EXPECT_EQ(find<QSpinBox>(&w.main, "MinuteSpinBox")->text(), QStringLiteral("45"));
    EXPECT_EQ(find<QSpinBox>(&w.main, "MinutesSpinBox")->value(), 30);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsForms,
                         ::testing::Values(FormCase{"BomCrLf", true, "\r\n"},
                                           FormCase{"CrLf", false, "\r\n"},
                                           FormCase{"BomLf", true, "\n"},
                                           FormCase{"Lf", false, "\n"}),
                         [](const auto& I) { return std::string(I.param.name); });

TEST(Startup, AGroupFilterNamingNoGroupSelectsAllProjects) {
    Env e;
    // The only group is Web, so "Gone" matches nothing; the box must fall back to entry 0 instead
    // of standing empty at -1.
    e.writeIni(projectRecords({{"A", "Web"}}) + QStringList{"GroupFilter=Gone"});
    Windows w(e);
    auto* box = find<QComboBox>(&w.main, "GroupComboBox");
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), QStringLiteral("<All projects>"));
}

// The box lists the groups sorted, not in project order: with projects in Web and Dev, entry 0 is
// all projects, 1 is Dev and 2 is Web.
struct GroupSaveCase {
    const char* name;
    int choose;          // entry of the group box when the window closes
    const char* written; // the GroupFilter line, empty: none
};

class GroupFilterSaved : public ::testing::TestWithParam<GroupSaveCase> {};

TEST_P(GroupFilterSaved, OnlyAChosenGroupIsWritten) {
    const GroupSaveCase& c = GetParam();
    Env e;
    // Starting from a stored filter means the AllProjects case must remove a line that is there,
    // not merely refrain from adding one.
    e.writeIni(projectRecords({{"A", "Web"}, {"B", "Dev"}}) + QStringList{"GroupFilter=Web"});
    {
        Windows w(e);
        ASSERT_TRUE(w.show());
        auto* box = find<QComboBox>(&w.main, "GroupComboBox");
        // Chosen from the keyboard, as the user can.
        box->setFocus();
        // The box starts at 2, so choosing 0 takes two Up keys and choosing 2 takes none, which
        // checks that an untouched filter is kept. The loops end only on reaching the entry, so
        // choose must be one the box has.
        while (box->currentIndex() > c.choose)
            QTest::keyClick(box, Qt::Key_Up);
        while (box->currentIndex() < c.choose)
            QTest::keyClick(box, Qt::Key_Down);
        EXPECT_TRUE(w.main.close());
    }
    // Gathers every matching line, so a filter written twice fails as well.
    QStringList group;
    for (const QString& l : e.iniLines())
        if (l.startsWith(QStringLiteral("GroupFilter=")))
            group << l;
    // An empty string in written stands for no line at all. It is dereferenced, so it must not be
    // null.
    EXPECT_EQ(group, *c.written ? QStringList{QString::fromUtf8(c.written)} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Table, GroupFilterSaved,
                         ::testing::Values(GroupSaveCase{"AllProjects", 0, ""},
                                           GroupSaveCase{"FirstGroup", 1, "GroupFilter=Dev"},
                                           GroupSaveCase{"SecondGroup", 2, "GroupFilter=Web"}),
                         [](const auto& I) { return std::string(I.param.name); });

TEST(Startup, WithoutASettingsFileTheWindowKeepsItsDesignValues) {
    Env e;
    Windows w(e);
    EXPECT_EQ(find<CheckListView>(&w.main, "ProjectsListView")->model()->rowCount(), 0);
    EXPECT_TRUE(find<QRadioButton>(&w.main, "ExportNowRadioButton")->isChecked());
    EXPECT_EQ(find<QSpinBox>(&w.main, "MinutesSpinBox")->value(), 10);
    EXPECT_EQ(find<QSpinBox>(&w.main, "HourSpinBox")->value(), 0);
    // Checked while the window still exists: building it alone must not create a settings file.
    EXPECT_FALSE(QFileInfo::exists(e.iniPath()));
}
