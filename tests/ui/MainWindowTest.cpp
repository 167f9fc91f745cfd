// The main window's lists and actions driven through its real widgets, over
// settings and history files in a temporary folder.
#include "MainWindowSupport.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace MainTest;
using UiTest::WhenModal;

namespace {

TCheckListView* Projects(TWindows& W) {
    return Find<TCheckListView>(&W.Main, "ProjectsListView");
}
TCheckListView* History(TWindows& W) {
    return Find<TCheckListView>(&W.Main, "ZIPListView");
}

// Three ungrouped, unchecked projects named 1, 2 and 3 (or the given ones).
void WriteProjects(TEnv& E, const QList<TProjectLines>& P) {
    E.WriteIni(ProjectRecords(P));
}
QList<TProjectLines> Numbered() {
    return {{"1", ""}, {"2", ""}, {"3", ""}};
}

// Fills the editor's name (and password) and presses OK.
void AnswerEditor(const QString& Name, QString* Caption = nullptr, QString* ShownName = nullptr,
                  const QString& Password = QString()) {
    WhenModal([=](QWidget* W) {
        if (Caption)
            *Caption = W->windowTitle();
        auto* NameEdit = UiTest::Find<QLineEdit>(W, "ProjectNameEdit");
        if (ShownName)
            *ShownName = NameEdit->text();
        NameEdit->selectAll();
        QTest::keyClicks(NameEdit, Name);
        if (!Password.isEmpty())
            QTest::keyClicks(UiTest::Find<QLineEdit>(W, "ProjectZIPPasswordEdit"), Password);
        QTest::mouseClick(UiTest::Find<QPushButton>(W, "OKButton"), Qt::LeftButton);
    });
}

// Opens a drop-down list as the user does and chooses the entry Text.
void Choose(QComboBox* Box, const QString& Text) {
    QTest::mouseClick(Box, Qt::LeftButton);
    const int I = Box->findText(Text);
    ASSERT_GE(I, 0) << qPrintable(Text);
    QAbstractItemView* View = Box->view();
    ASSERT_TRUE(WaitFor([View] { return View->isVisible(); }));
    View->setCurrentIndex(View->model()->index(I, 0));
    QTest::keyClick(View, Qt::Key_Return);
    ASSERT_EQ(Box->currentText(), Text);
}

QStringList MenuTexts(QMenu* M) {
    QStringList R;
    for (QAction* A : M->actions())
        R << (A->isSeparator() ? QStringLiteral("-") : A->text());
    return R;
}

} // namespace

TEST(MainWindow, StartsWithItsCaptionPagesActionsAndMenus) {
    TEnv E;
    TWindows W;
    EXPECT_EQ(W.Main.windowTitle(), QStringLiteral("Quarvex 1.34"));
    EXPECT_EQ(Find<QLabel>(&W.Main, "TitleLabel")->text(), QStringLiteral("Quarvex 1.34"));
    EXPECT_TRUE(
        Find<QLabel>(&W.Main, "CopyrightLabel")
            ->text()
            .endsWith(QStringLiteral("20%1 The Quarvex Project")
                          .arg(QDate::currentDate().year() - 2000, 2, 10, QLatin1Char('0'))));
    EXPECT_TRUE(
        Find<QLabel>(&W.Main, "EditionLabel")->text().endsWith(QStringLiteral("-Bit Edition")));
    EXPECT_EQ(Find<QTabWidget>(&W.Main, "MainPageControl")->currentWidget()->objectName(),
              QStringLiteral("ProjectsTabSheet"));
    EXPECT_EQ(Find<QLabel>(&W.Main, "StatusLabel")->text(), QStringLiteral("Completed."));
    EXPECT_FALSE(Find<QPushButton>(&W.Main, "StopButton")->isEnabled());
    EXPECT_EQ(Find<QComboBox>(&W.Main, "HTimeComboBox")->count(), 24);
    EXPECT_EQ(Find<QComboBox>(&W.Main, "MTimeComboBox")->itemText(59), QStringLiteral("59"));
    EXPECT_EQ(Find<QLineEdit>(&W.Main, "MinutesEdit")->text(), QStringLiteral("10"));
    for (const char* Name :
         {"CopyProjectButton", "EditProjectButton", "DeleteProjectButton", "OpenSourceFolderButton",
          "OpenOutputFolderButton", "OpenZIPFileButton", "CopyZIPFileVersionButton"})
        EXPECT_FALSE(Find<QPushButton>(&W.Main, Name)->isEnabled()) << Name;
    EXPECT_EQ(MenuTexts(Find<QMenu>(&W.Main, "ProjectsPopupMenu")),
              QStringList({"Add...", "Copy...", "Edit...", "Delete", "-", "Explore Src. Folder",
                           "Explore Out. Folder", "-", "Select All", "Unselect All"}));
    EXPECT_EQ(MenuTexts(Find<QMenu>(&W.Main, "ZIPFilesPopupMenu")),
              QStringList({"Explore ZIP File", "Copy Version", "-", "Delete Checked Items",
                           "Delete All Items", "-", "Select All", "Unselect All"}));

    QTest::mouseClick(Find<QWidget>(&W.Main, "LinkLabel"), Qt::LeftButton);
    ASSERT_EQ(E.Shell.size(), 1);
    EXPECT_EQ(E.Shell[0].first, int(ShellOpen::TShellRequest::srOpenWebPage));
}

