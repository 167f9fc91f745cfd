/*
 * Checks that readPeFileVersion extracts four version numbers from a PE image and returns false
 * when it cannot. Images come from the fixture's build function and reach the reader either
 * through a file in a temporary directory or directly as a memory buffer. One group compares the
 * numbers with expected values. The others feed in files that hold no version, images cut at every
 * length, and images with targeted damage, and expect false. Both the 32-bit and the 64-bit header
 * layouts are covered.
 */
#include "engine/PeVersion.h"

#include "PeFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The size passed here is the reader's only bound on the buffer, so it must be the exact length of
// the array.
bool readImage(const QByteArray& image, PeFileVersion& v) {
    return readPeFileVersion(reinterpret_cast<const unsigned char*>(image.constData()),
                             std::size_t(image.size()), v);
}

// The ASSERT macros need a void function and return only from this helper, so after a failure here
// the calling test still runs on.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// The expected numbers are written out by hand, not computed from ms and ls, so a mistake in
// splitting the words cannot cancel itself out.
struct GoodCase {
    const char* name;
    bool pe32Plus;
    bool dll;
    // Each word packs two numbers, high half first: ms 0x00020005 gives major 2 and minor 5.
    uint32_t ms, ls;
    uint16_t major, minor, release, build;
};

class PeVersionGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(PeVersionGood, ReadsTheFourNumbersFromAFileOnDisk) {
    const GoodCase& c = GetParam();
    qxtest::pe::Options o;
    o.pe32Plus = c.pe32Plus;
    o.dll = c.dll;
    o.fileVersionMs = c.ms;
    o.fileVersionLs = c.ls;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(c.dll ? "lib.dll" : "tool.exe");
    writeFile(path, qxtest::pe::build(o));

    PeFileVersion v;
    ASSERT_TRUE(readPeFileVersion(path, v));
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.release, c.release);
    EXPECT_EQ(v.build, c.build);
}

// The last row sets the top bit of three halves; 0xFFFF8000 must read as 65535 and 32768, which a
// signed 16-bit conversion would turn negative.
const GoodCase kGood[] = {
    {"Exe32", false, false, 0x00010002, 0x00030004, 1, 2, 3, 4},
    {"Dll32", false, true, 0x000A0000, 0x00000000, 10, 0, 0, 0},
    {"Exe64", true, false, 0x00020005, 0x00010000, 2, 5, 1, 0},
    {"Dll64HighHalves", true, true, 0xFFFF8000, 0x7FFF0001, 65535, 32768, 32767, 1},
};
// GoogleTest uses the returned string in the test name, so each name must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Images, PeVersionGood, ::testing::ValuesIn(kGood),
                         [](const auto& Info) { return std::string(Info.param.name); });

// Files that are not PE images, or PE images without a version resource.
TEST(PeVersionNone, OtherFilesHaveNoVersion) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
    // escape.
    QByteArray elf("\x7F"
                   "ELF\x02\x01\x01",
                   7);
    elf.resize(256, '\0');
    // The icon and manifest entries remain in this image, so it has a resource tree to search but
    // no type 16 in it.
    qxtest::pe::Options noResource;
    noResource.withVersion = false;
    const struct {
        const char* name;
        QByteArray data;
    } files[] = {
        {"elf", elf},
        {"text.txt", "Version: 1.2.3.4\r\nMZ is not at the start\r\n"},
        {"empty.exe", QByteArray()},
        {"mz-only.exe", QByteArray("MZ")},
        {"no-version.exe", qxtest::pe::build(noResource)},
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(f.name);
        writeFile(path, f.data);
        PeFileVersion v;
        EXPECT_FALSE(readPeFileVersion(path, v)) << f.name;
    }
    PeFileVersion v;
    EXPECT_FALSE(readPeFileVersion(dir.filePath("missing.exe"), v));
    EXPECT_FALSE(readPeFileVersion(dir.path(), v)) << "a folder";
}

// Every cut of a valid image short of its end loses part of the version
// block (the fixture ends with it), so each must give false.
TEST(PeVersionNone, EveryTruncationGivesFalse) {
    for (bool plus : {false, true}) {
        qxtest::pe::Options o;
        o.pe32Plus = plus;
        const QByteArray image = qxtest::pe::build(o);
        PeFileVersion v;
        // The whole image must be readable first, otherwise the false results below would prove
        // nothing about the cuts.
        ASSERT_TRUE(readImage(image, v));
        for (int n = 0; n < image.size(); ++n) {
            // A copy of exactly n bytes, so that a read past the end is a
            // real out-of-bounds access for the sanitizers to catch.
            const QByteArray cut(image.constData(), n);
            EXPECT_FALSE(readImage(cut, v)) << "cut at " << n << (plus ? " (PE32+)" : "");
        }
    }
}

