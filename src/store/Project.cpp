#include "store/Project.h"

#include "platform/Platform.h"
#include "store/VHashedStringList.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

QString boolText(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// "Yes" when the value, lower-cased, is exactly "yes"; "No" otherwise.
QString yesNo(const QString& Value) {
    return Value.toLower() == QLatin1String("yes") ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

QString RecordPrefix(const QString& Prefix, int I) {
    return Prefix + u'[' + QString::number(I) + QStringLiteral("].");
}

QString ListKey(const QString& Key, int K) {
    return Key + u'[' + QString::number(K) + u']';
}

int ReadCount(StringList& lst, const QString& Key) {
    bool ok = false;
    const int n = lst.GetValue(Key).toInt(&ok);
    if (!ok || n < 0)
        return 0;
    // Every record or entry takes at least one line, so a count beyond the
    // list's size can only come from a damaged file; bounding it keeps a
    // hostile count from spinning for billions of empty look-ups.
    return std::min(n, lst.Count());
}

// ---- TZIPProject --------------------------------------------------------------

TZIPProject::TZIPProject() = default;

TZIPProject::TZIPProject(const TZIPProject* Project) {
    if (Project)
        Assign(*Project);
}

void TZIPProject::Clear() {
    m_projectName.clear();
    m_groupName.clear();
    m_version.clear();
    m_verAutoInc = false;
    m_verExtract = false;
    m_verExtractMode = vemRegExp;
    m_verRegExp.clear();
    m_verFormat.clear();
    m_verFileName.clear();
    m_sourceFolder.clear();
    m_sourceFiles.Clear();
    m_sourceSubFolders.Clear();
    m_sourceJunkPath.Clear();
    m_sourceRenames.Clear();
    m_sourceExcludes.Clear();
    m_deleteAddedFiles = false;
    m_excludeFiles.clear();
    m_outputFolder.clear();
    m_zipFileName.clear();
    m_zipPassword.clear();
    m_overwrite = false;
    m_checked = false;
    m_visible = true;
    m_passwordUnreadable = false;
    m_storedPassword.clear();
    m_passwordError.clear();
}

void TZIPProject::Assign(const TZIPProject& Project) {
    if (&Project == this)
        return;
    m_projectName = Project.m_projectName;
    m_groupName = Project.m_groupName;
    m_version = Project.m_version;
    m_verAutoInc = Project.m_verAutoInc;
    m_verExtract = Project.m_verExtract;
    m_verExtractMode = Project.m_verExtractMode;
    m_verRegExp = Project.m_verRegExp;
    m_verFormat = Project.m_verFormat;
    m_verFileName = Project.m_verFileName;
    m_sourceFolder = Project.m_sourceFolder;
    m_sourceFiles.Assign(Project.m_sourceFiles);
    m_sourceSubFolders.Assign(Project.m_sourceSubFolders);
    m_sourceJunkPath.Assign(Project.m_sourceJunkPath);
    m_sourceRenames.Assign(Project.m_sourceRenames);
    m_sourceExcludes.Assign(Project.m_sourceExcludes);
    m_deleteAddedFiles = Project.m_deleteAddedFiles;
    m_excludeFiles = Project.m_excludeFiles;
    m_outputFolder = Project.m_outputFolder;
    m_zipFileName = Project.m_zipFileName;
    m_zipPassword = Project.m_zipPassword;
    m_overwrite = Project.m_overwrite;
    m_checked = Project.m_checked;
    m_visible = Project.m_visible;
    m_passwordUnreadable = Project.m_passwordUnreadable;
    m_storedPassword = Project.m_storedPassword;
    m_passwordError = Project.m_passwordError;
    m_storeKey = Project.m_storeKey;
}

void TZIPProject::SetZIPPassword(const QString& Value) {
    m_zipPassword = Value;
    m_passwordUnreadable = false;
    m_storedPassword.clear();
    m_passwordError.clear();
}

bool TZIPProject::LoadFromList(StringList& lst, const QString& P) {
    const QString name = lst.GetValue(P + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return false;
    const auto text = [&](const QString& Key) { return lst.GetValue(P + Key); };
    const auto flag = [&](const QString& Key) { return text(Key) == QLatin1String("1"); };

    m_projectName = name;
    m_groupName = text(QStringLiteral("GroupName"));
    m_version = text(QStringLiteral("Version"));
    m_verAutoInc = flag(QStringLiteral("VerAutoInc"));
    m_verExtract = flag(QStringLiteral("VerExtract"));
    bool ok = false;
    const int mode = text(QStringLiteral("VerExtractMode")).toInt(&ok);
    m_verExtractMode = ok && mode == 1 ? vemExeFile : vemRegExp;
    m_verRegExp = text(QStringLiteral("VerRegExp"));
    m_verFormat = text(QStringLiteral("VerFormat"));
    m_verFileName = text(QStringLiteral("VerFileName"));
    m_sourceFolder = text(QStringLiteral("SourceFolder"));

    const int patterns = ReadCount(lst, P + QStringLiteral("SourceFilesN"));
    for (int k = 1; k <= patterns; ++k) {
        const QString file = text(ListKey(QStringLiteral("SourceFiles"), k));
        if (file.isEmpty())
            continue; // skipped whole, so the five lists stay parallel
        m_sourceFiles.Add(file);
        m_sourceSubFolders.Add(yesNo(text(ListKey(QStringLiteral("SourceSubFolders"), k))));
        m_sourceJunkPath.Add(yesNo(text(ListKey(QStringLiteral("SourceJunkPath"), k))));
        m_sourceRenames.Add(text(ListKey(QStringLiteral("SourceRenames"), k)));
        m_sourceExcludes.Add(text(ListKey(QStringLiteral("SourceExcludes"), k)));
    }

    m_deleteAddedFiles = flag(QStringLiteral("DeleteAddedFiles"));
    m_excludeFiles = text(QStringLiteral("ExcludeFiles"));
    m_outputFolder = text(QStringLiteral("OutputFolder"));
    m_zipFileName = text(QStringLiteral("ZIPFileName"));

    m_zipPassword.clear();
    m_passwordUnreadable = false;
    m_storedPassword.clear();
    m_passwordError.clear();
    const QString stored = text(QStringLiteral("ZIPPassword"));
    if (Platform::IsProtected(stored.toUtf8())) {
        QByteArray plain;
        QString why;
        try {
            if (Platform::Unprotect(stored.toUtf8(), plain))
                m_zipPassword = QString::fromUtf8(plain);
            else
                why = QStringLiteral("it was stored under another user's key or is damaged");
        } catch (const Platform::EPlatformError& e) {
            why = QString::fromStdString(e.what());
        }
        if (!why.isEmpty()) {
            m_passwordUnreadable = true;
            m_storedPassword = stored;
            m_passwordError = QStringLiteral("The password of project \"%1\" cannot be read: %2")
                                 .arg(m_projectName, why);
        }
    } else {
        // An older file with the password in clear: used as it is, and
        // written back protected at the next save.
        m_zipPassword = stored;
    }

    m_overwrite = flag(QStringLiteral("Overwrite"));
    m_checked = flag(QStringLiteral("Checked"));
    m_visible = text(QStringLiteral("Visible")) != QLatin1String("0");
    return true;
}

void TZIPProject::SaveToList(StringList& lst, const QString& P) const {
    const auto put = [&](const QString& Key, const QString& Value) {
        lst.SetValue(P + Key, Value);
    };

    put(QStringLiteral("ProjectName"), m_projectName);
    put(QStringLiteral("GroupName"), m_groupName);
    put(QStringLiteral("Version"), m_version);
    put(QStringLiteral("VerAutoInc"), boolText(m_verAutoInc));
    put(QStringLiteral("VerExtract"), boolText(m_verExtract));
    put(QStringLiteral("VerExtractMode"), QString::number(int(m_verExtractMode)));
    put(QStringLiteral("VerRegExp"), m_verRegExp);
    put(QStringLiteral("VerFormat"), m_verFormat);
    put(QStringLiteral("VerFileName"), m_verFileName);
    put(QStringLiteral("SourceFolder"), m_sourceFolder);
    const int patterns = m_sourceFiles.Count();
    put(QStringLiteral("SourceFilesN"), QString::number(patterns));
    const auto entry = [](const StringList& List, int I) {
        return I < List.Count() ? List[I] : QString();
    };
    for (int i = 0; i < patterns; ++i) {
        const int k = i + 1;
        put(ListKey(QStringLiteral("SourceFiles"), k), m_sourceFiles[i]);
        put(ListKey(QStringLiteral("SourceSubFolders"), k), entry(m_sourceSubFolders, i));
        put(ListKey(QStringLiteral("SourceJunkPath"), k), entry(m_sourceJunkPath, i));
        put(ListKey(QStringLiteral("SourceRenames"), k), entry(m_sourceRenames, i));
        put(ListKey(QStringLiteral("SourceExcludes"), k), entry(m_sourceExcludes, i));
    }
    put(QStringLiteral("DeleteAddedFiles"), boolText(m_deleteAddedFiles));
    put(QStringLiteral("ExcludeFiles"), m_excludeFiles);
    put(QStringLiteral("OutputFolder"), m_outputFolder);
    put(QStringLiteral("ZIPFileName"), m_zipFileName);
    if (m_passwordUnreadable)
        put(QStringLiteral("ZIPPassword"), m_storedPassword);
    else if (!m_zipPassword.isEmpty())
        put(QStringLiteral("ZIPPassword"),
            QString::fromLatin1(Platform::Protect(m_zipPassword.toUtf8())));
    else
        put(QStringLiteral("ZIPPassword"), QString());
    put(QStringLiteral("Overwrite"), boolText(m_overwrite));
    put(QStringLiteral("Checked"), boolText(m_checked));
    put(QStringLiteral("Visible"), boolText(m_visible));
}

// ---- TZIPProjectList ---------------------------------------------------------

TZIPProjectList::TZIPProjectList() = default;

TZIPProjectList::~TZIPProjectList() {
    Clear();
}

int TZIPProjectList::CheckedCount() const {
    return int(
        std::count_if(m_list.begin(), m_list.end(), [](const auto& p) { return p->Checked(); }));
}

int TZIPProjectList::CheckedVisibleCount() const {
    return int(std::count_if(m_visibleList.begin(), m_visibleList.end(),
                             [](const TZIPProject* p) { return p->Checked(); }));
}

TZIPProject* TZIPProjectList::GetProject(int I) const {
    if (I < 0 || I >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return m_list[size_t(I)].get();
}

TZIPProject* TZIPProjectList::GetVisibleProject(int I) const {
    if (I < 0 || I >= VisibleCount())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return m_visibleList[size_t(I)];
}

int TZIPProjectList::IndexOf(const TZIPProject* Project) const {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].get() == Project)
            return int(i);
    return -1;
}

int TZIPProjectList::VisibleIndexOf(const TZIPProject* Project) const {
    const auto it = std::find(m_visibleList.begin(), m_visibleList.end(), Project);
    return it == m_visibleList.end() ? -1 : int(it - m_visibleList.begin());
}

int TZIPProjectList::AddProject(std::unique_ptr<TZIPProject> Project) {
    TZIPProject* p = Project.get();
    m_list.push_back(std::move(Project));
    if (p->Visible())
        m_visibleList.push_back(p);
    return Count() - 1;
}

TZIPProject* TZIPProjectList::FindProject(const QString& ProjectName) const {
    for (const auto& p : m_list)
        if (p->ProjectName() == ProjectName)
            return p.get();
    return nullptr;
}

bool TZIPProjectList::ReplaceProject(TZIPProject* Project,
                                     std::unique_ptr<TZIPProject>&& NewProject) {
    const int i = IndexOf(Project);
    if (i < 0 || !NewProject)
        return false;
    TZIPProject* fresh = NewProject.get();
    const int v = VisibleIndexOf(Project);
    if (v >= 0) {
        m_visibleList.erase(m_visibleList.begin() + v);
        if (fresh->Visible())
            m_visibleList.insert(m_visibleList.begin() + v, fresh);
    } else if (fresh->Visible()) {
        m_visibleList.push_back(fresh);
    }
    m_list[size_t(i)] = std::move(NewProject); // frees Project
    return true;
}

void TZIPProjectList::RemoveProject(TZIPProject* Project) {
    const int v = VisibleIndexOf(Project);
    if (v >= 0)
        m_visibleList.erase(m_visibleList.begin() + v);
    const int i = IndexOf(Project);
    if (i >= 0)
        m_list.erase(m_list.begin() + i);
}

void TZIPProjectList::RemoveCheckedVisible() {
    for (int i = Count() - 1; i >= 0; --i) {
        TZIPProject* p = m_list[size_t(i)].get();
        if (p->Visible() && p->Checked())
            RemoveProject(p);
    }
}

namespace {
template <typename Vec> void moveWithin(Vec& V, int From, int To) {
    auto item = std::move(V[size_t(From)]);
    V.erase(V.begin() + From);
    V.insert(V.begin() + To, std::move(item));
}
} // namespace

void TZIPProjectList::MoveProject(TZIPProject* Project, TZIPProject* ToProject) {
    const int from = IndexOf(Project);
    const int to = IndexOf(ToProject);
    if (from < 0 || to < 0 || from == to)
        return;
    moveWithin(m_list, from, to);
    const int vFrom = VisibleIndexOf(Project);
    const int vTo = VisibleIndexOf(ToProject);
    if (Project->Visible() && vFrom >= 0 && vTo >= 0)
        moveWithin(m_visibleList, vFrom, vTo);
}

void TZIPProjectList::CheckAll() {
    for (TZIPProject* p : m_visibleList)
        p->SetChecked(true);
}

void TZIPProjectList::UnCheckAll() {
    for (const auto& p : m_list)
        p->SetChecked(false);
}

void TZIPProjectList::SetProjectVisibility(TZIPProject* Project, bool Visible) {
    if (!Project || Project->m_visible == Visible)
        return;
    Project->m_visible = Visible;
    if (Visible) {
        m_visibleList.push_back(Project);
    } else {
        const int v = VisibleIndexOf(Project);
        if (v >= 0)
            m_visibleList.erase(m_visibleList.begin() + v);
        Project->SetChecked(false);
    }
}

void TZIPProjectList::FillListOfGroups(StringList& lst) const {
    for (const auto& p : m_list) {
        if (p->GroupName().isEmpty())
            continue;
        if (lst.IndexOf(p->GroupName()) < 0)
            lst.Add(p->GroupName());
    }
}

void TZIPProjectList::LoadFromList(StringList& lst, const QString& Prefix) {
    const int n = ReadCount(lst, Prefix + u'N');
    for (int i = 1; i <= n; ++i) {
        auto project = std::make_unique<TZIPProject>();
        if (project->LoadFromList(lst, RecordPrefix(Prefix, i)))
            AddProject(std::move(project));
    }
}

void TZIPProjectList::SaveToList(StringList& lst, const QString& Prefix) const {
    lst.SetValue(Prefix + u'N', QString::number(Count()));
    for (int i = 0; i < Count(); ++i)
        m_list[size_t(i)]->SaveToList(lst, RecordPrefix(Prefix, i + 1));
}

bool TZIPProjectList::LoadFromFile(const QString& FileName, const QString& Prefix) {
    if (!Platform::FileExists(FileName))
        return false;
    TVHashedStringList lst(256);
    lst.LoadFromFile(FileName);
    LoadFromList(lst, Prefix);
    return true;
}

void TZIPProjectList::SaveToFile(const QString& FileName, const QString& Prefix) const {
    TVHashedStringList lst(256);
    SaveToList(lst, Prefix);
    lst.SaveToFile(FileName);
}

std::vector<std::unique_ptr<TZIPProject>> TZIPProjectList::ReleaseAll() {
    m_visibleList.clear();
    return std::exchange(m_list, {});
}

void TZIPProjectList::SetAll(std::vector<std::unique_ptr<TZIPProject>> Projects,
                             const std::vector<const TZIPProject*>& VisibleOrder) {
    m_visibleList.clear();
    m_list = std::move(Projects);
    std::unordered_set<const TZIPProject*> shown;
    for (const auto& p : m_list) {
        if (!p->m_visible)
            p->m_checked = false; // a hidden project is never ticked
    }
    std::unordered_set<const TZIPProject*> present;
    for (const auto& p : m_list)
        present.insert(p.get());
    for (const TZIPProject* p : VisibleOrder) {
        if (present.count(p) && p->m_visible && shown.insert(p).second)
            m_visibleList.push_back(const_cast<TZIPProject*>(p));
    }
    for (const auto& p : m_list) {
        if (p->m_visible && shown.insert(p.get()).second)
            m_visibleList.push_back(p.get());
    }
}

void TZIPProjectList::Clear() {
    m_visibleList.clear();
    m_list.clear();
}