TEST(MainWindow, AddShowsThePasswordMaskedAndRefusesOnlyAnExactDuplicate) {
    TEnv E;
    WriteProjects(E, {{"Alpha", ""}});
    TWindows W;
    ASSERT_TRUE(W.Show());
    TCheckListView* L = Projects(W);
    {
        TBoxWatch Dup;
        AnswerEditor(QStringLiteral("Alpha"));
        Click(&W.Main, "AddProjectButton");
        EXPECT_EQ(Dup.Count, 1);
        EXPECT_EQ(Dup.Title, QStringLiteral("Quarvex 1.34"));
        EXPECT_EQ(Dup.Text, QStringLiteral("Project \"Alpha\" already exists."));
        EXPECT_EQ(Captions(L), QStringList({"Alpha"}));
    }
    {
        TBoxWatch None;
        AnswerEditor(QStringLiteral("alpha"), nullptr, nullptr, QStringLiteral("abc"));
        Click(&W.Main, "AddProjectButton");
        EXPECT_EQ(None.Count, 0);
    }
    ASSERT_EQ(Captions(L), QStringList({"Alpha", "alpha"}));
    EXPECT_EQ(Cell(L, 1, TProjectsModel::pcPassword), QStringLiteral("***"));
    EXPECT_EQ(Cell(L, 0, TProjectsModel::pcPassword), QString());
    EXPECT_EQ(Cell(L, 1, TProjectsModel::pcOverwrite), QStringLiteral("Yes"));
}

TEST(MainWindow, EditKeepsItsOwnNameAndRefusesAnothersLeavingTheProject) {
    TEnv E;
    WriteProjects(E, {{"A", "G"}, {"B", "G"}});
    TWindows W;
    ASSERT_TRUE(W.Show());
    TCheckListView* L = Projects(W);
    {
        // A double click on a row edits it; keeping the name is accepted.
        TBoxWatch Kept;
        QString Caption;
        AnswerEditor(QStringLiteral("A"), &Caption);
        const QPoint Row0 = L->visualRect(L->model()->index(0, 1)).center();
        QTest::mouseClick(L->viewport(), Qt::LeftButton, Qt::NoModifier, Row0);
        QTest::mouseDClick(L->viewport(), Qt::LeftButton, Qt::NoModifier, Row0);
        EXPECT_EQ(Caption, QStringLiteral("Edit Project"));
        EXPECT_EQ(Kept.Count, 0);
        EXPECT_EQ(Captions(L), QStringList({"A", "B"}));
    }
    {
        TBoxWatch Dup;
        AnswerEditor(QStringLiteral("B"));
        Click(&W.Main, "EditProjectButton");
        EXPECT_EQ(Dup.Count, 1);
        EXPECT_EQ(Dup.Text, QStringLiteral("Project \"B\" already exists."));
    }
    EXPECT_EQ(Captions(L), QStringList({"A", "B"}));
    EXPECT_EQ(W.Main.Projects().GetProject(0)->ProjectName(), QStringLiteral("A"));
}

