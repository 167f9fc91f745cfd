/*
 * Checks that the state of Qt input controls survives a trip through a NameValueList of key=value
 * lines. A table of control kinds drives one parameterized test, which builds a control, saves it,
 * compares the stored lines, moves the control elsewhere, loads the lines and reads the state
 * back. The edge tests load hand-written values that fit no valid state and check what the control
 * keeps and when its signal fires. The last tests cover radio groups, stored by caption or by
 * index, and text split over numbered keys. The tests that build widgets need a QApplication to
 * exist before they run.
 */
#include "ui/ControlState.h"

#include "store/NameValueList.h"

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
    // Also becomes part of the generated test name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    // The parent owns and deletes the control, so the case keeps no pointer to it.
    std::function<QWidget*(QWidget* parent)> make;
    // Must lead to a state that the state function tells apart from the first, or the test stops
    // at its ASSERT_NE.
    std::function<void(QWidget*)> change;
    // Gaps count as much as lines: Memo has no K2 for its empty second line and ReportListView no
    // K2:1 for its empty cell, while KN keeps the number of lines or rows.
    QStringList stored; // the lines saved under the key "K", in order
    std::function<QString(QWidget*)> state;
};

// The list owns the items, being passed as their parent. Setting Unchecked explicitly matters,
// because an item without a check state shows no box.
QListWidget* makeCheckList(QWidget* parent, int items) {
    auto* l = new QListWidget(parent);
    for (int i = 0; i < items; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("item%1").arg(i), l);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return l;
}

// Gives one character per item, so six items with 0, 2 and 5 ticked read as x-x--x and a failure
// shows which position is off.
QString ticks(QWidget* w) {
    auto* l = static_cast<QListWidget*>(w);
    QString s;
    for (int i = 0; i < l->count(); ++i)
        s += l->item(i)->checkState() == Qt::Checked ? u'x' : u'-';
    return s;
}

// Adding items to an empty combo selects the first, so it stands at Alpha until the caller moves
// it.
QComboBox* makeCombo(QWidget* parent, bool editable) {
    auto* c = new QComboBox(parent);
    c->addItems({"Alpha", "Beta", "Gamma"});
    c->setEditable(editable);
    return c;
}

QTreeWidget* makeTree(QWidget* parent) {
    auto* t = new QTreeWidget(parent);
    t->setColumnCount(3);
    return t;
}

// Joins cells with | and top-level rows with /. A row with fewer cells than columns yields empty
// texts, so one caption in three columns reads as kept||.
QString treeRows(QWidget* w) {
    auto* t = static_cast<QTreeWidget*>(w);
    QStringList rows;
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << t->topLevelItem(i)->text(c);
        rows << cells.join(u'|');
    }
    return rows.join(u'/');
}

