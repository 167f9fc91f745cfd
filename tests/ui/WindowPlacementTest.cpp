// Where the main window opens and what of its layout it keeps between runs,
// over real settings in a temporary folder.

#include "ui/WindowPlacement.h"
#include "MainWindowSupport.h"
#include "ui/HistoryModel.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>

using namespace qxtest::window;

namespace {

// The screen's area less what panels and docks reserve; a widget that has no screen yet is
// measured against the primary one.
QRect available(const QWidget& w) {
    return (w.screen() ? w.screen() : QGuiApplication::primaryScreen())->availableGeometry();
}

} // namespace

TEST(MainWindowPlacement, FitsA1280By800ScreenAtScaleTwo) {
    // At QT_SCALE_FACTOR=2 a 1280x800 screen is 640x400 in the units
    // widgets are laid out in: the window can be made that small, every
    // page included, and the first opening is no larger than its screen.
    Env env;
    Windows w(env);
    ASSERT_TRUE(w.show());
    // frameGeometry() counts the title bar and borders, which geometry() leaves out, so the whole
    // framed window has to fit.
    EXPECT_TRUE(available(w.main).contains(w.main.frameGeometry()));
    for (int page = 0; page < w.main.controls().mainPageControl->count(); ++page) {
        w.main.controls().mainPageControl->setCurrentIndex(page);
        // A window cannot go below its layout's hint or its explicit minimum, so the larger of the
        // two counts in each direction: a hint of 500x390 with a minimum of 620x300 gives 620x390.
        const QSize minimum = w.main.minimumSizeHint().expandedTo(w.main.minimumSize());
        EXPECT_LE(minimum.width(), 640) << "page " << page;
        EXPECT_LE(minimum.height(), 400) << "page " << page;
    }
    w.main.resize(640, 400);
    QApplication::processEvents();
    // Qt holds resize() to the minimum size, so getting exactly 640x400 back shows that nothing
    // pushed the window larger.
    EXPECT_EQ(w.main.size(), QSize(640, 400));
    for (const char* name : {"CreateZIPFilesButton", "StopButton", "CloseButton", "StatusLabel"}) {
        auto* b = find<QWidget>(&w.main, name);
        // A child's own position is relative to its direct parent, so its origin is mapped to the
        // window before the two rectangles are compared.
        const QRect at(b->mapTo(&w.main, QPoint(0, 0)), b->size());
        EXPECT_TRUE(w.main.rect().contains(at)) << name;
    }
}

