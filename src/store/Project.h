#pragma once
// One saved ZIP project, the ordered project list with its group-filtered
// view, and their record form in a name=value list.

#include "store/FilteredList.h"
#include "store/NameValueList.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ValueProtection;

enum class VerExtractMode { RegExp = 0, ExeFile = 1 };

// One source pattern of a project: which files it adds and how. Every
// member has an initializer, so a designated initializer may name only some.
struct SourcePattern {
    QString files{}; // a mask, relative to the source folder or absolute
    bool subFolders = false;
    bool junkPath = false;
    QString rename{};   // a tag template for the name in the archive; empty: as found
    QString excludes{}; // masks separated by ";"

    bool operator==(const SourcePattern&) const = default;
};

class Project {
public:
    // Reads the record under prefix P (e.g. "ZIPProjects[1]."); nothing when
    // its ProjectName is empty. Missing keys give empty or false values,
    // except Visible (true). A pattern without files is skipped whole. A
    // protected password is opened with Protection.
    static std::optional<Project> loadFromList(NameValueList& lst, const QString& p,
                                               ValueProtection& protection);
    // Writes the record under prefix P through SetValue (empty values are not
    // written). The password is written protected by Protection; this raises
    // Platform::EPlatformError rather than ever writing it in clear.
    void saveToList(NameValueList& lst, const QString& p, ValueProtection& protection) const;

    const QString& projectName() const { return m_projectName; }
    void setProjectName(const QString& value) { m_projectName = value; }
    const QString& groupName() const { return m_groupName; }
    void setGroupName(const QString& value) { m_groupName = value; }
    const QString& version() const { return m_version; }
    void setVersion(const QString& value) { m_version = value; }
    bool verAutoInc() const { return m_verAutoInc; }
    void setVerAutoInc(bool value) { m_verAutoInc = value; }
    bool verExtract() const { return m_verExtract; }
    void setVerExtract(bool value) { m_verExtract = value; }
    VerExtractMode verExtractMode() const { return m_verExtractMode; }
    void setVerExtractMode(VerExtractMode value) { m_verExtractMode = value; }
    const QString& verRegExp() const { return m_verRegExp; }
    void setVerRegExp(const QString& value) { m_verRegExp = value; }
    const QString& verFormat() const { return m_verFormat; }
    void setVerFormat(const QString& value) { m_verFormat = value; }
    const QString& verFileName() const { return m_verFileName; }
    void setVerFileName(const QString& value) { m_verFileName = value; }
    const QString& sourceFolder() const { return m_sourceFolder; }
    void setSourceFolder(const QString& value) { m_sourceFolder = value; }

    // The source patterns, scanned in this order.
    std::vector<SourcePattern>& patterns() { return m_patterns; }
    const std::vector<SourcePattern>& patterns() const { return m_patterns; }

    bool deleteAddedFiles() const { return m_deleteAddedFiles; }
    void setDeleteAddedFiles(bool value) { m_deleteAddedFiles = value; }
    const QString& excludeFiles() const { return m_excludeFiles; }
    void setExcludeFiles(const QString& value) { m_excludeFiles = value; }
    const QString& outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& value) { m_outputFolder = value; }
    const QString& zipFileName() const { return m_zipFileName; }
    void setZipFileName(const QString& value) { m_zipFileName = value; }

    // The password in clear; empty when there is none, and also when the
    // stored one could not be opened (see PasswordUnreadable).
    const QString& zipPassword() const { return m_zipPassword; }
    // Setting a password (even an empty one) replaces an unreadable stored one.
    void setZipPassword(const QString& value);

    // True when the settings held a protected password that this user's key
    // cannot open (another user's key, a damaged value, a key file that is
    // not private). The stored value is kept and written back unchanged at
    // the next save, so nothing is lost. A build MUST refuse such a project
    // (raise with passwordError() as the message) instead of writing an
    // archive without encryption.
    bool passwordUnreadable() const { return m_passwordUnreadable; }
    // Why the password could not be read; empty when PasswordUnreadable is false.
    const QString& passwordError() const { return m_passwordError; }

    bool overwrite() const { return m_overwrite; }
    void setOverwrite(bool value) { m_overwrite = value; }
    bool checked() const { return m_checked; }
    void setChecked(bool value) { m_checked = value; }
    // Set only through ProjectList::setProjectVisibility and loading.
    bool visible() const { return m_visible; }

    // Which project of the settings file as this program last read or wrote
    // it this one continues (0: a project made since, never stored). Copies
    // carry it, so an edited copy that replaces its original is known as
    // the same project; a copy meant as a new project is given 0.
    quint64 storeKey() const { return m_storeKey; }
    void setStoreKey(quint64 value) { m_storeKey = value; }

    // Equal when a save writes the same record for both. The store key says
    // which stored project this one continues, not what it holds, and the
    // password's error text follows from the stored password: neither counts.
    bool operator==(const Project& other) const;

