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
    FProjectName.clear();
    FGroupName.clear();
    FVersion.clear();
    FVerAutoInc = false;
    FVerExtract = false;
    FVerExtractMode = vemRegExp;
    FVerRegExp.clear();
    FVerFormat.clear();
    FVerFileName.clear();
    FSourceFolder.clear();
    FSourceFiles.Clear();
    FSourceSubFolders.Clear();
    FSourceJunkPath.Clear();
    FSourceRenames.Clear();
    FSourceExcludes.Clear();
    FDeleteAddedFiles = false;
    FExcludeFiles.clear();
    FOutputFolder.clear();
    FZIPFileName.clear();
    FZIPPassword.clear();
    FOverwrite = false;
    FChecked = false;
    FVisible = true;
    FPasswordUnreadable = false;
    FStoredPassword.clear();
    FPasswordError.clear();
}

void TZIPProject::Assign(const TZIPProject& Project) {
    if (&Project == this)
        return;
    FProjectName = Project.FProjectName;
    FGroupName = Project.FGroupName;
    FVersion = Project.FVersion;
    FVerAutoInc = Project.FVerAutoInc;
    FVerExtract = Project.FVerExtract;
    FVerExtractMode = Project.FVerExtractMode;
    FVerRegExp = Project.FVerRegExp;
    FVerFormat = Project.FVerFormat;
    FVerFileName = Project.FVerFileName;
    FSourceFolder = Project.FSourceFolder;
    FSourceFiles.Assign(Project.FSourceFiles);
    FSourceSubFolders.Assign(Project.FSourceSubFolders);
    FSourceJunkPath.Assign(Project.FSourceJunkPath);
    FSourceRenames.Assign(Project.FSourceRenames);
    FSourceExcludes.Assign(Project.FSourceExcludes);
    FDeleteAddedFiles = Project.FDeleteAddedFiles;
    FExcludeFiles = Project.FExcludeFiles;
    FOutputFolder = Project.FOutputFolder;
    FZIPFileName = Project.FZIPFileName;
    FZIPPassword = Project.FZIPPassword;
    FOverwrite = Project.FOverwrite;
    FChecked = Project.FChecked;
    FVisible = Project.FVisible;
    FPasswordUnreadable = Project.FPasswordUnreadable;
    FStoredPassword = Project.FStoredPassword;
    FPasswordError = Project.FPasswordError;
    FStoreKey = Project.FStoreKey;
}

void TZIPProject::SetZIPPassword(const QString& Value) {
    FZIPPassword = Value;
    FPasswordUnreadable = false;
    FStoredPassword.clear();
    FPasswordError.clear();
}

