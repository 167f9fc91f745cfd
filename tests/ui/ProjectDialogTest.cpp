#include "ui/ProjectDialog.h"

#include "platform/Platform.h"
#include "store/Project.h"
#include "ui/PatternDialog.h"
#include "ui/ShellOpen.h"

#include "../engine/PeFixture.h"
#include "QxTestSupport.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

// The two dialogs as the program creates them: one of each, reused.
struct TDialogs {
    TSelectFileForm Select;
    TEditProjectForm Edit{&Select};
};

QStringList Record(const TZIPProject& P)
{
    StringList L;
    P.SaveToList(L, QStringLiteral("P."));
    return L.ToStringList();
}

void AddPattern(TZIPProject& P, const QString& File, const QString& Rename, const QString& Exclude,
                const QString& Sub, const QString& Junk)
{
    P.SourceFiles().Add(File);
    P.SourceRenames().Add(Rename);
    P.SourceExcludes().Add(Exclude);
    P.SourceSubFolders().Add(Sub);
    P.SourceJunkPath().Add(Junk);
}

// A project with every field the dialog edits set (no password: its stored
// form is encrypted afresh on every save, so records would differ).
void FillSample(TZIPProject& P)
{
    P.SetProjectName(QStringLiteral("Tools"));
    P.SetGroupName(QStringLiteral("Builds"));
    P.SetVersion(QStringLiteral("1.4.0.12"));
    P.SetVerExtract(true);
    P.SetVerExtractMode(vemExeFile);
    P.SetVerRegExp(QStringLiteral("[0-9.]+"));
    P.SetVerFormat(QStringLiteral("%d?.%d?.%d?.%d"));
    P.SetVerFileName(QStringLiteral("tool.exe"));
    P.SetSourceFolder(QStringLiteral("/src/tools"));
    AddPattern(P, QStringLiteral("*.exe"), QString(), QString(), QStringLiteral("No"), QStringLiteral("No"));
    AddPattern(P, QStringLiteral("*.txt"), QStringLiteral("{Name}.bak"), QStringLiteral("temp*.txt;old*.txt"),
               QStringLiteral("Yes"), QStringLiteral("Yes"));
    P.SetDeleteAddedFiles(true);
    P.SetExcludeFiles(QStringLiteral("*.tmp"));
    P.SetOutputFolder(QStringLiteral("{OutDir}/{Ver}"));
    P.SetZIPFileName(QStringLiteral("tools-{Ver}.zip"));
    P.SetOverwrite(false);
}

QStringList Row(QTreeWidget* L, int R)
{
    QStringList Cells;
    for (int C = 0; C < 5; ++C)
        Cells << L->topLevelItem(R)->text(C);
    return Cells;
}

QStringList Captions(QTreeWidget* L)
{
    QStringList R;
    for (int I = 0; I < L->topLevelItemCount(); ++I)
        R << L->topLevelItem(I)->text(0);
    return R;
}

QTreeWidget* SrcList(QWidget* W) { return Find<QTreeWidget>(W, "ProjectSrcFilesListView"); }
void Click(QWidget* W, const char* Name) { QTest::mouseClick(Find<QAbstractButton>(W, Name), Qt::LeftButton); }

void SelectRows(QTreeWidget* L, std::initializer_list<int> Rows)
{
    L->clearSelection();
    for (int R : Rows) {
        QTest::mouseClick(L->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          L->visualItemRect(L->topLevelItem(R)).center());
    }
}

QString MakeFile(const QString& Path, const QByteArray& Data = "x")
{
    QDir().mkpath(QFileInfo(Path).path());
    qxtest::WriteBytes(Path, Data);
    return Path;
}

// Records what the dialog asks the desktop to show.
struct TShellLog {
    TShellLog()
    {
        Old = ShellOpen::SetShellHandler([this](ShellOpen::TShellRequest R, const QString& T) {
            Requests << qMakePair(int(R), T);
        });
    }
    ~TShellLog() { ShellOpen::SetShellHandler(Old); }
    QList<QPair<int, QString>> Requests;
    ShellOpen::TShellHandler Old;
};

} // namespace

