#include "store/SettingsMerge.h"

#include "store/SettingsData.h"

#include <QHash>

#include <tuple>
#include <unordered_map>

namespace {

// A value of the three-way merge: this program's when it changed it.
template <typename T> T merged(const T& current, const T& base, const T& disk) {
    return current == base ? disk : current;
}

} // namespace

// A project field by field: the plain fields through one table, the
// patterns and the stored password as one field each (their parts only make
// sense together).
struct ProjectMerge {
    static constexpr auto plainFields() {
        using P = Project;
        return std::make_tuple(
            &P::m_projectName, &P::m_groupName, &P::m_version, &P::m_verAutoInc, &P::m_verExtract,
            &P::m_verExtractMode, &P::m_verRegExp, &P::m_verFormat, &P::m_verFileName,
            &P::m_sourceFolder, &P::m_patterns, &P::m_deleteAddedFiles, &P::m_excludeFiles,
            &P::m_outputFolder, &P::m_zipFileName, &P::m_overwrite, &P::m_checked, &P::m_visible);
    }
    template <typename Fn> static void forEachPlainField(Fn&& f) {
        std::apply([&](auto... member) { (f(member), ...); }, plainFields());
    }

    // Takes Disk's value of every field that Current has the same as Base.
    static void mergeFields(Project& c, const Project& B, const Project& D) {
        forEachPlainField([&](auto member) {
            if (c.*member == B.*member)
                c.*member = D.*member;
        });
        if (samePassword(c, B)) {
            c.m_zipPassword = D.m_zipPassword;
            c.m_passwordUnreadable = D.m_passwordUnreadable;
            c.m_storedPassword = D.m_storedPassword;
            c.m_passwordError = D.m_passwordError;
        }
    }

    static bool samePassword(const Project& a, const Project& b) {
        return a.m_zipPassword == b.m_zipPassword &&
               a.m_passwordUnreadable == b.m_passwordUnreadable &&
               a.m_storedPassword == b.m_storedPassword;
    }
};

