#pragma once
// The data half of loading and saving the settings: the project list, the
// history of created archives and the main window's keys, kept as plain
// values, so that a front end without windows (quarvex-cli) reads and writes
// the same qx.ini and ziplist.txt as the desktop program and loses none of
// their keys. The desktop program moves these values into its controls after
// LoadSettings and back out of them before SaveSettings.

#include "platform/Platform.h"
#include "store/History.h"
#include "store/Project.h"
#include "store/SettingsLocation.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class NameValueList;
class ValueProtection;

// Captions of the export-period buttons, the values of "ExportPeriod".
inline constexpr char kExportPeriodEveryDay[] = "Every day";
inline constexpr char kExportPeriodEvery[] = "Every";
inline constexpr char kExportPeriodNow[] = "Now";
// The first entry of the group filter box: no filter.
inline constexpr char kAllProjects[] = "<All projects>";

// Record prefixes in qx.ini and ziplist.txt.
inline constexpr char kProjectsPrefix[] = "ZIPProjects";
inline constexpr char kHistoryPrefix[] = "ZIPList";

// A settings or history file that cannot be read whole: what the program
// would read of it is less than it holds (see FindUnreadRecords). The
// message names the file and the line.
class ESettingsUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How LoadSettings meets a file that cannot be read whole: Strict raises
// (quarvex-cli stops before it builds anything); Lenient reads what the
// program can, as it always has, and holds the file (SettingsProblem,
// HistoryProblem): no save writes over it until SaveOver is asked for.
enum class ReadMode { Strict, Lenient };

// The settings and the history, shared with other programs. Every read and
// every write of the two files happens under an advisory lock (a lock file
// beside the settings file), and every write is a merge: this program's own
// changes since it last read or wrote a file (see SettingsMerge.h) are
// carried onto the file as it stands, so the desktop program and any number
// of quarvex-cli can share a settings folder without losing each other's
// projects, history entries or version steps.
class SettingsData {
public:
    // The files are those of Location; the passwords in them are opened and
    // sealed with Protection, which must outlive this object.
    SettingsData(const SettingsLocation& location, ValueProtection& protection);
    ~SettingsData();
    SettingsData(const SettingsData&) = delete;
    SettingsData& operator=(const SettingsData&) = delete;
    ProjectList& projects() { return m_projects; }
    const ProjectList& projects() const { return m_projects; }
    HistoryList& history() { return m_history; }
    const HistoryList& history() const { return m_history; }

    // The group chosen in the group filter, spelt as the projects spell it;
    // empty for "<All projects>".
    const QString& groupFilter() const { return m_groupFilter; }
    void setGroupFilter(const QString& value) { m_groupFilter = value; }
    // The output folder, the value of {OutDir}.
    const QString& outDir() const { return m_outDir; }
    void setOutDir(const QString& value) { m_outDir = value; }
    // Whether a settings file read so far had an output folder, even an
    // empty one: a first start has none.
    bool outDirStored() const { return m_outDirStored; }
    // "Every day", "Every" or "Now".
    const QString& exportPeriod() const { return m_exportPeriod; }
    void setExportPeriod(const QString& value) { m_exportPeriod = value; }
    // The texts of the hour and minute boxes and of the minutes field, as
    // typed (they are read as numbers only when a run starts).
    const QString& hTime() const { return m_hTime; }
    void setHTime(const QString& value) { m_hTime = value; }
    const QString& mTime() const { return m_mTime; }
    void setMTime(const QString& value) { m_mTime = value; }
    const QString& minutes() const { return m_minutes; }
    void setMinutes(const QString& value) { m_minutes = value; }

    // The settings file (the location's folder, made with the default files
    // copied into it on first use when CopyDefaults is true, then its config
    // file name) and the history file ("ziplist.txt" in the settings folder;
    // -config does not move it).
    QString getSettingsFileName(bool copyDefaults) const;
    QString getZipListFileName() const;
    // The lock file of a settings file: beside it, its name + ".lock".
    static QString lockFileName(const QString& settingsFile);

    // Empties both lists and puts the window values back to their defaults
    // ("", "", "Now", "00", "00", "10").
    void clear();

