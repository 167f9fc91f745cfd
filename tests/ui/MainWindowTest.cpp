// The main window's lists and actions driven through its real widgets, over
// settings and history files in a temporary folder.
#include "MainWindowSupport.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qxtest::window;
using qxtest::ui::whenModal;

namespace {

// The lookup helper records a test failure and returns null when no widget has this name. The
// result is used straight away, so the object name must match the window's own.
CheckListView* projects(Windows& w) {
    return find<CheckListView>(&w.main, "ProjectsListView");
}
CheckListView* history(Windows& w) {
    return find<CheckListView>(&w.main, "ZIPListView");
}

// Turns to the history page (or the projects page) and waits until its list
// is on the screen; null when it does not come.
CheckListView* shownList(Windows& w, bool historyPage) {
    // Page 0 holds the projects and page 1 the history. A list on the page that is not current is
    // not visible, so its rows could not be clicked.
    find<QTabWidget>(&w.main, "MainPageControl")->setCurrentIndex(historyPage ? 1 : 0);
    CheckListView* l = historyPage ? history(w) : projects(w);
    // The wait is bounded at 60 seconds. Callers check the result with ASSERT_TRUE before they
    // click, so a page that never appears ends the test instead of leading to a null pointer.
    return waitFor([l] { return l->isVisible(); }) ? l : nullptr;
}

// Three ungrouped, unchecked projects named 1, 2 and 3 (or the given ones).
void writeProjects(Env& e, const QList<ProjectLines>& p) {
    // Has to run before Windows is constructed, because the main window already has its settings
    // in its fields when the constructor returns.
    e.writeIni(projectRecords(p));
}
QList<ProjectLines> numbered() {
    // The pairs are name and group. The other fields keep the defaults of ProjectLines: unchecked,
    // visible, no source folder, pattern * and version 1.0.0.
    return {{"1", ""}, {"2", ""}, {"3", ""}};
}

// Opens a drop-down list as the user does and chooses the entry Text.
void choose(QComboBox* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    // findText compares the whole text and its case by default, so "Web" does not find an entry
    // spelled "web".
    const int i = box->findText(text);
    // An ASSERT leaves only this function, not the test that called it. After a failure here the
    // test goes on with the old choice.
    ASSERT_GE(i, 0) << qPrintable(text);
    QAbstractItemView* view = box->view();
    // The popup may open with a delay. A key sent before its view is visible could miss it.
    ASSERT_TRUE(waitFor([view] { return view->isVisible(); }));
    // Setting the current index only highlights the entry. The Return key below commits it and
    // closes the popup, as it would for a user.
    view->setCurrentIndex(view->model()->index(i, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(box->currentText(), text);
}

// The captions as shown, without their access keys.
QStringList menuTexts(QMenu* m) {
    QStringList r;
    // Separators become "-", so one list comparison checks captions, order and grouping together.
    // The text is copied before the ampersand is removed, which leaves the action itself
    // unchanged.
    for (QAction* a : m->actions())
        r << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(u'&'));
    return r;
}

// The items of Menu that have no access key, or one that another item has.
QStringList withoutOwnAccessKey(QMenu* menu) {
    QStringList bad;
    QSet<QChar> seen;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // The letter after the ampersand is the access key: "Hi&story" gives s. It is lowered, so
        // that "&File" and "&filter" would count as a clash. No ampersand, or one at the very end,
        // gives a null QChar.
        const qsizetype amp = a->text().indexOf(u'&');
        const QChar key =
            amp >= 0 && amp + 1 < a->text().size() ? a->text()[amp + 1].toLower() : QChar();
        // The later of two items that share a key is the one reported. The null test comes first,
        // so an item without a key is listed whether or not a null is already in the set.
        if (key.isNull() || seen.contains(key))
            bad << a->text();
        seen.insert(key);
    }
    return bad;
}

} // namespace

// No settings file is written here, so the window comes up with no projects and no history. The
// test reads its widgets without showing it.
TEST(MainWindow, StartsWithItsCaptionPagesActionsAndMenus) {
    Env e;
    // Windows is built from Env's command line and keys, so Env is declared first in each test.
    // Locals are destroyed in reverse order, which closes the windows before the temporary folder
    // goes and the shell handler is put back.
    Windows w(e);
    EXPECT_EQ(w.main.windowTitle(), QStringLiteral("Quarvex 1.34"));
    EXPECT_EQ(find<QLabel>(&w.main, "TitleLabel")->text(), QStringLiteral("Quarvex 1.34"));
    // Only the end of the text is compared. The year is written as 20 plus two padded digits: 2031
    // gives 31 and so "2031", and 2005 would give 05.
    EXPECT_TRUE(
        find<QLabel>(&w.main, "CopyrightLabel")
            ->text()
            .endsWith(QStringLiteral("20%1 The Quarvex Project")
                          .arg(QDate::currentDate().year() - 2000, 2, 10, QLatin1Char('0'))));
    // Only the ending is checked, so the test holds whatever number of bits stands before it.
    EXPECT_TRUE(
        find<QLabel>(&w.main, "EditionLabel")->text().endsWith(QStringLiteral("-Bit Edition")));
    EXPECT_EQ(find<QTabWidget>(&w.main, "MainPageControl")->currentWidget()->objectName(),
              QStringLiteral("ProjectsTabSheet"));
    EXPECT_EQ(find<QLabel>(&w.main, "StatusLabel")->text(), QStringLiteral("Completed."));
    EXPECT_FALSE(find<QPushButton>(&w.main, "StopButton")->isEnabled());
    EXPECT_EQ(find<QSpinBox>(&w.main, "HourSpinBox")->maximum(), 23);
    EXPECT_EQ(find<QSpinBox>(&w.main, "MinuteSpinBox")->maximum(), 59);
    EXPECT_EQ(find<QSpinBox>(&w.main, "MinutesSpinBox")->value(), 10);
    // All of these need a selected row or a deletion to undo, and an empty window has neither. The
    // name is added to the message because the loop shares one expectation.
    for (const char* name :
         {"CopyProjectButton", "EditProjectButton", "DeleteProjectButton", "OpenSourceFolderButton",
          "OpenOutputFolderButton", "OpenZIPFileButton", "CopyZIPFileVersionButton",
          "OpenArchiveButton", "TestArchiveButton", "UndoDeleteButton"})
        EXPECT_FALSE(find<QPushButton>(&w.main, name)->isEnabled()) << name;
    // Access keys are stripped before the comparison, so a changed key does not fail this test,
    // while a moved item or separator does.
    EXPECT_EQ(menuTexts(find<QMenu>(&w.main, "ProjectsPopupMenu")),
              QStringList({"Add...", "Copy...", "Edit...", "Delete", "-", "Explore Src. Folder",
                           "Explore Out. Folder", "-", "Select All", "Unselect All", "-",
                           "Undo Delete Project"}));
    EXPECT_EQ(menuTexts(find<QMenu>(&w.main, "ZIPFilesPopupMenu")),
              QStringList({"Open ZIP File", "Explore ZIP File", "Test ZIP File", "Copy Version",
                           "-", "Delete", "Delete Checked Items", "Delete All Items", "Undo Delete",
                           "-", "Select All", "Unselect All"}));

    // The link is drawn in the theme's link colour, also after the theme
    // changes to a dark one.
    QWidget* link = find<QWidget>(&w.main, "LinkLabel");
    QPalette dark = w.main.palette();
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    // A palette set on the main window passes down to its children. The link must take up the new
    // colour at that moment, not just when it is created.
    w.main.setPalette(dark);
    // The colour is looked up through the role the label really draws its text with. Checking the
    // Link role alone would pass even if the label painted with another one.
    EXPECT_EQ(link->palette().color(link->foregroundRole()), QColor(0x8a, 0xb4, 0xf8));

    // Env has replaced the shell handler, so the click adds a pair of request and target to
    // e.shell and no browser starts.
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(e.shell.size(), 1);
    EXPECT_EQ(e.shell[0].first, int(ShellOpen::ShellRequest::OpenWebPage));
}