const std::vector<KindCase>& kinds() {
    // Built on the first call, so the table is ready whenever gtest asks for its size. It holds
    // functions and texts but no widgets, so building it needs no QApplication.
    static const std::vector<KindCase> table{
        {"LineEdit",
         [](QWidget* p) { return new QLineEdit(QStringLiteral("a=b c"), p); },
         [](QWidget* w) { static_cast<QLineEdit*>(w)->setText(QStringLiteral("other")); },
         {"K=a=b c"},
         [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); }},
        {"SpinBox",
         [](QWidget* p) {
             auto* s = new QSpinBox(p);
             // The range is set before the value because setValue clamps; 15 and the later 3 both
             // lie inside 1 to 999.
             s->setRange(1, 999);
             s->setValue(15);
             return s;
         },
         [](QWidget* w) { static_cast<QSpinBox*>(w)->setValue(3); },
         {"K=15"},
         [](QWidget* w) { return QString::number(static_cast<QSpinBox*>(w)->value()); }},
        {"CheckBox",
         [](QWidget* p) {
             auto* c = new QCheckBox(p);
             c->setChecked(true);
             return c;
         },
         [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(false); },
         {"K=1"},
         [](QWidget* w) { return QString::number(static_cast<QCheckBox*>(w)->isChecked()); }},
        {"DropDownList",
         [](QWidget* p) {
             auto* c = makeCombo(p, false);
             // The entry is stored by its caption, Beta, and not by its position 1.
             c->setCurrentIndex(1);
             return c;
         },
         [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(2); },
         {"K=Beta"},
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
        {"EditableCombo",
         [](QWidget* p) {
             auto* c = makeCombo(p, true);
             // 07 is none of the three entries, so it can return only as edit text, and its
             // leading zero would be lost if it passed through a number.
             c->setEditText(QStringLiteral("07"));
             return c;
         },
         [](QWidget* w) { static_cast<QComboBox*>(w)->setEditText(QStringLiteral("Gamma")); },
         {"K=07"},
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
        {"CheckListBox",
         [](QWidget* p) {
             auto* l = makeCheckList(p, 6);
             // Includes the first and the last position, so both ends of the list are covered.
             for (int i : {0, 2, 5})
                 l->item(i)->setCheckState(Qt::Checked);
             return l;
         },
         [](QWidget* w) {
             // Ticks just item 1, which was not saved, so the load has to remove a tick as well as
             // set three.
             for (int i = 0; i < 6; ++i)
                 static_cast<QListWidget*>(w)->item(i)->setCheckState(i == 1 ? Qt::Checked
                                                                             : Qt::Unchecked);
         },
         {"K=0,2,5"},
         ticks},
        {"Memo",
         [](QWidget* p) { return new QPlainTextEdit(QStringLiteral("a\n\nb"), p); },
         [](QWidget* w) { static_cast<QPlainTextEdit*>(w)->setPlainText(QStringLiteral("x")); },
         {"K1=a", "K3=b", "KN=3"},
         [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); }},
        {"PageControl",
         [](QWidget* p) {
             auto* t = new QTabWidget(p);
             for (const char* page : {"one", "two", "three"})
                 t->addTab(new QWidget, QString::fromLatin1(page));
             // Pages count from 0, so the third one is stored as 2.
             t->setCurrentIndex(2);
             return t;
         },
         [](QWidget* w) { static_cast<QTabWidget*>(w)->setCurrentIndex(0); },
         {"K=2"},
         [](QWidget* w) { return QString::number(static_cast<QTabWidget*>(w)->currentIndex()); }},
        {"DatePicker",
         [](QWidget* p) { return new QDateEdit(QDate(2024, 2, 29), p); },
         [](QWidget* w) { static_cast<QDateEdit*>(w)->setDate(QDate(2020, 1, 1)); },
         {"KYear=2024", "KMonth=2", "KDay=29"},
         [](QWidget* w) { return static_cast<QDateEdit*>(w)->date().toString(Qt::ISODate); }},
        {"TimePicker",
         [](QWidget* p) {
             auto* t = new QTimeEdit(p);
             t->setDisplayFormat(QStringLiteral("HH:mm:ss.zzz"));
             // The 450 milliseconds are there to be lost: the stored keys stop at the second.
             t->setTime(QTime(23, 5, 9, 450));
             return t;
         },
         [](QWidget* w) { static_cast<QTimeEdit*>(w)->setTime(QTime(1, 1, 1)); },
         {"KHour=23", "KMinute=5", "KSecond=9"},
         [](QWidget* w) {
             return static_cast<QTimeEdit*>(w)->time().toString(QStringLiteral("HH:mm:ss.zzz"));
         }},
        {"ReportListView",
         [](QWidget* p) {
             // In the keys rows count from 1 and columns from 0, so the first cell is K1:0. The
             // change step has to clear the tree, because loading appends rows and would otherwise
             // double them.
             auto* t = makeTree(p);
             new QTreeWidgetItem(t, QStringList{"r1", "s1", "t1"});
             new QTreeWidgetItem(t, QStringList{"r2", "", "t2"});
             return t;
         },
         [](QWidget* w) { static_cast<QTreeWidget*>(w)->clear(); },
         {"K1:0=r1", "K1:1=s1", "K1:2=t1", "K2:0=r2", "K2:2=t2", "KN=2"},
         treeRows},
    };
    return table;
}

// The parameter is an index into kinds(), so gtest copies and prints a number and not a case full
// of functions.
class ControlKind : public ::testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(ControlKind, StoresItsRuleAndRestoresTheState) {
    const KindCase& c = kinds()[GetParam()];
    QWidget parent;
    QWidget* control = c.make(&parent);
    const QString before = c.state(control);

