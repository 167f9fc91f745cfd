#pragma once
// One saved ZIP project, the ordered project list with its group-filtered
// view, and their record form in a name=value list.

#include "store/NameValueList.h"

#include <QString>

#include <memory>
#include <vector>

enum class VerExtractMode { RegExp = 0, ExeFile = 1 };

class Project {
public:
    Project();
    // A copy of Project, or the defaults when Project is null.
    explicit Project(const Project* project);
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    void clear();
    void assign(const Project& project);

    // Reads the record under prefix P (e.g. "ZIPProjects[1]."). Returns false,
    // having changed nothing, when its ProjectName is empty. Missing keys give
    // empty or false values, except Visible (true). The source lists are
    // appended to: meant for a fresh project.
    bool loadFromList(NameValueList& lst, const QString& p);
    // Writes the record under prefix P through SetValue (empty values are not
    // written). The password is written protected (Platform::protect); this
    // raises Platform::EPlatformError rather than ever writing it in clear.
    void saveToList(NameValueList& lst, const QString& p) const;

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

    // The five parallel per-pattern lists: entry i of each belongs to source
    // pattern i. The lists stay the project's; their contents may be changed.
    NameValueList& sourceFiles() { return m_sourceFiles; }
    const NameValueList& sourceFiles() const { return m_sourceFiles; }
    NameValueList& sourceSubFolders() { return m_sourceSubFolders; } // "Yes" / "No"
    const NameValueList& sourceSubFolders() const { return m_sourceSubFolders; }
    NameValueList& sourceJunkPath() { return m_sourceJunkPath; } // "Yes" / "No"
    const NameValueList& sourceJunkPath() const { return m_sourceJunkPath; }
    NameValueList& sourceRenames() { return m_sourceRenames; }
    const NameValueList& sourceRenames() const { return m_sourceRenames; }
    NameValueList& sourceExcludes() { return m_sourceExcludes; } // ";"-separated
    const NameValueList& sourceExcludes() const { return m_sourceExcludes; }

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
    NameValueList m_sourceFiles;
    NameValueList m_sourceSubFolders;
    NameValueList m_sourceJunkPath;
    NameValueList m_sourceRenames;
    NameValueList m_sourceExcludes;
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

class ProjectList {
public:
    ProjectList();
    ~ProjectList();
    ProjectList(const ProjectList&) = delete;
    ProjectList& operator=(const ProjectList&) = delete;

    int count() const { return int(m_list.size()); }
    int visibleCount() const { return int(m_visibleList.size()); }
    int checkedCount() const;
    int checkedVisibleCount() const;
    Project* getProject(int i) const;        // from 0; raises on a bad index
    Project* getVisibleProject(int i) const; // from 0; raises on a bad index

    // The list takes ownership; returns the position in the whole list.
    int addProject(std::unique_ptr<Project> project);
    // First project whose name equals ProjectName exactly (case matters).
    Project* findProject(const QString& projectName) const;
    // False, with nothing changed and NewProject left with the caller, when
    // Project is not in the list. Otherwise NewProject takes Project's place
    // (in both lists when both are visible) and Project is freed.
    bool replaceProject(Project* project, std::unique_ptr<Project>&& newProject);
    void removeProject(Project* project);
    void removeCheckedVisible();
    void moveProject(Project* project, Project* toProject);
    void checkAll();
    void unCheckAll();
    void setProjectVisibility(Project* project, bool visible);
    void fillListOfGroups(NameValueList& lst) const;

    // List-of-records convention: Prefix "N" holds the count, record i (from
    // 1) lives under Prefix "[" i "].". Loading appends to the list.
    void loadFromList(NameValueList& lst, const QString& prefix);
    void saveToList(NameValueList& lst, const QString& prefix) const;
    bool loadFromFile(const QString& fileName, const QString& prefix);
    void saveToFile(const QString& fileName, const QString& prefix) const;
    void clear();

    // Every project, handed to the caller; the list is left empty.
    std::vector<std::unique_ptr<Project>> releaseAll();
    // The list becomes Projects, in their order. The view keeps the order it
    // had for the projects it still shows (VisibleOrder, what it showed
    // before), and shows any other visible project after them in list order.
    void setAll(std::vector<std::unique_ptr<Project>> projects,
                const std::vector<const Project*>& visibleOrder);

private:
    int indexOf(const Project* project) const;
    int visibleIndexOf(const Project* project) const;

    std::vector<std::unique_ptr<Project>> m_list;
    std::vector<Project*> m_visibleList; // not owning
};

// Record-key helpers shared with the history: Prefix "[" i "]." and
// Key "[" k "]".
QString recordPrefix(const QString& prefix, int i);
QString listKey(const QString& key, int k);
// Decimal count under Key; 0 when missing, unreadable or negative.
int readCount(NameValueList& lst, const QString& key);
