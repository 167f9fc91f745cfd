/*
 * Drives PatternDialog with simulated key, mouse and drop events and checks what it hands back.
 * The tests that run the dialog queue their user actions with whenModal first and then call
 * executeWith, which doesn't return until those actions have closed the dialog. Values seen while
 * it is open are captured in locals and checked afterwards, next to the Inputs that were written
 * back. The browse and drop tests build real files in a temporary folder, because the path that
 * ends up in the pattern field depends on the source folder given to execute.
 */
#include "ui/PatternDialog.h"

#include "QxTestSupport.h"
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

using namespace qxtest::ui;

namespace {

// Filled by position in the tests and in executeWith, so the order matters: three strings, then
// subFolders before junkPath. Swapping the two flags would still compile.
struct Inputs {
    QString fileName, rename, exclude;
    bool subFolders = false, junkPath = false;
};

// Shows In; on "OK" In takes the pattern as entered.
bool executeWith(PatternDialog& form, Inputs& in, const QString& sourceFolder) {
    const auto entered = form.execute({.files = in.fileName,
                                       .subFolders = in.subFolders,
                                       .junkPath = in.junkPath,
                                       .rename = in.rename,
                                       .excludes = in.exclude},
                                      sourceFolder);
    // An empty result means the dialog was dismissed; returning here leaves In untouched, which
    // the cancel test relies on.
    if (!entered)
        return false;
    in = {entered->files, entered->rename, entered->excludes, entered->subFolders,
          entered->junkPath};
    return true;
}

} // namespace