    NameValueList lst;
    // The null control must be passed over: the stored lines are compared as a whole, so a line
    // for Skipped would fail the test.
    saveControls(
        lst, {controlSetting(nullptr, QStringLiteral("Skipped")), controlSetting(control, "K")});
    EXPECT_EQ(lst.toStringList(), c.stored);

    c.change(control);
    // Stops here if the change had no visible effect, since the load could then pass without
    // restoring anything.
    ASSERT_NE(c.state(control), before);
    loadControls(
        lst, {controlSetting(nullptr, QStringLiteral("Skipped")), controlSetting(control, "K")});
    // TimePicker returns as 23:05:09.000 because its milliseconds are not stored. The std::string
    // makes this a comparison of text; two char pointers would compare addresses.
    EXPECT_EQ(c.state(control),
              c.name == std::string("TimePicker") ? QStringLiteral("23:05:09.000") : before);

    // A missing key leaves every kind as it is.
    c.change(control);
    const QString changed = c.state(control);
    NameValueList empty;
    loadControl(empty, QStringLiteral("K"), control);
    EXPECT_EQ(c.state(control), changed);
}

// The range follows the table's size, so a new case is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Table, ControlKind, ::testing::Range<std::size_t>(0, kinds().size()),
                         [](const auto& Info) { return std::string(kinds()[Info.param].name); });

// The two kinds treat a value other than 1 differently: yes unticks the check box, while 0 leaves
// the radio button checked.
TEST(ControlEdges, CheckBoxYesIsNotTickedAndRadioZeroChangesNothing) {
    QWidget parent;
    auto* box = new QCheckBox(&parent);
    box->setChecked(true);
    auto* radio = new QRadioButton(&parent);
    radio->setChecked(true);
    NameValueList lst;
    lst.setValue(QStringLiteral("Box"), QStringLiteral("yes"));
    lst.setValue(QStringLiteral("Radio"), QStringLiteral("0"));
    loadControls(lst, {controlSetting(box, "Box"), controlSetting(radio, "Radio")});
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(radio->isChecked());
}

TEST(ControlEdges, DropDownListRunsItsHandlerOnlyForAFoundChangedEntry) {
    QWidget parent;
    QComboBox* combo = makeCombo(&parent, false);
    combo->setCurrentIndex(0);
    QList<int> chosen;
    // Qt emits activated for a user's choice and not for setCurrentIndex, so an index collected
    // here shows that the load emitted it.
    QObject::connect(combo, &QComboBox::activated, [&chosen](int i) { chosen << i; });
    NameValueList lst;
    lst.setValue(QStringLiteral("C"), QStringLiteral("Removed"));
    loadControl(lst, QStringLiteral("C"), combo);
    lst.setValue(QStringLiteral("C"), QStringLiteral("alpha")); // already selected
    loadControl(lst, QStringLiteral("C"), combo);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(chosen.isEmpty());
    // Matches Gamma although the case differs. The index moves from 0 to 2, so this time the
    // handler runs, once.
    lst.setValue(QStringLiteral("C"), QStringLiteral("GAMMA"));
    loadControl(lst, QStringLiteral("C"), combo);
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(chosen, QList<int>({2}));

    // No selection stores nothing and removes an earlier value.
    combo->setCurrentIndex(-1);
    saveControl(lst, QStringLiteral("C"), combo);
    EXPECT_EQ(lst.indexOfName(QStringLiteral("C")), -1);
}

