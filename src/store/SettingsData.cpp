/*
 * Holds the settings and the history in memory and keeps them in step with their two files, which
 * other running copies may write too. For each file it remembers a stamp of the last read or
 * write, a problem text while the file is held, and a base copy of the content last known to be on
 * disk. Saving and refreshing compare stamps under one lock, merge memory, base and disk when the
 * file has changed, then take a new base. Loading comes first in normal use, since it sets paths,
 * stamps and base together; the other entry points fill in missing paths themselves.
 */
#include "store/SettingsData.h"

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/RecordCheck.h"
#include "store/SettingsMerge.h"

#include <atomic>

namespace {

// The same six names stand in upper case in foreignFile of RecordCheck.cpp. A key added only here
// would not count there as one of the program's, so a file holding nothing else would be refused.
const QString kGroupFilterKey = QStringLiteral("GroupFilter");
const QString kOutDirKey = QStringLiteral("OutDir");
const QString kExportPeriodKey = QStringLiteral("ExportPeriod");
const QString kHTimeKey = QStringLiteral("HTime");
const QString kMTimeKey = QStringLiteral("MTime");
const QString kMinutesKey = QStringLiteral("Minutes");

// The stored text, only when the key is there (an absent key leaves the
// field as it was, as a restored edit field does).
void readText(NameValueList& lst, const QString& key, QString& field) {
    // Asks for the line, not the value, so a key stored with an empty value still empties the
    // field.
    if (lst.indexOfName(key) >= 0)
        field = lst.getValue(key);
}

} // namespace

SettingsData::SettingsData(const SettingsLocation& location, ValueProtection& protection)
    : m_location(location), m_protection(protection) {
    clear();
}

// With copyDefaults the folder call is also given the list of default files; only loadSettings
// asks for that, the later path lookups do not.
QString SettingsData::getSettingsFileName(bool copyDefaults) const {
    const QString folder =
        m_location.makeFolder(QString::fromLatin1(kProductFolder),
                              copyDefaults ? QString::fromLatin1(kDefaultFiles) : QString());
    return m_location.configFileName(QString::fromLatin1(kSettingsFileName), folder);
}

QString SettingsData::getZipListFileName() const {
    return m_location.makeFolder(QString::fromLatin1(kProductFolder), QString()) + u'/' +
           QString::fromLatin1(kHistoryFileName);
}

// Resets the content only. The base copy, the paths, stamps and problems of both files, and
// m_outDirStored stay as they are.
void SettingsData::clear() {
    m_projects.clear();
    m_history.clear();
    m_groupFilter.clear();
    m_outDir.clear();
    m_exportPeriod = QString::fromLatin1(kExportPeriodNow);
    m_hTime = QStringLiteral("00");
    m_mTime = QStringLiteral("00");
    m_minutes = QStringLiteral("10");
}

// Projects are appended, so the target must be empty: readPart is given either a fresh object or
// one that was just cleared. They are loaded first because the group filter is checked against
// their groups.
void SettingsData::loadFromList(NameValueList& lst) {
    m_projects.loadFromList(lst, QString::fromLatin1(kProjectsPrefix), m_protection);

    // The filter box lists the groups of the projects and selects the one
    // named, letter case ignored, or "<All projects>".
    const QString group = lst.getValue(kGroupFilterKey);
    m_groupFilter.clear();
    if (!group.isEmpty()) {
        NameValueList groups;
        m_projects.fillListOfGroups(groups);
        // The list's own spelling is taken: a stored "tools" selects the group "Tools". A group
        // that no project has any more leaves the filter empty.
        const int i = groups.indexOf(group);
        if (i >= 0)
            m_groupFilter = groups[i];
    }

    readText(lst, kOutDirKey, m_outDir);
    m_outDirStored = m_outDirStored || lst.indexOfName(kOutDirKey) >= 0;
    const QString period = lst.getValue(kExportPeriodKey);
    // Only an exact match with one of the three captions is accepted; anything else leaves the
    // period as it was, which after clear() is kExportPeriodNow.
    for (const char* caption : {kExportPeriodEveryDay, kExportPeriodEvery, kExportPeriodNow}) {
        if (period == QLatin1String(caption))
            m_exportPeriod = period;
    }
    readText(lst, kHTimeKey, m_hTime);
    readText(lst, kMTimeKey, m_mTime);
    readText(lst, kMinutesKey, m_minutes);
}

