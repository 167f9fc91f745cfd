#pragma once
// PatternDialog: the modal dialog in which one source-file entry of a
// project is entered: pattern, rename template, own exclusions, two flags.

#include "store/Project.h"
#include "ui/BaseDialog.h"

#include <optional>

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class SourcePreviewPanel;

class PatternDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit PatternDialog(QWidget* parent = nullptr);
    ~PatternDialog() override;

    // Shows Pattern; the pattern as entered on "OK", nothing otherwise.
    // Project, when given, is the project the pattern belongs to as edited
    // so far: the preview walks the pattern as its build would, with the
    // project's exclusions, archive name and output folder (OutDir standing
    // for {OutDir}). Without it the pattern is previewed on its own.
    std::optional<SourcePattern> execute(const SourcePattern& pattern, const QString& sourceFolder,
                                         const Project* project = nullptr,
                                         const QString& outDir = {});

    QString sourceFolder() const { return m_sourceFolder; }
    SourcePreviewPanel* previewPanel() const { return m_preview; }

    void doSetInputFile(QLineEdit* edit, const QString& fileName) override;

public Q_SLOTS:
    void browseButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createWidgets();
    void layoutWidgets();
    void updateOkButton();
    SourcePattern enteredPattern() const;
    void updatePreview();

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
    SourcePreviewPanel* m_preview;
    QSplitter* m_splitter;
    QScrollArea* m_fieldsArea;
    Project m_previewProject; // the pattern's project, less its patterns
    QString m_outDir;
};
