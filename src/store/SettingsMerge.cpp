#include "store/SettingsMerge.h"

#include "store/SettingsData.h"

#include <QHash>

#include <tuple>
#include <unordered_map>

namespace {

bool sameLines(const StringList& A, const StringList& B) {
    if (A.Count() != B.Count())
        return false;
    for (int i = 0; i < A.Count(); ++i) {
        if (A[i] != B[i])
            return false;
    }
    return true;
}

// A value of the three-way merge: this program's when it changed it.
template <typename T> T merged(const T& Current, const T& Base, const T& Disk) {
    return Current == Base ? Disk : Current;
}

} // namespace

// A project field by field: the plain fields through one table, the five
// pattern lists and the stored password as one field each (their parts only
// make sense together).
struct ProjectMerge {
    static constexpr auto plainFields() {
        using P = TZIPProject;
        return std::make_tuple(&P::m_projectName, &P::m_groupName, &P::m_version, &P::m_verAutoInc,
                               &P::m_verExtract, &P::m_verExtractMode, &P::m_verRegExp, &P::m_verFormat,
                               &P::m_verFileName, &P::m_sourceFolder, &P::m_deleteAddedFiles,
                               &P::m_excludeFiles, &P::m_outputFolder, &P::m_zipFileName,
                               &P::m_overwrite, &P::m_checked, &P::m_visible);
    }
    template <typename Fn> static void forEachPlainField(Fn&& F) {
        std::apply([&](auto... Member) { (F(Member), ...); }, plainFields());
    }

    // Takes Disk's value of every field that Current has the same as Base.
    static void mergeFields(TZIPProject& C, const TZIPProject& B, const TZIPProject& D) {
        forEachPlainField([&](auto Member) {
            if (C.*Member == B.*Member)
                C.*Member = D.*Member;
        });
        if (samePatterns(C, B)) {
            C.m_sourceFiles.Assign(D.m_sourceFiles);
            C.m_sourceSubFolders.Assign(D.m_sourceSubFolders);
            C.m_sourceJunkPath.Assign(D.m_sourceJunkPath);
            C.m_sourceRenames.Assign(D.m_sourceRenames);
            C.m_sourceExcludes.Assign(D.m_sourceExcludes);
        }
        if (samePassword(C, B)) {
            C.m_zipPassword = D.m_zipPassword;
            C.m_passwordUnreadable = D.m_passwordUnreadable;
            C.m_storedPassword = D.m_storedPassword;
            C.m_passwordError = D.m_passwordError;
        }
    }

    static bool sameContent(const TZIPProject& A, const TZIPProject& B) {
        bool same = samePatterns(A, B) && samePassword(A, B);
        forEachPlainField([&](auto Member) { same = same && A.*Member == B.*Member; });
        return same;
    }

    static bool samePatterns(const TZIPProject& A, const TZIPProject& B) {
        return sameLines(A.m_sourceFiles, B.m_sourceFiles) &&
               sameLines(A.m_sourceSubFolders, B.m_sourceSubFolders) &&
               sameLines(A.m_sourceJunkPath, B.m_sourceJunkPath) &&
               sameLines(A.m_sourceRenames, B.m_sourceRenames) &&
               sameLines(A.m_sourceExcludes, B.m_sourceExcludes);
    }

    static bool samePassword(const TZIPProject& A, const TZIPProject& B) {
        return A.m_zipPassword == B.m_zipPassword && A.m_passwordUnreadable == B.m_passwordUnreadable &&
               A.m_storedPassword == B.m_storedPassword;
    }
};