TEST(EditProjectForm, NewProjectOpensWithTheDefaults)
{
    TDialogs D;
    TZIPProject P;
    FillSample(P);
    QString Caption, OutFolder, ZipName, Format, Group, Name;
    bool Overwrite = false, RegExp = false;
    int Rows = -1;
    WhenModal([&](QWidget* W) {
        Caption = W->windowTitle();
        Name = Find<QLineEdit>(W, "ProjectNameEdit")->text();
        Group = Find<QLineEdit>(W, "GroupNameEdit")->text();
        OutFolder = Find<QLineEdit>(W, "ProjectOutFolderEdit")->text();
        ZipName = Find<QLineEdit>(W, "ProjectZIPFileNameEdit")->text();
        Format = Find<QComboBox>(W, "VerFormatComboBox")->currentText();
        Overwrite = Find<QCheckBox>(W, "OverwriteCheckBox")->isChecked();
        RegExp = Find<QRadioButton>(W, "VerRegExpRadioButton")->isChecked();
        Rows = SrcList(W)->topLevelItemCount();
        Click(W, "CancelButton");
    });
    EXPECT_FALSE(D.Edit.AddProject(P, QStringLiteral("/out"), QStringLiteral("Web")));
    EXPECT_EQ(Caption, QStringLiteral("Add New Project"));
    EXPECT_EQ(Name, QString());
    EXPECT_EQ(Group, QStringLiteral("Web"));
    EXPECT_EQ(OutFolder, QStringLiteral("{OutDir}"));
    EXPECT_EQ(ZipName, QStringLiteral("{ProjectName}.zip"));
    EXPECT_EQ(Format, QStringLiteral("%d.%d.%d.%d"));
    EXPECT_TRUE(Overwrite);
    EXPECT_TRUE(RegExp);
    EXPECT_EQ(Rows, 0);
    EXPECT_EQ(P.SourceFiles().Count(), 0);
}

TEST(EditProjectForm, OKWritesBackEveryFieldAsShownAndCancelNothing)
{
    TDialogs D;
    TZIPProject P;
    FillSample(P);
    const QStringList Before = Record(P);

    QString Caption;
    WhenModal([&](QWidget* W) {
        Caption = W->windowTitle();
        QTest::keyClicks(Find<QLineEdit>(W, "ProjectNameEdit"), QStringLiteral("X"));
        Click(W, "VerRegExpRadioButton");
        Click(W, "OverwriteCheckBox");
        SelectRows(SrcList(W), {0});
        QTest::keyClick(SrcList(W), Qt::Key_Delete);
        Click(W, "CancelButton");
    });
    EXPECT_FALSE(D.Edit.EditProject(P, QStringLiteral("/out"), false));
    EXPECT_EQ(Caption, QStringLiteral("Edit Project"));
    EXPECT_EQ(Record(P), Before);

    WhenModal([](QWidget* W) { QTest::keyClick(Find<QLineEdit>(W, "VersionEdit"), Qt::Key_Escape); });
    EXPECT_FALSE(D.Edit.EditProject(P, QStringLiteral("/out"), true));
    EXPECT_EQ(D.Edit.windowTitle(), QStringLiteral("Add New Project"));

    // "OK" without a change gives the same record back.
    WhenModal([](QWidget* W) { Click(W, "OKButton"); });
    EXPECT_TRUE(D.Edit.EditProject(P, QStringLiteral("/out"), false));
    EXPECT_EQ(Record(P), Before);

    // Typed texts are kept untrimmed, flags and mode come from the controls.
    WhenModal([](QWidget* W) {
        QTest::keyClick(Find<QLineEdit>(W, "ProjectNameEdit"), Qt::Key_End);
        QTest::keyClicks(Find<QLineEdit>(W, "ProjectNameEdit"), QStringLiteral(" 2 "));
        QTest::keyClicks(Find<QLineEdit>(W, "ProjectZIPPasswordEdit"), QStringLiteral("secret"));
        Click(W, "VerRegExpRadioButton");
        Click(W, "OverwriteCheckBox");
        Click(W, "DeleteAddedFilesCheckBox");
        Find<QComboBox>(W, "VerFormatComboBox")->setCurrentIndex(2);
        QTest::keyClick(Find<QLineEdit>(W, "GroupNameEdit"), Qt::Key_Return);
    });
    EXPECT_TRUE(D.Edit.EditProject(P, QStringLiteral("/out"), false));
    EXPECT_EQ(P.ProjectName(), QStringLiteral("Tools 2 "));
    EXPECT_EQ(P.ZIPPassword(), QStringLiteral("secret"));
    EXPECT_EQ(P.VerExtractMode(), vemRegExp);
    EXPECT_TRUE(P.Overwrite());
    EXPECT_FALSE(P.DeleteAddedFiles());
    EXPECT_EQ(P.VerFormat(), QStringLiteral("?%d.?%d.?%d.%d"));
    EXPECT_EQ(P.SourceFiles().Count(), 2);
    EXPECT_EQ(P.SourceExcludes()[1], QStringLiteral("temp*.txt;old*.txt"));
}

