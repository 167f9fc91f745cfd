#pragma once
// One whole ZIP archive held in memory: local headers with their stored data,
// the central directory and the end record, laid out as PKWARE APPNOTE 6.3.x
// section 4.3 describes them (single disk). ZIP64 (APPNOTE 4.5.3, 4.3.14 to
// 4.3.16) is written when an archive needs it and only then: an entry or an
// offset of 4 GiB or more, more than 65,535 entries. Archives of other
// writers are read with their ZIP64 records and data descriptors; in memory
// an entry holds its real sizes, and the ZIP64 extra block and data
// descriptor are dropped (written again on save only where needed).
//
// Errors (all derive from EZipFileError, itself a std::runtime_error):
//   EZipFileError         bad index ("Index out of range."), a refused entry
//                         name, an unsupported compression method
//   EZipFileCRCError      the inflated content does not match its CRC-32
//   EZipCompressionError  zlib reported an error while deflating or inflating
//   EZipFileLimitError    a name, extra field or comment longer than the
//                         format's 65,535 bytes; nothing has been written
//   EZipPasswordError     AesZipArchive::verifyEntry was given no password, or
//                         one that does not open an encrypted entry
//   EZipFileIncomplete    LoadFromStream met input it cannot read whole
//                         (damage, truncation, multiple disks, central
//                         records without local ones, data before
//                         or after the archive, two entries of one name, a
//                         name that would reach outside the folder it is
//                         extracted to). The instance keeps what it held
//                         before the call. A caller that meant to update
//                         that file must leave it untouched: saving would cut
//                         it down to what was understood, or carry forward
//                         what other readers take differently.
// File errors of SaveToFile/LoadFromFile are Platform::EPlatformError.

#include "archive/ZipDeflate.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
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
struct CommonFileHeader {
    uint16_t versionNeededToExtract = 0;
    uint16_t generalPurposeBitFlag = 0;
    uint16_t compressionMethod = 0;
    uint32_t lastModFileTimeDate = 0; // DOS time in the low word, date in the high word
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t filenameLength = 0;
    uint16_t extraFieldLength = 0;

    friend bool operator==(const CommonFileHeader&, const CommonFileHeader&) = default;
};
static_assert(sizeof(CommonFileHeader) == 26);

// Fixed part of the end of central directory record, APPNOTE 4.3.16.
struct EndOfCentralDir {
    static constexpr uint32_t kSignature = 0x06054B50;
    uint32_t endOfCentralDirSignature = 0;
    uint16_t numberOfThisDisk = 0;
    uint16_t numberOfTheDiskWithTheStart = 0;
    uint16_t totalNumberOfEntriesOnThisDisk = 0;
    uint16_t totalNumberOfEntries = 0;
    uint32_t sizeOfTheCentralDirectory = 0;
    uint32_t offsetOfStartOfCentralDirectory = 0;
    uint16_t zipfileCommentLength = 0;
};
static_assert(sizeof(EndOfCentralDir) == 22);

// Fixed part of a central directory record after its signature and
// "version made by" (APPNOTE 4.3.12): the 16 bytes following the common header.
struct CentralTail {
    uint16_t fileCommentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalFileAttributes = 0;
    uint32_t externalFileAttributes = 0;
    uint32_t relativeOffsetOfLocalHeader = 0;
};
static_assert(sizeof(CentralTail) == 14);

// The ZIP64 end of central directory record, version 1 (APPNOTE 4.3.14):
// what the end record holds, in 64 bits.
struct Zip64EndOfCentralDir {
    static constexpr uint32_t kSignature = 0x06064B50;
    uint32_t signature = 0;
    uint64_t sizeOfRecord = 0; // the bytes after this field: 44
    uint16_t versionMadeBy = 0;
    uint16_t versionNeededToExtract = 0;
    uint32_t numberOfThisDisk = 0;
    uint32_t numberOfTheDiskWithTheStart = 0;
    uint64_t totalNumberOfEntriesOnThisDisk = 0;
    uint64_t totalNumberOfEntries = 0;
    uint64_t sizeOfTheCentralDirectory = 0;
    uint64_t offsetOfStartOfCentralDirectory = 0;
};
static_assert(sizeof(Zip64EndOfCentralDir) == 56);

