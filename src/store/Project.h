#pragma once
// One saved ZIP project, the ordered project list with its group-filtered
// view, and their record form in a name=value list.

#include "store/StringList.h"

#include <QString>

#include <memory>
#include <vector>

enum TVerExtractMode { vemRegExp = 0, vemExeFile = 1 };

class TZIPProject {
public:
    TZIPProject();
    // A copy of Project, or the defaults when Project is null.
    explicit TZIPProject(const TZIPProject* Project);
    TZIPProject(const TZIPProject&) = delete;
    TZIPProject& operator=(const TZIPProject&) = delete;

    void Clear();
    void Assign(const TZIPProject& Project);

    // Reads the record under prefix P (e.g. "ZIPProjects[1]."). Returns false,
    // having changed nothing, when its ProjectName is empty. Missing keys give
    // empty or false values, except Visible (true). The source lists are
    // appended to: meant for a fresh project.
    bool LoadFromList(StringList& lst, const QString& P);
    // Writes the record under prefix P through SetValue (empty values are not
    // written). The password is written protected (Platform::Protect); this
    // raises Platform::EPlatformError rather than ever writing it in clear.
    void SaveToList(StringList& lst, const QString& P) const;

    const QString& ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& Value) { m_projectName = Value; }
    const QString& GroupName() const { return m_groupName; }
    void SetGroupName(const QString& Value) { m_groupName = Value; }
    const QString& Version() const { return m_version; }
    void SetVersion(const QString& Value) { m_version = Value; }
    bool VerAutoInc() const { return m_verAutoInc; }
    void SetVerAutoInc(bool Value) { m_verAutoInc = Value; }
    bool VerExtract() const { return m_verExtract; }
    void SetVerExtract(bool Value) { m_verExtract = Value; }
    TVerExtractMode VerExtractMode() const { return m_verExtractMode; }
    void SetVerExtractMode(TVerExtractMode Value) { m_verExtractMode = Value; }
    const QString& VerRegExp() const { return m_verRegExp; }
    void SetVerRegExp(const QString& Value) { m_verRegExp = Value; }
    const QString& VerFormat() const { return m_verFormat; }
    void SetVerFormat(const QString& Value) { m_verFormat = Value; }
    const QString& VerFileName() const { return m_verFileName; }
    void SetVerFileName(const QString& Value) { m_verFileName = Value; }
    const QString& SourceFolder() const { return m_sourceFolder; }
    void SetSourceFolder(const QString& Value) { m_sourceFolder = Value; }

    // The five parallel per-pattern lists: entry i of each belongs to source
    // pattern i. The lists stay the project's; their contents may be changed.
    StringList& SourceFiles() { return m_sourceFiles; }
    const StringList& SourceFiles() const { return m_sourceFiles; }
    StringList& SourceSubFolders() { return m_sourceSubFolders; } // "Yes" / "No"
    const StringList& SourceSubFolders() const { return m_sourceSubFolders; }
    StringList& SourceJunkPath() { return m_sourceJunkPath; } // "Yes" / "No"
    const StringList& SourceJunkPath() const { return m_sourceJunkPath; }
    StringList& SourceRenames() { return m_sourceRenames; }
    const StringList& SourceRenames() const { return m_sourceRenames; }
    StringList& SourceExcludes() { return m_sourceExcludes; } // ";"-separated
    const StringList& SourceExcludes() const { return m_sourceExcludes; }

    bool DeleteAddedFiles() const { return m_deleteAddedFiles; }
    void SetDeleteAddedFiles(bool Value) { m_deleteAddedFiles = Value; }
    const QString& ExcludeFiles() const { return m_excludeFiles; }
    void SetExcludeFiles(const QString& Value) { m_excludeFiles = Value; }
    const QString& OutputFolder() const { return m_outputFolder; }
    void SetOutputFolder(const QString& Value) { m_outputFolder = Value; }
    const QString& ZIPFileName() const { return m_zipFileName; }
    void SetZIPFileName(const QString& Value) { m_zipFileName = Value; }

    // The password in clear; empty when there is none, and also when the
    // stored one could not be opened (see PasswordUnreadable).
    const QString& ZIPPassword() const { return m_zipPassword; }
    // Setting a password (even an empty one) replaces an unreadable stored one.
    void SetZIPPassword(const QString& Value);

    // True when the settings held a protected password that this user's key
    // cannot open (another user's key, a damaged value, a key file that is
    // not private). The stored value is kept and written back unchanged at
    // the next save, so nothing is lost. A build MUST refuse such a project
    // (raise with PasswordError() as the message) instead of writing an
    // archive without encryption.
    bool PasswordUnreadable() const { return m_passwordUnreadable; }
    // Why the password could not be read; empty when PasswordUnreadable is false.
    const QString& PasswordError() const { return m_passwordError; }

    bool Overwrite() const { return m_overwrite; }
    void SetOverwrite(bool Value) { m_overwrite = Value; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool Value) { m_checked = Value; }
    // Set only through TZIPProjectList::SetProjectVisibility and loading.
    bool Visible() const { return m_visible; }

    // Which project of the settings file as this program last read or wrote
    // it this one continues (0: a project made since, never stored). Copies
    // carry it, so an edited copy that replaces its original is known as
    // the same project; a copy meant as a new project is given 0.
    quint64 StoreKey() const { return m_storeKey; }
    void SetStoreKey(quint64 Value) { m_storeKey = Value; }

