#include "ui/ControlState.h"

#include "store/VHashedStringList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One control kind: a control in a first state, how to move it to another,
// what the first state stores, and how to read the state back.
struct KindCase {
    const char* Name;
    std::function<QWidget*(QWidget* Parent)> Make;
    std::function<void(QWidget*)> Change;
    QStringList Stored; // the lines saved under the key "K", in order
    std::function<QString(QWidget*)> State;
};

QListWidget* MakeCheckList(QWidget* Parent, int Items)
{
    auto* L = new QListWidget(Parent);
    for (int I = 0; I < Items; ++I) {
        auto* Item = new QListWidgetItem(QStringLiteral("item%1").arg(I), L);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }
    return L;
}

QString Ticks(QWidget* W)
{
    auto* L = static_cast<QListWidget*>(W);
    QString S;
    for (int I = 0; I < L->count(); ++I)
        S += L->item(I)->checkState() == Qt::Checked ? u'x' : u'-';
    return S;
}

QComboBox* MakeCombo(QWidget* Parent, bool Editable)
{
    auto* C = new QComboBox(Parent);
    C->addItems({"Alpha", "Beta", "Gamma"});
    C->setEditable(Editable);
    return C;
}

QTreeWidget* MakeTree(QWidget* Parent)
{
    auto* T = new QTreeWidget(Parent);
    T->setColumnCount(3);
    return T;
}

QString TreeRows(QWidget* W)
{
    auto* T = static_cast<QTreeWidget*>(W);
    QStringList Rows;
    for (int I = 0; I < T->topLevelItemCount(); ++I) {
        QStringList Cells;
        for (int C = 0; C < T->columnCount(); ++C)
            Cells << T->topLevelItem(I)->text(C);
        Rows << Cells.join(u'|');
    }
    return Rows.join(u'/');
}

const std::vector<KindCase>& Kinds()
{
    static const std::vector<KindCase> Table{
        {"LineEdit",
         [](QWidget* P) { return new QLineEdit(QStringLiteral("a=b c"), P); },
         [](QWidget* W) { static_cast<QLineEdit*>(W)->setText(QStringLiteral("other")); },
         {"K=a=b c"},
         [](QWidget* W) { return static_cast<QLineEdit*>(W)->text(); }},
        {"SpinBox",
         [](QWidget* P) {
             auto* S = new QSpinBox(P);
             S->setRange(1, 999);
             S->setValue(15);
             return S;
         },
         [](QWidget* W) { static_cast<QSpinBox*>(W)->setValue(3); },
         {"K=15"},
         [](QWidget* W) { return QString::number(static_cast<QSpinBox*>(W)->value()); }},
        {"CheckBox",
         [](QWidget* P) {
             auto* C = new QCheckBox(P);
             C->setChecked(true);
             return C;
         },
         [](QWidget* W) { static_cast<QCheckBox*>(W)->setChecked(false); },
         {"K=1"},
         [](QWidget* W) { return QString::number(static_cast<QCheckBox*>(W)->isChecked()); }},
        {"DropDownList",
         [](QWidget* P) {
             auto* C = MakeCombo(P, false);
             C->setCurrentIndex(1);
             return C;
         },
         [](QWidget* W) { static_cast<QComboBox*>(W)->setCurrentIndex(2); },
         {"K=Beta"},
         [](QWidget* W) { return static_cast<QComboBox*>(W)->currentText(); }},
        {"EditableCombo",
         [](QWidget* P) {
             auto* C = MakeCombo(P, true);
             C->setEditText(QStringLiteral("07"));
             return C;
         },
         [](QWidget* W) { static_cast<QComboBox*>(W)->setEditText(QStringLiteral("Gamma")); },
         {"K=07"},
         [](QWidget* W) { return static_cast<QComboBox*>(W)->currentText(); }},
        {"CheckListBox",
         [](QWidget* P) {
             auto* L = MakeCheckList(P, 6);
             for (int I : {0, 2, 5})
                 L->item(I)->setCheckState(Qt::Checked);
             return L;
         },
         [](QWidget* W) {
             for (int I = 0; I < 6; ++I)
                 static_cast<QListWidget*>(W)->item(I)->setCheckState(I == 1 ? Qt::Checked : Qt::Unchecked);
         },
         {"K=0,2,5"},
         Ticks},
        {"Memo",
         [](QWidget* P) { return new QPlainTextEdit(QStringLiteral("a\n\nb"), P); },
         [](QWidget* W) { static_cast<QPlainTextEdit*>(W)->setPlainText(QStringLiteral("x")); },
         {"K1=a", "K3=b", "KN=3"},
         [](QWidget* W) { return static_cast<QPlainTextEdit*>(W)->toPlainText(); }},
        {"PageControl",
         [](QWidget* P) {
             auto* T = new QTabWidget(P);
             for (const char* Page : {"one", "two", "three"})
                 T->addTab(new QWidget, QString::fromLatin1(Page));
             T->setCurrentIndex(2);
             return T;
         },
         [](QWidget* W) { static_cast<QTabWidget*>(W)->setCurrentIndex(0); },
         {"K=2"},
         [](QWidget* W) { return QString::number(static_cast<QTabWidget*>(W)->currentIndex()); }},
        {"DatePicker",
         [](QWidget* P) { return new QDateEdit(QDate(2024, 2, 29), P); },
         [](QWidget* W) { static_cast<QDateEdit*>(W)->setDate(QDate(2020, 1, 1)); },
         {"KYear=2024", "KMonth=2", "KDay=29"},
         [](QWidget* W) { return static_cast<QDateEdit*>(W)->date().toString(Qt::ISODate); }},
        {"TimePicker",
         [](QWidget* P) {
             auto* T = new QTimeEdit(P);
             T->setDisplayFormat(QStringLiteral("HH:mm:ss.zzz"));
             T->setTime(QTime(23, 5, 9, 450));
             return T;
         },
         [](QWidget* W) { static_cast<QTimeEdit*>(W)->setTime(QTime(1, 1, 1)); },
         {"KHour=23", "KMinute=5", "KSecond=9"},
         [](QWidget* W) { return static_cast<QTimeEdit*>(W)->time().toString(QStringLiteral("HH:mm:ss.zzz")); }},
        {"ReportListView",
         [](QWidget* P) {
             auto* T = MakeTree(P);
             new QTreeWidgetItem(T, QStringList{"r1", "s1", "t1"});
             new QTreeWidgetItem(T, QStringList{"r2", "", "t2"});
             return T;
         },
         [](QWidget* W) { static_cast<QTreeWidget*>(W)->clear(); },
         {"K1:0=r1", "K1:1=s1", "K1:2=t1", "K2:0=r2", "K2:2=t2", "KN=2"},
         TreeRows},
    };
    return Table;
}