// The ZIP64 end of central directory locator (APPNOTE 4.3.15), just before
// the end record.
struct Zip64Locator {
    static constexpr uint32_t kSignature = 0x07064B50;
    uint32_t signature = 0;
    uint32_t diskWithZip64End = 0;
    uint64_t zip64EndOffset = 0;
    uint32_t totalNumberOfDisks = 0;
};
static_assert(sizeof(Zip64Locator) == 20);

#pragma pack(pop)

// The records are written as they stand in memory, which is only right on a
// little-endian machine (APPNOTE 4.4.1.1: all values little-endian).
static_assert(std::endian::native == std::endian::little);

struct LocalFile {
    static constexpr uint32_t kSignature = 0x04034B50;
    static constexpr int kFixedSize = 4 + sizeof(CommonFileHeader); // 30
    uint32_t localFileHeaderSignature = 0;
    CommonFileHeader commonFileHeader;
    QByteArray filename;
    QByteArray extrafield; // never a ZIP64 block: saving writes one where needed
    QByteArray compressedData;
    // The content's length; the header holds it only below 4 GiB (0xFFFFFFFF
    // from there on, as it does the compressed size).
    uint64_t uncompressedSize = 0;
    // Set once the data has been written into the archive's file and
    // dropped from CompressedData (an archive written as it is made): its
    // length there.
    std::optional<uint64_t> releasedSize;

    uint64_t compressedSize() const {
        return releasedSize ? *releasedSize : uint64_t(compressedData.size());
    }
};

struct FileHeader {
    static constexpr uint32_t kSignature = 0x02014B50;
    static constexpr int kFixedSize = 4 + 2 + sizeof(CommonFileHeader) + sizeof(CentralTail); // 46
    uint32_t centralFileHeaderSignature = 0;
    uint16_t versionMadeBy = 0;
    CommonFileHeader commonFileHeader;
    uint16_t fileCommentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalFileAttributes = 0;
    uint32_t externalFileAttributes = 0;
    uint64_t localHeaderOffset = 0; // set by a load or a save
    QByteArray filename;
    QByteArray extrafield; // never a ZIP64 block, as LocalFile's
    QByteArray fileComment;
};

// An entry's stored form, made away from the archive and on any thread (the
// build reads, deflates and encrypts files ahead while it adds earlier ones
// in order): the content's CRC-32 and length, and the stored bytes, raw
// deflate data or, when Encrypted, the AE-2 layout of that data.
struct PreparedEntry {
    QByteArray data;
    uint32_t crc32 = 0;
    uint64_t uncompressedSize = 0;
    bool encrypted = false;
};

// A file's times as an entry records them: nanoseconds since 1970-01-01 UTC.
// The archive holds no creation time of its own on Unix; the build passes
// the inode's last change in its place.
struct EntryTimes {
    qint64 modifiedNs = 0;
    qint64 accessedNs = 0;
    qint64 createdNs = 0;
};

// CRC-32 of ZIP (ISO-HDLC, reflected polynomial 0xEDB88320); 0 for no bytes.
uint32_t calcCrc32(const QByteArray& data);
uint32_t calcCrc32(const char* data, std::size_t length, uint32_t crc = 0);

class ZipArchive {
public:
    // What the classic fields hold; beyond them an archive takes ZIP64
    // records. 0xFFFFFFFF and 0xFFFF are the sentinels that point to them
    // (APPNOTE 4.4.8), yet 65,535 entries still fit a count.
    static constexpr std::size_t kMaxClassicEntries = 0xFFFF;
    static constexpr uint64_t kMaxClassicSize = 0xFFFFFFFEu;
    static constexpr uint32_t kZip64Sentinel = 0xFFFFFFFFu;
    static constexpr std::size_t kMaxNameLength = 0xFFFF;

    // APPNOTE 4.4.4: bit 0 encrypted, bit 3 sizes in a data descriptor,
    // bit 11 name and comment in UTF-8.
    static constexpr uint16_t kFlagEncrypted = 0x0001;
    static constexpr uint16_t kFlagDataDescriptor = 0x0008;
    static constexpr uint16_t kFlagUtf8 = 0x0800;