private:
    friend class TZIPProjectList;
    friend struct ProjectMerge; // merges field by field, the stored password too

    QString m_projectName;
    QString m_groupName;
    QString m_version;
    bool m_verAutoInc = false;
    bool m_verExtract = false;
    TVerExtractMode m_verExtractMode = vemRegExp;
    QString m_verRegExp;
    QString m_verFormat;
    QString m_verFileName;
    QString m_sourceFolder;
    StringList m_sourceFiles;
    StringList m_sourceSubFolders;
    StringList m_sourceJunkPath;
    StringList m_sourceRenames;
    StringList m_sourceExcludes;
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

class TZIPProjectList {
public:
    TZIPProjectList();
    ~TZIPProjectList();
    TZIPProjectList(const TZIPProjectList&) = delete;
    TZIPProjectList& operator=(const TZIPProjectList&) = delete;

    int Count() const { return int(m_list.size()); }
    int VisibleCount() const { return int(m_visibleList.size()); }
    int CheckedCount() const;
    int CheckedVisibleCount() const;
    TZIPProject* GetProject(int I) const;        // from 0; raises on a bad index
    TZIPProject* GetVisibleProject(int I) const; // from 0; raises on a bad index

    // The list takes ownership; returns the position in the whole list.
    int AddProject(std::unique_ptr<TZIPProject> Project);
    // First project whose name equals ProjectName exactly (case matters).
    TZIPProject* FindProject(const QString& ProjectName) const;
    // False, with nothing changed and NewProject left with the caller, when
    // Project is not in the list. Otherwise NewProject takes Project's place
    // (in both lists when both are visible) and Project is freed.
    bool ReplaceProject(TZIPProject* Project, std::unique_ptr<TZIPProject>&& NewProject);
    void RemoveProject(TZIPProject* Project);
    void RemoveCheckedVisible();
    void MoveProject(TZIPProject* Project, TZIPProject* ToProject);
    void CheckAll();
    void UnCheckAll();
    void SetProjectVisibility(TZIPProject* Project, bool Visible);
    void FillListOfGroups(StringList& lst) const;

    // List-of-records convention: Prefix "N" holds the count, record i (from
    // 1) lives under Prefix "[" i "].". Loading appends to the list.
    void LoadFromList(StringList& lst, const QString& Prefix);
    void SaveToList(StringList& lst, const QString& Prefix) const;
    bool LoadFromFile(const QString& FileName, const QString& Prefix);
    void SaveToFile(const QString& FileName, const QString& Prefix) const;
    void Clear();

    // Every project, handed to the caller; the list is left empty.
    std::vector<std::unique_ptr<TZIPProject>> ReleaseAll();
    // The list becomes Projects, in their order. The view keeps the order it
    // had for the projects it still shows (VisibleOrder, what it showed
    // before), and shows any other visible project after them in list order.
    void SetAll(std::vector<std::unique_ptr<TZIPProject>> Projects,
                const std::vector<const TZIPProject*>& VisibleOrder);

private:
    int IndexOf(const TZIPProject* Project) const;
    int VisibleIndexOf(const TZIPProject* Project) const;

    std::vector<std::unique_ptr<TZIPProject>> m_list;
    std::vector<TZIPProject*> m_visibleList; // not owning
};

// Record-key helpers shared with the history: Prefix "[" i "]." and
// Key "[" k "]".
QString RecordPrefix(const QString& Prefix, int I);
QString ListKey(const QString& Key, int K);
// Decimal count under Key; 0 when missing, unreadable or negative.
int ReadCount(StringList& lst, const QString& Key);