    // Reads the settings file and then the history file (also without a
    // settings file: a save writes it whole). Returns false when the
    // settings file does not exist (no projects, the default window values).
    // A file that exists but cannot be read (Platform::EPlatformError) or
    // cannot be read whole (ESettingsUnreadable): Strict raises, and what was
    // read before stays; Lenient holds the file with the error's text.
    bool loadSettings(ReadMode mode = ReadMode::Strict);

    // Merges this program's changes into both files as they stand on disk,
    // writes them, and takes in what other programs changed (this object
    // then holds the files' new content). A held file is neither read nor
    // written. Each file is replaced atomically and checked to its last
    // byte; a file that fails to write keeps its old content, and this
    // program's changes stay here for the next save. Raises the first error
    // (Platform::EPlatformError, ESettingsUnreadable for a file that another
    // tool has since made unreadable, which is then held) after trying both.
    void saveSettings();
    // The same for the history file alone.
    void saveHistory();
    // Takes in what other programs changed in the files since this program
    // last read or wrote them, keeping this program's unsaved changes.
    // Returns true when anything came in or a file became held. Raises
    // nothing: a file that cannot be read now is held.
    bool refresh();
    // Whether either file changed since this program last read or wrote it
    // (a stat of each, no lock): Refresh would have something to take in.
    bool filesChanged();
    // Under the lock: takes in what other programs changed, runs Change on
    // this data, and saves. What Change does is thus made against the
    // files' latest content (a version step counts from the latest version)
    // and no other program's change can come in between. Raises as
    // SaveSettings does; Change has been made here all the same.
    void update(const std::function<void()>& change);

    // Why the settings or the history file is held (the error of reading
    // it); empty when it is written normally.
    const QString& settingsProblem() const { return m_settingsFile.problem; }
    const QString& historyProblem() const { return m_historyFile.problem; }
    // The user's choice for a held file: the file as it is now is kept
    // beside as <name>.bak, and this program's content replaces it.
    void saveSettingsOver();
    void saveHistoryOver();

    // The settings file's content: the project records, then the window keys.
    // Reading keeps a window value only when its key is there; "ExportPeriod"
    // only when it is one of the three captions exactly; "GroupFilter" only
    // when a project's group has that name (letter case ignored), and then
    // in the group's own spelling. Keys with empty values are not written.
    void loadFromList(NameValueList& lst);
    void saveToList(NameValueList& lst) const;

private:
    SettingsLocation m_location;
    ValueProtection& m_protection;
    ProjectList m_projects;
    HistoryList m_history;
    QString m_groupFilter;
    QString m_outDir;
    bool m_outDirStored = false;
    QString m_exportPeriod;
    QString m_hTime;
    QString m_mTime;
    QString m_minutes;

    struct StoredFileState {
        QString path;
        QString problem;          // why the file is held; empty: it is not
        Platform::FileStamp seen; // the file as last read or written here
    };
    enum class Part { Settings, History };

    // Each runs with the lock held by its caller.
    // Always: write even when neither this program nor another changed it.
    void lockedSave(Part which, bool always, std::exception_ptr& firstError);
    bool lockedRefresh(Part which);
    void saveOver(Part which);
    void writePart(Part which, StoredFileState& file);
    // Reads the part's file into Into as the program always has; false when
    // the file does not exist. Raises Platform::EPlatformError when it cannot
    // be read, ESettingsUnreadable (after reading) when not whole.
    bool readPart(Part which, const QString& path, SettingsData& into) const;
    void mergePart(Part which, SettingsData& disk, std::vector<int>& diskPositions);
    // The part as it now stands here (Disk null), or as Disk holds it (with
    // the disk position of each project here, -1 for one only here), becomes
    // the base of the next merge.
    void takeAsBase(Part which, SettingsData* disk, const std::vector<int>* diskPositions);
    SettingsData& base();
    void ensurePaths();
    StoredFileState& fileOf(Part which) {
        return which == Part::Settings ? m_settingsFile : m_historyFile;
    }
    void copyPartFrom(Part which, const SettingsData& other);

    StoredFileState m_settingsFile;
    StoredFileState m_historyFile;
    // The files as this program last read or wrote them: what it changed
    // since is what it has and this has not.
    std::unique_ptr<SettingsData> m_base;
};