TEST(SelectFileForm, LayoutNamesAndTexts) {
    PatternDialog form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select File"));
    for (const char* name : {"FileNameEdit", "RenameEdit", "ExcludeEdit"})
        EXPECT_NE(find<QLineEdit>(&form, name), nullptr) << name;
    EXPECT_EQ(find<QPushButton>(&form, "BrowseButton")->text(), QStringLiteral("..."));
    EXPECT_EQ(find<QCheckBox>(&form, "SubFoldersCheckBox")->text(),
              QStringLiteral("Include Sub Folders"));
    EXPECT_EQ(find<QCheckBox>(&form, "JunkPathCheckBox")->text(), QStringLiteral("Junk Path"));
    EXPECT_TRUE(find<QPushButton>(&form, "OKButton")->isDefault());
    // No pattern has been entered yet, so there is nothing to accept.
    EXPECT_FALSE(find<QPushButton>(&form, "OKButton")->isEnabled());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(SelectFileForm, OKFollowsThePatternAndWritesBackAsTyped) {
    PatternDialog form;
    Inputs in{QString(), QStringLiteral("old"), QStringLiteral("*.bak"), true, false};
    // Each flag starts as the opposite of what is expected, so the test fails if the lambda never
    // runs.
    bool okAtOpen = true, okAfterA = false, okAfterClear = true;
    whenModal([&](QWidget* w) {
        auto* edit = find<QLineEdit>(w, "FileNameEdit");
        auto* ok = find<QPushButton>(w, "OKButton");
        okAtOpen = ok->isEnabled();
        QTest::keyClicks(edit, QStringLiteral("a"));
        okAfterA = ok->isEnabled();
        QTest::keyClick(edit, Qt::Key_Backspace);
        okAfterClear = ok->isEnabled();
        // A single space counts as a pattern: it enables OK again, and it must come back
        // untrimmed.
        QTest::keyClicks(edit, QStringLiteral(" "));
        // The field already holds "old" and typing goes at its end, giving "old{Name}".
        QTest::keyClicks(find<QLineEdit>(w, "RenameEdit"), QStringLiteral("{Name}"));
        QTest::mouseClick(find<QCheckBox>(w, "JunkPathCheckBox"), Qt::LeftButton);
        // Sub folders started as true, so this click clears it, while the click on Junk Path sets
        // a flag that was false.
        QTest::mouseClick(find<QCheckBox>(w, "SubFoldersCheckBox"), Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_TRUE(executeWith(form, in, QString()));
    EXPECT_FALSE(okAtOpen);
    EXPECT_TRUE(okAfterA);
    EXPECT_FALSE(okAfterClear);
    EXPECT_EQ(in.fileName, QStringLiteral(" "));
    EXPECT_EQ(in.rename, QStringLiteral("old{Name}"));
    EXPECT_EQ(in.exclude, QStringLiteral("*.bak"));
    EXPECT_FALSE(in.subFolders);
    EXPECT_TRUE(in.junkPath);
}

TEST(SelectFileForm, CancelAndEscapeLeaveTheCallersValues) {
    PatternDialog form;
    Inputs in{QStringLiteral("*.txt"), QStringLiteral("r"), QStringLiteral("e"), true, true};
    whenModal([](QWidget* w) {
        QTest::keyClicks(find<QLineEdit>(w, "FileNameEdit"), QStringLiteral("changed"));
        QTest::mouseClick(find<QCheckBox>(w, "SubFoldersCheckBox"), Qt::LeftButton);
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(executeWith(form, in, QString()));
    // The same form runs again with In still at its original values. Escape is sent to the edit
    // field, so it has to pass from there to the dialog.
    whenModal([](QWidget* w) {
        QTest::keyClicks(find<QLineEdit>(w, "ExcludeEdit"), QStringLiteral("x"));
        QTest::keyClick(find<QLineEdit>(w, "ExcludeEdit"), Qt::Key_Escape);
    });
    EXPECT_FALSE(executeWith(form, in, QString()));
    EXPECT_EQ(in.fileName, QStringLiteral("*.txt"));
    EXPECT_EQ(in.exclude, QStringLiteral("e"));
    EXPECT_TRUE(in.subFolders);

    // Every use refills the inputs; Enter answers "OK".
    Inputs next{QStringLiteral("b.txt"), QString(), QString(), false, false};
    QString shown;
    whenModal([&shown](QWidget* w) {
        shown = find<QLineEdit>(w, "FileNameEdit")->text();
        QTest::keyClick(find<QLineEdit>(w, "FileNameEdit"), Qt::Key_Return);
    });
    EXPECT_TRUE(executeWith(form, next, QString()));
    EXPECT_EQ(shown, QStringLiteral("b.txt"));
}

// One browse scenario. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct PickCase {
    const char* name;
    const char* sourceFolder; // relative to the temporary folder; "" for none
    const char* picked;       // relative to the temporary folder
    const char* expected;     // relative to the temporary folder when it starts with "@"
};

class SelectFilePick : public ::testing::TestWithParam<PickCase> {};

TEST_P(SelectFilePick, BrowsedFileBecomesRelativeOnlyUnderTheExactFolder) {
    const PickCase& c = GetParam();
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    const QString picked = qxtest::createFile(root + QString::fromLatin1(c.picked));
    // With no source folder the string stays null. Prepending root would make the temporary folder
    // the source and turn the expected full path into "Src/a.txt".
    const QString source = *c.sourceFolder ? root + QString::fromLatin1(c.sourceFolder) : QString();
    // The temporary folder is known only at run time, so "@Src/a.txt" stands for root followed by
    // "Src/a.txt".
    QString expected = QString::fromLatin1(c.expected);
    if (expected.startsWith(u'@'))
        expected = root + expected.mid(1);

    PatternDialog form;
    Inputs in;
    QString seen;
    whenModal([&](QWidget* w) {
        // Queued before the click on Browse, since that click returns only after the file dialog
        // has closed.
        whenModal(
            [&](QWidget* open) {
                auto* dialog = qobject_cast<QFileDialog*>(open);
                // A failed ASSERT returns from this lambda only, not from the test.
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenFileDialog"));
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open File"));
                // Typed into the dialog's own name field, as a user would.
                auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(nameEdit, nullptr);
                nameEdit->setText(picked);
                // accept is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the cast still runs QFileDialog's own version.
                static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
            },
            w);
        QTest::mouseClick(find<QPushButton>(w, "BrowseButton"), Qt::LeftButton);
        seen = find<QLineEdit>(w, "FileNameEdit")->text();
        QTest::mouseClick(find<QPushButton>(w, "OKButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(executeWith(form, in, source));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(in.fileName, expected);
}

// The folder must match in case and end at a separator: "Sr" is a textual prefix of "Src/a.txt",
// yet the full path is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectFilePick,
    ::testing::Values(PickCase{"InFolderWithoutFinalSeparator", "Src", "Src/a.txt", "a.txt"},
                      PickCase{"InFolderWithFinalSeparator", "Src/", "Src/a.txt", "a.txt"},
                      PickCase{"InSubFolder", "Src", "Src/doc/a.txt", "doc/a.txt"},
                      PickCase{"FolderDiffersInCase", "src", "Src/a.txt", "@Src/a.txt"},
                      PickCase{"FolderIsOnlyAPrefix", "Sr", "Src/a.txt", "@Src/a.txt"},
                      PickCase{"NoSourceFolder", "", "Src/a.txt", "@Src/a.txt"}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(SelectFileForm, DroppedFilesLeaveTheLastRelativeAndEnableOK) {
    QTemporaryDir dir;
    const QString first = qxtest::createFile(dir.filePath("Src/one.txt"));
    const QString second = qxtest::createFile(dir.filePath("Src/sub/two.txt"));
    PatternDialog form;
    Inputs in;
    bool okEnabled = false;
    whenModal([&](QWidget* w) {
        EXPECT_TRUE(dropFiles(find<QLineEdit>(w, "FileNameEdit"), {first, second}));
        // Read before the click, to show that a drop alone, without typing, enables OK.
        okEnabled = find<QPushButton>(w, "OKButton")->isEnabled();
        QTest::mouseClick(find<QPushButton>(w, "OKButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(executeWith(form, in, dir.filePath("Src")));
    EXPECT_TRUE(okEnabled);
    // Both files were dropped on one field; the second replaces the first, and its path is cut at
    // "Src" but keeps "sub/".
    EXPECT_EQ(in.fileName, QStringLiteral("sub/two.txt"));
}
