#include "store/SettingsData.h"

#include "platform/Platform.h"
#include "store/RecordCheck.h"
#include "store/SettingsMerge.h"
#include "store/VHashedStringList.h"
#include "store/SettingsLocation.h"

#include <atomic>

namespace {

const QString kGroupFilterKey = QStringLiteral("GroupFilter");
const QString kOutDirKey = QStringLiteral("OutDir");
const QString kExportPeriodKey = QStringLiteral("ExportPeriod");
const QString kHTimeKey = QStringLiteral("HTime");
const QString kMTimeKey = QStringLiteral("MTime");
const QString kMinutesKey = QStringLiteral("Minutes");

// The stored text, only when the key is there (an absent key leaves the
// field as it was, as a restored edit field does).
void readText(StringList& lst, const QString& Key, QString& Field) {
    if (lst.IndexOfName(Key) >= 0)
        Field = lst.GetValue(Key);
}

} // namespace

SettingsData::SettingsData() {
    Clear();
}

QString SettingsData::GetSettingsFileName(bool CopyDefaults) {
    const QString folder =
        GetSettingsFolder(QString::fromLatin1(kProductFolder),
                          CopyDefaults ? QString::fromLatin1(kDefaultFiles) : QString());
    return GetConfigFileName(QString::fromLatin1(kSettingsFileName), folder);
}

QString SettingsData::GetZIPListFileName() {
    return GetSettingsFolder(QString::fromLatin1(kProductFolder), QString()) + u'/' +
           QString::fromLatin1(kHistoryFileName);
}

void SettingsData::Clear() {
    m_projects.Clear();
    m_history.Clear();
    m_groupFilter.clear();
    m_outDir.clear();
    m_exportPeriod = QString::fromLatin1(kExportPeriodNow);
    m_hTime = QStringLiteral("00");
    m_mTime = QStringLiteral("00");
    m_minutes = QStringLiteral("10");
}

void SettingsData::LoadFromList(StringList& lst) {
    m_projects.LoadFromList(lst, QString::fromLatin1(kProjectsPrefix));

    // The filter box lists the groups of the projects and selects the one
    // named, letter case ignored, or "<All projects>".
    const QString group = lst.GetValue(kGroupFilterKey);
    m_groupFilter.clear();
    if (!group.isEmpty()) {
        StringList groups;
        m_projects.FillListOfGroups(groups);
        const int i = groups.IndexOf(group);
        if (i >= 0)
            m_groupFilter = groups[i];
    }

    readText(lst, kOutDirKey, m_outDir);
    const QString period = lst.GetValue(kExportPeriodKey);
    for (const char* caption : {kExportPeriodEveryDay, kExportPeriodEvery, kExportPeriodNow}) {
        if (period == QLatin1String(caption))
            m_exportPeriod = period;
    }
    readText(lst, kHTimeKey, m_hTime);
    readText(lst, kMTimeKey, m_mTime);
    readText(lst, kMinutesKey, m_minutes);
}

void SettingsData::SaveToList(StringList& lst) const {
    m_projects.SaveToList(lst, QString::fromLatin1(kProjectsPrefix));
    lst.SetValue(kGroupFilterKey, m_groupFilter);
    lst.SetValue(kOutDirKey, m_outDir);
    lst.SetValue(kExportPeriodKey, m_exportPeriod);
    lst.SetValue(kHTimeKey, m_hTime);
    lst.SetValue(kMTimeKey, m_mTime);
    lst.SetValue(kMinutesKey, m_minutes);
}

namespace {

quint64 newStoreKey() {
    static std::atomic<quint64> last{0};
    return ++last;
}

QString unreadableMessage(const QString& Path, const QString& Problem) {
    return QStringLiteral("Cannot read \"%1\" whole: %2. Nothing is written over it.")
        .arg(Path, Problem);
}

} // namespace

SettingsData::~SettingsData() = default;

QString SettingsData::LockFileName(const QString& SettingsFile) {
    return SettingsFile + QStringLiteral(".lock");
}

SettingsData& SettingsData::base() {
    if (!m_base)
        m_base = std::make_unique<SettingsData>();
    return *m_base;
}

