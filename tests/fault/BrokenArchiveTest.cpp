// A table of broken and hostile archives, each made here from a sound one,
// each met by a real build that would add a file to it. The build must fail
// with the loader's exact words, and the file on disk must stay byte for
// byte as it was: saving what could be read would cut the archive down.
// Offsets follow PKWARE APPNOTE 4.3.7 (local header), 4.3.12 (central
// record) and 4.3.16 (end record).

#include "FaultSupport.h"

#include "archive/ZipArchive.h"

#include <cstring>
#include <functional>

namespace {

using namespace faulttest;

void put16(QByteArray& B, qsizetype At, uint16_t V) { std::memcpy(B.data() + At, &V, 2); }
void put32(QByteArray& B, qsizetype At, uint32_t V) { std::memcpy(B.data() + At, &V, 4); }
uint16_t get16(const QByteArray& B, qsizetype At) {
    uint16_t v;
    std::memcpy(&v, B.constData() + At, 2);
    return v;
}
uint32_t get32(const QByteArray& B, qsizetype At) {
    uint32_t v;
    std::memcpy(&v, B.constData() + At, 4);
    return v;
}

// A sound archive of two entries, "a.txt" (deflated, with an extra block
// of 8 bytes, ID 0xCAFE) and "b.txt", with an archive comment of 5 bytes,
// and where its records start.
struct TSound {
    QByteArray Bytes;
    qsizetype Local0 = 0, Data0 = 0, Local1 = 0, Data1 = 0, Central0 = 0, Central1 = 0, End = 0;

