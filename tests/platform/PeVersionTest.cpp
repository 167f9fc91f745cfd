/*
 * Runs the PE version reader on images built by PeFixture, whole and damaged, and checks either
 * the four version numbers or a false result. PeFixture::Build turns an Options value into the
 * bytes of an image and, when asked, fills a Layout with the offsets of its fields, which the
 * damage test uses to overwrite single fields. Good images and foreign files go through a file on
 * disk and the path overload, while cut and damaged images stay in memory and go through
 * ReadImage.
 */
#include "platform/PeVersion.h"

#include "../engine/PeFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Platform::PeFileVersion;
using Platform::ReadPeFileVersion;

bool ReadImage(const QByteArray& Image, PeFileVersion& V) {
    return ReadPeFileVersion(reinterpret_cast<const unsigned char*>(Image.constData()),
                             std::size_t(Image.size()), V);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so the
// calling test is marked as failed but goes on. The file is closed, and so flushed, when f goes
// out of scope, before the caller reads it back.
void WriteFile(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Data), Data.size());
}

// MS packs Major in its high 16 bits and Minor in its low 16, and LS does the same for Release and
// Build: 0x00020005 with 0x00010000 reads as 2.5.1.0.
struct GoodCase {
    const char* Name;
    bool Pe32Plus;
    bool Dll;
    uint32_t MS, LS;
    uint16_t Major, Minor, Release, Build;
};

class PeVersionGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(PeVersionGood, ReadsTheFourNumbersFromAFileOnDisk) {
    const GoodCase& c = GetParam();
    PeFixture::Options o;
    o.Pe32Plus = c.Pe32Plus;
    o.Dll = c.Dll;
    o.FileVersionMS = c.MS;
    o.FileVersionLS = c.LS;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(c.Dll ? "lib.dll" : "tool.exe");
    WriteFile(path, PeFixture::Build(o));

    PeFileVersion v;
    ASSERT_TRUE(ReadPeFileVersion(path, v));
    EXPECT_EQ(v.Major, c.Major);
    EXPECT_EQ(v.Minor, c.Minor);
    EXPECT_EQ(v.Release, c.Release);
    EXPECT_EQ(v.Build, c.Build);
}

// The last row has halves with the top bit set: 0xFFFF8000 must give 65535 and 32768, which a
// reader using signed 16-bit halves would turn negative.
const GoodCase kGood[] = {
    {"Exe32", false, false, 0x00010002, 0x00030004, 1, 2, 3, 4},
    {"Dll32", false, true, 0x000A0000, 0x00000000, 10, 0, 0, 0},
    {"Exe64", true, false, 0x00020005, 0x00010000, 2, 5, 1, 0},
    {"Dll64HighHalves", true, true, 0xFFFF8000, 0x7FFF0001, 65535, 32768, 32767, 1},
};
// Name becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, PeVersionGood, ::testing::ValuesIn(kGood),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Files that are not PE images, or PE images without a version resource.
TEST(PeVersionNone, OtherFilesHaveNoVersion) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The literal is split after \x7F because a hex escape takes in each hex digit that follows,
    // and the E of ELF is one. The padding to 256 bytes makes the file long enough to have an
    // offset field at 0x3C, so shortness is not what gives it away.
    QByteArray elf("\x7F" "ELF\x02\x01\x01", 7);
    elf.resize(256, '\0');
    PeFixture::Options noResource;
    noResource.WithVersion = false;
    const struct {
        const char* Name;
        QByteArray Data;
    } files[] = {
        {"elf", elf},
        {"text.txt", "Version: 1.2.3.4\r\nMZ is not at the start\r\n"},
        {"empty.exe", QByteArray()},
        {"mz-only.exe", QByteArray("MZ")},
        {"no-version.exe", PeFixture::Build(noResource)},
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(f.Name);
        WriteFile(path, f.Data);
        PeFileVersion v;
        EXPECT_FALSE(ReadPeFileVersion(path, v)) << f.Name;
    }
    PeFileVersion v;
    EXPECT_FALSE(ReadPeFileVersion(dir.filePath("missing.exe"), v));
    // A path that exists but is a folder gives false, just as a missing file does.
    EXPECT_FALSE(ReadPeFileVersion(dir.path(), v)) << "a folder";
}

// Every cut of a valid image short of its end loses part of the version
// block (the fixture ends with it), so each must give false.
TEST(PeVersionNone, EveryTruncationGivesFalse) {
    for (bool plus : {false, true}) {
        PeFixture::Options o;
        o.Pe32Plus = plus;
        const QByteArray image = PeFixture::Build(o);
        PeFileVersion v;
        // Shows that the whole image can be read; otherwise the cuts below could give false for
        // some unrelated reason.
        ASSERT_TRUE(ReadImage(image, v));
        for (int n = 0; n < image.size(); ++n) {
            // A copy of exactly n bytes, so that a read past the end is a
            // real out-of-bounds access for the sanitizers to catch.
            const QByteArray cut(image.constData(), n);
            EXPECT_FALSE(ReadImage(cut, v)) << "cut at " << n << (plus ? " (PE32+)" : "");
        }
    }
}

