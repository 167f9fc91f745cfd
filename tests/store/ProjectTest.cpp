/*
 * Checks that projects and project lists survive the way through Name=Value lines and files, that
 * passwords are protected on that way, and that a project list keeps its full order and its
 * visible order in step. Most tests build a project or a list of lines in memory, pass it through
 * a save or a load with the fixture's key object, and compare lines or fields at the other end.
 * The settings file and the key file live in the fixture's temporary folder. Password tests change
 * the key object between save and load to see what happens when a value cannot be opened.
 */
#include "store/Project.h"
#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/ValueProtection.h"

#include "QxTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

// gtest builds a new fixture for each test, so no key file is shared between tests.
class ZIPProjectTest : public ::testing::Test {
protected:
    // The folder check comes first because the key path is built inside that folder. A failed
    // ASSERT here also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        useKeys(QStringLiteral("key"));
    }
    // The optional must be filled, which SetUp does. useKeys destroys the held object, so tests
    // call keys() at each use instead of storing the reference.
    ValueProtection& keys() { return *m_keys; }
    // The key in the test folder's Folder, read afresh.
    void useKeys(const QString& folder) { m_keys.emplace(m_dir.filePath(folder)); }
    // The example project with Password, saved under the prefix "P.".
    NameValueList savedWithPassword(const QString& password);

    // Declared before m_keys and so destroyed after it: the folder still exists while the key
    // object goes away.
    QTemporaryDir m_dir;
    // An optional, so that emplace can drop the current object with whatever it has cached and
    // build a new one on the same or another path.
    std::optional<ValueProtection> m_keys;
};

// The two-pattern example project of the record form.
std::unique_ptr<Project> toolsProject() {
    auto p = std::make_unique<Project>();
    // Auto increment, overwrite, checked and visible are left unset, so the 0, 0, 0 and 1 expected
    // for them in the first test are the defaults.
    p->setProjectName(QStringLiteral("Tools"));
    p->setVersion(QStringLiteral("1.4.0.12"));
    p->setVerExtract(true);
    p->setVerExtractMode(VerExtractMode::ExeFile);
    p->setVerFormat(QStringLiteral("%d.%d.%d.%d"));
    p->setVerFileName(QStringLiteral("C:\\Build\\tool.exe"));
    p->setSourceFolder(QStringLiteral("C:\\Build"));
    // The fields are mask, subfolders, junk path, rename and excludes. The second pattern fills
    // the excludes but not the rename, so mixing up the two texts would show in the saved lines.
    p->patterns() = {
        {QStringLiteral("*.exe"), false, false, QString(), QString()},
        {QStringLiteral("*.txt"), true, true, QString(), QStringLiteral("temp*.txt;old*.txt")},
    };
    // Braces are stored as written: {OutDir} and {Ver} appear unexpanded in the expected lines.
    p->setOutputFolder(QStringLiteral("{OutDir}"));
    p->setZipFileName(QStringLiteral("tools-{Ver}.zip"));
    return p;
}

// The result is tied to the key in use at the time of the call. Reading it after useKeys with
// another folder gives an unreadable password.
NameValueList ZIPProjectTest::savedWithPassword(const QString& password) {
    auto p = toolsProject();
    p->setZipPassword(password);
    NameValueList lst;
    p->saveToList(lst, QStringLiteral("P."), keys());
    return lst;
}