TEST(EditProjectForm, EmptyNameWarnsAndStaysOpenABlankIsAccepted)
{
    TDialogs D;
    TZIPProject P;
    TBoxSeen Seen;
    bool StillOpen = false;
    WhenModal([&](QWidget* W) {
        AnswerBox(Seen, QMessageBox::Ok, W);
        Click(W, "OKButton");
        StillOpen = W->isVisible();
        QTest::keyClicks(Find<QLineEdit>(W, "ProjectNameEdit"), QStringLiteral(" "));
        Click(W, "OKButton");
    });
    EXPECT_TRUE(D.Edit.AddProject(P, QString(), QString()));
    EXPECT_TRUE(Seen.Shown);
    EXPECT_EQ(Seen.Title, QStringLiteral("Add New Project"));
    EXPECT_EQ(Seen.Text, QStringLiteral("Please, enter Project Name"));
    EXPECT_TRUE(StillOpen);
    EXPECT_EQ(P.ProjectName(), QStringLiteral(" "));
}

TEST(EditProjectForm, VersionFlagsExcludeEachOther)
{
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("Both"));
    P.SetVerAutoInc(true);
    P.SetVerExtract(true);
    bool AutoAtOpen = true, ExtractAtOpen = false, AutoAfterClick = false, ExtractAfterClick = true;
    WhenModal([&](QWidget* W) {
        AutoAtOpen = Find<QCheckBox>(W, "VerAutoIncCheckBox")->isChecked();
        ExtractAtOpen = Find<QCheckBox>(W, "VerExtractCheckBox")->isChecked();
        Click(W, "VerAutoIncCheckBox");
        AutoAfterClick = Find<QCheckBox>(W, "VerAutoIncCheckBox")->isChecked();
        ExtractAfterClick = Find<QCheckBox>(W, "VerExtractCheckBox")->isChecked();
        Click(W, "VerExtractCheckBox");
        Click(W, "OKButton");
    });
    EXPECT_TRUE(D.Edit.EditProject(P, QString(), false));
    EXPECT_FALSE(AutoAtOpen);
    EXPECT_TRUE(ExtractAtOpen);
    EXPECT_TRUE(AutoAfterClick);
    EXPECT_FALSE(ExtractAfterClick);
    EXPECT_TRUE(P.VerExtract());
    EXPECT_FALSE(P.VerAutoInc());
}

