#include "ui/ControlState.h"

#include "store/StringList.h"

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

const QString One = QStringLiteral("1");
const QString Zero = QStringLiteral("0");

int ReadInt(const QString& S, int Missing = -1)
{
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    return Ok ? V : Missing;
}

bool HasKey(StringList& lst, const QString& Name) {
    return lst.IndexOfName(Name) >= 0;
}

// Lines of a text: a line ends at CR LF, a lone CR or a lone LF, and a break
// at the very end adds no line.
QStringList SplitLines(const QString& Text)
{
    QStringList Lines;
    QString Line;
    bool Open = false;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (C == u'\r' || C == u'\n') {
            Lines << Line;
            Line.clear();
            Open = false;
            if (C == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n')
                ++I;
        } else {
            Line += C;
            Open = true;
        }
    }
    if (Open)
        Lines << Line;
    return Lines;
}

// A memo's text through the numbered keys; Qt keeps lines apart with "\n"
// and no final break.
QString MemoText(const QString& Stored)
{
    return SplitLines(Stored).join(u'\n');
}

bool IsTimeOnly(const QDateTimeEdit* Picker)
{
    const auto Sections = Picker->displayedSections();
    return (Sections & QDateTimeEdit::DateSections_Mask) == 0 && (Sections & QDateTimeEdit::TimeSections_Mask) != 0;
}

void SaveListViewRows(StringList& lst, const QString& Name, QTreeWidget* View) {
    const int Rows = View->topLevelItemCount();
    for (int R = 0; R < Rows; ++R) {
        const QTreeWidgetItem* Item = View->topLevelItem(R);
        const QString Row = Name + QString::number(R + 1) + u':';
        lst.SetValue(Row + u'0', Item->text(0));
        for (int J = 1; J < Item->columnCount(); ++J)
            lst.SetValue(Row + QString::number(J), Item->text(J));
    }
    lst.SetValue(Name + u'N', QString::number(Rows));
}

void LoadListViewRows(StringList& lst, const QString& Name, QTreeWidget* View) {
    const int N = ReadInt(lst.GetValue(Name + u'N'));
    if (N < 0) {
        const QString Plain = lst.GetValue(Name);
        if (!Plain.isEmpty())
            new QTreeWidgetItem(View, QStringList{Plain});
        return;
    }
    for (int R = 1; R <= N; ++R) {
        const QString Row = Name + QString::number(R) + u':';
        const QString Caption = lst.GetValue(Row + u'0');
        if (Caption.isEmpty())
            continue;
        auto* Item = new QTreeWidgetItem(View);
        Item->setText(0, Caption);
        for (int J = 1; J < View->columnCount(); ++J)
            Item->setText(J, lst.GetValue(Row + QString::number(J)));
    }
}

} // namespace

void SaveControl(StringList& lst, const QString& Name, QWidget* Control) {
    if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
        lst.SetValue(Name, Edit->text());
    } else if (auto* Spin = qobject_cast<QSpinBox*>(Control)) {
        lst.SetValue(Name, QString::number(Spin->value()));
    } else if (auto* Check = qobject_cast<QCheckBox*>(Control)) {
        lst.SetValue(Name, Check->isChecked() ? One : Zero);
    } else if (auto* Radio = qobject_cast<QRadioButton*>(Control)) {
        lst.SetValue(Name, Radio->isChecked() ? One : Zero);
    } else if (auto* Combo = qobject_cast<QComboBox*>(Control)) {
        if (Combo->isEditable())
            lst.SetValue(Name, Combo->currentText());
        else
            lst.SetValue(Name, Combo->currentIndex() >= 0 ? Combo->currentText() : QString());
    } else if (auto* CheckList = qobject_cast<QListWidget*>(Control)) {
        QStringList Ticked;
        for (int I = 0; I < CheckList->count(); ++I)
            if (CheckList->item(I)->checkState() == Qt::Checked)
                Ticked << QString::number(I);
        lst.SetValue(Name, Ticked.join(u','));
    } else if (auto* Plain = qobject_cast<QPlainTextEdit*>(Control)) {
        WriteLines(lst, Name, Plain->toPlainText(), false);
    } else if (auto* Rich = qobject_cast<QTextEdit*>(Control)) {
        WriteLines(lst, Name, Rich->toPlainText(), false);
    } else if (auto* Pages = qobject_cast<QTabWidget*>(Control)) {
        lst.SetValue(Name, QString::number(Pages->currentIndex()));
    } else if (auto* Picker = qobject_cast<QDateTimeEdit*>(Control)) {
        if (!IsTimeOnly(Picker)) {
            const QDate D = Picker->date();
            lst.SetValue(Name + QStringLiteral("Year"), QString::number(D.year()));
            lst.SetValue(Name + QStringLiteral("Month"), QString::number(D.month()));
            lst.SetValue(Name + QStringLiteral("Day"), QString::number(D.day()));
        } else {
            const QTime T = Picker->time();
            lst.SetValue(Name + QStringLiteral("Hour"), QString::number(T.hour()));
            lst.SetValue(Name + QStringLiteral("Minute"), QString::number(T.minute()));
            lst.SetValue(Name + QStringLiteral("Second"), QString::number(T.second()));
        }
    } else if (auto* View = qobject_cast<QTreeWidget*>(Control)) {
        SaveListViewRows(lst, Name, View);
    }
}

