/*
 * Moves the state of Qt widgets into a name=value list and back, choosing the format by the
 * widget's runtime class. The table functions walk a list of control and name pairs and hand each
 * to the single-control functions, which write or read one entry, or several entries whose keys
 * start with the given name. Saving and loading mirror each other, so a key format changed on one
 * side must change on the other. Loading treats an absent key as "leave the control as it is",
 * which lets defaults set beforehand survive. Radio groups have their own pair of functions,
 * because one entry there describes several buttons.
 */
#include "ui/ControlState.h"

#include "store/NameValueList.h"
#include "store/SettingsFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

const QString one = QStringLiteral("1");
const QString zero = QStringLiteral("0");

// Blank or malformed text gives the fallback: " 7 " reads as 7, "7a" as -1. Callers keeping the
// default treat a negative result as absent, so it suits only values that are never negative.
int readInt(const QString& s, int missing = -1) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : missing;
}

// Tells a stored empty value from a missing key, so an edit field saved empty is restored empty.
bool hasKey(NameValueList& lst, const QString& name) {
    return lst.indexOfName(name) >= 0;
}

// A memo's text through the numbered keys; Qt keeps lines apart with "\n"
// and no final break.
QString memoText(const QString& stored) {
    return SettingsFile::splitLines(stored).join(u'\n');
}

// A picker that shows both date and time sections counts as a date picker, so only its date is
// stored.
bool isTimeOnly(const QDateTimeEdit* picker) {
    const auto sections = picker->displayedSections();
    return (sections & QDateTimeEdit::DateSections_Mask) == 0 &&
           (sections & QDateTimeEdit::TimeSections_Mask) != 0;
}

// Rows count from 1 and columns from 0: with the name "Files", the second column of the first row
// goes under "Files1:1" and the row count under "FilesN". Entries of an earlier, longer list are
// not removed here; the count keeps the loader from reading them.
void saveListViewRows(NameValueList& lst, const QString& name, QTreeWidget* view) {
    const int rows = view->topLevelItemCount();
    for (int r = 0; r < rows; ++r) {
        const QTreeWidgetItem* item = view->topLevelItem(r);
        const QString row = name + QString::number(r + 1) + u':';
        lst.setValue(row + u'0', item->text(0));
        for (int j = 1; j < item->columnCount(); ++j)
            lst.setValue(row + QString::number(j), item->text(j));
    }
    lst.setValue(name + u'N', QString::number(rows));
}

// Rows are appended to those already in the view; nothing is cleared first.
void loadListViewRows(NameValueList& lst, const QString& name, QTreeWidget* view) {
    const int n = readInt(lst.getValue(name + u'N'));
    // Without a readable count, a value stored under the plain name becomes a single row. A count
    // of 0 is valid and adds nothing.
    if (n < 0) {
        const QString plain = lst.getValue(name);
        if (!plain.isEmpty())
            new QTreeWidgetItem(view, QStringList{plain});
        return;
    }
    for (int r = 1; r <= n; ++r) {
        const QString row = name + QString::number(r) + u':';
        const QString caption = lst.getValue(row + u'0');
        // A row without a caption is passed over together with its other columns, so fewer rows
        // than the count may appear.
        if (caption.isEmpty())
            continue;
        auto* item = new QTreeWidgetItem(view);
        item->setText(0, caption);
        for (int j = 1; j < view->columnCount(); ++j)
            item->setText(j, lst.getValue(row + QString::number(j)));
    }
}

} // namespace