// "Alpha" is added to a list that has it and is refused, then "alpha" is added and accepted, which
// shows that names are compared with their case.
TEST(MainWindow, AddShowsThePasswordMaskedAndRefusesOnlyAnExactDuplicate) {
    Env e;
    writeProjects(e, {{"Alpha", ""}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = projects(w);
    {
        BoxWatch dup;
        // The answer is prepared before the click, because the click returns only after the modal
        // editor has closed. In the other order the test would wait at an open dialog.
        answerEditor(QStringLiteral("Alpha"));
        click(&w.main, "AddProjectButton");
        EXPECT_EQ(dup.count, 1);
        // The editor says so before it closes, under its own caption.
        EXPECT_EQ(dup.title, QStringLiteral("Add New Project"));
        EXPECT_EQ(dup.text, QStringLiteral("Project \"Alpha\" already exists."));
        // After the refusal the editor stays open, and answerEditor then presses Cancel. The list
        // must not have gained a row from either step.
        EXPECT_EQ(captions(l), QStringList({"Alpha"}));
    }
    {
        BoxWatch none;
        answerEditor(QStringLiteral("alpha"), nullptr, nullptr, QStringLiteral("abc"));
        click(&w.main, "AddProjectButton");
        // A wrong duplicate message would be closed by the watcher and counted here, rather than
        // left open to block the test.
        EXPECT_EQ(none.count, 0);
    }
    ASSERT_EQ(captions(l), QStringList({"Alpha", "alpha"}));
    // The password typed was "abc", and the cell must not show it. The project without a password
    // has an empty cell, so the stars also tell which projects have one.
    EXPECT_EQ(cell(l, 1, ProjectsModel::PasswordColumn), QStringLiteral("***"));
    EXPECT_EQ(cell(l, 0, ProjectsModel::PasswordColumn), QString());
    // Nothing in the answer touches the overwrite setting, so "Yes" is what a new project starts
    // with.
    EXPECT_EQ(cell(l, 1, ProjectsModel::OverwriteColumn), QStringLiteral("Yes"));
}

// The first edit keeps the name "A", which must not count as a duplicate of itself. The second
// tries to take "B" from the other project.
TEST(MainWindow, EditKeepsItsOwnNameAndRefusesAnothersLeavingTheProject) {
    Env e;
    writeProjects(e, {{"A", "G"}, {"B", "G"}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = projects(w);
    {
        // A double click on a row edits it; keeping the name is accepted.
        BoxWatch kept;
        // Filled by the handler that answerEditor prepares, while the editor is open. It would
        // stay empty if the double click opened nothing.
        QString caption;
        answerEditor(QStringLiteral("A"), &caption);
        // The point lies in column 1, because the check box is in column 0 and a click there could
        // change the mark.
        const QPoint row0 = l->visualRect(l->model()->index(0, 1)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, row0);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, row0);
        EXPECT_EQ(caption, QStringLiteral("Edit Project"));
        EXPECT_EQ(kept.count, 0);
        EXPECT_EQ(captions(l), QStringList({"A", "B"}));
    }
    {
        // Each watcher has a block of its own. Its timer ends with the block and the next count
        // starts at zero, so two watchers never answer the same box.
        BoxWatch dup;
        answerEditor(QStringLiteral("B"));
        // No row is selected again here: the double click above left the first one selected, so
        // the button edits project A.
        click(&w.main, "EditProjectButton");
        EXPECT_EQ(dup.count, 1);
        EXPECT_EQ(dup.text, QStringLiteral("Project \"B\" already exists."));
    }
    EXPECT_EQ(captions(l), QStringList({"A", "B"}));
    // Reads the stored project as well as the list's text, since the view could show the old name
    // while the data had already changed.
    EXPECT_EQ(w.main.projects().getProject(0)->projectName(), QStringLiteral("A"));
}

// Copies the checked project A under the name A2, then looks at what the new project took over and
// where it was put.
TEST(MainWindow, CopyOpensAnUnnamedNewProjectThatKeepsTheCheck) {
    Env e;
    writeProjects(e, {{"A", "G", true}, {"B", "G", false}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = projects(w);
    selectRow(l, 0);

    // Starts as "?" so that the empty name expected below proves the handler ran and read an empty
    // field.
    QString caption, shownName = QStringLiteral("?");
    answerEditor(QStringLiteral("A2"), &caption, &shownName);
    click(&w.main, "CopyProjectButton");
    EXPECT_EQ(caption, QStringLiteral("Add New Project"));
    EXPECT_EQ(shownName, QString());
    // The copy goes to the end of the list, not next to the project it was made from.
    ASSERT_EQ(captions(l), QStringList({"A", "B", "A2"}));
    EXPECT_TRUE(w.main.projects().getProject(2)->checked());
    EXPECT_EQ(cell(l, 2, ProjectsModel::GroupColumn), QStringLiteral("G"));
    // A and its copy A2 are checked and B is not, so the label has to count the new project too.
    EXPECT_EQ(find<QLabel>(&w.main, "ProjectsSelectedLabel")->text(), QStringLiteral("2 checked."));
}

// The same button is pressed twice, answered with No and then with Yes, so the first half shows
// that the question really decides.
TEST(MainWindow, DeleteAsksAndRemovesOnYes) {
    Env e;
    writeProjects(e, numbered());
    Windows w(e);
    ASSERT_TRUE(w.show());
    selectRow(projects(w), 1);
    {
        BoxWatch no(QMessageBox::No);
        click(&w.main, "DeleteProjectButton");
        EXPECT_EQ(no.title, QStringLiteral("Delete Project"));
        EXPECT_EQ(no.text, QStringLiteral("Delete \"2\".\"\r\n\r\nAre you sure?"));
        EXPECT_EQ(captions(projects(w)), QStringList({"1", "2", "3"}));
    }
    BoxWatch yes(QMessageBox::Yes);
    // The refusal must leave the selection where it was. Row 1 is not clicked again, and this
    // press still has to delete project 2.
    click(&w.main, "DeleteProjectButton");
    EXPECT_EQ(yes.count, 1);
    EXPECT_EQ(captions(projects(w)), QStringList({"1", "3"}));
}

TEST(MainWindow, GroupFilterHidesAndUnchecksAndTheLabelCountsShownProjects) {
    Env e;
    // A, B and C are checked and D is not. C's group differs from A's and D's only in case, which
    // separates how groups are listed from how they filter.
    writeProjects(
        e, {{"A", "Web", true}, {"B", "Tools", true}, {"C", "web", true}, {"D", "Web", false}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    auto* box = find<QComboBox>(&w.main, "GroupComboBox");
    auto* label = find<QLabel>(&w.main, "ProjectsSelectedLabel");
    // Taken before the filter as the starting point: A, B and C.
    EXPECT_EQ(label->text(), QStringLiteral("3 checked."));

    choose(box, QStringLiteral("Web"));
    // Groups are listed sorted and once regardless of case; the filter
    // itself compares exactly.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // The four projects give three entries: all projects, Tools, and one for Web and web together.
    // choose has already shown that this one is spelled "Web".
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], QStringLiteral("<All projects>"));
    EXPECT_EQ(captions(projects(w)), QStringList({"A", "D"}));
    // Of the shown projects, A is checked and D is not. B and C were checked but are hidden, and
    // the next two lines show that their marks are really gone rather than just left out of the
    // count.
    EXPECT_EQ(label->text(), QStringLiteral("1 checked."));
    EXPECT_FALSE(w.main.projects().findProject(QStringLiteral("B"))->checked());
    EXPECT_FALSE(w.main.projects().findProject(QStringLiteral("C"))->checked());

    // "Check All" checks the shown projects only.
    QTest::mouseClick(find<QWidget>(&w.main, "CheckAllProjectsButton"), Qt::LeftButton);
    // A and D are now both checked. Had the button reached the hidden B and C as well, the count
    // after the filter is lifted would be 4 instead of 2.
    EXPECT_EQ(label->text(), QStringLiteral("2 checked."));
    choose(box, QStringLiteral("<All projects>"));
    // Projects shown again take their places in the list's order.
    EXPECT_EQ(captions(projects(w)), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(label->text(), QStringLiteral("2 checked."));
}

// One click on the second row of a list: which list, which part of the cell is hit, and whether
// the mark must change. The name becomes the last part of the test's name.
struct PressCase {
    const char* name;
    bool historyList;
    QStyle::SubElement part;
    bool toggles;
};

// Adds nothing to the fixture. The class exists so that the parameterised test has a suite name of
// its own.
class CheckPress : public ::testing::TestWithParam<PressCase> {};

// The mark lives in the model (Qt::CheckStateRole): a click on the box and
// Space on the current row change it, a click on the caption does not.
TEST_P(CheckPress, TheBoxAndSpaceToggleTheMarkThroughTheModel) {
    const PressCase& c = GetParam();
    Env e;
    writeProjects(e, numbered());
    // Both files are written for each case, so either list has a second row to click.
    e.writeHistory({historyEntry(QStringLiteral("1")), historyEntry(QStringLiteral("2"))});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, c.historyList);
    ASSERT_TRUE(l);
    auto* label =
        find<QLabel>(&w.main, c.historyList ? "ZIPSelectedLabel" : "ProjectsSelectedLabel");
    // Asks the stored project or history entry, not the view, so a mark that was only drawn would
    // be noticed. Index 1 counts visible items and so matches row 1.
    auto checked = [&] {
        return c.historyList ? w.main.zipList().getVisibleFile(1)->checked()
                             : w.main.projects().getVisibleProject(1)->checked();
    };
    // The index is kept through the whole test. It stays valid because the steps change marks and
    // neither add nor remove rows.
    const QModelIndex mark = l->model()->index(1, 0);
    ASSERT_TRUE(mark.flags() & Qt::ItemIsUserCheckable);

    // The position comes from the style's own layout of the cell, so the click hits the box or the
    // caption whatever the style's sizes and margins are.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellPart(l, 1, c.part).center());
    EXPECT_EQ(checked(), c.toggles);
    // No item is checked at the start, so one click on the box gives 1 and one on the caption
    // leaves 0.
    EXPECT_EQ(label->text(),
              c.toggles ? QStringLiteral("1 checked.") : QStringLiteral("0 checked."));
    EXPECT_EQ(mark.data(Qt::CheckStateRole).toInt(), c.toggles ? Qt::Checked : Qt::Unchecked);
    // Screen readers see the mark: the cell's accessible state.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(l);
    ASSERT_TRUE(table && table->tableInterface());
    // cellAt takes the row and then the column: the second row's first cell, the same one the
    // click went to.
    QAccessibleInterface* box = table->tableInterface()->cellAt(1, 0);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->state().checkable);
    EXPECT_EQ(bool(box->state().checked), c.toggles);

    // Space on the current row (any of its cells) inverts the mark again.
    l->setCurrentIndex(l->model()->index(1, 2));
    QTest::keyClick(l, Qt::Key_Space);
    // Space inverts whatever the click left. After a click on the box the mark goes off again;
    // after one on the caption it comes on for the first time.
    EXPECT_EQ(checked(), !c.toggles);
    EXPECT_EQ(label->text(),
              c.toggles ? QStringLiteral("0 checked.") : QStringLiteral("1 checked."));
    EXPECT_EQ(mark.data(Qt::CheckStateRole).toInt(), c.toggles ? Qt::Unchecked : Qt::Checked);
}

// Four cases: each of the two lists, clicked on the box and on the caption. The function at the
// end makes the case's name part of the test name, which a failure then shows.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckPress,
    ::testing::Values(PressCase{"ProjectsOnBox", false, QStyle::SE_ItemViewItemCheckIndicator,
                                true},
                      PressCase{"ProjectsOnCaption", false, QStyle::SE_ItemViewItemText, false},
                      PressCase{"HistoryOnBox", true, QStyle::SE_ItemViewItemCheckIndicator, true},
                      PressCase{"HistoryOnCaption", true, QStyle::SE_ItemViewItemText, false}),
    [](const auto& I) { return std::string(I.param.name); });

// Row numbers count from 0. The project at row "from" is dropped on row "onto", and "order" is the
// full list of captions expected afterwards.
struct DragCase {
    const char* name;
    int from;
    int onto;
    QStringList order;
};

class DragProject : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragProject, DropMovesTheDraggedProjectToTheTargetsPlace) {
    const DragCase& c = GetParam();
    Env e;
    writeProjects(e, numbered());
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    selectRow(l, c.from);
    // What a drag started from the list carries: the model's data for the
    // selected row, as QAbstractItemView::startDrag asks for it.
    std::unique_ptr<QMimeData> data(l->model()->mimeData(l->selectionModel()->selectedIndexes()));
    // The list's own drags carry this type. Checking it here tells a wrong payload apart from a
    // drop that was handled wrongly further down.
    ASSERT_TRUE(qobject_cast<ProjectDragData*>(data.get()));
    const QPoint at = l->visualRect(l->model()->index(c.onto, 1)).center();
    // The events are built by hand and sent to the viewport, which receives the list's mouse and
    // drag events. They hold a bare pointer to the data, so the unique_ptr has to outlive both.
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(l->viewport(), &enter);
    // In a real drag, a target that does not accept the enter event gets no drop. Sending the drop
    // regardless would test something a user cannot do.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(l->viewport(), &drop);
    EXPECT_EQ(captions(l), c.order);
}

// The dragged project ends at the target's row, and those between move up by one. Dropping 1 on
// row 2 gives 2, 3, 1; dropping 3 on row 0 gives 3, 1, 2; a drop on its own row changes nothing.
INSTANTIATE_TEST_SUITE_P(Table, DragProject,
                         ::testing::Values(DragCase{"FirstOntoThird", 0, 2, {"2", "3", "1"}},
                                           DragCase{"ThirdOntoFirst", 2, 0, {"3", "1", "2"}},
                                           DragCase{"OntoItself", 1, 1, {"1", "2", "3"}}),
                         [](const auto& I) { return std::string(I.param.name); });

TEST(MainWindow, FilesDraggedFromTheDesktopAreRefused) {
    Env e;
    writeProjects(e, numbered());
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    // The settings file serves as the dragged file because it is sure to exist: writeProjects has
    // just made it.
    EXPECT_FALSE(qxtest::ui::dropFiles(l->viewport(), {e.iniPath()}));
    // The output folder is a text field, and text fields can take drops of their own accord, so it
    // is tried separately from the list.
    EXPECT_FALSE(qxtest::ui::dropFiles(find<QWidget>(&w.main, "OutDirEdit"), {e.iniPath()}));
    EXPECT_EQ(captions(l), QStringList({"1", "2", "3"}));
}

// Deletes first one checked entry and then all of them while only today's are shown. After each
// step the file is read into a fresh list, without closing the window first.
TEST(MainWindow, HistoryPruningUnderTodayIsWrittenAtOnce) {
    Env e;
    writeProjects(e, numbered());
    const QDate today = QDate::currentDate();
    // New and old entries alternate, so the rows shown do not match the positions in the file: the
    // second shown row is the third entry.
    e.writeHistory({historyEntry(QStringLiteral("today-1"), today),
                    historyEntry(QStringLiteral("old"), today.addYears(-3)),
                    historyEntry(QStringLiteral("today-2"), today),
                    historyEntry(QStringLiteral("older"), today.addYears(-4))});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, true);
    ASSERT_TRUE(l);
    choose(find<QComboBox>(&w.main, "PeriodComboBox"), QStringLiteral("Today"));
    EXPECT_EQ(l->model()->rowCount(), 2);

    // Checked and shown only (each delete asks first).
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellPart(l, 0, QStyle::SE_ItemViewItemCheckIndicator).center());
    // Placed after the click on the check box and kept to the end, so its count runs on through
    // both deletions: 1, then 2.
    BoxWatch yes(QMessageBox::Yes);
    click(&w.main, "DeleteZIPFilesButton");
    EXPECT_EQ(yes.count, 1);
    HistoryList written;
    written.loadFromFile(e.historyPath(), QStringLiteral("ZIPList"));
    // Four entries less the checked one leaves three. The hidden old ones must survive a deletion
    // made under the filter, and "old" moves up to the first place.
    ASSERT_EQ(written.count(), 3);
    EXPECT_EQ(written.getZipFile(0)->projectName(), QStringLiteral("old"));

    click(&w.main, "DeleteAllZIPFilesButton");
    EXPECT_EQ(yes.count, 2);
    EXPECT_EQ(l->model()->rowCount(), 0);
    HistoryList emptied;
    emptied.loadFromFile(e.historyPath(), QStringLiteral("ZIPList"));
    // Three entries were left in the file and one of them was shown. "Delete all" takes the hidden
    // ones as well.
    EXPECT_EQ(emptied.count(), 0);
    // The chosen period is read back along with the entries, and it is there even though no entry
    // is left.
    EXPECT_EQ(emptied.dateFilter(), DateFilter::Today);
}

