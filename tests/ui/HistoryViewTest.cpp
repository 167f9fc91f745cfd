// The history page over archives the engine built in a temporary folder:
// the build's facts in their columns, sorting and searching, Open and Test,
// and deletions that ask first and can be undone.
#include "MainWindowSupport.h"

#include "engine/ProjectBuild.h"
#include "engine/RunReporter.h"
#include "ui/HistoryModel.h"
#include "ui/HistoryPage.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>

#include <gtest/gtest.h>

// Readable lists of rows in failure messages.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

using namespace qxtest::window;
using qxtest::ui::whenModal;

namespace {

// Takes the history a build hands over.
class HistoryTaker : public RunReporter {
public:
    void log(const QString&) override {}
    void statusMsg(const QString&) override {}
    // Lets the build run to its end.
    bool terminated() const override { return false; }
    // The entries arrive with their ownership and die with the vector when this returns, so each
    // is copied by value. The pointers are dereferenced unchecked and must not be null.
    void handOverHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) override {
        for (auto& e : entries)
            history.push_back(*e);
    }
    std::vector<HistoryEntry> history;
};

// Three projects built today by the engine: Small (one short file), Secret
// (encrypted, a few KiB) and Big (tens of KiB that do not compress), built
// in the order Big, Secret, Small an hour apart, listed Small, Big, Secret.
struct Built {
    // Serves as project name, source folder and, through the {ProjectName}.zip pattern, archive
    // name, so it must be unique and fit for a path.
    const char* name;
    // The size of data.bin and also the seed of its random content.
    int bytes;
    // Empty means the archive is not encrypted, which the Encrypted column shows as No.
    const char* password;
    int hour;
};
// The listed order differs from the order by size (Small, Secret, Big) and by date (Big, Secret,
// Small), so a sort that does nothing is noticed. Big must stay well above 1000 bytes, because one
// test flips the byte at that offset of its archive.
const Built kBuilt[] = {
    {"Small", 10, "", 11},
    {"Big", 50000, "", 9},
    {"Secret", 3000, "pa55", 10},
};

class HistoryView : public ::testing::Test {
protected:
    // Builds the archives first, then writes the project and history files, and only then makes
    // the windows from that environment. A failed ASSERT in this function keeps the test body from
    // running.
    void SetUp() override {
        QList<ProjectLines> projects;
        std::vector<HistoryEntry> history;
        for (const Built& b : kBuilt) {
            const QString name = QString::fromLatin1(b.name);
            const QString source = e.root.path() + u'/' + name;
            QDir().mkpath(source);
            QByteArray content(b.bytes, Qt::Uninitialized);
            // The fixed seed gives the same content on each run, and random bytes hardly compress,
            // so the archive sizes keep the order of the byte counts.
            QRandomGenerator random(uint(b.bytes));
            for (char& c : content)
                c = char(random.bounded(256));
            ASSERT_TRUE(qxtest::writeBytes(source + QStringLiteral("/data.bin"), content));
            Project p;
            p.setProjectName(name);
            p.setSourceFolder(source);
            p.setOutputFolder(e.root.path() + QStringLiteral("/out"));
            p.setZipFileName(QStringLiteral("{ProjectName}.zip"));
            p.setZipPassword(QString::fromLatin1(b.password));
            // Takes in data.bin, the one file in the folder, which is why the Entries column shows
            // 1.
            p.patterns().push_back({.files = QStringLiteral("*")});
            HistoryTaker taker;
            // The build gets this time through the lambda, so the entry falls on today at a known
            // hour whatever the clock says. The Today filter and the sort by date rely on it.
            const QDateTime at(QDate::currentDate(), QTime(b.hour, 0));
            buildProject(p, e.root.path(), taker, ShortDateFormat::system(), [at] { return at; });
            // front() below needs an entry, so a build that handed over none must stop here.
            ASSERT_EQ(taker.history.size(), 1u) << b.name;
            history.push_back(taker.history.front());
            ProjectLines lines(b.name, "");
            lines.sourceFolder = source;
            projects << lines;
        }
        e.writeIni(projectRecords(projects));
        e.writeHistory(history);
        w = std::make_unique<Windows>(e);
        ASSERT_TRUE(w->show());
        // The history list is on the second page, and the clicks and keys that follow need it
        // visible.
        find<QTabWidget>(&w->main, "MainPageControl")->setCurrentIndex(1);
        list = find<CheckListView>(&w->main, "ZIPListView");
        ASSERT_TRUE(waitFor([this] { return list->isVisible(); }));
        // The passwords are the projects' own, as the editor would set them.
        w->main.projects()
            .findProject(QStringLiteral("Secret"))
            ->setZipPassword(QStringLiteral("pa55"));
    }