void SettingsData::copyPartFrom(Part Which, const SettingsData& Other) {
    if (Which == Part::Settings) {
        m_projects.Clear();
        for (int i = 0; i < Other.m_projects.Count(); ++i)
            m_projects.AddProject(std::make_unique<TZIPProject>(Other.m_projects.GetProject(i)));
        m_groupFilter = Other.m_groupFilter;
        m_outDir = Other.m_outDir;
        m_exportPeriod = Other.m_exportPeriod;
        m_hTime = Other.m_hTime;
        m_mTime = Other.m_mTime;
        m_minutes = Other.m_minutes;
    } else {
        m_history.Clear();
        m_history.SetDateFilter(Other.m_history.DateFilter());
        for (int i = 0; i < Other.m_history.Count(); ++i)
            m_history.AddFile(std::make_unique<HistoryEntry>(Other.m_history.GetZIPFile(i)));
    }
}

void SettingsData::ensurePaths() {
    if (m_settingsFile.Path.isEmpty())
        m_settingsFile.Path = GetSettingsFileName(false);
    if (m_historyFile.Path.isEmpty())
        m_historyFile.Path = GetZIPListFileName();
}

bool SettingsData::readPart(Part Which, const QString& Path, SettingsData& Into) const {
    if (!Platform::FileExists(Path))
        return false;
    TVHashedStringList lst(256);
    lst.LoadFromFile(Path);
    const QString problem = FindUnreadRecords(lst, Which == Part::Settings ? StoredFile::Settings
                                                                           : StoredFile::History);
    // Read as the program always has, also when the file is then held: the
    // lenient reader keeps what it could read.
    if (Which == Part::Settings)
        Into.LoadFromList(lst);
    else
        Into.m_history.LoadFromList(lst, QString::fromLatin1(kHistoryPrefix));
    if (!problem.isEmpty())
        throw ESettingsUnreadable(unreadableMessage(Path, problem).toStdString());
    return true;
}

void SettingsData::writePart(Part Which, StoredFileState& File) {
    TVHashedStringList lst(256);
    if (Which == Part::Settings)
        SaveToList(lst);
    else
        m_history.SaveToList(lst, QString::fromLatin1(kHistoryPrefix));
    lst.SaveToFile(File.Path);
    File.Seen = Platform::GetFileStamp(File.Path);
}

void SettingsData::takeAsBase(Part Which, SettingsData* Disk,
                              const std::vector<int>* DiskPositions) {
    if (Which == Part::Settings) {
        if (Disk) {
            for (int d = 0; d < Disk->m_projects.Count(); ++d)
                Disk->m_projects.GetProject(d)->SetStoreKey(newStoreKey());
            for (int i = 0; i < m_projects.Count(); ++i) {
                const int d = (*DiskPositions)[size_t(i)];
                m_projects.GetProject(i)->SetStoreKey(
                    d >= 0 ? Disk->m_projects.GetProject(d)->StoreKey() : 0);
            }
        } else {
            for (int i = 0; i < m_projects.Count(); ++i)
                m_projects.GetProject(i)->SetStoreKey(newStoreKey());
        }
    }
    base().copyPartFrom(Which, Disk ? *Disk : *this);
}

void SettingsData::mergePart(Part Which, SettingsData& Disk, std::vector<int>& DiskPositions) {
    if (Which == Part::Settings)
        DiskPositions = MergeSettings(*this, base(), Disk);
    else
        MergeHistory(m_history, base().m_history, Disk.m_history);
}

bool SettingsData::LoadSettings(ReadMode Mode) {
    m_settingsFile = StoredFileState{GetSettingsFileName(true), QString(), {}};
    m_historyFile = StoredFileState{GetZIPListFileName(), QString(), {}};
    Platform::FileLock lock(LockFileName(m_settingsFile.Path));
    Clear();
    bool found = false;
    for (const Part which : {Part::Settings, Part::History}) {
        StoredFileState& file = fileOf(which);
        file.Seen = Platform::GetFileStamp(file.Path);
        try {
            const bool exists = readPart(which, file.Path, *this);
            if (which == Part::Settings)
                found = exists;
        } catch (const std::exception& e) {
            if (Mode == ReadMode::Strict)
                throw;
            file.Problem = QString::fromUtf8(e.what());
            if (which == Part::Settings)
                found = true;
        }
        takeAsBase(which, nullptr, nullptr);
    }
    return found;
}