void LoadControl(StringList& lst, const QString& Name, QWidget* Control) {
    if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
        if (HasKey(lst, Name))
            Edit->setText(lst.GetValue(Name));
    } else if (auto* Spin = qobject_cast<QSpinBox*>(Control)) {
        bool Ok = false;
        const int V = lst.GetValue(Name).trimmed().toInt(&Ok);
        if (HasKey(lst, Name) && Ok)
            Spin->setValue(V);
    } else if (auto* Check = qobject_cast<QCheckBox*>(Control)) {
        if (HasKey(lst, Name))
            Check->setChecked(lst.GetValue(Name) == One);
    } else if (auto* Radio = qobject_cast<QRadioButton*>(Control)) {
        if (lst.GetValue(Name) == One)
            Radio->setChecked(true);
    } else if (auto* Combo = qobject_cast<QComboBox*>(Control)) {
        if (!HasKey(lst, Name))
            return;
        if (Combo->isEditable()) {
            Combo->setEditText(lst.GetValue(Name));
            return;
        }
        // An exact entry, letter case ignored, as the box itself finds one;
        // then the box's handler runs as if the user had chosen it.
        const int Index = Combo->findText(lst.GetValue(Name), Qt::MatchFixedString);
        if (Index < 0 || Index == Combo->currentIndex())
            return;
        Combo->setCurrentIndex(Index);
        Q_EMIT Combo->activated(Index);
        Q_EMIT Combo->textActivated(Combo->itemText(Index));
    } else if (auto* CheckList = qobject_cast<QListWidget*>(Control)) {
        if (!HasKey(lst, Name))
            return;
        for (int I = 0; I < CheckList->count(); ++I)
            CheckList->item(I)->setCheckState(Qt::Unchecked);
        for (const QString& Piece : lst.GetValue(Name).split(u','))
            if (const int P = ReadInt(Piece); P >= 0 && P < CheckList->count())
                CheckList->item(P)->setCheckState(Qt::Checked);
    } else if (auto* Plain = qobject_cast<QPlainTextEdit*>(Control)) {
        if (HasKey(lst, Name + u'N'))
            Plain->setPlainText(MemoText(ReadLines(lst, Name, false)));
    } else if (auto* Rich = qobject_cast<QTextEdit*>(Control)) {
        if (HasKey(lst, Name + u'N'))
            Rich->setPlainText(MemoText(ReadLines(lst, Name, false)));
    } else if (auto* Pages = qobject_cast<QTabWidget*>(Control)) {
        const int Page = ReadInt(lst.GetValue(Name));
        if (Page >= 0 && Page < Pages->count())
            Pages->setCurrentIndex(Page);
    } else if (auto* Picker = qobject_cast<QDateTimeEdit*>(Control)) {
        if (!IsTimeOnly(Picker)) {
            const int Y = ReadInt(lst.GetValue(Name + QStringLiteral("Year")));
            const int M = ReadInt(lst.GetValue(Name + QStringLiteral("Month")));
            const int D = ReadInt(lst.GetValue(Name + QStringLiteral("Day")));
            if (Y > 0 && M >= 1 && M <= 12 && D >= 1 && D <= 31 && QDate::isValid(Y, M, D))
                Picker->setDate(QDate(Y, M, D));
        } else {
            const int H = ReadInt(lst.GetValue(Name + QStringLiteral("Hour")));
            const int M = ReadInt(lst.GetValue(Name + QStringLiteral("Minute")));
            const int S = ReadInt(lst.GetValue(Name + QStringLiteral("Second")));
            if (H >= 0 && H <= 23 && M >= 0 && M <= 59 && S >= 0 && S <= 59)
                Picker->setTime(QTime(H, M, S));
        }
    } else if (auto* View = qobject_cast<QTreeWidget*>(Control)) {
        LoadListViewRows(lst, Name, View);
    }
}

void LoadControls(StringList& lst, const TControlSettings& Table) {
    for (const TControlSetting& S : Table)
        if (S.Control)
            LoadControl(lst, S.Name, S.Control);
}

void SaveControls(StringList& lst, const TControlSettings& Table) {
    for (const TControlSetting& S : Table)
        if (S.Control)
            SaveControl(lst, S.Name, S.Control);
}

void SaveRadioGroup(StringList& lst, const std::vector<QRadioButton*>& Buttons, bool ByIndex,
                    const QString& Name) {
    for (std::size_t P = 0; P < Buttons.size(); ++P)
        if (Buttons[P] && Buttons[P]->isChecked()) {
            lst.SetValue(Name, ByIndex ? QString::number(P) : Buttons[P]->text());
            return;
        }
}

void LoadRadioGroup(StringList& lst, const std::vector<QRadioButton*>& Buttons, bool ByIndex,
                    const QString& Name) {
    const QString Value = lst.GetValue(Name);
    for (std::size_t P = 0; P < Buttons.size(); ++P) {
        if (!Buttons[P])
            continue;
        if ((ByIndex && QString::number(P) == Value) || (!ByIndex && Buttons[P]->text() == Value)) {
            Buttons[P]->setChecked(true);
            return;
        }
    }
}

void WriteLines(StringList& lst, const QString& Name, const QString& Text, bool SkipEmpty) {
    int K = 0;
    for (const QString& Line : SplitLines(Text)) {
        if (SkipEmpty && Line.isEmpty())
            continue;
        ++K;
        lst.SetValue(Name + QString::number(K), Line);
    }
    lst.SetValue(Name + u'N', QString::number(K));
}

QString ReadLines(StringList& lst, const QString& Name, bool SkipEmpty) {
    const int N = ReadInt(lst.GetValue(Name + u'N'));
    QString Text;
    for (int K = 1; K <= N; ++K) {
        const QString Line = lst.GetValue(Name + QString::number(K));
        if (SkipEmpty && Line.isEmpty())
            continue;
        Text += Line + QStringLiteral("\r\n");
    }
    return Text;
}