std::vector<int> MergeSettings(SettingsData& Current, const SettingsData& Base,
                               const SettingsData& Disk) {
    TZIPProjectList& list = Current.Projects();
    const TZIPProjectList& base = Base.Projects();
    const TZIPProjectList& disk = Disk.Projects();

    std::vector<const TZIPProject*> visibleBefore;
    for (int i = 0; i < list.VisibleCount(); ++i)
        visibleBefore.push_back(list.GetVisibleProject(i));
    std::vector<std::unique_ptr<TZIPProject>> own = list.ReleaseAll();

    // Base to disk by name, the n-th project of a name to the n-th.
    QHash<QString, std::vector<int>> diskByName;
    for (int d = 0; d < disk.Count(); ++d)
        diskByName[disk.GetProject(d)->ProjectName()].push_back(d);
    std::vector<int> diskOfBase(size_t(base.Count()), -1);
    std::vector<int> baseOfDisk(size_t(disk.Count()), -1);
    {
        QHash<QString, size_t> taken;
        for (int b = 0; b < base.Count(); ++b) {
            const QString& name = base.GetProject(b)->ProjectName();
            const auto it = diskByName.constFind(name);
            size_t& n = taken[name];
            if (it != diskByName.cend() && n < it->size()) {
                diskOfBase[size_t(b)] = (*it)[n];
                baseOfDisk[size_t((*it)[n])] = b;
            }
            ++n;
        }
    }
    // Base to own by store key; a second project with the same key (a copy)
    // counts as new.
    std::unordered_map<quint64, int> baseOfKey;
    for (int b = 0; b < base.Count(); ++b)
        baseOfKey.emplace(base.GetProject(b)->StoreKey(), b);
    std::vector<int> ownOfBase(size_t(base.Count()), -1);
    std::vector<int> baseOfOwn(own.size(), -1);
    for (size_t o = 0; o < own.size(); ++o) {
        const auto it = baseOfKey.find(own[o]->StoreKey());
        if (own[o]->StoreKey() == 0 || it == baseOfKey.end() || ownOfBase[size_t(it->second)] >= 0)
            continue;
        ownOfBase[size_t(it->second)] = int(o);
        baseOfOwn[o] = it->second;
    }
    // Did this program move projects? Its projects that continue one of the
    // base, in its order, against the base order.
    bool moved = false;
    for (size_t o = 0, last = 0, first = 1; o < own.size(); ++o) {
        if (baseOfOwn[o] < 0)
            continue;
        if (!first && size_t(baseOfOwn[o]) < last)
            moved = true;
        last = size_t(baseOfOwn[o]);
        first = 0;
    }

    struct Item {
        std::unique_ptr<TZIPProject> Project;
        int Own = -1;  // position in own, or -1
        int Disk = -1; // position in disk, or -1
    };
    std::vector<Item> result;
    std::vector<bool> placed(own.size(), false);
    for (int d = 0; d < disk.Count(); ++d) {
        const int b = baseOfDisk[size_t(d)];
        if (b < 0) { // added by another program (or never seen here)
            result.push_back({std::make_unique<TZIPProject>(disk.GetProject(d)), -1, d});
            continue;
        }
        const int o = ownOfBase[size_t(b)];
        if (o < 0)
            continue; // deleted here
        ProjectMerge::mergeFields(*own[size_t(o)], *base.GetProject(b), *disk.GetProject(d));
        placed[size_t(o)] = true;
        result.push_back({std::move(own[size_t(o)]), o, d});
    }
    // Projects of this program that the disk does not hold: new ones, and
    // ones another program deleted or renamed but this one changed. Each goes
    // after the project it follows here.
    std::vector<int> resultOfOwn(own.size(), -1);
    for (size_t r = 0; r < result.size(); ++r) {
        if (result[r].Own >= 0)
            resultOfOwn[size_t(result[r].Own)] = int(r);
    }
    // anchored[r + 1]: the projects that go right after result[r] (r = -1:
    // before the first).
    std::vector<std::vector<Item>> anchored(result.size() + 1);
    // Projects added at the end here go at the end there too, after what
    // other programs added meanwhile.
    size_t lastPlaced = 0;
    for (size_t o = 0; o < own.size(); ++o) {
        if (placed[o])
            lastPlaced = o + 1;
    }
    int anchor = -1;
    for (size_t o = 0; o < own.size(); ++o) {
        if (placed[o]) {
            anchor = resultOfOwn[o];
            continue;
        }
        if (o >= lastPlaced)
            anchor = int(result.size()) - 1;
        const int b = baseOfOwn[o];
        if (b >= 0 && diskOfBase[size_t(b)] < 0 &&
            ProjectMerge::sameContent(*own[o], *base.GetProject(b)))
            continue; // removed by another program, unchanged here
        anchored[size_t(anchor + 1)].push_back(Item{std::move(own[o]), int(o), -1});
    }
    {
        std::vector<Item> all;
        for (Item& item : anchored[0])
            all.push_back(std::move(item));
        for (size_t r = 0; r < result.size(); ++r) {
            all.push_back(std::move(result[r]));
            for (Item& item : anchored[r + 1])
                all.push_back(std::move(item));
        }
        result = std::move(all);
    }
    if (moved) {
        // Own projects take the slots that own projects hold, in own order.
        std::vector<size_t> slots;
        std::vector<Item> mine;
        for (size_t r = 0; r < result.size(); ++r) {
            if (result[r].Own >= 0) {
                slots.push_back(r);
                mine.push_back(std::move(result[r]));
            }
        }
        std::stable_sort(mine.begin(), mine.end(),
                         [](const Item& A, const Item& B) { return A.Own < B.Own; });
        for (size_t i = 0; i < slots.size(); ++i)
            result[slots[i]] = std::move(mine[i]);
    }

    std::vector<std::unique_ptr<TZIPProject>> projects;
    std::vector<int> diskPositions;
    for (Item& item : result) {
        projects.push_back(std::move(item.Project));
        diskPositions.push_back(item.Disk);
    }
    list.SetAll(std::move(projects), visibleBefore);

    Current.SetGroupFilter(merged(Current.GroupFilter(), Base.GroupFilter(), Disk.GroupFilter()));
    Current.SetOutDir(merged(Current.OutDir(), Base.OutDir(), Disk.OutDir()));
    Current.SetExportPeriod(
        merged(Current.ExportPeriod(), Base.ExportPeriod(), Disk.ExportPeriod()));
    Current.SetHTime(merged(Current.HTime(), Base.HTime(), Disk.HTime()));
    Current.SetMTime(merged(Current.MTime(), Base.MTime(), Disk.MTime()));
    Current.SetMinutes(merged(Current.Minutes(), Base.Minutes(), Disk.Minutes()));
    return diskPositions;
}