    static constexpr uint16_t kMethodStored = 0;
    static constexpr uint16_t kMethodDeflate = 8;
    static constexpr uint16_t kMethodAes = 99;

    // The WinZip AE-x extra block's ID (0x9901).
    static constexpr uint16_t kAesExtraId = 0x9901;
    // The ZIP64 extended information block (APPNOTE 4.5.3).
    static constexpr uint16_t kZip64ExtraId = 0x0001;
    // Info-ZIP's extended timestamp ("UT") and the NTFS times block.
    static constexpr uint16_t kUnixTimeExtraId = 0x5455;
    static constexpr uint16_t kNtfsExtraId = 0x000A;

    ZipArchive() = default;

    std::vector<LocalFile> files;
    std::vector<FileHeader> centralDirectory;
    EndOfCentralDir endOfCentralDirectory;
    QByteArray zipFileComment;

    // Appends a new, empty entry named Name (UTF-8 bytes, '/' between
    // folders), made on a Unix host: MAttribute's low word is its DOS
    // attributes, its high word the file mode (0100644 when it gives none).
    // Raises EZipFileError for a name that is empty, starts with a
    // separator, holds a ".." segment or starts with a drive ("C:",
    // APPNOTE 4.4.17.1; a ':' anywhere else is a Unix name's own), and
    // EZipFileLimitError for a name longer than 65,535 bytes.
    void addFile(const QByteArray& name, uint32_t mAttribute);

    QByteArray getUncompressed(int i) const;
    void setUncompressed(int i, const QByteArray& value);

    // The work of SetUncompressed that needs no archive: CRC-32 and deflate.
    static PreparedEntry prepareContent(const QByteArray& value);
    // Entry i takes a prepared plain form exactly as SetUncompressed would
    // leave it. Raises EZipFileError for an encrypted form (AesZipArchive
    // takes those).
    void setPrepared(int i, PreparedEntry prepared);
    QByteArray uncompressed(int i) const { return getUncompressed(i); }
    QByteArray data(int i) const { return getUncompressed(i); }
    void setData(int i, const QByteArray& value) { setUncompressed(i, value); }

    // Writes the DOS time stamp into both records of entry i.
    void setDosDateTime(int i, uint32_t dosTimeDate);

    // Entry i records Times: the DOS stamp (local time, whole seconds) and,
    // in place of any it had, an extended timestamp block with the
    // modification time in the local record when it lies between 1970 and
    // 2106 (unzip and bsdtar read its four bytes as unsigned, there), and an
    // NTFS block with all three times to 100 ns in the central record (what
    // 7-Zip restores first, from there). Each block once saves 45 bytes an
    // entry against both in both records.
    void setTimes(int i, const EntryTimes& times);

    // Entry i records Mode's permission bits (st_mode) as a regular file's,
    // made on a Unix host; the low DOS byte of its attributes is kept.
    void setUnixMode(int i, uint32_t mode);

    QByteArray getName(int i) const;
    QByteArray name(int i) const { return getName(i); }

    int getCount() const { return int(files.size()); }
    int count() const { return getCount(); }

    // Index of the first entry whose name equals Name byte for byte when '/'
    // and '\' count as one; -1 when there is none. Lets an archive written
    // earlier with backslashes be updated in place. Letter case counts: on
    // Linux "Read.txt" and "read.txt" are two files, so they are two entries.
    int indexOfName(const QByteArray& name) const;

    // Bytes the archive would take when saved at BaseOffset. Raises, as a
    // save would, when a field would pass a limit of the format or a header
    // disagrees with its name, extra field or data.
    uint64_t checkLayout(uint64_t baseOffset = 0) const;

    // Writes the archive at the device's current position; offsets count from
    // the device's start. Checks every limit before writing a byte.
    void saveToStream(QIODevice& zipFileStream);
    // The archive as bytes, offsets counted from BaseOffset.
    QByteArray saveToBytes(uint64_t baseOffset = 0);
    // Atomic replace (written beside the target, then renamed over it): a
    // failed save leaves the old file whole.
    void saveToFile(const QString& filename);

