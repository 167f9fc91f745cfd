#pragma once
// The data half of loading and saving the settings: the project list, the
// history of created archives and the main window's keys, kept as plain
// values, so that a front end without windows (quarvex-cli) reads and writes
// the same qx.ini and ziplist.txt as the desktop program and loses none of
// their keys. The desktop program moves these values into its controls after
// LoadSettings and back out of them before SaveSettings.

#include "store/OutZIPFileUnit.h"
#include "store/ZIPProjectUnit.h"

#include <QString>

class TStringList;

// Captions of the export-period buttons, the values of "ExportPeriod".
inline constexpr char kExportPeriodEveryDay[] = "Every day";
inline constexpr char kExportPeriodEvery[] = "Every";
inline constexpr char kExportPeriodNow[] = "Now";
// The first entry of the group filter box: no filter.
inline constexpr char kAllProjects[] = "<All projects>";

// Record prefixes in qx.ini and ziplist.txt.
inline constexpr char kProjectsPrefix[] = "ZIPProjects";
inline constexpr char kHistoryPrefix[] = "ZIPList";

class TSettingsData {
public:
    TSettingsData();
    TSettingsData(const TSettingsData&) = delete;
    TSettingsData& operator=(const TSettingsData&) = delete;

    TZIPProjectList& Projects() { return FProjects; }
    const TZIPProjectList& Projects() const { return FProjects; }
    TOutZIPFileList& History() { return FHistory; }
    const TOutZIPFileList& History() const { return FHistory; }

    // The group chosen in the group filter, spelt as the projects spell it;
    // empty for "<All projects>".
    const QString& GroupFilter() const { return FGroupFilter; }
    void SetGroupFilter(const QString& Value) { FGroupFilter = Value; }
    // The output folder, the value of {OutDir}.
    const QString& OutDir() const { return FOutDir; }
    void SetOutDir(const QString& Value) { FOutDir = Value; }
    // "Every day", "Every" or "Now".
    const QString& ExportPeriod() const { return FExportPeriod; }
    void SetExportPeriod(const QString& Value) { FExportPeriod = Value; }
    // The texts of the hour and minute boxes and of the minutes field, as
    // typed (they are read as numbers only when a run starts).
    const QString& HTime() const { return FHTime; }
    void SetHTime(const QString& Value) { FHTime = Value; }
    const QString& MTime() const { return FMTime; }
    void SetMTime(const QString& Value) { FMTime = Value; }
    const QString& Minutes() const { return FMinutes; }
    void SetMinutes(const QString& Value) { FMinutes = Value; }

    // The settings file (GetSettingsFolder with the default files copied on
    // first use when CopyDefaults is true, then GetConfigFileName) and the
    // history file ("ziplist.txt" in the settings folder; -config does not
    // move it).
    static QString GetSettingsFileName(bool CopyDefaults);
    static QString GetZIPListFileName();

    // Empties both lists and puts the window values back to their defaults
    // ("", "", "Now", "00", "00", "10").
    void Clear();

    // Reads the settings file and then the history file. Returns false when
    // the settings file does not exist: no projects and the default window
    // values, but the history is still read (a save writes it whole, so an
    // unread history would be lost). Raises Platform::EPlatformError when a
    // file exists but cannot be read; what was loaded before the error stays.
    bool LoadSettings();
    // Writes the settings file whole, then the history file. Raises
    // Platform::EPlatformError when a write fails; a failed settings write
    // skips the history write. Each file is replaced atomically.
    void SaveSettings() const;

    // The settings file's content: the project records, then the window keys.
    // Reading keeps a window value only when its key is there; "ExportPeriod"
    // only when it is one of the three captions exactly; "GroupFilter" only
    // when a project's group has that name (letter case ignored), and then
    // in the group's own spelling. Keys with empty values are not written.
    void LoadFromList(TStringList& lst);
    void SaveToList(TStringList& lst) const;

private:
    TZIPProjectList FProjects;
    TOutZIPFileList FHistory;
    QString FGroupFilter;
    QString FOutDir;
    QString FExportPeriod;
    QString FHTime;
    QString FMTime;
    QString FMinutes;
};