TEST(MainWindow, CopyOpensAnUnnamedNewProjectThatKeepsTheCheck) {
    TEnv E;
    WriteProjects(E, {{"A", "G", true}, {"B", "G", false}});
    TWindows W;
    ASSERT_TRUE(W.Show());
    TCheckListView* L = Projects(W);
    SelectRow(L, 0);

    QString Caption, ShownName = QStringLiteral("?");
    AnswerEditor(QStringLiteral("A2"), &Caption, &ShownName);
    Click(&W.Main, "CopyProjectButton");
    EXPECT_EQ(Caption, QStringLiteral("Add New Project"));
    EXPECT_EQ(ShownName, QString());
    ASSERT_EQ(Captions(L), QStringList({"A", "B", "A2"}));
    EXPECT_TRUE(W.Main.Projects().GetProject(2)->Checked());
    EXPECT_EQ(Cell(L, 2, TProjectsModel::pcGroup), QStringLiteral("G"));
    EXPECT_EQ(Find<QLabel>(&W.Main, "ProjectsSelectedLabel")->text(), QStringLiteral("2 checked."));
}

TEST(MainWindow, DeleteAsksAndRemovesOnYes) {
    TEnv E;
    WriteProjects(E, Numbered());
    TWindows W;
    ASSERT_TRUE(W.Show());
    SelectRow(Projects(W), 1);
    {
        TBoxWatch No(QMessageBox::No);
        Click(&W.Main, "DeleteProjectButton");
        EXPECT_EQ(No.Title, QStringLiteral("Delete Project"));
        EXPECT_EQ(No.Text, QStringLiteral("Delete \"2\".\"\r\n\r\nAre you sure?"));
        EXPECT_EQ(Captions(Projects(W)), QStringList({"1", "2", "3"}));
    }
    TBoxWatch Yes(QMessageBox::Yes);
    Click(&W.Main, "DeleteProjectButton");
    EXPECT_EQ(Yes.Count, 1);
    EXPECT_EQ(Captions(Projects(W)), QStringList({"1", "3"}));
}

TEST(MainWindow, GroupFilterHidesAndUnchecksAndTheLabelCountsShownProjects) {
    TEnv E;
    WriteProjects(
        E, {{"A", "Web", true}, {"B", "Tools", true}, {"C", "web", true}, {"D", "Web", false}});
    TWindows W;
    ASSERT_TRUE(W.Show());
    auto* Box = Find<QComboBox>(&W.Main, "GroupComboBox");
    auto* Label = Find<QLabel>(&W.Main, "ProjectsSelectedLabel");
    EXPECT_EQ(Label->text(), QStringLiteral("3 checked."));

    Choose(Box, QStringLiteral("Web"));
    // Groups are listed sorted and once regardless of case; the filter
    // itself compares exactly.
    QStringList Items;
    for (int I = 0; I < Box->count(); ++I)
        Items << Box->itemText(I);
    EXPECT_EQ(Items.size(), 3);
    EXPECT_EQ(Items[0], QStringLiteral("<All projects>"));
    EXPECT_EQ(Captions(Projects(W)), QStringList({"A", "D"}));
    EXPECT_EQ(Label->text(), QStringLiteral("1 checked."));
    EXPECT_FALSE(W.Main.Projects().FindProject(QStringLiteral("B"))->Checked());
    EXPECT_FALSE(W.Main.Projects().FindProject(QStringLiteral("C"))->Checked());

    // "Check All" checks the shown projects only.
    QTest::mouseClick(Find<QWidget>(&W.Main, "CheckAllProjectsLabel"), Qt::LeftButton);
    EXPECT_EQ(Label->text(), QStringLiteral("2 checked."));
    Choose(Box, QStringLiteral("<All projects>"));
    // Projects shown again join the end of the shown list.
    EXPECT_EQ(Captions(Projects(W)), QStringList({"A", "D", "B", "C"}));
    EXPECT_EQ(Label->text(), QStringLiteral("2 checked."));
}

