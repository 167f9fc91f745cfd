#pragma once
// PatternDialog: the modal dialog in which one source-file entry of a
// project is entered: pattern, rename template, own exclusions, two flags.

#include "ui/BaseDialog.h"

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;

class PatternDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit PatternDialog(QWidget* parent = nullptr);
    ~PatternDialog() override;

    // The five inputs are read when the dialog opens and written back only on
    // "OK"; true only for "OK".
    bool execute(QString& fileName, QString& rename, QString& exclude, bool& subFolders,
                 bool& junkPath, const QString& sourceFolder);

    QString sourceFolder() const { return m_sourceFolder; }

    void doSetInputFile(QLineEdit* edit, const QString& fileName) override;

public Q_SLOTS:
    void browseButtonClick();

private:
    void updateOkButton();

    QString m_sourceFolder;
    QLineEdit* m_fileNameEdit;
    QPushButton* m_browseButton;
    QLineEdit* m_renameEdit;
    QLineEdit* m_excludeEdit;
    QCheckBox* m_subFoldersCheckBox;
    QCheckBox* m_junkPathCheckBox;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QFileDialog* m_openFileDialog;
};
