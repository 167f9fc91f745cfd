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
class NameValueList;

struct ControlSetting {
    QWidget* control = nullptr; // entries without a control are skipped
    QString name;               // its key in the list
};

inline ControlSetting controlSetting(QWidget* control, const QString& name) {
    return {control, name};
}

using ControlSettings = std::vector<ControlSetting>;

void loadControls(NameValueList& lst, const ControlSettings& table);
void saveControls(NameValueList& lst, const ControlSettings& table);
void loadControl(NameValueList& lst, const QString& name, QWidget* control);
void saveControl(NameValueList& lst, const QString& name, QWidget* control);

// Buttons form one choice (slots may be null). ByIndex stores the button's
// position in the array, counting every slot from 0; otherwise its caption.
void loadRadioGroup(NameValueList& lst, const std::vector<QRadioButton*>& buttons, bool byIndex,
                    const QString& name);
void saveRadioGroup(NameValueList& lst, const std::vector<QRadioButton*>& buttons, bool byIndex,
                    const QString& name);

// A multi-line text under the keys Name1, Name2, ... and the count NameN.
// ReadLines gives every line followed by CR LF.
QString readLines(NameValueList& lst, const QString& name, bool skipEmpty);
void writeLines(NameValueList& lst, const QString& name, const QString& text, bool skipEmpty);