void saveControl(NameValueList& lst, const QString& name, QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        lst.setValue(name, edit->text());
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        lst.setValue(name, QString::number(spin->value()));
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        lst.setValue(name, check->isChecked() ? one : zero);
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        lst.setValue(name, radio->isChecked() ? one : zero);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->isEditable())
            lst.setValue(name, combo->currentText());
        else
            lst.setValue(name, combo->currentIndex() >= 0 ? combo->currentText() : QString());
    } else if (auto* checkList = qobject_cast<QListWidget*>(control)) {
        // Ticks are stored as row positions, so rows 0 and 2 give "0,2". Reordering the items
        // between save and load moves the ticks to other entries.
        QStringList ticked;
        for (int i = 0; i < checkList->count(); ++i)
            if (checkList->item(i)->checkState() == Qt::Checked)
                ticked << QString::number(i);
        lst.setValue(name, ticked.join(u','));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        // Blank lines are kept, since they are part of the memo's text.
        writeLines(lst, name, plain->toPlainText(), false);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        writeLines(lst, name, rich->toPlainText(), false);
    } else if (auto* pages = qobject_cast<QTabWidget*>(control)) {
        lst.setValue(name, QString::number(pages->currentIndex()));
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
        if (!isTimeOnly(picker)) {
            const QDate d = picker->date();
            lst.setValue(name + QStringLiteral("Year"), QString::number(d.year()));
            lst.setValue(name + QStringLiteral("Month"), QString::number(d.month()));
            lst.setValue(name + QStringLiteral("Day"), QString::number(d.day()));
        } else {
            const QTime t = picker->time();
            lst.setValue(name + QStringLiteral("Hour"), QString::number(t.hour()));
            lst.setValue(name + QStringLiteral("Minute"), QString::number(t.minute()));
            lst.setValue(name + QStringLiteral("Second"), QString::number(t.second()));
        }
    } else if (auto* view = qobject_cast<QTreeWidget*>(control)) {
        saveListViewRows(lst, name, view);
    }
}

void loadControl(NameValueList& lst, const QString& name, QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (hasKey(lst, name))
            edit->setText(lst.getValue(name));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        // Parsed here rather than with readInt, whose -1 for bad text could not be told from a
        // stored -1. The spin box itself limits the value to its range.
        bool ok = false;
        const int v = lst.getValue(name).trimmed().toInt(&ok);
        if (hasKey(lst, name) && ok)
            spin->setValue(v);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        if (hasKey(lst, name))
            check->setChecked(lst.getValue(name) == one);
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        // A stored "0" does not clear the button; in an exclusive group it is cleared when another
        // one is set.
        if (lst.getValue(name) == one)
            radio->setChecked(true);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (!hasKey(lst, name))
            return;
        if (combo->isEditable()) {
            combo->setEditText(lst.getValue(name));
            return;
        }
        // An exact entry, letter case ignored, as the box itself finds one;
        // then the box's handler runs as if the user had chosen it.
        const int index = combo->findText(lst.getValue(name), Qt::MatchFixedString);
        if (index < 0 || index == combo->currentIndex())
            return;
        // setCurrentIndex does not emit the activated signals, which Qt keeps for choices by the
        // user, so they are emitted by hand. The index is set first so that handlers reading the
        // box see the new entry.
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        Q_EMIT combo->textActivated(combo->itemText(index));
    } else if (auto* checkList = qobject_cast<QListWidget*>(control)) {
        if (!hasKey(lst, name))
            return;
        // The stored text names only ticked rows, so all others must be cleared first.
        for (int i = 0; i < checkList->count(); ++i)
            checkList->item(i)->setCheckState(Qt::Unchecked);
        // With five items, "0,2,9" ticks rows 0 and 2 and ignores 9. An empty value splits into
        // one empty piece, which reads as -1 and ticks nothing.
        for (const QString& piece : lst.getValue(name).split(u','))
            if (const int p = readInt(piece); p >= 0 && p < checkList->count())
                checkList->item(p)->setCheckState(Qt::Checked);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        // The count key is tested because writeLines writes it even for an empty text and never
        // writes the bare name.
        if (hasKey(lst, name + u'N'))
            plain->setPlainText(memoText(readLines(lst, name, false)));
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        if (hasKey(lst, name + u'N'))
            rich->setPlainText(memoText(readLines(lst, name, false)));
    } else if (auto* pages = qobject_cast<QTabWidget*>(control)) {
        const int page = readInt(lst.getValue(name));
        if (page >= 0 && page < pages->count())
            pages->setCurrentIndex(page);
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
        if (!isTimeOnly(picker)) {
            const int y = readInt(lst.getValue(name + QStringLiteral("Year")));
            const int m = readInt(lst.getValue(name + QStringLiteral("Month")));
            const int d = readInt(lst.getValue(name + QStringLiteral("Day")));
            // A missing part reads as -1, so an incomplete date is rejected as a whole; isValid
            // also refuses days such as 31 April.
            if (y > 0 && m >= 1 && m <= 12 && d >= 1 && d <= 31 && QDate::isValid(y, m, d))
                picker->setDate(QDate(y, m, d));
        } else {
            const int h = readInt(lst.getValue(name + QStringLiteral("Hour")));
            const int m = readInt(lst.getValue(name + QStringLiteral("Minute")));
            const int s = readInt(lst.getValue(name + QStringLiteral("Second")));
            if (h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59)
                picker->setTime(QTime(h, m, s));
        }
    } else if (auto* view = qobject_cast<QTreeWidget*>(control)) {
        loadListViewRows(lst, name, view);
    }
}

