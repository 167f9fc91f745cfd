#pragma once
// One whole ZIP archive held in memory: local headers with their stored data,
// the central directory and the end record, laid out as PKWARE APPNOTE 6.3.x
// section 4.3 describes them (single disk, no data descriptors, no ZIP64).
//
// Errors (all derive from EZipFileError, itself a std::runtime_error):
//   EZipFileError         bad index ("Index out of range."), a refused entry
//                         name, an unsupported compression method
//   EZipFileCRCError      the inflated content does not match its CRC-32
//   EZipCompressionError  zlib reported an error while deflating or inflating
//   EZipFileLimitError    the archive would pass a limit of the classic ZIP
//                         format (65,535 entries, 4 GiB sizes or offsets,
//                         65,535-byte names); nothing has been written
//   EZipPasswordError     TZipFileEx::VerifyEntry was given no password, or
//                         one that does not open an encrypted entry
//   EZipFileIncomplete    LoadFromStream met input it cannot read whole
//                         (damage, truncation, data descriptors, ZIP64,
//                         central records without local ones, data before
//                         or after the archive, two entries of one name, a
//                         name that would reach outside the folder it is
//                         extracted to). The instance keeps what it held
//                         before the call. A caller that meant to update
//                         that file must leave it untouched: saving would cut
//                         it down to what was understood, or carry forward
//                         what other readers take differently.
// File errors of SaveToFile/LoadFromFile are Platform::EPlatformError.

#include "archive/ZipDeflate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <vector>

class EZipFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EZipFileCRCError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};

class EZipCompressionError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};

class EZipFileLimitError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};

class EZipFileIncomplete : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};

class EZipPasswordError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};

#pragma pack(push, 1)

// The 26 bytes that a local header and a central record share
// (APPNOTE 4.3.7 and 4.3.12, from "version needed to extract" onward).
struct TCommonFileHeader {
    uint16_t VersionNeededToExtract = 0;
    uint16_t GeneralPurposeBitFlag = 0;
    uint16_t CompressionMethod = 0;
    uint32_t LastModFileTimeDate = 0; // DOS time in the low word, date in the high word
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t FilenameLength = 0;
    uint16_t ExtraFieldLength = 0;

    friend bool operator==(const TCommonFileHeader&, const TCommonFileHeader&) = default;
};
static_assert(sizeof(TCommonFileHeader) == 26);

// Fixed part of the end of central directory record, APPNOTE 4.3.16.
struct TEndOfCentralDir {
    static constexpr uint32_t Signature = 0x06054B50;
    uint32_t EndOfCentralDirSignature = 0;
    uint16_t NumberOfThisDisk = 0;
    uint16_t NumberOfTheDiskWithTheStart = 0;
    uint16_t TotalNumberOfEntriesOnThisDisk = 0;
    uint16_t TotalNumberOfEntries = 0;
    uint32_t SizeOfTheCentralDirectory = 0;
    uint32_t OffsetOfStartOfCentralDirectory = 0;
    uint16_t ZipfileCommentLength = 0;
};
static_assert(sizeof(TEndOfCentralDir) == 22);

// Fixed part of a central directory record after its signature and
// "version made by" (APPNOTE 4.3.12): the 16 bytes following the common header.
struct TCentralTail {
    uint16_t FileCommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalFileAttributes = 0;
    uint32_t ExternalFileAttributes = 0;
    uint32_t RelativeOffsetOfLocalHeader = 0;
};
static_assert(sizeof(TCentralTail) == 14);

#pragma pack(pop)

// The records are written as they stand in memory, which is only right on a
// little-endian machine (APPNOTE 4.4.1.1: all values little-endian).
static_assert(std::endian::native == std::endian::little);

struct TLocalFile {
    static constexpr uint32_t Signature = 0x04034B50;
    static constexpr int FixedSize = 4 + sizeof(TCommonFileHeader); // 30
    uint32_t LocalFileHeaderSignature = 0;
    TCommonFileHeader CommonFileHeader;
    QByteArray filename;
    QByteArray extrafield;
    QByteArray CompressedData;
};