TEST_F(ZIPProjectTest, TwoPatternProjectWritesTheDocumentedLinesAndReadsBackEqual) {
    const auto p = toolsProject();
    NameValueList lst;
    // The prefix already holds the index and the dot, so the project writes its keys without
    // knowing its place in a list.
    p->saveToList(lst, QStringLiteral("ZIPProjects[2]."), keys());
    // The comparison covers order and absence as well as content. Empty texts write no line, hence
    // no GroupName, no SourceRenames and no SourceExcludes[1]. Patterns count from 1 and write
    // their switches as Yes or No, while project flags are 1 or 0.
    const QStringList expected = {
        QStringLiteral("ZIPProjects[2].ProjectName=Tools"),
        QStringLiteral("ZIPProjects[2].Version=1.4.0.12"),
        QStringLiteral("ZIPProjects[2].VerAutoInc=0"),
        QStringLiteral("ZIPProjects[2].VerExtract=1"),
        QStringLiteral("ZIPProjects[2].VerExtractMode=1"),
        QStringLiteral("ZIPProjects[2].VerFormat=%d.%d.%d.%d"),
        QStringLiteral("ZIPProjects[2].VerFileName=C:\\Build\\tool.exe"),
        QStringLiteral("ZIPProjects[2].SourceFolder=C:\\Build"),
        QStringLiteral("ZIPProjects[2].SourceFilesN=2"),
        QStringLiteral("ZIPProjects[2].SourceFiles[1]=*.exe"),
        QStringLiteral("ZIPProjects[2].SourceSubFolders[1]=No"),
        QStringLiteral("ZIPProjects[2].SourceJunkPath[1]=No"),
        QStringLiteral("ZIPProjects[2].SourceFiles[2]=*.txt"),
        QStringLiteral("ZIPProjects[2].SourceSubFolders[2]=Yes"),
        QStringLiteral("ZIPProjects[2].SourceJunkPath[2]=Yes"),
        QStringLiteral("ZIPProjects[2].SourceExcludes[2]=temp*.txt;old*.txt"),
        QStringLiteral("ZIPProjects[2].DeleteAddedFiles=0"),
        QStringLiteral("ZIPProjects[2].OutputFolder={OutDir}"),
        QStringLiteral("ZIPProjects[2].ZIPFileName=tools-{Ver}.zip"),
        QStringLiteral("ZIPProjects[2].Overwrite=0"),
        QStringLiteral("ZIPProjects[2].Checked=0"),
        QStringLiteral("ZIPProjects[2].Visible=1"),
    };
    EXPECT_EQ(lst.toStringList(), expected);

    const auto back = Project::loadFromList(lst, QStringLiteral("ZIPProjects[2]."), keys());
    ASSERT_TRUE(back);
    // Saving the loaded project again shows a field lost on loading as a missing or changed line;
    // the comparisons after it look at the object itself.
    NameValueList again;
    back->saveToList(again, QStringLiteral("ZIPProjects[2]."), keys());
    EXPECT_EQ(again.toStringList(), expected);
    EXPECT_EQ(back->verExtractMode(), VerExtractMode::ExeFile);
    EXPECT_EQ(*back, *p);
}

// The input must list its keys in the order a save writes them and leave out empty ones, because
// the output is compared byte for byte.
TEST_F(ZIPProjectTest, WholeSettingsFileExampleRoundTripsThroughAFile) {
    // The one-project settings file, as a user's editor might have saved it:
    // no byte-order mark and LF line ends.
    const QByteArray text = "ZIPProjectsN=1\n"
                            "ZIPProjects[1].ProjectName=Website\n"
                            "ZIPProjects[1].GroupName=Web\n"
                            "ZIPProjects[1].Version=2.0.7\n"
                            "ZIPProjects[1].VerAutoInc=1\n"
                            "ZIPProjects[1].VerExtract=0\n"
                            "ZIPProjects[1].VerExtractMode=0\n"
                            "ZIPProjects[1].SourceFolder=C:\\Work\\Site\n"
                            "ZIPProjects[1].SourceFilesN=1\n"
                            "ZIPProjects[1].SourceFiles[1]=*.html\n"
                            "ZIPProjects[1].SourceSubFolders[1]=Yes\n"
                            "ZIPProjects[1].SourceJunkPath[1]=No\n"
                            "ZIPProjects[1].DeleteAddedFiles=0\n"
                            "ZIPProjects[1].OutputFolder={OutDir}\n"
                            "ZIPProjects[1].ZIPFileName={ProjectName}-{Ver}.zip\n"
                            "ZIPProjects[1].Overwrite=1\n"
                            "ZIPProjects[1].Checked=1\n"
                            "ZIPProjects[1].Visible=1\n";
    const QString in = m_dir.filePath(QStringLiteral("in.ini"));
    const QString out = m_dir.filePath(QStringLiteral("out.ini"));
    ASSERT_TRUE(qxtest::writeBytes(in, text));
    ProjectList list;
    ASSERT_TRUE(list.loadFromFile(in, QStringLiteral("ZIPProjects"), keys()));
    ASSERT_EQ(list.count(), 1);
    EXPECT_TRUE(list.getProject(0)->verAutoInc());
    list.saveToFile(out, QStringLiteral("ZIPProjects"), keys());
    // Only the form changes: the three bytes of the UTF-8 mark go in front and each LF becomes
    // CRLF, so the first line ends as "ZIPProjectsN=1\r\n".
    QByteArray expected = "\xEF\xBB\xBF" + text;
    expected.replace("\n", "\r\n");
    EXPECT_EQ(qxtest::readBytes(out), expected);
    // A list load reports a missing file by returning false, whereas NameValueList::loadFromFile
    // throws for one.
    EXPECT_FALSE(list.loadFromFile(m_dir.filePath(QStringLiteral("missing.ini")),
                                   QStringLiteral("ZIPProjects"), keys()));
}