class ControlKind : public ::testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(ControlKind, StoresItsRuleAndRestoresTheState)
{
    const KindCase& C = Kinds()[GetParam()];
    QWidget Parent;
    QWidget* Control = C.Make(&Parent);
    const QString Before = C.State(Control);

    TVHashedStringList Lst(256);
    SaveControls(Lst, {ControlSetting(nullptr, QStringLiteral("Skipped")), ControlSetting(Control, "K")});
    EXPECT_EQ(Lst.ToStringList(), C.Stored);

    C.Change(Control);
    ASSERT_NE(C.State(Control), Before);
    LoadControls(Lst, {ControlSetting(nullptr, QStringLiteral("Skipped")), ControlSetting(Control, "K")});
    EXPECT_EQ(C.State(Control), C.Name == std::string("TimePicker") ? QStringLiteral("23:05:09.000") : Before);

    // A missing key leaves every kind as it is.
    C.Change(Control);
    const QString Changed = C.State(Control);
    TVHashedStringList Empty(256);
    LoadControl(Empty, QStringLiteral("K"), Control);
    EXPECT_EQ(C.State(Control), Changed);
}

INSTANTIATE_TEST_SUITE_P(Table, ControlKind, ::testing::Range<std::size_t>(0, Kinds().size()),
                         [](const auto& Info) { return std::string(Kinds()[Info.param].Name); });

TEST(ControlEdges, CheckBoxYesIsNotTickedAndRadioZeroChangesNothing)
{
    QWidget Parent;
    auto* Box = new QCheckBox(&Parent);
    Box->setChecked(true);
    auto* Radio = new QRadioButton(&Parent);
    Radio->setChecked(true);
    TVHashedStringList Lst(256);
    Lst.SetValue(QStringLiteral("Box"), QStringLiteral("yes"));
    Lst.SetValue(QStringLiteral("Radio"), QStringLiteral("0"));
    LoadControls(Lst, {ControlSetting(Box, "Box"), ControlSetting(Radio, "Radio")});
    EXPECT_FALSE(Box->isChecked());
    EXPECT_TRUE(Radio->isChecked());
}