void SettingsData::saveToList(NameValueList& lst) const {
    m_projects.saveToList(lst, QString::fromLatin1(kProjectsPrefix), m_protection);
    lst.setValue(kGroupFilterKey, m_groupFilter);
    lst.setValue(kOutDirKey, m_outDir);
    lst.setValue(kExportPeriodKey, m_exportPeriod);
    lst.setValue(kHTimeKey, m_hTime);
    lst.setValue(kMTimeKey, m_mTime);
    lst.setValue(kMinutesKey, m_minutes);
}

namespace {

// Counts from 1, because 0 marks a project that was never stored. Keys are unique within one run
// and are not written to the file.
quint64 newStoreKey() {
    static std::atomic<quint64> last{0};
    return ++last;
}

QString unreadableMessage(const QString& path, const QString& problem) {
    // Both texts go in through a single arg call: the problem quotes a line of the file, and a
    // "%1" or "%2" inside it or the path must not be taken for a placeholder.
    return QStringLiteral("Cannot read \"%1\" whole: %2. Nothing is written over it.")
        .arg(path, problem);
}

} // namespace

SettingsData::~SettingsData() = default;

// One lock file, named after the settings file, covers both files, so saving the history alone
// also waits for it.
QString SettingsData::lockFileName(const QString& settingsFile) {
    return settingsFile + QStringLiteral(".lock");
}

// Created on first use. Since the base is itself a SettingsData, creating it in the constructor
// would recurse without end.
SettingsData& SettingsData::base() {
    if (!m_base)
        m_base = std::make_unique<SettingsData>(m_location, m_protection);
    return *m_base;
}

// Copies one part and leaves the other alone. Projects and entries are duplicated, so later edits
// here do not reach the other object; the project copies keep their store keys, which tie them to
// their originals.
void SettingsData::copyPartFrom(Part which, const SettingsData& other) {
    if (which == Part::Settings) {
        m_projects.clear();
        for (int i = 0; i < other.m_projects.count(); ++i)
            m_projects.addProject(std::make_unique<Project>(*other.m_projects.getProject(i)));
        m_groupFilter = other.m_groupFilter;
        m_outDir = other.m_outDir;
        m_exportPeriod = other.m_exportPeriod;
        m_hTime = other.m_hTime;
        m_mTime = other.m_mTime;
        m_minutes = other.m_minutes;
    } else {
        m_history.clear();
        m_history.setDateFilter(other.m_history.dateFilter());
        for (int i = 0; i < other.m_history.count(); ++i)
            m_history.addFile(std::make_unique<HistoryEntry>(*other.m_history.getZipFile(i)));
    }
}

void SettingsData::ensurePaths() {
    if (m_settingsFile.path.isEmpty())
        m_settingsFile.path = getSettingsFileName(false);
    if (m_historyFile.path.isEmpty())
        m_historyFile.path = getZipListFileName();
}

// Returns false when there is no file. On a file that cannot be taken in whole it throws only
// after filling the target, so loadSettings can still show what was readable, while callers that
// read into a temporary object just drop it.
bool SettingsData::readPart(Part which, const QString& path, SettingsData& into) const {
    if (!Platform::fileExists(path))
        return false;
    NameValueList lst;
    lst.loadFromFile(path);
    const QString problem = findUnreadRecords(lst, which == Part::Settings ? StoredFile::Settings
                                                                           : StoredFile::History);
    // Read as the program always has, also when the file is then held: the
    // lenient reader keeps what it could read.
    if (which == Part::Settings)
        into.loadFromList(lst);
    else
        into.m_history.loadFromList(lst, QString::fromLatin1(kHistoryPrefix));
    if (!problem.isEmpty())
        throw ESettingsUnreadable(unreadableMessage(path, problem).toStdString());
    return true;
}

