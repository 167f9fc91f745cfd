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

using namespace qxtest::fault;

// The value is copied in the host's byte order, which gives ZIP's little-endian fields on a
// little-endian host. There is no bounds check, so at + 2 must not pass the end of the array.
// QByteArray::data() detaches first, so a copy that still shares its bytes with a Sound is changed
// alone.
void put16(QByteArray& b, qsizetype at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}
void put32(QByteArray& b, qsizetype at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
// Copying through memcpy allows an odd offset, which ZIP records often have because names and
// extra fields vary in length. As in put16, the caller must keep at + 2 inside the array.
uint16_t get16(const QByteArray& b, qsizetype at) {
    uint16_t v;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}
uint32_t get32(const QByteArray& b, qsizetype at) {
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// A sound archive of two entries, "a.txt" (deflated, with an extra block
// of 8 bytes, ID 0xCAFE) and "b.txt", with an archive comment of 5 bytes,
// and where its records start.
struct Sound {
    // The whole archive as saved. The cases take copies of it and leave it as it is, so one Sound
    // can serve many of them.
    QByteArray bytes;
    // Byte offsets from the start of bytes: local at an entry's local header, data at its first
    // content byte, central at its central record, end at the end record. They hold for the
    // unchanged archive only; after an insertion or removal, those behind that point are stale.
    qsizetype local0 = 0, data0 = 0, local1 = 0, data1 = 0, central0 = 0, central1 = 0, end = 0;

    // Builds the archive in memory, then reads the offsets back out of the saved bytes, since the
    // deflated size is not known beforehand. The cases rely on this exact shape: names of 5 bytes,
    // an extra field of 8 on the first entry alone, and a 5-byte comment.
    Sound() {
        ZipArchive z;
        qxtest::addEntry(z, "a.txt", QByteArray("alpha alpha alpha alpha\n"));
        // The block is ID FE CA, length 04 00, then four bytes of payload, 8 in all. The explicit
        // size is needed because the literal holds a zero byte, where a plain char pointer would
        // end.
        z.files[0].extrafield = QByteArray("\xFE\xCA\x04\x00wxyz", 8);
        // The header's length must match the 8 bytes put in extrafield, as data0 is worked out
        // from the saved length.
        z.files[0].commonFileHeader.extraFieldLength = 8;
        // The central record carries its own copy of the field and its own length; extra0 later
        // overwrites both copies in place.
        z.centralDirectory[0].extrafield = z.files[0].extrafield;
        z.centralDirectory[0].commonFileHeader.extraFieldLength = 8;
        qxtest::addEntry(z, "b.txt", QByteArray("bravo\n"));
        z.zipFileComment = "hello";
        bytes = z.saveToBytes();
        local0 = 0;
        // The length fields at 26 (name) and 28 (extra) give 30 + 5 + 8 = 43.
        data0 = 30 + get16(bytes, 26) + get16(bytes, 28);
        // The compressed size is at offset 18 of the first header, which starts at 0. The second
        // entry follows that data directly, with nothing between them.
        local1 = data0 + qsizetype(get32(bytes, 18));
        data1 = local1 + 30 + get16(bytes, local1 + 26) + get16(bytes, local1 + 28);
        // The end record is 22 bytes and is followed only by the comment, "hello". A comment of
        // another length needs the 5 changed here, or each offset taken from end is wrong.
        end = bytes.size() - 22 - 5;
        central0 = qsizetype(get32(bytes, end + 16));
        // A central record is 46 fixed bytes plus name, extra field and comment, whose lengths are
        // at 28, 30 and 32. For the first entry the name and extra field add 5 + 8.
        central1 = central0 + 46 + get16(bytes, central0 + 28) + get16(bytes, central0 + 30) +
                   get16(bytes, central0 + 32);
    }
};

// One row of the table. The name becomes the test's suffix, make turns a sound archive into the
// bytes to refuse, and the test itself adds the full stop after reason.
struct Case {
    const char* name;
    std::function<QByteArray(const Sound&)> make;
    const char* reason; // the loader's words after "cannot be read whole: "
};

// Keeps the first length bytes. A length beyond the archive would return it whole and break
// nothing, so each cut must fall inside it.
QByteArray cut(const Sound& s, qsizetype length) {
    return s.bytes.left(length);
}

// Applies the change to a copy, so the Sound and its offsets stay valid for the caller. A change
// that alters the length moves what follows, and no stored offset is adjusted for it.
QByteArray changed(const Sound& s, const std::function<void(QByteArray&)>& change) {
    QByteArray b = s.bytes;
    change(b);
    return b;
}

// A local header's 16-bit field at Offset inside the header; central
// records and the end record are reached the same way.
QByteArray local16(const Sound& s, qsizetype Header, qsizetype Offset, uint16_t V) {
    // Header is the start of any record, not only a local one. For example, local16(s, s.end, 20,
    // 2) makes the end record announce a comment of 2 bytes where 5 follow, which leaves 3 bytes
    // over.
    return changed(s, [&](QByteArray& b) { put16(b, Header + Offset, V); });
}
// Unlike local16, this takes one offset from the start of the archive, so the caller adds the
// record's start and the field's place, as in s.central1 + 42.
QByteArray at32(const Sound& s, qsizetype at, uint32_t V) {
    return changed(s, [&](QByteArray& b) { put32(b, at, V); });
}

// Both copies of entry 0's extra field replaced by Extra (same length 8).
QByteArray extra0(const Sound& S, const QByteArray& extra) {
    return changed(S, [&](QByteArray& b) {
        // Entry 0 starts at 0, so its extra field lies at 30 + 5 = 35. Extra must be 8 bytes long:
        // another length would shift the central directory, and the next line would then write in
        // the wrong place.
        b.replace(30 + 5, 8, extra);
        b.replace(S.central0 + 46 + 5, 8, extra);
    });
}

// A ZIP64 end record for the sound archive's central directory, counting
// Count entries, and a locator that places it at LocatedAt.
QByteArray zip64End(const Sound& s, uint64_t count, qsizetype locatedAt) {
    // The 64-bit counterpart of put32, local because only the ZIP64 records have such fields.
    const auto put64 = [](QByteArray& b, qsizetype at, uint64_t v) {
        std::memcpy(b.data() + at, &v, 8);
    };
    // The end record takes 56 bytes and the locator 20. Fields not set below, such as the disk
    // numbers, stay zero. A caller that wants the record without its locator keeps the first 56.
    QByteArray r(56 + 20, '\0');
    put32(r, 0, 0x06064B50);
    // The size leaves out the 4-byte signature and this 8-byte field itself: 56 - 12 = 44.
    put64(r, 4, 44); // the record's size after this field
    // The count of entries on this disk and the total in the next line get the same value, so a
    // wrong Count disagrees with the archive and not with itself.
    put64(r, 24, count);
    put64(r, 32, count);
    // Size and offset of the central directory are taken from the sound archive. They stay right
    // when the record is inserted at s.end, since nothing before that point moves.
    put64(r, 40, uint64_t(s.end - s.central0));
    put64(r, 48, uint64_t(s.central0));
    put32(r, 56, 0x07064B50);
    // The locator agrees with the record only if LocatedAt is where the record gets inserted,
    // s.end. The case that passes s.end - 1 is off by one byte for that reason.
    put64(r, 56 + 8, uint64_t(locatedAt));
    put32(r, 56 + 16, 1);
    return r;
}

// A record of Signature put between the last entry's data and the central
// directory, as a writer of another layout would have it.
QByteArray inserted(const Sound& s, qsizetype at, const QByteArray& record) {
    // The place is whatever the caller gives, also between two entries or before the end record.
    // Offsets stored in later records are not adjusted, so the archive breaks other rules too; the
    // expected words name the one the loader reports.
    QByteArray b = s.bytes;
    b.insert(at, record);
    return b;
}

// Makes 65536 local headers, one more than a 16-bit count can hold, with no central directory or
// end record behind them. Each is 34 bytes: 30 of header and a name of four hex digits, such as
// "00ff" for 255. Sizes stay zero, so the next header follows the name at once.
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

// Cuts are placed by the layout: 32 bytes keep the 30-byte header and 2 of the 5 name bytes, 38
// end 3 bytes into the extra field, and central0 + 53 ends 2 bytes into the central one (46 + 5 +
// 2). One change can break several rules, so a reason also fixes which of them the loader reports.
// Names must be unique and hold only characters that GoogleTest accepts.
const Case kCases[] = {
    {"Empty", [](const Sound&) { return QByteArray(); }, "the file is empty, not a ZIP archive"},
    {"OneByte", [](const Sound& s) { return cut(s, 1); },
     "the file is too short to be a ZIP archive"},
    {"TwoBytes", [](const Sound& s) { return cut(s, 2); },
     "the file is too short to be a ZIP archive"},
    {"ThreeBytes", [](const Sound& s) { return cut(s, 3); },
     "the file is too short to be a ZIP archive"},
    {"Text", [](const Sound&) { return QByteArray("not an archive at all\n"); },
     "the file does not start with a ZIP record"},
    {"WindowsProgram", [](const Sound&) { return QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8); },
     "the file does not start with a ZIP record"},
    {"Gzip", [](const Sound&) { return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8); },
     "the file does not start with a ZIP record"},
    {"SelfExtractorStub",
     [](const Sound& s) { return QByteArray("#!/bin/sh\nexit 0\n") + s.bytes; },
     "the file does not start with a ZIP record"},
    {"SpannedMarker", [](const Sound& s) { return QByteArray("PK\x07\x08", 4) + s.bytes; },
     "the file does not start with a ZIP record"},
    {"CutInLocalHeader", [](const Sound& s) { return cut(s, 17); },
     "the archive ends inside a local header"},
    {"CutInName", [](const Sound& s) { return cut(s, 32); },
     "the archive ends inside an entry name"},
    {"CutInExtraField", [](const Sound& s) { return cut(s, 38); },
     "the archive ends inside an extra field"},
    {"CutInData", [](const Sound& s) { return cut(s, s.data0 + 3); },
     "the archive ends inside the data of an entry"},
    {"CutInSecondHeader", [](const Sound& s) { return cut(s, s.local1 + 12); },
     "the archive ends inside a local header"},
    {"CutBeforeCentral", [](const Sound& s) { return cut(s, s.central0); },
     "the archive ends before its end record"},
    {"CutInCentralRecord", [](const Sound& s) { return cut(s, s.central0 + 20); },
     "the archive ends inside a central record"},
    {"CutInCentralName", [](const Sound& s) { return cut(s, s.central0 + 48); },
     "the archive ends inside a central record's name"},
    {"CutInCentralExtra", [](const Sound& s) { return cut(s, s.central0 + 53); },
     "the archive ends inside a central record's extra field"},
    {"CutAfterCentral", [](const Sound& s) { return cut(s, s.end + 2); },
     "the archive ends before its end record"},
    {"CutInEndRecord", [](const Sound& s) { return cut(s, s.end + 12); },
     "the archive ends inside the end record"},
    {"CutInComment", [](const Sound& s) { return cut(s, s.bytes.size() - 2); },
     "the archive ends inside the archive comment"},
    {"CentralCommentTooLong", [](const Sound& s) { return local16(s, s.central1, 32, 0x4000); },
     "the archive ends inside a central record's comment"},
    {"NameLengthTooLong", [](const Sound& s) { return local16(s, s.local1, 26, 0xFFFF); },
     "the archive ends inside an entry name"},
    {"DataSizeTooLong", [](const Sound& s) { return at32(s, s.local1 + 18, 0x7FFFFFFF); },
     "the archive ends inside the data of an entry"},
    {"TrailingBytes", [](const Sound& s) { return s.bytes + "tail"; },
     "data follows the end of the archive"},
    {"CommentShorterThanSaid", [](const Sound& s) { return local16(s, s.end, 20, 2); },
     "data follows the end of the archive"},
    {"DataDescriptorFlag", [](const Sound& s) { return local16(s, s.local0, 6, 0x0008); },
     "the data descriptor of \"a.txt\" does not match its central record"},
    {"Zip64CompressedSize", [](const Sound& s) { return at32(s, s.local0 + 18, 0xFFFFFFFF); },
     "\"a.txt\" has ZIP64 sizes but no ZIP64 block that holds them"},
    {"Zip64UncompressedSize", [](const Sound& s) { return at32(s, s.local1 + 22, 0xFFFFFFFF); },
     "\"b.txt\" has ZIP64 sizes but no ZIP64 block that holds them"},
    {"Zip64BlockTooShortForTheOffset",
     [](const Sound& s) {
         // The block has the ZIP64 ID 0x0001 but only 4 bytes of payload, while a ZIP64 offset
         // takes 8.
         const QByteArray b = extra0(s, QByteArray("\x01\x00\x04\x00wxyz", 8));
         return changed(s, [&](QByteArray& out) {
             out = b;
             // 0xFFFFFFFF in the offset field at 42 says that the real offset is in the ZIP64
             // block. Without this line the short block would not be asked for an offset.
             put32(out, s.central0 + 42, 0xFFFFFFFF);
         });
     },
     "the central record of \"a.txt\" has ZIP64 fields but no ZIP64 block that holds them"},
    {"ExtraBlockPastField",
     [](const Sound& s) { return extra0(s, QByteArray("\xFE\xCA\x05\x00wxyz", 8)); },
     "an extra block of \"a.txt\" runs past its field"},
    {"ExtraFieldCutShort",
     [](const Sound& s) { return extra0(s, QByteArray("\xFE\xCA\x01\x00wxyz", 8)); },
     "the extra field of \"a.txt\" is cut short"},
    {"AesFieldWrongSize",
     [](const Sound& s) { return extra0(s, QByteArray("\x01\x99\x04\x00\x02\x00\x41\x45", 8)); },
     "the AES extra field of \"a.txt\" is malformed"},
    {"AesStrengthZero",
     [](const Sound& s) {
         return changed(s, [&](QByteArray& b) {
             // ID 0x9901, length 7, version 2, the letters AE, strength 0, then method 8. The
             // known strengths are 1 to 3, so this case and the next take the values just outside
             // that range.
             const QByteArray f("\x01\x99\x07\x00\x02\x00\x41\x45\x00\x08\x00", 11);
             b.replace(30 + 5, 8, f);
             // The new field is 3 bytes longer than the old one, so the local header's extra
             // length becomes 11. With 8 left there, the block would run past its field and
             // another error would be due.
             put16(b, 28, 11);
         });
     },
     "the AES extra field of \"a.txt\" names an unknown key strength"},
    {"AesStrengthFour",
     [](const Sound& s) {
         return changed(s, [&](QByteArray& b) {
             b.replace(30 + 5, 8, QByteArray("\x01\x99\x07\x00\x02\x00\x41\x45\x04\x08\x00", 11));
             put16(b, 28, 11);
         });
     },
     "the AES extra field of \"a.txt\" names an unknown key strength"},
    {"DataDescriptorRecord",
     [](const Sound& s) {
         // A full descriptor of 16 bytes: the signature, then CRC and both sizes as zero. It sits
         // right after the first entry's data, and that entry's flags are left as they were.
         return inserted(s, s.local1, QByteArray("PK\x07\x08\0\0\0\0\0\0\0\0\0\0\0\0", 16));
     },
     "the archive holds a data descriptor after an entry that announces none"},
    {"Zip64EndRecordBeforeCentral",
     [](const Sound& s) { return inserted(s, s.central0, QByteArray("PK\x06\x06", 4)); },
     "the archive holds a ZIP64 end record out of place"},
    {"Zip64LocatorBeforeCentral",
     [](const Sound& s) { return inserted(s, s.central0, QByteArray("PK\x06\x07", 4)); },
     "the archive holds a ZIP64 end record out of place"},
    {"Zip64LocatorPointsElsewhere",
     [](const Sound& s) { return inserted(s, s.end, zip64End(s, 2, s.end - 1)); },
     "the ZIP64 locator points elsewhere than its end record"},
    {"Zip64EndCountsWrong",
     [](const Sound& s) { return inserted(s, s.end, zip64End(s, 3, s.end)); },
     "the end record counts a different number of entries"},
    {"Zip64EndWithoutLocator",
     [](const Sound& s) { return inserted(s, s.end, zip64End(s, 2, s.end).left(56)); },
     "the ZIP64 end record is not followed by its locator"},
    {"UnknownRecord",
     [](const Sound& s) { return inserted(s, s.central0, QByteArray("PK\x05\x05", 4)); },
     "the archive holds records of an unexpected kind"},
    {"GarbageBetweenEntries",
     [](const Sound& s) { return inserted(s, s.local1, QByteArray("zzzz")); },
     "the archive holds records of an unexpected kind"},
    {"LocalHeaderAfterCentral",
     [](const Sound& s) { return inserted(s, s.end, s.bytes.left(s.data0)); },
     "the archive holds records of an unexpected kind"},
    {"CentralRecordTwice",
     [](const Sound& s) { return inserted(s, s.end, s.bytes.mid(s.central1, s.end - s.central1)); },
     "the central directory has more records than the archive has entries"},
    {"CentralRecordMissing",
     [](const Sound& s) {
         QByteArray b = s.bytes;
         // Only the second central record goes. The end record still counts two entries and gives
         // the old directory size, yet the missing record is what must be reported.
         b.remove(s.central1, s.end - s.central1);
         return b;
     },
     "the central directory lacks records for some entries"},
    {"CentralOffsetWrong", [](const Sound& s) { return at32(s, s.central1 + 42, 0); },
     "the central record of \"b.txt\" points elsewhere than its entry"},
    {"CentralOffsetPastEnd", [](const Sound& s) { return at32(s, s.central0 + 42, 0x7FFFFFF0); },
     "the central record of \"a.txt\" points elsewhere than its entry"},
    {"CentralOnOtherDisk", [](const Sound& s) { return local16(s, s.central0, 34, 1); },
     "the central record of \"a.txt\" points elsewhere than its entry"},
    {"CentralInOtherOrder",
     [](const Sound& s) {
         QByteArray b = s.bytes;
         const QByteArray first = b.mid(s.central0, s.central1 - s.central0);
         const QByteArray second = b.mid(s.central1, s.end - s.central1);
         // Both records are kept whole and their total length is unchanged, so the end record
         // still fits. Only the order is wrong: b.txt's record comes where a.txt's is due, which
         // is why the error names b.txt.
         b.replace(s.central0, s.end - s.central0, second + first);
         return b;
     },
     "the central record of \"b.txt\" points elsewhere than its entry"},
    {"CentralNameDiffers",
     [](const Sound& s) { return changed(s, [&](QByteArray& b) { b[s.central1 + 46] = 'c'; }); },
     "the central record of \"c.txt\" does not match its entry"},
    {"CentralNameOtherCase",
     [](const Sound& s) { return changed(s, [&](QByteArray& b) { b[s.central0 + 46] = 'A'; }); },
     "the central record of \"A.txt\" does not match its entry"},
    {"CentralMethodDiffers", [](const Sound& s) { return local16(s, s.central0, 10, 0); },
     "the central record of \"a.txt\" does not match its entry"},
    {"CentralCrcDiffers", [](const Sound& s) { return at32(s, s.central1 + 16, 0x12345678); },
     "the central record of \"b.txt\" does not match its entry"},
    {"CentralCompressedSizeDiffers", [](const Sound& s) { return at32(s, s.central0 + 20, 1); },
     "the central record of \"a.txt\" does not match its entry"},
    {"CentralSizeDiffers", [](const Sound& s) { return at32(s, s.central1 + 24, 99); },
     "the central record of \"b.txt\" does not match its entry"},
    {"EndOnOtherDisk", [](const Sound& s) { return local16(s, s.end, 4, 1); },
     "the archive spans several disks"},
    {"EndCentralOnOtherDisk", [](const Sound& s) { return local16(s, s.end, 6, 2); },
     "the archive spans several disks"},
    {"EndCountOnDiskWrong", [](const Sound& s) { return local16(s, s.end, 8, 1); },
     "the end record counts a different number of entries"},
    {"EndTotalCountWrong", [](const Sound& s) { return local16(s, s.end, 10, 65535); },
     "the end record counts a different number of entries"},
    {"EndCentralSizeWrong", [](const Sound& s) { return at32(s, s.end + 12, 1); },
     "the end record places the central directory elsewhere"},
    {"EndCentralOffsetWrong", [](const Sound& s) { return at32(s, s.end + 16, 0); },
     "the end record places the central directory elsewhere"},
    {"EndOffsetZip64Sentinel", [](const Sound& s) { return at32(s, s.end + 16, 0xFFFFFFFF); },
     "the end record places the central directory elsewhere"},
    {"EmptyArchiveWithTail",
     [](const Sound&) { return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') + "x"; },
     "data follows the end of the archive"},
    {"EmptyArchiveCountsOne",
     [](const Sound&) {
         QByteArray b = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
         // Offset 10 is the total count. The count for this disk at 8 stays 0, and the archive has
         // no entry at all.
         put16(b, 10, 1);
         return b;
     },
     "the end record counts a different number of entries"},
    {"ManyEntriesWithoutCentralDirectory", [](const Sound&) { return manyEntries(); },
     "the archive ends before its end record"},
};

// Holds no state; it only hands each test its row of the table.
class BrokenArchive : public ::testing::TestWithParam<Case> {};

// Writes the broken bytes as the target, runs a build that would add new.txt to it, and checks the
// error, the archive, its folder, the source and the history. Each row gets its own temporary
// folder.
TEST_P(BrokenArchive, BuildFailsWithTheLoadersWordsAndLeavesTheFileAlone) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.path() + QStringLiteral("/src");
    const QString out = dir.path() + QStringLiteral("/out");
    const QString added = makeFile(source, QStringLiteral("new.txt"), "new content\n");
    QDir().mkpath(out);
    const QString archive = out + QStringLiteral("/target.zip");
    const QByteArray before = c.make(Sound());
    // The write's own result is checked and not the size, because the Empty case rightly writes no
    // bytes.
    ASSERT_TRUE(qxtest::writeBytes(archive, before));

    auto project = makeProject(source, archive);
    // With Overwrite on, the old archive would be replaced and need not be read, so the loader's
    // refusal could not be tested.
    project->setOverwrite(false);
    // Deletion is switched on so that the check on the added file means something: a build that
    // went on after the refusal could then remove the source.
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    const std::string error = buildError(*project, reporter);

    // The whole message is compared, not a part of it, so a change to the loader's wording must be
    // made in the table as well.
    EXPECT_EQ(error, "The archive \"" + archive.toStdString() +
                         "\" cannot be read whole: " + c.reason + ".");
    EXPECT_EQ(qxtest::readBytes(archive), before) << "the refused archive was changed on disk";
    // The target is the one name allowed in the folder, so a temporary file left by the failed
    // build fails the test.
    EXPECT_EQ(leftovers(out, {QStringLiteral("target.zip")}), QStringList());
    EXPECT_TRUE(QFile::exists(added)) << "a source was deleted although nothing was saved";
    EXPECT_TRUE(reporter.history.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenArchive, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& I) {
                             // The name is used as the test's suffix, so a failure shows which row
                             // it came from.
                             return std::string(I.param.name);
                         });