    TSound() {
        TZipFile z;
        z.AddFile("a.txt", 0);
        z.SetUncompressed(0, QByteArray("alpha alpha alpha alpha\n"));
        z.Files[0].extrafield = QByteArray("\xFE\xCA\x04\x00wxyz", 8);
        z.Files[0].CommonFileHeader.ExtraFieldLength = 8;
        z.CentralDirectory[0].extrafield = z.Files[0].extrafield;
        z.CentralDirectory[0].CommonFileHeader.ExtraFieldLength = 8;
        z.AddFile("b.txt", 0);
        z.SetUncompressed(1, QByteArray("bravo\n"));
        z.ZipFileComment = "hello";
        Bytes = z.SaveToBytes();
        Local0 = 0;
        Data0 = 30 + get16(Bytes, 26) + get16(Bytes, 28);
        Local1 = Data0 + qsizetype(get32(Bytes, 18));
        Data1 = Local1 + 30 + get16(Bytes, Local1 + 26) + get16(Bytes, Local1 + 28);
        End = Bytes.size() - 22 - 5;
        Central0 = qsizetype(get32(Bytes, End + 16));
        Central1 = Central0 + 46 + get16(Bytes, Central0 + 28) + get16(Bytes, Central0 + 30) + get16(Bytes, Central0 + 32);
    }
};

struct TCase {
    const char* Name;
    std::function<QByteArray(const TSound&)> Make;
    const char* Reason;  // the loader's words after "cannot be read whole: "
};

QByteArray cut(const TSound& S, qsizetype Length) { return S.Bytes.left(Length); }

QByteArray changed(const TSound& S, const std::function<void(QByteArray&)>& Change) {
    QByteArray b = S.Bytes;
    Change(b);
    return b;
}

// A local header's 16-bit field at Offset inside the header; central
// records and the end record are reached the same way.
QByteArray local16(const TSound& S, qsizetype Header, qsizetype Offset, uint16_t V) {
    return changed(S, [&](QByteArray& b) { put16(b, Header + Offset, V); });
}
QByteArray at32(const TSound& S, qsizetype At, uint32_t V) {
    return changed(S, [&](QByteArray& b) { put32(b, At, V); });
}

// Both copies of entry 0's extra field replaced by Extra (same length 8).
QByteArray extra0(const TSound& S, const QByteArray& Extra) {
    return changed(S, [&](QByteArray& b) {
        b.replace(30 + 5, 8, Extra);
        b.replace(S.Central0 + 46 + 5, 8, Extra);
    });
}

// A record of Signature put between the last entry's data and the central
// directory, as a writer of another layout would have it.
QByteArray inserted(const TSound& S, qsizetype At, const QByteArray& Record) {
    QByteArray b = S.Bytes;
    b.insert(At, Record);
    return b;
}

QByteArray manyEntries() {
    QByteArray b;
    for (int i = 0; i < 65536; ++i) {
        QByteArray h(30, '\0');
        put32(h, 0, 0x04034B50);
        put16(h, 4, 20);
        // Distinct names, so that the count is what the loader meets first.
        put16(h, 26, 4);
        b += h + QByteArray::number(i, 16).rightJustified(4, '0');
    }
    return b;
}

const TCase kCases[] = {
    {"Empty", [](const TSound&) { return QByteArray(); }, "the file is empty, not a ZIP archive"},
    {"OneByte", [](const TSound& S) { return cut(S, 1); }, "the file is too short to be a ZIP archive"},
    {"TwoBytes", [](const TSound& S) { return cut(S, 2); }, "the file is too short to be a ZIP archive"},
    {"ThreeBytes", [](const TSound& S) { return cut(S, 3); }, "the file is too short to be a ZIP archive"},
    {"Text", [](const TSound&) { return QByteArray("not an archive at all\n"); }, "the file does not start with a ZIP record"},
    {"WindowsProgram", [](const TSound&) { return QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8); }, "the file does not start with a ZIP record"},
    {"Gzip", [](const TSound&) { return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8); }, "the file does not start with a ZIP record"},
    {"SelfExtractorStub", [](const TSound& S) { return QByteArray("#!/bin/sh\nexit 0\n") + S.Bytes; }, "the file does not start with a ZIP record"},
    {"SpannedMarker", [](const TSound& S) { return QByteArray("PK\x07\x08", 4) + S.Bytes; }, "the file does not start with a ZIP record"},
    {"CutInLocalHeader", [](const TSound& S) { return cut(S, 17); }, "the archive ends inside a local header"},
    {"CutInName", [](const TSound& S) { return cut(S, 32); }, "the archive ends inside an entry name"},
    {"CutInExtraField", [](const TSound& S) { return cut(S, 38); }, "the archive ends inside an extra field"},
    {"CutInData", [](const TSound& S) { return cut(S, S.Data0 + 3); }, "the archive ends inside the data of an entry"},
    {"CutInSecondHeader", [](const TSound& S) { return cut(S, S.Local1 + 12); }, "the archive ends inside a local header"},
    {"CutBeforeCentral", [](const TSound& S) { return cut(S, S.Central0); }, "the archive ends before its end record"},
    {"CutInCentralRecord", [](const TSound& S) { return cut(S, S.Central0 + 20); }, "the archive ends inside a central record"},
    {"CutInCentralName", [](const TSound& S) { return cut(S, S.Central0 + 48); }, "the archive ends inside a central record's name"},
    {"CutInCentralExtra", [](const TSound& S) { return cut(S, S.Central0 + 53); }, "the archive ends inside a central record's extra field"},
    {"CutAfterCentral", [](const TSound& S) { return cut(S, S.End + 2); }, "the archive ends before its end record"},
    {"CutInEndRecord", [](const TSound& S) { return cut(S, S.End + 12); }, "the archive ends inside the end record"},
    {"CutInComment", [](const TSound& S) { return cut(S, S.Bytes.size() - 2); }, "the archive ends inside the archive comment"},
    {"CentralCommentTooLong", [](const TSound& S) { return local16(S, S.Central1, 32, 0x4000); }, "the archive ends inside a central record's comment"},
    {"NameLengthTooLong", [](const TSound& S) { return local16(S, S.Local1, 26, 0xFFFF); }, "the archive ends inside an entry name"},
    {"DataSizeTooLong", [](const TSound& S) { return at32(S, S.Local1 + 18, 0x7FFFFFFF); }, "the archive ends inside the data of an entry"},
    {"TrailingBytes", [](const TSound& S) { return S.Bytes + "tail"; }, "data follows the end of the archive"},
    {"CommentShorterThanSaid", [](const TSound& S) { return local16(S, S.End, 20, 2); }, "data follows the end of the archive"},
    {"DataDescriptorFlag", [](const TSound& S) { return local16(S, S.Local0, 6, 0x0008); }, "\"a.txt\" keeps its sizes in a data descriptor, which is not supported"},
    {"Zip64CompressedSize", [](const TSound& S) { return at32(S, S.Local0 + 18, 0xFFFFFFFF); }, "\"a.txt\" has ZIP64 sizes, which are not supported"},
    {"Zip64UncompressedSize", [](const TSound& S) { return at32(S, S.Local1 + 22, 0xFFFFFFFF); }, "\"b.txt\" has ZIP64 sizes, which are not supported"},
    {"Zip64ExtraBlock", [](const TSound& S) { return extra0(S, QByteArray("\x01\x00\x04\x00wxyz", 8)); }, "\"a.txt\" has ZIP64 sizes, which are not supported"},
    {"ExtraBlockPastField", [](const TSound& S) { return extra0(S, QByteArray("\xFE\xCA\x05\x00wxyz", 8)); }, "an extra block of \"a.txt\" runs past its field"},
    {"ExtraFieldCutShort", [](const TSound& S) { return extra0(S, QByteArray("\xFE\xCA\x01\x00wxyz", 8)); }, "the extra field of \"a.txt\" is cut short"},
    {"AesFieldWrongSize", [](const TSound& S) { return extra0(S, QByteArray("\x01\x99\x04\x00\x02\x00\x41\x45", 8)); }, "the AES extra field of \"a.txt\" is malformed"},
    {"AesStrengthZero", [](const TSound& S) {
         return changed(S, [&](QByteArray& b) {
             const QByteArray f("\x01\x99\x07\x00\x02\x00\x41\x45\x00\x08\x00", 11);
             b.replace(30 + 5, 8, f);
             put16(b, 28, 11);
         });
     }, "the AES extra field of \"a.txt\" names an unknown key strength"},
    {"AesStrengthFour", [](const TSound& S) {
         return changed(S, [&](QByteArray& b) {
             b.replace(30 + 5, 8, QByteArray("\x01\x99\x07\x00\x02\x00\x41\x45\x04\x08\x00", 11));
             put16(b, 28, 11);
         });
     }, "the AES extra field of \"a.txt\" names an unknown key strength"},
    {"DataDescriptorRecord", [](const TSound& S) { return inserted(S, S.Local1, QByteArray("PK\x07\x08\0\0\0\0\0\0\0\0\0\0\0\0", 16)); }, "the archive holds data descriptors, which are not supported"},
    {"Zip64EndRecord", [](const TSound& S) { return inserted(S, S.Central0, QByteArray("PK\x06\x06", 4)); }, "the archive has ZIP64 records, which are not supported"},
    {"Zip64Locator", [](const TSound& S) { return inserted(S, S.Central0, QByteArray("PK\x06\x07", 4)); }, "the archive has ZIP64 records, which are not supported"},
    {"UnknownRecord", [](const TSound& S) { return inserted(S, S.Central0, QByteArray("PK\x05\x05", 4)); }, "the archive holds records of an unexpected kind"},
    {"GarbageBetweenEntries", [](const TSound& S) { return inserted(S, S.Local1, QByteArray("zzzz")); }, "the archive holds records of an unexpected kind"},
    {"LocalHeaderAfterCentral", [](const TSound& S) { return inserted(S, S.End, S.Bytes.left(S.Data0)); }, "the archive holds records of an unexpected kind"},
    {"CentralRecordTwice", [](const TSound& S) {
         return inserted(S, S.End, S.Bytes.mid(S.Central1, S.End - S.Central1));
     }, "the central directory has more records than the archive has entries"},
    {"CentralRecordMissing", [](const TSound& S) {
         QByteArray b = S.Bytes;
         b.remove(S.Central1, S.End - S.Central1);
         return b;
     }, "the central directory lacks records for some entries"},
    {"CentralOffsetWrong", [](const TSound& S) { return at32(S, S.Central1 + 42, 0); }, "the central record of \"b.txt\" points elsewhere than its entry"},
    {"CentralOffsetPastEnd", [](const TSound& S) { return at32(S, S.Central0 + 42, 0x7FFFFFF0); }, "the central record of \"a.txt\" points elsewhere than its entry"},
    {"CentralOnOtherDisk", [](const TSound& S) { return local16(S, S.Central0, 34, 1); }, "the central record of \"a.txt\" points elsewhere than its entry"},
    {"CentralInOtherOrder", [](const TSound& S) {
         QByteArray b = S.Bytes;
         const QByteArray first = b.mid(S.Central0, S.Central1 - S.Central0);
         const QByteArray second = b.mid(S.Central1, S.End - S.Central1);
         b.replace(S.Central0, S.End - S.Central0, second + first);
         return b;
     }, "the central record of \"b.txt\" points elsewhere than its entry"},
    {"CentralNameDiffers", [](const TSound& S) { return changed(S, [&](QByteArray& b) { b[S.Central1 + 46] = 'c'; }); }, "the central record of \"c.txt\" does not match its entry"},
    {"CentralNameOtherCase", [](const TSound& S) { return changed(S, [&](QByteArray& b) { b[S.Central0 + 46] = 'A'; }); }, "the central record of \"A.txt\" does not match its entry"},
    {"CentralMethodDiffers", [](const TSound& S) { return local16(S, S.Central0, 10, 0); }, "the central record of \"a.txt\" does not match its entry"},
    {"CentralCrcDiffers", [](const TSound& S) { return at32(S, S.Central1 + 16, 0x12345678); }, "the central record of \"b.txt\" does not match its entry"},
    {"CentralCompressedSizeDiffers", [](const TSound& S) { return at32(S, S.Central0 + 20, 1); }, "the central record of \"a.txt\" does not match its entry"},
    {"CentralSizeDiffers", [](const TSound& S) { return at32(S, S.Central1 + 24, 99); }, "the central record of \"b.txt\" does not match its entry"},
    {"EndOnOtherDisk", [](const TSound& S) { return local16(S, S.End, 4, 1); }, "the archive spans several disks"},
    {"EndCentralOnOtherDisk", [](const TSound& S) { return local16(S, S.End, 6, 2); }, "the archive spans several disks"},
    {"EndCountOnDiskWrong", [](const TSound& S) { return local16(S, S.End, 8, 1); }, "the end record counts a different number of entries"},
    {"EndTotalCountWrong", [](const TSound& S) { return local16(S, S.End, 10, 65535); }, "the end record counts a different number of entries"},
    {"EndCentralSizeWrong", [](const TSound& S) { return at32(S, S.End + 12, 1); }, "the end record places the central directory elsewhere"},
    {"EndCentralOffsetWrong", [](const TSound& S) { return at32(S, S.End + 16, 0); }, "the end record places the central directory elsewhere"},
    {"EndOffsetZip64Sentinel", [](const TSound& S) { return at32(S, S.End + 16, 0xFFFFFFFF); }, "the end record places the central directory elsewhere"},
    {"EmptyArchiveWithTail", [](const TSound&) { return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') + "x"; }, "data follows the end of the archive"},
    {"EmptyArchiveCountsOne", [](const TSound&) {
         QByteArray b = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
         put16(b, 10, 1);
         return b;
     }, "the end record counts a different number of entries"},
    {"MoreThan65535Entries", [](const TSound&) { return manyEntries(); }, "the archive holds more than 65535 entries"},
};

class BrokenArchive : public ::testing::TestWithParam<TCase> {};

TEST_P(BrokenArchive, BuildFailsWithTheLoadersWordsAndLeavesTheFileAlone) {
    const TCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.path() + QStringLiteral("/src");
    const QString out = dir.path() + QStringLiteral("/out");
    const QString added = MakeFile(source, QStringLiteral("new.txt"), "new content\n");
    QDir().mkpath(out);
    const QString archive = out + QStringLiteral("/target.zip");
    const QByteArray before = c.Make(TSound());
    ASSERT_TRUE(qxtest::WriteBytes(archive, before));

    auto project = MakeProject(source, archive);
    project->SetOverwrite(false);
    project->SetDeleteAddedFiles(true);
    TRecordingReporter reporter;
    const std::string error = BuildError(*project, reporter);

    EXPECT_EQ(error, "The archive \"" + archive.toStdString() + "\" cannot be read whole: " + c.Reason + ".");
    EXPECT_EQ(qxtest::ReadBytes(archive), before) << "the refused archive was changed on disk";
    EXPECT_EQ(Leftovers(out, {QStringLiteral("target.zip")}), QStringList());
    EXPECT_TRUE(QFile::exists(added)) << "a source was deleted although nothing was saved";
    EXPECT_TRUE(reporter.History.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenArchive, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& I) { return std::string(I.param.Name); });

// The sound archive the table starts from loads, and a build adds to it:
// every case above differs from it only in what it breaks.
TEST(BrokenArchiveBase, TheSoundArchiveTakesTheNewFile) {
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/src");
    MakeFile(source, QStringLiteral("new.txt"), "new content\n");
    const QString archive = dir.path() + QStringLiteral("/target.zip");
    ASSERT_TRUE(qxtest::WriteBytes(archive, TSound().Bytes));
    auto project = MakeProject(source, archive);
    TRecordingReporter reporter;
    ASSERT_EQ(BuildError(*project, reporter), "");
    EXPECT_EQ(buildtest::EntryNames(archive), (QStringList{"a.txt", "b.txt", "new.txt"}));
}

TEST(BrokenArchiveBase, TheTableHoldsAtLeastFiftyDistinctArchives) {
    QSet<QByteArray> distinct;
    const TSound s;
    for (const TCase& c : kCases)
        distinct.insert(c.Make(s));
    EXPECT_GE(distinct.size(), 50);
    EXPECT_EQ(distinct.size(), qsizetype(std::size(kCases)));
}

} // namespace
