#pragma once
// The state of window controls (a field's text, a box's tick, the chosen
// entry of a list, the rows of a list view) kept as name=value entries of a
// settings list, each control kind by one fixed rule.
//
// Kinds, tested in this order (the first one a control is, or derives from,
// decides; a control of no listed kind is neither stored nor restored):
//   edit field        QLineEdit, and QSpinBox (its value as decimal text)
//   check box         QCheckBox
//   radio button      QRadioButton
//   drop-down list    QComboBox that is not editable
//   combo box         QComboBox that is editable
//   check-list box    QListWidget (its items' check states)
//   memo              QPlainTextEdit, QTextEdit (plain text)
//   page control      QTabWidget
//   date picker       QDateTimeEdit showing a date
//   time picker       QDateTimeEdit showing only a time (QTimeEdit)
//   report list view  QTreeWidget

#include <QString>

#include <vector>

class QRadioButton;
class QWidget;
class StringList;

struct TControlSetting {
    QWidget* Control = nullptr; // entries without a control are skipped
    QString Name;               // its key in the list
};

inline TControlSetting ControlSetting(QWidget* Control, const QString& Name) { return {Control, Name}; }

using TControlSettings = std::vector<TControlSetting>;

void LoadControls(StringList& lst, const TControlSettings& Table);
void SaveControls(StringList& lst, const TControlSettings& Table);
void LoadControl(StringList& lst, const QString& Name, QWidget* Control);
void SaveControl(StringList& lst, const QString& Name, QWidget* Control);

// Buttons form one choice (slots may be null). ByIndex stores the button's
// position in the array, counting every slot from 0; otherwise its caption.
void LoadRadioGroup(StringList& lst, const std::vector<QRadioButton*>& Buttons, bool ByIndex,
                    const QString& Name);
void SaveRadioGroup(StringList& lst, const std::vector<QRadioButton*>& Buttons, bool ByIndex,
                    const QString& Name);

// A multi-line text under the keys Name1, Name2, ... and the count NameN.
// ReadLines gives every line followed by CR LF.
QString ReadLines(StringList& lst, const QString& Name, bool SkipEmpty);
void WriteLines(StringList& lst, const QString& Name, const QString& Text, bool SkipEmpty);
