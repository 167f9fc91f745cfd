#include "platform/Platform.h"
#include "store/VHashedStringList.h"
#include "store/Project.h"

#include "QxTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ZIPProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Platform::SetProtectionKeyFolder(m_dir.filePath(QStringLiteral("key")));
    }
    void TearDown() override { Platform::SetProtectionKeyFolder(QString()); }
    QTemporaryDir m_dir;
};

// The two-pattern example project of the record form.
std::unique_ptr<TZIPProject> ToolsProject() {
    auto p = std::make_unique<TZIPProject>();
    p->SetProjectName(QStringLiteral("Tools"));
    p->SetVersion(QStringLiteral("1.4.0.12"));
    p->SetVerExtract(true);
    p->SetVerExtractMode(vemExeFile);
    p->SetVerFormat(QStringLiteral("%d.%d.%d.%d"));
    p->SetVerFileName(QStringLiteral("C:\\Build\\tool.exe"));
    p->SetSourceFolder(QStringLiteral("C:\\Build"));
    const QStringList files = {QStringLiteral("*.exe"), QStringLiteral("*.txt")};
    const QStringList sub = {QStringLiteral("No"), QStringLiteral("Yes")};
    const QStringList junk = {QStringLiteral("No"), QStringLiteral("Yes")};
    const QStringList renames = {QString(), QString()};
    const QStringList excludes = {QString(), QStringLiteral("temp*.txt;old*.txt")};
    p->SourceFiles().SetStrings(files);
    p->SourceSubFolders().SetStrings(sub);
    p->SourceJunkPath().SetStrings(junk);
    p->SourceRenames().SetStrings(renames);
    p->SourceExcludes().SetStrings(excludes);
    p->SetOutputFolder(QStringLiteral("{OutDir}"));
    p->SetZIPFileName(QStringLiteral("tools-{Ver}.zip"));
    return p;
}

TEST_F(ZIPProjectTest, TwoPatternProjectWritesTheDocumentedLinesAndReadsBackEqual) {
    const auto p = ToolsProject();
    TVHashedStringList lst;
    p->SaveToList(lst, QStringLiteral("ZIPProjects[2]."));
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
    EXPECT_EQ(lst.ToStringList(), expected);

    TZIPProject back;
    ASSERT_TRUE(back.LoadFromList(lst, QStringLiteral("ZIPProjects[2].")));
    TVHashedStringList again;
    back.SaveToList(again, QStringLiteral("ZIPProjects[2]."));
    EXPECT_EQ(again.ToStringList(), expected);
    EXPECT_EQ(back.VerExtractMode(), vemExeFile);
    EXPECT_EQ(back.SourceExcludes()[1], QStringLiteral("temp*.txt;old*.txt"));
}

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
    ASSERT_TRUE(qxtest::WriteBytes(in, text));
    TZIPProjectList list;
    ASSERT_TRUE(list.LoadFromFile(in, QStringLiteral("ZIPProjects")));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.GetProject(0)->VerAutoInc());
    list.SaveToFile(out, QStringLiteral("ZIPProjects"));
    QByteArray expected = "\xEF\xBB\xBF" + text;
    expected.replace("\n", "\r\n");
    EXPECT_EQ(qxtest::ReadBytes(out), expected);
    EXPECT_FALSE(list.LoadFromFile(m_dir.filePath(QStringLiteral("missing.ini")),
                                   QStringLiteral("ZIPProjects")));
}