    // Reads an archive from the device's current position to its end. Accepts
    // the layout SaveToStream writes and any single-disk archive in that
    // layout (as zip and 7-Zip write them); raises EZipFileIncomplete for
    // everything it cannot read whole, and for an archive whose entries could
    // not all be extracted side by side where they belong: two names equal
    // once '\' is read as '/' (readers disagree on which one wins), or a name
    // CheckEntryName refuses. The instance is replaced only on success.
    void loadFromStream(QIODevice& zipFileStream);
    void loadFromBytes(const QByteArray& bytes, uint64_t baseOffset = 0);
    // The file is mapped, not read: the entries' data stay views of it,
    // read from the disk when used (see Platform::MappedFile).
    void loadFromFile(const QString& filename);
    // The same for bytes already mapped (an archive this process is writing).
    void loadFromMapped(std::shared_ptr<const Platform::MappedFile> file);
    // Lets the system drop from memory the pages of Data, an entry's data
    // loaded by LoadFromFile, once it has been copied out.
    void dropLoadedPages(const QByteArray& data) const;
    // The file the entries' data are views of (null unless loaded from a
    // file or a mapping): whoever keeps views beyond the archive keeps this.
    std::shared_ptr<const Platform::MappedFile> loadedFile() const { return m_loadedFile; }

    // Checks an entry name for the rules of AddFile; raises EZipFileError.
    static void checkEntryName(const QByteArray& name);

    // What tells two entry names apart: the bytes with every '\' read as
    // '/' (archives made on Windows may hold either); letter case counts.
    static QByteArray nameKey(const QByteArray& name);

    // The extra block Id of an extra field, whole with its ID and size, or
    // empty when there is none or the blocks before it do not parse.
    static QByteArray extraBlock(const QByteArray& extra, uint16_t id);
    // Extra without its blocks of ID Id; a field whose blocks do not parse
    // is returned as it is.
    static QByteArray withoutExtraBlock(const QByteArray& extra, uint16_t id);
    // A time as the NTFS block records it: 100-ns steps since 1601, rounded down.
    static uint64_t toFileTime(qint64 ns);
    // The modification time of the NTFS block of Extra, in those steps;
    // none when it holds no such block.
    static std::optional<uint64_t> ntfsModifiedTime(const QByteArray& extra);

    // The archive as pieces: its records, laid out in Records, and the
    // entries' data between them, in file order; offsets counted from
    // BaseOffset. Raises as CheckLayout does before laying out anything.
    std::vector<QByteArrayView> layout(uint64_t baseOffset, QByteArray& records);
    // Appends the local header, name and extra field of L (what precedes
    // its data in the archive) as it stands at Offset: with a ZIP64 block
    // when its sizes need one. An entry whose content is close to 4 GiB
    // takes the block whatever its data's length turns out to be, so that
    // a header written before the data keeps its length when it is
    // rewritten after.
    static void appendLocalRecord(QByteArray& out, const LocalFile& l, uint64_t offset);
    // The bytes of that record and L's data.
    static uint64_t localRecordSize(const LocalFile& l);
    // Appends the central directory and the end records (ZIP64 ones where
    // needed) for entries placed at their LocalHeaderOffset, the directory
    // starting at CentralOffset. The limits are CheckLayout's to check first.
    void appendCentralDirectory(QByteArray& out, uint64_t centralOffset);

protected:
    // With DataViews, the entries' data are views of Bytes, not copies.
    void loadParsed(const QByteArray& bytes, uint64_t baseOffset, bool dataViews = false);
    void checkIndex(int i) const;
    // Headers for plain deflate data of the given content size and CRC.
    void setPlainHeaders(int i, uint32_t crc, uint64_t uncompressedSize, QByteArray data);
    // Copies the local header fields the central record mirrors, and the
    // local extra field but its time blocks: the central record keeps its
    // own NTFS block (or takes the local one's) and no extended timestamp.
    void syncCentral(int i);

private:
    // The file the entries' data are views of, when loaded from a file.
    std::shared_ptr<const Platform::MappedFile> m_loadedFile;
};
