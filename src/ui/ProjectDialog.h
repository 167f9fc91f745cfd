#pragma once
// ProjectDialog: the modal dialog in which one ZIP project is created or
// changed. It always works on a copy that its caller hands over and adopts
// only after "OK".

#include "store/Project.h"
#include "ui/BaseDialog.h"

#include <QTreeWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class FieldMarker;
class PatternDialog;
class SourcePreviewPanel;

// The source-file list: rows move by dragging them inside the list; drags
// from anywhere else are not taken (files from the desktop are taken by the
// form's drop hook before they get here). While it has the focus, its
// current row is a selected one, so that the keys that move through it
// always leave a row for Edit and Delete to act on.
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
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    bool isOwnDrag(const QDropEvent* event) const;
    void selectCurrentWhenNoneIs();
};

class ProjectDialog : public BaseDialog {
    Q_OBJECT
public:
    // SelectFileForm is the file-pattern dialog that "Add..." and "Edit..."
    // open (created once and shared, like every dialog of the program).
    explicit ProjectDialog(PatternDialog* selectFileForm, QWidget* parent = nullptr);
    PatternDialog* patternForm() const { return m_selectFileForm; }
    ~ProjectDialog() override;

    // Whether another project than Except (the stored project under edit,
    // or none for a new one) already has Name.
    using NameTakenCheck = std::function<bool(const QString& name, const Project* except)>;
    // The project list's owner says which names are taken; without it every
    // name is free.
    void setNameTaken(NameTakenCheck check) { m_nameTaken = std::move(check); }

    bool addProject(Project& project, const QString& outDir, const QString& groupName);
    // Original is the stored project that Project is a working copy of, which
    // may keep its own name; none for a project that is to be added.
    bool editProject(Project& project, const QString& outDir, bool newProject,
                     const Project* original = nullptr);
    bool executeProject(Project& project, const QString& outDir);

    // 7-Zip refuses an AES password longer than this, in bytes as the
    // archive takes it (UTF-8): its WzAes coder's kPasswordSizeMax.
    static constexpr int sevenZipPasswordLimit = 99;

    // A dropped folder becomes the pattern of everything below it.
    void doInputFileItemAdded(QTreeWidget* listView, const QString& fileName,
                              QTreeWidgetItem* item) override;
    // A folder field takes a dropped folder, or the folder of a dropped file.
    void doSetInputFile(QLineEdit* edit, const QString& fileName) override;

    // The version file as a build looks for it, from the editor's fields.
    QString versionFilePath() const;

    // The project as the fields now stand (what "OK" would write back).
    Project editedProject() const;
    SourcePreviewPanel* previewPanel() const { return m_preview; }

public Q_SLOTS:
    void okButtonClick();
    void addSrcFileClick();
    void editSelectedPattern();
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
    // Esc drops what was typed only when the user says so.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a check refused: the field to fix and the message that says why.
    struct Refusal {
        QWidget* field;
        QString message;
    };
    void buildLayout();
    void createSourceWidgets();
    void createVersionWidgets();
    void createOutputWidgets();
    QLayout* nameRows(QWidget* owner);
    QGroupBox* sourceGroup();
    QGroupBox* versionGroup();
    QGroupBox* outputGroup();
    QGroupBox* securityGroup();
    QLabel* buddyLabel(QWidget* owner, const QString& text, const char* name, QWidget* field);
    void unmarkWhenChanged();
    void previewWhenChanged();
    void updatePreview();
    void writeFields(Project& project) const;
    std::optional<Refusal> firstRefusal() const;
    void refuse(QWidget* field, const QString& reason);
    void updateSrcFileButtons();
    QString sourceFolderWithDelim() const;
    QString expandedOutputFolder();
    bool srcFileListKeyHook(QWidget* control, EventHook* handler, QEvent* msg);

    QString m_outDir;
    PatternDialog* m_selectFileForm;
    NameTakenCheck m_nameTaken;
    const Project* m_original = nullptr;
    FieldMarker* m_marker;
    QScrollArea* m_scrollArea;
    QSplitter* m_splitter;
    SourcePreviewPanel* m_preview;
    Project m_opened; // the project as the dialog was filled from it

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
    QLineEdit* m_confirmPasswordEdit;
    QCheckBox* m_showPasswordCheckBox;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QFileDialog* m_openFileDialog;
};