struct TFileHeader {
    static constexpr uint32_t Signature = 0x02014B50;
    static constexpr int FixedSize = 4 + 2 + sizeof(TCommonFileHeader) + sizeof(TCentralTail); // 46
    uint32_t CentralFileHeaderSignature = 0;
    uint16_t VersionMadeBy = 0;
    TCommonFileHeader CommonFileHeader;
    uint16_t FileCommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalFileAttributes = 0;
    uint32_t ExternalFileAttributes = 0;
    uint32_t RelativeOffsetOfLocalHeader = 0;
    QByteArray filename;
    QByteArray extrafield;
    QByteArray fileComment;
};

// An entry's stored form, made away from the archive and on any thread (the
// build reads, deflates and encrypts files ahead while it adds earlier ones
// in order): the content's CRC-32 and length, and the stored bytes, raw
// deflate data or, when Encrypted, the AE-2 layout of that data.
struct TPreparedEntry {
    QByteArray Data;
    uint32_t Crc32 = 0;
    uint64_t UncompressedSize = 0;
    bool Encrypted = false;
};

// CRC-32 of ZIP (ISO-HDLC, reflected polynomial 0xEDB88320); 0 for no bytes.
uint32_t CalcCrc32(const QByteArray& Data);
uint32_t CalcCrc32(const char* Data, std::size_t Length, uint32_t Crc = 0);

// MS-DOS date and time (APPNOTE 4.4.6) in the form LastModFileTimeDate holds.
// Times before 1980 become 1980-01-01 00:00:00 and after 2107 the last DOS
// second; an invalid QDateTime becomes the earliest DOS time.
uint32_t DateTimeToDosTimeDate(const QDateTime& Local);
// An invalid QDateTime when the word holds no real date (month 0, day 31 Feb).
QDateTime DosTimeDateToDateTime(uint32_t Dos);

class TZipFile {
public:
    // Limits of the classic format (16-bit counts, 32-bit sizes). 0xFFFFFFFF is
    // kept free because APPNOTE 4.4.8 makes it the ZIP64 sentinel.
    static constexpr std::size_t MaxEntries = 0xFFFF;
    static constexpr uint64_t MaxSize = 0xFFFFFFFEu;
    static constexpr std::size_t MaxNameLength = 0xFFFF;

    // APPNOTE 4.4.4: bit 0 encrypted, bit 3 sizes in a data descriptor,
    // bit 11 name and comment in UTF-8.
    static constexpr uint16_t FlagEncrypted = 0x0001;
    static constexpr uint16_t FlagDataDescriptor = 0x0008;
    static constexpr uint16_t FlagUtf8 = 0x0800;

    static constexpr uint16_t MethodStored = 0;
    static constexpr uint16_t MethodDeflate = 8;
    static constexpr uint16_t MethodAes = 99;

    // The WinZip AE-x extra block's ID (0x9901).
    static constexpr uint16_t AesExtraId = 0x9901;

    TZipFile() = default;

    std::vector<TLocalFile> Files;
    std::vector<TFileHeader> CentralDirectory;
    TEndOfCentralDir EndOfCentralDirectory;
    QByteArray ZipFileComment;

    // Appends a new, empty entry named Name (UTF-8 bytes, '/' between
    // folders). Raises EZipFileError for a name that is empty, starts with a
    // separator, holds a ".." segment or a drive (APPNOTE 4.4.17.1), and
    // EZipFileLimitError when the archive already holds MaxEntries entries.
    void AddFile(const QByteArray& Name, uint32_t m_attribute);

    QByteArray GetUncompressed(int i) const;
    void SetUncompressed(int i, const QByteArray& Value);

