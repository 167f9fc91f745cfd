/*
 * Converts projects to and from "name=value" lines and manages the list that owns them. Loading
 * reads a count, then one record per number, each under its own key prefix; saving writes the same
 * keys back. Passwords pass through ValueProtection on both ways, and one that cannot be read is
 * carried along in its stored form. The list delegates order, ownership and the shown subset to
 * m_items, while each project also carries its own visible flag, so the two must be changed
 * together.
 */
#include "store/Project.h"

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/ValueProtection.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A pattern's switches are stored as "Yes" or "No"; any text other than
// "yes" in any letter case reads as "No".
bool yesNoFlag(const QString& text) {
    return text.toLower() == QLatin1String("yes");
}

QString yesNoText(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

// Records are numbered from 1: prefix "X" and 2 give "X[2].", to which the field's key is
// appended.
QString recordPrefix(const QString& prefix, int i) {
    return prefix + u'[' + QString::number(i) + QStringLiteral("].");
}

QString listKey(const QString& key, int k) {
    return key + u'[' + QString::number(k) + u']';
}

// A missing, non-numeric or negative count reads as 0. In a list of 5 lines a stored 7 becomes 5,
// and the callers skip the numbers that have no record.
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

bool Project::operator==(const Project& other) const {
    // The tuples hold references, so nothing is copied. m_passwordError is left out: it is only
    // the message for a state that m_passwordUnreadable and m_storedPassword already express.
    const auto content = [](const Project& p) {
        return std::tie(p.m_projectName, p.m_groupName, p.m_version, p.m_verAutoInc, p.m_verExtract,
                        p.m_verExtractMode, p.m_verRegExp, p.m_verFormat, p.m_verFileName,
                        p.m_sourceFolder, p.m_patterns, p.m_deleteAddedFiles, p.m_excludeFiles,
                        p.m_outputFolder, p.m_zipFileName, p.m_zipPassword, p.m_overwrite,
                        p.m_checked, p.m_visible, p.m_passwordUnreadable, p.m_storedPassword);
    };
    return content(*this) == content(other);
}

// A new password ends the unreadable state. If the flag stayed set, saveToList would write the old
// stored text and drop the new password.
void Project::setZipPassword(const QString& value) {
    m_zipPassword = value;
    m_passwordUnreadable = false;
    m_storedPassword.clear();
    m_passwordError.clear();
}

std::optional<Project> Project::loadFromList(NameValueList& lst, const QString& p,
                                             ValueProtection& protection) {
    const QString name = lst.getValue(p + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return std::nullopt;
    const auto text = [&](const QString& key) { return lst.getValue(p + key); };
    const auto flag = [&](const QString& key) { return text(key) == QLatin1String("1"); };

    Project r;
    r.m_projectName = name;
    r.m_groupName = text(QStringLiteral("GroupName"));
    r.m_version = text(QStringLiteral("Version"));
    r.m_verAutoInc = flag(QStringLiteral("VerAutoInc"));
    r.m_verExtract = flag(QStringLiteral("VerExtract"));
    bool ok = false;
    const int mode = text(QStringLiteral("VerExtractMode")).toInt(&ok);
    // Only the number 1 selects ExeFile; a missing, malformed or other value falls back to RegExp.
    r.m_verExtractMode = ok && mode == 1 ? VerExtractMode::ExeFile : VerExtractMode::RegExp;
    r.m_verRegExp = text(QStringLiteral("VerRegExp"));
    r.m_verFormat = text(QStringLiteral("VerFormat"));
    r.m_verFileName = text(QStringLiteral("VerFileName"));
    r.m_sourceFolder = text(QStringLiteral("SourceFolder"));

    const int patterns = readCount(lst, p + QStringLiteral("SourceFilesN"));
    for (int k = 1; k <= patterns; ++k) {
        SourcePattern pattern;
        pattern.files = text(listKey(QStringLiteral("SourceFiles"), k));
        // An entry without files is skipped, not treated as the end. If 1 and 3 are filled and 2
        // is empty, two patterns are kept, and the next save numbers them 1 and 2.
        if (pattern.files.isEmpty())
            continue;
        pattern.subFolders = yesNoFlag(text(listKey(QStringLiteral("SourceSubFolders"), k)));
        pattern.junkPath = yesNoFlag(text(listKey(QStringLiteral("SourceJunkPath"), k)));
        pattern.rename = text(listKey(QStringLiteral("SourceRenames"), k));
        pattern.excludes = text(listKey(QStringLiteral("SourceExcludes"), k));
        r.m_patterns.push_back(std::move(pattern));
    }

    r.m_deleteAddedFiles = flag(QStringLiteral("DeleteAddedFiles"));
    r.m_excludeFiles = text(QStringLiteral("ExcludeFiles"));
    r.m_outputFolder = text(QStringLiteral("OutputFolder"));
    r.m_zipFileName = text(QStringLiteral("ZIPFileName"));

    const QString stored = text(QStringLiteral("ZIPPassword"));
    if (ValueProtection::isProtected(stored.toUtf8())) {
        QByteArray plain;
        QString why;
        // Both a refused value and a platform error leave their reason in why, so a bad password
        // does not stop the rest of the project, or the projects after it, from loading.
        try {
            if (protection.unprotect(stored.toUtf8(), plain))
                r.m_zipPassword = QString::fromUtf8(plain);
            else
                why = QStringLiteral("it was stored under another user's key or is damaged");
        } catch (const Platform::EPlatformError& e) {
            why = QString::fromStdString(e.what());
        }
        if (!why.isEmpty()) {
            r.m_passwordUnreadable = true;
            // The stored text is kept as read so that a save can put it back unchanged; it may
            // still be readable under the right key.
            r.m_storedPassword = stored;
            r.m_passwordError = QStringLiteral("The password of project \"%1\" cannot be read: %2")
                                    .arg(r.m_projectName, why);
        }
    } else {
        // An older file with the password in clear: used as it is, and
        // written back protected at the next save.
        r.m_zipPassword = stored;
    }

    r.m_overwrite = flag(QStringLiteral("Overwrite"));
    r.m_checked = flag(QStringLiteral("Checked"));
    // Unlike the other flags this one defaults to true: a record without the key is shown, and
    // only "0" hides it.
    r.m_visible = text(QStringLiteral("Visible")) != QLatin1String("0");
    return r;
}

// Fields go through setValue, so an empty text leaves no line, and it reads back as empty. Flags
// and numbers are written even when they are 0.
void Project::saveToList(NameValueList& lst, const QString& p, ValueProtection& protection) const {
    const auto put = [&](const QString& key, const QString& value) {
        lst.setValue(p + key, value);
    };

    put(QStringLiteral("ProjectName"), m_projectName);
    put(QStringLiteral("GroupName"), m_groupName);
    put(QStringLiteral("Version"), m_version);
    put(QStringLiteral("VerAutoInc"), boolText(m_verAutoInc));
    put(QStringLiteral("VerExtract"), boolText(m_verExtract));
    // The enum's number goes into the file and loadFromList compares it with 1, so renumbering the
    // modes would change the meaning of existing files.
    put(QStringLiteral("VerExtractMode"), QString::number(int(m_verExtractMode)));
    put(QStringLiteral("VerRegExp"), m_verRegExp);
    put(QStringLiteral("VerFormat"), m_verFormat);
    put(QStringLiteral("VerFileName"), m_verFileName);
    put(QStringLiteral("SourceFolder"), m_sourceFolder);
    put(QStringLiteral("SourceFilesN"), QString::number(m_patterns.size()));
    for (size_t i = 0; i < m_patterns.size(); ++i) {
        const SourcePattern& pattern = m_patterns[i];
        const int k = int(i) + 1;
        put(listKey(QStringLiteral("SourceFiles"), k), pattern.files);
        put(listKey(QStringLiteral("SourceSubFolders"), k), yesNoText(pattern.subFolders));
        put(listKey(QStringLiteral("SourceJunkPath"), k), yesNoText(pattern.junkPath));
        put(listKey(QStringLiteral("SourceRenames"), k), pattern.rename);
        put(listKey(QStringLiteral("SourceExcludes"), k), pattern.excludes);
    }
    put(QStringLiteral("DeleteAddedFiles"), boolText(m_deleteAddedFiles));
    put(QStringLiteral("ExcludeFiles"), m_excludeFiles);
    put(QStringLiteral("OutputFolder"), m_outputFolder);
    put(QStringLiteral("ZIPFileName"), m_zipFileName);
    // The unreadable case is tested first: m_zipPassword was not filled then, and the empty case
    // below would remove the stored password from the record.
    if (m_passwordUnreadable)
        put(QStringLiteral("ZIPPassword"), m_storedPassword);
    else if (!m_zipPassword.isEmpty())
        put(QStringLiteral("ZIPPassword"),
            QString::fromLatin1(protection.protect(m_zipPassword.toUtf8())));
    else
        put(QStringLiteral("ZIPPassword"), QString());
    put(QStringLiteral("Overwrite"), boolText(m_overwrite));
    put(QStringLiteral("Checked"), boolText(m_checked));
    put(QStringLiteral("Visible"), boolText(m_visible));
}

// ---- ProjectList ---------------------------------------------------------

int ProjectList::checkedCount() const {
    return m_items.countIf([](const Project& p) { return p.checked(); });
}

int ProjectList::checkedVisibleCount() const {
    return m_items.visibleCountIf([](const Project& p) { return p.checked(); });
}

Project* ProjectList::getProject(int i) const {
    return m_items.at(i);
}

Project* ProjectList::getVisibleProject(int i) const {
    return m_items.visibleAt(i);
}

int ProjectList::addProject(std::unique_ptr<Project> project) {
    // Read before the move, since the pointer must not be used once ownership has passed on.
    const bool shown = project->visible();
    return m_items.add(std::move(project), shown);
}

// Compares exactly, letter case included, and returns the first match in list order; null when
// there is none. The search is linear.
Project* ProjectList::findProject(const QString& projectName) const {
    for (int i = 0; i < count(); ++i) {
        Project* p = m_items.at(i);
        if (p->projectName() == projectName)
            return p;
    }
    return nullptr;
}

Project* ProjectList::replaceProject(const Project* project, Project newProject) {
    const bool shown = newProject.visible();
    return m_items.replace(project, std::make_unique<Project>(std::move(newProject)), shown);
}

void ProjectList::removeProject(const Project* project) {
    m_items.remove(project);
}

void ProjectList::removeCheckedVisible() {
    m_items.removeVisibleIf([](const Project& p) { return p.checked(); });
}

void ProjectList::moveProject(const Project* project, const Project* toProject) {
    m_items.move(project, toProject);
}

// Ticks the shown projects only, while unCheckAll clears the tick on hidden ones too.
void ProjectList::checkAll() {
    m_items.forEachVisible([](Project& p) { p.setChecked(true); });
}

void ProjectList::unCheckAll() {
    m_items.forEach([](Project& p) { p.setChecked(false); });
}

// Does nothing for null or an unchanged state, so m_items is told only of real changes. Hiding
// also clears the tick, and showing the project again does not bring it back.
void ProjectList::setProjectVisibility(Project* project, bool visible) {
    if (!project || project->m_visible == visible)
        return;
    project->m_visible = visible;
    if (visible) {
        m_items.show(project);
    } else {
        m_items.hide(project);
        project->setChecked(false);
    }
}

// Appends to what lst already holds. indexOf ignores letter case, so "Tools" and "TOOLS" give one
// entry, in the spelling met first.
void ProjectList::fillListOfGroups(NameValueList& lst) const {
    m_items.forEach([&](const Project& p) {
        if (!p.groupName().isEmpty() && lst.indexOf(p.groupName()) < 0)
            lst.add(p.groupName());
    });
}

// Adds to the projects already present; a caller wanting a fresh list clears it first. A record
// without a name is skipped but still uses up its number: of 3 records with the second nameless,
// two are loaded.
void ProjectList::loadFromList(NameValueList& lst, const QString& prefix,
                               ValueProtection& protection) {
    const int n = readCount(lst, prefix + u'N');
    for (int i = 1; i <= n; ++i) {
        if (auto project = Project::loadFromList(lst, recordPrefix(prefix, i), protection))
            addProject(std::make_unique<Project>(std::move(*project)));
    }
}

void ProjectList::saveToList(NameValueList& lst, const QString& prefix,
                             ValueProtection& protection) const {
    // The count and the numbers follow the present list order, so gaps left by skipped or removed
    // projects close up on saving.
    lst.setValue(prefix + u'N', QString::number(count()));
    for (int i = 0; i < count(); ++i)
        m_items.at(i)->saveToList(lst, recordPrefix(prefix, i + 1), protection);
}

// False means only that the file does not exist, and the list is then untouched. A file without
// projects still gives true.
bool ProjectList::loadFromFile(const QString& fileName, const QString& prefix,
                               ValueProtection& protection) {
    if (!Platform::fileExists(fileName))
        return false;
    NameValueList lst;
    lst.loadFromFile(fileName);
    loadFromList(lst, prefix, protection);
    return true;
}

void ProjectList::saveToFile(const QString& fileName, const QString& prefix,
                             ValueProtection& protection) const {
    // Starts from an empty list, so lines of removed projects or patterns cannot carry over into
    // the new file.
    NameValueList lst;
    saveToList(lst, prefix, protection);
    lst.saveToFile(fileName);
}

std::vector<std::unique_ptr<Project>> ProjectList::releaseAll() {
    return m_items.releaseAll();
}

void ProjectList::setAll(std::vector<std::unique_ptr<Project>> projects,
                         const std::vector<const Project*>& visibleOrder) {
    // Must run before the move below, which empties the vector's pointers. The projects themselves
    // stay where they are in memory, so the raw pointers in visibleOrder remain valid across it.
    for (const auto& p : projects) {
        if (!p->m_visible)
            p->m_checked = false; // a hidden project is never ticked
    }
    m_items.setAll(std::move(projects), visibleOrder, [](const Project& p) { return p.m_visible; });
}

void ProjectList::clear() {
    m_items.clear();
}
