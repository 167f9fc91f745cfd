/*
 * Drives the project editor and the pattern dialog through their widgets and checks both what the
 * user sees and what reaches the Project. A test first queues a lambda with whenModal and then
 * calls addProject or editProject, which stays in the modal dialog while the lambda finds controls
 * by object name, types and clicks. The lambda therefore has to be queued before the call, and has
 * to end by closing the editor so that the call returns. What it sees goes into local variables,
 * and the expectations on them mostly follow after the call. Table-driven suites cover row moves,
 * keys, version extraction and refused input, and the last tests measure names and layout, partly
 * in child processes with small screens.
 */
#include "ui/ProjectDialog.h"

#include "platform/Platform.h"
#include "store/Project.h"
#include "store/ValueProtection.h"
#include "ui/PatternDialog.h"
#include "ui/ShellOpen.h"

#include "../engine/PeFixture.h"
#include "QxTestSupport.h"
#include "UiTestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qxtest::ui;

namespace {

// The two dialogs as the program creates them: one of each, reused.
struct Dialogs {
    // Declared before the editor, which is given its address. Members are destroyed in reverse
    // order, so the editor goes first and never holds a pointer to a pattern dialog that is gone.
    PatternDialog select;
    ProjectDialog edit{&select};
};

// The record a save writes, a password in it sealed under a key of its own.
QStringList record(const Project& p) {
    // Stands before the protection that works on its path, so the folder outlives it. Both end
    // with the function, and only the list of text lines leaves.
    QTemporaryDir keys;
    ValueProtection protection(keys.path());
    NameValueList l;
    p.saveToList(l, QStringLiteral("P."), protection);
    return l.toStringList();
}

void addPattern(Project& p, const QString& file, const QString& rename, const QString& exclude,
                bool sub, bool junk) {
    // The order here is that of SourcePattern, not of the parameters: the two flags come before
    // the rename mask and the exclusions. Swapping the flags, or the two strings, would still
    // compile.
    p.patterns().push_back({file, sub, junk, rename, exclude});
}

QStringList patternFiles(const Project& p) {
    QStringList files;
    for (const SourcePattern& pattern : p.patterns())
        files << pattern.files;
    return files;
}

// A project with every field the dialog edits set (no password: its stored
// form is encrypted afresh on every save, so records would differ), over
// SourceFolder, which the editor requires to exist.
void fillSample(Project& p, const QString& sourceFolder) {
    p.setProjectName(QStringLiteral("Tools"));
    p.setGroupName(QStringLiteral("Builds"));
    p.setVersion(QStringLiteral("1.4.0.12"));
    p.setVerExtract(true);
    // Differs from what a new project shows, as do the format and the overwrite flag below.
    // NewProjectOpensWithTheDefaults relies on this to tell real defaults from values left over
    // from the project passed in.
    p.setVerExtractMode(VerExtractMode::ExeFile);
    p.setVerRegExp(QStringLiteral("[0-9.]+"));
    p.setVerFormat(QStringLiteral("%d?.%d?.%d?.%d"));
    p.setVerFileName(QStringLiteral("tool.exe"));
    p.setSourceFolder(sourceFolder);
    // One bare pattern and one with all its parts filled, so that a write-back that mixes up rows
    // or columns changes the record.
    addPattern(p, QStringLiteral("*.exe"), QString(), QString(), false, false);
    addPattern(p, QStringLiteral("*.txt"), QStringLiteral("{Name}.bak"),
               QStringLiteral("temp*.txt;old*.txt"), true, true);
    p.setDeleteAddedFiles(true);
    p.setExcludeFiles(QStringLiteral("*.tmp"));
    p.setOutputFolder(QStringLiteral("{OutDir}/{Ver}"));
    p.setZipFileName(QStringLiteral("tools-{Ver}.zip"));
    p.setOverwrite(false);
}

// R must be an existing row, since topLevelItem() gives null beyond the end. Columns 0 and 1 hold
// the pattern and the rename mask, 3 and 4 the sub-folder and junk-path flags as "Yes" or "No"; a
// row may read "*.doc", "{Name}.old", "", "Yes", "No".
QStringList row(QTreeWidget* l, int r) {
    QStringList cells;
    for (int c = 0; c < 5; ++c)
        cells << l->topLevelItem(r)->text(c);
    return cells;
}

QStringList captions(QTreeWidget* l) {
    QStringList r;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        r << l->topLevelItem(i)->text(0);
    return r;
}

QTreeWidget* srcList(QWidget* w) {
    return find<QTreeWidget>(w, "ProjectSrcFilesListView");
}
// Looks the control up as a QAbstractButton, so one helper serves push buttons, check boxes and
// radio buttons. A mouse click also emits clicked(), which setChecked() does not.
void click(QWidget* w, const char* name) {
    QTest::mouseClick(find<QAbstractButton>(w, name), Qt::LeftButton);
}

// Ctrl+click toggles one row and leaves the others alone, so after the clearing exactly the given
// rows are selected. A row given twice would end up unselected.
void selectRows(QTreeWidget* l, std::initializer_list<int> rows) {
    l->clearSelection();
    for (int r : rows) {
        // visualItemRect() answers in viewport coordinates, so the click goes to the viewport and
        // not to the tree around it.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          l->visualItemRect(l->topLevelItem(r)).center());
    }
}

// A project named "P" over SourceFolder; with a pattern, as "OK" requires.
Project namedProject(const QString& sourceFolder = QString(), bool withPattern = true) {
    // An empty source folder passes the checks of "OK", so tests that do not care about the folder
    // can leave it out.
    Project p;
    p.setProjectName(QStringLiteral("P"));
    p.setSourceFolder(sourceFolder);
    if (withPattern)
        addPattern(p, QStringLiteral("*.txt"), QString(), QString(), false, false);
    return p;
}

// Answers every message box that comes up while it lives with Button and
// keeps their texts, so a box that a step should not bring fails the test
// rather than blocking it.
class Boxes {
public:
    // Button must be one the expected box has, because QMessageBox::button() gives null for one it
    // lacks. A question with Yes and No therefore needs one of these passed in, while the default
    // suits plain warnings.
    explicit Boxes(QMessageBox::StandardButton button = QMessageBox::Ok) {
        // The code that opens a box is blocked in exec(), but timers go on firing in the box's own
        // event loop. That lets a poll answer a box from inside the call that brought it up.
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this, button] {
            // The active modal widget is often the editor itself; the cast then gives null and the
            // tick does nothing. The visibility test skips a box that is not on screen, such as
            // one already answered.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            titles << box->windowTitle();
            box->button(button)->click();
        });
        m_poll.start();
    }
    // Both lists grow together, so the same index in texts and titles belongs to the same box.
    QStringList texts;
    QStringList titles;

private:
    // Declared last, thus destroyed first: the connection, whose lambda holds this, ends before
    // the lists go. A QTimer cannot be copied either, which keeps the whole object in one place.
    QTimer m_poll;
};

// Records what the dialog asks the desktop to show.
struct ShellLog {
    ShellLog() {
        // Installing a handler returns the previous one, which the destructor puts back, so later
        // tests are not left with a lambda pointing to a dead object. Nested logs would have to
        // end in reverse order.
        old = ShellOpen::setShellHandler([this](ShellOpen::ShellRequest r, const QString& t) {
            // Kept as an int, so an expected list has to cast its requests the same way.
            requests << qMakePair(int(r), t);
            // Answers the dialog as if the request had been carried out, though it was only noted.
            return true;
        });
    }
    ~ShellLog() { ShellOpen::setShellHandler(old); }
    QList<QPair<int, QString>> requests;
    ShellOpen::ShellHandler old;
};

} // namespace

// Passes in a project that is already filled, so the test shows that addProject starts from
// defaults. Only the group comes from the call, as its third argument; the output folder shows the
// placeholder "{OutDir}" and not the "/out" given.
TEST(EditProjectForm, NewProjectOpensWithTheDefaults) {
    Dialogs d;
    Project p;
    fillSample(p, QStringLiteral("/src/tools"));
    QString caption, outFolder, zipName, format, group, name;
    // The flags and the row count start at values the checks below refuse, so a lambda that never
    // ran cannot pass for a dialog with defaults.
    bool overwrite = false, regExp = false;
    int rows = -1;
    whenModal([&](QWidget* w) {
        caption = w->windowTitle();
        name = find<QLineEdit>(w, "ProjectNameEdit")->text();
        group = find<QLineEdit>(w, "GroupNameEdit")->text();
        outFolder = find<QLineEdit>(w, "ProjectOutFolderEdit")->text();
        zipName = find<QLineEdit>(w, "ProjectZIPFileNameEdit")->text();
        format = find<QComboBox>(w, "VerFormatComboBox")->currentText();
        overwrite = find<QCheckBox>(w, "OverwriteCheckBox")->isChecked();
        regExp = find<QRadioButton>(w, "VerRegExpRadioButton")->isChecked();
        rows = srcList(w)->topLevelItemCount();
        click(w, "CancelButton");
    });
    EXPECT_FALSE(d.edit.addProject(p, QStringLiteral("/out"), QStringLiteral("Web")));
    EXPECT_EQ(caption, QStringLiteral("Add New Project"));
    EXPECT_EQ(name, QString());
    EXPECT_EQ(group, QStringLiteral("Web"));
    EXPECT_EQ(outFolder, QStringLiteral("{OutDir}"));
    EXPECT_EQ(zipName, QStringLiteral("{ProjectName}.zip"));
    EXPECT_EQ(format, QStringLiteral("%d.%d.%d.%d"));
    EXPECT_TRUE(overwrite);
    EXPECT_TRUE(regExp);
    EXPECT_EQ(rows, 0);
    // Two patterns went in and none is left, although the dialog was cancelled: addProject resets
    // the project it is given before the user decides anything.
    EXPECT_TRUE(p.patterns().empty());
}

