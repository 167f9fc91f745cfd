#include "ui/BaseDialog.h"

#include "store/NameValueList.h"

#include "UiTestSupport.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace UiTest;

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
    QTreeWidget* list;
    QLineEdit* edit;
};

QStringList captions(QTreeWidget* l) {
    QStringList r;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        r << l->topLevelItem(i)->text(0);
    return r;
}

QString makeFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

} // namespace

// ---- value escaping ---------------------------------------------------------

struct EscapeCase {
    const char* name;
    QString plain;
    QString encoded;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, EncodesAndComesBack) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(BaseDialog::encodeValue(c.plain), c.encoded);
    EXPECT_EQ(BaseDialog::decodeValue(c.encoded), c.plain);
    EXPECT_FALSE(BaseDialog::encodeValue(c.plain).contains(u'\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Values, EscapeTest,
    ::testing::Values(
        EscapeCase{"Plain", QStringLiteral("abc"), QStringLiteral("abc")},
        EscapeCase{"OneBackslash", QStringLiteral("C:\\Src"), QStringLiteral("C:\\\\Src")},
        EscapeCase{"LineBreak", QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
        EscapeCase{"Tab", QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
        EscapeCase{"BackslashBeforeN", QStringLiteral("\\n"), QStringLiteral("\\\\n")},
        EscapeCase{"TrailingBackslash", QStringLiteral("dir\\"), QStringLiteral("dir\\\\")}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(DecodeValue, KeepsALastBackslashAndTakesOthersLiterally) {
    EXPECT_EQ(BaseDialog::decodeValue(QStringLiteral("abc\\")), QStringLiteral("abc\\"));
    EXPECT_EQ(BaseDialog::decodeValue(QStringLiteral("\\x\\\\")), QStringLiteral("x\\"));
    EXPECT_EQ(BaseDialog::decodeValue(QStringLiteral("a\\tb\\")), QStringLiteral("a\tb\\"));
}

// ---- messages -----------------------------------------------------------------

TEST(CheckNotEmpty, ABlankPassesAndEmptyWarnsWithTheName) {
    SampleForm form;
    BoxSeen seen;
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

// ---- list views -----------------------------------------------------------------

TEST(ListItems, AddFillsMissingColumnsAndDropsSurplus) {
    SampleForm form;
    EXPECT_EQ(form.addListItem(form.list, {}), nullptr);
    QTreeWidgetItem* Long = form.addListItem(form.list, {"a", "b", "c"});
    QTreeWidgetItem* Short = form.addListItem(form.list, {"d"});
    ASSERT_EQ(form.list->topLevelItemCount(), 2);
    EXPECT_EQ(Long->text(1), QStringLiteral("b"));
    EXPECT_EQ(Long->columnCount(), 2);
    EXPECT_EQ(Short->text(1), QString());
    EXPECT_EQ(BaseDialog::selectedItem(form.list), Short);

    form.updateSelected(form.list, {"e"});
    EXPECT_EQ(Short->text(0), QStringLiteral("e"));
    Short->setText(1, QStringLiteral("kept"));
    form.updateSelected(form.list, {"f"});
    EXPECT_EQ(Short->text(1), QStringLiteral("kept"));
    form.updateSelected(form.list, {"f", "g"});
    EXPECT_EQ(Short->text(1), QStringLiteral("g"));

    EXPECT_EQ(form.findListItem(form.list, QStringLiteral("A"), false), -1);
    EXPECT_EQ(form.findListItem(form.list, QStringLiteral("A"), true), 0);
    EXPECT_EQ(form.findListItem(form.list, QStringLiteral("F"), true), 1);
}

TEST(ListItems, NotExistsWarnsOnlyForAnotherRow) {
    SampleForm form;
    form.addListItem(form.list, {"One"});
    form.addListItem(form.list, {"Two"});
    EXPECT_TRUE(form.checkListItemNotExists(form.list, 1, QStringLiteral("two"), true,
                                            QStringLiteral("Project")));
    BoxSeen seen;
    answerBox(seen, QMessageBox::Ok);
    EXPECT_FALSE(form.checkListItemNotExists(form.list, -1, QStringLiteral("two"), true,
                                             QStringLiteral("Project")));
    EXPECT_EQ(seen.text, QStringLiteral("Project \"two\" already exists."));
}

TEST(ListItems, DeleteSelectedAsksAndMovesTheSelection) {
    SampleForm form;
    for (const char* c : {"a", "b", "c"})
        form.addListItem(form.list, {c});
    BoxSeen seen;
    answerBox(seen, QMessageBox::No);
    EXPECT_FALSE(form.deleteSelected(form.list, QStringLiteral("Delete")));
    EXPECT_EQ(form.list->topLevelItemCount(), 3);
    EXPECT_EQ(seen.text, QStringLiteral("Delete \"c\".\"\r\n\r\nAre you sure?"));

    answerBox(seen, QMessageBox::Yes);
    EXPECT_TRUE(form.deleteSelected(form.list, QStringLiteral("Delete")));
    EXPECT_EQ(captions(form.list), QStringList({"a", "b"}));
    ASSERT_NE(BaseDialog::selectedItem(form.list), nullptr);
    EXPECT_EQ(BaseDialog::selectedItem(form.list)->text(0), QStringLiteral("b"));

    form.list->clearSelection();
    form.list->topLevelItem(0)->setSelected(true);
    answerBox(seen, QMessageBox::Yes);
    EXPECT_TRUE(form.deleteSelected(form.list, QStringLiteral("Delete")));
    EXPECT_EQ(BaseDialog::selectedItem(form.list)->text(0), QStringLiteral("b"));
    answerBox(seen, QMessageBox::Yes);
    EXPECT_TRUE(form.deleteSelected(form.list, QStringLiteral("Delete")));
    EXPECT_EQ(form.list->topLevelItemCount(), 0);
    EXPECT_EQ(BaseDialog::selectedItem(form.list), nullptr);
    EXPECT_FALSE(form.deleteSelected(form.list, QStringLiteral("Delete")));
}

TEST(ListItems, CheckedRows) {
    SampleForm form;
    form.fillCheckedListView(form.list, {"b", "d"}, {"a", "b", "c", "d"});
    EXPECT_EQ(form.checkedCount(form.list), 2);
    QStringList checked, all;
    form.getCheckedListItems(form.list, checked);
    form.getAllListItems(form.list, all);
    EXPECT_EQ(checked, QStringList({"b", "d"}));
    EXPECT_EQ(all, QStringList({"a", "b", "c", "d"}));
    form.deleteCheckedListItems(form.list);
    EXPECT_EQ(captions(form.list), QStringList({"a", "c"}));
    BoxSeen seen;
    answerBox(seen, QMessageBox::Ok);
    EXPECT_FALSE(form.checkListItemsChecked(form.list, QStringLiteral("Nothing ticked.")));
    EXPECT_EQ(seen.text, QStringLiteral("Nothing ticked."));
    EXPECT_FALSE(form.checkListItemsChecked(form.list, QString())); // no box without a text
    form.checkAllListItems(form.list);
    EXPECT_TRUE(form.checkListItemsChecked(form.list, QString()));
    EXPECT_EQ(form.checkedCount(form.list), 2);
    form.unCheckAllListItems(form.list);
    EXPECT_EQ(form.checkedCount(form.list), 0);
    form.deleteAllListItems(form.list);
    EXPECT_EQ(form.list->topLevelItemCount(), 0);
}

TEST(ListPersistence, SaveWritesTheNamedKeysAndLoadAppends) {
    SampleForm form;
    BaseDialog::setCheckBoxes(form.list, true);
    form.addListItem(form.list, {"C:\\first", "line1\nline2"});
    form.addListItem(form.list, {QString(), "lost"});
    form.addListItem(form.list, {"third", ""});
    form.list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    NameValueList lst;
    form.saveListView(form.list, lst, QStringLiteral("Files"));
    EXPECT_EQ(lst.getValue(QStringLiteral("FilesN")), QStringLiteral("3"));
    EXPECT_EQ(lst.getValue(QStringLiteral("Files[1][0]")), QStringLiteral("C:\\\\first"));
    EXPECT_EQ(lst.getValue(QStringLiteral("Files[1][1]")), QStringLiteral("line1\\nline2"));
    EXPECT_EQ(lst.getValue(QStringLiteral("FilesChecked[1]")), QStringLiteral("1"));
    EXPECT_EQ(lst.getValue(QStringLiteral("FilesChecked[3]")), QStringLiteral("0"));
    EXPECT_EQ(lst.indexOfName(QStringLiteral("Files[2][0]")), -1); // empty values are not written

    SampleForm other;
    BaseDialog::setCheckBoxes(other.list, true);
    other.addListItem(other.list, {"existing"});
    other.loadListView(other.list, lst, QStringLiteral("Files"));
    EXPECT_EQ(captions(other.list), QStringList({"existing", "C:\\first", "third"}));
    EXPECT_EQ(other.list->topLevelItem(1)->text(1), QStringLiteral("line1\nline2"));
    EXPECT_EQ(other.list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(other.list->topLevelItem(2)->checkState(0), Qt::Unchecked);

    NameValueList bad;
    bad.setValue(QStringLiteral("FilesN"), QStringLiteral("many"));
    bad.setValue(QStringLiteral("Files[1][0]"), QStringLiteral("x"));
    other.loadListView(other.list, bad, QStringLiteral("Files"));
    EXPECT_EQ(other.list->topLevelItemCount(), 3);
}

// ---- hook chain -----------------------------------------------------------------

TEST(HookChain, NewestFirstThenOlderThenTheControl) {
    QLineEdit outside; // outlives the form, to see its own handling come back
    QStringList calls;
    auto form = std::make_unique<SampleForm>();
    auto recorder = [&calls](const QString& name, bool consume) {
        return [&calls, name, consume](QWidget*, EventHook*, QEvent* e) {
            if (e->type() == QEvent::KeyPress)
                calls << name;
            return consume && e->type() == QEvent::KeyPress;
        };
    };
    form->addEventHook(&outside, recorder(QStringLiteral("old"), false));
    form->addEventHook(&outside, recorder(QStringLiteral("new"), false));
    EventHook* head = form->hookOf(&outside);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->nextHook(), nullptr);
    EXPECT_EQ(head->replaced(), head->nextHook());
    EXPECT_EQ(head->nextHook()->nextHook(), nullptr);

    QTest::keyClick(&outside, Qt::Key_A);
    EXPECT_EQ(calls, QStringList({"new", "old"}));
    EXPECT_EQ(outside.text(), QStringLiteral("a"));

    calls.clear();
    form->addEventHook(&outside, recorder(QStringLiteral("eater"), true));
    QTest::keyClick(&outside, Qt::Key_B);
    EXPECT_EQ(calls, QStringList({"eater"}));
    EXPECT_EQ(outside.text(), QStringLiteral("a"));

    form.reset();
    calls.clear();
    QTest::keyClick(&outside, Qt::Key_C);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(outside.text(), QStringLiteral("ac"));
}

// ---- dropped files ------------------------------------------------------------

TEST(DroppedFiles, ListRowsInOrderEachAnnounced) {
    QTemporaryDir dir;
    const QStringList files{makeFile(dir, "b.txt"), makeFile(dir, "a.txt"), makeFile(dir, "c.txt")};
    SampleForm Form;
    QStringList announced;
    Form.setOnInputFileItemAdded([&](QTreeWidget* l, const QString& name, QTreeWidgetItem* item) {
        EXPECT_EQ(l, Form.list);
        EXPECT_EQ(item->text(0), name);
        announced << name;
    });
    Form.show();
    EXPECT_TRUE(dropFiles(Form.list->viewport(), files));
    EXPECT_EQ(captions(Form.list), files);
    EXPECT_EQ(announced, files);
}

TEST(DroppedFiles, AnEditKeepsTheLastAndEventsMayTakeOver) {
    QTemporaryDir dir;
    const QString first = makeFile(dir, "one.txt"), second = makeFile(dir, "two.txt");
    SampleForm form;
    form.show();
    EXPECT_TRUE(dropFiles(form.edit, {first, second}));
    EXPECT_EQ(form.edit->text(), second);

    QStringList offered;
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
    const QString file = makeFile(dir, "f.txt");
    SampleForm form;
    for (int i = 0; i < 5; ++i) {
        form.show();
        form.hide();
    }
    form.show();
    dropFiles(form.list->viewport(), {file});
    EXPECT_EQ(form.list->topLevelItemCount(), 1);
}

TEST(DroppedFiles, NotHookedBeforeShowAndCutTo260) {
    SampleForm form;
    EXPECT_EQ(form.hookOf(form.edit), nullptr);
    form.show();
    EXPECT_NE(form.hookOf(form.edit), nullptr);
    const QString Long = QStringLiteral("/") + QString(300, u'n');
    dropFiles(form.edit, {Long});
    EXPECT_EQ(form.edit->text(), Long.left(BaseDialog::kMaxDroppedPath));
}

TEST(DroppedFiles, TextDragsStillReachTheEdit) {
    SampleForm form;
    form.show();
    QMimeData data;
    data.setText(QStringLiteral("typed"));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.edit, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.edit, &drop);
    EXPECT_EQ(form.edit->text(), QStringLiteral("typed"));
}
