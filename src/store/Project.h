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

    const QString& ProjectName() const { return FProjectName; }
    void SetProjectName(const QString& Value) { FProjectName = Value; }
    const QString& GroupName() const { return FGroupName; }
    void SetGroupName(const QString& Value) { FGroupName = Value; }
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& Value) { FVersion = Value; }
    bool VerAutoInc() const { return FVerAutoInc; }
    void SetVerAutoInc(bool Value) { FVerAutoInc = Value; }
    bool VerExtract() const { return FVerExtract; }
    void SetVerExtract(bool Value) { FVerExtract = Value; }
    TVerExtractMode VerExtractMode() const { return FVerExtractMode; }
    void SetVerExtractMode(TVerExtractMode Value) { FVerExtractMode = Value; }
    const QString& VerRegExp() const { return FVerRegExp; }
    void SetVerRegExp(const QString& Value) { FVerRegExp = Value; }
    const QString& VerFormat() const { return FVerFormat; }
    void SetVerFormat(const QString& Value) { FVerFormat = Value; }
    const QString& VerFileName() const { return FVerFileName; }
    void SetVerFileName(const QString& Value) { FVerFileName = Value; }
    const QString& SourceFolder() const { return FSourceFolder; }
    void SetSourceFolder(const QString& Value) { FSourceFolder = Value; }

    // The five parallel per-pattern lists: entry i of each belongs to source
    // pattern i. The lists stay the project's; their contents may be changed.
    StringList& SourceFiles() { return FSourceFiles; }
    const StringList& SourceFiles() const { return FSourceFiles; }
    StringList& SourceSubFolders() { return FSourceSubFolders; } // "Yes" / "No"
    const StringList& SourceSubFolders() const { return FSourceSubFolders; }
    StringList& SourceJunkPath() { return FSourceJunkPath; } // "Yes" / "No"
    const StringList& SourceJunkPath() const { return FSourceJunkPath; }
    StringList& SourceRenames() { return FSourceRenames; }
    const StringList& SourceRenames() const { return FSourceRenames; }
    StringList& SourceExcludes() { return FSourceExcludes; } // ";"-separated
    const StringList& SourceExcludes() const { return FSourceExcludes; }

    bool DeleteAddedFiles() const { return FDeleteAddedFiles; }
    void SetDeleteAddedFiles(bool Value) { FDeleteAddedFiles = Value; }
    const QString& ExcludeFiles() const { return FExcludeFiles; }
    void SetExcludeFiles(const QString& Value) { FExcludeFiles = Value; }
    const QString& OutputFolder() const { return FOutputFolder; }
    void SetOutputFolder(const QString& Value) { FOutputFolder = Value; }
    const QString& ZIPFileName() const { return FZIPFileName; }
    void SetZIPFileName(const QString& Value) { FZIPFileName = Value; }

    // The password in clear; empty when there is none, and also when the
    // stored one could not be opened (see PasswordUnreadable).
    const QString& ZIPPassword() const { return FZIPPassword; }
    // Setting a password (even an empty one) replaces an unreadable stored one.
    void SetZIPPassword(const QString& Value);

    // True when the settings held a protected password that this user's key
    // cannot open (another user's key, a damaged value, a key file that is
    // not private). The stored value is kept and written back unchanged at
    // the next save, so nothing is lost. A build MUST refuse such a project
    // (raise with PasswordError() as the message) instead of writing an
    // archive without encryption.
    bool PasswordUnreadable() const { return FPasswordUnreadable; }
    // Why the password could not be read; empty when PasswordUnreadable is false.
    const QString& PasswordError() const { return FPasswordError; }

    bool Overwrite() const { return FOverwrite; }
    void SetOverwrite(bool Value) { FOverwrite = Value; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value) { FChecked = Value; }
    // Set only through TZIPProjectList::SetProjectVisibility and loading.
    bool Visible() const { return FVisible; }

    // Which project of the settings file as this program last read or wrote
    // it this one continues (0: a project made since, never stored). Copies
    // carry it, so an edited copy that replaces its original is known as
    // the same project; a copy meant as a new project is given 0.
    quint64 StoreKey() const { return FStoreKey; }
    void SetStoreKey(quint64 Value) { FStoreKey = Value; }

private:
    friend class TZIPProjectList;
    friend struct ProjectMerge; // merges field by field, the stored password too

    QString FProjectName;
    QString FGroupName;
    QString FVersion;
    bool FVerAutoInc = false;
    bool FVerExtract = false;
    TVerExtractMode FVerExtractMode = vemRegExp;
    QString FVerRegExp;
    QString FVerFormat;
    QString FVerFileName;
    QString FSourceFolder;
    StringList FSourceFiles;
    StringList FSourceSubFolders;
    StringList FSourceJunkPath;
    StringList FSourceRenames;
    StringList FSourceExcludes;
    bool FDeleteAddedFiles = false;
    QString FExcludeFiles;
    QString FOutputFolder;
    QString FZIPFileName;
    QString FZIPPassword;
    bool FOverwrite = false;
    bool FChecked = false;
    bool FVisible = true;

    bool FPasswordUnreadable = false;
    QString FStoredPassword; // the stored value kept when it could not be opened
    QString FPasswordError;
    quint64 FStoreKey = 0;
};

class TZIPProjectList {
public:
    TZIPProjectList();
    ~TZIPProjectList();
    TZIPProjectList(const TZIPProjectList&) = delete;
    TZIPProjectList& operator=(const TZIPProjectList&) = delete;

    int Count() const { return int(FList.size()); }
    int VisibleCount() const { return int(FVisibleList.size()); }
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

    std::vector<std::unique_ptr<TZIPProject>> FList;
    std::vector<TZIPProject*> FVisibleList; // not owning
};

// Record-key helpers shared with the history: Prefix "[" i "]." and
// Key "[" k "]".
QString RecordPrefix(const QString& Prefix, int I);
QString ListKey(const QString& Key, int K);
// Decimal count under Key; 0 when missing, unreadable or negative.
int ReadCount(StringList& lst, const QString& Key);