namespace {

QString entryKey(const HistoryEntry& E) {
    const QChar sep(0x1F);
    return E.ProjectName() + sep + E.Version() + sep + E.FileName() + sep + E.ZIPFolder() + sep +
           E.FileDate();
}

// For each entry, its key and which repeat of that key it is (0, 1, ...).
std::vector<std::pair<QString, int>> occurrences(const HistoryList& List) {
    std::vector<std::pair<QString, int>> result;
    QHash<QString, int> seen;
    for (int i = 0; i < List.Count(); ++i) {
        QString key = entryKey(*List.GetZIPFile(i));
        const int n = seen[key]++;
        result.emplace_back(std::move(key), n);
    }
    return result;
}

} // namespace

void MergeHistory(HistoryList& Current, const HistoryList& Base, const HistoryList& Disk) {
    const auto own = occurrences(Current);
    const auto base = occurrences(Base);
    const auto disk = occurrences(Disk);
    QHash<QString, int> baseCount, ownCount;
    for (const auto& [key, n] : base)
        baseCount[key] = n + 1;
    for (const auto& [key, n] : own)
        ownCount[key] = n + 1;
    // A tick changed here, by entry (key and repeat).
    QHash<QPair<QString, int>, bool> ticks;
    {
        QHash<QPair<QString, int>, bool> baseTicks;
        for (size_t i = 0; i < base.size(); ++i)
            baseTicks.insert(base[i], Base.GetZIPFile(int(i))->Checked());
        for (size_t i = 0; i < own.size(); ++i) {
            const auto it = baseTicks.constFind(own[i]);
            const bool checked = Current.GetZIPFile(int(i))->Checked();
            if (it != baseTicks.cend() && *it != checked)
                ticks.insert(own[i], checked);
        }
    }

    std::vector<std::unique_ptr<HistoryEntry>> entries;
    QHash<QString, int> removedSoFar;
    for (size_t i = 0; i < disk.size(); ++i) {
        const QString& key = disk[i].first;
        const int removed = std::max(0, baseCount.value(key) - ownCount.value(key));
        if (removedSoFar[key] < removed) {
            ++removedSoFar[key];
            continue;
        }
        auto entry = std::make_unique<HistoryEntry>(Disk.GetZIPFile(int(i)));
        if (const auto it = ticks.constFind(disk[i]); it != ticks.cend())
            entry->SetChecked(*it);
        entries.push_back(std::move(entry));
    }
    for (size_t i = 0; i < own.size(); ++i) {
        if (own[i].second >= baseCount.value(own[i].first))
            entries.push_back(std::make_unique<HistoryEntry>(Current.GetZIPFile(int(i))));
    }

    const TDateFilter filter =
        Current.DateFilter() == Base.DateFilter() ? Disk.DateFilter() : Current.DateFilter();
    Current.Clear();
    Current.SetDateFilter(filter);
    for (auto& e : entries)
        Current.AddFile(std::move(e));
}

bool SameSettings(const SettingsData& A, const SettingsData& B) {
    if (A.Projects().Count() != B.Projects().Count() || A.GroupFilter() != B.GroupFilter() ||
        A.OutDir() != B.OutDir() || A.ExportPeriod() != B.ExportPeriod() ||
        A.HTime() != B.HTime() || A.MTime() != B.MTime() || A.Minutes() != B.Minutes())
        return false;
    for (int i = 0; i < A.Projects().Count(); ++i) {
        if (!ProjectMerge::sameContent(*A.Projects().GetProject(i), *B.Projects().GetProject(i)))
            return false;
    }
    return true;
}

bool SameHistory(const HistoryList& A, const HistoryList& B) {
    if (A.Count() != B.Count() || A.DateFilter() != B.DateFilter())
        return false;
    for (int i = 0; i < A.Count(); ++i) {
        const HistoryEntry& a = *A.GetZIPFile(i);
        const HistoryEntry& b = *B.GetZIPFile(i);
        if (a.Checked() != b.Checked() || entryKey(a) != entryKey(b))
            return false;
    }
    return true;
}