private:
    friend class ProjectList;
    friend struct ProjectMerge; // merges field by field, the stored password too

    QString m_projectName;
    QString m_groupName;
    QString m_version;
    bool m_verAutoInc = false;
    bool m_verExtract = false;
    VerExtractMode m_verExtractMode = VerExtractMode::RegExp;
    QString m_verRegExp;
    QString m_verFormat;
    QString m_verFileName;
    QString m_sourceFolder;
    std::vector<SourcePattern> m_patterns;
    bool m_deleteAddedFiles = false;
    QString m_excludeFiles;
    QString m_outputFolder;
    QString m_zipFileName;
    QString m_zipPassword;
    bool m_overwrite = false;
    bool m_checked = false;
    bool m_visible = true;

    bool m_passwordUnreadable = false;
    QString m_storedPassword; // the stored value kept when it could not be opened
    QString m_passwordError;
    quint64 m_storeKey = 0;
};

// The projects in their order, and the view of those the group filter shows.
class ProjectList {
public:
    ProjectList() = default;
    ProjectList(const ProjectList&) = delete;
    ProjectList& operator=(const ProjectList&) = delete;

    int count() const { return m_items.count(); }
    int visibleCount() const { return m_items.visibleCount(); }
    int checkedCount() const;
    int checkedVisibleCount() const;
    Project* getProject(int i) const;        // from 0; raises on a bad index
    Project* getVisibleProject(int i) const; // from 0; raises on a bad index

    // The list takes ownership; returns the position in the whole list.
    int addProject(std::unique_ptr<Project> project);
    // First project whose name equals ProjectName exactly (case matters).
    Project* findProject(const QString& projectName) const;
    // NewProject takes Project's place (in both lists when both are visible)
    // and Project is freed; returns the project now in its place. Null, with
    // nothing changed, when Project is not in the list.
    Project* replaceProject(const Project* project, Project newProject);
    void removeProject(const Project* project);
    void removeCheckedVisible();
    void moveProject(const Project* project, const Project* toProject);
    void checkAll();
    void unCheckAll();
    void setProjectVisibility(Project* project, bool visible);
    void fillListOfGroups(NameValueList& lst) const;

    // List-of-records convention: Prefix "N" holds the count, record i (from
    // 1) lives under Prefix "[" i "].". Loading appends to the list. The
    // passwords are opened and sealed with Protection.
    void loadFromList(NameValueList& lst, const QString& prefix, ValueProtection& protection);
    void saveToList(NameValueList& lst, const QString& prefix, ValueProtection& protection) const;
    bool loadFromFile(const QString& fileName, const QString& prefix, ValueProtection& protection);
    void saveToFile(const QString& fileName, const QString& prefix,
                    ValueProtection& protection) const;
    void clear();

    // Every project, handed to the caller; the list is left empty.
    std::vector<std::unique_ptr<Project>> releaseAll();
    // The list becomes Projects, in their order. The view keeps the order it
    // had for the projects it still shows (VisibleOrder, what it showed
    // before), and shows any other visible project after them in list order.
    void setAll(std::vector<std::unique_ptr<Project>> projects,
                const std::vector<const Project*>& visibleOrder);

private:
    FilteredList<Project> m_items;
};

// Record-key helpers shared with the history: Prefix "[" i "]." and
// Key "[" k "]".
QString recordPrefix(const QString& prefix, int i);
QString listKey(const QString& key, int k);
// Decimal count under Key; 0 when missing, unreadable or negative.
int readCount(NameValueList& lst, const QString& key);