TEST(EditProjectForm, OKWritesBackEveryFieldAsShownAndCancelNothing) {
    QTemporaryDir src;
    Dialogs d;
    Project p;
    fillSample(p, src.path());
    // Taken before the first showing and compared after Cancel and again after an "OK" without
    // changes. This works because the sample holds no password.
    const QStringList before = record(p);

    QString caption;
    whenModal([&](QWidget* w) {
        caption = w->windowTitle();
        QTest::keyClicks(find<QLineEdit>(w, "ProjectNameEdit"), QStringLiteral("X"));
        click(w, "VerRegExpRadioButton");
        click(w, "OverwriteCheckBox");
        // Deletes the row from the list widget only; the project's own patterns must stay as they
        // are until "OK".
        selectRows(srcList(w), {0});
        QTest::keyClick(srcList(w), Qt::Key_Delete);
        // The Cancel button drops the changes without a question, unlike Escape, which asks once
        // something was typed.
        click(w, "CancelButton");
    });
    EXPECT_FALSE(d.edit.editProject(p, QStringLiteral("/out"), false));
    EXPECT_EQ(caption, QStringLiteral("Edit Project"));
    EXPECT_EQ(record(p), before);

    // Nothing was changed before this Escape, so the editor closes at once and no question needs
    // an answer.
    whenModal(
        [](QWidget* w) { QTest::keyClick(find<QLineEdit>(w, "VersionEdit"), Qt::Key_Escape); });
    EXPECT_FALSE(d.edit.editProject(p, QStringLiteral("/out"), true));
    // The third argument was true this time, which marks the project as new and changes the
    // caption. It can still be read after closing because the dialog object is reused.
    EXPECT_EQ(d.edit.windowTitle(), QStringLiteral("Add New Project"));

    // "OK" without a change gives the same record back.
    whenModal([](QWidget* w) { click(w, "OKButton"); });
    EXPECT_TRUE(d.edit.editProject(p, QStringLiteral("/out"), false));
    EXPECT_EQ(record(p), before);

    // Typed texts are kept untrimmed, flags and mode come from the controls.
    whenModal([](QWidget* w) {
        // End drops a selection and puts the caret last, so the typing appends: "Tools" becomes
        // "Tools 2 ", with its trailing blank.
        QTest::keyClick(find<QLineEdit>(w, "ProjectNameEdit"), Qt::Key_End);
        QTest::keyClicks(find<QLineEdit>(w, "ProjectNameEdit"), QStringLiteral(" 2 "));
        // The sample has no password, so both fields start empty. The same text has to go into
        // both, or "OK" would refuse the mismatch.
        QTest::keyClicks(find<QLineEdit>(w, "ProjectZIPPasswordEdit"), QStringLiteral("secret"));
        QTest::keyClicks(find<QLineEdit>(w, "ConfirmPasswordEdit"), QStringLiteral("secret"));
        click(w, "VerRegExpRadioButton");
        click(w, "OverwriteCheckBox");
        click(w, "DeleteAddedFilesCheckBox");
        // Tied to the order of the format list: index 2 must be "?%d.?%d.?%d.%d", which is checked
        // below.
        find<QComboBox>(w, "VerFormatComboBox")->setCurrentIndex(2);
        // Return in a line edit stands for "OK", so no button is clicked here.
        QTest::keyClick(find<QLineEdit>(w, "GroupNameEdit"), Qt::Key_Return);
    });
    EXPECT_TRUE(d.edit.editProject(p, QStringLiteral("/out"), false));
    EXPECT_EQ(p.projectName(), QStringLiteral("Tools 2 "));
    EXPECT_EQ(p.zipPassword(), QStringLiteral("secret"));
    // The sample began with ExeFile, overwrite off and delete on. This check and the next two
    // therefore pass only if the clicks above reached the project.
    EXPECT_EQ(p.verExtractMode(), VerExtractMode::RegExp);
    EXPECT_TRUE(p.overwrite());
    EXPECT_FALSE(p.deleteAddedFiles());
    EXPECT_EQ(p.verFormat(), QStringLiteral("?%d.?%d.?%d.%d"));
    ASSERT_EQ(p.patterns().size(), 2u);
    EXPECT_EQ(p.patterns()[1].excludes, QStringLiteral("temp*.txt;old*.txt"));
}