// A history entry's folder and file name, and the path the shell should be asked to show. The text
// {root} stands for the temporary folder, whose name is not known until the test runs.
struct ExploreCase {
    const char* name;
    const char* folder;
    const char* file;
    const char* shown; // empty: nothing is asked for
};

class ExploreZIPFile : public ::testing::TestWithParam<ExploreCase> {};

TEST_P(ExploreZIPFile, JoinsFolderAndFileWithOneSeparator) {
    const ExploreCase& c = GetParam();
    Env e;
    writeProjects(e, numbered());
    // The archive is there, under the temporary folder, which is also the
    // working folder for the names without a folder.
    const QString root = e.root.path();
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(root);
    const auto rooted = [&root](const char* path) {
        return QString::fromUtf8(path).replace(QStringLiteral("{root}"), root);
    };
    const QString shown = rooted(c.shown);
    if (!shown.isEmpty()) {
        // Makes the folder that will hold the file. For a bare "a.zip" that is the working folder.
        // Where a backslash is an ordinary character, as on Linux, "C:\\out\\a.zip" is likewise
        // one file name there.
        QDir().mkpath(QFileInfo(shown).absolutePath());
        ASSERT_TRUE(qxtest::writeBytes(shown, "PK"));
    }
    HistoryEntry entry = historyEntry(QStringLiteral("P"));
    entry.setVersion(QStringLiteral("2.5.1"));
    entry.setZipFolder(rooted(c.folder));
    // Replaces the P.zip that historyEntry has set, so that the case decides the name, including
    // an empty one.
    entry.setFileName(QString::fromUtf8(c.file));
    e.writeHistory({entry});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, true);
    ASSERT_TRUE(l);
    // A double click on the row explores it, as the button does.
    const QPoint row = l->visualRect(l->model()->index(0, 2)).center();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    click(&w.main, "OpenZIPFileButton");
    // Tests the first character: an empty string begins with its terminating zero. Otherwise two
    // requests are expected, one from the double click and one from the button.
    if (*c.shown) {
        ASSERT_EQ(e.shell.size(), 2);
        for (const auto& r : e.shell) {
            EXPECT_EQ(r.first, int(ShellOpen::ShellRequest::ShowFile));
            EXPECT_EQ(r.second, shown);
        }
    } else {
        EXPECT_TRUE(e.shell.isEmpty());
    }
    click(&w.main, "CopyZIPFileVersionButton");
    // Checked for every case, also the one with neither folder nor file: copying the version needs
    // only the selected entry.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2.5.1"));
    QDir::setCurrent(oldCurrent);
}

