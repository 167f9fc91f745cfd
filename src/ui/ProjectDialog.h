#pragma once
// ProjectDialog: the modal dialog in which one ZIP project is created or
// changed. It always works on a copy that its caller hands over and adopts
// only after "OK".

#include "ui/BaseDialog.h"

#include <QTreeWidget>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGridLayout;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class PatternDialog;
class Project;

// The source-file list: rows move by dragging them inside the list; drags
// from anywhere else are not taken (files from the desktop are taken by the
// form's drop hook before they get here).
class SourceFilesListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit SourceFilesListView(QWidget* parent = nullptr);

    // Moves the selected rows, in their top-to-bottom order, to just before
    // Target (to the end when Target is none); they end unselected.
    void moveSelectedRows(QTreeWidgetItem* target);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool isOwnDrag(const QDropEvent* event) const;
};

class ProjectDialog : public BaseDialog {
    Q_OBJECT
public:
    // SelectFileForm is the file-pattern dialog that "Add..." and "Edit..."
    // open (created once and shared, like every dialog of the program).
    explicit ProjectDialog(PatternDialog* selectFileForm, QWidget* parent = nullptr);
    ~ProjectDialog() override;

    bool addProject(Project& project, const QString& outDir, const QString& groupName);
    bool editProject(Project& project, const QString& outDir, bool newProject);
    bool executeProject(Project& project, const QString& outDir);

    void doInputFileItemAdded(QTreeWidget* listView, const QString& fileName,
                              QTreeWidgetItem* item) override;

    // The version file as a build looks for it, from the editor's fields.
    QString versionFilePath() const;

public Q_SLOTS:
    void okButtonClick();
    void addSrcFileClick();
    void editSrcFileClick();
    void deleteSrcFileClick();
    void srcFolderBrowseClick();
    void srcFolderExploreClick();
    void outFolderBrowseClick();
    void outFolderExploreClick();
    void verFileBrowseClick();
    void verFileExploreClick();
    void extractVersionClick();

protected:
    void formShow() override;

private:
    // The form's grid and the next free row; a label goes in column 0 and
    // its field in column 1.
    struct FormRows {
        QWidget* owner;
        QGridLayout* grid;
        int r = 0;
        void label(const QString& text, const char* name);
        void field(QLayout* layout);
    };
    void buildLayout();
    void createSourceWidgets();
    void createVersionWidgets();
    void createOutputWidgets();
    void layoutNameAndSource(FormRows& rows);
    void layoutVersion(FormRows& rows);
    void layoutSourceFiles(FormRows& rows);
    void layoutOutput(FormRows& rows);
    void updateSrcFileButtons();
    QString sourceFolderWithDelim() const;
    QString expandedOutputFolder();
    bool srcFileListKeyHook(QWidget* control, EventHook* handler, QEvent* msg);

    QString m_outDir;
    PatternDialog* m_selectFileForm;

    QLineEdit* m_projectNameEdit;
    QLineEdit* m_groupNameEdit;
    QLineEdit* m_projectSrcFolderEdit;
    QPushButton* m_srcFolderExploreButton;
    QPushButton* m_srcFolderBrowseButton;
    QLineEdit* m_versionEdit;
    QCheckBox* m_verAutoIncCheckBox;
    QCheckBox* m_verExtractCheckBox;
    QRadioButton* m_verRegExpRadioButton;
    QLineEdit* m_verRegExpEdit;
    QRadioButton* m_verExeFileRadioButton;
    QComboBox* m_verFormatComboBox;
    QLineEdit* m_verFileNameEdit;
    QPushButton* m_extractVersionButton;
    QPushButton* m_verFileExploreButton;
    QPushButton* m_verFileBrowseButton;
    SourceFilesListView* m_projectSrcFilesListView;
    QPushButton* m_addSrcFileButton;
    QPushButton* m_editSrcFileButton;
    QPushButton* m_deleteSrcFileButton;
    QCheckBox* m_deleteAddedFilesCheckBox;
    QLineEdit* m_projectExcludeSrcFilesEdit;
    QLineEdit* m_projectOutFolderEdit;
    QPushButton* m_outFolderExploreButton;
    QPushButton* m_outFolderBrowseButton;
    QLineEdit* m_projectZipFileNameEdit;
    QCheckBox* m_overwriteCheckBox;
    QLineEdit* m_projectZipPasswordEdit;
    QCheckBox* m_showPasswordCheckBox;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QFileDialog* m_openFileDialog;
};
