#pragma once
// TEditProjectForm: the modal dialog in which one ZIP project is created or
// changed. It always works on a copy that its caller hands over and adopts
// only after "OK".

#include "ui/BaseDialog.h"

#include <QTreeWidget>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TSelectFileForm;
class TZIPProject;

// The source-file list: rows move by dragging them inside the list; drags
// from anywhere else are not taken (files from the desktop are taken by the
// form's drop hook before they get here).
class TSourceFilesListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TSourceFilesListView(QWidget* Parent = nullptr);

    // Moves the selected rows, in their top-to-bottom order, to just before
    // Target (to the end when Target is none); they end unselected.
    void MoveSelectedRows(QTreeWidgetItem* Target);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& Items) const override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    bool IsOwnDrag(const QDropEvent* Event) const;
};

class TEditProjectForm : public TQXForm {
    Q_OBJECT
public:
    // SelectFileForm is the file-pattern dialog that "Add..." and "Edit..."
    // open (created once and shared, like every dialog of the program).
    explicit TEditProjectForm(TSelectFileForm* SelectFileForm, QWidget* Parent = nullptr);
    ~TEditProjectForm() override;

    bool AddProject(TZIPProject& Project, const QString& OutDir, const QString& GroupName);
    bool EditProject(TZIPProject& Project, const QString& OutDir, bool NewProject);
    bool ExecuteProject(TZIPProject& Project, const QString& OutDir);

    void DoInputFileItemAdded(QTreeWidget* ListView, const QString& AFileName, QTreeWidgetItem* Item) override;

    // The version file as a build looks for it, from the editor's fields.
    QString VersionFilePath() const;

public Q_SLOTS:
    void OKButtonClick();
    void AddSrcFileClick();
    void EditSrcFileClick();
    void DeleteSrcFileClick();
    void SrcFolderBrowseClick();
    void SrcFolderExploreClick();
    void OutFolderBrowseClick();
    void OutFolderExploreClick();
    void VerFileBrowseClick();
    void VerFileExploreClick();
    void ExtractVersionClick();

protected:
    void FormShow() override;

private:
    void BuildLayout();
    void UpdateSrcFileButtons();
    QString SourceFolderWithDelim() const;
    QString ExpandedOutputFolder();
    bool SrcFileListKeyHook(QWidget* Control, TWinProcHandler* Handler, QEvent* Msg);

    QString m_outDir;
    TSelectFileForm* m_selectFileForm;

    QLineEdit* ProjectNameEdit;
    QLineEdit* GroupNameEdit;
    QLineEdit* ProjectSrcFolderEdit;
    QPushButton* SrcFolderExploreButton;
    QPushButton* SrcFolderBrowseButton;
    QLineEdit* VersionEdit;
    QCheckBox* VerAutoIncCheckBox;
    QCheckBox* VerExtractCheckBox;
    QRadioButton* VerRegExpRadioButton;
    QLineEdit* VerRegExpEdit;
    QRadioButton* VerExeFileRadioButton;
    QComboBox* VerFormatComboBox;
    QLineEdit* VerFileNameEdit;
    QPushButton* ExtractVersionButton;
    QPushButton* VerFileExploreButton;
    QPushButton* VerFileBrowseButton;
    TSourceFilesListView* ProjectSrcFilesListView;
    QPushButton* AddSrcFileButton;
    QPushButton* EditSrcFileButton;
    QPushButton* DeleteSrcFileButton;
    QCheckBox* DeleteAddedFilesCheckBox;
    QLineEdit* ProjectExcludeSrcFilesEdit;
    QLineEdit* ProjectOutFolderEdit;
    QPushButton* OutFolderExploreButton;
    QPushButton* OutFolderBrowseButton;
    QLineEdit* ProjectZIPFileNameEdit;
    QCheckBox* OverwriteCheckBox;
    QLineEdit* ProjectZIPPasswordEdit;
    QCheckBox* ShowPasswordCheckBox;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QFileDialog* OpenFileDialog;
};
