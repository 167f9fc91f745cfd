/*
 * Lists the files a project's patterns select and names the patterns that select none. preview
 * keeps the project and asks m_runner for a walk, or leaves that to showEvent while the panel is
 * hidden. showUpdate puts each update into the summary and the model, and the finished one starts
 * a second stage in which m_patternRunner walks once per pattern. checkNextPattern and
 * patternChecked drive that stage in turn, with m_toCheck, m_checking and m_found as its state,
 * until showUnmatched displays the result.
 */
#include "ui/SourcePreviewPanel.h"

#include "platform/Platform.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Only exactly 1 takes the singular, so zero reads "0 files". The number follows the user's
// locale.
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
    // Files and prefix change inside one reset because shownPath combines them; a view reading in
    // between would see new paths cut by the old folder.
    beginResetModel();
    m_files = std::move(files);
    QString prefix = Platform::normalizeSeparators(sourceFolder);
    // The closing slash keeps folder /src/app from matching /src/app2/x.c. An empty folder stays
    // empty, and paths then show in full.
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    m_sourcePrefix = prefix;
    endResetModel();
}

int PreviewListModel::rowCount(const QModelIndex& parent) const {
    // The rows are a flat list: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_files.size());
}

int PreviewListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString PreviewListModel::shownPath(const PreviewFile& file) const {
    QString path = file.path;
    // With prefix /src/app/ the path /src/app/lib/a.c shows as lib/a.c. A file from outside the
    // source folder keeps its full path.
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
        // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name.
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
        // Strikes the text out as well, so the mark does not depend on telling two colours apart.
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
    // Colour and strike-out say nothing to a screen reader, so the reason is also given as text.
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
    : QWidget(parent), m_runner(new PreviewRunner(this)), m_model(new PreviewListModel(this)),
      m_patternRunner(new PreviewRunner(this)) {
    setObjectName(QStringLiteral("SourcePreviewPanel"));
    m_summaryLabel = new QLabel(this);
    m_summaryLabel->setObjectName(QStringLiteral("PreviewSummaryLabel"));
    m_summaryLabel->setWordWrap(true);
    m_summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_unmatchedLabel = new QLabel(this);
    m_unmatchedLabel->setObjectName(QStringLiteral("PreviewUnmatchedLabel"));
    m_unmatchedLabel->setAccessibleName(QStringLiteral("Patterns that match no file"));
    m_unmatchedLabel->setWordWrap(true);
    m_unmatchedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_unmatchedLabel->hide();
    m_listView = new QTreeView(this);
    m_listView->setObjectName(QStringLiteral("PreviewListView"));
    m_listView->setAccessibleName(QStringLiteral("Files the patterns match"));
    m_listView->setModel(m_model);
    m_listView->setRootIsDecorated(false);
    // Lets the view measure one row instead of all of them, which matters for long lists; it
    // requires that rows stay equally high.
    m_listView->setUniformRowHeights(true);
    m_listView->setAllColumnsShowFocus(true);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The spare width belongs to the two Stretch columns, not to the last one.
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
    layout->addWidget(m_unmatchedLabel);
    layout->addWidget(m_listView, 1);

    connect(m_runner, &PreviewRunner::started, this, [this] {
        // What shows is about to be replaced.
        const QString shown = m_summaryLabel->text();
        // The test for the dots keeps repeated starts from piling them up. It also leaves the "so
        // far ..." text of showUpdate alone.
        if (!shown.isEmpty() && !shown.endsWith(QStringLiteral("...")))
            m_summaryLabel->setText(shown + QStringLiteral(" ..."));
    });
    connect(m_runner, &PreviewRunner::updated, this, &SourcePreviewPanel::showUpdate);
    // A runner of its own keeps the results of single patterns away from the file list and the
    // summary.
    connect(m_patternRunner, &PreviewRunner::updated, this, &SourcePreviewPanel::patternChecked);
}

SourcePreviewPanel::~SourcePreviewPanel() = default;

void SourcePreviewPanel::preview(const Project& project, const QString& outDir) {
    // Kept as members because the request may have to wait for showEvent, and the pattern checks
    // use both again after the walk.
    m_project = project;
    m_outDir = outDir;
    // What the patterns were checked against no longer stands.
    m_patternRunner->stop();
    // An empty list also makes isCheckingPatterns false, so patternChecked ignores an update that
    // still arrives.
    m_toCheck.clear();
    if (isVisible())
        m_runner->request(m_project, m_outDir);
    else
        m_wanted = true;
}

bool SourcePreviewPanel::isCheckingPatterns() const {
    // Holds after m_toCheck was cleared too, whatever m_checking was left at: 2 < 0 is false.
    return m_checking < m_toCheck.size();
}

QString SourcePreviewPanel::summary() const {
    return m_summaryLabel->text();
}

void SourcePreviewPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_wanted) {
        // Reset first, so that one wish leads to one walk and later shows keep the finished
        // result.
        m_wanted = false;
        m_runner->request(m_project, m_outDir);
    }
}