// Table order matters: restoring a drop-down list can run its handlers at once, and entries
// further down are loaded after that, so their stored values replace what the handlers set.
void loadControls(NameValueList& lst, const ControlSettings& table) {
    for (const ControlSetting& s : table)
        if (s.control)
            loadControl(lst, s.name, s.control);
}

void saveControls(NameValueList& lst, const ControlSettings& table) {
    for (const ControlSetting& s : table)
        if (s.control)
            saveControl(lst, s.name, s.control);
}

// Null slots still count: with the second of three slots null, checking the last stores "2". When
// no button is checked nothing is written, and an earlier entry stays.
void saveRadioGroup(NameValueList& lst, const std::vector<QRadioButton*>& buttons, bool byIndex,
                    const QString& name) {
    for (std::size_t p = 0; p < buttons.size(); ++p)
        if (buttons[p] && buttons[p]->isChecked()) {
            lst.setValue(name, byIndex ? QString::number(p) : buttons[p]->text());
            return;
        }
}

void loadRadioGroup(NameValueList& lst, const std::vector<QRadioButton*>& buttons, bool byIndex,
                    const QString& name) {
    const QString value = lst.getValue(name);
    for (std::size_t p = 0; p < buttons.size(); ++p) {
        if (!buttons[p])
            continue;
        // Both forms are compared as exact text, so "02" does not match position 2 and a caption
        // must agree in letter case. Without a match the group stays unchanged.
        if ((byIndex && QString::number(p) == value) || (!byIndex && buttons[p]->text() == value)) {
            buttons[p]->setChecked(true);
            return;
        }
    }
}

// Numbers are given only to lines that are kept, so they have no gaps: "a", "", "b" with skipEmpty
// gives Name1=a, Name2=b and NameN=2.
void writeLines(NameValueList& lst, const QString& name, const QString& text, bool skipEmpty) {
    int k = 0;
    for (const QString& line : SettingsFile::splitLines(text)) {
        if (skipEmpty && line.isEmpty())
            continue;
        ++k;
        lst.setValue(name + QString::number(k), line);
    }
    lst.setValue(name + u'N', QString::number(k));
}

// A missing or unreadable count reads as -1, so the loop does not run and the result is empty.
QString readLines(NameValueList& lst, const QString& name, bool skipEmpty) {
    const int n = readInt(lst.getValue(name + u'N'));
    QString text;
    for (int k = 1; k <= n; ++k) {
        const QString line = lst.getValue(name + QString::number(k));
        if (skipEmpty && line.isEmpty())
            continue;
        text += line + QStringLiteral("\r\n");
    }
    return text;
}