void SettingsData::writePart(Part which, StoredFileState& file) {
    NameValueList lst;
    if (which == Part::Settings)
        saveToList(lst);
    else
        m_history.saveToList(lst, QString::fromLatin1(kHistoryPrefix));
    lst.saveToFile(file.path);
    // Stamped after the write, still under the lock, so that the program's own write is not taken
    // for a change by someone else.
    file.seen = Platform::getFileStamp(file.path);
}

// Without disk, memory has just been read or written and becomes the base under new keys. With
// disk, the base is the disk content, while memory may hold unsaved changes on top of it.
void SettingsData::takeAsBase(Part which, SettingsData* disk,
                              const std::vector<int>* diskPositions) {
    if (which == Part::Settings) {
        if (disk) {
            // Disk projects get their keys before they are copied into the base, so base and
            // memory share them. With diskPositions {1, -1}, the first project here takes the key
            // of the second on disk, and the second here gets 0, as never stored.
            for (int d = 0; d < disk->m_projects.count(); ++d)
                disk->m_projects.getProject(d)->setStoreKey(newStoreKey());
            for (int i = 0; i < m_projects.count(); ++i) {
                const int d = (*diskPositions)[size_t(i)];
                m_projects.getProject(i)->setStoreKey(
                    d >= 0 ? disk->m_projects.getProject(d)->storeKey() : 0);
            }
        } else {
            for (int i = 0; i < m_projects.count(); ++i)
                m_projects.getProject(i)->setStoreKey(newStoreKey());
        }
    }
    base().copyPartFrom(which, disk ? *disk : *this);
}

// The base tells which side made a change. The result lands in this object; positions in the disk
// list are filled for the settings only, as history entries have no store keys.
void SettingsData::mergePart(Part which, SettingsData& disk, std::vector<int>& diskPositions) {
    if (which == Part::Settings)
        diskPositions = mergeSettings(*this, base(), disk);
    else
        mergeHistory(m_history, base().m_history, disk.m_history);
}

bool SettingsData::loadSettings(ReadMode mode) {
    m_settingsFile = StoredFileState{getSettingsFileName(true), QString(), {}};
    m_historyFile = StoredFileState{getZipListFileName(), QString(), {}};
    Platform::FileLock lock(lockFileName(m_settingsFile.path));
    clear();
    bool found = false;
    for (const Part which : {Part::Settings, Part::History}) {
        StoredFileState& file = fileOf(which);
        // Taken before reading: if a tool that ignores the lock writes in between, the stamps
        // differ later and the file is read again.
        file.seen = Platform::getFileStamp(file.path);
        try {
            const bool exists = readPart(which, file.path, *this);
            if (which == Part::Settings)
                found = exists;
        } catch (const std::exception& e) {
            // Strict passes the error on at once. Otherwise the problem text holds the file: saves
            // skip it, and the other file is still loaded.
            if (mode == ReadMode::Strict)
                throw;
            file.problem = QString::fromUtf8(e.what());
            if (which == Part::Settings)
                found = true;
        }
        // Also done after a failed read, so that a later refresh has a base to merge against.
        takeAsBase(which, nullptr, nullptr);
    }
    return found;
}

// Expects the caller to hold the lock. Errors are collected, not thrown, so a failure with the
// settings does not keep the history from being saved; the caller rethrows the first one.
void SettingsData::lockedSave(Part which, bool always, std::exception_ptr& firstError) {
    StoredFileState& file = fileOf(which);
    if (!file.problem.isEmpty())
        return; // held: written only when the user says so
    try {
        // Nobody wrote the file since this program read or wrote it: it is
        // the base, and it need not be read again. With nothing changed here
        // either, a save that is no more than a step of Update has nothing
        // to write (SaveSettings writes the files whole all the same).
        const bool unchangedOnDisk = Platform::getFileStamp(file.path) == file.seen;
        // A negative size means there is no file, and then it is written even when nothing differs
        // from the base.
        if (unchangedOnDisk && !always && file.seen.size >= 0 &&
            (which == Part::Settings ? sameSettings(*this, base())
                                     : sameHistory(m_history, base().m_history)))
            return;
        SettingsData disk(m_location, m_protection);
        bool exists = false;
        try {
            if (!unchangedOnDisk)
                exists = readPart(which, file.path, disk);
        } catch (const std::exception& e) {
            // Not readable whole now: another tool damaged it since. Writing
            // over it would lose what this program cannot see.
            file.problem = QString::fromUtf8(e.what());
            // With the bad state marked as seen, refresh leaves the file alone until it changes
            // again; a good read then lifts the hold.
            file.seen = Platform::getFileStamp(file.path);
            throw;
        }
        // A file that is gone was not changed by anyone: it is written anew.
        std::vector<int> positions;
        // False both for an unchanged file and for a missing one; in either case memory is written
        // as it stands.
        if (exists)
            mergePart(which, disk, positions);
        writePart(which, file);
        takeAsBase(which, nullptr, nullptr);
    } catch (...) {
        if (!firstError)
            firstError = std::current_exception();
    }
}