struct Damage {
    const char* name;
    std::function<void(QByteArray&, const qxtest::pe::Layout&)> apply;
};

void put32(QByteArray& b, int at, uint32_t v) {
    qxtest::pe::detail::put32(b, at, v);
}
void put16(QByteArray& b, int at, uint32_t v) {
    qxtest::pe::detail::put16(b, at, v);
}

TEST(PeVersionNone, DamagedImagesGiveFalse) {
    // The wrap case relies on 32-bit arithmetic: 0xFFFFFFFE plus the 4 signature bytes becomes 2,
    // which looks like a valid position.
    const Damage damages[] = {
        {"pe offset past end", [](QByteArray& b, const auto&) { put32(b, 0x3C, 0x7FFFFFF0); }},
        {"pe offset wraps", [](QByteArray& b, const auto&) { put32(b, 0x3C, 0xFFFFFFFE); }},
        {"bad pe signature", [](QByteArray& b, const auto& l) { b[l.peHeader + 1] = 'X'; }},
        {"unknown magic", [](QByteArray& b, const auto& l) { put16(b, l.optionalMagic, 0x107); }},
        {"section count beyond file",
         [](QByteArray& b, const auto& l) { put16(b, l.sectionCount, 0xFFFF); }},
        {"no sections", [](QByteArray& b, const auto& l) { put16(b, l.sectionCount, 0); }},
        {"resource rva outside sections",
         [](QByteArray& b, const auto& l) { put32(b, l.resourceDirectory, 0x90000000); }},
        {"raw data offset past end",
         [](QByteArray& b, const auto& l) { put32(b, l.sectionTable + 20, 0xFFFFFF00); }},
        {"raw size huge",
         [](QByteArray& b, const auto& l) {
             // A lying section size must still be clipped to the file; the
             // tree then points its data entry past the end.
             put32(b, l.sectionTable + 16, 0xFFFFFFFF);
             // The huge raw size leaves all offsets intact, so this second change is what makes
             // the version data unreachable: 1 MiB is asked for from an image of under 1 KiB.
             put32(b, l.dataEntry + 4, 0x00100000);
         }},
        {"type directory offset past tree",
         [](QByteArray& b, const auto& l) {
             // The top bit marks a subdirectory and the lower 31 bits are its offset from the tree
             // root, so an offset of 0, as in the next case, leads to the root itself.
             put32(b, l.versionTypeEntry + 4, 0x80000000u | 0x00FFFFF0u);
         }},
        {"directory points back at root",
         [](QByteArray& b, const auto& l) { put32(b, l.versionTypeEntry + 4, 0x80000000u); }},
        {"entry count huge",
         [](QByteArray& b, const auto& l) {
             put16(b, l.resourceRoot + 14, 0xFFFF);
             // With its id still 16 the version entry would be found before the false count
             // mattered; as 17 it no longer matches, and the search goes on towards 65535 entries.
             put16(b, l.versionTypeEntry, 17);
         }},
        {"data entry size past end",
         [](QByteArray& b, const auto& l) { put32(b, l.dataEntry + 4, 0x7FFFFFFF); }},
        {"data rva past section",
         [](QByteArray& b, const auto& l) { put32(b, l.dataEntry, 0x00FFFFFF); }},
        {"version block length too short",
         [](QByteArray& b, const auto& l) { put16(b, l.versionInfo, 20); }},
        {"fixed info too short",
         [](QByteArray& b, const auto& l) { put16(b, l.versionInfo + 2, 40); }},
        {"wrong key", [](QByteArray& b, const auto& l) { put16(b, l.versionInfo + 6, 'W'); }},
        {"wrong fixed signature",
         [](QByteArray& b, const auto& l) { put32(b, l.fixedInfo, 0xFEEF04BE); }},
    };
    for (bool plus : {false, true}) {
        qxtest::pe::Options o;
        o.pe32Plus = plus;
        qxtest::pe::Layout layout;
        // The layout is taken anew for each format, because the PE32+ optional header is 16 bytes
        // longer and moves the section table.
        const QByteArray good = qxtest::pe::build(o, &layout);
        for (const Damage& d : damages) {
            // Each damage starts from its own copy, so changes never add up across cases.
            QByteArray bad = good;
            d.apply(bad, layout);
            PeFileVersion v;
            EXPECT_FALSE(readImage(bad, v)) << d.name << (plus ? " (PE32+)" : "");
        }
    }
}

} // namespace
