#include "store/SettingsData.h"

#include "platform/Platform.h"
#include "store/VHashedStringList.h"
#include "store/uAppFolder.h"

namespace {

const QString kGroupFilterKey = QStringLiteral("GroupFilter");
const QString kOutDirKey = QStringLiteral("OutDir");
const QString kExportPeriodKey = QStringLiteral("ExportPeriod");
const QString kHTimeKey = QStringLiteral("HTime");
const QString kMTimeKey = QStringLiteral("MTime");
const QString kMinutesKey = QStringLiteral("Minutes");

// The stored text, only when the key is there (an absent key leaves the
// field as it was, as a restored edit field does).
void readText(TStringList& lst, const QString& Key, QString& Field) {
    if (lst.IndexOfName(Key) >= 0)
        Field = lst.GetValue(Key);
}

} // namespace

TSettingsData::TSettingsData() {
    Clear();
}

QString TSettingsData::GetSettingsFileName(bool CopyDefaults) {
    const QString folder =
        GetSettingsFolder(QString::fromLatin1(kProductFolder),
                          CopyDefaults ? QString::fromLatin1(kDefaultFiles) : QString());
    return GetConfigFileName(QString::fromLatin1(kSettingsFileName), folder);
}

QString TSettingsData::GetZIPListFileName() {
    return GetSettingsFolder(QString::fromLatin1(kProductFolder), QString()) + u'/' +
           QString::fromLatin1(kHistoryFileName);
}

void TSettingsData::Clear() {
    FProjects.Clear();
    FHistory.Clear();
    FGroupFilter.clear();
    FOutDir.clear();
    FExportPeriod = QString::fromLatin1(kExportPeriodNow);
    FHTime = QStringLiteral("00");
    FMTime = QStringLiteral("00");
    FMinutes = QStringLiteral("10");
}

void TSettingsData::LoadFromList(TStringList& lst) {
    FProjects.LoadFromList(lst, QString::fromLatin1(kProjectsPrefix));

    // The filter box lists the groups of the projects and selects the one
    // named, letter case ignored, or "<All projects>".
    const QString group = lst.GetValue(kGroupFilterKey);
    FGroupFilter.clear();
    if (!group.isEmpty()) {
        TStringList groups;
        FProjects.FillListOfGroups(groups);
        const int i = groups.IndexOf(group);
        if (i >= 0)
            FGroupFilter = groups[i];
    }

    readText(lst, kOutDirKey, FOutDir);
    const QString period = lst.GetValue(kExportPeriodKey);
    for (const char* caption : {kExportPeriodEveryDay, kExportPeriodEvery, kExportPeriodNow}) {
        if (period == QLatin1String(caption))
            FExportPeriod = period;
    }
    readText(lst, kHTimeKey, FHTime);
    readText(lst, kMTimeKey, FMTime);
    readText(lst, kMinutesKey, FMinutes);
}

void TSettingsData::SaveToList(TStringList& lst) const {
    FProjects.SaveToList(lst, QString::fromLatin1(kProjectsPrefix));
    lst.SetValue(kGroupFilterKey, FGroupFilter);
    lst.SetValue(kOutDirKey, FOutDir);
    lst.SetValue(kExportPeriodKey, FExportPeriod);
    lst.SetValue(kHTimeKey, FHTime);
    lst.SetValue(kMTimeKey, FMTime);
    lst.SetValue(kMinutesKey, FMinutes);
}

bool TSettingsData::LoadSettings() {
    const QString settingsPath = GetSettingsFileName(true);
    const QString historyPath = GetZIPListFileName();
    Clear();
    const bool found = Platform::FileExists(settingsPath);
    if (found) {
        TVHashedStringList lst(256);
        lst.LoadFromFile(settingsPath);
        LoadFromList(lst);
    }
    // The history is read also without a settings file: every save writes
    // it whole, so leaving it unread would wipe it at the next save.
    FHistory.LoadFromFile(historyPath, QString::fromLatin1(kHistoryPrefix));
    return found;
}

void TSettingsData::SaveSettings() const {
    const QString settingsPath = GetSettingsFileName(false);
    const QString historyPath = GetZIPListFileName();
    TVHashedStringList lst(256);
    SaveToList(lst);
    lst.SaveToFile(settingsPath);
    FHistory.SaveToFile(historyPath, QString::fromLatin1(kHistoryPrefix));
}
