#pragma once
// TSelectFileForm: the modal dialog in which one source-file entry of a
// project is entered: pattern, rename template, own exclusions, two flags.

#include "ui/BaseDialog.h"

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;

class TSelectFileForm : public TQXForm {
    Q_OBJECT
public:
    explicit TSelectFileForm(QWidget* Parent = nullptr);
    ~TSelectFileForm() override;

    // The five inputs are read when the dialog opens and written back only on
    // "OK"; true only for "OK".
    bool Execute(QString& FileName, QString& Rename, QString& Exclude, bool& SubFolders, bool& JunkPath,
                 const QString& SourceFolder);

    QString SourceFolder() const { return m_sourceFolder; }

    void DoSetInputFile(QLineEdit* Edit, const QString& AFileName) override;

public Q_SLOTS:
    void BrowseButtonClick();

private:
    void UpdateOKButton();

    QString m_sourceFolder;
    QLineEdit* FileNameEdit;
    QPushButton* BrowseButton;
    QLineEdit* RenameEdit;
    QLineEdit* ExcludeEdit;
    QCheckBox* SubFoldersCheckBox;
    QCheckBox* JunkPathCheckBox;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QFileDialog* OpenFileDialog;
};