struct TPressCase {
    const char* Name;
    bool HistoryList;
    Qt::MouseButton Button;
    QStyle::SubElement Part;
    bool Toggles;
};

class CheckPress : public ::testing::TestWithParam<TPressCase> {};

TEST_P(CheckPress, OnlyThePressOnTheCheckImageToggles) {
    const TPressCase& C = GetParam();
    TEnv E;
    WriteProjects(E, Numbered());
    {
        HistoryList H;
        for (const char* Name : {"1", "2"}) {
            auto F = std::make_unique<HistoryEntry>();
            F->SetProjectName(QString::fromLatin1(Name));
            F->SetFileName(QString::fromLatin1(Name) + QStringLiteral(".zip"));
            F->SetFileDate(Platform::FormatShortDate(QDate::currentDate()));
            H.AddFile(std::move(F));
        }
        H.SaveToFile(E.HistoryPath(), QStringLiteral("ZIPList"));
    }
    TWindows W;
    ASSERT_TRUE(W.Show());
    auto* Tabs = Find<QTabWidget>(&W.Main, "MainPageControl");
    Tabs->setCurrentIndex(C.HistoryList ? 1 : 0);
    TCheckListView* L = C.HistoryList ? History(W) : Projects(W);
    auto* Label =
        Find<QLabel>(&W.Main, C.HistoryList ? "ZIPSelectedLabel" : "ProjectsSelectedLabel");
    ASSERT_TRUE(WaitFor([L] { return L->isVisible(); }));

    const QPoint At = CellPart(L, 1, C.Part).center();
    QTest::mousePress(L->viewport(), C.Button, Qt::NoModifier, At);
    QTest::mouseRelease(L->viewport(), C.Button, Qt::NoModifier, At);
    const bool Checked = C.HistoryList ? W.Main.ZIPList().GetVisibleFile(1)->Checked()
                                       : W.Main.Projects().GetVisibleProject(1)->Checked();
    EXPECT_EQ(Checked, C.Toggles);
    EXPECT_EQ(Label->text(),
              C.Toggles ? QStringLiteral("1 checked.") : QStringLiteral("0 checked."));
    EXPECT_EQ(L->model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().toImage(),
              CheckImage(C.Toggles).toImage());
    // No key toggles a check.
    QTest::keyClick(L, Qt::Key_Space);
    EXPECT_EQ(C.HistoryList ? W.Main.ZIPList().GetVisibleFile(1)->Checked()
                            : W.Main.Projects().GetVisibleProject(1)->Checked(),
              C.Toggles);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckPress,
    ::testing::Values(TPressCase{"ProjectsLeftOnImage", false, Qt::LeftButton,
                                 QStyle::SE_ItemViewItemDecoration, true},
                      TPressCase{"ProjectsRightOnImage", false, Qt::RightButton,
                                 QStyle::SE_ItemViewItemDecoration, true},
                      TPressCase{"ProjectsLeftOnCaption", false, Qt::LeftButton,
                                 QStyle::SE_ItemViewItemText, false},
                      TPressCase{"HistoryLeftOnImage", true, Qt::LeftButton,
                                 QStyle::SE_ItemViewItemDecoration, true},
                      TPressCase{"HistoryRightOnImage", true, Qt::RightButton,
                                 QStyle::SE_ItemViewItemDecoration, true},
                      TPressCase{"HistoryRightOnCaption", true, Qt::RightButton,
                                 QStyle::SE_ItemViewItemText, false}),
    [](const auto& I) { return std::string(I.param.Name); });

struct TDragCase {
    const char* Name;
    int From;
    int Onto;
    QStringList Order;
};

class DragProject : public ::testing::TestWithParam<TDragCase> {};

