/*
 * Drives a small form derived from BaseDialog through its message boxes, its event hooks and its
 * handling of dropped files. A message box holds up the call that opens it, so each test arranges
 * the answer first and reads what was seen afterwards. The hook test records the order of calls on
 * a control that outlives the form. The drop tests send events to real widgets and compare the
 * rows, the text and the callbacks that result.
 */
#include "ui/BaseDialog.h"

#include "QxTestSupport.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace qxtest::ui;

namespace {

// A form with one two-column list view and one edit box, both drop targets.
class SampleForm : public BaseDialog {
public:
    SampleForm() {
        setWindowTitle(QStringLiteral("Sample"));
        list = new QTreeWidget(this);
        list->setObjectName(QStringLiteral("List"));
        list->setColumnCount(2);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit"));
        auto* l = new QVBoxLayout(this);
        l->addWidget(list);
        l->addWidget(edit);
        enableDroppingFile(list);
        enableDroppingFile(edit);
        enableDroppingFile(list); // a second registration changes nothing
    }
    // Both widgets are children of the form, which deletes them; the pointers are good as long as
    // the form is.
    QTreeWidget* list;
    QLineEdit* edit;
};

QStringList captions(QTreeWidget* l) {
    QStringList r;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        r << l->topLevelItem(i)->text(0);
    return r;
}

} // namespace

// ---- messages -----------------------------------------------------------------