TEST_F(ZIPProjectTest, SkippedRecordsAndPatternsKeepListsParallelAndRenumber) {
    NameValueList lst;
    // Record 2 has no ProjectName and pattern 2 of the first record has no SourceFiles line, so
    // both must drop out. The rename "lost" has to go with its pattern instead of sliding onto
    // *.c.
    lst.setStrings({
        QStringLiteral("ZIPProjectsN=3"),
        QStringLiteral("ZIPProjects[1].ProjectName=One"),
        QStringLiteral("ZIPProjects[1].SourceFilesN=3"),
        QStringLiteral("ZIPProjects[1].SourceFiles[1]=*.a"),
        QStringLiteral("ZIPProjects[1].SourceSubFolders[1]=YES"),
        QStringLiteral("ZIPProjects[1].SourceJunkPath[1]=true"),
        QStringLiteral("ZIPProjects[1].SourceSubFolders[2]=Yes"),
        QStringLiteral("ZIPProjects[1].SourceRenames[2]=lost"),
        QStringLiteral("ZIPProjects[1].SourceFiles[3]=*.c"),
        QStringLiteral("ZIPProjects[1].SourceRenames[3]={SrcName}.bak"),
        QStringLiteral("ZIPProjects[2].GroupName=nameless"),
        QStringLiteral("ZIPProjects[3].ProjectName=Three"),
        QStringLiteral("ZIPProjects[3].Checked=yes"),
        QStringLiteral("ZIPProjects[3].Visible=false"),
    });
    ProjectList list;
    list.loadFromList(lst, QStringLiteral("ZIPProjects"), keys());
    ASSERT_EQ(list.count(), 2);
    const Project* one = list.getProject(0);
    EXPECT_EQ(one->projectName(), QStringLiteral("One"));
    EXPECT_EQ(list.getProject(1)->projectName(), QStringLiteral("Three"));
    // YES counts as Yes, but "true" does not, so *.a gets subfolders and no junk path. *.c has no
    // switch lines and gets false for both, and keeps the rename stored under its own number 3.
    const std::vector<SourcePattern> patterns = {
        {QStringLiteral("*.a"), true, false, QString(), QString()},
        {QStringLiteral("*.c"), false, false, QStringLiteral("{SrcName}.bak"), QString()},
    };
    EXPECT_EQ(one->patterns(), patterns);
    // Project flags do not take these words: Checked=yes reads as off and Visible=false as on, the
    // same as their defaults.
    EXPECT_FALSE(list.getProject(1)->checked());
    EXPECT_TRUE(list.getProject(1)->visible());
    EXPECT_TRUE(one->visible()); // missing key

    NameValueList out;
    list.saveToList(out, QStringLiteral("ZIPProjects"), keys());
    // Counts and numbers are rebuilt from what was loaded: project 3 is written as 2, and so is
    // pattern 3 of the first project.
    EXPECT_EQ(out.getValue(QStringLiteral("ZIPProjectsN")), QStringLiteral("2"));
    EXPECT_EQ(out.getValue(QStringLiteral("ZIPProjects[2].ProjectName")), QStringLiteral("Three"));
    EXPECT_EQ(out.getValue(QStringLiteral("ZIPProjects[1].SourceFilesN")), QStringLiteral("2"));
    EXPECT_EQ(out.getValue(QStringLiteral("ZIPProjects[1].SourceRenames[2]")),
              QStringLiteral("{SrcName}.bak"));
    // The group of the dropped record must not end up with project One, and nothing may be written
    // under the old number 3.
    EXPECT_EQ(out.indexOfName(QStringLiteral("ZIPProjects[1].GroupName")), -1);
    EXPECT_EQ(out.indexOfName(QStringLiteral("ZIPProjects[3].ProjectName")), -1);
}