bool TZIPProject::LoadFromList(StringList& lst, const QString& P) {
    const QString name = lst.GetValue(P + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return false;
    const auto text = [&](const QString& Key) { return lst.GetValue(P + Key); };
    const auto flag = [&](const QString& Key) { return text(Key) == QLatin1String("1"); };

    FProjectName = name;
    FGroupName = text(QStringLiteral("GroupName"));
    FVersion = text(QStringLiteral("Version"));
    FVerAutoInc = flag(QStringLiteral("VerAutoInc"));
    FVerExtract = flag(QStringLiteral("VerExtract"));
    bool ok = false;
    const int mode = text(QStringLiteral("VerExtractMode")).toInt(&ok);
    FVerExtractMode = ok && mode == 1 ? vemExeFile : vemRegExp;
    FVerRegExp = text(QStringLiteral("VerRegExp"));
    FVerFormat = text(QStringLiteral("VerFormat"));
    FVerFileName = text(QStringLiteral("VerFileName"));
    FSourceFolder = text(QStringLiteral("SourceFolder"));

    const int patterns = ReadCount(lst, P + QStringLiteral("SourceFilesN"));
    for (int k = 1; k <= patterns; ++k) {
        const QString file = text(ListKey(QStringLiteral("SourceFiles"), k));
        if (file.isEmpty())
            continue; // skipped whole, so the five lists stay parallel
        FSourceFiles.Add(file);
        FSourceSubFolders.Add(yesNo(text(ListKey(QStringLiteral("SourceSubFolders"), k))));
        FSourceJunkPath.Add(yesNo(text(ListKey(QStringLiteral("SourceJunkPath"), k))));
        FSourceRenames.Add(text(ListKey(QStringLiteral("SourceRenames"), k)));
        FSourceExcludes.Add(text(ListKey(QStringLiteral("SourceExcludes"), k)));
    }

    FDeleteAddedFiles = flag(QStringLiteral("DeleteAddedFiles"));
    FExcludeFiles = text(QStringLiteral("ExcludeFiles"));
    FOutputFolder = text(QStringLiteral("OutputFolder"));
    FZIPFileName = text(QStringLiteral("ZIPFileName"));

    FZIPPassword.clear();
    FPasswordUnreadable = false;
    FStoredPassword.clear();
    FPasswordError.clear();
    const QString stored = text(QStringLiteral("ZIPPassword"));
    if (Platform::IsProtected(stored.toUtf8())) {
        QByteArray plain;
        QString why;
        try {
            if (Platform::Unprotect(stored.toUtf8(), plain))
                FZIPPassword = QString::fromUtf8(plain);
            else
                why = QStringLiteral("it was stored under another user's key or is damaged");
        } catch (const Platform::EPlatformError& e) {
            why = QString::fromStdString(e.what());
        }
        if (!why.isEmpty()) {
            FPasswordUnreadable = true;
            FStoredPassword = stored;
            FPasswordError = QStringLiteral("The password of project \"%1\" cannot be read: %2")
                                 .arg(FProjectName, why);
        }
    } else {
        // An older file with the password in clear: used as it is, and
        // written back protected at the next save.
        FZIPPassword = stored;
    }

    FOverwrite = flag(QStringLiteral("Overwrite"));
    FChecked = flag(QStringLiteral("Checked"));
    FVisible = text(QStringLiteral("Visible")) != QLatin1String("0");
    return true;
}

void TZIPProject::SaveToList(StringList& lst, const QString& P) const {
    const auto put = [&](const QString& Key, const QString& Value) {
        lst.SetValue(P + Key, Value);
    };

    put(QStringLiteral("ProjectName"), FProjectName);
    put(QStringLiteral("GroupName"), FGroupName);
    put(QStringLiteral("Version"), FVersion);
    put(QStringLiteral("VerAutoInc"), boolText(FVerAutoInc));
    put(QStringLiteral("VerExtract"), boolText(FVerExtract));
    put(QStringLiteral("VerExtractMode"), QString::number(int(FVerExtractMode)));
    put(QStringLiteral("VerRegExp"), FVerRegExp);
    put(QStringLiteral("VerFormat"), FVerFormat);
    put(QStringLiteral("VerFileName"), FVerFileName);
    put(QStringLiteral("SourceFolder"), FSourceFolder);
    const int patterns = FSourceFiles.Count();
    put(QStringLiteral("SourceFilesN"), QString::number(patterns));
    const auto entry = [](const StringList& List, int I) {
        return I < List.Count() ? List[I] : QString();
    };
    for (int i = 0; i < patterns; ++i) {
        const int k = i + 1;
        put(ListKey(QStringLiteral("SourceFiles"), k), FSourceFiles[i]);
        put(ListKey(QStringLiteral("SourceSubFolders"), k), entry(FSourceSubFolders, i));
        put(ListKey(QStringLiteral("SourceJunkPath"), k), entry(FSourceJunkPath, i));
        put(ListKey(QStringLiteral("SourceRenames"), k), entry(FSourceRenames, i));
        put(ListKey(QStringLiteral("SourceExcludes"), k), entry(FSourceExcludes, i));
    }
    put(QStringLiteral("DeleteAddedFiles"), boolText(FDeleteAddedFiles));
    put(QStringLiteral("ExcludeFiles"), FExcludeFiles);
    put(QStringLiteral("OutputFolder"), FOutputFolder);
    put(QStringLiteral("ZIPFileName"), FZIPFileName);
    if (FPasswordUnreadable)
        put(QStringLiteral("ZIPPassword"), FStoredPassword);
    else if (!FZIPPassword.isEmpty())
        put(QStringLiteral("ZIPPassword"),
            QString::fromLatin1(Platform::Protect(FZIPPassword.toUtf8())));
    else
        put(QStringLiteral("ZIPPassword"), QString());
    put(QStringLiteral("Overwrite"), boolText(FOverwrite));
    put(QStringLiteral("Checked"), boolText(FChecked));
    put(QStringLiteral("Visible"), boolText(FVisible));
}

// ---- TZIPProjectList ---------------------------------------------------------

TZIPProjectList::TZIPProjectList() = default;

TZIPProjectList::~TZIPProjectList() {
    Clear();
}

int TZIPProjectList::CheckedCount() const {
    return int(
        std::count_if(FList.begin(), FList.end(), [](const auto& p) { return p->Checked(); }));
}

int TZIPProjectList::CheckedVisibleCount() const {
    return int(std::count_if(FVisibleList.begin(), FVisibleList.end(),
                             [](const TZIPProject* p) { return p->Checked(); }));
}

TZIPProject* TZIPProjectList::GetProject(int I) const {
    if (I < 0 || I >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return FList[size_t(I)].get();
}

TZIPProject* TZIPProjectList::GetVisibleProject(int I) const {
    if (I < 0 || I >= VisibleCount())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return FVisibleList[size_t(I)];
}

int TZIPProjectList::IndexOf(const TZIPProject* Project) const {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == Project)
            return int(i);
    return -1;
}

int TZIPProjectList::VisibleIndexOf(const TZIPProject* Project) const {
    const auto it = std::find(FVisibleList.begin(), FVisibleList.end(), Project);
    return it == FVisibleList.end() ? -1 : int(it - FVisibleList.begin());
}

int TZIPProjectList::AddProject(std::unique_ptr<TZIPProject> Project) {
    TZIPProject* p = Project.get();
    FList.push_back(std::move(Project));
    if (p->Visible())
        FVisibleList.push_back(p);
    return Count() - 1;
}

TZIPProject* TZIPProjectList::FindProject(const QString& ProjectName) const {
    for (const auto& p : FList)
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
        FVisibleList.erase(FVisibleList.begin() + v);
        if (fresh->Visible())
            FVisibleList.insert(FVisibleList.begin() + v, fresh);
    } else if (fresh->Visible()) {
        FVisibleList.push_back(fresh);
    }
    FList[size_t(i)] = std::move(NewProject); // frees Project
    return true;
}