    // Must agree with the output folder and file name pattern given to the projects in SetUp.
    QString archive(const char* name) const {
        return e.root.path() + QStringLiteral("/out/") + QString::fromLatin1(name) +
               QStringLiteral(".zip");
    }
    // Reads the rows as the list presents them, from top to bottom, so sorting and filtering show
    // in the result.
    QStringList column(int c) const {
        QStringList r;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            r << cell(list, i, c);
        return r;
    }
    // Gives -1 when the project is not listed, for instance because the search hides it.
    int rowOf(const char* project) const {
        return int(column(HistoryModel::ProjectColumn).indexOf(QString::fromLatin1(project)));
    }
    // The window active and the list focused, as after a click into it: a
    // message box that has just closed may have left neither.
    void focusList() {
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(focusable(&w->main));
        list->setFocus();
    }
    void clickHeader(int section) {
        QHeaderView* h = list->header();
        // The section's position is in viewport coordinates, which already allow for scrolling.
        // The middle is clicked because the edges serve to resize the section.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                                 h->height() / 2));
    }
    // Tests the archive of Project's row and returns the message shown.
    struct Shown {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
    };
    Shown test(const char* project) {
        // The row is looked up again on each call, as sorting or filtering may have moved it.
        selectRow(list, rowOf(project));
        // Made before the click, so that it is in place when the message box opens.
        BoxWatch box;
        click(&w->main, "TestArchiveButton");
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that has a result.
        EXPECT_TRUE(waitFor([&box] { return box.count > 0; }));
        return {box.icon, box.text};
    }

    // Declared before the windows and so destroyed after them, which keeps the files in place
    // while the windows close.
    Env e;
    std::unique_ptr<Windows> w; // made once the files are written
    // Belongs to the main window, so it is valid only as long as w holds it.
    CheckListView* list = nullptr;
};

TEST_F(HistoryView, ColumnsShowTheBuildsFacts) {
    EXPECT_EQ(column(HistoryModel::ProjectColumn), QStringList({"Small", "Big", "Secret"}));
    QStringList headers;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        headers << list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Date", "Project Name", "Version", "ZIP Filename",
                                    "Output Folder", "Size", "Entries", "Result", "Encrypted"}));
    // The expected sizes come from the files on disk, so the test does not depend on how many
    // bytes the ZIP format adds.
    QStringList sizes;
    for (const char* name : {"Small", "Big", "Secret"})
        sizes << QLocale::system().formattedDataSize(QFileInfo(archive(name)).size());
    EXPECT_EQ(column(HistoryModel::SizeColumn), sizes);
    EXPECT_EQ(column(HistoryModel::EntriesColumn), QStringList({"1", "1", "1"}));
    EXPECT_EQ(column(HistoryModel::ResultColumn), QStringList({"Created", "Created", "Created"}));
    EXPECT_EQ(column(HistoryModel::EncryptedColumn), QStringList({"No", "No", "Yes"}));
    const QString today = ShortDateFormat::system().format(QDate::currentDate());
    EXPECT_TRUE(cell(list, 0, HistoryModel::DateColumn).startsWith(today));
    EXPECT_NE(cell(list, 0, HistoryModel::DateColumn), today); // the time is shown too
}