TEST(ControlEdges, CheckListTicksOnlyReadablePositionsInRange) {
    QWidget parent;
    QListWidget* l = makeCheckList(&parent, 5);
    l->item(0)->setCheckState(Qt::Checked);
    l->item(4)->setCheckState(Qt::Checked);
    NameValueList lst;
    // x is no number and 7 lies past the last position, 4, so 2 is what remains. The ticks at 0
    // and 4 must go too, as a load replaces the old ticks: x---x becomes --x--.
    lst.setValue(QStringLiteral("L"), QStringLiteral("2,x,7"));
    loadControl(lst, QStringLiteral("L"), l);
    EXPECT_EQ(ticks(l), QStringLiteral("--x--"));
    // Blanks around a number are accepted and -1 is out of range, which leaves 1 and 3.
    lst.setValue(QStringLiteral("L"), QStringLiteral(" 1 ,-1,3"));
    loadControl(lst, QStringLiteral("L"), l);
    EXPECT_EQ(ticks(l), QStringLiteral("-x-x-"));

    for (int i = 0; i < 5; ++i)
        l->item(i)->setCheckState(Qt::Unchecked);
    // With no tick the key is removed along with its earlier value; an empty value is not written.
    saveControl(lst, QStringLiteral("L"), l);
    EXPECT_EQ(lst.indexOfName(QStringLiteral("L")), -1);
}

TEST(ControlEdges, ImpossibleDatesAndTimesAndPagesAreIgnored) {
    QWidget parent;
    auto* date = new QDateEdit(QDate(2024, 1, 15), &parent);
    auto* time = new QTimeEdit(QTime(8, 30), &parent);
    auto* pages = new QTabWidget(&parent);
    pages->addTab(new QWidget, QStringLiteral("a"));
    pages->addTab(new QWidget, QStringLiteral("b"));
    pages->setCurrentIndex(1);
    // In turn: 30 February, hour 24 and page 2 of two; year 0, minute 60 and page -1; month 13 and
    // words in place of numbers; and last a missing day, second and page.
    const std::vector<QStringList> bad{
        {"DYear=2023", "DMonth=2", "DDay=30", "THour=24", "TMinute=0", "TSecond=0", "P=2"},
        {"DYear=0", "DMonth=1", "DDay=1", "THour=1", "TMinute=60", "TSecond=0", "P=-1"},
        {"DYear=2023", "DMonth=13", "DDay=1", "THour=x", "TMinute=1", "TSecond=1", "P=one"},
        {"DYear=2023", "DMonth=1", "THour=1", "TMinute=1"},
    };
    for (const QStringList& lines : bad) {
        // A fresh list for each row, so that a part missing from one cannot be filled by a key
        // from the row before. The controls are shared, so a value wrongly accepted would show in
        // later rows too.
        NameValueList lst;
        for (const QString& l : lines)
            lst.add(l);
        loadControls(lst, {controlSetting(date, "D"), controlSetting(time, "T"),
                           controlSetting(pages, "P")});
        EXPECT_EQ(date->date(), QDate(2024, 1, 15)) << lines.join(u' ').toStdString();
        EXPECT_EQ(time->time(), QTime(8, 30)) << lines.join(u' ').toStdString();
        EXPECT_EQ(pages->currentIndex(), 1) << lines.join(u' ').toStdString();
    }
}

TEST(ControlEdges, ListViewRowsAppendSkipEmptyCaptionsAndTakeAPlainKey) {
    QWidget parent;
    QTreeWidget* t = makeTree(&parent);
    new QTreeWidgetItem(t, QStringList{"kept"});
    NameValueList lst;
    // FN announces two rows. Row 1 has no F1:0 caption, so it is dropped with its orphan cell, and
    // row 2 lands behind the row already there.
    for (const char* l : {"FN=2", "F1:1=orphan", "F2:0=second", "F2:1=s"})
        lst.add(QString::fromLatin1(l));
    loadControl(lst, QStringLiteral("F"), t);
    EXPECT_EQ(treeRows(t), QStringLiteral("kept||/second|s|"));

    QTreeWidget* plain = makeTree(&parent);
    NameValueList old;
    // Without FN the plain key is read as one row's caption. An unreadable FN has the same effect,
    // and the second load appends, hence two equal rows.
    old.add(QStringLiteral("F=single"));
    loadControl(old, QStringLiteral("F"), plain);
    old.setValue(QStringLiteral("FN"), QStringLiteral("bad"));
    loadControl(old, QStringLiteral("F"), plain);
    EXPECT_EQ(treeRows(plain), QStringLiteral("single||/single||"));
}