void TZIPProjectList::RemoveProject(TZIPProject* Project) {
    const int v = VisibleIndexOf(Project);
    if (v >= 0)
        FVisibleList.erase(FVisibleList.begin() + v);
    const int i = IndexOf(Project);
    if (i >= 0)
        FList.erase(FList.begin() + i);
}

void TZIPProjectList::RemoveCheckedVisible() {
    for (int i = Count() - 1; i >= 0; --i) {
        TZIPProject* p = FList[size_t(i)].get();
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
    moveWithin(FList, from, to);
    const int vFrom = VisibleIndexOf(Project);
    const int vTo = VisibleIndexOf(ToProject);
    if (Project->Visible() && vFrom >= 0 && vTo >= 0)
        moveWithin(FVisibleList, vFrom, vTo);
}

void TZIPProjectList::CheckAll() {
    for (TZIPProject* p : FVisibleList)
        p->SetChecked(true);
}

void TZIPProjectList::UnCheckAll() {
    for (const auto& p : FList)
        p->SetChecked(false);
}

void TZIPProjectList::SetProjectVisibility(TZIPProject* Project, bool Visible) {
    if (!Project || Project->FVisible == Visible)
        return;
    Project->FVisible = Visible;
    if (Visible) {
        FVisibleList.push_back(Project);
    } else {
        const int v = VisibleIndexOf(Project);
        if (v >= 0)
            FVisibleList.erase(FVisibleList.begin() + v);
        Project->SetChecked(false);
    }
}

void TZIPProjectList::FillListOfGroups(StringList& lst) const {
    for (const auto& p : FList) {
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
        FList[size_t(i)]->SaveToList(lst, RecordPrefix(Prefix, i + 1));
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
    FVisibleList.clear();
    return std::exchange(FList, {});
}

void TZIPProjectList::SetAll(std::vector<std::unique_ptr<TZIPProject>> Projects,
                             const std::vector<const TZIPProject*>& VisibleOrder) {
    FVisibleList.clear();
    FList = std::move(Projects);
    std::unordered_set<const TZIPProject*> shown;
    for (const auto& p : FList) {
        if (!p->FVisible)
            p->FChecked = false; // a hidden project is never ticked
    }
    std::unordered_set<const TZIPProject*> present;
    for (const auto& p : FList)
        present.insert(p.get());
    for (const TZIPProject* p : VisibleOrder) {
        if (present.count(p) && p->FVisible && shown.insert(p).second)
            FVisibleList.push_back(const_cast<TZIPProject*>(p));
    }
    for (const auto& p : FList) {
        if (p->FVisible && shown.insert(p.get()).second)
            FVisibleList.push_back(p.get());
    }
}

void TZIPProjectList::Clear() {
    FVisibleList.clear();
    FList.clear();
}