void SettingsData::lockedSave(Part Which, bool Always, std::exception_ptr& FirstError) {
    StoredFileState& file = fileOf(Which);
    if (!file.Problem.isEmpty())
        return; // held: written only when the user says so
    try {
        // Nobody wrote the file since this program read or wrote it: it is
        // the base, and it need not be read again. With nothing changed here
        // either, a save that is no more than a step of Update has nothing
        // to write (SaveSettings writes the files whole all the same).
        const bool unchangedOnDisk = Platform::GetFileStamp(file.Path) == file.Seen;
        if (unchangedOnDisk && !Always && file.Seen.Size >= 0 &&
            (Which == Part::Settings ? SameSettings(*this, base())
                                     : SameHistory(m_history, base().m_history)))
            return;
        SettingsData disk;
        bool exists = false;
        try {
            if (!unchangedOnDisk)
                exists = readPart(Which, file.Path, disk);
        } catch (const std::exception& e) {
            // Not readable whole now: another tool damaged it since. Writing
            // over it would lose what this program cannot see.
            file.Problem = QString::fromUtf8(e.what());
            file.Seen = Platform::GetFileStamp(file.Path);
            throw;
        }
        // A file that is gone was not changed by anyone: it is written anew.
        std::vector<int> positions;
        if (exists)
            mergePart(Which, disk, positions);
        writePart(Which, file);
        takeAsBase(Which, nullptr, nullptr);
    } catch (...) {
        if (!FirstError)
            FirstError = std::current_exception();
    }
}

bool SettingsData::lockedRefresh(Part Which) {
    StoredFileState& file = fileOf(Which);
    const Platform::FileStamp now = Platform::GetFileStamp(file.Path);
    if (now == file.Seen)
        return false;
    file.Seen = now;
    if (now.Size < 0)
        return false; // gone: what is here is written back at the next save
    try {
        SettingsData disk;
        readPart(Which, file.Path, disk);
        std::vector<int> positions;
        mergePart(Which, disk, positions);
        takeAsBase(Which, &disk, &positions);
        file.Problem.clear();
        return true;
    } catch (const std::exception& e) {
        const QString problem = QString::fromUtf8(e.what());
        const bool news = problem != file.Problem;
        file.Problem = problem;
        return news;
    }
}

void SettingsData::SaveSettings() {
    ensurePaths();
    Platform::FileLock lock(LockFileName(m_settingsFile.Path));
    std::exception_ptr error;
    lockedSave(Part::Settings, true, error);
    lockedSave(Part::History, true, error);
    if (error)
        std::rethrow_exception(error);
}

void SettingsData::SaveHistory() {
    ensurePaths();
    Platform::FileLock lock(LockFileName(m_settingsFile.Path));
    std::exception_ptr error;
    lockedSave(Part::History, true, error);
    if (error)
        std::rethrow_exception(error);
}

bool SettingsData::FilesChanged() {
    ensurePaths();
    return Platform::GetFileStamp(m_settingsFile.Path) != m_settingsFile.Seen ||
           Platform::GetFileStamp(m_historyFile.Path) != m_historyFile.Seen;
}

bool SettingsData::Refresh() {
    // Called every second by the desktop program: when neither file has
    // changed it costs two stats and takes no lock from a running build.
    if (!FilesChanged())
        return false;
    Platform::FileLock lock(LockFileName(m_settingsFile.Path));
    const bool settings = lockedRefresh(Part::Settings);
    const bool history = lockedRefresh(Part::History);
    return settings || history;
}

void SettingsData::Update(const std::function<void()>& Change) {
    ensurePaths();
    Platform::FileLock lock(LockFileName(m_settingsFile.Path));
    lockedRefresh(Part::Settings);
    lockedRefresh(Part::History);
    Change();
    std::exception_ptr error;
    lockedSave(Part::Settings, false, error);
    lockedSave(Part::History, false, error);
    if (error)
        std::rethrow_exception(error);
}

void SettingsData::saveOver(Part Which) {
    ensurePaths();
    Platform::FileLock lock(LockFileName(m_settingsFile.Path));
    StoredFileState& file = fileOf(Which);
    if (Platform::FileExists(file.Path))
        Platform::WriteFileAtomic(file.Path + QStringLiteral(".bak"),
                                  Platform::ReadWholeFile(file.Path));
    writePart(Which, file);
    file.Problem.clear();
    takeAsBase(Which, nullptr, nullptr);
}

void SettingsData::SaveSettingsOver() {
    saveOver(Part::Settings);
}

void SettingsData::SaveHistoryOver() {
    saveOver(Part::History);
}