TEST(CheckNotEmpty, ABlankPassesAndEmptyWarnsWithTheName) {
    SampleForm form;
    BoxSeen seen;
    // No answer is arranged for this call, because a single blank counts as filled in and must not
    // open a box.
    EXPECT_TRUE(form.checkNotEmpty(QStringLiteral(" "), QStringLiteral("Project Name")));
    answerBox(seen, QMessageBox::Ok);
    EXPECT_FALSE(form.checkNotEmpty(QString(), QStringLiteral("Output Folder")));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("Please, enter Output Folder"));
    EXPECT_EQ(seen.title, QStringLiteral("Sample"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

TEST(Confirm, TrueOnlyForYes) {
    SampleForm form;
    BoxSeen seen;
    answerBox(seen, QMessageBox::Yes);
    EXPECT_TRUE(form.confirm(QStringLiteral("Title"), QStringLiteral("Sure?")));
    EXPECT_EQ(seen.title, QStringLiteral("Title"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    answerBox(seen, QMessageBox::No);
    EXPECT_FALSE(form.confirm(QStringLiteral("Title"), QStringLiteral("Sure?")));
}

// Each of the form's boxes, its title a long one: wide enough for the title
// and the bar around it, and no wider than the screen.
struct BoxCase {
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores.
    const char* name;
    std::function<void(SampleForm&, const QString& title)> open;
};

class MessageBoxTitle : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTitle, ShowsTheWholeTitle) {
    SampleForm form;
    const QString title = QStringLiteral("Extract Version from the Selected File");
    // The warning takes no title of its own and shows the form's, so the long title is set here as
    // well as passed to the other two boxes.
    form.setWindowTitle(title);
    int width = 0, wanted = 0, titleText = 0, room = 0;
    // Runs while the box is open and copies plain numbers out, since the box may be gone once the
    // call returns. The click at the end closes it and lets that call go on.
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        width = box->width();
        wanted = FormSupport::titleWidth(*box);
        titleText = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
        room = box->screen()->availableGeometry().width();
        box->buttons().first()->click();
    });
    GetParam().open(form, title);
    // Had the box not been measured, all four numbers would still be 0 and the two checks against
    // the screen's width would pass.
    EXPECT_GT(titleText, 0);
    // The bar's icon and buttons take more than the 50 pixels Qt allows.
    EXPECT_GE(wanted, titleText + 4 * QFontMetrics(form.font()).height());
    // The screen sets the limit: with 900 pixels wanted and 800 available, the box must be exactly
    // 800 wide; with 500 wanted, anything from 500 to 800 will do.
    EXPECT_GE(width, std::min(wanted, room));
    EXPECT_LE(width, room);
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTitle,
                         ::testing::Values(BoxCase{"Warning",
                                                   [](SampleForm& f, const QString&) {
                                                       f.warning(QStringLiteral("x"));
                                                   }},
                                           BoxCase{"Confirm",
                                                   [](SampleForm& f, const QString& boxTitle) {
                                                       f.confirm(boxTitle, QStringLiteral("x"));
                                                   }},
                                           BoxCase{"Error",
                                                   [](SampleForm& f, const QString& boxTitle) {
                                                       f.errorBox(boxTitle, QStringLiteral("x"));
                                                   }}),
                         [](const auto& Info) { return std::string(Info.param.name); });

// ---- hook chain -----------------------------------------------------------------

TEST(HookChain, NewestFirstThenOlderThenTheControl) {
    QLineEdit outside; // outlives the form, to see its own handling come back
    QStringList calls;
    // Held by pointer so that the form can be destroyed in the middle of the test while the edit
    // box lives on.
    auto form = std::make_unique<SampleForm>();
    // Makes a hook that notes its name. The name and flag are captured by value because they are
    // gone when recorder returns. A click sends a press and a release, and other events pass as
    // well, so counting presses alone gives one entry per key.
    auto recorder = [&calls](const QString& name, bool consume) {
        return [&calls, name, consume](QWidget*, EventHook*, QEvent* e) {
            if (e->type() == QEvent::KeyPress)
                calls << name;
            // Returning true ends the chain: neither the older hooks nor the control itself see
            // the event.
            return consume && e->type() == QEvent::KeyPress;
        };
    };
    form->addEventHook(&outside, recorder(QStringLiteral("old"), false));
    form->addEventHook(&outside, recorder(QStringLiteral("new"), false));
    QTest::keyClick(&outside, Qt::Key_A);
    EXPECT_EQ(calls, QStringList({"new", "old"}));
    EXPECT_EQ(outside.text(), QStringLiteral("a"));

    calls.clear();
    form->addEventHook(&outside, recorder(QStringLiteral("eater"), true));
    QTest::keyClick(&outside, Qt::Key_B);
    EXPECT_EQ(calls, QStringList({"eater"}));
    EXPECT_EQ(outside.text(), QStringLiteral("a"));

    // Destroying the form must take its hooks off controls it does not own. The text ends as "ac"
    // because b was consumed and c arrives unhindered.
    form.reset();
    calls.clear();
    QTest::keyClick(&outside, Qt::Key_C);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(outside.text(), QStringLiteral("ac"));
}

// ---- dropped files ------------------------------------------------------------

TEST(DroppedFiles, ListRowsInOrderEachAnnounced) {
    QTemporaryDir dir;
    // The names are out of alphabetical order on purpose: a list that sorted its rows would fail.
    const QStringList files{qxtest::createFile(dir.filePath("b.txt")),
                            qxtest::createFile(dir.filePath("a.txt")),
                            qxtest::createFile(dir.filePath("c.txt"))};
    SampleForm Form;
    QStringList announced;
    Form.setOnInputFileItemAdded([&](QTreeWidget* l, const QString& name, QTreeWidgetItem* item) {
        EXPECT_EQ(l, Form.list);
        // The row must already carry its text, the full path, when the callback runs.
        EXPECT_EQ(item->text(0), name);
        announced << name;
    });
    Form.show();
    // An item view receives drops on its viewport, though the form registered the list itself.
    EXPECT_TRUE(dropFiles(Form.list->viewport(), files));
    EXPECT_EQ(captions(Form.list), files);
    EXPECT_EQ(announced, files);
}

TEST(DroppedFiles, AnEditKeepsTheLastAndEventsMayTakeOver) {
    QTemporaryDir dir;
    const QString first = qxtest::createFile(dir.filePath("one.txt")),
                  second = qxtest::createFile(dir.filePath("two.txt"));
    SampleForm form;
    form.show();
    // An edit box has room for one path, so each file replaces the one before it.
    EXPECT_TRUE(dropFiles(form.edit, {first, second}));
    EXPECT_EQ(form.edit->text(), second);

    QStringList offered;
    // Setting handled suppresses the form's own action. The edit box therefore keeps the path from
    // the earlier drop, and the list stays empty.
    form.setOnSetInputFile([&](QLineEdit*, const QString& name, bool& handled) {
        offered << name;
        handled = true;
    });
    form.setOnAddInputFile([&](QTreeWidget*, const QString& name, bool& handled) {
        offered << name;
        handled = true;
    });
    dropFiles(form.edit, {first});
    dropFiles(form.list->viewport(), {second});
    EXPECT_EQ(offered, QStringList({first, second}));
    EXPECT_EQ(form.edit->text(), second);
    EXPECT_EQ(form.list->topLevelItemCount(), 0);
}

TEST(DroppedFiles, ShownFiveTimesStillOneRowPerFile) {
    QTemporaryDir dir;
    const QString file = qxtest::createFile(dir.filePath("f.txt"));
    SampleForm form;
    // Dropping is hooked up when the form is shown. If each show added another hook, the one file
    // dropped below would give several rows.
    for (int i = 0; i < 5; ++i) {
        form.show();
        form.hide();
    }
    form.show();
    dropFiles(form.list->viewport(), {file});
    EXPECT_EQ(form.list->topLevelItemCount(), 1);
}

TEST(DroppedFiles, NotHookedBeforeShowAndNeverCut) {
    SampleForm form;
    QStringList seen;
    // Leaves handled alone, so the form still fills in the edit box after the callback.
    form.setOnSetInputFile([&seen](QLineEdit*, const QString& name, bool&) { seen << name; });
    dropFiles(form.edit, {QStringLiteral("/early")});
    EXPECT_TRUE(seen.isEmpty());
    form.show();
    // Linux paths run to 4,096 bytes; a Windows-era cut at 260 would name
    // another file.
    const QString longPath = (QStringLiteral("/") + QString(200, u'n')).repeated(4);
    // The path has 4 * 201 = 804 characters, well past 260. No such file exists; the drop passes
    // on the name as it is.
    dropFiles(form.edit, {longPath});
    EXPECT_EQ(seen, QStringList{longPath});
    EXPECT_EQ(form.edit->text(), longPath);
}

TEST(DroppedFiles, TextDragsStillReachTheEdit) {
    SampleForm form;
    form.show();
    // Carries text and no file URLs, so the file hook must let both events through to QLineEdit,
    // whose own handling inserts the text.
    QMimeData data;
    data.setText(QStringLiteral("typed"));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.edit, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.edit, &drop);
    EXPECT_EQ(form.edit->text(), QStringLiteral("typed"));
}