TEST(MainWindowPlacement, TheProjectListShowsFiveRowsOnA1280By800ScreenAtScaleTwo) {
    Env env;
    QList<ProjectLines> many;
    for (const char* name : {"1", "2", "3", "4", "5", "6", "7"})
        many << ProjectLines(name, "");
    env.writeIni(projectRecords(many));
    Windows w(env);
    ASSERT_TRUE(w.show());
    // 400 units less a title bar, as a window manager frames the window.
    w.main.resize(640, 400 - 32);
    QApplication::processEvents();
    CheckListView* list = w.main.controls().projectsListView;
    const int row = list->visualRect(list->model()->index(0, 0)).height();
    // With a row height of 0 the check below would ask for 0 units and pass whatever the list
    // showed.
    ASSERT_GT(row, 0);
    // The viewport leaves out the header and scroll bars, so this is room for rows alone: rows of
    // 20 units need 100.
    EXPECT_GE(list->viewport()->height(), 5 * row);
}
// Three runs share one Env, and each window is destroyed before the next is built, so the layout
// can pass between them only through what was stored.
TEST(MainWindowPlacement, LayoutIsRememberedAndComesBackOnScreen) {
    Env env;
    std::vector<HistoryEntry> history;
    for (const auto& [name, size] : {std::pair{"Alpha", 5}, {"Beta", 10}, {"Beta Two", 70}}) {
        history.push_back(historyEntry(QString::fromLatin1(name)));
        history.back().setArchiveSize(size);
    }
    env.writeHistory(history);
    // The first run only measures the screen. The lambda uses EXPECT_TRUE because the ASSERT
    // macros return without a value and cannot stand in a function that returns one.
    const QRect area = [&] {
        Windows w(env);
        EXPECT_TRUE(w.show());
        return available(w.main);
    }();
    // What the user left: a smaller window away from the middle, a wider
    // first column of each list, the history page.
    const QRect left(area.topLeft() + QPoint(20, 30), QSize(600, 380));
    {
        Windows w(env);
        ASSERT_TRUE(w.show());
        w.main.setGeometry(left);
        w.main.controls().projectsListView->header()->resizeSection(0, 311);
        w.main.controls().zipListView->header()->resizeSection(1, 222);
        w.main.controls().mainPageControl->setCurrentWidget(w.main.controls().zipFilesTabSheet);
        w.main.controls().zipListView->sortByColumn(HistoryModel::SizeColumn, Qt::DescendingOrder);
        QTest::keyClicks(w.main.controls().historySearchEdit, QStringLiteral("beta"));
        w.main.close();
    }
    {
        Windows w(env);
        ASSERT_TRUE(w.show());
        EXPECT_EQ(w.main.geometry(), left);
        EXPECT_EQ(w.main.controls().projectsListView->header()->sectionSize(0), 311);
        EXPECT_EQ(w.main.controls().zipListView->header()->sectionSize(1), 222);
        EXPECT_EQ(w.main.controls().mainPageControl->currentWidget(),
                  w.main.controls().zipFilesTabSheet);
        // The history's sort and search, the rows following both.
        const QHeaderView* header = w.main.controls().zipListView->header();
        EXPECT_EQ(header->sortIndicatorSection(), int(HistoryModel::SizeColumn));
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_EQ(w.main.controls().historySearchEdit->text(), QStringLiteral("beta"));
        auto* list = w.main.controls().zipListView;
        // This stops the test on a wrong count, as the cells of rows 0 and 1 are read next.
        ASSERT_EQ(list->model()->rowCount(), 2);
        // The search "beta" drops Alpha whatever the case of the letters, and descending size puts
        // Beta Two (70) before Beta (10).
        EXPECT_EQ(cell(list, 0, HistoryModel::ProjectColumn), QStringLiteral("Beta Two"));
        EXPECT_EQ(cell(list, 1, HistoryModel::ProjectColumn), QStringLiteral("Beta"));
        // Left on a screen that is no longer there, and larger than this one.
        w.main.setGeometry(QRect(area.right() + 2000, area.bottom() + 900, area.width() + 500,
                                 area.height() + 300));
        w.main.close();
    }
    Windows w(env);
    ASSERT_TRUE(w.show());
    // On a 1280x800 area at the origin, right() is 1279, so the window was left at x 3279 and 1780
    // wide; it must come back both moved and shrunk.
    EXPECT_TRUE(area.contains(w.main.frameGeometry()))
        << w.main.frameGeometry().x() << "," << w.main.frameGeometry().y();
}

TEST(MainWindowPlacement, DamagedLayoutFileOpensAtTheDefaultPlace) {
    Env env;
    // The file has to be there before the window is built. The doubled backslashes write the
    // escapes as text, for the settings reader to decode.
    qxtest::writeBytes(env.settings + QStringLiteral("/qx-view.ini"),
                       "[MainWindow]\nGeometry=@ByteArray(\\x1\\x2garbage)\nPage=77\n");
    Windows w(env);
    ASSERT_TRUE(w.show());
    EXPECT_TRUE(available(w.main).contains(w.main.frameGeometry()));
    EXPECT_EQ(w.main.controls().mainPageControl->currentWidget(),
              w.main.controls().projectsTabSheet);
}

TEST(MainWindowPlacement, TheEditorOpensAsLargeAndWhereItWasLeft) {
    Env env;
    env.writeIni(projectRecords({{"A", "", false, true, env.root.path()}}));
    QRect left;
    {
        Windows w(env);
        ASSERT_TRUE(w.show());
        // The handler is set up before the action is triggered, because trigger() does not return
        // until the modal editor has closed.
        qxtest::ui::whenModal([&](QWidget* editor) {
            // The size is raised to the editor's own minimum where that exceeds 560x380, so that
            // Qt has no reason to alter it.
            editor->setGeometry(QRect(available(*editor).topLeft() + QPoint(40, 20),
                                      editor->minimumSizeHint().expandedTo(QSize(560, 380))));
            // The geometry is read back from the editor, so the later comparison uses what it
            // really had.
            left = editor->geometry();
            click(editor, "CancelButton");
        });
        auto* list = w.main.controls().projectsListView;
        list->setCurrentIndex(list->model()->index(0, 0));
        w.main.controls().editProjectAction->trigger();
        // An empty rectangle means the handler never ran; without this stop, two empty rectangles
        // would compare equal at the end.
        ASSERT_FALSE(left.isEmpty());
    }
    Windows w(env);
    ASSERT_TRUE(w.show());
    QRect opened;
    qxtest::ui::whenModal([&](QWidget* editor) {
        opened = editor->geometry();
        click(editor, "CancelButton");
    });
    auto* list = w.main.controls().projectsListView;
    list->setCurrentIndex(list->model()->index(0, 0));
    w.main.controls().editProjectAction->trigger();
    // Cancel closed the editor both times, so its place is kept even when the edits are dropped.
    EXPECT_EQ(opened, left);
}
