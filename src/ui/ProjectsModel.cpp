#include "ui/ProjectsModel.h"

#include "store/Project.h"
#include "ui/CheckListView.h"

namespace {

struct TColumnInfo {
    const char* Caption;
    int Width;
};

constexpr TColumnInfo kColumns[TProjectsModel::pcCount] = {
    {"Project Name", 130},  {"Project Group", 80}, {"Version", 80},      {"Source Folder", 130},
    {"Output Folder", 130}, {"ZIP Filename", 130}, {"ZIP Password", 80}, {"Overwrite", 70},
};

} // namespace

TProjectsModel::TProjectsModel(TZIPProjectList& Projects, QObject* Parent)
    : QAbstractTableModel(Parent), m_projects(Projects), m_rows(Projects.VisibleCount()) {}

QString TProjectsModel::ColumnCaption(int Column) {
    return QString::fromLatin1(kColumns[Column].Caption);
}
int TProjectsModel::ColumnWidth(int Column) {
    return kColumns[Column].Width;
}

int TProjectsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : m_rows;
}
int TProjectsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : pcCount;
}

TZIPProject* TProjectsModel::Project(int Row) const {
    if (Row < 0 || Row >= m_rows || Row >= m_projects.VisibleCount())
        return nullptr;
    return m_projects.GetVisibleProject(Row);
}

QVariant TProjectsModel::data(const QModelIndex& Index, int Role) const {
    const TZIPProject* P = Project(Index.row());
    if (!P)
        return QVariant();
    if (Role == Qt::DecorationRole && Index.column() == pcName)
        return CheckImage(P->Checked());
    if (Role != Qt::DisplayRole)
        return QVariant();
    switch (Index.column()) {
    case pcName:
        return P->ProjectName();
    case pcGroup:
        return P->GroupName();
    case pcVersion:
        return P->Version();
    case pcSource:
        return P->SourceFolder();
    case pcOutput:
        return P->OutputFolder();
    case pcZIPName:
        return P->ZIPFileName();
    case pcPassword:
        return QString(P->ZIPPassword().toUcs4().size(), u'*');
    case pcOverwrite:
        return P->Overwrite() ? QStringLiteral("Yes") : QStringLiteral("No");
    default:
        return QVariant();
    }
}

QVariant TProjectsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
        Section < pcCount)
        return ColumnCaption(Section);
    return QVariant();
}

Qt::ItemFlags TProjectsModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TProjectsModel::mimeTypes() const {
    return {QString::fromLatin1(TDragZIPProject::MimeType)};
}

QMimeData* TProjectsModel::mimeData(const QModelIndexList& Indexes) const {
    if (Indexes.isEmpty())
        return nullptr;
    TZIPProject* P = Project(Indexes.first().row());
    return P ? new TDragZIPProject(P) : nullptr;
}

void TProjectsModel::Refresh() {
    const int Rows = m_projects.VisibleCount();
    if (Rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, Rows - 1);
        m_rows = Rows;
        endInsertRows();
    } else if (Rows < m_rows) {
        beginRemoveRows(QModelIndex(), Rows, m_rows - 1);
        m_rows = Rows;
        endRemoveRows();
    }
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, pcCount - 1));
}

void TProjectsModel::RefreshRow(int Row) {
    if (Row >= 0 && Row < m_rows)
        Q_EMIT dataChanged(index(Row, 0), index(Row, pcCount - 1));
}
