/*
 * Checks how tags in braces are replaced in folders, archive names and rename patterns. Each table
 * row becomes one parameterized test that feeds its strings to one function and compares the
 * returned text. Project-wide tags go through expandFolderName and resolveArchiveNameTemplate,
 * which take a clock so that dates are predictable; per-file tags go through archivePathForFile
 * and expandRename, which take a path instead. The last test chains the project-wide steps on a
 * Project.
 */
#include "engine/TagExpansion.h"
#include "store/Project.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// 2024-03-05 14:07:09 local time, the moment every tag case is expanded at.
QDateTime fixedNow() {
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
}
// Passed wherever a date can be written, so {Date} gives 2024_03_05 whatever day the tests run.
const Platform::Clock kClock = fixedNow;

struct FolderCase {
    // Used as the suffix of the generated test name, so it must be unique in its table and hold no
    // spaces or dashes, which GoogleTest rejects.
    const char* name;
    const char* text;
    const char* outDir;
    const char* project;
    const char* version;
    const char* expected;
};

class FolderTags : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderTags, Expand) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(expandFolderName(QString::fromUtf8(c.text), QString::fromUtf8(c.outDir),
                               QString::fromUtf8(c.project), QString::fromUtf8(c.version), kClock),
              QString::fromUtf8(c.expected));
}

// Tags are replaced in turn, and a later one sees text put in by an earlier one: with project
// {Ver} and version 7, /o/{ProjectName} becomes /o/{Ver} and then /o/7. A tag is not searched for
// again in its own replacement. Backslashes typed in the template turn into slashes, yet the one
// inside the out folder a\b survives, so that conversion can't run after the tags are filled in.
const FolderCase kFolders[] = {
    {"AnyLetterCase", "{outdir}/{projectname}", "/out", "Site", "", "/out/Site"},
    {"BackslashesTyped", "\\out\\{Ver}", "", "Site", "1.2", "/out/1.2"},
    {"DateAndTime", "/a/{Date}/{DATETIME}", "", "", "", "/a/2024_03_05/2024_03_05_14_07_09"},
    {"ProjectNamedAfterALaterTag", "/o/{ProjectName}", "", "{Ver}", "7", "/o/7"},
    {"InsertedTextNotRescannedBySamePass", "{ProjectName}", "", "{ProjectName}", "",
     "{ProjectName}"},
    {"UnknownTagStays", "/o/{Foo}/{SrcDir}", "", "P", "", "/o/{Foo}/{SrcDir}"},
    {"SeparatorInTagValueStays", "{OutDir}/x", "a\\b", "", "", "a\\b/x"},
    {"OutDirWithTags", "{OutDir}", "/z/{ProjectName}", "Site", "", "/z/Site"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FolderTags, ::testing::ValuesIn(kFolders),
                         [](const auto& I) { return std::string(I.param.name); });

struct ArchiveCase {
    const char* name;
    const char* nameTemplate;
    const char* outputFolder;
    const char* version;
    const char* expected; // "" = the project has no archive
};

class ArchiveNames : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveNames, Resolve) {
    const ArchiveCase& c = GetParam();
    EXPECT_EQ(resolveArchiveNameTemplate(QString::fromUtf8(c.nameTemplate),
                                         QString::fromUtf8(c.outputFolder), QStringLiteral("Site"),
                                         QString::fromUtf8(c.version), kClock),
              QString::fromUtf8(c.expected));
}

// A relative result gets the output folder in front with one separator between them, whether the
// folder is /out or /out/. Names starting with {SrcDir} or {SrcPath} are exempt, as those tags
// stay in place for archivePathForFile to fill in. An empty result or a lone separator means no
// archive, while {Ver}.zip without a version still gives /out/.zip.
const ArchiveCase kArchives[] = {
    {"TrailingSeparatorOnFolder", "{ProjectName}_{Date}.zip", "/out/", "",
     "/out/Site_2024_03_05.zip"},
    {"NoTrailingSeparator", "{ProjectName}_{Date}.zip", "/out", "", "/out/Site_2024_03_05.zip"},
    {"LeadingSlashIsAbsolute", "/zips/{ProjectName}.zip", "/out", "", "/zips/Site.zip"},
    {"LeadingBackslashIsAbsolute", "\\zips\\a.zip", "/out", "", "/zips/a.zip"},
    {"SingleSeparatorNoArchive", "\\", "/out", "", ""},
    {"TagsExpandToNothing", "{Ver}", "/out", "", ""},
    {"EmptyVersionStillNamed", "{Ver}.zip", "/out", "", "/out/.zip"},
    {"OutDirKeptLiterally", "{OutDir}/{ProjectName}.zip", "/out", "", "/out/{OutDir}/Site.zip"},
    {"SrcDirAnyCaseNotInOutputFolder", "{srcDIR}/files.zip", "/out", "", "{srcDIR}/files.zip"},
    {"SrcPathNotInOutputFolder", "{SrcPath}.zip", "/out", "", "{SrcPath}.zip"},
    {"NoOutputFolderStaysRelative", "a.zip", "", "", "a.zip"},
    {"Subfolder", "sub/{Ver}.zip", "/out", "2.0", "/out/sub/2.0.zip"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveNames, ::testing::ValuesIn(kArchives),
                         [](const auto& I) { return std::string(I.param.name); });

struct SourceCase {
    const char* name;
    const char* nameTemplate;
    const char* source;
    const char* expected;
};

class SourceTags : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceTags, PerFile) {
    const SourceCase& c = GetParam();
    EXPECT_EQ(archivePathForFile(QString::fromUtf8(c.nameTemplate), QString::fromUtf8(c.source)),
              QString::fromUtf8(c.expected));
}