// The sound archive the table starts from loads, and a build adds to it:
// every case above differs from it only in what it breaks.
TEST(BrokenArchiveBase, TheSoundArchiveTakesTheNewFile) {
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/src");
    makeFile(source, QStringLiteral("new.txt"), "new content\n");
    const QString archive = dir.path() + QStringLiteral("/target.zip");
    ASSERT_TRUE(qxtest::writeBytes(archive, Sound().bytes));
    auto project = makeProject(source, archive);
    RecordingReporter reporter;
    ASSERT_EQ(buildError(*project, reporter), "");
    // The lists are compared in order: the two old entries keep their places and the new one comes
    // last.
    EXPECT_EQ(qxtest::build::entryNames(archive), (QStringList{"a.txt", "b.txt", "new.txt"}));
}

// Guards the table against rows that repeat each other: each archive goes into a set, where two
// equal ones count once.
TEST(BrokenArchiveBase, TheTableHoldsAtLeastFiftyDistinctArchives) {
    QSet<QByteArray> distinct;
    const Sound s;
    for (const Case& c : kCases)
        distinct.insert(c.make(s));
    EXPECT_GE(distinct.size(), 50);
    // Fails as soon as two rows make the same bytes, even when the table is far above the minimum
    // of fifty.
    EXPECT_EQ(distinct.size(), qsizetype(std::size(kCases)));
}

} // namespace