// Both counts claim far more entries than the lines hold. The load must come back with the one
// project and the one pattern present; work or memory in proportion to the count could make this
// test hang or fail.
TEST_F(ZIPProjectTest, HostileCountsAreBounded) {
    NameValueList lst;
    lst.setStrings({QStringLiteral("ZIPProjectsN=2147483647"),
                    QStringLiteral("ZIPProjects[1].ProjectName=A"),
                    QStringLiteral("ZIPProjects[1].SourceFilesN=2000000000"),
                    QStringLiteral("ZIPProjects[1].SourceFiles[1]=*")});
    ProjectList list;
    list.loadFromList(lst, QStringLiteral("ZIPProjects"), keys());
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.getProject(0)->patterns().size(), 1u);
}

// A load without a ProjectName gives an empty result, so callers have to test it before use, as
// the ASSERT_TRUE lines elsewhere do.
TEST_F(ZIPProjectTest, ANamelessRecordLoadsNoProject) {
    NameValueList lst;
    lst.add(QStringLiteral("P.GroupName=other"));
    EXPECT_FALSE(Project::loadFromList(lst, QStringLiteral("P."), keys()));
}

TEST_F(ZIPProjectTest, EqualityIsWhatASaveWrites) {
    const auto base = toolsProject();
    Project same = *base;
    same.setStoreKey(base->storeKey() + 7); // which stored project, not its content
    EXPECT_EQ(same, *base);

    struct Case {
        const char* name;
        std::function<void(Project&)> change;
    };
    // Each change is made to a fresh copy of base, so a case differs from it in one respect.
    // Swapping the two patterns alters nothing but their order and must still count.
    const Case cases[] = {
        {"name", [](Project& p) { p.setProjectName(QStringLiteral("Other")); }},
        {"flag", [](Project& p) { p.setVerAutoInc(true); }},
        {"pattern switch", [](Project& p) { p.patterns()[0].junkPath = true; }},
        {"pattern excludes", [](Project& p) { p.patterns()[1].excludes.clear(); }},
        {"pattern order", [](Project& p) { std::swap(p.patterns()[0], p.patterns()[1]); }},
        {"password", [](Project& p) { p.setZipPassword(QStringLiteral("pw")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project changed = *base;
        c.change(changed);
        EXPECT_NE(changed, *base);
        // Both saves use the same prefix and key, so a difference comes from the change. In the
        // password case base writes no ZIPPassword line at all, so the lists differ whatever the
        // protected text is.
        NameValueList a, b;
        base->saveToList(a, QStringLiteral("P."), keys());
        changed.saveToList(b, QStringLiteral("P."), keys());
        EXPECT_NE(a.toStringList(), b.toStringList());
    }
}

TEST_F(ZIPProjectTest, PasswordIsNeverStoredInClear) {
    NameValueList lst = savedWithPassword(QStringLiteral("s3cret-Pässwort"));
    const QString stored = lst.getValue(QStringLiteral("P.ZIPPassword"));
    // The prefix tells a protected value from a plain one on loading; text without it is taken as
    // the password itself, as the next test shows.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("qxp1:")));
    EXPECT_FALSE(lst.toStringList().join(u'\n').contains(QStringLiteral("s3cret")));

    const auto back = Project::loadFromList(lst, QStringLiteral("P."), keys());
    ASSERT_TRUE(back);
    // The non-ASCII letter must come back unchanged too.
    EXPECT_EQ(back->zipPassword(), QStringLiteral("s3cret-Pässwort"));
    EXPECT_FALSE(back->passwordUnreadable());

    // The key file was made private, atomically, in the key folder.
    struct stat st {};
    // The save above needed a key, so the file exists by now. The mask 0777 removes the file type
    // bits, and 0600 leaves reading and writing to the owner alone.
    ASSERT_EQ(::stat(QFile::encodeName(keys().keyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ZIPProjectTest, PlainPasswordFromAnOlderFileIsUsedAndWrittenBackProtected) {
    NameValueList lst;
    // The name ends at the first equals sign, so the password is "plain=pw", with its own equals
    // sign kept.
    lst.setStrings({QStringLiteral("P.ProjectName=Old"), QStringLiteral("P.ZIPPassword=plain=pw")});
    const auto p = Project::loadFromList(lst, QStringLiteral("P."), keys());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->zipPassword(), QStringLiteral("plain=pw"));
    NameValueList out;
    p->saveToList(out, QStringLiteral("P."), keys());
    EXPECT_TRUE(out.getValue(QStringLiteral("P.ZIPPassword")).startsWith(QStringLiteral("qxp1:")));
    EXPECT_FALSE(out.toStringList().join(u'\n').contains(QStringLiteral("plain=pw")));
}

// A value that cannot be opened must not be lost. The load marks the project and leaves the
// password empty, and a save writes the stored text back unchanged, so the right key can still
// open it later.
TEST_F(ZIPProjectTest, UnreadablePasswordIsKeptAndMarked) {
    NameValueList lst = savedWithPassword(QStringLiteral("pw"));
    const QString stored = lst.getValue(QStringLiteral("P.ZIPPassword"));

    struct Case {
        const char* name;
        QString value;
        bool otherKey;
    };
    QString damaged = stored;
    // The swap between A and B makes sure the character really changes. The third place from the
    // end is clear of base64 padding, which takes two characters at most.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    // The first case fails because of the key, the other three under the right key because of the
    // value. AAAA is valid base64 but decodes to just three bytes.
    const Case cases[] = {
        {"another user's key", stored, true},
        {"damaged value", damaged, false},
        {"not base64", QStringLiteral("qxp1:***"), false},
        {"too short", QStringLiteral("qxp1:AAAA"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherKey)
            useKeys(QStringLiteral("otheruser"));
        NameValueList in;
        in.setStrings(
            {QStringLiteral("P.ProjectName=X"), QStringLiteral("P.ZIPPassword=") + c.value});
        const auto q = Project::loadFromList(in, QStringLiteral("P."), keys());
        ASSERT_TRUE(q);
        EXPECT_TRUE(q->passwordUnreadable());
        EXPECT_TRUE(q->zipPassword().isEmpty());
        EXPECT_TRUE(q->passwordError().contains(QStringLiteral("\"X\"")));
        // The save is made from a copy, so the copy has to carry the stored text as well as the
        // mark.
        Project copy = *q;
        EXPECT_TRUE(copy.passwordUnreadable());
        NameValueList out;
        copy.saveToList(out, QStringLiteral("P."), keys());
        EXPECT_EQ(out.getValue(QStringLiteral("P.ZIPPassword")), c.value);
        // A new password typed by the user replaces the unreadable one.
        copy.setZipPassword(QStringLiteral("new"));
        EXPECT_FALSE(copy.passwordUnreadable());
        // Back to the first key, so that the next case fails through its value and not through the
        // key.
        useKeys(QStringLiteral("key"));
    }
}

TEST_F(ZIPProjectTest, KeyFileThatOthersCanReadIsRefusedAndMarked) {
    NameValueList lst = savedWithPassword(QStringLiteral("pw"));
    // savedWithPassword has already created the key file; 0644 adds read access for group and
    // others.
    ASSERT_EQ(::chmod(QFile::encodeName(keys().keyFile()).constData(), 0644), 0);
    useKeys(QStringLiteral("key")); // forget the cached key

    const auto q = Project::loadFromList(lst, QStringLiteral("P."), keys());
    ASSERT_TRUE(q);
    // This is still the key that protected the value, so the refusal rests on the file mode alone.
    EXPECT_TRUE(q->passwordUnreadable());
    EXPECT_TRUE(q->passwordError().contains(QStringLiteral("not private")));
    // Saving a readable password under such a key fails instead of writing it.
    NameValueList out;
    // Project q would not do here: its unreadable value is written back as it stands, while a
    // readable password must be protected first.
    auto p = toolsProject();
    p->setZipPassword(QStringLiteral("pw"));
    EXPECT_THROW(p->saveToList(out, QStringLiteral("P."), keys()), Platform::EPlatformError);
    EXPECT_FALSE(out.toStringList().join(u'\n').contains(QStringLiteral("=pw")));
}

// The steps build on one another, so their order matters. Both orders start as A B C D.
TEST_F(ZIPProjectTest, ListOperationsKeepBothListsConsistent) {
    ProjectList list;
    QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                         QStringLiteral("D")};
    for (const QString& n : names) {
        auto p = std::make_unique<Project>();
        p->setProjectName(n);
        p->setGroupName(n == QLatin1String("B") ? QStringLiteral("web") : QStringLiteral("Web"));
        // The list takes over ownership. The plain pointers fetched below are good until their
        // project is removed or replaced.
        list.addProject(std::move(p));
    }
    Project* a = list.findProject(QStringLiteral("A"));
    Project* b = list.findProject(QStringLiteral("B"));
    Project* c = list.findProject(QStringLiteral("C"));
    Project* d = list.findProject(QStringLiteral("D"));
    // Project names match by exact case, unlike the names in a NameValueList.
    EXPECT_EQ(list.findProject(QStringLiteral("a")), nullptr);

    // Hiding a ticked project unticks it; showing it again puts it last.
    b->setChecked(true);
    // The visible order goes from A B C D to A C D and then to A C D B, while the full order stays
    // A B C D.
    list.setProjectVisibility(b, false);
    EXPECT_FALSE(b->checked());
    EXPECT_EQ(list.visibleCount(), 3);
    list.setProjectVisibility(b, true);
    EXPECT_EQ(list.getVisibleProject(3), b);
    EXPECT_FALSE(b->checked());

    // Replacing a visible project keeps the copy's place in both lists.
    Project copy = *c;
    copy.setVersion(QStringLiteral("2"));
    Project* cc = list.replaceProject(c, copy);
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(*cc, copy);
    // C stands at 2 in the full order but at 1 in the visible one, so the two places are checked
    // separately.
    EXPECT_EQ(list.getProject(2), cc);
    EXPECT_EQ(list.getVisibleProject(1), cc);
    EXPECT_EQ(list.replaceProject(c, Project()), nullptr); // C is gone
    EXPECT_EQ(list.count(), 4);

    // Moving D onto A's place shifts A, B, C by one.
    list.moveProject(d, a);
    // The full order is now D A B C, and D leads the visible order too.
    EXPECT_EQ(list.getProject(0), d);
    EXPECT_EQ(list.getProject(1), a);
    EXPECT_EQ(list.getVisibleProject(0), d);

    list.checkAll();
    // Hiding A unticks it, as it did B, so three of the four ticks remain and both counts agree.
    list.setProjectVisibility(a, false);
    EXPECT_EQ(list.checkedCount(), 3);
    EXPECT_EQ(list.checkedVisibleCount(), 3);
    // Takes out D, B and the new C. The hidden A stays, and b, cc and d must not be used from here
    // on.
    list.removeCheckedVisible();
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.getProject(0), a);
    EXPECT_EQ(list.visibleCount(), 0);

    NameValueList groups;
    list.setProjectVisibility(a, true);
    auto e = std::make_unique<Project>();
    e->setProjectName(QStringLiteral("E"));
    e->setGroupName(QStringLiteral("WEB"));
    list.addProject(std::move(e));
    list.fillListOfGroups(groups);
    // Only A with group Web and E with group WEB are left; they differ in case alone and give one
    // group.
    EXPECT_EQ(groups.count(), 1);
    list.unCheckAll();
    EXPECT_EQ(list.checkedCount(), 0);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.visibleCount(), 0);
}

} // namespace
