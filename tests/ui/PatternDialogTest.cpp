#include "ui/PatternDialog.h"

#include "UiTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

struct TInputs {
    QString FileName, Rename, Exclude;
    bool SubFolders = false, JunkPath = false;
};

bool ExecuteWith(TSelectFileForm& Form, TInputs& In, const QString& SourceFolder)
{
    return Form.Execute(In.FileName, In.Rename, In.Exclude, In.SubFolders, In.JunkPath, SourceFolder);
}

QString MakeFile(const QString& Path)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    F.open(QIODevice::WriteOnly);
    F.write("x");
    return Path;
}

} // namespace

TEST(SelectFileForm, LayoutNamesAndTexts)
{
    TSelectFileForm Form;
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Select File"));
    for (const char* Name : {"FileNameEdit", "RenameEdit", "ExcludeEdit"})
        EXPECT_NE(Find<QLineEdit>(&Form, Name), nullptr) << Name;
    EXPECT_EQ(Find<QPushButton>(&Form, "BrowseButton")->text(), QStringLiteral("..."));
    EXPECT_EQ(Find<QCheckBox>(&Form, "SubFoldersCheckBox")->text(), QStringLiteral("Include Sub Folders"));
    EXPECT_EQ(Find<QCheckBox>(&Form, "JunkPathCheckBox")->text(), QStringLiteral("Junk Path"));
    EXPECT_TRUE(Find<QPushButton>(&Form, "OKButton")->isDefault());
    EXPECT_FALSE(Find<QPushButton>(&Form, "OKButton")->isEnabled());
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(SelectFileForm, OKFollowsThePatternAndWritesBackAsTyped)
{
    TSelectFileForm Form;
    TInputs In{QString(), QStringLiteral("old"), QStringLiteral("*.bak"), true, false};
    bool OkAtOpen = true, OkAfterA = false, OkAfterClear = true;
    WhenModal([&](QWidget* W) {
        auto* Edit = Find<QLineEdit>(W, "FileNameEdit");
        auto* OK = Find<QPushButton>(W, "OKButton");
        OkAtOpen = OK->isEnabled();
        QTest::keyClicks(Edit, QStringLiteral("a"));
        OkAfterA = OK->isEnabled();
        QTest::keyClick(Edit, Qt::Key_Backspace);
        OkAfterClear = OK->isEnabled();
        QTest::keyClicks(Edit, QStringLiteral(" "));
        QTest::keyClicks(Find<QLineEdit>(W, "RenameEdit"), QStringLiteral("{Name}"));
        QTest::mouseClick(Find<QCheckBox>(W, "JunkPathCheckBox"), Qt::LeftButton);
        QTest::mouseClick(Find<QCheckBox>(W, "SubFoldersCheckBox"), Qt::LeftButton);
        QTest::mouseClick(OK, Qt::LeftButton);
    });
    EXPECT_TRUE(ExecuteWith(Form, In, QString()));
    EXPECT_FALSE(OkAtOpen);
    EXPECT_TRUE(OkAfterA);
    EXPECT_FALSE(OkAfterClear);
    EXPECT_EQ(In.FileName, QStringLiteral(" "));
    EXPECT_EQ(In.Rename, QStringLiteral("old{Name}"));
    EXPECT_EQ(In.Exclude, QStringLiteral("*.bak"));
    EXPECT_FALSE(In.SubFolders);
    EXPECT_TRUE(In.JunkPath);
}

TEST(SelectFileForm, CancelAndEscapeLeaveTheCallersValues)
{
    TSelectFileForm Form;
    TInputs In{QStringLiteral("*.txt"), QStringLiteral("r"), QStringLiteral("e"), true, true};
    WhenModal([](QWidget* W) {
        QTest::keyClicks(Find<QLineEdit>(W, "FileNameEdit"), QStringLiteral("changed"));
        QTest::mouseClick(Find<QCheckBox>(W, "SubFoldersCheckBox"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(W, "CancelButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(ExecuteWith(Form, In, QString()));
    WhenModal([](QWidget* W) {
        QTest::keyClicks(Find<QLineEdit>(W, "ExcludeEdit"), QStringLiteral("x"));
        QTest::keyClick(Find<QLineEdit>(W, "ExcludeEdit"), Qt::Key_Escape);
    });
    EXPECT_FALSE(ExecuteWith(Form, In, QString()));
    EXPECT_EQ(In.FileName, QStringLiteral("*.txt"));
    EXPECT_EQ(In.Exclude, QStringLiteral("e"));
    EXPECT_TRUE(In.SubFolders);

    // Every use refills the inputs; Enter answers "OK".
    TInputs Next{QStringLiteral("b.txt"), QString(), QString(), false, false};
    QString Shown;
    WhenModal([&Shown](QWidget* W) {
        Shown = Find<QLineEdit>(W, "FileNameEdit")->text();
        QTest::keyClick(Find<QLineEdit>(W, "FileNameEdit"), Qt::Key_Return);
    });
    EXPECT_TRUE(ExecuteWith(Form, Next, QString()));
    EXPECT_EQ(Shown, QStringLiteral("b.txt"));
}

struct PickCase {
    const char* Name;
    const char* SourceFolder; // relative to the temporary folder; "" for none
    const char* Picked;       // relative to the temporary folder
    const char* Expected;     // relative to the temporary folder when it starts with "@"
};

class SelectFilePick : public ::testing::TestWithParam<PickCase> {};

TEST_P(SelectFilePick, BrowsedFileBecomesRelativeOnlyUnderTheExactFolder)
{
    const PickCase& C = GetParam();
    QTemporaryDir Dir;
    const QString Root = Dir.path() + u'/';
    const QString Picked = MakeFile(Root + QString::fromLatin1(C.Picked));
    const QString Source = *C.SourceFolder ? Root + QString::fromLatin1(C.SourceFolder) : QString();
    QString Expected = QString::fromLatin1(C.Expected);
    if (Expected.startsWith(u'@'))
        Expected = Root + Expected.mid(1);

    TSelectFileForm Form;
    TInputs In;
    QString Seen;
    WhenModal([&](QWidget* W) {
        WhenModal(
            [&](QWidget* Open) {
                auto* Dialog = qobject_cast<QFileDialog*>(Open);
                ASSERT_NE(Dialog, nullptr);
                EXPECT_EQ(Dialog->objectName(), QStringLiteral("OpenFileDialog"));
                EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Open File"));
                // Typed into the dialog's own name field, as a user would.
                auto* NameEdit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(NameEdit, nullptr);
                NameEdit->setText(Picked);
                static_cast<QDialog*>(Dialog)->accept(); // as the dialog's own button does
            },
            W);
        QTest::mouseClick(Find<QPushButton>(W, "BrowseButton"), Qt::LeftButton);
        Seen = Find<QLineEdit>(W, "FileNameEdit")->text();
        QTest::mouseClick(Find<QPushButton>(W, "OKButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(ExecuteWith(Form, In, Source));
    EXPECT_EQ(Seen, Expected);
    EXPECT_EQ(In.FileName, Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectFilePick,
    ::testing::Values(PickCase{"InFolderWithoutFinalSeparator", "Src", "Src/a.txt", "a.txt"},
                      PickCase{"InFolderWithFinalSeparator", "Src/", "Src/a.txt", "a.txt"},
                      PickCase{"InSubFolder", "Src", "Src/doc/a.txt", "doc/a.txt"},
                      PickCase{"FolderDiffersInCase", "src", "Src/a.txt", "@Src/a.txt"},
                      PickCase{"FolderIsOnlyAPrefix", "Sr", "Src/a.txt", "@Src/a.txt"},
                      PickCase{"NoSourceFolder", "", "Src/a.txt", "@Src/a.txt"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SelectFileForm, DroppedFilesLeaveTheLastRelativeAndEnableOK)
{
    QTemporaryDir Dir;
    const QString First = MakeFile(Dir.filePath("Src/one.txt"));
    const QString Second = MakeFile(Dir.filePath("Src/sub/two.txt"));
    TSelectFileForm Form;
    TInputs In;
    bool OkEnabled = false;
    WhenModal([&](QWidget* W) {
        EXPECT_TRUE(DropFiles(Find<QLineEdit>(W, "FileNameEdit"), {First, Second}));
        OkEnabled = Find<QPushButton>(W, "OKButton")->isEnabled();
        QTest::mouseClick(Find<QPushButton>(W, "OKButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(ExecuteWith(Form, In, Dir.filePath("Src")));
    EXPECT_TRUE(OkEnabled);
    EXPECT_EQ(In.FileName, QStringLiteral("sub/two.txt"));
}
