#include "ui/BaseDialog.h"

#include "store/StringList.h"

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
class TSampleForm : public TQXForm {
public:
    TSampleForm()
    {
        setWindowTitle(QStringLiteral("Sample"));
        List = new QTreeWidget(this);
        List->setObjectName(QStringLiteral("List"));
        List->setColumnCount(2);
        Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("Edit"));
        auto* L = new QVBoxLayout(this);
        L->addWidget(List);
        L->addWidget(Edit);
        EnableDroppingFile(List);
        EnableDroppingFile(Edit);
        EnableDroppingFile(List); // a second registration changes nothing
    }
    QTreeWidget* List;
    QLineEdit* Edit;
};

QStringList Captions(QTreeWidget* L)
{
    QStringList R;
    for (int I = 0; I < L->topLevelItemCount(); ++I)
        R << L->topLevelItem(I)->text(0);
    return R;
}

QString MakeFile(const QTemporaryDir& Dir, const QString& Name)
{
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    F.open(QIODevice::WriteOnly);
    F.write("x");
    return Path;
}

} // namespace

// ---- value escaping ---------------------------------------------------------

struct EscapeCase {
    const char* Name;
    QString Plain;
    QString Encoded;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, EncodesAndComesBack)
{
    const EscapeCase& C = GetParam();
    EXPECT_EQ(TQXForm::EncodeValue(C.Plain), C.Encoded);
    EXPECT_EQ(TQXForm::DecodeValue(C.Encoded), C.Plain);
    EXPECT_FALSE(TQXForm::EncodeValue(C.Plain).contains(u'\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Values, EscapeTest,
    ::testing::Values(EscapeCase{"Plain", QStringLiteral("abc"), QStringLiteral("abc")},
                      EscapeCase{"OneBackslash", QStringLiteral("C:\\Src"), QStringLiteral("C:\\\\Src")},
                      EscapeCase{"LineBreak", QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
                      EscapeCase{"Tab", QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
                      EscapeCase{"BackslashBeforeN", QStringLiteral("\\n"), QStringLiteral("\\\\n")},
                      EscapeCase{"TrailingBackslash", QStringLiteral("dir\\"), QStringLiteral("dir\\\\")}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DecodeValue, KeepsALastBackslashAndTakesOthersLiterally)
{
    EXPECT_EQ(TQXForm::DecodeValue(QStringLiteral("abc\\")), QStringLiteral("abc\\"));
    EXPECT_EQ(TQXForm::DecodeValue(QStringLiteral("\\x\\\\")), QStringLiteral("x\\"));
    EXPECT_EQ(TQXForm::DecodeValue(QStringLiteral("a\\tb\\")), QStringLiteral("a\tb\\"));
}

// ---- messages -----------------------------------------------------------------

TEST(CheckNotEmpty, ABlankPassesAndEmptyWarnsWithTheName)
{
    TSampleForm Form;
    TBoxSeen Seen;
    EXPECT_TRUE(Form.CheckNotEmpty(QStringLiteral(" "), QStringLiteral("Project Name")));
    AnswerBox(Seen, QMessageBox::Ok);
    EXPECT_FALSE(Form.CheckNotEmpty(QString(), QStringLiteral("Output Folder")));
    EXPECT_TRUE(Seen.Shown);
    EXPECT_EQ(Seen.Text, QStringLiteral("Please, enter Output Folder"));
    EXPECT_EQ(Seen.Title, QStringLiteral("Sample"));
    EXPECT_EQ(Seen.Icon, QMessageBox::Warning);
}

TEST(Confirm, TrueOnlyForYes)
{
    TSampleForm Form;
    TBoxSeen Seen;
    AnswerBox(Seen, QMessageBox::Yes);
    EXPECT_TRUE(Form.Confirm(QStringLiteral("Title"), QStringLiteral("Sure?")));
    EXPECT_EQ(Seen.Title, QStringLiteral("Title"));
    EXPECT_EQ(Seen.Icon, QMessageBox::Question);
    AnswerBox(Seen, QMessageBox::No);
    EXPECT_FALSE(Form.Confirm(QStringLiteral("Title"), QStringLiteral("Sure?")));
}

// ---- list views -----------------------------------------------------------------

TEST(ListItems, AddFillsMissingColumnsAndDropsSurplus)
{
    TSampleForm Form;
    EXPECT_EQ(Form.AddListItem(Form.List, {}), nullptr);
    QTreeWidgetItem* Long = Form.AddListItem(Form.List, {"a", "b", "c"});
    QTreeWidgetItem* Short = Form.AddListItem(Form.List, {"d"});
    ASSERT_EQ(Form.List->topLevelItemCount(), 2);
    EXPECT_EQ(Long->text(1), QStringLiteral("b"));
    EXPECT_EQ(Long->columnCount(), 2);
    EXPECT_EQ(Short->text(1), QString());
    EXPECT_EQ(TQXForm::SelectedItem(Form.List), Short);

    Form.UpdateSelected(Form.List, {"e"});
    EXPECT_EQ(Short->text(0), QStringLiteral("e"));
    Short->setText(1, QStringLiteral("kept"));
    Form.UpdateSelected(Form.List, {"f"});
    EXPECT_EQ(Short->text(1), QStringLiteral("kept"));
    Form.UpdateSelected(Form.List, {"f", "g"});
    EXPECT_EQ(Short->text(1), QStringLiteral("g"));

    EXPECT_EQ(Form.FindListItem(Form.List, QStringLiteral("A"), false), -1);
    EXPECT_EQ(Form.FindListItem(Form.List, QStringLiteral("A"), true), 0);
    EXPECT_EQ(Form.FindListItem(Form.List, QStringLiteral("F"), true), 1);
}

TEST(ListItems, NotExistsWarnsOnlyForAnotherRow)
{
    TSampleForm Form;
    Form.AddListItem(Form.List, {"One"});
    Form.AddListItem(Form.List, {"Two"});
    EXPECT_TRUE(Form.CheckListItemNotExists(Form.List, 1, QStringLiteral("two"), true, QStringLiteral("Project")));
    TBoxSeen Seen;
    AnswerBox(Seen, QMessageBox::Ok);
    EXPECT_FALSE(Form.CheckListItemNotExists(Form.List, -1, QStringLiteral("two"), true, QStringLiteral("Project")));
    EXPECT_EQ(Seen.Text, QStringLiteral("Project \"two\" already exists."));
}

TEST(ListItems, DeleteSelectedAsksAndMovesTheSelection)
{
    TSampleForm Form;
    for (const char* C : {"a", "b", "c"})
        Form.AddListItem(Form.List, {C});
    TBoxSeen Seen;
    AnswerBox(Seen, QMessageBox::No);
    EXPECT_FALSE(Form.DeleteSelected(Form.List, QStringLiteral("Delete")));
    EXPECT_EQ(Form.List->topLevelItemCount(), 3);
    EXPECT_EQ(Seen.Text, QStringLiteral("Delete \"c\".\"\r\n\r\nAre you sure?"));

    AnswerBox(Seen, QMessageBox::Yes);
    EXPECT_TRUE(Form.DeleteSelected(Form.List, QStringLiteral("Delete")));
    EXPECT_EQ(Captions(Form.List), QStringList({"a", "b"}));
    ASSERT_NE(TQXForm::SelectedItem(Form.List), nullptr);
    EXPECT_EQ(TQXForm::SelectedItem(Form.List)->text(0), QStringLiteral("b"));

    Form.List->clearSelection();
    Form.List->topLevelItem(0)->setSelected(true);
    AnswerBox(Seen, QMessageBox::Yes);
    EXPECT_TRUE(Form.DeleteSelected(Form.List, QStringLiteral("Delete")));
    EXPECT_EQ(TQXForm::SelectedItem(Form.List)->text(0), QStringLiteral("b"));
    AnswerBox(Seen, QMessageBox::Yes);
    EXPECT_TRUE(Form.DeleteSelected(Form.List, QStringLiteral("Delete")));
    EXPECT_EQ(Form.List->topLevelItemCount(), 0);
    EXPECT_EQ(TQXForm::SelectedItem(Form.List), nullptr);
    EXPECT_FALSE(Form.DeleteSelected(Form.List, QStringLiteral("Delete")));
}

TEST(ListItems, CheckedRows)
{
    TSampleForm Form;
    Form.FillCheckedListView(Form.List, {"b", "d"}, {"a", "b", "c", "d"});
    EXPECT_EQ(Form.CheckedCount(Form.List), 2);
    QStringList Checked, All;
    Form.GetCheckedListItems(Form.List, Checked);
    Form.GetAllListItems(Form.List, All);
    EXPECT_EQ(Checked, QStringList({"b", "d"}));
    EXPECT_EQ(All, QStringList({"a", "b", "c", "d"}));
    Form.DeleteCheckedListItems(Form.List);
    EXPECT_EQ(Captions(Form.List), QStringList({"a", "c"}));
    TBoxSeen Seen;
    AnswerBox(Seen, QMessageBox::Ok);
    EXPECT_FALSE(Form.CheckListItemsChecked(Form.List, QStringLiteral("Nothing ticked.")));
    EXPECT_EQ(Seen.Text, QStringLiteral("Nothing ticked."));
    EXPECT_FALSE(Form.CheckListItemsChecked(Form.List, QString())); // no box without a text
    Form.CheckAllListItems(Form.List);
    EXPECT_TRUE(Form.CheckListItemsChecked(Form.List, QString()));
    EXPECT_EQ(Form.CheckedCount(Form.List), 2);
    Form.UnCheckAllListItems(Form.List);
    EXPECT_EQ(Form.CheckedCount(Form.List), 0);
    Form.DeleteAllListItems(Form.List);
    EXPECT_EQ(Form.List->topLevelItemCount(), 0);
}

TEST(ListPersistence, SaveWritesTheNamedKeysAndLoadAppends)
{
    TSampleForm Form;
    TQXForm::SetCheckBoxes(Form.List, true);
    Form.AddListItem(Form.List, {"C:\\first", "line1\nline2"});
    Form.AddListItem(Form.List, {QString(), "lost"});
    Form.AddListItem(Form.List, {"third", ""});
    Form.List->topLevelItem(0)->setCheckState(0, Qt::Checked);
    StringList Lst;
    Form.SaveListView(Form.List, Lst, QStringLiteral("Files"));
    EXPECT_EQ(Lst.GetValue(QStringLiteral("FilesN")), QStringLiteral("3"));
    EXPECT_EQ(Lst.GetValue(QStringLiteral("Files[1][0]")), QStringLiteral("C:\\\\first"));
    EXPECT_EQ(Lst.GetValue(QStringLiteral("Files[1][1]")), QStringLiteral("line1\\nline2"));
    EXPECT_EQ(Lst.GetValue(QStringLiteral("FilesChecked[1]")), QStringLiteral("1"));
    EXPECT_EQ(Lst.GetValue(QStringLiteral("FilesChecked[3]")), QStringLiteral("0"));
    EXPECT_EQ(Lst.IndexOfName(QStringLiteral("Files[2][0]")), -1); // empty values are not written

    TSampleForm Other;
    TQXForm::SetCheckBoxes(Other.List, true);
    Other.AddListItem(Other.List, {"existing"});
    Other.LoadListView(Other.List, Lst, QStringLiteral("Files"));
    EXPECT_EQ(Captions(Other.List), QStringList({"existing", "C:\\first", "third"}));
    EXPECT_EQ(Other.List->topLevelItem(1)->text(1), QStringLiteral("line1\nline2"));
    EXPECT_EQ(Other.List->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(Other.List->topLevelItem(2)->checkState(0), Qt::Unchecked);

    StringList Bad;
    Bad.SetValue(QStringLiteral("FilesN"), QStringLiteral("many"));
    Bad.SetValue(QStringLiteral("Files[1][0]"), QStringLiteral("x"));
    Other.LoadListView(Other.List, Bad, QStringLiteral("Files"));
    EXPECT_EQ(Other.List->topLevelItemCount(), 3);
}

// ---- hook chain -----------------------------------------------------------------

TEST(HookChain, NewestFirstThenOlderThenTheControl)
{
    QLineEdit Outside; // outlives the form, to see its own handling come back
    QStringList Calls;
    auto Form = std::make_unique<TSampleForm>();
    auto Recorder = [&Calls](const QString& Name, bool Consume) {
        return [&Calls, Name, Consume](QWidget*, TWinProcHandler*, QEvent* E) {
            if (E->type() == QEvent::KeyPress)
                Calls << Name;
            return Consume && E->type() == QEvent::KeyPress;
        };
    };
    Form->SubClass(&Outside, Recorder(QStringLiteral("old"), false));
    Form->SubClass(&Outside, Recorder(QStringLiteral("new"), false));
    TWinProcHandler* Head = Form->HookOf(&Outside);
    ASSERT_NE(Head, nullptr);
    ASSERT_NE(Head->NextHandler(), nullptr);
    EXPECT_EQ(Head->ControlWndProc(), Head->NextHandler());
    EXPECT_EQ(Head->NextHandler()->NextHandler(), nullptr);

    QTest::keyClick(&Outside, Qt::Key_A);
    EXPECT_EQ(Calls, QStringList({"new", "old"}));
    EXPECT_EQ(Outside.text(), QStringLiteral("a"));

    Calls.clear();
    Form->SubClass(&Outside, Recorder(QStringLiteral("eater"), true));
    QTest::keyClick(&Outside, Qt::Key_B);
    EXPECT_EQ(Calls, QStringList({"eater"}));
    EXPECT_EQ(Outside.text(), QStringLiteral("a"));

    Form.reset();
    Calls.clear();
    QTest::keyClick(&Outside, Qt::Key_C);
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_EQ(Outside.text(), QStringLiteral("ac"));
}

// ---- dropped files ------------------------------------------------------------

TEST(DroppedFiles, ListRowsInOrderEachAnnounced)
{
    QTemporaryDir Dir;
    const QStringList Files{MakeFile(Dir, "b.txt"), MakeFile(Dir, "a.txt"), MakeFile(Dir, "c.txt")};
    TSampleForm Form;
    QStringList Announced;
    Form.SetOnInputFileItemAdded([&](QTreeWidget* L, const QString& Name, QTreeWidgetItem* Item) {
        EXPECT_EQ(L, Form.List);
        EXPECT_EQ(Item->text(0), Name);
        Announced << Name;
    });
    Form.show();
    EXPECT_TRUE(DropFiles(Form.List->viewport(), Files));
    EXPECT_EQ(Captions(Form.List), Files);
    EXPECT_EQ(Announced, Files);
}

TEST(DroppedFiles, AnEditKeepsTheLastAndEventsMayTakeOver)
{
    QTemporaryDir Dir;
    const QString First = MakeFile(Dir, "one.txt"), Second = MakeFile(Dir, "two.txt");
    TSampleForm Form;
    Form.show();
    EXPECT_TRUE(DropFiles(Form.Edit, {First, Second}));
    EXPECT_EQ(Form.Edit->text(), Second);

    QStringList Offered;
    Form.SetOnSetInputFile([&](QLineEdit*, const QString& Name, bool& Handled) {
        Offered << Name;
        Handled = true;
    });
    Form.SetOnAddInputFile([&](QTreeWidget*, const QString& Name, bool& Handled) {
        Offered << Name;
        Handled = true;
    });
    DropFiles(Form.Edit, {First});
    DropFiles(Form.List->viewport(), {Second});
    EXPECT_EQ(Offered, QStringList({First, Second}));
    EXPECT_EQ(Form.Edit->text(), Second);
    EXPECT_EQ(Form.List->topLevelItemCount(), 0);
}

TEST(DroppedFiles, ShownFiveTimesStillOneRowPerFile)
{
    QTemporaryDir Dir;
    const QString File = MakeFile(Dir, "f.txt");
    TSampleForm Form;
    for (int I = 0; I < 5; ++I) {
        Form.show();
        Form.hide();
    }
    Form.show();
    DropFiles(Form.List->viewport(), {File});
    EXPECT_EQ(Form.List->topLevelItemCount(), 1);
}

TEST(DroppedFiles, NotHookedBeforeShowAndCutTo260)
{
    TSampleForm Form;
    EXPECT_EQ(Form.HookOf(Form.Edit), nullptr);
    Form.show();
    EXPECT_NE(Form.HookOf(Form.Edit), nullptr);
    const QString Long = QStringLiteral("/") + QString(300, u'n');
    DropFiles(Form.Edit, {Long});
    EXPECT_EQ(Form.Edit->text(), Long.left(TQXForm::MaxDroppedPath));
}

TEST(DroppedFiles, TextDragsStillReachTheEdit)
{
    TSampleForm Form;
    Form.show();
    QMimeData Data;
    Data.setText(QStringLiteral("typed"));
    QDragEnterEvent Enter(QPoint(2, 2), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.Edit, &Enter);
    QDropEvent Drop(QPointF(2, 2), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.Edit, &Drop);
    EXPECT_EQ(Form.Edit->text(), QStringLiteral("typed"));
}