TEST(ControlEdges, DropDownListRunsItsHandlerOnlyForAFoundChangedEntry)
{
    QWidget Parent;
    QComboBox* Combo = MakeCombo(&Parent, false);
    Combo->setCurrentIndex(0);
    QList<int> Chosen;
    QObject::connect(Combo, &QComboBox::activated, [&Chosen](int I) { Chosen << I; });
    TVHashedStringList Lst(256);
    Lst.SetValue(QStringLiteral("C"), QStringLiteral("Removed"));
    LoadControl(Lst, QStringLiteral("C"), Combo);
    Lst.SetValue(QStringLiteral("C"), QStringLiteral("alpha")); // already selected
    LoadControl(Lst, QStringLiteral("C"), Combo);
    EXPECT_EQ(Combo->currentIndex(), 0);
    EXPECT_TRUE(Chosen.isEmpty());
    Lst.SetValue(QStringLiteral("C"), QStringLiteral("GAMMA"));
    LoadControl(Lst, QStringLiteral("C"), Combo);
    EXPECT_EQ(Combo->currentIndex(), 2);
    EXPECT_EQ(Chosen, QList<int>({2}));

    // No selection stores nothing and removes an earlier value.
    Combo->setCurrentIndex(-1);
    SaveControl(Lst, QStringLiteral("C"), Combo);
    EXPECT_EQ(Lst.IndexOfName(QStringLiteral("C")), -1);
}

TEST(ControlEdges, CheckListTicksOnlyReadablePositionsInRange)
{
    QWidget Parent;
    QListWidget* L = MakeCheckList(&Parent, 5);
    L->item(0)->setCheckState(Qt::Checked);
    L->item(4)->setCheckState(Qt::Checked);
    TVHashedStringList Lst(256);
    Lst.SetValue(QStringLiteral("L"), QStringLiteral("2,x,7"));
    LoadControl(Lst, QStringLiteral("L"), L);
    EXPECT_EQ(Ticks(L), QStringLiteral("--x--"));
    Lst.SetValue(QStringLiteral("L"), QStringLiteral(" 1 ,-1,3"));
    LoadControl(Lst, QStringLiteral("L"), L);
    EXPECT_EQ(Ticks(L), QStringLiteral("-x-x-"));

    for (int I = 0; I < 5; ++I)
        L->item(I)->setCheckState(Qt::Unchecked);
    SaveControl(Lst, QStringLiteral("L"), L);
    EXPECT_EQ(Lst.IndexOfName(QStringLiteral("L")), -1);
}

TEST(ControlEdges, ImpossibleDatesAndTimesAndPagesAreIgnored)
{
    QWidget Parent;
    auto* Date = new QDateEdit(QDate(2024, 1, 15), &Parent);
    auto* Time = new QTimeEdit(QTime(8, 30), &Parent);
    auto* Pages = new QTabWidget(&Parent);
    Pages->addTab(new QWidget, QStringLiteral("a"));
    Pages->addTab(new QWidget, QStringLiteral("b"));
    Pages->setCurrentIndex(1);
    const std::vector<QStringList> Bad{
        {"DYear=2023", "DMonth=2", "DDay=30", "THour=24", "TMinute=0", "TSecond=0", "P=2"},
        {"DYear=0", "DMonth=1", "DDay=1", "THour=1", "TMinute=60", "TSecond=0", "P=-1"},
        {"DYear=2023", "DMonth=13", "DDay=1", "THour=x", "TMinute=1", "TSecond=1", "P=one"},
        {"DYear=2023", "DMonth=1", "THour=1", "TMinute=1"},
    };
    for (const QStringList& Lines : Bad) {
        TVHashedStringList Lst(256);
        for (const QString& L : Lines)
            Lst.Add(L);
        LoadControls(Lst, {ControlSetting(Date, "D"), ControlSetting(Time, "T"), ControlSetting(Pages, "P")});
        EXPECT_EQ(Date->date(), QDate(2024, 1, 15)) << Lines.join(u' ').toStdString();
        EXPECT_EQ(Time->time(), QTime(8, 30)) << Lines.join(u' ').toStdString();
        EXPECT_EQ(Pages->currentIndex(), 1) << Lines.join(u' ').toStdString();
    }
}