void SourcePreviewPanel::hideEvent(QHideEvent* event) {
    // A closed dialog walks no further; it starts again when next shown.
    if (m_runner->isBusy() || isCheckingPatterns()) {
        // The file walk is wanted again even if only the pattern checks were cut short, because
        // they start from its finished update. When nothing was running, the result stays and the
        // next show starts no walk.
        m_runner->stop();
        m_patternRunner->stop();
        m_toCheck.clear();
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
        // Excluded files take rows as well, so both counts are compared with the rows received:
        // 900 files and 300 excluded with 1000 rows add "(first 1000 shown)".
        const qint64 all = t.files + t.excluded;
        if (all > qint64(update.files.size()))
            text += QStringLiteral(" (first %1 shown)").arg(update.files.size());
        if (!update.finished)
            text = QStringLiteral("Scanning: ") + text + QStringLiteral(" so far ...");
    }
    m_summaryLabel->setText(text);
    m_model->setFiles(update.files, m_project.sourceFolder());
    // Totals so far cannot prove that a pattern matches nothing; only the finished ones can.
    if (update.finished)
        checkPatterns(update);
    // Comes last, so handlers find the summary and the list up to date. The pattern checks may
    // still be running then.
    Q_EMIT shown(update);
}

void SourcePreviewPanel::checkPatterns(const PreviewUpdate& update) {
    m_toCheck.clear();
    m_checking = 0;
    m_found.clear();
    QStringList patterns;
    // Entries without a file pattern are left out of both lists, which therefore stay parallel.
    for (const SourcePattern& pattern : m_project.patterns())
        if (!pattern.files.isEmpty()) {
            patterns << pattern.files;
            m_toCheck.push_back(pattern);
        }
    // A walk that failed says why in the summary, and found nothing either
    // way; with no file at all, or with one pattern, the totals tell.
    if (!update.error.isEmpty() || patterns.isEmpty()) {
        m_toCheck.clear();
        showUnmatched({});
        return;
    }
    // Saves the extra walks: three patterns and no file means all three are unmatched, while one
    // pattern and four files means that it matched.
    if (update.totals.files == 0 || patterns.size() == 1) {
        m_toCheck.clear();
        showUnmatched(update.totals.files == 0 ? patterns : QStringList());
        return;
    }
    checkNextPattern();
}

void SourcePreviewPanel::checkNextPattern() {
    // For three patterns m_checking goes through 0, 1 and 2, with one walk each; at 3 the
    // collected result is shown.
    if (m_checking >= m_toCheck.size()) {
        showUnmatched(m_found);
        return;
    }
    // A copy that differs only in its patterns, so each one is judged under the project's other
    // settings.
    Project single = m_project;
    single.patterns() = {m_toCheck[m_checking]};
    m_patternRunner->request(single, m_outDir);
}

void SourcePreviewPanel::patternChecked(const PreviewUpdate& update) {
    // Updates before the end of a walk are passed over. The second test also protects the index
    // below, since preview or hideEvent may have emptied m_toCheck.
    if (!update.finished || !isCheckingPatterns())
        return;
    // A failed walk proves nothing about its pattern, so it is not reported, and the checks go on
    // with the next.
    if (update.error.isEmpty() && update.totals.files == 0)
        m_found << m_toCheck[m_checking].files;
    // Must come before the next request, or the same pattern would be walked again without end.
    ++m_checking;
    checkNextPattern();
}

void SourcePreviewPanel::showUnmatched(QStringList patterns) {
    m_unmatched = std::move(patterns);
    // A pattern entered twice is named once.
    m_unmatched.removeDuplicates();
    if (m_unmatched.isEmpty()) {
        // Hiding the label gives its space in the layout back to the list.
        m_unmatchedLabel->clear();
        m_unmatchedLabel->hide();
        return;
    }
    QStringList quoted;
    for (const QString& pattern : m_unmatched)
        quoted << u'"' + pattern + u'"';
    m_unmatchedLabel->setText(QStringLiteral("No file matches ") +
                              quoted.join(QStringLiteral(", ")) + QStringLiteral("."));
    m_unmatchedLabel->show();
}
