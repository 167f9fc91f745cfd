#include "store/Project.h"

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/ValueProtection.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// "Yes" when the value, lower-cased, is exactly "yes"; "No" otherwise.
QString yesNo(const QString& value) {
    return value.toLower() == QLatin1String("yes") ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

QString recordPrefix(const QString& prefix, int i) {
    return prefix + u'[' + QString::number(i) + QStringLiteral("].");
}

QString listKey(const QString& key, int k) {
    return key + u'[' + QString::number(k) + u']';
}

int readCount(NameValueList& lst, const QString& key) {
    bool ok = false;
    const int n = lst.getValue(key).toInt(&ok);
    if (!ok || n < 0)
        return 0;
    // Every record or entry takes at least one line, so a count beyond the
    // list's size can only come from a damaged file; bounding it keeps a
    // hostile count from spinning for billions of empty look-ups.
    return std::min(n, lst.count());
}

// ---- Project --------------------------------------------------------------

Project::Project() = default;

Project::Project(const Project* project) {
    if (project)
        assign(*project);
}

void Project::clear() {
    m_projectName.clear();
    m_groupName.clear();
    m_version.clear();
    m_verAutoInc = false;
    m_verExtract = false;
    m_verExtractMode = VerExtractMode::RegExp;
    m_verRegExp.clear();
    m_verFormat.clear();
    m_verFileName.clear();
    m_sourceFolder.clear();
    m_sourceFiles.clear();
    m_sourceSubFolders.clear();
    m_sourceJunkPath.clear();
    m_sourceRenames.clear();
    m_sourceExcludes.clear();
    m_deleteAddedFiles = false;
    m_excludeFiles.clear();
    m_outputFolder.clear();
    m_zipFileName.clear();
    m_zipPassword.clear();
    m_overwrite = false;
    m_checked = false;
    m_visible = true;
    m_passwordUnreadable = false;
    m_storedPassword.clear();
    m_passwordError.clear();
}

void Project::assign(const Project& project) {
    if (&project == this)
        return;
    m_projectName = project.m_projectName;
    m_groupName = project.m_groupName;
    m_version = project.m_version;
    m_verAutoInc = project.m_verAutoInc;
    m_verExtract = project.m_verExtract;
    m_verExtractMode = project.m_verExtractMode;
    m_verRegExp = project.m_verRegExp;
    m_verFormat = project.m_verFormat;
    m_verFileName = project.m_verFileName;
    m_sourceFolder = project.m_sourceFolder;
    m_sourceFiles = project.m_sourceFiles;
    m_sourceSubFolders = project.m_sourceSubFolders;
    m_sourceJunkPath = project.m_sourceJunkPath;
    m_sourceRenames = project.m_sourceRenames;
    m_sourceExcludes = project.m_sourceExcludes;
    m_deleteAddedFiles = project.m_deleteAddedFiles;
    m_excludeFiles = project.m_excludeFiles;
    m_outputFolder = project.m_outputFolder;
    m_zipFileName = project.m_zipFileName;
    m_zipPassword = project.m_zipPassword;
    m_overwrite = project.m_overwrite;
    m_checked = project.m_checked;
    m_visible = project.m_visible;
    m_passwordUnreadable = project.m_passwordUnreadable;
    m_storedPassword = project.m_storedPassword;
    m_passwordError = project.m_passwordError;
    m_storeKey = project.m_storeKey;
}

void Project::setZipPassword(const QString& value) {
    m_zipPassword = value;
    m_passwordUnreadable = false;
    m_storedPassword.clear();
    m_passwordError.clear();
}

bool Project::loadFromList(NameValueList& lst, const QString& p) {
    const QString name = lst.getValue(p + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return false;
    const auto text = [&](const QString& key) { return lst.getValue(p + key); };
    const auto flag = [&](const QString& key) { return text(key) == QLatin1String("1"); };

    m_projectName = name;
    m_groupName = text(QStringLiteral("GroupName"));
    m_version = text(QStringLiteral("Version"));
    m_verAutoInc = flag(QStringLiteral("VerAutoInc"));
    m_verExtract = flag(QStringLiteral("VerExtract"));
    bool ok = false;
    const int mode = text(QStringLiteral("VerExtractMode")).toInt(&ok);
    m_verExtractMode = ok && mode == 1 ? VerExtractMode::ExeFile : VerExtractMode::RegExp;
    m_verRegExp = text(QStringLiteral("VerRegExp"));
    m_verFormat = text(QStringLiteral("VerFormat"));
    m_verFileName = text(QStringLiteral("VerFileName"));
    m_sourceFolder = text(QStringLiteral("SourceFolder"));

    const int patterns = readCount(lst, p + QStringLiteral("SourceFilesN"));
    for (int k = 1; k <= patterns; ++k) {
        const QString file = text(listKey(QStringLiteral("SourceFiles"), k));
        if (file.isEmpty())
            continue; // skipped whole, so the five lists stay parallel
        m_sourceFiles.add(file);
        m_sourceSubFolders.add(yesNo(text(listKey(QStringLiteral("SourceSubFolders"), k))));
        m_sourceJunkPath.add(yesNo(text(listKey(QStringLiteral("SourceJunkPath"), k))));
        m_sourceRenames.add(text(listKey(QStringLiteral("SourceRenames"), k)));
        m_sourceExcludes.add(text(listKey(QStringLiteral("SourceExcludes"), k)));
    }

    m_deleteAddedFiles = flag(QStringLiteral("DeleteAddedFiles"));
    m_excludeFiles = text(QStringLiteral("ExcludeFiles"));
    m_outputFolder = text(QStringLiteral("OutputFolder"));
    m_zipFileName = text(QStringLiteral("ZIPFileName"));

    m_zipPassword.clear();
    m_passwordUnreadable = false;
    m_storedPassword.clear();
    m_passwordError.clear();
    const QString stored = text(QStringLiteral("ZIPPassword"));
    if (ValueProtection::isProtected(stored.toUtf8())) {
        QByteArray plain;
        QString why;
        try {
            if (ValueProtection::unprotect(stored.toUtf8(), plain))
                m_zipPassword = QString::fromUtf8(plain);
            else
                why = QStringLiteral("it was stored under another user's key or is damaged");
        } catch (const Platform::EPlatformError& e) {
            why = QString::fromStdString(e.what());
        }
        if (!why.isEmpty()) {
            m_passwordUnreadable = true;
            m_storedPassword = stored;
            m_passwordError = QStringLiteral("The password of project \"%1\" cannot be read: %2")
                                  .arg(m_projectName, why);
        }
    } else {
        // An older file with the password in clear: used as it is, and
        // written back protected at the next save.
        m_zipPassword = stored;
    }

    m_overwrite = flag(QStringLiteral("Overwrite"));
    m_checked = flag(QStringLiteral("Checked"));
    m_visible = text(QStringLiteral("Visible")) != QLatin1String("0");
    return true;
}

void Project::saveToList(NameValueList& lst, const QString& p) const {
    const auto put = [&](const QString& key, const QString& value) {
        lst.setValue(p + key, value);
    };

    put(QStringLiteral("ProjectName"), m_projectName);
    put(QStringLiteral("GroupName"), m_groupName);
    put(QStringLiteral("Version"), m_version);
    put(QStringLiteral("VerAutoInc"), boolText(m_verAutoInc));
    put(QStringLiteral("VerExtract"), boolText(m_verExtract));
    put(QStringLiteral("VerExtractMode"), QString::number(int(m_verExtractMode)));
    put(QStringLiteral("VerRegExp"), m_verRegExp);
    put(QStringLiteral("VerFormat"), m_verFormat);
    put(QStringLiteral("VerFileName"), m_verFileName);
    put(QStringLiteral("SourceFolder"), m_sourceFolder);
    const int patterns = m_sourceFiles.count();
    put(QStringLiteral("SourceFilesN"), QString::number(patterns));
    const auto entry = [](const NameValueList& list, int i) {
        return i < list.count() ? list[i] : QString();
    };
    for (int i = 0; i < patterns; ++i) {
        const int k = i + 1;
        put(listKey(QStringLiteral("SourceFiles"), k), m_sourceFiles[i]);
        put(listKey(QStringLiteral("SourceSubFolders"), k), entry(m_sourceSubFolders, i));
        put(listKey(QStringLiteral("SourceJunkPath"), k), entry(m_sourceJunkPath, i));
        put(listKey(QStringLiteral("SourceRenames"), k), entry(m_sourceRenames, i));
        put(listKey(QStringLiteral("SourceExcludes"), k), entry(m_sourceExcludes, i));
    }
    put(QStringLiteral("DeleteAddedFiles"), boolText(m_deleteAddedFiles));
    put(QStringLiteral("ExcludeFiles"), m_excludeFiles);
    put(QStringLiteral("OutputFolder"), m_outputFolder);
    put(QStringLiteral("ZIPFileName"), m_zipFileName);
    if (m_passwordUnreadable)
        put(QStringLiteral("ZIPPassword"), m_storedPassword);
    else if (!m_zipPassword.isEmpty())
        put(QStringLiteral("ZIPPassword"),
            QString::fromLatin1(ValueProtection::protect(m_zipPassword.toUtf8())));
    else
        put(QStringLiteral("ZIPPassword"), QString());
    put(QStringLiteral("Overwrite"), boolText(m_overwrite));
    put(QStringLiteral("Checked"), boolText(m_checked));
    put(QStringLiteral("Visible"), boolText(m_visible));
}

// ---- ProjectList ---------------------------------------------------------

ProjectList::ProjectList() = default;

ProjectList::~ProjectList() {
    clear();
}

int ProjectList::checkedCount() const {
    return int(
        std::count_if(m_list.begin(), m_list.end(), [](const auto& p) { return p->checked(); }));
}

int ProjectList::checkedVisibleCount() const {
    return int(std::count_if(m_visibleList.begin(), m_visibleList.end(),
                             [](const Project* p) { return p->checked(); }));
}

Project* ProjectList::getProject(int i) const {
    if (i < 0 || i >= count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return m_list[size_t(i)].get();
}

Project* ProjectList::getVisibleProject(int i) const {
    if (i < 0 || i >= visibleCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return m_visibleList[size_t(i)];
}

int ProjectList::indexOf(const Project* project) const {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].get() == project)
            return int(i);
    return -1;
}

int ProjectList::visibleIndexOf(const Project* project) const {
    const auto it = std::find(m_visibleList.begin(), m_visibleList.end(), project);
    return it == m_visibleList.end() ? -1 : int(it - m_visibleList.begin());
}

int ProjectList::addProject(std::unique_ptr<Project> project) {
    Project* p = project.get();
    m_list.push_back(std::move(project));
    if (p->visible())
        m_visibleList.push_back(p);
    return count() - 1;
}

Project* ProjectList::findProject(const QString& projectName) const {
    for (const auto& p : m_list)
        if (p->projectName() == projectName)
            return p.get();
    return nullptr;
}

bool ProjectList::replaceProject(Project* project, std::unique_ptr<Project>&& newProject) {
    const int i = indexOf(project);
    if (i < 0 || !newProject)
        return false;
    Project* fresh = newProject.get();
    const int v = visibleIndexOf(project);
    if (v >= 0) {
        m_visibleList.erase(m_visibleList.begin() + v);
        if (fresh->visible())
            m_visibleList.insert(m_visibleList.begin() + v, fresh);
    } else if (fresh->visible()) {
        m_visibleList.push_back(fresh);
    }
    m_list[size_t(i)] = std::move(newProject); // frees Project
    return true;
}

void ProjectList::removeProject(Project* project) {
    const int v = visibleIndexOf(project);
    if (v >= 0)
        m_visibleList.erase(m_visibleList.begin() + v);
    const int i = indexOf(project);
    if (i >= 0)
        m_list.erase(m_list.begin() + i);
}

void ProjectList::removeCheckedVisible() {
    for (int i = count() - 1; i >= 0; --i) {
        Project* p = m_list[size_t(i)].get();
        if (p->visible() && p->checked())
            removeProject(p);
    }
}

namespace {
template <typename Vec> void moveWithin(Vec& v, int from, int to) {
    auto item = std::move(v[size_t(from)]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(item));
}
} // namespace

void ProjectList::moveProject(Project* project, Project* toProject) {
    const int from = indexOf(project);
    const int to = indexOf(toProject);
    if (from < 0 || to < 0 || from == to)
        return;
    moveWithin(m_list, from, to);
    const int vFrom = visibleIndexOf(project);
    const int vTo = visibleIndexOf(toProject);
    if (project->visible() && vFrom >= 0 && vTo >= 0)
        moveWithin(m_visibleList, vFrom, vTo);
}

void ProjectList::checkAll() {
    for (Project* p : m_visibleList)
        p->setChecked(true);
}

void ProjectList::unCheckAll() {
    for (const auto& p : m_list)
        p->setChecked(false);
}

void ProjectList::setProjectVisibility(Project* project, bool visible) {
    if (!project || project->m_visible == visible)
        return;
    project->m_visible = visible;
    if (visible) {
        m_visibleList.push_back(project);
    } else {
        const int v = visibleIndexOf(project);
        if (v >= 0)
            m_visibleList.erase(m_visibleList.begin() + v);
        project->setChecked(false);
    }
}

void ProjectList::fillListOfGroups(NameValueList& lst) const {
    for (const auto& p : m_list) {
        if (p->groupName().isEmpty())
            continue;
        if (lst.indexOf(p->groupName()) < 0)
            lst.add(p->groupName());
    }
}

void ProjectList::loadFromList(NameValueList& lst, const QString& prefix) {
    const int n = readCount(lst, prefix + u'N');
    for (int i = 1; i <= n; ++i) {
        auto project = std::make_unique<Project>();
        if (project->loadFromList(lst, recordPrefix(prefix, i)))
            addProject(std::move(project));
    }
}

void ProjectList::saveToList(NameValueList& lst, const QString& prefix) const {
    lst.setValue(prefix + u'N', QString::number(count()));
    for (int i = 0; i < count(); ++i)
        m_list[size_t(i)]->saveToList(lst, recordPrefix(prefix, i + 1));
}

bool ProjectList::loadFromFile(const QString& fileName, const QString& prefix) {
    if (!Platform::fileExists(fileName))
        return false;
    NameValueList lst;
    lst.loadFromFile(fileName);
    loadFromList(lst, prefix);
    return true;
}

void ProjectList::saveToFile(const QString& fileName, const QString& prefix) const {
    NameValueList lst;
    saveToList(lst, prefix);
    lst.saveToFile(fileName);
}

std::vector<std::unique_ptr<Project>> ProjectList::releaseAll() {
    m_visibleList.clear();
    return std::exchange(m_list, {});
}

void ProjectList::setAll(std::vector<std::unique_ptr<Project>> projects,
                         const std::vector<const Project*>& visibleOrder) {
    m_visibleList.clear();
    m_list = std::move(projects);
    std::unordered_set<const Project*> shown;
    for (const auto& p : m_list) {
        if (!p->m_visible)
            p->m_checked = false; // a hidden project is never ticked
    }
    std::unordered_set<const Project*> present;
    for (const auto& p : m_list)
        present.insert(p.get());
    for (const Project* p : visibleOrder) {
        if (present.count(p) && p->m_visible && shown.insert(p).second)
            m_visibleList.push_back(const_cast<Project*>(p));
    }
    for (const auto& p : m_list) {
        if (p->m_visible && shown.insert(p.get()).second)
            m_visibleList.push_back(p.get());
    }
}

void ProjectList::clear() {
    m_visibleList.clear();
    m_list.clear();
}