TEST(EditProjectForm, EmptyNameWarnsAndStaysOpenABlankIsAccepted) {
    QTemporaryDir dir;
    const QString file = qxtest::createFile(dir.filePath("a.txt"));
    Dialogs d;
    Project p;
    BoxSeen seen;
    bool stillOpen = false;
    whenModal([&](QWidget* w) {
        // A pattern, so that the name is the only thing missing.
        dropFiles(srcList(w)->viewport(), {file});
        // Has to be set up before the click: the warning blocks inside "OK", and the next line
        // runs only once the box has been answered.
        answerBox(seen, QMessageBox::Ok, w);
        click(w, "OKButton");
        stillOpen = w->isVisible();
        // A single blank is enough. The name is tested for being empty and is stored untrimmed, so
        // the second "OK" closes the editor without a box.
        QTest::keyClicks(find<QLineEdit>(w, "ProjectNameEdit"), QStringLiteral(" "));
        click(w, "OKButton");
    });
    EXPECT_TRUE(d.edit.addProject(p, QString(), QString()));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Add New Project"));
    EXPECT_EQ(seen.text, QStringLiteral("Please, enter Project Name"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(p.projectName(), QStringLiteral(" "));
}

TEST(EditProjectForm, VersionFlagsExcludeEachOther) {
    Dialogs d;
    Project p = namedProject();
    p.setProjectName(QStringLiteral("Both"));
    // Both flags are set in the project, a state the two check boxes never show together. On
    // opening, extraction wins and auto-increment appears off.
    p.setVerAutoInc(true);
    p.setVerExtract(true);
    // The four values start as the opposite of what is expected, so reading nothing fails the
    // test.
    bool autoAtOpen = true, extractAtOpen = false, autoAfterClick = false, extractAfterClick = true;
    whenModal([&](QWidget* w) {
        autoAtOpen = find<QCheckBox>(w, "VerAutoIncCheckBox")->isChecked();
        extractAtOpen = find<QCheckBox>(w, "VerExtractCheckBox")->isChecked();
        // Ticking one box must clear the other. The later click on the extract box turns the pair
        // round again, so the project ends with extraction on and auto-increment off.
        click(w, "VerAutoIncCheckBox");
        autoAfterClick = find<QCheckBox>(w, "VerAutoIncCheckBox")->isChecked();
        extractAfterClick = find<QCheckBox>(w, "VerExtractCheckBox")->isChecked();
        click(w, "VerExtractCheckBox");
        click(w, "OKButton");
    });
    EXPECT_TRUE(d.edit.editProject(p, QString(), false));
    EXPECT_FALSE(autoAtOpen);
    EXPECT_TRUE(extractAtOpen);
    EXPECT_TRUE(autoAfterClick);
    EXPECT_FALSE(extractAfterClick);
    EXPECT_TRUE(p.verExtract());
    EXPECT_FALSE(p.verAutoInc());
}

TEST(EditProjectForm, ShowPasswordAndMaskOnEveryShow) {
    Dialogs d;
    Project p = namedProject();
    p.setZipPassword(QStringLiteral("pw"));
    QList<int> modes;
    QList<bool> shown;
    // Notes the echo mode and the check box as the dialog opens, then ticks the box and notes the
    // mode again.
    auto body = [&](QWidget* w) {
        auto* edit = find<QLineEdit>(w, "ProjectZIPPasswordEdit");
        modes << edit->echoMode();
        shown << find<QCheckBox>(w, "ShowPasswordCheckBox")->isChecked();
        click(w, "ShowPasswordCheckBox");
        modes << edit->echoMode();
    };
    whenModal([&](QWidget* w) {
        body(w);
        click(w, "ShowPasswordCheckBox");
        modes << find<QLineEdit>(w, "ProjectZIPPasswordEdit")->echoMode();
        // Leaves the box ticked and the password readable when the first showing ends. The second
        // showing then proves that opening masks again: the five modes are Password, Normal,
        // Password from the first and Password, Normal from the second.
        click(w, "ShowPasswordCheckBox");
        click(w, "CancelButton");
    });
    EXPECT_FALSE(d.edit.editProject(p, QString(), false));
    whenModal([&](QWidget* w) {
        body(w);
        click(w, "CancelButton");
    });
    EXPECT_FALSE(d.edit.editProject(p, QString(), false));
    EXPECT_EQ(modes, QList<int>({QLineEdit::Password, QLineEdit::Normal, QLineEdit::Password,
                                 QLineEdit::Password, QLineEdit::Normal}));
    EXPECT_EQ(shown, QList<bool>({false, false}));
}

TEST(EditProjectForm, PatternsAddEditDeleteByButtonsKeysAndDoubleClick) {
    Dialogs d;
    // The folder need not exist, since the editor is cancelled and the check made by "OK" is not
    // reached.
    Project p = namedProject(QStringLiteral("/data/src"), false);
    addPattern(p, QStringLiteral("a.txt"), QString(), QString(), true, false);
    QString seenFolder, seenPattern;
    bool seenSub = false, seenJunk = true, editAtOpen = true, editWithRow = false;
    QStringList addedRow, editedRow;
    QStringList AfterDelete;
    int selectedAfterAdd = -1;
    whenModal([&](QWidget* w) {
        QTreeWidget* l = srcList(w);
        editAtOpen = find<QPushButton>(w, "EditSrcFileButton")->isEnabled();
        // "Add..." opens the pattern dialog empty, with the source folder.
        whenModal(
            [&](QWidget* s) {
                // The pattern dialog gets the folder with a closing slash: "/data/src" arrives as
                // "/data/src/".
                seenFolder = d.select.sourceFolder();
                QTest::keyClicks(find<QLineEdit>(s, "FileNameEdit"), QStringLiteral("*.doc"));
                QTest::keyClicks(find<QLineEdit>(s, "RenameEdit"), QStringLiteral("{Name}.old"));
                click(s, "SubFoldersCheckBox");
                click(s, "OKButton");
            },
            w);
        click(w, "AddSrcFileButton");
        // A new pattern goes to the end, so it is row 1 after the one existing row, and the checks
        // below expect it to be unselected.
        addedRow = row(l, 1);
        selectedAfterAdd = int(l->selectedItems().size());

        // Space on a selected row edits it.
        selectRows(l, {0});
        editWithRow = find<QPushButton>(w, "EditSrcFileButton")->isEnabled();
        whenModal(
            [&](QWidget* s) {
                seenPattern = find<QLineEdit>(s, "FileNameEdit")->text();
                seenSub = find<QCheckBox>(s, "SubFoldersCheckBox")->isChecked();
                seenJunk = find<QCheckBox>(s, "JunkPathCheckBox")->isChecked();
                // The box was off when the dialog opened, so this click must turn the last cell of
                // the row into "Yes".
                click(s, "JunkPathCheckBox");
                click(s, "OKButton");
            },
            w);
        QTest::keyClick(l, Qt::Key_Space);
        // The key press returns only after the pattern dialog has closed, so the row already shows
        // the edit.
        editedRow = row(l, 0);

        // A double click edits too; cancelled, the row stays.
        whenModal(
            [&](QWidget* s) {
                QTest::keyClicks(find<QLineEdit>(s, "FileNameEdit"), QStringLiteral("zzz"));
                click(s, "CancelButton");
            },
            w);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {},
                           l->visualItemRect(l->topLevelItem(0)).center());

        // Two rows selected and the Delete key: both go, without a question.
        selectRows(l, {0, 1});
        QTest::keyClick(l, Qt::Key_Delete);
        AfterDelete = captions(l);
        click(w, "CancelButton");
    });
    EXPECT_FALSE(d.edit.editProject(p, QString(), false));
    EXPECT_FALSE(editAtOpen);
    EXPECT_TRUE(editWithRow);
    EXPECT_EQ(seenFolder, QStringLiteral("/data/src/"));
    EXPECT_EQ(addedRow, QStringList({"*.doc", "{Name}.old", "", "Yes", "No"}));
    EXPECT_EQ(selectedAfterAdd, 0);
    EXPECT_EQ(seenPattern, QStringLiteral("a.txt"));
    EXPECT_TRUE(seenSub);
    EXPECT_FALSE(seenJunk);
    EXPECT_EQ(editedRow, QStringList({"a.txt", "", "", "Yes", "Yes"}));
    EXPECT_TRUE(AfterDelete.isEmpty());
    // The list was added to, edited and emptied, yet the cancelled editor leaves the project with
    // its one original pattern.
    EXPECT_EQ(patternFiles(p), QStringList({"a.txt"}));
}

// The list holds the rows "1" to "4". Selected and target count from 0 in the list before the
// move, while expected holds the captions after it.
struct MoveCase {
    const char* name;
    std::vector<int> selected;
    int target; // -1: empty space below the rows
    QStringList expected;
};

class EditProjectMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(EditProjectMove, DraggedRowsLandBeforeTheTarget) {
    const MoveCase& c = GetParam();
    Dialogs d;
    Project p = namedProject(QString(), false);
    for (const char* f : {"1", "2", "3", "4"})
        addPattern(p, QString::fromLatin1(f), QString(), QString(), false, false);
    QStringList after;
    int stillSelected = -1;
    whenModal([&](QWidget* w) {
        QTreeWidget* l = srcList(w);
        l->clearSelection();
        for (int r : c.selected)
            l->topLevelItem(r)->setSelected(true);
        // Takes the indexes of all five columns, as whole rows are dragged, and lets the list's
        // own model pack them. Data from another list is refused, which
        // DragsFromElsewhereAreRefused checks.
        QModelIndexList indexes;
        for (int r : c.selected)
            for (int col = 0; col < 5; ++col)
                indexes << l->model()->index(r, col);
        // mimeData() returns an object the caller owns. The three events below only point to it,
        // so it has to outlive the last of them.
        std::unique_ptr<QMimeData> data(l->model()->mimeData(indexes));
        // Aims at the middle of the target row or, for -1, at a point 3 pixels above the bottom
        // edge of the viewport, which must lie below the last row.
        const QPoint at = c.target >= 0 ? l->visualItemRect(l->topLevelItem(c.target)).center()
                                        : QPoint(5, l->viewport()->height() - 3);
        // QDrag::exec() would run a loop of its own, so the events of a drag are sent by hand in
        // their natural order: enter, move, drop.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(l->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(l->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(l->viewport(), &drop);
        after = captions(l);
        stillSelected = int(l->selectedItems().size());
        click(w, "OKButton");
    });
    EXPECT_TRUE(d.edit.editProject(p, QString(), false));
    EXPECT_EQ(after, c.expected);
    EXPECT_EQ(stillSelected, 0);
    // The order has to hold in the project as well, not only in the list on screen.
    EXPECT_EQ(patternFiles(p), c.expected);
}

// Dragged rows keep their own order and land before the target: "1" and "3" dropped on "4" give 2,
// 1, 3, 4. Empty space means the end, so "1" and "2" give 3, 4, 1, 2. A target that is itself
// dragged must not upset the order: "2" and "3" dropped on "2" change nothing. The case names
// become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditProjectMove,
    ::testing::Values(MoveCase{"RowsOneAndThreeOntoFour", {0, 2}, 3, {"2", "1", "3", "4"}},
                      MoveCase{"RowOntoItself", {1}, 1, {"1", "2", "3", "4"}},
                      MoveCase{"RowFourOntoOne", {3}, 0, {"4", "1", "2", "3"}},
                      MoveCase{"OntoEmptySpace", {0, 1}, -1, {"3", "4", "1", "2"}},
                      MoveCase{"OntoASelectedRowWithMoreBelow", {1, 2}, 1, {"1", "2", "3", "4"}}),
    [](const auto& Info) { return std::string(Info.param.name); });

// ---- keyboard -------------------------------------------------------------------

namespace {

// While it lives, cancels every pattern dialog that opens over the editor and
// keeps the pattern each one showed.
class PatternDialogWatch {
public:
    // Polls like Boxes, so it can deal with more than one dialog and is content when none comes.
    // That suits the Enter cases, where some open the pattern dialog and others must not.
    PatternDialogWatch() {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // The editor is modal too. The object name keeps the watch from cancelling the editor
            // itself, and the visibility test from counting a dialog that is not on screen.
            if (!modal || modal->objectName() != QStringLiteral("SelectFileForm") ||
                !modal->isVisible())
                return;
            patterns << find<QLineEdit>(modal, "FileNameEdit")->text();
            click(modal, "CancelButton");
        });
        m_poll.start();
    }
    // An empty entry means a dialog opened with an empty pattern; an empty list means that none
    // opened.
    QStringList patterns;

private:
    QTimer m_poll;
};

// The keys are pressed in turn after the list takes the focus; the list of keys may be empty.
struct ListKeyCase {
    const char* name;
    std::vector<QKeyCombination> keys;
};

class EditProjectListKeys : public ::testing::TestWithParam<ListKeyCase> {};

} // namespace