TEST(EditProjectForm, ShowPasswordAndMaskOnEveryShow)
{
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    P.SetZIPPassword(QStringLiteral("pw"));
    QList<int> Modes;
    QList<bool> Shown;
    auto Body = [&](QWidget* W) {
        auto* Edit = Find<QLineEdit>(W, "ProjectZIPPasswordEdit");
        Modes << Edit->echoMode();
        Shown << Find<QCheckBox>(W, "ShowPasswordCheckBox")->isChecked();
        Click(W, "ShowPasswordCheckBox");
        Modes << Edit->echoMode();
    };
    WhenModal([&](QWidget* W) {
        Body(W);
        Click(W, "ShowPasswordCheckBox");
        Modes << Find<QLineEdit>(W, "ProjectZIPPasswordEdit")->echoMode();
        Click(W, "ShowPasswordCheckBox");
        Click(W, "CancelButton");
    });
    EXPECT_FALSE(D.Edit.EditProject(P, QString(), false));
    WhenModal([&](QWidget* W) {
        Body(W);
        Click(W, "CancelButton");
    });
    EXPECT_FALSE(D.Edit.EditProject(P, QString(), false));
    EXPECT_EQ(Modes, QList<int>({QLineEdit::Password, QLineEdit::Normal, QLineEdit::Password, QLineEdit::Password,
                                 QLineEdit::Normal}));
    EXPECT_EQ(Shown, QList<bool>({false, false}));
}

TEST(EditProjectForm, PatternsAddEditDeleteByButtonsKeysAndDoubleClick)
{
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    P.SetSourceFolder(QStringLiteral("/data/src"));
    AddPattern(P, QStringLiteral("a.txt"), QString(), QString(), QStringLiteral("YES"), QStringLiteral("no"));
    QString SeenFolder, SeenPattern;
    bool SeenSub = false, SeenJunk = true, EditAtOpen = true, EditWithRow = false;
    QStringList AddedRow, EditedRow;
    QStringList AfterDelete;
    int SelectedAfterAdd = -1;
    WhenModal([&](QWidget* W) {
        QTreeWidget* L = SrcList(W);
        EditAtOpen = Find<QPushButton>(W, "EditSrcFileButton")->isEnabled();
        // "Add..." opens the pattern dialog empty, with the source folder.
        WhenModal(
            [&](QWidget* S) {
                SeenFolder = D.Select.SourceFolder();
                QTest::keyClicks(Find<QLineEdit>(S, "FileNameEdit"), QStringLiteral("*.doc"));
                QTest::keyClicks(Find<QLineEdit>(S, "RenameEdit"), QStringLiteral("{Name}.old"));
                Click(S, "SubFoldersCheckBox");
                Click(S, "OKButton");
            },
            W);
        Click(W, "AddSrcFileButton");
        AddedRow = Row(L, 1);
        SelectedAfterAdd = int(L->selectedItems().size());

        // Space on a selected row edits it.
        SelectRows(L, {0});
        EditWithRow = Find<QPushButton>(W, "EditSrcFileButton")->isEnabled();
        WhenModal(
            [&](QWidget* S) {
                SeenPattern = Find<QLineEdit>(S, "FileNameEdit")->text();
                SeenSub = Find<QCheckBox>(S, "SubFoldersCheckBox")->isChecked();
                SeenJunk = Find<QCheckBox>(S, "JunkPathCheckBox")->isChecked();
                Click(S, "JunkPathCheckBox");
                Click(S, "OKButton");
            },
            W);
        QTest::keyClick(L, Qt::Key_Space);
        EditedRow = Row(L, 0);

        // A double click edits too; cancelled, the row stays.
        WhenModal(
            [&](QWidget* S) {
                QTest::keyClicks(Find<QLineEdit>(S, "FileNameEdit"), QStringLiteral("zzz"));
                Click(S, "CancelButton");
            },
            W);
        QTest::mouseDClick(L->viewport(), Qt::LeftButton, {}, L->visualItemRect(L->topLevelItem(0)).center());

        // Two rows selected and the Delete key: both go, without a question.
        SelectRows(L, {0, 1});
        QTest::keyClick(L, Qt::Key_Delete);
        AfterDelete = Captions(L);
        Click(W, "OKButton");
    });
    EXPECT_TRUE(D.Edit.EditProject(P, QString(), false));
    EXPECT_FALSE(EditAtOpen);
    EXPECT_TRUE(EditWithRow);
    EXPECT_EQ(SeenFolder, QStringLiteral("/data/src/"));
    EXPECT_EQ(AddedRow, QStringList({"*.doc", "{Name}.old", "", "Yes", "No"}));
    EXPECT_EQ(SelectedAfterAdd, 0);
    EXPECT_EQ(SeenPattern, QStringLiteral("a.txt"));
    EXPECT_TRUE(SeenSub);
    EXPECT_FALSE(SeenJunk);
    EXPECT_EQ(EditedRow, QStringList({"a.txt", "", "", "Yes", "Yes"}));
    EXPECT_TRUE(AfterDelete.isEmpty());
    EXPECT_EQ(P.SourceFiles().Count(), 0);
    EXPECT_EQ(P.SourceJunkPath().Count(), 0);
}