// The extension runs from the last dot of the file name and includes it: read.me.txt splits into
// read.me and .txt. So .gitignore has an empty name, and the dot in the folder a.b doesn't count.
const SourceCase kSources[] = {
    {"SrcPath", "{SrcPath}", "/src/doc/read.me.txt", "/src/doc/read.me.txt"},
    {"SrcDir", "{SrcDir}/x.zip", "/src/doc/read.me.txt", "/src/doc/x.zip"},
    {"SrcFile", "/z/{SrcFile}", "/src/doc/read.me.txt", "/z/read.me.txt"},
    {"SrcName", "/z/{SrcName}", "/src/doc/read.me.txt", "/z/read.me"},
    {"SrcExt", "/z/{SrcExt}", "/src/doc/read.me.txt", "/z/.txt"},
    {"NoExtension", "/z/{SrcName}[{SrcExt}]", "/src/Makefile", "/z/Makefile[]"},
    {"OnlyDotIsAllExtension", "/z/[{SrcName}]{SrcExt}", "/src/.gitignore", "/z/[].gitignore"},
    {"DotInFolderNotAnExtension", "/z/{SrcName}[{SrcExt}]", "/src/a.b/READ", "/z/READ[]"},
    {"DotsResolved", "{SrcDir}/../all.zip", "/src/doc/x.txt", "/src/all.zip"},
    {"EmptyResultAddsNothing", "{SrcExt}", "/src/Makefile", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, SourceTags, ::testing::ValuesIn(kSources),
                         [](const auto& I) { return std::string(I.param.name); });

TEST(SourceTagsRelative, RelativeResultIsTakenAgainstTheCurrentFolder) {
    // The expanded a.zip has no folder, so it lands in the process's current folder, not in /src
    // beside the source.
    EXPECT_EQ(archivePathForFile(QStringLiteral("{SrcName}.zip"), QStringLiteral("/src/a.txt")),
              QDir::current().absoluteFilePath(QStringLiteral("a.zip")));
}

struct RenameCase {
    const char* name;
    const char* rename;
    const char* entryPath;
    const char* expected;
};

class Renames : public ::testing::TestWithParam<RenameCase> {};

TEST_P(Renames, Expand) {
    const RenameCase& c = GetParam();
    EXPECT_EQ(expandRename(QString::fromUtf8(c.rename), QString::fromUtf8(c.entryPath)),
              QString::fromUtf8(c.expected));
}

// {Dir} comes without a trailing separator, so the pattern supplies it; for an entry with no
// folder that separator remains, as in /read.me.bak.
const RenameCase kRenames[] = {
    {"KeepFolderNewExtension", "{Dir}\\{Name}.bak", "doc/read.me.txt", "doc/read.me.bak"},
    {"PathPlusSuffix", "{Path}.orig", "doc/read.me.txt", "doc/read.me.txt.orig"},
    {"JunkPathLeavesLeadingSeparator", "{Dir}\\{Name}.bak", "read.me.txt", "/read.me.bak"},
    {"ExtensionOnly", "x{Ext}", "doc/a.tar.gz", "x.gz"},
    {"FileTag", "old/{File}", "doc/read.me.txt", "old/read.me.txt"},
    {"ProjectTagsStay", "{ProjectName}/{Name}", "a.txt", "{ProjectName}/a"},
    {"NoTags", "same.txt", "doc/x.txt", "same.txt"},
};
INSTANTIATE_TEST_SUITE_P(Cases, Renames, ::testing::ValuesIn(kRenames),
                         [](const auto& I) { return std::string(I.param.name); });

TEST(ProjectTags, OutputFolderAndArchiveNameOfAProject) {
    Project p;
    p.setProjectName(QStringLiteral("Site"));
    p.setVersion(QStringLiteral("3.1"));
    p.setOutputFolder(QStringLiteral("{OutDir}\\{ProjectName}\\{Date}"));
    p.setZipFileName(QStringLiteral("{ProjectName}-{Ver}.zip"));
    // The folder must be expanded first, because the archive name is then placed inside it.
    const QString folder = getProjectOutputFolder(p, QStringLiteral("/out"), kClock);
    EXPECT_EQ(folder, QStringLiteral("/out/Site/2024_03_05"));
    EXPECT_EQ(resolveArchiveNameTemplate(p, folder, kClock),
              QStringLiteral("/out/Site/2024_03_05/Site-3.1.zip"));
}

} // namespace