TEST_F(ZIPProjectTest, SkippedRecordsAndPatternsKeepListsParallelAndRenumber) {
    TVHashedStringList lst;
    lst.SetStrings({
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
    TZIPProjectList list;
    list.LoadFromList(lst, QStringLiteral("ZIPProjects"));
    ASSERT_EQ(list.Count(), 2);
    const TZIPProject* one = list.GetProject(0);
    EXPECT_EQ(one->ProjectName(), QStringLiteral("One"));
    EXPECT_EQ(list.GetProject(1)->ProjectName(), QStringLiteral("Three"));
    EXPECT_EQ(one->SourceFiles().ToStringList(), QStringList({"*.a", "*.c"}));
    EXPECT_EQ(one->SourceSubFolders().ToStringList(), QStringList({"Yes", "No"}));
    EXPECT_EQ(one->SourceJunkPath().ToStringList(), QStringList({"No", "No"}));
    EXPECT_EQ(one->SourceRenames().ToStringList(), QStringList({"", "{SrcName}.bak"}));
    EXPECT_EQ(one->SourceExcludes().Count(), 2);
    EXPECT_FALSE(list.GetProject(1)->Checked());
    EXPECT_TRUE(list.GetProject(1)->Visible());
    EXPECT_TRUE(one->Visible()); // missing key

    TVHashedStringList out;
    list.SaveToList(out, QStringLiteral("ZIPProjects"));
    EXPECT_EQ(out.GetValue(QStringLiteral("ZIPProjectsN")), QStringLiteral("2"));
    EXPECT_EQ(out.GetValue(QStringLiteral("ZIPProjects[2].ProjectName")), QStringLiteral("Three"));
    EXPECT_EQ(out.GetValue(QStringLiteral("ZIPProjects[1].SourceFilesN")), QStringLiteral("2"));
    EXPECT_EQ(out.GetValue(QStringLiteral("ZIPProjects[1].SourceRenames[2]")),
              QStringLiteral("{SrcName}.bak"));
    EXPECT_EQ(out.IndexOfName(QStringLiteral("ZIPProjects[1].GroupName")), -1);
    EXPECT_EQ(out.IndexOfName(QStringLiteral("ZIPProjects[3].ProjectName")), -1);
}

TEST_F(ZIPProjectTest, HostileCountsAreBounded) {
    TVHashedStringList lst;
    lst.SetStrings({QStringLiteral("ZIPProjectsN=2147483647"),
                    QStringLiteral("ZIPProjects[1].ProjectName=A"),
                    QStringLiteral("ZIPProjects[1].SourceFilesN=2000000000"),
                    QStringLiteral("ZIPProjects[1].SourceFiles[1]=*")});
    TZIPProjectList list;
    list.LoadFromList(lst, QStringLiteral("ZIPProjects"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetProject(0)->SourceFiles().Count(), 1);
}

TEST_F(ZIPProjectTest, LoadOfANamelessRecordChangesNothing) {
    TZIPProject p;
    p.SetGroupName(QStringLiteral("kept"));
    TVHashedStringList lst;
    lst.Add(QStringLiteral("P.GroupName=other"));
    EXPECT_FALSE(p.LoadFromList(lst, QStringLiteral("P.")));
    EXPECT_EQ(p.GroupName(), QStringLiteral("kept"));
}

TEST_F(ZIPProjectTest, PasswordIsNeverStoredInClear) {
    auto p = ToolsProject();
    p->SetZIPPassword(QStringLiteral("s3cret-Pässwort"));
    TVHashedStringList lst;
    p->SaveToList(lst, QStringLiteral("P."));
    const QString stored = lst.GetValue(QStringLiteral("P.ZIPPassword"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("qxp1:")));
    EXPECT_FALSE(lst.Text().contains(QStringLiteral("s3cret")));

    TZIPProject back;
    ASSERT_TRUE(back.LoadFromList(lst, QStringLiteral("P.")));
    EXPECT_EQ(back.ZIPPassword(), QStringLiteral("s3cret-Pässwort"));
    EXPECT_FALSE(back.PasswordUnreadable());

    // The key file was made private, atomically, in the key folder.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Platform::ProtectionKeyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ZIPProjectTest, PlainPasswordFromAnOlderFileIsUsedAndWrittenBackProtected) {
    TVHashedStringList lst;
    lst.SetStrings({QStringLiteral("P.ProjectName=Old"), QStringLiteral("P.ZIPPassword=plain=pw")});
    TZIPProject p;
    ASSERT_TRUE(p.LoadFromList(lst, QStringLiteral("P.")));
    EXPECT_EQ(p.ZIPPassword(), QStringLiteral("plain=pw"));
    TVHashedStringList out;
    p.SaveToList(out, QStringLiteral("P."));
    EXPECT_TRUE(out.GetValue(QStringLiteral("P.ZIPPassword")).startsWith(QStringLiteral("qxp1:")));
    EXPECT_FALSE(out.Text().contains(QStringLiteral("plain=pw")));
}

TEST_F(ZIPProjectTest, UnreadablePasswordIsKeptAndMarked) {
    auto p = ToolsProject();
    p->SetZIPPassword(QStringLiteral("pw"));
    TVHashedStringList lst;
    p->SaveToList(lst, QStringLiteral("P."));
    const QString stored = lst.GetValue(QStringLiteral("P.ZIPPassword"));

    struct Case {
        const char* Name;
        QString Value;
        bool OtherKey;
    };
    QString damaged = stored;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    const Case cases[] = {
        {"another user's key", stored, true},
        {"damaged value", damaged, false},
        {"not base64", QStringLiteral("qxp1:***"), false},
        {"too short", QStringLiteral("qxp1:AAAA"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.OtherKey)
            Platform::SetProtectionKeyFolder(m_dir.filePath(QStringLiteral("otheruser")));
        TVHashedStringList in;
        in.SetStrings(
            {QStringLiteral("P.ProjectName=X"), QStringLiteral("P.ZIPPassword=") + c.Value});
        TZIPProject q;
        ASSERT_TRUE(q.LoadFromList(in, QStringLiteral("P.")));
        EXPECT_TRUE(q.PasswordUnreadable());
        EXPECT_TRUE(q.ZIPPassword().isEmpty());
        EXPECT_TRUE(q.PasswordError().contains(QStringLiteral("\"X\"")));
        TZIPProject copy(&q);
        EXPECT_TRUE(copy.PasswordUnreadable());
        TVHashedStringList out;
        copy.SaveToList(out, QStringLiteral("P."));
        EXPECT_EQ(out.GetValue(QStringLiteral("P.ZIPPassword")), c.Value);
        // A new password typed by the user replaces the unreadable one.
        copy.SetZIPPassword(QStringLiteral("new"));
        EXPECT_FALSE(copy.PasswordUnreadable());
        Platform::SetProtectionKeyFolder(m_dir.filePath(QStringLiteral("key")));
    }
}

TEST_F(ZIPProjectTest, KeyFileThatOthersCanReadIsRefusedAndMarked) {
    auto p = ToolsProject();
    p->SetZIPPassword(QStringLiteral("pw"));
    TVHashedStringList lst;
    p->SaveToList(lst, QStringLiteral("P."));
    ASSERT_EQ(::chmod(QFile::encodeName(Platform::ProtectionKeyFile()).constData(), 0644), 0);
    Platform::SetProtectionKeyFolder(m_dir.filePath(QStringLiteral("key"))); // forget the cached key

    TZIPProject q;
    ASSERT_TRUE(q.LoadFromList(lst, QStringLiteral("P.")));
    EXPECT_TRUE(q.PasswordUnreadable());
    EXPECT_TRUE(q.PasswordError().contains(QStringLiteral("not private")));
    // Saving a readable password under such a key fails instead of writing it.
    TVHashedStringList out;
    EXPECT_THROW(p->SaveToList(out, QStringLiteral("P.")), Platform::EPlatformError);
    EXPECT_FALSE(out.Text().contains(QStringLiteral("=pw")));
}

TEST_F(ZIPProjectTest, ListOperationsKeepBothListsConsistent) {
    TZIPProjectList list;
    QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                         QStringLiteral("D")};
    for (const QString& n : names) {
        auto p = std::make_unique<TZIPProject>();
        p->SetProjectName(n);
        p->SetGroupName(n == QLatin1String("B") ? QStringLiteral("web") : QStringLiteral("Web"));
        list.AddProject(std::move(p));
    }
    TZIPProject* a = list.FindProject(QStringLiteral("A"));
    TZIPProject* b = list.FindProject(QStringLiteral("B"));
    TZIPProject* c = list.FindProject(QStringLiteral("C"));
    TZIPProject* d = list.FindProject(QStringLiteral("D"));
    EXPECT_EQ(list.FindProject(QStringLiteral("a")), nullptr);

    // Hiding a ticked project unticks it; showing it again puts it last.
    b->SetChecked(true);
    list.SetProjectVisibility(b, false);
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(list.VisibleCount(), 3);
    list.SetProjectVisibility(b, true);
    EXPECT_EQ(list.GetVisibleProject(3), b);
    EXPECT_FALSE(b->Checked());

    // Replacing a visible project keeps the copy's place in both lists.
    auto copy = std::make_unique<TZIPProject>(c);
    copy->SetVersion(QStringLiteral("2"));
    TZIPProject* cc = copy.get();
    ASSERT_TRUE(list.ReplaceProject(c, std::move(copy)));
    EXPECT_EQ(list.GetProject(2), cc);
    EXPECT_EQ(list.GetVisibleProject(1), cc);
    auto stray = std::make_unique<TZIPProject>();
    EXPECT_FALSE(list.ReplaceProject(c, std::move(stray)));
    EXPECT_NE(stray, nullptr); // left with the caller

    // Moving D onto A's place shifts A, B, C by one.
    list.MoveProject(d, a);
    EXPECT_EQ(list.GetProject(0), d);
    EXPECT_EQ(list.GetProject(1), a);
    EXPECT_EQ(list.GetVisibleProject(0), d);

    list.CheckAll();
    list.SetProjectVisibility(a, false);
    EXPECT_EQ(list.CheckedCount(), 3);
    EXPECT_EQ(list.CheckedVisibleCount(), 3);
    list.RemoveCheckedVisible();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetProject(0), a);
    EXPECT_EQ(list.VisibleCount(), 0);

    StringList groups;
    groups.SetSorted(true);
    list.SetProjectVisibility(a, true);
    auto e = std::make_unique<TZIPProject>();
    e->SetProjectName(QStringLiteral("E"));
    e->SetGroupName(QStringLiteral("WEB"));
    list.AddProject(std::move(e));
    list.FillListOfGroups(groups);
    EXPECT_EQ(groups.Count(), 1);
    list.UnCheckAll();
    EXPECT_EQ(list.CheckedCount(), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.VisibleCount(), 0);
}

} // namespace
