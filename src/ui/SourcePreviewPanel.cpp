#include "ui/SourcePreviewPanel.h"

#include "platform/Platform.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QString countText(qint64 n, const char* one, const char* many) {
    return QLocale().toString(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

QString whyExcluded(const PreviewFile& file) {
    if (!file.excludedBy.isEmpty())
        return QStringLiteral("excluded by ") + file.excludedBy;
    return QStringLiteral("excluded: ") + file.rule;
}

} // namespace

// ---- PreviewListModel ---------------------------------------------------------

void PreviewListModel::setFiles(std::vector<PreviewFile> files, const QString& sourceFolder) {
    beginResetModel();
    m_files = std::move(files);
    QString prefix = Platform::normalizeSeparators(sourceFolder);
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    m_sourcePrefix = prefix;
    endResetModel();
}

int PreviewListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_files.size());
}

int PreviewListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString PreviewListModel::shownPath(const PreviewFile& file) const {
    QString path = file.path;
    if (!m_sourcePrefix.isEmpty() && path.startsWith(m_sourcePrefix))
        path.remove(0, m_sourcePrefix.size());
    return file.folder ? path + u'/' : path;
}

QVariant PreviewListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PreviewFile& f = m_files[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case FileColumn:
            return shownPath(f);
        case EntryColumn:
            return f.excluded ? whyExcluded(f) : f.entryName;
        case SizeColumn:
            return f.excluded ? QString() : QLocale().formattedDataSize(f.size);
        case ArchiveColumn:
            return f.archive.mid(f.archive.lastIndexOf(u'/') + 1);
        }
        break;
    case Qt::ToolTipRole:
        if (f.excluded)
            return f.path + u'\n' + whyExcluded(f);
        return f.path + QStringLiteral("\n=> ") + f.entryName + QStringLiteral("\nin ") + f.archive;
    case Qt::ForegroundRole:
        // Kept out of the build: drawn as disabled text, whatever the palette.
        if (f.excluded)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        break;
    case Qt::FontRole:
        if (f.excluded) {
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::AccessibleDescriptionRole:
        if (f.excluded)
            return whyExcluded(f);
        break;
    default:
        break;
    }
    return {};
}

QVariant PreviewListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileColumn:
        return QStringLiteral("File");
    case EntryColumn:
        return QStringLiteral("Entry Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case ArchiveColumn:
        return QStringLiteral("Archive");
    default:
        return {};
    }
}

// ---- SourcePreviewPanel -------------------------------------------------------

SourcePreviewPanel::SourcePreviewPanel(QWidget* parent)
    : QWidget(parent), m_runner(new PreviewRunner(this)), m_model(new PreviewListModel(this)) {
    setObjectName(QStringLiteral("SourcePreviewPanel"));
    m_summaryLabel = new QLabel(this);
    m_summaryLabel->setObjectName(QStringLiteral("PreviewSummaryLabel"));
    m_summaryLabel->setWordWrap(true);
    m_summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_listView = new QTreeView(this);
    m_listView->setObjectName(QStringLiteral("PreviewListView"));
    m_listView->setAccessibleName(QStringLiteral("Files the patterns match"));
    m_listView->setModel(m_model);
    m_listView->setRootIsDecorated(false);
    m_listView->setUniformRowHeights(true);
    m_listView->setAllColumnsShowFocus(true);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->header()->setStretchLastSection(false);
    m_listView->header()->setSectionResizeMode(PreviewListModel::FileColumn, QHeaderView::Stretch);
    m_listView->header()->setSectionResizeMode(PreviewListModel::EntryColumn, QHeaderView::Stretch);
    m_listView->header()->setSectionResizeMode(PreviewListModel::SizeColumn,
                                               QHeaderView::ResizeToContents);
    m_listView->header()->setSectionResizeMode(PreviewListModel::ArchiveColumn,
                                               QHeaderView::ResizeToContents);
    m_summaryLabel->setBuddy(m_listView);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_summaryLabel);
    layout->addWidget(m_listView, 1);

    connect(m_runner, &PreviewRunner::started, this, [this] {
        // What shows is about to be replaced.
        const QString shown = m_summaryLabel->text();
        if (!shown.isEmpty() && !shown.endsWith(QStringLiteral("...")))
            m_summaryLabel->setText(shown + QStringLiteral(" ..."));
    });
    connect(m_runner, &PreviewRunner::updated, this, &SourcePreviewPanel::showUpdate);
}

SourcePreviewPanel::~SourcePreviewPanel() = default;

void SourcePreviewPanel::preview(const Project& project, const QString& outDir) {
    m_project = project;
    m_outDir = outDir;
    if (isVisible())
        m_runner->request(m_project, m_outDir);
    else
        m_wanted = true;
}

QString SourcePreviewPanel::summary() const {
    return m_summaryLabel->text();
}

void SourcePreviewPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_wanted) {
        m_wanted = false;
        m_runner->request(m_project, m_outDir);
    }
}

void SourcePreviewPanel::hideEvent(QHideEvent* event) {
    // A closed dialog walks no further; it starts again when next shown.
    if (m_runner->isBusy()) {
        m_runner->stop();
        m_wanted = true;
    }
    QWidget::hideEvent(event);
}

void SourcePreviewPanel::showUpdate(const PreviewUpdate& update) {
    const PreviewTotals& t = update.totals;
    QString text;
    if (!update.error.isEmpty()) {
        text = update.error;
    } else {
        text = countText(t.files, "file", "files") + QStringLiteral(", ") +
               QLocale().formattedDataSize(t.bytes);
        if (t.excluded > 0)
            text +=
                QStringLiteral("; ") + QLocale().toString(t.excluded) + QStringLiteral(" excluded");
        const qint64 all = t.files + t.excluded;
        if (all > qint64(update.files.size()))
            text += QStringLiteral(" (first %1 shown)").arg(update.files.size());
        if (!update.finished)
            text = QStringLiteral("Scanning: ") + text + QStringLiteral(" so far ...");
    }
    m_summaryLabel->setText(text);
    m_model->setFiles(update.files, m_project.sourceFolder());
    Q_EMIT shown(update);
}