TEST_P(EditProjectListKeys, TheOnlyRowIsSelectedAndEditAndDeleteTakeIt) {
    Dialogs d;
    Project p = namedProject(QString(), false);
    addPattern(p, QStringLiteral("only.txt"), QString(), QString(), false, false);
    int selected = -1;
    bool editEnabled = false;
    // Starts with an entry, since an empty list is the expected result and must come from the
    // dialog.
    QStringList afterDelete = {QStringLiteral("not deleted")};
    whenModal([&](QWidget* w) {
        QTreeWidget* l = srcList(w);
        // Tab into the list of the active window, as a keyboard user does.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // Focus alone has to select the only row, because the case FocusAlone presses no key
        // before the selection is counted.
        l->setFocus(Qt::TabFocusReason);
        for (QKeyCombination key : GetParam().keys)
            QTest::keyClick(l, key.key(), key.keyboardModifiers());
        selected = int(l->selectedItems().size());
        editEnabled = find<QPushButton>(w, "EditSrcFileButton")->isEnabled();
        // Works on whatever the keys above left selected; with no row selected there would be
        // nothing to delete and the caption would remain.
        QTest::keyClick(l, Qt::Key_Delete);
        afterDelete = captions(l);
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(editEnabled);
    EXPECT_TRUE(afterDelete.isEmpty()) << afterDelete.join(u',').toStdString();
}

// Ctrl+Space usually toggles the current row in an item view. One press and two presses both
// expect the row to be selected here, so the keys must not leave the only row unselected.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditProjectListKeys,
    ::testing::Values(ListKeyCase{"FocusAlone", {}}, ListKeyCase{"Down", {Qt::Key_Down}},
                      ListKeyCase{"Home", {Qt::Key_Home}},
                      ListKeyCase{"CtrlSpace", {Qt::ControlModifier | Qt::Key_Space}},
                      ListKeyCase{"CtrlSpaceTwice",
                                  {Qt::ControlModifier | Qt::Key_Space,
                                   Qt::ControlModifier | Qt::Key_Space}}),
    [](const auto& Info) { return std::string(Info.param.name); });

// StaysOpen means Enter was used up by a control inside the editor. The other two match the true
// and false that editProject returns.
enum class Ending { StaysOpen, Accepted, Rejected };

struct EnterCase {
    const char* name;
    const char* focus;        // the control Enter is pressed in
    QStringList patternsSeen; // the pattern dialog opened with these
    Ending ending;            // what Enter did to the editor
};

class EditProjectEnter : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EditProjectEnter, PressesTheFocusedButtonEditsTheFocusedRowElseMeansOK) {
    const EnterCase& c = GetParam();
    Dialogs d;
    Project p = namedProject(QString(), false);
    addPattern(p, QStringLiteral("first.txt"), QString(), QString(), false, false);
    addPattern(p, QStringLiteral("second.txt"), QString(), QString(), false, false);
    // Has to live through the whole editProject call, since it closes the pattern dialogs that
    // Enter opens.
    PatternDialogWatch watch;
    bool stillOpen = false;
    whenModal([&](QWidget* w) {
        auto* target = find<QWidget>(w, c.focus);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        target->setFocus(Qt::TabFocusReason);
        // With the focus on the first row, Down moves to the second. The case PatternRow expects
        // "second.txt", which shows that Enter edits the current row and not simply the first.
        if (auto* l = qobject_cast<QTreeWidget*>(target))
            QTest::keyClick(l, Qt::Key_Down);
        // Goes to the widget that really holds the focus and not to target, so the case also fails
        // if the focus ended up elsewhere.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Reached only after a pattern dialog opened by Enter has been cancelled by the watch, so
        // visible here means that the editor itself is still open.
        stillOpen = w->isVisible();
        if (stillOpen)
            click(w, "CancelButton");
    });
    const bool accepted = d.edit.editProject(p, QString(), false);
    EXPECT_EQ(watch.patterns, c.patternsSeen);
    EXPECT_EQ(stillOpen, c.ending == Ending::StaysOpen);
    EXPECT_EQ(accepted, c.ending == Ending::Accepted);
}

// A check box reacts to Space and not to Enter, so Enter there must act as "OK", just as it does
// in a text field. On a push button it presses that button, even when the button is Cancel.
INSTANTIATE_TEST_SUITE_P(
    Controls, EditProjectEnter,
    ::testing::Values(
        EnterCase{"AddButton", "AddSrcFileButton", {""}, Ending::StaysOpen},
        EnterCase{"PatternRow", "ProjectSrcFilesListView", {"second.txt"}, Ending::StaysOpen},
        EnterCase{"CancelButton", "CancelButton", {}, Ending::Rejected},
        EnterCase{"NameField", "ProjectNameEdit", {}, Ending::Accepted},
        EnterCase{"CheckBox", "OverwriteCheckBox", {}, Ending::Accepted}),
    [](const auto& Info) { return std::string(Info.param.name); });

struct EscapeCase {
    const char* name;
    bool change;                        // type into a field first
    QMessageBox::StandardButton answer; // to the question, if it comes
    bool asked;
    bool closed;
};

class EditProjectEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EditProjectEscape, AsksBeforeDroppingTypedChanges) {
    const EscapeCase& c = GetParam();
    Dialogs d;
    Project p = namedProject();
    bool asked = false, askedAtEscape = false, noIsDefault = false, closed = false;
    QString question;
    whenModal([&](QWidget* w) {
        if (c.change)
            QTest::keyClicks(find<QLineEdit>(w, "GroupNameEdit"), QStringLiteral("typed"));
        // Queued in every case, also when no question is expected: a question that should not come
        // is then answered and noted, where it would otherwise block the test.
        whenModal(
            [&](QWidget* m) {
                auto* box = qobject_cast<QMessageBox*>(m);
                // Some other modal window took the place of the question. It is closed without
                // setting asked, so the case fails on its expectations.
                if (!box) {
                    m->close();
                    return;
                }
                asked = true;
                question = box->text();
                // With "No" as the default button, a hasty Enter keeps the typed text.
                noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
                box->button(c.answer)->click();
            },
            w);
        QTest::keyClick(find<QWidget>(w, "ProjectNameEdit"), Qt::Key_Escape);
        askedAtEscape = asked;
        closed = !w->isVisible();
        // The answer "No" keeps the editor open, so it is ended here with Cancel, which asks
        // nothing.
        if (!closed)
            click(w, "CancelButton");
        // A question that never came leaves its watcher waiting: satisfy it.
        if (!askedAtEscape)
            QMessageBox(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No, w)
                .exec();
    });
    EXPECT_FALSE(d.edit.editProject(p, QString(), false));
    EXPECT_EQ(askedAtEscape, c.asked);
    EXPECT_EQ(closed, c.closed);
    if (c.asked) {
        EXPECT_TRUE(noIsDefault);
        EXPECT_EQ(question, QStringLiteral("Discard the changes to this project?"));
    }
    // Holds in all three cases, also after "typed" went into the field, because none of them ends
    // with "OK".
    EXPECT_EQ(p.groupName(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditProjectEscape,
    ::testing::Values(EscapeCase{"NothingChanged", false, QMessageBox::Yes, false, true},
                      EscapeCase{"ChangedAndKept", true, QMessageBox::No, true, false},
                      EscapeCase{"ChangedAndDropped", true, QMessageBox::Yes, true, true}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(EditProjectForm, DragsFromElsewhereAreRefused) {
    Dialogs d;
    // A plain tree with a model of its own. Its data has the usual format of Qt item models, which
    // the list must not take for its own rows.
    QTreeWidget other;
    other.setColumnCount(1);
    // The item belongs to the tree passed as its parent, which deletes it.
    new QTreeWidgetItem(&other, QStringList{"x"});
    Project p = namedProject();
    addPattern(p, QStringLiteral("1"), QString(), QString(), false, false);
    // Starts true, so that only a real refusal of the drag makes it false.
    bool accepted = true;
    whenModal([&](QWidget* w) {
        QTreeWidget* l = srcList(w);
        std::unique_ptr<QMimeData> data(other.model()->mimeData({other.model()->index(0, 0)}));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(l->viewport(), &enter);
        accepted = enter.isAccepted();
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_FALSE(accepted);
}

TEST(EditProjectForm, DroppedFilesBecomeRowsRelativeOnlyToTheExactFolder) {
    QTemporaryDir dir;
    const QString inside = qxtest::createFile(dir.filePath("Src/doc/read.txt"));
    const QString outside = qxtest::createFile(dir.filePath("Other/x.txt"));
    const QString version = qxtest::createFile(dir.filePath("Src/version.txt"));
    Dialogs d;
    Project p = namedProject();
    struct Step {
        QString folder;
        QStringList rows;
    };
    QList<Step> steps;
    QString verFile;
    whenModal([&](QWidget* w) {
        QTreeWidget* l = srcList(w);
        auto* folder = find<QLineEdit>(w, "ProjectSrcFolderEdit");
        // The same two files are dropped with the exact folder, with one that differs only in
        // letter case, and with none. Only the first makes the inner file relative; "src" for
        // "Src" leaves the full path, whatever the file system thinks of the two names.
        for (const QString& f : {dir.filePath("Src"), dir.filePath("src"), QString()}) {
            folder->setText(f);
            // Empties the widget directly, so that a step starts without the project's own pattern
            // and without the rows of the step before.
            l->clear();
            dropFiles(l->viewport(), {inside, outside});
            Step s{f, {}};
            for (int r = 0; r < l->topLevelItemCount(); ++r)
                s.rows << row(l, r).join(u'|');
            steps << s;
        }
        folder->setText(dir.filePath("Src"));
        // The version file lies inside the source folder, but a drop puts in its full path. The
        // browse button differs: it gives a relative one, as
        // VersionFileBrowseGivesAPathRelativeToTheSourceFolder shows.
        dropFiles(find<QLineEdit>(w, "VerFileNameEdit"), {version});
        verFile = find<QLineEdit>(w, "VerFileNameEdit")->text();
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    ASSERT_EQ(steps.size(), 3);
    // The five cells are joined with bars, so a pattern without rename mask and exclusions reads
    // "doc/read.txt", two empty cells, then "No" twice.
    EXPECT_EQ(steps[0].rows, QStringList({"doc/read.txt|||No|No", outside + "|||No|No"}));
    EXPECT_EQ(steps[1].rows, QStringList({inside + "|||No|No", outside + "|||No|No"}));
    EXPECT_EQ(steps[2].rows, QStringList({inside + "|||No|No", outside + "|||No|No"}));
    EXPECT_EQ(verFile, version);
}

TEST(EditProjectForm, DroppedFoldersTakeEverythingBelowAndReplaceFolderFields) {
    QTemporaryDir dir;
    qxtest::createFile(dir.filePath("Src/doc/read.txt"));
    const QString outsideFile = qxtest::createFile(dir.filePath("Other/x.txt"));
    const QString src = dir.filePath("Src");
    const QString other = dir.filePath("Other");
    Dialogs d;
    Project p = namedProject(src, false);
    p.setOutputFolder(QStringLiteral("{OutDir}/small"));
    QStringList rows;
    QString outFolder, srcFromFile, srcFromFolder;
    whenModal([&](QWidget* w) {
        QTreeWidget* l = srcList(w);
        // Inside the source folder, the folder itself, outside it, and a
        // folder URL with its trailing slash.
        for (const QString& f : {src + "/doc", src, other, src + "/doc/"})
            dropFiles(l->viewport(), {f});
        rows = captions(l);
        auto* out = find<QLineEdit>(w, "ProjectOutFolderEdit");
        // Puts the caret inside the old text, to show that a drop replaces the whole field and
        // does not insert at the caret.
        out->setCursorPosition(3);
        dropFiles(out, {other});
        outFolder = out->text();
        auto* source = find<QLineEdit>(w, "ProjectSrcFolderEdit");
        // A file dropped on a folder field stands for the folder that holds it, so "Other/x.txt"
        // gives "Other".
        dropFiles(source, {outsideFile});
        srcFromFile = source->text();
        dropFiles(source, {src + "/doc"});
        srcFromFolder = source->text();
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_EQ(rows, QStringList({"doc/**", "**", other + "/**", "doc/**"}));
    EXPECT_EQ(outFolder, other);
    EXPECT_EQ(srcFromFile, other);
    EXPECT_EQ(srcFromFolder, src + "/doc");
}

TEST(EditProjectForm, ExploreButtonsAskTheDesktop) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // Real files and folders, so that the buttons are tried on paths that exist.
    qxtest::createFile(root + QStringLiteral("/data/src/ver/version.txt"));
    qxtest::createFile(root + QStringLiteral("/abs/v.txt"));
    QDir().mkpath(root + QStringLiteral("/out/Site/1.2"));
    Dialogs d;
    Project p;
    p.setProjectName(QStringLiteral("Site"));
    p.setVersion(QStringLiteral("1.2"));
    p.setSourceFolder(root + QStringLiteral("/data/src/"));
    p.setVerFileName(QStringLiteral("ver/version.txt"));
    // Resolves with the second argument of editProject as {OutDir}: root "/out", then the name
    // "Site" and the version "1.2", which is the folder created above.
    p.setOutputFolder(QStringLiteral("{OutDir}/{ProjectName}/{Ver}"));
    // Installed before the editor opens, so the clicks below are only noted and do not reach the
    // desktop.
    ShellLog log;
    whenModal([&](QWidget* w) {
        click(w, "SrcFolderExploreButton");
        click(w, "OutFolderExploreButton");
        // The relative name is looked up below the source folder. The absolute path set next must
        // be passed on unchanged, without the source folder in front.
        click(w, "VerFileExploreButton");
        find<QLineEdit>(w, "VerFileNameEdit")->setText(root + QStringLiteral("/abs/v.txt"));
        click(w, "VerFileExploreButton");
        // With the three fields empty, the clicks that follow must ask for nothing: seven clicks
        // in all, but only four requests are expected.
        for (const char* name : {"ProjectSrcFolderEdit", "ProjectOutFolderEdit", "VerFileNameEdit"})
            find<QLineEdit>(w, name)->clear();
        click(w, "SrcFolderExploreButton");
        click(w, "OutFolderExploreButton");
        click(w, "VerFileExploreButton");
        click(w, "CancelButton");
    });
    d.edit.editProject(p, root + QStringLiteral("/out"), false);
    using ShellOpen::ShellRequest;
    const QList<QPair<int, QString>> expected{
        {int(ShellRequest::OpenFolder), root + "/data/src/"},
        {int(ShellRequest::OpenFolder), root + "/out/Site/1.2"},
        {int(ShellRequest::ShowFile), root + "/data/src/ver/version.txt"},
        {int(ShellRequest::ShowFile), root + "/abs/v.txt"},
    };
    EXPECT_EQ(log.requests, expected);
}

TEST(EditProjectForm, VersionFileBrowseGivesAPathRelativeToTheSourceFolder) {
    QTemporaryDir dir;
    const QString file = qxtest::createFile(dir.filePath("Src/bin/tool.exe"));
    Dialogs d;
    Project p = namedProject(dir.filePath("Src"));
    QString shown;
    whenModal([&](QWidget* w) {
        whenModal(
            [&](QWidget* open) {
                // Needs Qt's own file dialog, whose line edit has this object name; a native one
                // has no such child.
                open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
                // QFileDialog makes accept() protected, so it is called through QDialog, where it
                // is public. Being virtual, it still runs the file dialog's version.
                static_cast<QDialog*>(open)->accept();
            },
            w);
        click(w, "VerFileBrowseButton");
        shown = find<QLineEdit>(w, "VerFileNameEdit")->text();
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_EQ(shown, QStringLiteral("bin/tool.exe"));
}

// ---- "Extract Version" --------------------------------------------------------

struct ExtractCase {
    const char* name;
    const char* file;    // file name in the source folder ("" for none)
    const char* content; // "PE" for a PE image with version 1.0.0.0
    bool exeMode;
    // Which of the two it is depends on exeMode; the other setting is not touched by the test.
    const char* expression; // regular expression or format
    const char* message;    // "" when the version field changes; "@" stands for the path
    // Compared only when a message is expected; elsewhere NoIcon merely fills the place.
    QMessageBox::Icon icon;
    const char* version; // the version field afterwards
};

class EditProjectExtract : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(EditProjectExtract, ShowsTheVersionOrSaysWhy) {
    const ExtractCase& c = GetParam();
    QTemporaryDir dir;
    const QString src = dir.filePath("Src");
    QDir().mkpath(src);
    // The name on disk is fixed by the kind of content and not taken from c.file. That is how a
    // case can name a file that is absent, as "gone.txt" does.
    if (QByteArray(c.content) == "PE") {
        qxtest::pe::Options o;
        // The high word holds the major and the low word the minor number, so this is 1.0; the two
        // zero words below make it 1.0.0.0.
        o.fileVersionMs = 0x00010000;
        o.fileVersionLs = 0x00000000;
        qxtest::createFile(src + "/tool.exe", qxtest::pe::build(o));
    } else
        qxtest::createFile(src + "/version.txt", c.content);
    Dialogs d;
    Project p = namedProject();
    // A text that no extraction yields, so it shows whether the version field was left alone.
    p.setVersion(QStringLiteral("old"));
    p.setSourceFolder(src);
    p.setVerFileName(QString::fromLatin1(c.file));
    p.setVerExtractMode(c.exeMode ? VerExtractMode::ExeFile : VerExtractMode::RegExp);
    (c.exeMode ? p.setVerFormat(QString::fromLatin1(c.expression))
               : p.setVerRegExp(QString::fromUtf8(c.expression)));
    BoxSeen seen;
    QString version;
    whenModal([&](QWidget* w) {
        // Waits for a box only when one is due. The click below then returns after the box was
        // answered, so the version read next is final.
        if (*c.message)
            answerBox(seen, QMessageBox::Ok, w);
        click(w, "ExtractVersionButton");
        version = find<QLineEdit>(w, "VersionEdit")->text();
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_EQ(version, QString::fromLatin1(c.version));
    EXPECT_EQ(seen.shown, *c.message != 0);
    if (*c.message) {
        QString expected = QString::fromLatin1(c.message);
        // The path is known only at run time: for the case MissingFile the text names "gone.txt"
        // in the temporary "Src" folder.
        expected.replace(u'@', src + u'/' + QString::fromLatin1(c.file));
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QStringLiteral("Extract Version"));
        EXPECT_EQ(seen.text, expected);
        EXPECT_EQ(seen.icon, c.icon);
    }
    EXPECT_EQ(p.version(), QStringLiteral("old")); // cancelled: the project keeps its version
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditProjectExtract,
    ::testing::Values(
        ExtractCase{"RegExpOnText", "version.txt", "Name\r\nVersion: 2.5.1\r\n", false,
                    "(?<=Version: )[\\d.]+", "", QMessageBox::NoIcon, "2.5.1"},
        ExtractCase{"FormatOnPE", "tool.exe", "PE", true, "%d?.%d?.%d?.%d", "", QMessageBox::NoIcon,
                    "1"},
        ExtractCase{"NoFileName", "", "", false, "x", "Please, enter Version File name.",
                    QMessageBox::Warning, "old"},
        ExtractCase{"NoExpression", "version.txt", "1", false, "",
                    "Please, enter Version Regular Expression.", QMessageBox::Warning, "old"},
        ExtractCase{"NoFormat", "tool.exe", "PE", true, "", "Please, enter Version Format.",
                    QMessageBox::Warning, "old"},
        ExtractCase{"MissingFile", "gone.txt", "", false, "x", "Version file \"@\" doesn't exist.",
                    QMessageBox::Critical, "old"},
        ExtractCase{"TextFileHasNoResource", "version.txt", "1.2.3", true, "%d.%d.%d.%d",
                    "GetFileVersion failed.", QMessageBox::Critical, "old"},
        ExtractCase{"NoMatch", "version.txt", "none here", false, "[0-9]+",
                    "Version not found in file \"@\".", QMessageBox::Critical, "old"},
        ExtractCase{"OnlyEmptyMatches", "version.txt", "abc", false, "x*",
                    "Version not found in file \"@\".", QMessageBox::Critical, "old"}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(EditProjectForm, ExtractVersionReportsABadExpression) {
    QTemporaryDir dir;
    qxtest::createFile(dir.filePath("v.txt"), "1.2");
    Dialogs d;
    Project p = namedProject();
    // The path is absolute, so the test needs no source folder.
    p.setVerFileName(dir.filePath("v.txt"));
    p.setVerRegExp(QStringLiteral("(unclosed"));
    BoxSeen seen;
    whenModal([&](QWidget* w) {
        answerBox(seen, QMessageBox::Ok, w);
        click(w, "ExtractVersionButton");
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // The wording of the error is left open; it only has to say something.
    EXPECT_FALSE(seen.text.isEmpty());
}

TEST(EditProjectForm, AnUnreadableStoredPasswordSurvivesOKWithAnEmptyField) {
    // Two folders stand for two keys: what is sealed under the first cannot be opened with the
    // second.
    QTemporaryDir keysA, keysB;
    NameValueList settings;
    {
        // The inner scope ends this protection and the saved project, so only the settings list
        // carries the password on.
        ValueProtection keyA(keysA.path());
        Project saved = namedProject();
        saved.setProjectName(QStringLiteral("Locked"));
        saved.setZipPassword(QStringLiteral("secret"));
        saved.saveToList(settings, QStringLiteral("P."), keyA);
    }
    const QString stored = settings.getValue(QStringLiteral("P.ZIPPassword"));
    // Another user's key cannot open it.
    ValueProtection keyB(keysB.path());
    // Loading succeeds although the password cannot be opened; the project only reports it as
    // unreadable.
    auto loaded = Project::loadFromList(settings, QStringLiteral("P."), keyB);
    ASSERT_TRUE(loaded);
    Project& p = *loaded;
    ASSERT_TRUE(p.passwordUnreadable());

    Dialogs d;
    // The user touches nothing and the password field is empty. This must count as "leave it", not
    // as a wish to remove the password.
    whenModal([](QWidget* w) { click(w, "OKButton"); });
    EXPECT_TRUE(d.edit.editProject(p, QString(), false));
    EXPECT_TRUE(p.passwordUnreadable());
    NameValueList again;
    p.saveToList(again, QStringLiteral("P."), keyB);
    // Text sealed anew would differ, so equality shows that the unreadable value was carried
    // through as it was.
    EXPECT_EQ(again.getValue(QStringLiteral("P.ZIPPassword")), stored);

    whenModal([](QWidget* w) {
        QTest::keyClicks(find<QLineEdit>(w, "ProjectZIPPasswordEdit"), QStringLiteral("new"));
        QTest::keyClicks(find<QLineEdit>(w, "ConfirmPasswordEdit"), QStringLiteral("new"));
        click(w, "OKButton");
    });
    EXPECT_TRUE(d.edit.editProject(p, QString(), false));
    // A password typed by the user takes the place of the unreadable one and clears the mark.
    EXPECT_FALSE(p.passwordUnreadable());
    EXPECT_EQ(p.zipPassword(), QStringLiteral("new"));
}

TEST(EditProjectForm, ShownFiveTimesADroppedFileIsAddedOnce) {
    QTemporaryDir dir;
    const QString file = qxtest::createFile(dir.filePath("Src/a.txt"));
    Dialogs d;
    Project p = namedProject(dir.filePath("Src"), false);
    // Shows the same dialog four times before the drop. If each showing hooked up the drop
    // handling again, the one file would be added more than once.
    for (int i = 0; i < 4; ++i) {
        whenModal([](QWidget* w) { click(w, "CancelButton"); });
        d.edit.editProject(p, QString(), false);
    }
    whenModal([&](QWidget* w) {
        dropFiles(srcList(w)->viewport(), {file});
        click(w, "OKButton");
    });
    EXPECT_TRUE(d.edit.editProject(p, QString(), false));
    ASSERT_EQ(patternFiles(p), QStringList({"a.txt"}));
    EXPECT_FALSE(p.patterns()[0].subFolders);
}

// ---- checks before "OK" closes ----------------------------------------------

namespace {

// What every field of the editor holds, to show that a refusal loses none.
QStringList everythingTyped(QWidget* w) {
    // Line edits come with their object names, the list only with its captions; the states of
    // check boxes and radio buttons are not part of it. Two calls on the same dialog visit the
    // widgets in the same order, so the lists can be compared directly.
    QStringList all;
    for (QLineEdit* edit : w->findChildren<QLineEdit*>())
        all << edit->objectName() + u'=' + edit->text();
    all << QStringLiteral("rows=") + captions(srcList(w)).join(u'|');
    return all;
}

// Works with real keys, which also emit textEdited(), where setText() would only emit
// textChanged(). Selecting everything first makes the caret position irrelevant, and an empty text
// leaves the field empty.
void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Types Text key by key; Qt Test's keyClicks takes ASCII only, so other
// Latin-1 letters go as their own key with their text.
void typeText(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClicks(w, QString(ch));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                Qt::NoModifier);
    }
}

QLineEdit* edit(QWidget* w, const char* name) {
    return find<QLineEdit>(w, name);
}

struct ValidationCase {
    const char* name;
    // Makes one field wrong, typing as a user does; "@" in texts is the
    // source folder.
    std::function<void(QWidget*, const QString&)> spoil;
    const char* field;   // the field that must be focused and marked
    const char* message; // the warning; "@" is the source folder
    // Has to mend the same field, so that the second "OK" closes the editor without another box; a
    // second message would break the comparison of the texts.
    std::function<void(QWidget*, const QString&)> fix;
    const char* finalName;
    const char* finalPassword;
};

class EditProjectValidation : public ::testing::TestWithParam<ValidationCase> {};

} // namespace

TEST_P(EditProjectValidation, StaysOpenWithTheFieldMarkedAndKeepsEverythingTyped) {
    const ValidationCase& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path();
    qxtest::createFile(dir.filePath("a.txt"));
    Dialogs d;
    Project other;
    other.setProjectName(QStringLiteral("Taken"));
    QList<QPair<QString, const Project*>> asked;
    // The editor passes the typed name and the project to leave out of the search. A name is taken
    // only if it belongs to a different object, so addresses are compared here, not contents. The
    // lambda refers to locals, which must live as long as the editor may call it.
    d.edit.setNameTaken([&](const QString& name, const Project* except) {
        asked << qMakePair(name, except);
        return name == other.projectName() && except != &other;
    });
    Project p = namedProject(folder);
    QString expectedMessage = QString::fromUtf8(c.message);
    expectedMessage.replace(u'@', folder);

    bool openAfterRefusal = false, markedAfterRefusal = false, unmarkedAfterFix = false;
    QString focused, description;
    QStringList typedBefore, typedAfter;
    // Answers the boxes of both "OK" clicks and counts them, so one expected text means that
    // exactly one of the clicks was refused.
    Boxes boxes;
    whenModal([&](QWidget* w) {
        // These two fields have nothing to do with the refusal. They are filled to show that it
        // loses no input, and are checked again in the project at the end.
        QTest::keyClicks(edit(w, "GroupNameEdit"), QStringLiteral("Team"));
        QTest::keyClicks(edit(w, "ProjectExcludeSrcFilesEdit"), QStringLiteral("*.tmp"));
        c.spoil(w, folder);
        // Taken after the spoiling and before "OK", so that a difference from typedAfter can only
        // come from the refusal.
        typedBefore = everythingTyped(w);
        click(w, "OKButton");
        openAfterRefusal = w->isVisible();
        QWidget* field = find<QWidget>(w, c.field);
        // Asks the dialog for its own focus widget, which is known even when the window is not the
        // active one.
        focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        description = field->accessibleDescription();
        // The mark is a child frame of the field, and the same warning must be both its tool tip
        // and its accessible description.
        markedAfterRefusal = field->findChild<QWidget*>(QStringLiteral("FieldMarkFrame")) &&
                             field->toolTip() == description;
        typedAfter = everythingTyped(w);
        c.fix(w, folder);
        // Looked at before the second "OK": correcting the input has to remove the mark by itself.
        unmarkedAfterFix = !field->findChild<QWidget*>(QStringLiteral("FieldMarkFrame"));
        click(w, "OKButton");
        // Still open here means the editor would never return, so the failure is noted and the
        // dialog cancelled.
        if (w->isVisible()) {
            ADD_FAILURE() << "the fix did not let OK close the editor";
            click(w, "CancelButton");
        }
    });
    EXPECT_TRUE(d.edit.editProject(p, QStringLiteral("/out"), false));
    EXPECT_EQ(boxes.texts, QStringList({expectedMessage}));
    EXPECT_EQ(boxes.titles, QStringList({QStringLiteral("Edit Project")}));
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(focused, QString::fromLatin1(c.field));
    EXPECT_EQ(description, expectedMessage);
    EXPECT_TRUE(markedAfterRefusal);
    EXPECT_TRUE(unmarkedAfterFix);
    EXPECT_EQ(typedAfter, typedBefore);
    // The callback must have been asked at least once. That holds for the case EmptyName too,
    // because its second "OK" comes with a name.
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(p.projectName(), QString::fromUtf8(c.finalName));
    EXPECT_EQ(p.groupName(), QStringLiteral("Team"));
    EXPECT_EQ(p.excludeFiles(), QStringLiteral("*.tmp"));
    EXPECT_EQ(p.sourceFolder(), folder);
    EXPECT_FALSE(p.patterns().empty());
    EXPECT_EQ(p.zipPassword(), QString::fromUtf8(c.finalPassword));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditProjectValidation,
    ::testing::Values(
        ValidationCase{"EmptyName",
                       [](QWidget* w, const QString&) { retype(edit(w, "ProjectNameEdit"), ""); },
                       "ProjectNameEdit", "Please, enter Project Name",
                       [](QWidget* w, const QString&) {
                           QTest::keyClicks(edit(w, "ProjectNameEdit"), QStringLiteral("New"));
                       },
                       "New", ""},
        ValidationCase{
            "NameOfAnotherProject",
            [](QWidget* w, const QString&) { retype(edit(w, "ProjectNameEdit"), "Taken"); },
            "ProjectNameEdit", "Project \"Taken\" already exists.",
            [](QWidget* w, const QString&) {
                // After the refusal typing would replace the name, so End comes first and the
                // result is "Taken 2".
                QTest::keyClick(edit(w, "ProjectNameEdit"), Qt::Key_End);
                QTest::keyClicks(edit(w, "ProjectNameEdit"), QStringLiteral(" 2"));
            },
            "Taken 2", ""},
        ValidationCase{"MissingSourceFolder",
                       [](QWidget* w, const QString&) {
                           QTest::keyClick(edit(w, "ProjectSrcFolderEdit"), Qt::Key_End);
                           QTest::keyClicks(edit(w, "ProjectSrcFolderEdit"),
                                            QStringLiteral("/gone"));
                       },
                       "ProjectSrcFolderEdit", "Source folder \"@/gone\" doesn't exist.",
                       [](QWidget* w, const QString&) {
                           QTest::keyClick(edit(w, "ProjectSrcFolderEdit"), Qt::Key_End);
                           // Five presses for the five characters of "/gone".
                           for (int i = 0; i < 5; ++i)
                               QTest::keyClick(edit(w, "ProjectSrcFolderEdit"), Qt::Key_Backspace);
                       },
                       "P", ""},
        ValidationCase{"NoPattern",
                       [](QWidget* w, const QString&) {
                           // The project has this one pattern only, so deleting it leaves the list
                           // empty.
                           selectRows(srcList(w), {0});
                           QTest::keyClick(srcList(w), Qt::Key_Delete);
                       },
                       "ProjectSrcFilesListView", "Please, add a file name pattern to Source Files",
                       [](QWidget* w, const QString& folder) {
                           // Drops the file the test created, which also shows that a drop clears
                           // the mark on the list.
                           dropFiles(srcList(w)->viewport(), {folder + QStringLiteral("/a.txt")});
                       },
                       "P", ""},
        ValidationCase{"PasswordNotConfirmed",
                       [](QWidget* w, const QString&) {
                           QTest::keyClicks(edit(w, "ProjectZIPPasswordEdit"),
                                            QStringLiteral("abc"));
                           QTest::keyClicks(edit(w, "ConfirmPasswordEdit"), QStringLiteral("abd"));
                       },
                       "ConfirmPasswordEdit", "ZIP Password and Confirm Password do not match",
                       [](QWidget* w, const QString&) {
                           // Exchanges the last letter only: "abd" becomes "ab" and then "abc",
                           // which matches the first field.
                           QTest::keyClick(edit(w, "ConfirmPasswordEdit"), Qt::Key_End);
                           QTest::keyClick(edit(w, "ConfirmPasswordEdit"), Qt::Key_Backspace);
                           QTest::keyClicks(edit(w, "ConfirmPasswordEdit"), QStringLiteral("c"));
                       },
                       "P", "abc"}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(EditProjectForm, TheEditedProjectKeepsItsOwnNameANewOneCannotTakeIt) {
    Dialogs d;
    Project stored = namedProject();
    d.edit.setNameTaken([&](const QString& name, const Project* except) {
        return name == stored.projectName() && except != &stored;
    });
    // Same name, other object, as when an editor works on a copy. The last argument of editProject
    // names the stored original, so the callback does not count it as a clash.
    Project copy = stored;
    whenModal([](QWidget* w) { click(w, "OKButton"); });
    EXPECT_TRUE(d.edit.editProject(copy, QString(), false, &stored));

    // The same copy as a new project: refused until it is renamed.
    Boxes boxes;
    whenModal([](QWidget* w) {
        click(w, "OKButton");
        // After the refusal the name is selected, so typing replaces it: the project ends up as
        // "Q" and not "PQ".
        QTest::keyClicks(edit(w, "ProjectNameEdit"), QStringLiteral("Q"));
        click(w, "OKButton");
    });
    // No original is named this time, so the unchanged "P" collides with the stored project.
    EXPECT_TRUE(d.edit.editProject(copy, QString(), true));
    EXPECT_EQ(boxes.texts, QStringList({"Project \"P\" already exists."}));
    EXPECT_EQ(copy.projectName(), QStringLiteral("Q"));
}

TEST(EditProjectForm, APasswordLongerThan7ZipTakesIsKeptOnlyWhenTheUserSaysSo) {
    struct Case {
        QString password;
        bool warned;
    };
    // The limit counts bytes in UTF-8, not characters: 99 letters pass, 100 bring the question,
    // and so do 50 letters "é" at two bytes each.
    const QList<Case> cases{{QString(99, u'x'), false},
                            {QString(100, u'x'), true},
                            // 50 characters, 100 bytes in UTF-8
                            {QString(50, QChar(0xE9)), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.size());
        Dialogs d;
        Project p = namedProject();
        QStringList firstTexts;
        bool openAfterNo = false;
        QString focusedAfterNo, passwordAfterNo;
        whenModal([&](QWidget* w) {
            typeText(edit(w, "ProjectZIPPasswordEdit"), c.password);
            typeText(edit(w, "ConfirmPasswordEdit"), c.password);
            if (c.warned) {
                // Lives only in this block. Were it still polling during the next "OK", it could
                // answer "No" where the "Yes" below is wanted.
                Boxes no(QMessageBox::No);
                click(w, "OKButton");
                firstTexts = no.texts;
                openAfterNo = w->isVisible();
                focusedAfterNo = w->focusWidget() ? w->focusWidget()->objectName() : QString();
                passwordAfterNo = edit(w, "ProjectZIPPasswordEdit")->text();
            }
            // Saying "Yes" to the same question must close the editor with the long password kept
            // whole.
            Boxes yes(QMessageBox::Yes);
            click(w, "OKButton");
            if (w->isVisible()) {
                ADD_FAILURE() << "Yes did not close the editor";
                click(w, "CancelButton");
            }
        });
        EXPECT_TRUE(d.edit.editProject(p, QString(), false));
        EXPECT_EQ(p.zipPassword(), c.password);
        if (c.warned) {
            ASSERT_EQ(firstTexts.size(), 1);
            // Looks only for the name and the number 99, so the rest of the wording can change
            // freely.
            EXPECT_TRUE(firstTexts[0].contains(QStringLiteral("7-Zip")));
            EXPECT_TRUE(firstTexts[0].contains(QStringLiteral("99")));
            EXPECT_TRUE(openAfterNo);
            EXPECT_EQ(focusedAfterNo, QStringLiteral("ProjectZIPPasswordEdit"));
            EXPECT_EQ(passwordAfterNo, c.password);
        }
    }
}

TEST(EditProjectForm, ShowPasswordShowsBothFieldsAndAStoredPasswordNeedsNoRetyping) {
    Dialogs d;
    Project p = namedProject();
    p.setZipPassword(QStringLiteral("kept"));
    int confirmShown = -1;
    whenModal([&](QWidget* w) {
        click(w, "ShowPasswordCheckBox");
        // One check box rules both fields, so the confirmation must be readable too.
        confirmShown = edit(w, "ConfirmPasswordEdit")->echoMode();
        // The confirmation was not touched, yet "OK" has to accept the project, as the password is
        // the stored one.
        click(w, "OKButton");
    });
    EXPECT_TRUE(d.edit.editProject(p, QString(), false));
    EXPECT_EQ(confirmShown, QLineEdit::Normal);
    EXPECT_EQ(p.zipPassword(), QStringLiteral("kept"));
}

// ---- accessibility and size ---------------------------------------------------

namespace {

// The names a screen reader hears for every control that takes focus.
QStringList accessibleNames(QWidget* dialog) {
    QStringList names;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // An edit field inside a combo box is skipped below, since it belongs to a control that is
        // already listed.
        const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QTreeWidget*>(w);
        // The file dialogs the editor owns are windows of their own.
        if (!control || w->window() != dialog || qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        // A control without an accessible interface adds an empty name, which the caller rejects,
        // so it cannot slip through unnoticed.
        names << (face ? face->text(QAccessible::Name) : QString());
    }
    return names;
}

} // namespace

TEST(EditProjectForm, EveryControlHasItsOwnAccessibleName) {
    Dialogs d;
    for (QWidget* dialog : std::initializer_list<QWidget*>{&d.edit, &d.select}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        const QStringList names = accessibleNames(dialog);
        // Lower bounds, so that the checks below cannot pass on an empty or nearly empty list.
        EXPECT_GE(names.size(), dialog == &d.edit ? 30 : 7);
        EXPECT_FALSE(names.contains(QString())) << names.join(u',').toStdString();
        // A set drops duplicates, so equal sizes mean that no two controls share a name.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
            << names.join(u',').toStdString();
    }
    // The labels name their fields and give them access keys.
    for (const char* name : {"ProjectNameLabel", "ProjectSrcFolderLabel", "ProjectSrcFilesLabel",
                             "ConfirmPasswordLabel", "ProjectZIPPasswordLabel"}) {
        auto* label = find<QLabel>(&d.edit, name);
        // An access key works through the buddy: Alt with the letter after "&" moves the focus to
        // that field. Either one without the other would be useless.
        EXPECT_NE(label->buddy(), nullptr) << name;
        EXPECT_TRUE(label->text().contains(u'&')) << name;
    }
    for (const char* name : {"FileNameLabel", "RenameLabel", "ExcludeLabel"}) {
        auto* label = find<QLabel>(&d.select, name);
        EXPECT_NE(label->buddy(), nullptr) << name;
        EXPECT_TRUE(label->text().contains(u'&')) << name;
    }
}

TEST(EditProjectForm, FitsA1280By800ScreenAtScaleTwo) {
    // At QT_SCALE_FACTOR=2 a 1280x800 screen is 640x400 in the units
    // widgets are laid out in.
    const QSize screen(640, 400);
    Dialogs d;
    Project p = namedProject();
    QSize minimum, shown;
    bool buttonsInside = false, buttonsOutsideScroll = false, noSidewaysScroll = false;
    QStringList unreachable;
    bool openedOnScreen = false;
    whenModal([&](QWidget* w) {
        // However much the form holds, it opens no larger than the screen.
        openedOnScreen = w->screen()->availableGeometry().contains(w->geometry());
        // Takes the larger of the layout's hint and the set minimum, separately for width and
        // height. A window cannot be made smaller than its minimum, so both have to fit.
        minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
        w->resize(screen);
        // Lets the layout settle, so that the positions measured below belong to the new size.
        QApplication::processEvents();
        shown = w->size();
        auto* area = find<QScrollArea>(w, "EditorScrollArea");
        buttonsInside = true;
        buttonsOutsideScroll = true;
        for (const char* name : {"OKButton", "CancelButton"}) {
            auto* b = find<QWidget>(w, name);
            // Converts to dialog coordinates, since the position of a nested widget is relative to
            // its parent.
            const QRect at(b->mapTo(w, QPoint(0, 0)), b->size());
            buttonsInside = buttonsInside && b->isVisible() && w->rect().contains(at);
            // Buttons inside the scrolled form could be scrolled out of sight on a small screen.
            buttonsOutsideScroll = buttonsOutsideScroll && !area->isAncestorOf(b);
        }
        noSidewaysScroll = !area->horizontalScrollBar()->isVisible();
        // Scrolling moves the form at once; no events run between the scroll
        // and the look, so a preview result arriving meanwhile (it may show
        // a note and take room from the form) cannot move the field away.
        for (QLineEdit* e : area->widget()->findChildren<QLineEdit*>()) {
            // Scrolls to the field and then asks whether it lies wholly in view. A field wider or
            // taller than the viewport is listed by name.
            area->ensureWidgetVisible(e);
            const QRect at(e->mapTo(area->viewport(), QPoint(0, 0)), e->size());
            if (!area->viewport()->rect().contains(at))
                unreachable << e->objectName();
        }
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_TRUE(openedOnScreen);
    EXPECT_LE(minimum.width(), screen.width());
    EXPECT_LE(minimum.height(), screen.height());
    EXPECT_EQ(shown, screen);
    EXPECT_TRUE(buttonsInside);
    EXPECT_TRUE(buttonsOutsideScroll);
    EXPECT_TRUE(noSidewaysScroll);
    EXPECT_TRUE(unreachable.isEmpty()) << unreachable.join(u',').toStdString();

    // The size hint comes from the layout, so the pattern dialog need not be shown here.
    const QSize patternMinimum = d.select.minimumSizeHint();
    EXPECT_LE(patternMinimum.width(), screen.width());
    EXPECT_LE(patternMinimum.height(), screen.height());
}

// Both dialogs as they open on the screen there is: inside its free area,
// with "OK" and "Cancel" in view below the fields.
TEST(EditProjectForm, BothDialogsOpenInsideTheScreenWithTheirButtonsInView) {
    Dialogs d;
    Project p = namedProject();
    QStringList problems;
    // Collects problems as text and does not stop at the first, so one run names everything that
    // is out of place in either dialog.
    auto look = [&problems](QWidget* w) {
        const QRect area = w->screen()->availableGeometry();
        // Uses the geometry with the window frame, so a title bar beyond the edge counts as
        // outside too.
        if (!area.contains(w->frameGeometry()))
            problems << w->objectName() + QStringLiteral(" opens outside the screen");
        for (const char* name : {"OKButton", "CancelButton"}) {
            auto* b = find<QWidget>(w, name);
            const QRect at(b->mapTo(w, QPoint(0, 0)), b->size());
            if (!b->isVisible() || !w->rect().contains(at))
                problems << w->objectName() + u' ' + QString::fromLatin1(name) + " out of view";
        }
    };
    whenModal([&](QWidget* w) {
        look(w);
        whenModal(
            [&](QWidget* s) {
                look(s);
                click(s, "CancelButton");
            },
            w);
        click(w, "AddSrcFileButton");
        click(w, "CancelButton");
    });
    d.edit.editProject(p, QString(), false);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u',').toStdString();
}

// The two tests above, and the message boxes' width, on the screens the
// dialogs must fit: 1024x600, and 1280x800 at scale 2 (640x400 to the
// widgets), each in a test process of its own, since a running application
// keeps its screen.
TEST(EditProjectForm, FitsSmallScreens) {
    // Set for the child processes below. It keeps a child from starting children of its own if
    // this test should ever run there.
    if (qEnvironmentVariableIsSet("QX_SMALL_SCREEN_RUN"))
        GTEST_SKIP() << "already on a small screen";
    QTemporaryDir dir;
    struct Screen {
        int width, height;
        const char* scale;
    };
    for (const Screen& s : {Screen{1024, 600, "1"}, Screen{1280, 800, "2"}}) {
        SCOPED_TRACE(s.width);
        // The width makes the name unique: "screen1024.json" and "screen1280.json".
        const QString config = dir.filePath(QStringLiteral("screen%1.json").arg(s.width));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("{\"screens\":[{\"name\":\"small\",\"width\":%1,\"height\":%2}]}")
                       .arg(s.width)
                       .arg(s.height)
                       .toUtf8());
        // Closed before the child starts, so that the whole text is on disk when it reads the
        // file.
        file.close();
        QProcess run;
        // Starts from the current environment, since the child needs the rest of it, such as
        // library paths.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + config);
        // With scale 2 the 1280 by 800 pixels become 640 by 400 units, the size
        // FitsA1280By800ScreenAtScaleTwo works with.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(s.scale));
        env.insert(QStringLiteral("QX_SMALL_SCREEN_RUN"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        // Error output joins the normal output, so a failure below prints everything the child
        // said.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=EditProjectForm.FitsA1280By800ScreenAtScaleTwo:"
                            "EditProjectForm.BothDialogsOpenInsideTheScreenWithTheirButtonsInView:"
                            "Boxes/MessageBoxTitle.*")});
        // The time limit is in milliseconds, thus 100 seconds for one child.
        ASSERT_TRUE(run.waitForFinished(100000));
        const QString out = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
        // The exit code alone would not do: a filter that matches nothing also ends with 0. Five
        // are two tests from here and three from Boxes/MessageBoxTitle, so adding or removing a
        // case there, or renaming one of the tests, means adjusting this line or the filter.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 5 tests"))) << out.toStdString();
    }
}
