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

class PatternDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit PatternDialog(QWidget* parent = nullptr);
    ~PatternDialog() override;

    // Shows Pattern; the pattern as entered on "OK", nothing otherwise.
    std::optional<SourcePattern> execute(const SourcePattern& pattern, const QString& sourceFolder);

    QString sourceFolder() const { return m_sourceFolder; }

    void doSetInputFile(QLineEdit* edit, const QString& fileName) override;

public Q_SLOTS:
    void browseButtonClick();

private:
    void createWidgets();
    void layoutWidgets();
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