    // The work of SetUncompressed that needs no archive: CRC-32 and deflate.
    // Content of 4 GiB or more is not compressed; SetPrepared refuses it.
    static TPreparedEntry PrepareContent(const QByteArray& Value);
    // The same for Size bytes of content taken from Read in segments, deflated
    // on every core (the build's form for large files).
    static TPreparedEntry PrepareSegments(uint64_t Size, const ZipDeflate::SegmentReader& Read);
    // Entry i takes a prepared plain form exactly as SetUncompressed would
    // leave it. Raises EZipFileLimitError for content or data of 4 GiB or
    // more, EZipFileError for an encrypted form (TZipFileEx takes those).
    void SetPrepared(int i, TPreparedEntry Prepared);
    QByteArray Uncompressed(int i) const { return GetUncompressed(i); }
    QByteArray Data(int i) const { return GetUncompressed(i); }
    void SetData(int i, const QByteArray& Value) { SetUncompressed(i, Value); }

    QDateTime GetDateTime(int i) const;
    void SetDateTime(int i, const QDateTime& Value);
    QDateTime DateTime(int i) const { return GetDateTime(i); }

    // Writes the DOS time stamp into both records of entry i.
    void SetDosDateTime(int i, uint32_t DosTimeDate);

    QByteArray GetName(int i) const;
    void SetName(int i, const QByteArray& Value);
    QByteArray Name(int i) const { return GetName(i); }

    int GetCount() const { return int(Files.size()); }
    int Count() const { return GetCount(); }

    // Index of the first entry whose name equals Name byte for byte when '/'
    // and '\' count as one; -1 when there is none. Lets an archive written
    // earlier with backslashes be updated in place. Letter case counts: on
    // Linux "Read.txt" and "read.txt" are two files, so they are two entries.
    int IndexOfName(const QByteArray& Name) const;

    // Bytes the archive would take when saved at BaseOffset. Raises, as a
    // save would, when it would pass a limit of the format or a header
    // disagrees with its name, extra field or data.
    uint64_t CheckLayout(uint64_t BaseOffset = 0) const;

    // Writes the archive at the device's current position; offsets count from
    // the device's start. Checks every limit before writing a byte.
    void SaveToStream(QIODevice& ZipFileStream);
    // The archive as bytes, offsets counted from BaseOffset.
    QByteArray SaveToBytes(uint64_t BaseOffset = 0);
    // Atomic replace (written beside the target, then renamed over it): a
    // failed save leaves the old file whole.
    void SaveToFile(const QString& filename);

    // Reads an archive from the device's current position to its end. Accepts
    // the layout SaveToStream writes and any single-disk archive in that
    // layout (as zip and 7-Zip write them); raises EZipFileIncomplete for
    // everything it cannot read whole, and for an archive whose entries could
    // not all be extracted side by side where they belong: two names equal
    // once '\' is read as '/' (readers disagree on which one wins), or a name
    // CheckEntryName refuses. The instance is replaced only on success.
    void LoadFromStream(QIODevice& ZipFileStream);
    void LoadFromBytes(const QByteArray& Bytes, uint64_t BaseOffset = 0);
    void LoadFromFile(const QString& filename);

    // Checks an entry name for the rules of AddFile; raises EZipFileError.
    static void CheckEntryName(const QByteArray& Name);

    // What tells two entry names apart: the bytes with every '\' read as
    // '/' (archives made on Windows may hold either); letter case counts.
    static QByteArray NameKey(const QByteArray& Name);

    // The extra block Id of an extra field, whole with its ID and size, or
    // empty when there is none or the blocks before it do not parse.
    static QByteArray ExtraBlock(const QByteArray& Extra, uint16_t Id);

    // The archive as pieces: its records, laid out in Records, and the
    // entries' data between them, in file order; offsets counted from
    // BaseOffset. Raises as CheckLayout does before laying out anything.
    std::vector<QByteArrayView> Layout(uint64_t BaseOffset, QByteArray& Records);
    // Appends the local header, name and extra field of L (what precedes
    // its data in the archive).
    static void AppendLocalRecord(QByteArray& Out, const TLocalFile& L);

protected:
    void LoadParsed(const QByteArray& Bytes, uint64_t BaseOffset);
    void CheckIndex(int i) const;
    // Headers for plain deflate data of the given content size and CRC.
    void SetPlainHeaders(int i, uint32_t Crc, uint64_t UncompressedSize, QByteArray Data);
    // Copies the local header fields the central record mirrors.
    void SyncCentral(int i);
};