bool SettingsData::lockedRefresh(Part which) {
    StoredFileState& file = fileOf(which);
    const Platform::FileStamp now = Platform::getFileStamp(file.path);
    if (now == file.seen)
        return false;
    // Set before reading, so a damaged file is tried once per change and not at each call.
    file.seen = now;
    if (now.size < 0)
        return false; // gone: what is here is written back at the next save
    try {
        SettingsData disk(m_location, m_protection);
        readPart(which, file.path, disk);
        std::vector<int> positions;
        mergePart(which, disk, positions);
        takeAsBase(which, &disk, &positions);
        file.problem.clear();
        return true;
    } catch (const std::exception& e) {
        const QString problem = QString::fromUtf8(e.what());
        // True only when the problem text is new, so a caller is not told of the same problem
        // twice.
        const bool news = problem != file.problem;
        file.problem = problem;
        return news;
    }
}

void SettingsData::saveSettings() {
    ensurePaths();
    Platform::FileLock lock(lockFileName(m_settingsFile.path));
    std::exception_ptr error;
    lockedSave(Part::Settings, true, error);
    lockedSave(Part::History, true, error);
    if (error)
        std::rethrow_exception(error);
}

void SettingsData::saveHistory() {
    ensurePaths();
    Platform::FileLock lock(lockFileName(m_settingsFile.path));
    std::exception_ptr error;
    lockedSave(Part::History, true, error);
    if (error)
        std::rethrow_exception(error);
}

bool SettingsData::filesChanged() {
    ensurePaths();
    return Platform::getFileStamp(m_settingsFile.path) != m_settingsFile.seen ||
           Platform::getFileStamp(m_historyFile.path) != m_historyFile.seen;
}

bool SettingsData::refresh() {
    // Called every second by the desktop program: when neither file has
    // changed it costs two stats and takes no lock from a running build.
    if (!filesChanged())
        return false;
    Platform::FileLock lock(lockFileName(m_settingsFile.path));
    // Both run before the results are combined; calling them inside the || would skip the history
    // whenever the settings had changed.
    const bool settings = lockedRefresh(Part::Settings);
    const bool history = lockedRefresh(Part::History);
    return settings || history;
}

// The lock is held from the re-read to the save, so change() works on the latest content and no
// other holder of the lock can write in between. If change() throws, neither file is written.
void SettingsData::update(const std::function<void()>& change) {
    ensurePaths();
    Platform::FileLock lock(lockFileName(m_settingsFile.path));
    lockedRefresh(Part::Settings);
    lockedRefresh(Part::History);
    change();
    std::exception_ptr error;
    lockedSave(Part::Settings, false, error);
    lockedSave(Part::History, false, error);
    if (error)
        std::rethrow_exception(error);
}

// Writes memory over the file without merging, even while it is held. The old bytes go to ".bak"
// first, replacing an earlier backup, and the hold is lifted only after the write has succeeded.
void SettingsData::saveOver(Part which) {
    ensurePaths();
    Platform::FileLock lock(lockFileName(m_settingsFile.path));
    StoredFileState& file = fileOf(which);
    if (Platform::fileExists(file.path))
        Platform::writeFileAtomic(file.path + QStringLiteral(".bak"),
                                  Platform::readWholeFile(file.path));
    writePart(which, file);
    file.problem.clear();
    takeAsBase(which, nullptr, nullptr);
}

void SettingsData::saveSettingsOver() {
    saveOver(Part::Settings);
}

void SettingsData::saveHistoryOver() {
    saveOver(Part::History);
}