TEST(RadioGroup, ByCaptionAndByIndex) {
    QWidget parent;
    auto* day = new QRadioButton(QStringLiteral("Every day"), &parent);
    auto* every = new QRadioButton(QStringLiteral("Every"), &parent);
    auto* now = new QRadioButton(QStringLiteral("Now"), &parent);
    // The null takes up position 1, so Every is stored by index as 2. Every day begins with Every,
    // so captions must match in full.
    const std::vector<QRadioButton*> buttons{day, nullptr, every, now};
    NameValueList lst;
    saveRadioGroup(lst, buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_EQ(lst.count(), 0); // nothing checked: nothing written
    loadRadioGroup(lst, buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_FALSE(day->isChecked() || every->isChecked() || now->isChecked());

    every->setChecked(true);
    saveRadioGroup(lst, buttons, false, QStringLiteral("ExportPeriod"));
    saveRadioGroup(lst, buttons, true, QStringLiteral("ByIndex"));
    EXPECT_EQ(lst.getValue(QStringLiteral("ExportPeriod")), QStringLiteral("Every"));
    EXPECT_EQ(lst.getValue(QStringLiteral("ByIndex")), QStringLiteral("2"));

    // The buttons share a parent and exclude one another, so this unchecks Every and the load has
    // to bring it back.
    now->setChecked(true);
    loadRadioGroup(lst, buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_TRUE(every->isChecked());
    now->setChecked(true);
    loadRadioGroup(lst, buttons, true, QStringLiteral("ByIndex"));
    EXPECT_TRUE(every->isChecked());
    lst.setValue(QStringLiteral("ExportPeriod"), QStringLiteral("every"));
    loadRadioGroup(lst, buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_TRUE(every->isChecked()); // captions compare with letter case
    // With Every still checked, a match on the lower-case text would go unnoticed; starting from
    // another button reveals it.
    day->setChecked(true);
    loadRadioGroup(lst, buttons, false, QStringLiteral("ExportPeriod"));
    EXPECT_TRUE(day->isChecked());
}

struct LinesCase {
    const char* name;
    QString text;
    // Goes to both writing and reading, which must agree on whether gaps in the numbering stand
    // for empty lines.
    bool skipEmpty;
    QStringList stored;
    // Differs from text because each line comes back with \r\n behind it, whatever break it had
    // and even if it had none.
    QString read;
};

class Lines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(Lines, WriteAndReadBack) {
    const LinesCase& c = GetParam();
    NameValueList lst;
    // With empty lines kept, a blank line writes no key but still counts: a, blank, b gives M1, M3
    // and MN=3. With them skipped, b moves up to M2 and MN is 2.
    writeLines(lst, QStringLiteral("M"), c.text, c.skipEmpty);
    EXPECT_EQ(lst.toStringList(), c.stored);
    EXPECT_EQ(readLines(lst, QStringLiteral("M"), c.skipEmpty), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        LinesCase{"EveryBreakKind",
                  "a\r\nb\rc\nd",
                  false,
                  {"M1=a", "M2=b", "M3=c", "M4=d", "MN=4"},
                  "a\r\nb\r\nc\r\nd\r\n"},
        LinesCase{"FinalBreakAddsNoLine", "a\r\n", false, {"M1=a", "MN=1"}, "a\r\n"},
        LinesCase{"EmptyLineKept", "a\n\nb", false, {"M1=a", "M3=b", "MN=3"}, "a\r\n\r\nb\r\n"},
        LinesCase{"EmptyLineSkipped", "a\n\nb", true, {"M1=a", "M2=b", "MN=2"}, "a\r\nb\r\n"},
        LinesCase{"NoText", "", false, {"MN=0"}, ""}),
    [](const auto& Info) { return std::string(Info.param.name); });

// The count decides what is read, so M1 alone yields nothing. The parameterized cases run as
// Cases/Lines, which keeps this plain test in a suite of its own.
TEST(Lines, MissingOrUnreadableCountReadsNothing) {
    NameValueList lst;
    lst.add(QStringLiteral("M1=a"));
    EXPECT_EQ(readLines(lst, QStringLiteral("M"), false), QString());
    lst.add(QStringLiteral("MN=two"));
    EXPECT_EQ(readLines(lst, QStringLiteral("M"), false), QString());
}