TEST(ControlEdges, ListViewRowsAppendSkipEmptyCaptionsAndTakeAPlainKey)
{
    QWidget Parent;
    QTreeWidget* T = MakeTree(&Parent);
    new QTreeWidgetItem(T, QStringList{"kept"});
    TVHashedStringList Lst(256);
    for (const char* L : {"FN=2", "F1:1=orphan", "F2:0=second", "F2:1=s"})
        Lst.Add(QString::fromLatin1(L));
    LoadControl(Lst, QStringLiteral("F"), T);
    EXPECT_EQ(TreeRows(T), QStringLiteral("kept||/second|s|"));

    QTreeWidget* Plain = MakeTree(&Parent);
    TVHashedStringList Old(256);
    Old.Add(QStringLiteral("F=single"));
    LoadControl(Old, QStringLiteral("F"), Plain);
    Old.SetValue(QStringLiteral("FN"), QStringLiteral("bad"));
    LoadControl(Old, QStringLiteral("F"), Plain);
    EXPECT_EQ(TreeRows(Plain), QStringLiteral("single||/single||"));
}

TEST(RadioGroup, ByCaptionAndByIndex)
{
    QWidget Parent;
    auto* Day = new QRadioButton(QStringLiteral("Every day"), &Parent);
    auto* Every = new QRadioButton(QStringLiteral("Every"), &Parent);
    auto* Now = new QRadioButton(QStringLiteral("Now"), &Parent);
    const std::vector<QRadioButton*> Buttons{Day, nullptr, Every, Now};
    TVHashedStringList Lst(256);
    SaveRadioGroup(Lst, Buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_EQ(Lst.Count(), 0); // nothing checked: nothing written
    LoadRadioGroup(Lst, Buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_FALSE(Day->isChecked() || Every->isChecked() || Now->isChecked());

    Every->setChecked(true);
    SaveRadioGroup(Lst, Buttons, false, QStringLiteral("ExportPeriod"));
    SaveRadioGroup(Lst, Buttons, true, QStringLiteral("ByIndex"));
    EXPECT_EQ(Lst.GetValue(QStringLiteral("ExportPeriod")), QStringLiteral("Every"));
    EXPECT_EQ(Lst.GetValue(QStringLiteral("ByIndex")), QStringLiteral("2"));

    Now->setChecked(true);
    LoadRadioGroup(Lst, Buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_TRUE(Every->isChecked());
    Now->setChecked(true);
    LoadRadioGroup(Lst, Buttons, true, QStringLiteral("ByIndex"));
    EXPECT_TRUE(Every->isChecked());
    Lst.SetValue(QStringLiteral("ExportPeriod"), QStringLiteral("every"));
    LoadRadioGroup(Lst, Buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_TRUE(Every->isChecked()); // captions compare with letter case
    Day->setChecked(true);
    LoadRadioGroup(Lst, Buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_TRUE(Day->isChecked());
}

struct LinesCase {
    const char* Name;
    QString Text;
    bool SkipEmpty;
    QStringList Stored;
    QString Read;
};

class Lines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(Lines, WriteAndReadBack)
{
    const LinesCase& C = GetParam();
    TVHashedStringList Lst(256);
    WriteLines(Lst, QStringLiteral("M"), C.Text, C.SkipEmpty);
    EXPECT_EQ(Lst.ToStringList(), C.Stored);
    EXPECT_EQ(ReadLines(Lst, QStringLiteral("M"), C.SkipEmpty), C.Read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        LinesCase{"EveryBreakKind", "a\r\nb\rc\nd", false, {"M1=a", "M2=b", "M3=c", "M4=d", "MN=4"},
                  "a\r\nb\r\nc\r\nd\r\n"},
        LinesCase{"FinalBreakAddsNoLine", "a\r\n", false, {"M1=a", "MN=1"}, "a\r\n"},
        LinesCase{"EmptyLineKept", "a\n\nb", false, {"M1=a", "M3=b", "MN=3"}, "a\r\n\r\nb\r\n"},
        LinesCase{"EmptyLineSkipped", "a\n\nb", true, {"M1=a", "M2=b", "MN=2"}, "a\r\nb\r\n"},
        LinesCase{"NoText", "", false, {"MN=0"}, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Lines, MissingOrUnreadableCountReadsNothing)
{
    TVHashedStringList Lst(256);
    Lst.Add(QStringLiteral("M1=a"));
    EXPECT_EQ(ReadLines(Lst, QStringLiteral("M"), false), QString());
    Lst.Add(QStringLiteral("MN=two"));
    EXPECT_EQ(ReadLines(Lst, QStringLiteral("M"), false), QString());
}