TEST_P(DragProject, DropMovesTheDraggedProjectToTheTargetsPlace) {
    const TDragCase& C = GetParam();
    TEnv E;
    WriteProjects(E, Numbered());
    TWindows W;
    ASSERT_TRUE(W.Show());
    TCheckListView* L = Projects(W);
    ASSERT_TRUE(WaitFor([L] { return L->isVisible(); }));
    SelectRow(L, C.From);
    // What a drag started from the list carries: the model's data for the
    // selected row, as QAbstractItemView::startDrag asks for it.
    std::unique_ptr<QMimeData> Data(L->model()->mimeData(L->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(qobject_cast<TDragZIPProject*>(Data.get()));
    const QPoint At = L->visualRect(L->model()->index(C.Onto, 1)).center();
    QDragEnterEvent Enter(At, Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(L->viewport(), &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(At), Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(L->viewport(), &Drop);
    EXPECT_EQ(Captions(L), C.Order);
}

INSTANTIATE_TEST_SUITE_P(Table, DragProject,
                         ::testing::Values(TDragCase{"FirstOntoThird", 0, 2, {"2", "3", "1"}},
                                           TDragCase{"ThirdOntoFirst", 2, 0, {"3", "1", "2"}},
                                           TDragCase{"OntoItself", 1, 1, {"1", "2", "3"}}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(MainWindow, FilesDraggedFromTheDesktopAreRefused) {
    TEnv E;
    WriteProjects(E, Numbered());
    TWindows W;
    ASSERT_TRUE(W.Show());
    TCheckListView* L = Projects(W);
    ASSERT_TRUE(WaitFor([L] { return L->isVisible(); }));
    EXPECT_FALSE(UiTest::DropFiles(L->viewport(), {E.IniPath()}));
    EXPECT_FALSE(UiTest::DropFiles(Find<QWidget>(&W.Main, "OutDirEdit"), {E.IniPath()}));
    EXPECT_EQ(Captions(L), QStringList({"1", "2", "3"}));
}

TEST(MainWindow, HistoryPruningUnderTodayIsWrittenAtOnce) {
    TEnv E;
    WriteProjects(E, Numbered());
    const QDate Today = QDate::currentDate();
    {
        HistoryList H;
        const QList<QPair<QString, QDate>> Entries = {{"today-1", Today},
                                                      {"old", Today.addYears(-3)},
                                                      {"today-2", Today},
                                                      {"older", Today.addYears(-4)}};
        for (const auto& [Name, Day] : Entries) {
            auto F = std::make_unique<HistoryEntry>();
            F->SetProjectName(Name);
            F->SetFileName(Name + QStringLiteral(".zip"));
            F->SetFileDate(Platform::FormatShortDate(Day));
            H.AddFile(std::move(F));
        }
        H.SaveToFile(E.HistoryPath(), QStringLiteral("ZIPList"));
    }
    TWindows W;
    ASSERT_TRUE(W.Show());
    Find<QTabWidget>(&W.Main, "MainPageControl")->setCurrentIndex(1);
    TCheckListView* L = History(W);
    ASSERT_TRUE(WaitFor([L] { return L->isVisible(); }));
    Choose(Find<QComboBox>(&W.Main, "PeriodComboBox"), QStringLiteral("Today"));
    EXPECT_EQ(L->model()->rowCount(), 2);

    // Checked and shown only.
    QTest::mouseClick(L->viewport(), Qt::LeftButton, Qt::NoModifier,
                      CellPart(L, 0, QStyle::SE_ItemViewItemDecoration).center());
    Click(&W.Main, "DeleteZIPFilesButton");
    HistoryList Written;
    Written.LoadFromFile(E.HistoryPath(), QStringLiteral("ZIPList"));
    ASSERT_EQ(Written.Count(), 3);
    EXPECT_EQ(Written.GetZIPFile(0)->ProjectName(), QStringLiteral("old"));

    Click(&W.Main, "DeleteAllZIPFilesButton");
    EXPECT_EQ(L->model()->rowCount(), 0);
    HistoryList Emptied;
    Emptied.LoadFromFile(E.HistoryPath(), QStringLiteral("ZIPList"));
    EXPECT_EQ(Emptied.Count(), 0);
    EXPECT_EQ(Emptied.DateFilter(), dfToday);
}

struct TExploreCase {
    const char* Name;
    const char* Folder;
    const char* File;
    const char* Shown; // empty: nothing is asked for
};

class ExploreZIPFile : public ::testing::TestWithParam<TExploreCase> {};

TEST_P(ExploreZIPFile, JoinsFolderAndFileWithOneSeparator) {
    const TExploreCase& C = GetParam();
    TEnv E;
    WriteProjects(E, Numbered());
    {
        HistoryList H;
        auto F = std::make_unique<HistoryEntry>();
        F->SetProjectName(QStringLiteral("P"));
        F->SetVersion(QStringLiteral("2.5.1"));
        F->SetZIPFolder(QString::fromUtf8(C.Folder));
        F->SetFileName(QString::fromUtf8(C.File));
        F->SetFileDate(Platform::FormatShortDate(QDate::currentDate()));
        H.AddFile(std::move(F));
        H.SaveToFile(E.HistoryPath(), QStringLiteral("ZIPList"));
    }
    TWindows W;
    ASSERT_TRUE(W.Show());
    Find<QTabWidget>(&W.Main, "MainPageControl")->setCurrentIndex(1);
    TCheckListView* L = History(W);
    ASSERT_TRUE(WaitFor([L] { return L->isVisible(); }));
    // A double click on the row explores it, as the button does.
    const QPoint Row = L->visualRect(L->model()->index(0, 2)).center();
    QTest::mouseClick(L->viewport(), Qt::LeftButton, Qt::NoModifier, Row);
    QTest::mouseDClick(L->viewport(), Qt::LeftButton, Qt::NoModifier, Row);
    Click(&W.Main, "OpenZIPFileButton");
    if (*C.Shown) {
        ASSERT_EQ(E.Shell.size(), 2);
        for (const auto& R : E.Shell) {
            EXPECT_EQ(R.first, int(ShellOpen::TShellRequest::srShowFile));
            EXPECT_EQ(R.second, QString::fromUtf8(C.Shown));
        }
    } else {
        EXPECT_TRUE(E.Shell.isEmpty());
    }
    Click(&W.Main, "CopyZIPFileVersionButton");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2.5.1"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExploreZIPFile,
    ::testing::Values(TExploreCase{"FolderWithoutSeparator", "/srv/out", "a.zip", "/srv/out/a.zip"},
                      TExploreCase{"FolderEndingInSlash", "/srv/out/", "a.zip", "/srv/out/a.zip"},
                      TExploreCase{"FolderEndingInBackslash", "C:\\out\\", "a.zip",
                                   "C:\\out\\a.zip"},
                      TExploreCase{"NoFolder", "", "a.zip", "a.zip"},
                      TExploreCase{"NothingAtAll", "", "", ""}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(MainWindow, ExploreFoldersAndBrowseUseTheOutputFolderAsTyped) {
    TEnv E;
    E.WriteIni(
        ProjectRecords({{"P", "", false, true, "/srv/src"}}) +
        QStringList{QStringLiteral("ZIPProjects[1].OutputFolder={OutDir}/{ProjectName}-{Ver}")});
    TWindows W;
    ASSERT_TRUE(W.Show());
    auto* OutDir = Find<QLineEdit>(&W.Main, "OutDirEdit");
    Click(&W.Main, "OutDirExploreButton");
    EXPECT_TRUE(E.Shell.isEmpty()); // empty folder: nothing happens
    QTest::keyClicks(OutDir, QStringLiteral("/srv/archives"));
    Click(&W.Main, "OutDirExploreButton");
    SelectRow(Projects(W), 0);
    Click(&W.Main, "OpenSourceFolderButton");
    Click(&W.Main, "OpenOutputFolderButton");
    using R = ShellOpen::TShellRequest;
    EXPECT_EQ(E.Shell,
              (QList<QPair<int, QString>>{{int(R::srOpenFolder), "/srv/archives"},
                                          {int(R::srOpenFolder), "/srv/src"},
                                          {int(R::srOpenFolder), "/srv/archives/P-1.0.0"}}));

    WhenModal([&](QWidget* Browser) {
        auto* Dialog = qobject_cast<QFileDialog*>(Browser);
        ASSERT_TRUE(Dialog);
        Dialog->setDirectory(E.Settings);
        Dialog->selectFile(E.Settings);
        static_cast<QDialog*>(Dialog)->accept();
    });
    Click(&W.Main, "OutDirBrowseButton");
    EXPECT_EQ(QDir(OutDir->text()), QDir(E.Settings));
}