struct MoveCase {
    const char* Name;
    std::vector<int> Selected;
    int Target; // -1: empty space below the rows
    QStringList Expected;
};

class EditProjectMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(EditProjectMove, DraggedRowsLandBeforeTheTarget)
{
    const MoveCase& C = GetParam();
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    for (const char* F : {"1", "2", "3", "4"})
        AddPattern(P, QString::fromLatin1(F), QString(), QString(), QStringLiteral("No"), QStringLiteral("No"));
    QStringList After;
    int StillSelected = -1;
    WhenModal([&](QWidget* W) {
        QTreeWidget* L = SrcList(W);
        L->clearSelection();
        for (int R : C.Selected)
            L->topLevelItem(R)->setSelected(true);
        QModelIndexList Indexes;
        for (int R : C.Selected)
            for (int Col = 0; Col < 5; ++Col)
                Indexes << L->model()->index(R, Col);
        std::unique_ptr<QMimeData> Data(L->model()->mimeData(Indexes));
        const QPoint At = C.Target >= 0 ? L->visualItemRect(L->topLevelItem(C.Target)).center()
                                        : QPoint(5, L->viewport()->height() - 3);
        QDragEnterEvent Enter(At, Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(L->viewport(), &Enter);
        QDragMoveEvent Move(At, Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(L->viewport(), &Move);
        QDropEvent Drop(QPointF(At), Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(L->viewport(), &Drop);
        After = Captions(L);
        StillSelected = int(L->selectedItems().size());
        Click(W, "OKButton");
    });
    EXPECT_TRUE(D.Edit.EditProject(P, QString(), false));
    EXPECT_EQ(After, C.Expected);
    EXPECT_EQ(StillSelected, 0);
    EXPECT_EQ(P.SourceFiles().ToStringList(), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditProjectMove,
    ::testing::Values(MoveCase{"RowsOneAndThreeOntoFour", {0, 2}, 3, {"2", "1", "3", "4"}},
                      MoveCase{"RowOntoItself", {1}, 1, {"1", "2", "3", "4"}},
                      MoveCase{"RowFourOntoOne", {3}, 0, {"4", "1", "2", "3"}},
                      MoveCase{"OntoEmptySpace", {0, 1}, -1, {"3", "4", "1", "2"}},
                      MoveCase{"OntoASelectedRowWithMoreBelow", {1, 2}, 1, {"1", "2", "3", "4"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(EditProjectForm, DragsFromElsewhereAreRefused)
{
    TDialogs D;
    QTreeWidget Other;
    Other.setColumnCount(1);
    new QTreeWidgetItem(&Other, QStringList{"x"});
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    AddPattern(P, QStringLiteral("1"), QString(), QString(), QStringLiteral("No"), QStringLiteral("No"));
    bool Accepted = true;
    WhenModal([&](QWidget* W) {
        QTreeWidget* L = SrcList(W);
        std::unique_ptr<QMimeData> Data(Other.model()->mimeData({Other.model()->index(0, 0)}));
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(L->viewport(), &Enter);
        Accepted = Enter.isAccepted();
        Click(W, "CancelButton");
    });
    D.Edit.EditProject(P, QString(), false);
    EXPECT_FALSE(Accepted);
}

TEST(EditProjectForm, DroppedFilesBecomeRowsRelativeOnlyToTheExactFolder)
{
    QTemporaryDir Dir;
    const QString Inside = MakeFile(Dir.filePath("Src/doc/read.txt"));
    const QString Outside = MakeFile(Dir.filePath("Other/x.txt"));
    const QString Version = MakeFile(Dir.filePath("Src/version.txt"));
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    struct Step {
        QString Folder;
        QStringList Rows;
    };
    QList<Step> Steps;
    QString VerFile;
    WhenModal([&](QWidget* W) {
        QTreeWidget* L = SrcList(W);
        auto* Folder = Find<QLineEdit>(W, "ProjectSrcFolderEdit");
        for (const QString& F : {Dir.filePath("Src"), Dir.filePath("src"), QString()}) {
            Folder->setText(F);
            L->clear();
            DropFiles(L->viewport(), {Inside, Outside});
            Step S{F, {}};
            for (int R = 0; R < L->topLevelItemCount(); ++R)
                S.Rows << Row(L, R).join(u'|');
            Steps << S;
        }
        Folder->setText(Dir.filePath("Src"));
        DropFiles(Find<QLineEdit>(W, "VerFileNameEdit"), {Version});
        VerFile = Find<QLineEdit>(W, "VerFileNameEdit")->text();
        Click(W, "CancelButton");
    });
    D.Edit.EditProject(P, QString(), false);
    ASSERT_EQ(Steps.size(), 3);
    EXPECT_EQ(Steps[0].Rows, QStringList({"doc/read.txt|||No|No", Outside + "|||No|No"}));
    EXPECT_EQ(Steps[1].Rows, QStringList({Inside + "|||No|No", Outside + "|||No|No"}));
    EXPECT_EQ(Steps[2].Rows, QStringList({Inside + "|||No|No", Outside + "|||No|No"}));
    EXPECT_EQ(VerFile, Version);
}

TEST(EditProjectForm, ExploreButtonsAskTheDesktop)
{
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("Site"));
    P.SetVersion(QStringLiteral("1.2"));
    P.SetSourceFolder(QStringLiteral("/data/src/"));
    P.SetVerFileName(QStringLiteral("ver/version.txt"));
    P.SetOutputFolder(QStringLiteral("{OutDir}/{ProjectName}/{Ver}"));
    TShellLog Log;
    WhenModal([&](QWidget* W) {
        Click(W, "SrcFolderExploreButton");
        Click(W, "OutFolderExploreButton");
        Click(W, "VerFileExploreButton");
        Find<QLineEdit>(W, "VerFileNameEdit")->setText(QStringLiteral("/abs/v.txt"));
        Click(W, "VerFileExploreButton");
        for (const char* Name : {"ProjectSrcFolderEdit", "ProjectOutFolderEdit", "VerFileNameEdit"})
            Find<QLineEdit>(W, Name)->clear();
        Click(W, "SrcFolderExploreButton");
        Click(W, "OutFolderExploreButton");
        Click(W, "VerFileExploreButton");
        Click(W, "CancelButton");
    });
    D.Edit.EditProject(P, QStringLiteral("/out"), false);
    using ShellOpen::TShellRequest;
    const QList<QPair<int, QString>> Expected{
        {int(TShellRequest::srOpenFolder), "/data/src/"},
        {int(TShellRequest::srOpenFolder), "/out/Site/1.2"},
        {int(TShellRequest::srShowFile), "/data/src/ver/version.txt"},
        {int(TShellRequest::srShowFile), "/abs/v.txt"},
    };
    EXPECT_EQ(Log.Requests, Expected);
}

TEST(EditProjectForm, VersionFileBrowseGivesAPathRelativeToTheSourceFolder)
{
    QTemporaryDir Dir;
    const QString File = MakeFile(Dir.filePath("Src/bin/tool.exe"));
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    P.SetSourceFolder(Dir.filePath("Src"));
    QString Shown;
    WhenModal([&](QWidget* W) {
        WhenModal(
            [&](QWidget* Open) {
                Open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(File);
                static_cast<QDialog*>(Open)->accept();
            },
            W);
        Click(W, "VerFileBrowseButton");
        Shown = Find<QLineEdit>(W, "VerFileNameEdit")->text();
        Click(W, "CancelButton");
    });
    D.Edit.EditProject(P, QString(), false);
    EXPECT_EQ(Shown, QStringLiteral("bin/tool.exe"));
}

// ---- "Extract Version" --------------------------------------------------------

struct ExtractCase {
    const char* Name;
    const char* File;       // file name in the source folder ("" for none)
    const char* Content;    // "PE" for a PE image with version 1.0.0.0
    bool ExeMode;
    const char* Expression; // regular expression or format
    const char* Message;    // "" when the version field changes; "@" stands for the path
    QMessageBox::Icon Icon;
    const char* Version;    // the version field afterwards
};

class EditProjectExtract : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(EditProjectExtract, ShowsTheVersionOrSaysWhy)
{
    const ExtractCase& C = GetParam();
    QTemporaryDir Dir;
    const QString Src = Dir.filePath("Src");
    QDir().mkpath(Src);
    if (QByteArray(C.Content) == "PE") {
        PeFixture::Options O;
        O.FileVersionMS = 0x00010000;
        O.FileVersionLS = 0x00000000;
        MakeFile(Src + "/tool.exe", PeFixture::Build(O));
    } else
        MakeFile(Src + "/version.txt", C.Content);
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    P.SetVersion(QStringLiteral("old"));
    P.SetSourceFolder(Src);
    P.SetVerFileName(QString::fromLatin1(C.File));
    P.SetVerExtractMode(C.ExeMode ? vemExeFile : vemRegExp);
    (C.ExeMode ? P.SetVerFormat(QString::fromLatin1(C.Expression)) : P.SetVerRegExp(QString::fromUtf8(C.Expression)));
    TBoxSeen Seen;
    QString Version;
    WhenModal([&](QWidget* W) {
        if (*C.Message)
            AnswerBox(Seen, QMessageBox::Ok, W);
        Click(W, "ExtractVersionButton");
        Version = Find<QLineEdit>(W, "VersionEdit")->text();
        Click(W, "CancelButton");
    });
    D.Edit.EditProject(P, QString(), false);
    EXPECT_EQ(Version, QString::fromLatin1(C.Version));
    EXPECT_EQ(Seen.Shown, *C.Message != 0);
    if (*C.Message) {
        QString Expected = QString::fromLatin1(C.Message);
        Expected.replace(u'@', Src + u'/' + QString::fromLatin1(C.File));
        EXPECT_TRUE(Seen.Shown);
        EXPECT_EQ(Seen.Title, QStringLiteral("Extract Version"));
        EXPECT_EQ(Seen.Text, Expected);
        EXPECT_EQ(Seen.Icon, C.Icon);
    }
    EXPECT_EQ(P.Version(), QStringLiteral("old")); // cancelled: the project keeps its version
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditProjectExtract,
    ::testing::Values(
        ExtractCase{"RegExpOnText", "version.txt", "Name\r\nVersion: 2.5.1\r\n", false, "(?<=Version: )[\\d.]+", "",
                    QMessageBox::NoIcon, "2.5.1"},
        ExtractCase{"FormatOnPE", "tool.exe", "PE", true, "%d?.%d?.%d?.%d", "", QMessageBox::NoIcon, "1"},
        ExtractCase{"NoFileName", "", "", false, "x", "Please, enter Version File name.", QMessageBox::Warning, "old"},
        ExtractCase{"NoExpression", "version.txt", "1", false, "", "Please, enter Version Regular Expression.",
                    QMessageBox::Warning, "old"},
        ExtractCase{"NoFormat", "tool.exe", "PE", true, "", "Please, enter Version Format.", QMessageBox::Warning,
                    "old"},
        ExtractCase{"MissingFile", "gone.txt", "", false, "x", "Version file \"@\" doesn't exist.",
                    QMessageBox::Critical, "old"},
        ExtractCase{"TextFileHasNoResource", "version.txt", "1.2.3", true, "%d.%d.%d.%d", "GetFileVersion failed.",
                    QMessageBox::Critical, "old"},
        ExtractCase{"NoMatch", "version.txt", "none here", false, "[0-9]+", "Version not found in file \"@\".",
                    QMessageBox::Critical, "old"},
        ExtractCase{"OnlyEmptyMatches", "version.txt", "abc", false, "x*", "Version not found in file \"@\".",
                    QMessageBox::Critical, "old"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(EditProjectForm, ExtractVersionReportsABadExpression)
{
    QTemporaryDir Dir;
    MakeFile(Dir.filePath("v.txt"), "1.2");
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    P.SetVerFileName(Dir.filePath("v.txt"));
    P.SetVerRegExp(QStringLiteral("(unclosed"));
    TBoxSeen Seen;
    WhenModal([&](QWidget* W) {
        AnswerBox(Seen, QMessageBox::Ok, W);
        Click(W, "ExtractVersionButton");
        Click(W, "CancelButton");
    });
    D.Edit.EditProject(P, QString(), false);
    EXPECT_TRUE(Seen.Shown);
    EXPECT_EQ(Seen.Icon, QMessageBox::Critical);
    EXPECT_FALSE(Seen.Text.isEmpty());
}

TEST(EditProjectForm, AnUnreadableStoredPasswordSurvivesOKWithAnEmptyField)
{
    QTemporaryDir KeysA, KeysB;
    StringList Settings;
    Platform::SetProtectionKeyFolder(KeysA.path());
    {
        TZIPProject Saved;
        Saved.SetProjectName(QStringLiteral("Locked"));
        Saved.SetZIPPassword(QStringLiteral("secret"));
        Saved.SaveToList(Settings, QStringLiteral("P."));
    }
    const QString Stored = Settings.GetValue(QStringLiteral("P.ZIPPassword"));
    // Another user's key cannot open it.
    Platform::SetProtectionKeyFolder(KeysB.path());
    TZIPProject P;
    ASSERT_TRUE(P.LoadFromList(Settings, QStringLiteral("P.")));
    ASSERT_TRUE(P.PasswordUnreadable());

    TDialogs D;
    WhenModal([](QWidget* W) { Click(W, "OKButton"); });
    EXPECT_TRUE(D.Edit.EditProject(P, QString(), false));
    EXPECT_TRUE(P.PasswordUnreadable());
    StringList Again;
    P.SaveToList(Again, QStringLiteral("P."));
    EXPECT_EQ(Again.GetValue(QStringLiteral("P.ZIPPassword")), Stored);

    WhenModal([](QWidget* W) {
        QTest::keyClicks(Find<QLineEdit>(W, "ProjectZIPPasswordEdit"), QStringLiteral("new"));
        Click(W, "OKButton");
    });
    EXPECT_TRUE(D.Edit.EditProject(P, QString(), false));
    EXPECT_FALSE(P.PasswordUnreadable());
    EXPECT_EQ(P.ZIPPassword(), QStringLiteral("new"));
}

TEST(EditProjectForm, ShownFiveTimesADroppedFileIsAddedOnce)
{
    QTemporaryDir Dir;
    const QString File = MakeFile(Dir.filePath("Src/a.txt"));
    TDialogs D;
    TZIPProject P;
    P.SetProjectName(QStringLiteral("P"));
    P.SetSourceFolder(Dir.filePath("Src"));
    for (int I = 0; I < 4; ++I) {
        WhenModal([](QWidget* W) { Click(W, "CancelButton"); });
        D.Edit.EditProject(P, QString(), false);
    }
    WhenModal([&](QWidget* W) {
        DropFiles(SrcList(W)->viewport(), {File});
        Click(W, "OKButton");
    });
    EXPECT_TRUE(D.Edit.EditProject(P, QString(), false));
    EXPECT_EQ(P.SourceFiles().ToStringList(), QStringList({"a.txt"}));
    EXPECT_EQ(P.SourceSubFolders().ToStringList(), QStringList({"No"}));
}