// One way to spoil a valid image: Apply edits the bytes in place at offsets taken from the Layout
// of that same image.
struct Damage {
    const char* Name;
    std::function<void(QByteArray&, const PeFixture::Layout&)> Apply;
};

void Put32(QByteArray& B, int At, uint32_t V) { PeFixture::detail::put32(B, At, V); }
void Put16(QByteArray& B, int At, uint32_t V) { PeFixture::detail::put16(B, At, V); }

TEST(PeVersionNone, DamagedImagesGiveFalse) {
    // Values are chosen to slip past careless bounds checks. With a PE offset of 0xFFFFFFFE,
    // adding 4 in 32 bits wraps to 2, which looks as if it were inside the file.
    const Damage damages[] = {
        {"pe offset past end", [](QByteArray& b, const auto&) { Put32(b, 0x3C, 0x7FFFFFF0); }},
        {"pe offset wraps", [](QByteArray& b, const auto&) { Put32(b, 0x3C, 0xFFFFFFFE); }},
        {"bad pe signature", [](QByteArray& b, const auto& l) { b[l.PeHeader + 1] = 'X'; }},
        {"unknown magic", [](QByteArray& b, const auto& l) { Put16(b, l.OptionalMagic, 0x107); }},
        {"section count beyond file", [](QByteArray& b, const auto& l) { Put16(b, l.SectionCount, 0xFFFF); }},
        {"no sections", [](QByteArray& b, const auto& l) { Put16(b, l.SectionCount, 0); }},
        {"resource rva outside sections", [](QByteArray& b, const auto& l) { Put32(b, l.ResourceDirectory, 0x90000000); }},
        {"raw data offset past end", [](QByteArray& b, const auto& l) { Put32(b, l.SectionTable + 20, 0xFFFFFF00); }},
        {"raw size huge", [](QByteArray& b, const auto& l) {
             // A lying section size must still be clipped to the file; the
             // tree then points its data entry past the end.
             Put32(b, l.SectionTable + 16, 0xFFFFFFFF);
             // A size of 1 MiB fits the claimed section size of nearly 4 GiB, so only a check
             // against the real file length refuses it.
             Put32(b, l.DataEntry + 4, 0x00100000);
         }},
        {"type directory offset past tree", [](QByteArray& b, const auto& l) {
             // The top bit marks the entry as leading to a subdirectory; the other 31 bits are its
             // offset from the start of the resource tree.
             Put32(b, l.VersionTypeEntry + 4, 0x80000000u | 0x00FFFFF0u);
         }},
        {"directory points back at root", [](QByteArray& b, const auto& l) {
             // Offset 0 with the directory bit is the root itself, so a walk that followed such
             // links without a bound would not end.
             Put32(b, l.VersionTypeEntry + 4, 0x80000000u);
         }},
        {"entry count huge", [](QByteArray& b, const auto& l) { Put16(b, l.ResourceRoot + 14, 0xFFFF); Put16(b, l.VersionTypeEntry, 17); }},
        {"data entry size past end", [](QByteArray& b, const auto& l) { Put32(b, l.DataEntry + 4, 0x7FFFFFFF); }},
        {"data rva past section", [](QByteArray& b, const auto& l) { Put32(b, l.DataEntry, 0x00FFFFFF); }},
        {"version block length too short", [](QByteArray& b, const auto& l) { Put16(b, l.VersionInfo, 20); }},
        {"fixed info too short", [](QByteArray& b, const auto& l) { Put16(b, l.VersionInfo + 2, 40); }},
        {"wrong key", [](QByteArray& b, const auto& l) { Put16(b, l.VersionInfo + 6, 'W'); }},
        {"wrong fixed signature", [](QByteArray& b, const auto& l) { Put32(b, l.FixedInfo, 0xFEEF04BE); }},
    };
    for (bool plus : {false, true}) {
        PeFixture::Options o;
        o.Pe32Plus = plus;
        PeFixture::Layout layout;
        // The layout is taken anew for each format, because the PE32 and PE32+ optional headers
        // differ in size and shift what follows.
        const QByteArray good = PeFixture::Build(o, &layout);
        for (const Damage& d : damages) {
            // Each damage starts from the intact image, so that damages do not add up and hide one
            // another.
            QByteArray bad = good;
            d.Apply(bad, layout);
            PeFileVersion v;
            EXPECT_FALSE(ReadImage(bad, v)) << d.Name << (plus ? " (PE32+)" : "");
        }
    }
}

} // namespace