// A missing separator is added, and an existing slash or backslash is not doubled. Without a
// folder the name stays bare, so "a.zip" must not turn into "/a.zip".
INSTANTIATE_TEST_SUITE_P(
    Table, ExploreZIPFile,
    ::testing::Values(
        ExploreCase{"FolderWithoutSeparator", "{root}/out", "a.zip", "{root}/out/a.zip"},
        ExploreCase{"FolderEndingInSlash", "{root}/out/", "a.zip", "{root}/out/a.zip"},
        ExploreCase{"FolderEndingInBackslash", "C:\\out\\", "a.zip", "C:\\out\\a.zip"},
        ExploreCase{"NoFolder", "", "a.zip", "a.zip"}, ExploreCase{"NothingAtAll", "", "", ""}),
    [](const auto& I) { return std::string(I.param.name); });

TEST(MainWindow, ExploreFoldersAndBrowseUseTheOutputFolderAsTyped) {
    Env e;
    const QString source = e.root.path() + QStringLiteral("/src");
    const QString archives = e.root.path() + QStringLiteral("/archives");
    QDir().mkpath(source);
    // The folder that the project's output pattern will lead to. It is made beforehand, because a
    // folder that does not exist brings a message instead of a request.
    QDir().mkpath(archives + QStringLiteral("/P-1.0.0"));
    // The extra line repeats a key that projectRecords has already written, and the later one is
    // used. With this output folder, project P and version 1.0.0 the result is archives/P-1.0.0.
    e.writeIni(
        projectRecords({{"P", "", false, true, source}}) +
        QStringList{QStringLiteral("ZIPProjects[1].OutputFolder={OutDir}/{ProjectName}-{Ver}")});
    Windows w(e);
    ASSERT_TRUE(w.show());
    auto* outDir = find<QLineEdit>(&w.main, "OutDirEdit");
    // A start without a saved output folder fills in a default one, so the field has to be emptied
    // first.
    outDir->clear();
    click(&w.main, "OutDirExploreButton");
    EXPECT_TRUE(e.shell.isEmpty()); // empty folder: nothing happens
    QTest::keyClicks(outDir, archives);
    // The text was typed with no Enter and no change of focus, and the button must already use it.
    click(&w.main, "OutDirExploreButton");
    selectRow(projects(w), 0);
    click(&w.main, "OpenSourceFolderButton");
    click(&w.main, "OpenOutputFolderButton");
    using R = ShellOpen::ShellRequest;
    // The whole record is compared, so an extra request or a changed order fails as well. The
    // press with the empty field has left nothing in it.
    EXPECT_EQ(e.shell, (QList<QPair<int, QString>>{{int(R::OpenFolder), archives},
                                                   {int(R::OpenFolder), source},
                                                   {int(R::OpenFolder), archives + "/P-1.0.0"}}));

    // A folder that is not there, or a desktop with nothing to open one
    // with: a message names the folder, nothing fails in silence.
    {
        QDir(archives + QStringLiteral("/P-1.0.0")).removeRecursively();
        BoxWatch missing;
        click(&w.main, "OpenOutputFolderButton");
        EXPECT_EQ(missing.count, 1);
        EXPECT_EQ(missing.text, QStringLiteral("\"%1/P-1.0.0\" does not exist.").arg(archives));
        // Still the three requests from before: the missing folder is noticed before the shell is
        // asked.
        EXPECT_EQ(e.shell.size(), 3);
    }
    {
        // The handler goes on recording but now returns false, as if nothing could open the
        // folder. The source folder itself exists, so the message has to come from that answer.
        e.shellAnswers = false;
        BoxWatch unanswered;
        click(&w.main, "OpenSourceFolderButton");
        EXPECT_EQ(unanswered.count, 1);
        EXPECT_TRUE(unanswered.text.startsWith(QStringLiteral("Cannot open \"%1\"").arg(source)))
            << unanswered.text.toStdString();
    }

    whenModal([&](QWidget* browser) {
        auto* dialog = qobject_cast<QFileDialog*>(browser);
        ASSERT_TRUE(dialog);
        dialog->setDirectory(e.settings);
        dialog->selectFile(e.settings);
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    click(&w.main, "OutDirBrowseButton");
    // Compared as QDir rather than as text, so a different spelling of the same path, such as a
    // slash at the end, does not matter.
    EXPECT_EQ(QDir(outDir->text()), QDir(e.settings));
}

namespace {

// The name of the project the projects list has selected, its row, and the
// names of the rows whose check mark the model reports.
struct ListState {
    QString selected;
    // -1 means that no row is selected; the name is then empty.
    int row = -1;
    QStringList marked;
    // Compares all three members, so one expectation covers selection, row and marks together.
    bool operator==(const ListState&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside ListState. Without
// it a failure would print raw bytes.
void PrintTo(const ListState& s, std::ostream* os) {
    *os << s.selected.toStdString() << " at " << s.row << ", marked "
        << s.marked.join(u',').toStdString();
}

ListState listState(CheckListView* l) {
    ListState s;
    s.row = l->selectedRow();
    // A negative row is not a cell, so it is caught before the name is read.
    s.selected = s.row < 0 ? QString() : cell(l, s.row, 0);
    for (int r = 0; r < l->model()->rowCount(); ++r) {
        if (l->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            s.marked << cell(l, r, 0);
    }
    return s;
}

} // namespace

// Selection and marks belong to projects, not to row numbers.
TEST(MainWindow, SelectionAndMarksFollowTheirProjectThroughAFilter) {
    Env e;
    writeProjects(e, {{"A", "Web"}, {"B", "Tools", true}, {"C", "Web", true}, {"D", "Web"}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    selectRow(l, 3);
    // Row 3 is D. B and C carry marks from the settings file, which the later steps are measured
    // against.
    EXPECT_EQ(listState(l), (ListState{"D", 3, {"B", "C"}}));

    auto* box = find<QComboBox>(&w.main, "GroupComboBox");
    choose(box, QStringLiteral("Web"));
    // B is hidden and so loses its mark; D is still the selected one.
    EXPECT_EQ(listState(l), (ListState{"D", 2, {"C"}}));
    // The current index, where the keyboard acts, must move from row 3 to row 2 along with the
    // selection. Otherwise the next key would work on another place than the highlighted one.
    EXPECT_EQ(l->currentIndex().row(), 2);
    choose(box, QStringLiteral("<All projects>"));
    // D is back at row 3. B is shown again but does not get its mark back, since hiding it cleared
    // the mark for good.
    EXPECT_EQ(listState(l), (ListState{"D", 3, {"C"}}));
    EXPECT_EQ(captions(l), QStringList({"A", "B", "C", "D"}));
}

// Project 1 is both selected and checked and is dropped on the last row, so name, selection and
// mark all have to arrive at row 2 together.
TEST(MainWindow, SelectionAndMarksFollowTheirProjectThroughAMove) {
    Env e;
    writeProjects(e, {{"1", "", true}, {"2", ""}, {"3", ""}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    selectRow(l, 0);
    std::unique_ptr<QMimeData> data(l->model()->mimeData(l->selectionModel()->selectedIndexes()));
    const QPoint at = l->visualRect(l->model()->index(2, 1)).center();
    // Offers a move, where the table of drag cases offers a copy. The list reorders under both.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(l->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(l->viewport(), &drop);
    EXPECT_EQ(captions(l), QStringList({"2", "3", "1"}));
    EXPECT_EQ(listState(l), (ListState{"1", 2, {"1"}}));
    // The window's own answer must agree with the view, because actions such as Edit and Delete
    // work on the selected project.
    EXPECT_EQ(w.main.getSelectedProject()->projectName(), QStringLiteral("1"));
}

TEST(MainWindow, DelDeletesTheSelectedProjectAndTheNextOneIsSelected) {
    Env e;
    writeProjects(e, {{"1", ""}, {"2", ""}, {"3", "", true}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    selectRow(l, 1);
    // Lives to the end of the test, so the unchanged count further down also shows that Del in the
    // text field asked nothing.
    BoxWatch yes(QMessageBox::Yes);
    QTest::keyClick(l, Qt::Key_Delete);
    EXPECT_EQ(yes.count, 1);
    EXPECT_EQ(yes.title, QStringLiteral("Delete Project"));
    EXPECT_EQ(captions(l), QStringList({"1", "3"}));
    // Project 3 moved up from row 2 to row 1, took the selection and kept its mark.
    EXPECT_EQ(listState(l), (ListState{"3", 1, {"3"}}));
    // Del in a text field deletes text, not a project.
    auto* outDir = find<QLineEdit>(&w.main, "OutDirEdit");
    outDir->clear();
    outDir->setFocus();
    QTest::keyClicks(outDir, QStringLiteral("ab"));
    // Home puts the cursor before the a, so Del has a character to remove and "ab" becomes "b".
    QTest::keyClick(outDir, Qt::Key_Home);
    QTest::keyClick(outDir, Qt::Key_Delete);
    EXPECT_EQ(outDir->text(), QStringLiteral("b"));
    EXPECT_EQ(yes.count, 1);
    EXPECT_EQ(captions(l), QStringList({"1", "3"}));
}

TEST(MainWindow, TheSelectedHistoryEntryStaysSelectedWhenOthersAreDeleted) {
    Env e;
    writeProjects(e, numbered());
    e.writeHistory({historyEntry(QStringLiteral("a")), historyEntry(QStringLiteral("b")),
                    historyEntry(QStringLiteral("c"))});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, true);
    ASSERT_TRUE(l);
    // Marked through the model rather than by a click, so that setting the mark does not also
    // select the row.
    l->model()->setData(l->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    selectRow(l, 2);
    BoxWatch yes(QMessageBox::Yes);
    // Deletes the checked entry a, not the selected entry c. The row of c then goes from 2 to 1,
    // and the selection has to go with it.
    click(&w.main, "DeleteZIPFilesButton");
    ASSERT_EQ(l->model()->rowCount(), 2);
    EXPECT_EQ(l->selectedRow(), 1);
    EXPECT_EQ(w.main.getSelectedZipFile()->projectName(), QStringLiteral("c"));
}

// The main window's keys: menus hold the actions with their shortcuts, and
// the labels lead to their fields.
TEST(MainWindow, MenusHoldTheActionsWithTheirKeysAndLabelsLeadToTheirFields) {
    Env e;
    writeProjects(e, numbered());
    Windows w(e);
    ASSERT_TRUE(w.show());
    QStringList menus;
    for (QAction* a : w.main.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Project", "&Build", "Hi&story", "&Help"}));
    // The comparison above fixes the keys of the menu bar; this loop checks the items inside each
    // menu. A failure lists the captions at fault and names their menu.
    for (QAction* m : w.main.menuBar()->actions())
        EXPECT_EQ(withoutOwnAccessKey(m->menu()), QStringList()) << m->text().toStdString();
    EXPECT_EQ(menuTexts(find<QMenu>(&w.main, "FileMenu")), QStringList({"Quit"}));
    EXPECT_EQ(menuTexts(find<QMenu>(&w.main, "HelpMenu")),
              QStringList({"User Guide (README)", "About"}));
    auto shortcut = [&w](const char* action) {
        // toString gives the portable form by default, so the texts compared below do not depend
        // on the language or platform.
        return find<QAction>(&w.main, action)->shortcut().toString();
    };
    EXPECT_EQ(shortcut("AddProjectAction"), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(shortcut("EditProjectAction"), QStringLiteral("F2"));
    EXPECT_EQ(shortcut("CopyProjectAction"), QStringLiteral("Ctrl+D"));
    EXPECT_EQ(shortcut("DeleteProjectAction"), QStringLiteral("Del"));
    EXPECT_EQ(shortcut("CreateZIPFilesAction"), QStringLiteral("F5"));
    EXPECT_EQ(shortcut("StopAction"), QStringLiteral("Esc"));
    EXPECT_EQ(shortcut("QuitAction"), QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(menuTexts(find<QMenu>(&w.main, "BuildMenu")),
              QStringList({"Create ZIP Files", "Stop"}));
    // A label's access key moves the focus to its buddy, so without this link the key would lead
    // nowhere.
    EXPECT_EQ(find<QLabel>(&w.main, "OutDirLabel")->buddy(), find<QWidget>(&w.main, "OutDirEdit"));
    EXPECT_EQ(find<QLabel>(&w.main, "GroupLabel")->buddy(),
              find<QWidget>(&w.main, "GroupComboBox"));

    // Enter on a row edits its project, as F2 does.
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    selectRow(l, 1);
    QString caption, shownName;
    // The editor is given the name it already has, so it closes without a complaint and changes
    // nothing. The name it showed proves that Enter opened row 1 and not the first row.
    answerEditor(QStringLiteral("2"), &caption, &shownName);
    QTest::keyClick(l, Qt::Key_Return);
    EXPECT_EQ(caption, QStringLiteral("Edit Project"));
    EXPECT_EQ(shownName, QStringLiteral("2"));
    // The log wraps rather than scrolling sideways.
    EXPECT_NE(find<QPlainTextEdit>(&w.main, "LogMemo")->lineWrapMode(), QPlainTextEdit::NoWrap);
}

// With one project and nothing selected, the keyboard alone reaches it:
// the list selects its first row when it gains the focus, and Down, Home
// or Ctrl+Space on the current row leave it selected, so Edit works.
TEST(MainWindow, TheKeyboardSelectsTheOnlyRow) {
    Env e;
    writeProjects(e, {{"Only", ""}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    // Focus events reach only widgets of the active window, and this test depends on the list
    // noticing that it gained the focus.
    ASSERT_TRUE(focusable(&w.main));
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    auto* edit = find<QAction>(&w.main, "EditProjectAction");
    for (int key : {Qt::Key_Down, Qt::Key_Home, Qt::Key_Space}) {
        // A list that still had the focus would not gain it again, and the second and third rounds
        // would then test nothing.
        l->clearFocus();
        // clear drops the current row along with the selection, so each round starts like a fresh
        // window. The clearSelection further down keeps the current row, which the key needs to
        // act on.
        l->selectionModel()->clear();
        // Shows that the action really was disabled, so that being enabled afterwards is due to
        // the focus.
        ASSERT_FALSE(edit->isEnabled());
        l->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(edit->isEnabled()) << "on focus, before key " << key;
        l->selectionModel()->clearSelection();
        // Space alone toggles the check mark. With Ctrl it is the selection key, which is the one
        // wanted here.
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Space ? Qt::ControlModifier : Qt::NoModifier;
        QTest::keyClick(l, Qt::Key(key), modifiers);
        EXPECT_EQ(l->selectedRow(), 0) << key;
        EXPECT_TRUE(edit->isEnabled()) << key;
    }
}

TEST(MainWindow, ListsLogAndScheduleBoxesHaveNamesForScreenReaders) {
    Env e;
    Windows w(e);
    for (const char* name : {"ProjectsListView", "ZIPListView", "LogMemo", "HourSpinBox",
                             "MinuteSpinBox", "MinutesSpinBox"}) {
        const QString said = find<QWidget>(&w.main, name)->accessibleName();
        EXPECT_GT(said.size(), 3) << name; // more than "at"
    }
    // The clear button of the search field is a tool button inside it.
    auto* search = find<QLineEdit>(&w.main, "HistorySearchEdit");
    // Some text is entered first because the clear button is shown only while the field has
    // content.
    QTest::keyClicks(search, QStringLiteral("x"));
    QStringList buttons;
    for (QToolButton* b : search->findChildren<QToolButton*>())
        buttons << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
    // Exactly one button is expected, so a second one inside the field, or one without a name,
    // fails too.
    EXPECT_EQ(buttons, QStringList({"Clear search"}));
}

TEST(MainWindow, TheLogFollowsNewLinesOnlyWhileScrolledToTheEnd) {
    Env e;
    Windows w(e);
    ASSERT_TRUE(w.show());
    auto* log = find<QPlainTextEdit>(&w.main, "LogMemo");
    // Brings up the page that holds the log. On a hidden page the text might not be laid out, and
    // the scroll range would mean nothing.
    find<QTabWidget>(&w.main, "MainPageControl")->setCurrentWidget(log->parentWidget());
    for (int i = 0; i < 300; ++i)
        w.main.logMsg(QStringLiteral("line %1").arg(i));
    QScrollBar* bar = log->verticalScrollBar();
    // With nothing to scroll, value and maximum would both be 0 and the next check would pass
    // without proving anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Read back: the place is kept while lines come.
    bar->setValue(10);
    w.main.logMsg(QStringLiteral("more"));
    EXPECT_EQ(bar->value(), 10);
    // Back at the end: it follows again.
    bar->setValue(bar->maximum());
    w.main.logMsg(QStringLiteral("last"));
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Three starts over different settings: no output folder and no Documents, none with Documents
// present, and one that is stored empty. Each settings file is written before the window that
// reads it.
TEST(MainWindow, AnOutputFolderIsThereFromTheFirstStart) {
    Env e;
    writeProjects(e, numbered());
    const QString documents = e.root.path() + QStringLiteral("/Documents");
    // Points the home folder at the temporary one for the rest of the test, so the result does not
    // depend on the account that runs it.
    const qxtest::ScopedEnv home("HOME", e.root.path());
    {
        // No Documents folder: home.
        Windows w(e);
        EXPECT_EQ(find<QLineEdit>(&w.main, "OutDirEdit")->text(), e.root.path());
    }
    // Settings that name none (a first start): Documents, now that it
    // exists, saved at once.
    e.writeIni(projectRecords(numbered()));
    QDir().mkpath(documents);
    {
        Windows w(e);
        EXPECT_EQ(find<QLineEdit>(&w.main, "OutDirEdit")->text(), documents);
        // The field is filled at once, but the file may be written a little later, so the file is
        // polled rather than read once.
        EXPECT_TRUE(
            waitFor([&e, &documents] { return e.iniLines().contains("OutDir=" + documents); }));
    }
    // One the user emptied stays empty.
    e.writeIni(projectRecords(numbered()) + QStringList{QStringLiteral("OutDir=")});
    // A key with an empty value is a choice, a missing key is not. Only the missing one brings the
    // default, although Documents exists by now.
    Windows w(e);
    EXPECT_EQ(find<QLineEdit>(&w.main, "OutDirEdit")->text(), QString());
}

TEST(MainWindow, DeletingAProjectDefaultsToNoAndCanBeUndoneInPlace) {
    Env e;
    // The project to be deleted has a group and a mark, so the undo can be seen to restore more
    // than the name.
    writeProjects(e, {{"1", ""}, {"2", "G", true}, {"3", ""}});
    Windows w(e);
    ASSERT_TRUE(w.show());
    CheckListView* l = shownList(w, false);
    ASSERT_TRUE(l);
    selectRow(l, 1);
    // Enter on the question answers its default.
    whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    click(&w.main, "DeleteProjectButton");
    EXPECT_EQ(captions(l), QStringList({"1", "2", "3"}));

    // Created only after the first question. Had it been there earlier, it could have pressed Yes
    // before Enter reached the default button.
    BoxWatch yes(QMessageBox::Yes);
    click(&w.main, "DeleteProjectButton");
    ASSERT_EQ(captions(l), QStringList({"1", "3"}));
    auto* undo = find<QAction>(&w.main, "UndoDeleteProjectAction");
    ASSERT_TRUE(undo->isEnabled());
    // Run through the action, the one that the checks before and after ask about being enabled.
    undo->trigger();
    EXPECT_EQ(captions(l), QStringList({"1", "2", "3"}));
    EXPECT_EQ(w.main.getSelectedProject()->projectName(), QStringLiteral("2"));
    EXPECT_TRUE(w.main.getSelectedProject()->checked());
    EXPECT_EQ(w.main.getSelectedProject()->groupName(), QStringLiteral("G"));
    // The one deletion has been taken back, so there is nothing left to undo.
    EXPECT_FALSE(undo->isEnabled());
    // The restored project must be the second record in the file again, not one added at the end.
    // Saving may come a little later, hence the wait.
    EXPECT_TRUE(waitFor(
        [&e] { return e.iniLines().contains(QStringLiteral("ZIPProjects[2].ProjectName=2")); }));
}