std::vector<int> mergeSettings(SettingsData& current, const SettingsData& baseData,
                               const SettingsData& diskData) {
    ProjectList& list = current.projects();
    const ProjectList& base = baseData.projects();
    const ProjectList& disk = diskData.projects();

    std::vector<const Project*> visibleBefore;
    for (int i = 0; i < list.visibleCount(); ++i)
        visibleBefore.push_back(list.getVisibleProject(i));
    std::vector<std::unique_ptr<Project>> own = list.releaseAll();

    // Base to disk by name, the n-th project of a name to the n-th.
    QHash<QString, std::vector<int>> diskByName;
    for (int d = 0; d < disk.count(); ++d)
        diskByName[disk.getProject(d)->projectName()].push_back(d);
    std::vector<int> diskOfBase(size_t(base.count()), -1);
    std::vector<int> baseOfDisk(size_t(disk.count()), -1);
    {
        QHash<QString, size_t> taken;
        for (int b = 0; b < base.count(); ++b) {
            const QString& name = base.getProject(b)->projectName();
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
    for (int b = 0; b < base.count(); ++b)
        baseOfKey.emplace(base.getProject(b)->storeKey(), b);
    std::vector<int> ownOfBase(size_t(base.count()), -1);
    std::vector<int> baseOfOwn(own.size(), -1);
    for (size_t o = 0; o < own.size(); ++o) {
        const auto it = baseOfKey.find(own[o]->storeKey());
        if (own[o]->storeKey() == 0 || it == baseOfKey.end() || ownOfBase[size_t(it->second)] >= 0)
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
        std::unique_ptr<Project> project;
        int own = -1;  // position in own, or -1
        int disk = -1; // position in disk, or -1
    };
    std::vector<Item> result;
    std::vector<bool> placed(own.size(), false);
    for (int d = 0; d < disk.count(); ++d) {
        const int b = baseOfDisk[size_t(d)];
        if (b < 0) { // added by another program (or never seen here)
            result.push_back({std::make_unique<Project>(*disk.getProject(d)), -1, d});
            continue;
        }
        const int o = ownOfBase[size_t(b)];
        if (o < 0)
            continue; // deleted here
        ProjectMerge::mergeFields(*own[size_t(o)], *base.getProject(b), *disk.getProject(d));
        placed[size_t(o)] = true;
        result.push_back({std::move(own[size_t(o)]), o, d});
    }
    // Projects of this program that the disk does not hold: new ones, and
    // ones another program deleted or renamed but this one changed. Each goes
    // after the project it follows here.
    std::vector<int> resultOfOwn(own.size(), -1);
    for (size_t r = 0; r < result.size(); ++r) {
        if (result[r].own >= 0)
            resultOfOwn[size_t(result[r].own)] = int(r);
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
        if (b >= 0 && diskOfBase[size_t(b)] < 0 && *own[o] == *base.getProject(b))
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
            if (result[r].own >= 0) {
                slots.push_back(r);
                mine.push_back(std::move(result[r]));
            }
        }
        std::stable_sort(mine.begin(), mine.end(),
                         [](const Item& a, const Item& b) { return a.own < b.own; });
        for (size_t i = 0; i < slots.size(); ++i)
            result[slots[i]] = std::move(mine[i]);
    }

    std::vector<std::unique_ptr<Project>> projects;
    std::vector<int> diskPositions;
    for (Item& item : result) {
        projects.push_back(std::move(item.project));
        diskPositions.push_back(item.disk);
    }
    list.setAll(std::move(projects), visibleBefore);

    current.setGroupFilter(
        merged(current.groupFilter(), baseData.groupFilter(), diskData.groupFilter()));
    current.setOutDir(merged(current.outDir(), baseData.outDir(), diskData.outDir()));
    current.setExportPeriod(
        merged(current.exportPeriod(), baseData.exportPeriod(), diskData.exportPeriod()));
    current.setHTime(merged(current.hTime(), baseData.hTime(), diskData.hTime()));
    current.setMTime(merged(current.mTime(), baseData.mTime(), diskData.mTime()));
    current.setMinutes(merged(current.minutes(), baseData.minutes(), diskData.minutes()));
    return diskPositions;
}

namespace {

QString entryKey(const HistoryEntry& e) {
    const QChar sep(0x1F);
    return e.projectName() + sep + e.version() + sep + e.fileName() + sep + e.zipFolder() + sep +
           e.fileDate();
}

// For each entry, its key and which repeat of that key it is (0, 1, ...).
std::vector<std::pair<QString, int>> occurrences(const HistoryList& list) {
    std::vector<std::pair<QString, int>> result;
    QHash<QString, int> seen;
    for (int i = 0; i < list.count(); ++i) {
        QString key = entryKey(*list.getZipFile(i));
        const int n = seen[key]++;
        result.emplace_back(std::move(key), n);
    }
    return result;
}

} // namespace

void mergeHistory(HistoryList& current, const HistoryList& baseList, const HistoryList& diskList) {
    const auto own = occurrences(current);
    const auto base = occurrences(baseList);
    const auto disk = occurrences(diskList);
    QHash<QString, int> baseCount, ownCount;
    for (const auto& [key, n] : base)
        baseCount[key] = n + 1;
    for (const auto& [key, n] : own)
        ownCount[key] = n + 1;
    // A tick or a result changed here, by entry (key and repeat).
    QHash<QPair<QString, int>, bool> ticks;
    QHash<QPair<QString, int>, QString> results;
    {
        QHash<QPair<QString, int>, const HistoryEntry*> baseEntries;
        for (size_t i = 0; i < base.size(); ++i)
            baseEntries.insert(base[i], baseList.getZipFile(int(i)));
        for (size_t i = 0; i < own.size(); ++i) {
            const auto it = baseEntries.constFind(own[i]);
            if (it == baseEntries.cend())
                continue;
            const HistoryEntry& mine = *current.getZipFile(int(i));
            if ((*it)->checked() != mine.checked())
                ticks.insert(own[i], mine.checked());
            if ((*it)->result() != mine.result())
                results.insert(own[i], mine.result());
        }
    }

    std::vector<std::unique_ptr<HistoryEntry>> entries;
    QHash<QPair<QString, int>, size_t> diskPlace; // where each kept disk entry went
    QHash<QString, int> removedSoFar;
    for (size_t i = 0; i < disk.size(); ++i) {
        const QString& key = disk[i].first;
        const int removed = std::max(0, baseCount.value(key) - ownCount.value(key));
        if (removedSoFar[key] < removed) {
            ++removedSoFar[key];
            continue;
        }
        auto entry = std::make_unique<HistoryEntry>(*diskList.getZipFile(int(i)));
        if (const auto it = ticks.constFind(disk[i]); it != ticks.cend())
            entry->setChecked(*it);
        if (const auto it = results.constFind(disk[i]); it != results.cend())
            entry->setResult(*it);
        diskPlace.insert(disk[i], entries.size());
        entries.push_back(std::move(entry));
    }
    // Entries added here go after the entry they follow here (an undone
    // delete puts them back in their places); those after every entry this
    // program shares with the file (new builds) are appended.
    std::vector<std::vector<std::unique_ptr<HistoryEntry>>> before(entries.size() + 1);
    size_t lastShared = 0;
    for (size_t i = 0; i < own.size(); ++i) {
        if (own[i].second < baseCount.value(own[i].first))
            lastShared = i + 1;
    }
    size_t anchor = 0;
    for (size_t i = 0; i < own.size(); ++i) {
        if (own[i].second < baseCount.value(own[i].first)) {
            if (const auto it = diskPlace.constFind(own[i]); it != diskPlace.cend())
                anchor = *it + 1;
            continue;
        }
        const size_t at = i >= lastShared ? entries.size() : anchor;
        before[at].push_back(std::make_unique<HistoryEntry>(*current.getZipFile(int(i))));
    }
    std::vector<std::unique_ptr<HistoryEntry>> merged;
    for (size_t at = 0; at <= entries.size(); ++at) {
        for (auto& e : before[at])
            merged.push_back(std::move(e));
        if (at < entries.size())
            merged.push_back(std::move(entries[at]));
    }
    entries = std::move(merged);

    const DateFilter filter = current.dateFilter() == baseList.dateFilter() ? diskList.dateFilter()
                                                                            : current.dateFilter();
    current.clear();
    current.setDateFilter(filter);
    for (auto& e : entries)
        current.addFile(std::move(e));
}

bool sameSettings(const SettingsData& a, const SettingsData& b) {
    if (a.projects().count() != b.projects().count() || a.groupFilter() != b.groupFilter() ||
        a.outDir() != b.outDir() || a.exportPeriod() != b.exportPeriod() ||
        a.hTime() != b.hTime() || a.mTime() != b.mTime() || a.minutes() != b.minutes())
        return false;
    for (int i = 0; i < a.projects().count(); ++i) {
        if (*a.projects().getProject(i) != *b.projects().getProject(i))
            return false;
    }
    return true;
}

bool sameHistory(const HistoryList& a, const HistoryList& b) {
    if (a.count() != b.count() || a.dateFilter() != b.dateFilter())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        const HistoryEntry& ea = *a.getZipFile(i);
        const HistoryEntry& eb = *b.getZipFile(i);
        if (ea.checked() != eb.checked() || entryKey(ea) != entryKey(eb) ||
            ea.result() != eb.result())
            return false;
    }
    return true;
}
