#pragma once
// SourcePreviewPanel: what the patterns being edited match now, as the
// build's own walk finds it (PreviewRunner): a line with the totals (or the
// error that ends the walk), then the first files with their entry names,
// and the files that an exclusion kept out, greyed and struck through with
// the mask or rule that did it. Below the totals, a note names each pattern
// that adds no file, without keeping the user from going on.

#include "ui/PreviewRunner.h"

#include <QAbstractTableModel>
#include <QWidget>

class QLabel;
class QTreeView;

// The files of the latest update, one row each.
class PreviewListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { FileColumn, EntryColumn, SizeColumn, ArchiveColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Paths below SourceFolder show relative to it.
    void setFiles(std::vector<PreviewFile> files, const QString& sourceFolder);
    const PreviewFile& file(int row) const { return m_files[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString shownPath(const PreviewFile& file) const;

    std::vector<PreviewFile> m_files;
    QString m_sourcePrefix;
};

class SourcePreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit SourcePreviewPanel(QWidget* parent = nullptr);
    ~SourcePreviewPanel() override;

    // Previews Project as it now stands (OutDir standing for {OutDir}): at
    // once when shown, else when the panel is next shown. Later calls
    // replace what is shown once the edits pause.
    void preview(const Project& project, const QString& outDir);

    // The summary line and the list, for those that look in.
    QString summary() const;
    PreviewListModel* listModel() const { return m_model; }
    PreviewRunner* runner() const { return m_runner; }
    // The patterns (as typed) that the latest finished walks found no file
    // for, once every pattern has been looked at; the note shows them.
    QStringList unmatchedPatterns() const { return m_unmatched; }
    // The patterns of the latest preview are still being looked at one by one.
    bool isCheckingPatterns() const;

Q_SIGNALS:
    // An update has been shown (after the summary and the list changed).
    void shown(const PreviewUpdate& update);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showUpdate(const PreviewUpdate& update);
    void checkPatterns(const PreviewUpdate& update);
    void checkNextPattern();
    void patternChecked(const PreviewUpdate& update);
    void showUnmatched(QStringList patterns);

    PreviewRunner* m_runner;
    PreviewListModel* m_model;
    QLabel* m_summaryLabel;
    QTreeView* m_listView;
    Project m_project;
    QString m_outDir;
    bool m_wanted = false; // a preview was asked for that has not started
    // Walks the patterns one at a time once the whole preview is in, to
    // learn which of them add nothing (the totals cannot say).
    PreviewRunner* m_patternRunner;
    std::vector<SourcePattern> m_toCheck;
    std::size_t m_checking = 0;
    QStringList m_found; // unmatched so far, while checking
    QStringList m_unmatched;
    QLabel* m_unmatchedLabel;
};