TEST_F(HistoryView, AClickedHeaderSortsByRealValuesAndSelectionAndChecksFollow) {
    struct Case {
        int column;
        QStringList ascending;
    };
    const Case cases[] = {
        {HistoryModel::SizeColumn, {"Small", "Secret", "Big"}},
        {HistoryModel::DateColumn, {"Big", "Secret", "Small"}},
        {HistoryModel::ProjectColumn, {"Big", "Secret", "Small"}},
    };
    for (const Case& c : cases) {
        clickHeader(c.column);
        // The first click on a new column must sort ascending although the column before was left
        // descending.
        ASSERT_EQ(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_EQ(column(HistoryModel::ProjectColumn), c.ascending) << c.column;
        clickHeader(c.column);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(column(HistoryModel::ProjectColumn), descending) << c.column;
    }
    // Sorted by size, largest first: Space on the selected row ticks Big,
    // and the selection stays on Big when the order turns.
    clickHeader(HistoryModel::SizeColumn);
    clickHeader(HistoryModel::SizeColumn);
    selectRow(list, 0);
    QTest::keyClick(list, Qt::Key_Space);
    // zipList() keeps the history's own order whatever the view shows, so Big, now in view row 0,
    // is still entry 1. A tick set by view row would have landed on Small.
    EXPECT_TRUE(w->main.zipList().getZipFile(1)->checked());
    EXPECT_FALSE(w->main.zipList().getZipFile(0)->checked());
    // A third click returns to the history's own order.
    clickHeader(HistoryModel::SizeColumn);
    EXPECT_EQ(column(HistoryModel::ProjectColumn), QStringList({"Small", "Big", "Secret"}));
    // The selection belongs to the entry and not to the row: Big moves from row 0 back to row 1
    // and takes it along.
    EXPECT_EQ(w->main.getSelectedZipFile()->projectName(), QStringLiteral("Big"));
    EXPECT_EQ(list->selectedRow(), 1);
}

TEST_F(HistoryView, SearchNarrowsTheRowsTogetherWithThePeriod) {
    // One more entry, from last year, that the search would find.
    auto old = std::make_unique<HistoryEntry>(
        historyEntry(QStringLiteral("Secretary"), QDate::currentDate().addYears(-1)));
    // The entry goes straight into the list behind the window, so updateZipList() has to follow
    // before the view can show it.
    w->main.zipList().addFile(std::move(old));
    w->main.updateZipList();
    auto* search = find<QLineEdit>(&w->main, "HistorySearchEdit");
    struct Case {
        const char* typed;
        const char* period;
        QStringList rows;
    };
    // Secretary matches the same search as Secret but is a year old, so All Data gives two rows
    // and Today one. Matching ignores case and covers other columns too: big.ZIP is found in the
    // file name.
    const Case cases[] = {
        {"", "All Data", {"Small", "Big", "Secret", "Secretary"}},
        {"SECRET", "All Data", {"Secret", "Secretary"}},
        {"secret", "Today", {"Secret"}},
        {"big.ZIP", "All Data", {"Big"}},
        {"created", "All Data", {"Small", "Big", "Secret"}}, // the Result column
        {"nothing like it", "All Data", {}},
    };
    auto* period = find<QComboBox>(&w->main, "PeriodComboBox");
    for (const Case& c : cases) {
        const int i = period->findText(QString::fromLatin1(c.period));
        period->setCurrentIndex(i);
        // Setting the index from code does not emit activated, so the test emits it as a user's
        // choice would.
        Q_EMIT period->activated(i);
        // Typed keys add to the text already there, so the previous search has to go first.
        search->clear();
        QTest::keyClicks(search, QString::fromLatin1(c.typed));
        EXPECT_EQ(column(HistoryModel::ProjectColumn), c.rows) << c.typed;
    }
}

TEST_F(HistoryView, ASearchThatDropsTheSelectedRowLeavesTheWindowStanding) {
    // The selection change that the filter causes used to repaint the old
    // row through the filter again, which dropped it again, until the stack
    // ran out.
    auto* search = find<QLineEdit>(&w->main, "HistorySearchEdit");
    // Small stands above Big in the list and Secret below it, so the selected row vanishes once
    // before and once after the row that stays.
    for (const char* selected : {"Small", "Secret"}) {
        search->clear();
        selectRow(list, rowOf(selected));
        ASSERT_EQ(w->main.getSelectedZipFile()->projectName(), QString::fromLatin1(selected));
        QTest::keyClicks(search, QStringLiteral("big"));
        EXPECT_EQ(column(HistoryModel::ProjectColumn), QStringList({"Big"}));
        const HistoryEntry* now = w->main.getSelectedZipFile();
        // Having no selection and having moved to Big are both accepted; an entry the search has
        // hidden is not.
        EXPECT_TRUE(!now || now->projectName() == QStringLiteral("Big")) << selected;
        search->clear();
        EXPECT_EQ(column(HistoryModel::ProjectColumn).size(), 3);
    }
}

TEST_F(HistoryView, OpenHandsTheArchiveToTheDesktop) {
    selectRow(list, rowOf("Big"));
    click(&w->main, "OpenArchiveButton");
    // last() must not be called on an empty list, so the test stops here if nothing was requested.
    ASSERT_FALSE(e.shell.isEmpty());
    EXPECT_EQ(e.shell.last(),
              qMakePair(int(ShellOpen::ShellRequest::OpenFile), QString(archive("Big"))));
}

TEST_F(HistoryView, TestChecksEveryEntryAndShowsTheOutcome) {
    const Shown good = test("Small");
    EXPECT_EQ(good.icon, QMessageBox::Information);
    EXPECT_TRUE(good.text.contains(archive("Small")));
    EXPECT_EQ(cell(list, rowOf("Small"), HistoryModel::ResultColumn), QStringLiteral("Tested: OK"));

    // The AES entry's authentication code, under the project's password.
    EXPECT_EQ(test("Secret").icon, QMessageBox::Information);
    // The archive stays as it was built with pa55; just the password that the project supplies
    // changes, so the test of the archive has to fail.
    w->main.projects()
        .findProject(QStringLiteral("Secret"))
        ->setZipPassword(QStringLiteral("wrong"));
    const Shown wrong = test("Secret");
    EXPECT_EQ(wrong.icon, QMessageBox::Critical);
    EXPECT_TRUE(wrong.text.contains(archive("Secret")));
    EXPECT_EQ(cell(list, rowOf("Secret"), HistoryModel::ResultColumn),
              QStringLiteral("Tested: failed"));

    // One byte flipped in Big's data.
    QByteArray bytes = qxtest::readBytes(archive("Big"));
    // Offset 1000 lies past the short header at the front and inside the 50000 bytes of data.bin.
    // Flipping one bit keeps the length, so the archive can still be opened and the damage shows
    // only when the entry's data is checked.
    bytes[1000] = char(bytes[1000] ^ 0x01);
    ASSERT_TRUE(qxtest::writeBytes(archive("Big"), bytes));
    const Shown bad = test("Big");
    EXPECT_EQ(bad.icon, QMessageBox::Critical);
    EXPECT_TRUE(bad.text.contains(archive("Big")));
    EXPECT_TRUE(bad.text.contains(QStringLiteral("data.bin"))) << bad.text.toStdString();
    EXPECT_EQ(cell(list, rowOf("Big"), HistoryModel::ResultColumn),
              QStringLiteral("Tested: failed"));

    // The results are saved with the history.
    HistoryList saved;
    // A separate list read from disk shows that the results were written and not merely displayed.
    // Its order is the history's: 0 is Small and 1 is Big.
    saved.loadFromFile(e.historyPath(), QStringLiteral("ZIPList"));
    ASSERT_EQ(saved.count(), 3);
    EXPECT_EQ(saved.getZipFile(0)->result(), QStringLiteral("Tested: OK"));
    EXPECT_EQ(saved.getZipFile(1)->result(), QStringLiteral("Tested: failed"));
}

TEST_F(HistoryView, WithoutTheProjectThePasswordIsAskedFor) {
    struct Case {
        const char* typed;
        QMessageBox::Icon icon;
        const char* result;
    };
    const Case cases[] = {
        {"pa55", QMessageBox::Information, "Tested: OK"},
        {"pa56", QMessageBox::Critical, "Tested: failed"},
    };
    // The history entry still names Secret, so after the renaming no project matches it and the
    // password has to come from the user.
    w->main.projects()
        .findProject(QStringLiteral("Secret"))
        ->setProjectName(QStringLiteral("Gone"));
    for (const Case& c : cases) {
        // Empty again for each case, so the second round also proves that the password is asked
        // for anew and not remembered from the first.
        QString asked;
        // Set up before test() clicks the button, because the dialog blocks that click until it is
        // answered. The captured references stay valid, as the click happens within this round.
        whenModal([&asked, &c](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            // Any other dialog is closed, so that it cannot hold up the test waiting for an
            // answer.
            if (!input) {
                dialog->close();
                return;
            }
            asked = input->labelText();
            auto* field = input->findChild<QLineEdit*>();
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            QTest::keyClick(field, Qt::Key_Return);
        });
        const Shown box = test("Secret");
        EXPECT_TRUE(asked.contains(archive("Secret"))) << asked.toStdString();
        EXPECT_EQ(box.icon, c.icon) << c.typed;
        EXPECT_EQ(cell(list, rowOf("Secret"), HistoryModel::ResultColumn),
                  QString::fromLatin1(c.result));
    }
}

TEST_F(HistoryView, DeletionsAskFirstAndUndoPutsTheEntriesBackInPlace) {
    // Reads the history file afresh on each call, so it reports what is on disk and not what the
    // window holds.
    auto saved = [this] {
        HistoryList h;
        h.loadFromFile(e.historyPath(), QStringLiteral("ZIPList"));
        QStringList names;
        for (int i = 0; i < h.count(); ++i)
            names << h.getZipFile(i)->projectName();
        return names;
    };
    const QStringList all({"Small", "Big", "Secret"});
    auto rows = [this] { return column(HistoryModel::ProjectColumn); };

    // Enter on the question answers No: nothing goes.
    list->model()->setData(list->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    click(&w->main, "DeleteZIPFilesButton");
    EXPECT_EQ(rows(), all);

    struct Case {
        const char* action; // what deletes
        QStringList left;
    };
    // Each round ends by undoing its deletion, so the next one starts again from three rows.
    const Case cases[] = {
        {"DeleteZIPFilesButton", {"Small", "Secret"}},
        {"DeleteAllZIPFilesButton", {}},
        {"Del", {"Small", "Secret"}}, // on the selected row, Big
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        {
            // The inner scopes end one watch before the next begins, so a question is answered
            // either No or Yes and not by both.
            BoxWatch no(QMessageBox::No);
            if (QLatin1String(c.action) == QLatin1String("Del")) {
                focusList();
                // Selected in the No round alone: the Yes round sends Delete without selecting
                // again, so a declined deletion must leave the selection on Big.
                selectRow(list, 1);
                QTest::keyClick(list, Qt::Key_Delete);
            } else {
                click(&w->main, c.action);
            }
            // Exactly one question per deletion; a second box would be counted too.
            EXPECT_EQ(no.count, 1);
            EXPECT_EQ(rows(), all);
        }
        {
            BoxWatch yes(QMessageBox::Yes);
            if (QLatin1String(c.action) == QLatin1String("Del")) {
                focusList();
                QTest::keyClick(list, Qt::Key_Delete);
            } else
                click(&w->main, c.action);
            EXPECT_EQ(yes.count, 1);
        }
        EXPECT_EQ(rows(), c.left);
        EXPECT_EQ(saved(), c.left);
        // Ctrl+Z where the list has the focus, as a user would.
        focusList();
        press(&w->main, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(rows(), all);
        EXPECT_EQ(saved(), all);
    }
    // Two deletions undone from the History menu's item, last one first.
    BoxWatch yes(QMessageBox::Yes);
    focusList();
    selectRow(list, 0);
    QTest::keyClick(list, Qt::Key_Delete);
    focusList();
    // With Small gone the rows are Big and Secret, so row 1 is now Secret and Big is the one left.
    selectRow(list, 1);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(rows(), QStringList({"Big"}));
    QAction* undo = find<QAction>(&w->main, "UndoDeleteAction");
    ASSERT_TRUE(find<QMenu>(&w->main, "HistoryMenu")->actions().contains(undo));
    // The last deletion comes back first: Secret returns behind Big, and the next undo puts Small
    // in front of both.
    undo->trigger();
    EXPECT_EQ(rows(), QStringList({"Big", "Secret"}));
    undo->trigger();
    EXPECT_EQ(rows(), all);
    // Also shows that the rounds above left nothing to undo.
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(HistoryView, ADateWrittenUnderAnotherLocaleStillShowsUnderToday) {
    // German short dates, read by a program running in the C locale.
    HistoryEntry german = historyEntry(QStringLiteral("German"));
    // Day and month without leading zeros, so 5 March 2024 would be written 5.3.2024.
    german.setFileDate(QDate::currentDate().toString(QStringLiteral("d.M.yyyy")));
    w->main.zipList().addFile(std::make_unique<HistoryEntry>(german));
    HistoryEntry old = historyEntry(QStringLiteral("Old"));
    // 400 days back is outside today on any date, so this entry must stay hidden. That shows the
    // filter reads such dates and does not simply let them through.
    old.setFileDate(QDate::currentDate().addDays(-400).toString(QStringLiteral("d.M.yyyy")));
    w->main.zipList().addFile(std::make_unique<HistoryEntry>(old));
    auto* period = find<QComboBox>(&w->main, "PeriodComboBox");
    const int today = period->findText(QStringLiteral("Today"));
    period->setCurrentIndex(today);
    // Choosing the period rebuilds the rows, which also brings in the entries added straight to
    // zipList().
    Q_EMIT period->activated(today);
    EXPECT_EQ(column(HistoryModel::ProjectColumn),
              QStringList({"Small", "Big", "Secret", "German"}));
    // And it shows in the user's own format, as the others do.
    EXPECT_EQ(cell(list, rowOf("German"), HistoryModel::DateColumn),
              ShortDateFormat::system().format(QDate::currentDate()));
}

} // namespace
