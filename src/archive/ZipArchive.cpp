#include "archive/ZipArchive.h"

#include "archive/DosTime.h"
#include "archive/ZipDeflate.h"
#include "platform/Platform.h"

#include <QBuffer>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr uint16_t kVersionTwo = 20;
// APPNOTE 4.4.3.2: 4.5 is the version that reads ZIP64 records.
constexpr uint16_t kVersionZip64 = 45;

bool needsZip64(uint64_t value) {
    return value > ZipArchive::kMaxClassicSize;
}

// What a 32-bit field of a record holds: the value, or the sentinel that
// sends a reader to the ZIP64 block.
uint32_t classic32(uint64_t value) {
    return needsZip64(value) ? ZipArchive::kZip64Sentinel : uint32_t(value);
}

// A ZIP64 extended information block holding Values in the order APPNOTE
// 4.5.3 gives (original size, compressed size, local header offset).
QByteArray zip64Block(const uint64_t* values, std::size_t count) {
    QByteArray block;
    const uint16_t id = ZipArchive::kZip64ExtraId;
    const auto size = uint16_t(8 * count);
    block.append(reinterpret_cast<const char*>(&id), 2);
    block.append(reinterpret_cast<const char*>(&size), 2);
    for (std::size_t k = 0; k < count; ++k)
        block.append(reinterpret_cast<const char*>(&values[k]), 8);
    return block;
}

// The local header keeps both sizes in its ZIP64 block whenever either
// needs it (APPNOTE 4.5.3). Deflate's stored blocks add 5 bytes in 65,535
// and encryption 28, so content below the threshold never grows past
// 4 GiB: the choice can be made from the content's length alone.
constexpr uint64_t kLocalZip64Threshold =
    ZipArchive::kMaxClassicSize - (ZipArchive::kMaxClassicSize >> 12);
bool localNeedsZip64(const LocalFile& l) {
    return l.uncompressedSize > kLocalZip64Threshold || needsZip64(l.compressedSize());
}
constexpr qsizetype kLocalZip64BlockSize = 4 + 16;

bool isAsciiOnly(const QByteArray& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Every entry is made on a Unix host (APPNOTE 4.4.2.2, host 3): readers
// then restore its mode from the high word of its attributes, and Info-ZIP
// unzip 6.0 leaves its name alone (it reads every name of an MS-DOS-host
// entry as CP437, bit 11 or not, which garbles UTF-8 names).
constexpr uint16_t kMadeByUnix = 3 << 8 | kVersionTwo;
constexpr uint32_t kRegularFile = 0100000; // S_IFREG
constexpr uint32_t kPermissionBits = 0777;

uint32_t attributesFor(uint32_t attributes) {
    if ((attributes >> 16) == 0)
        attributes |= (kRegularFile | 0644) << 16;
    return attributes;
}

// Seconds of Ns, rounded down also before 1970.
qint64 floorSeconds(qint64 ns) {
    constexpr qint64 kNs = 1'000'000'000;
    return ns / kNs - (ns % kNs < 0 ? 1 : 0);
}

// 100-ns steps since 1601-01-01 UTC, rounded down; 64-bit nanoseconds reach
// back only to 1677, so the sum is never negative.
uint64_t fileTime(qint64 ns) {
    constexpr qint64 kUnixEpochSteps = 116'444'736'000'000'000;
    const qint64 steps = ns / 100 - (ns % 100 < 0 ? 1 : 0);
    return uint64_t(steps + kUnixEpochSteps);
}

template <typename T> void appendLe(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Info-ZIP extended timestamp: flags (bit 0, modification time) and the time
// in four bytes, in the local record only. Empty for a
// time the three readers would not read back.
QByteArray unixTimeBlock(qint64 modifiedNs) {
    const qint64 seconds = floorSeconds(modifiedNs);
    if (seconds < 0 || seconds > qint64(UINT32_MAX))
        return {};
    QByteArray b;
    appendLe(b, ZipArchive::kUnixTimeExtraId);
    appendLe(b, uint16_t(5));
    appendLe(b, uint8_t(1));
    appendLe(b, uint32_t(seconds));
    return b;
}

// NTFS block: 4 reserved bytes, then attribute 1 of 24 bytes holding the
// modification, access and creation times as FILETIME.
QByteArray ntfsBlock(const EntryTimes& t) {
    QByteArray b;
    appendLe(b, ZipArchive::kNtfsExtraId);
    appendLe(b, uint16_t(32));
    appendLe(b, uint32_t(0));
    appendLe(b, uint16_t(1));
    appendLe(b, uint16_t(24));
    appendLe(b, fileTime(t.modifiedNs));
    appendLe(b, fileTime(t.accessedNs));
    appendLe(b, fileTime(t.createdNs));
    return b;
}

// APPNOTE 4.4.17.1 wants '/', but archives made on Windows may hold '\';
// both name the same path, and nothing else is folded.
char unifySeparator(char c) {
    return c == '\\' ? '/' : c;
}

std::string quoted(const QByteArray& name) {
    return "\"" + name.toStdString() + "\"";
}

// What makes a name put its file outside the folder it is extracted into,
// or nowhere (APPNOTE 4.4.17.1: a relative path, no drive or device).
enum class NameFault { None, Empty, LeadingSeparator, Drive, ParentSegment };

NameFault nameFault(const QByteArray& name) {
    if (name.isEmpty())
        return NameFault::Empty;
    if (name.startsWith('/') || name.startsWith('\\'))
        return NameFault::LeadingSeparator;
    const char letter = char(name[0] | 0x20);
    if (name.size() >= 2 && name[1] == ':' && letter >= 'a' && letter <= 'z')
        return NameFault::Drive;
    // A ".." between separators ('/' or '\\'), or at either end; checked in
    // place, as it runs for every entry added or loaded.
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    for (qsizetype at = name.indexOf(".."); at >= 0; at = name.indexOf("..", at + 1)) {
        const bool starts = at == 0 || separator(name[at - 1]);
        const bool ends = at + 2 == name.size() || separator(name[at + 2]);
        if (starts && ends)
            return NameFault::ParentSegment;
    }
    return NameFault::None;
}

const char* faultText(NameFault fault) {
    switch (fault) {
    case NameFault::Empty:
        return "it is empty";
    case NameFault::LeadingSeparator:
        return "it starts with a separator";
    case NameFault::Drive:
        return "it names a drive";
    case NameFault::ParentSegment:
        return "it holds a \"..\" segment";
    case NameFault::None:
        break;
    }
    return "";
}

// Bounded little-endian reader over the loaded bytes: every read checks what
// remains first, so a lying length can neither read past the end nor make us
// allocate more than the input holds.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

    bool has(qsizetype n) const { return n >= 0 && n <= remaining(); }

    uint32_t peekU32(qsizetype ahead = 0) const {
        uint32_t v = 0;
        if (ahead >= 0 && has(ahead + 4))
            std::memcpy(&v, m_bytes.constData() + m_pos + ahead, 4);
        return v;
    }

    template <typename T> T peekAt(qsizetype ahead) const {
        T v{};
        if (ahead >= 0 && has(ahead + qsizetype(sizeof(T))))
            std::memcpy(&v, m_bytes.constData() + m_pos + ahead, sizeof(T));
        return v;
    }

    void skip(qsizetype n, const char* what) {
        need(n, what);
        m_pos += n;
    }

    template <typename T> void readRaw(T& out, const char* what) {
        need(qsizetype(sizeof(T)), what);
        std::memcpy(&out, m_bytes.constData() + m_pos, sizeof(T));
        m_pos += qsizetype(sizeof(T));
    }

    QByteArray readBytes(qsizetype n, const char* what) {
        need(n, what);
        QByteArray out = m_bytes.mid(m_pos, n);
        m_pos += n;
        return out;
    }

    // The bytes themselves, not a copy: valid as long as the input is.
    QByteArray readView(qsizetype n, const char* what) {
        need(n, what);
        QByteArray out = QByteArray::fromRawData(m_bytes.constData() + m_pos, n);
        m_pos += n;
        return out;
    }

    void need(qsizetype n, const char* what) const {
        if (!has(n))
            throw EZipFileIncomplete(std::string("the archive ends inside ") + what);
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

// Walks the extra-field blocks (APPNOTE 4.5.1: 2-byte ID, 2-byte size, data)
// and reports a block that runs past the field or an AES block this code
// cannot follow.
void checkExtraField(const QByteArray& extra, const QByteArray& name) {
    qsizetype p = 0;
    while (p < extra.size()) {
        if (extra.size() - p < 4)
            throw EZipFileIncomplete("the extra field of " + quoted(name) + " is cut short");
        uint16_t id = 0, size = 0;
        std::memcpy(&id, extra.constData() + p, 2);
        std::memcpy(&size, extra.constData() + p + 2, 2);
        if (size > extra.size() - p - 4)
            throw EZipFileIncomplete("an extra block of " + quoted(name) + " runs past its field");
        if (id == ZipArchive::kAesExtraId) {
            // WinZip AE-x field: version, "AE", strength 1..3, real method.
            if (size != 7)
                throw EZipFileIncomplete("the AES extra field of " + quoted(name) +
                                         " is malformed");
            const auto strength = static_cast<unsigned char>(extra[p + 8]);
            if (strength < 1 || strength > 3)
                throw EZipFileIncomplete("the AES extra field of " + quoted(name) +
                                         " names an unknown key strength");
        }
        p += 4 + size;
    }
}

} // namespace

QByteArray ZipArchive::withoutExtraBlock(const QByteArray& extra, uint16_t wanted) {
    QByteArray kept;
    qsizetype p = 0;
    while (p < extra.size()) {
        if (extra.size() - p < 4)
            return extra;
        uint16_t id = 0, size = 0;
        std::memcpy(&id, extra.constData() + p, 2);
        std::memcpy(&size, extra.constData() + p + 2, 2);
        if (size > extra.size() - p - 4)
            return extra;
        if (id != wanted)
            kept += extra.mid(p, 4 + size);
        p += 4 + size;
    }
    return kept;
}

namespace {

// The record that must come next, or a report naming what came instead.
void expectRecord(const Reader& r, uint32_t expected) {
    if (!r.has(4))
        throw EZipFileIncomplete("the archive ends before its end record");
    const uint32_t word = r.peekU32();
    if (word == expected || word == EndOfCentralDir::kSignature)
        return;
    switch (word) {
    case 0x08074B50:
        throw EZipFileIncomplete("the archive holds a data descriptor after an entry that "
                                 "announces none");
    case Zip64EndOfCentralDir::kSignature:
    case Zip64Locator::kSignature:
        throw EZipFileIncomplete("the archive holds a ZIP64 end record out of place");
    default:
        throw EZipFileIncomplete("the archive holds records of an unexpected kind");
    }
}

} // namespace

uint32_t calcCrc32(const char* data, std::size_t length, uint32_t crc) {
    return ZipDeflate::crc32(data, length, crc);
}

uint32_t calcCrc32(const QByteArray& data) {
    return calcCrc32(data.constData(), std::size_t(data.size()));
}

QByteArray ZipArchive::nameKey(const QByteArray& name) {
    QByteArray key = name;
    key.replace('\\', '/');
    return key;
}

QByteArray ZipArchive::extraBlock(const QByteArray& extra, uint16_t wanted) {
    qsizetype p = 0;
    while (extra.size() - p >= 4) {
        uint16_t id = 0, size = 0;
        std::memcpy(&id, extra.constData() + p, 2);
        std::memcpy(&size, extra.constData() + p + 2, 2);
        if (size > extra.size() - p - 4)
            break;
        if (id == wanted)
            return extra.mid(p, 4 + size);
        p += 4 + size;
    }
    return {};
}

void ZipArchive::checkEntryName(const QByteArray& name) {
    const NameFault fault = nameFault(name);
    if (fault == NameFault::Empty)
        throw EZipFileError("An entry name must not be empty.");
    if (std::size_t(name.size()) > kMaxNameLength)
        throw EZipFileLimitError("The entry name " + quoted(name.left(64)) +
                                 "... is longer than 65535 bytes.");
    switch (fault) {
    case NameFault::LeadingSeparator:
        throw EZipFileError("The entry name " + quoted(name) + " must not start with a separator.");
    case NameFault::Drive:
        throw EZipFileError("The entry name " + quoted(name) + " must not name a drive.");
    case NameFault::ParentSegment:
        throw EZipFileError("The entry name " + quoted(name) + " must not hold a \"..\" segment.");
    case NameFault::Empty:
    case NameFault::None:
        break;
    }
}

void ZipArchive::checkIndex(int i) const {
    if (i < 0 || i >= getCount())
        throw EZipFileError("Index out of range.");
}

void ZipArchive::syncCentral(int i) {
    FileHeader& c = centralDirectory[std::size_t(i)];
    const LocalFile& l = files[std::size_t(i)];
    c.centralFileHeaderSignature = FileHeader::kSignature;
    c.commonFileHeader = l.commonFileHeader;
    c.filename = l.filename;
    // Each time block is written once, where its readers look: the extended
    // timestamp in the local record (unzip and bsdtar, also reading from a
    // pipe), the NTFS block in the central one (7-Zip, Java, Go). Any other
    // block (the AES field) is in both.
    QByteArray ntfs = extraBlock(c.extrafield, kNtfsExtraId);
    if (ntfs.isEmpty())
        ntfs = extraBlock(l.extrafield, kNtfsExtraId);
    c.extrafield =
        withoutExtraBlock(withoutExtraBlock(l.extrafield, kUnixTimeExtraId), kNtfsExtraId) + ntfs;
    c.commonFileHeader.extraFieldLength = uint16_t(c.extrafield.size());
}

void ZipArchive::addFile(const QByteArray& name, uint32_t mAttribute) {
    checkEntryName(name);

    LocalFile l;
    l.localFileHeaderSignature = LocalFile::kSignature;
    auto& h = l.commonFileHeader;
    h.versionNeededToExtract = kVersionTwo;
    // APPNOTE 4.4.4 bit 11: only names that need it carry the UTF-8 mark, so
    // ASCII names stay exactly as older readers expect them.
    h.generalPurposeBitFlag = isAsciiOnly(name) ? 0 : kFlagUtf8;
    h.compressionMethod = kMethodDeflate;
    h.lastModFileTimeDate = currentDosTime();
    h.filenameLength = uint16_t(name.size());
    l.filename = name;

    FileHeader c;
    c.centralFileHeaderSignature = FileHeader::kSignature;
    c.versionMadeBy = kMadeByUnix;
    c.commonFileHeader = h;
    c.externalFileAttributes = attributesFor(mAttribute);
    c.filename = name;

    files.push_back(std::move(l));
    centralDirectory.push_back(std::move(c));
}

void ZipArchive::setUncompressed(int i, const QByteArray& value) {
    checkIndex(i);
    setPrepared(i, prepareContent(value));
}

PreparedEntry ZipArchive::prepareContent(const QByteArray& value) {
    PreparedEntry p;
    p.uncompressedSize = uint64_t(value.size());
    p.crc32 = calcCrc32(value);
    p.data = ZipDeflate::compress(value);
    return p;
}

void ZipArchive::setPrepared(int i, PreparedEntry prepared) {
    checkIndex(i);
    if (prepared.encrypted)
        throw EZipFileError("The entry " + quoted(getName(i)) +
                            " was prepared encrypted, which this archive cannot take.");
    setPlainHeaders(i, prepared.crc32, prepared.uncompressedSize, std::move(prepared.data));
}

void ZipArchive::setPlainHeaders(int i, uint32_t crc, uint64_t uncompressedSize, QByteArray data) {
    LocalFile& l = files[std::size_t(i)];
    auto& h = l.commonFileHeader;
    // Once an entry is plain deflate data again, an AES block would claim
    // an encryption it lacks.
    l.extrafield = withoutExtraBlock(l.extrafield, kAesExtraId);
    h.versionNeededToExtract = kVersionTwo;
    h.generalPurposeBitFlag = h.generalPurposeBitFlag & kFlagUtf8;
    h.compressionMethod = kMethodDeflate;
    h.lastModFileTimeDate = currentDosTime();
    h.crc32 = crc;
    h.compressedSize = classic32(uint64_t(data.size()));
    h.uncompressedSize = classic32(uncompressedSize);
    l.uncompressedSize = uncompressedSize;
    h.filenameLength = uint16_t(l.filename.size());
    h.extraFieldLength = uint16_t(l.extrafield.size());
    l.localFileHeaderSignature = LocalFile::kSignature;
    l.compressedData = std::move(data);
    l.releasedSize.reset();

    FileHeader& c = centralDirectory[std::size_t(i)];
    c.versionMadeBy = kMadeByUnix;
    c.externalFileAttributes = attributesFor(c.externalFileAttributes);
    c.fileCommentLength = 0;
    c.diskNumberStart = 0;
    c.internalFileAttributes = 0;
    c.localHeaderOffset = 0;
    c.fileComment.clear();
    syncCentral(i);
}

QByteArray ZipArchive::getUncompressed(int i) const {
    checkIndex(i);
    const LocalFile& l = files[std::size_t(i)];
    const auto& h = l.commonFileHeader;
    QByteArray content;
    switch (h.compressionMethod) {
    case kMethodDeflate:
        content = ZipDeflate::decompress(l.compressedData, l.uncompressedSize);
        break;
    case kMethodStored:
        // Entries of other writers (folders, incompressible files) may be stored.
        if (uint64_t(l.compressedData.size()) == l.uncompressedSize)
            content = l.compressedData;
        break;
    default:
        throw EZipFileError("The entry " + quoted(l.filename) + " uses compression method " +
                            std::to_string(h.compressionMethod) + ", which cannot be read here.");
    }
    if (calcCrc32(content) != h.crc32)
        throw EZipFileCRCError("CRC Error in " + quoted(l.filename) + ".");
    return content;
}

void ZipArchive::setDosDateTime(int i, uint32_t dosTimeDate) {
    checkIndex(i);
    files[std::size_t(i)].commonFileHeader.lastModFileTimeDate = dosTimeDate;
    centralDirectory[std::size_t(i)].commonFileHeader.lastModFileTimeDate = dosTimeDate;
}

void ZipArchive::setTimes(int i, const EntryTimes& times) {
    checkIndex(i);
    setDosDateTime(i, unixNsToDos(times.modifiedNs));
    LocalFile& l = files[std::size_t(i)];
    l.extrafield =
        withoutExtraBlock(withoutExtraBlock(l.extrafield, kUnixTimeExtraId), kNtfsExtraId) +
        unixTimeBlock(times.modifiedNs);
    l.commonFileHeader.extraFieldLength = uint16_t(l.extrafield.size());
    FileHeader& c = centralDirectory[std::size_t(i)];
    c.extrafield = withoutExtraBlock(c.extrafield, kNtfsExtraId) + ntfsBlock(times);
    syncCentral(i);
}

void ZipArchive::setUnixMode(int i, uint32_t mode) {
    checkIndex(i);
    uint32_t& attributes = centralDirectory[std::size_t(i)].externalFileAttributes;
    attributes = (kRegularFile | (mode & kPermissionBits)) << 16 | (attributes & 0xFF);
    centralDirectory[std::size_t(i)].versionMadeBy = kMadeByUnix;
}

QByteArray ZipArchive::getName(int i) const {
    checkIndex(i);
    return files[std::size_t(i)].filename;
}

int ZipArchive::indexOfName(const QByteArray& name) const {
    for (std::size_t k = 0; k < files.size(); ++k) {
        const QByteArray& n = files[k].filename;
        if (n.size() != name.size())
            continue;
        bool same = true;
        for (qsizetype p = 0; p < n.size() && same; ++p)
            same = unifySeparator(n[p]) == unifySeparator(name[p]);
        if (same)
            return int(k);
    }
    return -1;
}

namespace {

// A central record as it is written: its 32-bit fields, and a ZIP64 block
// before its own extra blocks for those that do not fit (APPNOTE 4.5.3).
struct CentralForm {
    CommonFileHeader header;
    uint32_t localHeaderOffset = 0;
    QByteArray zip64;
};

CentralForm centralForm(const LocalFile& l, const FileHeader& c) {
    CentralForm f;
    f.header = c.commonFileHeader;
    const uint64_t compressed = l.compressedSize();
    std::array<uint64_t, 3> values{};
    std::size_t n = 0;
    f.header.uncompressedSize = classic32(l.uncompressedSize);
    if (needsZip64(l.uncompressedSize))
        values[n++] = l.uncompressedSize;
    f.header.compressedSize = classic32(compressed);
    if (needsZip64(compressed))
        values[n++] = compressed;
    f.localHeaderOffset = classic32(c.localHeaderOffset);
    if (needsZip64(c.localHeaderOffset))
        values[n++] = c.localHeaderOffset;
    if (n != 0)
        f.zip64 = zip64Block(values.data(), n);
    if (n != 0 || localNeedsZip64(l))
        f.header.versionNeededToExtract =
            std::max<uint16_t>(f.header.versionNeededToExtract, kVersionZip64);
    f.header.filenameLength = uint16_t(c.filename.size());
    f.header.extraFieldLength = uint16_t(f.zip64.size() + c.extrafield.size());
    return f;
}

// The archive's end: a ZIP64 end record and locator when the count, the
// central directory's size or its offset do not fit the end record, and
// when an entry takes ZIP64 blocks: readers such as Perl's Archive::Zip
// read those blocks only in an archive that has the end record (as
// Info-ZIP's zip always writes it then).
bool endNeedsZip64(std::size_t entries, uint64_t centralStart, uint64_t centralSize,
                   bool entryZip64) {
    return entryZip64 || entries > ZipArchive::kMaxClassicEntries || needsZip64(centralStart) ||
           needsZip64(centralSize);
}

bool entryUsesZip64(const LocalFile& l, const CentralForm& f) {
    return !f.zip64.isEmpty() || localNeedsZip64(l);
}

} // namespace

uint64_t ZipArchive::checkLayout(uint64_t baseOffset) const {
    if (files.size() != centralDirectory.size())
        throw EZipFileError("The central directory does not match the entries.");
    if (std::size_t(zipFileComment.size()) > 0xFFFF)
        throw EZipFileLimitError("The archive comment is longer than 65535 bytes.");

    // Lay the archive out first so that no limit is found after bytes are out.
    uint64_t pos = baseOffset;
    std::vector<uint64_t> offsets(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        const LocalFile& l = files[k];
        const auto& h = l.commonFileHeader;
        if (h.filenameLength != l.filename.size() || h.extraFieldLength != l.extrafield.size() ||
            h.compressedSize != classic32(l.compressedSize()))
            throw EZipFileError("The header of " + quoted(l.filename) +
                                " does not match its name, extra field or data.");
        if (l.extrafield.size() + (localNeedsZip64(l) ? kLocalZip64BlockSize : 0) > 0xFFFF)
            throw EZipFileLimitError("The extra field of " + quoted(l.filename) +
                                     " would be longer than 65535 bytes.");
        offsets[k] = pos;
        pos += localRecordSize(l);
    }
    const uint64_t centralStart = pos;
    bool entryZip64 = false;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const FileHeader& c = centralDirectory[k];
        FileHeader placed = c;
        placed.localHeaderOffset = offsets[k];
        const CentralForm f = centralForm(files[k], placed);
        entryZip64 = entryZip64 || entryUsesZip64(files[k], f);
        if (c.filename.size() > 0xFFFF || f.zip64.size() + c.extrafield.size() > 0xFFFF ||
            c.fileComment.size() > 0xFFFF)
            throw EZipFileLimitError("A central record of " + quoted(c.filename) +
                                     " has a field longer than 65535 bytes.");
        pos += FileHeader::kFixedSize + uint64_t(c.filename.size()) + uint64_t(f.zip64.size()) +
               uint64_t(c.extrafield.size()) + uint64_t(c.fileComment.size());
    }
    if (endNeedsZip64(files.size(), centralStart, pos - centralStart, entryZip64))
        pos += sizeof(Zip64EndOfCentralDir) + sizeof(Zip64Locator);
    return pos + sizeof(EndOfCentralDir) + uint64_t(zipFileComment.size()) - baseOffset;
}

uint64_t ZipArchive::localRecordSize(const LocalFile& l) {
    return LocalFile::kFixedSize + uint64_t(l.filename.size()) + uint64_t(l.extrafield.size()) +
           (localNeedsZip64(l) ? kLocalZip64BlockSize : 0) + l.compressedSize();
}

void ZipArchive::appendLocalRecord(QByteArray& out, const LocalFile& l, uint64_t offset) {
    CommonFileHeader h = l.commonFileHeader;
    const bool zip64 = localNeedsZip64(l);
    if (zip64) {
        const std::array<uint64_t, 2> sizes{l.uncompressedSize, l.compressedSize()};
        h.uncompressedSize = kZip64Sentinel;
        h.compressedSize = kZip64Sentinel;
        h.extraFieldLength = uint16_t(kLocalZip64BlockSize + l.extrafield.size());
        h.versionNeededToExtract = std::max<uint16_t>(h.versionNeededToExtract, kVersionZip64);
        const uint32_t signature = LocalFile::kSignature;
        out.append(reinterpret_cast<const char*>(&signature), sizeof(signature));
        out.append(reinterpret_cast<const char*>(&h), sizeof(h));
        out.append(l.filename);
        out.append(zip64Block(sizes.data(), sizes.size()));
        out.append(l.extrafield);
        return;
    }
    // An entry placed past 4 GiB keeps its local header classic, but a
    // reader needs ZIP64 to find it: its version says so in both records.
    if (needsZip64(offset))
        h.versionNeededToExtract = std::max<uint16_t>(h.versionNeededToExtract, kVersionZip64);
    const uint32_t signature = LocalFile::kSignature;
    out.append(reinterpret_cast<const char*>(&signature), sizeof(signature));
    out.append(reinterpret_cast<const char*>(&h), sizeof(h));
    out.append(l.filename);
    out.append(l.extrafield);
}

void ZipArchive::appendCentralDirectory(QByteArray& out, uint64_t centralOffset) {
    if (files.size() != centralDirectory.size())
        throw EZipFileError("The central directory does not match the entries.");
    auto put = [&out](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
    const qsizetype centralStart = out.size();
    bool entryZip64 = false;
    for (std::size_t k = 0; k < files.size(); ++k) {
        FileHeader& c = centralDirectory[k];
        const CentralForm f = centralForm(files[k], c);
        entryZip64 = entryZip64 || entryUsesZip64(files[k], f);
        // A loaded record keeps its own lengths only when they match its bytes.
        c.commonFileHeader.filenameLength = uint16_t(c.filename.size());
        c.commonFileHeader.extraFieldLength = uint16_t(c.extrafield.size());
        c.fileCommentLength = uint16_t(c.fileComment.size());
        put(FileHeader::kSignature);
        put(c.versionMadeBy);
        put(f.header);
        const CentralTail tail{c.fileCommentLength, c.diskNumberStart, c.internalFileAttributes,
                               c.externalFileAttributes, f.localHeaderOffset};
        put(tail);
        out.append(c.filename);
        out.append(f.zip64);
        out.append(c.extrafield);
        out.append(c.fileComment);
    }
    const auto centralSize = uint64_t(out.size() - centralStart);
    const bool zip64 = endNeedsZip64(files.size(), centralOffset, centralSize, entryZip64);
    if (zip64) {
        Zip64EndOfCentralDir z;
        z.signature = Zip64EndOfCentralDir::kSignature;
        z.sizeOfRecord = sizeof(Zip64EndOfCentralDir) - 12;
        z.versionMadeBy = (kMadeByUnix & 0xFF00) | kVersionZip64;
        z.versionNeededToExtract = kVersionZip64;
        z.totalNumberOfEntriesOnThisDisk = files.size();
        z.totalNumberOfEntries = files.size();
        z.sizeOfTheCentralDirectory = centralSize;
        z.offsetOfStartOfCentralDirectory = centralOffset;
        put(z);
        const Zip64Locator locator{Zip64Locator::kSignature, 0, centralOffset + centralSize, 1};
        put(locator);
    }
    auto& e = endOfCentralDirectory;
    e.endOfCentralDirSignature = EndOfCentralDir::kSignature;
    e.numberOfThisDisk = 0;
    e.numberOfTheDiskWithTheStart = 0;
    const auto count =
        uint16_t(files.size() > kMaxClassicEntries ? kMaxClassicEntries : files.size());
    e.totalNumberOfEntriesOnThisDisk = count;
    e.totalNumberOfEntries = count;
    e.sizeOfTheCentralDirectory = classic32(centralSize);
    e.offsetOfStartOfCentralDirectory = classic32(centralOffset);
    e.zipfileCommentLength = uint16_t(zipFileComment.size());
    put(e);
    out.append(zipFileComment);
}

std::vector<QByteArrayView> ZipArchive::layout(uint64_t baseOffset, QByteArray& records) {
    const uint64_t total = checkLayout(baseOffset);
    uint64_t dataBytes = 0;
    for (const LocalFile& l : files) {
        if (l.releasedSize)
            throw EZipFileError("The data of " + quoted(l.filename) +
                                " was written out and is no longer here.");
        dataBytes += uint64_t(l.compressedData.size());
    }

    // Every record goes into one buffer, reserved whole so that it never
    // moves; the pieces are (offset, length) in it or an entry's data, and
    // become views once the buffer is complete.
    records.clear();
    records.reserve(qsizetype(total - dataBytes));
    struct Piece {
        const QByteArray* data; // null: Records from Offset
        qsizetype offset;
        qsizetype length;
    };
    std::vector<Piece> pieces;
    pieces.reserve(2 * files.size() + 1);
    qsizetype runStart = 0;
    auto closeRun = [&] {
        if (records.size() > runStart)
            pieces.push_back({nullptr, runStart, records.size() - runStart});
        runStart = records.size();
    };

    uint64_t pos = baseOffset;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const LocalFile& l = files[k];
        centralDirectory[k].localHeaderOffset = pos;
        appendLocalRecord(records, l, pos);
        closeRun();
        if (!l.compressedData.isEmpty())
            pieces.push_back({&l.compressedData, 0, l.compressedData.size()});
        pos += localRecordSize(l);
    }
    appendCentralDirectory(records, pos);
    closeRun();

    std::vector<QByteArrayView> views;
    views.reserve(pieces.size());
    for (const Piece& p : pieces)
        views.emplace_back((p.data ? p.data->constData() : records.constData()) + p.offset,
                           p.length);
    return views;
}

QByteArray ZipArchive::saveToBytes(uint64_t baseOffset) {
    QByteArray records;
    const std::vector<QByteArrayView> pieces = layout(baseOffset, records);
    QByteArray out;
    qsizetype total = 0;
    for (const QByteArrayView& p : pieces)
        total += p.size();
    out.reserve(total);
    for (const QByteArrayView& p : pieces)
        out.append(p);
    return out;
}

void ZipArchive::saveToStream(QIODevice& zipFileStream) {
    const QByteArray bytes = saveToBytes(uint64_t(zipFileStream.pos()));
    if (zipFileStream.write(bytes) != bytes.size())
        throw EZipFileError("Writing the archive failed: " +
                            zipFileStream.errorString().toStdString());
}

void ZipArchive::saveToFile(const QString& filename) {
    // Written piece by piece: the archive is not copied into one buffer first,
    // so a save needs little memory beyond the archive itself.
    QByteArray records;
    Platform::writeFileAtomic(filename, layout(0, records));
}

void ZipArchive::loadFromStream(QIODevice& zipFileStream) {
    const uint64_t base = uint64_t(zipFileStream.pos());
    const QByteArray bytes = zipFileStream.readAll();
    if (zipFileStream.bytesAvailable() > 0 ||
        (!zipFileStream.isSequential() && !zipFileStream.atEnd()))
        throw EZipFileIncomplete("The archive cannot be read whole: reading stopped early: " +
                                 zipFileStream.errorString().toStdString());
    loadFromBytes(bytes, base);
}

void ZipArchive::loadFromFile(const QString& filename) {
    try {
        loadFromMapped(std::make_shared<const Platform::MappedFile>(filename));
    } catch (const EZipFileIncomplete& e) {
        throw EZipFileIncomplete("The archive \"" + filename.toStdString() +
                                 "\" cannot be read whole: " + e.what() + ".");
    }
}

void ZipArchive::loadFromMapped(std::shared_ptr<const Platform::MappedFile> file) {
    loadParsed(QByteArray::fromRawData(file->data(), file->size()), 0, true);
    // Reading every local header touched nearly every page of an archive of
    // small entries; they come back as each entry's data is used.
    file->dropPages(file->data(), std::size_t(file->size()));
    m_loadedFile = std::move(file);
}

void ZipArchive::dropLoadedPages(const QByteArray& data) const {
    if (m_loadedFile)
        m_loadedFile->dropPages(data.constData(), std::size_t(data.size()));
}

void ZipArchive::loadFromBytes(const QByteArray& bytes, uint64_t baseOffset) {
    try {
        loadParsed(bytes, baseOffset);
        m_loadedFile.reset();
    } catch (const EZipFileIncomplete& e) {
        throw EZipFileIncomplete(std::string("The archive cannot be read whole: ") + e.what() +
                                 ".");
    }
}

namespace {

// The sizes and CRC-32 of an entry as its central record gives them.
struct EntryFacts {
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
};

// Reads from a ZIP64 block the fields whose 32-bit form holds the sentinel,
// in the order APPNOTE 4.5.3 gives; false when the block is missing or
// too short for them.
bool readZip64Fields(const QByteArray& extra, std::initializer_list<uint64_t*> fields) {
    const QByteArray block = ZipArchive::extraBlock(extra, ZipArchive::kZip64ExtraId);
    qsizetype at = 4;
    for (uint64_t* field : fields) {
        if (!field)
            continue;
        if (block.size() < at + 8)
            return false;
        std::memcpy(field, block.constData() + at, 8);
        at += 8;
    }
    return true;
}

uint64_t* ifSentinel(uint32_t value, uint64_t& field) {
    return value == ZipArchive::kZip64Sentinel ? &field : nullptr;
}

// Writers to a pipe (bsdtar) pad their output with zero bytes to a whole
// block: nothing a reader takes for data.
bool allZero(const char* data, qsizetype length) {
    return std::all_of(data, data + length, [](char c) { return c == 0; });
}
constexpr qsizetype kMaxPadding = 64 << 10;

// The central directory read from the archive's end, for the entries whose
// local header leaves their sizes to a data descriptor: facts by the
// offset of the local header. Empty when the end cannot be found or read;
// the walk that follows says what is wrong with it.
std::map<uint64_t, EntryFacts> centralFacts(const QByteArray& bytes, uint64_t baseOffset) {
    std::map<uint64_t, EntryFacts> facts;
    // A field past the end reads as zero, so no signature matches there.
    const Reader whole(bytes);
    const auto u16 = [&](qsizetype at) { return whole.peekAt<uint16_t>(at); };
    const auto u32 = [&](qsizetype at) { return whole.peekAt<uint32_t>(at); };
    const auto u64 = [&](qsizetype at) { return whole.peekAt<uint64_t>(at); };
    constexpr qsizetype kEnd = sizeof(EndOfCentralDir);
    qsizetype end = -1;
    for (qsizetype at = bytes.size() - kEnd;
         at >= 0 && at >= bytes.size() - kEnd - 0xFFFF - kMaxPadding; --at) {
        if (u32(at) != EndOfCentralDir::kSignature)
            continue;
        const qsizetype after = at + kEnd + u16(at + 20);
        if (after <= bytes.size() && allZero(bytes.constData() + after, bytes.size() - after)) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return facts;
    uint64_t count = u16(end + 10);
    uint64_t start = u32(end + 16);
    constexpr qsizetype kLocator = sizeof(Zip64Locator);
    if (end >= kLocator && u32(end - kLocator) == Zip64Locator::kSignature) {
        const uint64_t located = u64(end - kLocator + 8);
        if (located < baseOffset ||
            located - baseOffset + sizeof(Zip64EndOfCentralDir) > uint64_t(end))
            return facts;
        const uint64_t record = located - baseOffset;
        const auto r = qsizetype(record);
        if (u32(r) != Zip64EndOfCentralDir::kSignature)
            return facts;
        count = u64(r + 32);
        start = u64(r + 48);
    }
    qsizetype at = qsizetype(start - baseOffset);
    for (uint64_t k = 0; k < count; ++k) {
        if (at < 0 || at + FileHeader::kFixedSize > end || u32(at) != FileHeader::kSignature)
            return {};
        const qsizetype nameLength = u16(at + 28), extraLength = u16(at + 30);
        const qsizetype recordEnd =
            at + FileHeader::kFixedSize + nameLength + extraLength + u16(at + 32);
        if (recordEnd > end)
            return {};
        EntryFacts f{u32(at + 16), u32(at + 20), u32(at + 24)};
        uint64_t offset = u32(at + 42);
        const QByteArray extra = bytes.mid(at + FileHeader::kFixedSize + nameLength, extraLength);
        if (!readZip64Fields(extra, {ifSentinel(u32(at + 24), f.uncompressed),
                                     ifSentinel(u32(at + 20), f.compressed),
                                     ifSentinel(u32(at + 42), offset)}))
            return {};
        facts.emplace(offset, f);
        at = recordEnd;
    }
    return facts;
}

// Steps over the data descriptor after an entry's data (APPNOTE 4.3.9): the
// signature is optional, the sizes take 8 bytes each when the entry has a
// ZIP64 block and 4 otherwise. Some writers differ, so the form is taken
// whose values are the central record's and after which a record begins.
void skipDataDescriptor(Reader& r, const QByteArray& name, bool zip64, const EntryFacts& f) {
    constexpr uint32_t kSignature = 0x08074B50;
    const bool hasSignature = r.peekU32() == kSignature;
    for (const bool signature : {hasSignature, false}) {
        for (const qsizetype width : {zip64 ? 8 : 4, zip64 ? 4 : 8}) {
            const qsizetype at = signature ? 4 : 0;
            const qsizetype length = at + 4 + 2 * width;
            if (!r.has(length))
                continue;
            const auto size = [&](qsizetype p) {
                return width == 8 ? r.peekAt<uint64_t>(p) : uint64_t(r.peekAt<uint32_t>(p));
            };
            const uint32_t next = r.peekU32(length);
            const bool recordFollows = next == LocalFile::kSignature ||
                                       next == FileHeader::kSignature ||
                                       next == EndOfCentralDir::kSignature;
            if (r.peekAt<uint32_t>(at) == f.crc && size(at + 4) == f.compressed &&
                size(at + 4 + width) == f.uncompressed && recordFollows) {
                r.skip(length, "a data descriptor");
                return;
            }
        }
    }
    throw EZipFileIncomplete("the data descriptor of " + quoted(name) +
                             " does not match its central record");
}

} // namespace

void ZipArchive::loadParsed(const QByteArray& bytes, uint64_t baseOffset, bool dataViews) {
    // Parsed into fresh tables and swapped in at the end, so a refused archive
    // leaves this instance as it was.
    std::vector<LocalFile> parsed;
    std::vector<FileHeader> central;
    std::vector<uint64_t> localOffsets;
    EndOfCentralDir end;
    Reader r(bytes);

    if (bytes.isEmpty())
        throw EZipFileIncomplete("the file is empty, not a ZIP archive");
    if (!r.has(4))
        throw EZipFileIncomplete("the file is too short to be a ZIP archive");
    const uint32_t first = r.peekU32();
    if (first != LocalFile::kSignature && first != EndOfCentralDir::kSignature)
        throw EZipFileIncomplete("the file does not start with a ZIP record");

    // Names already seen, '\' read as '/', with the first entry of each.
    QHash<QByteArray, std::size_t> seen;
    // Read from the end at the first entry that needs it.
    std::optional<std::map<uint64_t, EntryFacts>> deferredFacts;

    // APPNOTE 4.3.7: local headers back to back, each followed by its data
    // and, when its header says so, a data descriptor.
    while (r.has(4) && r.peekU32() == LocalFile::kSignature) {
        LocalFile l;
        const uint64_t offset = baseOffset + uint64_t(r.pos());
        localOffsets.push_back(offset);
        r.readRaw(l.localFileHeaderSignature, "a local header");
        r.readRaw(l.commonFileHeader, "a local header");
        auto& h = l.commonFileHeader;
        l.filename = r.readBytes(h.filenameLength, "an entry name");
        // Carried forward, such a name would be extracted outside the
        // reader's folder, and of two equal names one reader extracts the
        // first and another the last.
        if (const NameFault fault = nameFault(l.filename); fault != NameFault::None)
            throw EZipFileIncomplete("the entry name " + quoted(l.filename) + " is not safe (" +
                                     faultText(fault) + ")");
        const QByteArray key = ZipArchive::nameKey(l.filename);
        if (const auto same = seen.constFind(key); same != seen.constEnd()) {
            const QByteArray& earlier = parsed[same.value()].filename;
            throw EZipFileIncomplete("two entries are named " + quoted(earlier) +
                                     (earlier == l.filename ? "" : " and " + quoted(l.filename)));
        }
        seen.insert(key, parsed.size());
        l.extrafield = r.readBytes(h.extraFieldLength, "an extra field");
        checkExtraField(l.extrafield, l.filename);

        EntryFacts facts{h.crc32, h.compressedSize, h.uncompressedSize};
        const bool zip64 = !extraBlock(l.extrafield, kZip64ExtraId).isEmpty();
        if (!readZip64Fields(l.extrafield, {ifSentinel(h.uncompressedSize, facts.uncompressed),
                                            ifSentinel(h.compressedSize, facts.compressed)}))
            throw EZipFileIncomplete(quoted(l.filename) +
                                     " has ZIP64 sizes but no ZIP64 block that holds them");
        const bool deferred = (h.generalPurposeBitFlag & kFlagDataDescriptor) != 0;
        if (deferred) {
            if (!deferredFacts)
                deferredFacts = centralFacts(bytes, baseOffset);
            const auto found = deferredFacts->find(offset);
            if (found == deferredFacts->end())
                throw EZipFileIncomplete(quoted(l.filename) +
                                         " keeps its sizes in a data descriptor, and no central "
                                         "record gives them");
            facts = found->second;
        }
        if (facts.compressed > uint64_t(r.remaining()))
            r.need(r.remaining() + 1, "the data of an entry");
        l.compressedData = dataViews
                               ? r.readView(qsizetype(facts.compressed), "the data of an entry")
                               : r.readBytes(qsizetype(facts.compressed), "the data of an entry");
        if (deferred)
            skipDataDescriptor(r, l.filename, zip64, facts);

        // Held as this archive would write it: sizes in the header, no
        // descriptor, a ZIP64 block only when saved where one is needed.
        h.generalPurposeBitFlag &= uint16_t(~kFlagDataDescriptor);
        h.crc32 = facts.crc;
        h.compressedSize = classic32(facts.compressed);
        h.uncompressedSize = classic32(facts.uncompressed);
        l.uncompressedSize = facts.uncompressed;
        if (zip64) {
            l.extrafield = withoutExtraBlock(l.extrafield, kZip64ExtraId);
            h.extraFieldLength = uint16_t(l.extrafield.size());
        }
        parsed.push_back(std::move(l));
    }

    expectRecord(r, parsed.empty() ? EndOfCentralDir::kSignature : FileHeader::kSignature);

    // APPNOTE 4.3.12: one central record per local header, in the same order.
    const uint64_t centralStart = baseOffset + uint64_t(r.pos());
    while (r.has(4) && r.peekU32() == FileHeader::kSignature) {
        const std::size_t j = central.size();
        if (j >= parsed.size())
            throw EZipFileIncomplete(
                "the central directory has more records than the archive has entries");
        FileHeader c;
        CentralTail tail;
        r.readRaw(c.centralFileHeaderSignature, "a central record");
        r.readRaw(c.versionMadeBy, "a central record");
        r.readRaw(c.commonFileHeader, "a central record");
        r.readRaw(tail, "a central record");
        c.fileCommentLength = tail.fileCommentLength;
        c.diskNumberStart = tail.diskNumberStart;
        c.internalFileAttributes = tail.internalFileAttributes;
        c.externalFileAttributes = tail.externalFileAttributes;
        auto& h = c.commonFileHeader;
        c.filename = r.readBytes(h.filenameLength, "a central record's name");
        c.extrafield = r.readBytes(h.extraFieldLength, "a central record's extra field");
        c.fileComment = r.readBytes(c.fileCommentLength, "a central record's comment");
        checkExtraField(c.extrafield, c.filename);

        EntryFacts facts{h.crc32, h.compressedSize, h.uncompressedSize};
        uint64_t localOffset = tail.relativeOffsetOfLocalHeader;
        if (!readZip64Fields(c.extrafield,
                             {ifSentinel(h.uncompressedSize, facts.uncompressed),
                              ifSentinel(h.compressedSize, facts.compressed),
                              ifSentinel(tail.relativeOffsetOfLocalHeader, localOffset)}))
            throw EZipFileIncomplete("the central record of " + quoted(c.filename) +
                                     " has ZIP64 fields but no ZIP64 block that holds them");

        const LocalFile& l = parsed[j];
        const auto& lh = l.commonFileHeader;
        if (localOffset != localOffsets[j] || c.diskNumberStart != 0)
            throw EZipFileIncomplete("the central record of " + quoted(c.filename) +
                                     " points elsewhere than its entry");
        if (c.filename != l.filename || h.compressionMethod != lh.compressionMethod ||
            facts.crc != lh.crc32 || facts.compressed != uint64_t(l.compressedData.size()) ||
            facts.uncompressed != l.uncompressedSize)
            throw EZipFileIncomplete("the central record of " + quoted(c.filename) +
                                     " does not match its entry");
        c.localHeaderOffset = localOffset;
        h.generalPurposeBitFlag &= uint16_t(~kFlagDataDescriptor);
        h.compressedSize = lh.compressedSize;
        h.uncompressedSize = lh.uncompressedSize;
        if (!extraBlock(c.extrafield, kZip64ExtraId).isEmpty()) {
            c.extrafield = withoutExtraBlock(c.extrafield, kZip64ExtraId);
            h.extraFieldLength = uint16_t(c.extrafield.size());
        }
        central.push_back(std::move(c));
    }
    if (r.peekU32() != Zip64EndOfCentralDir::kSignature)
        expectRecord(r, EndOfCentralDir::kSignature);
    if (central.size() != parsed.size())
        throw EZipFileIncomplete("the central directory lacks records for some entries");
    const uint64_t centralEnd = baseOffset + uint64_t(r.pos());

    // APPNOTE 4.3.14 and 4.3.15: the ZIP64 end record and its locator.
    std::optional<Zip64EndOfCentralDir> zip64End;
    if (r.peekU32() == Zip64EndOfCentralDir::kSignature) {
        Zip64EndOfCentralDir z;
        r.readRaw(z, "the ZIP64 end record");
        constexpr uint64_t kVersionOneSize = sizeof(Zip64EndOfCentralDir) - 12;
        if (z.sizeOfRecord < kVersionOneSize)
            throw EZipFileIncomplete("the ZIP64 end record is shorter than its fields");
        // A longer record carries an extensible data sector (APPNOTE 4.3.14.2).
        if (z.sizeOfRecord - kVersionOneSize > uint64_t(r.remaining()))
            r.need(r.remaining() + 1, "the ZIP64 end record");
        r.skip(qsizetype(z.sizeOfRecord - kVersionOneSize), "the ZIP64 end record");
        if (r.peekU32() != Zip64Locator::kSignature)
            throw EZipFileIncomplete("the ZIP64 end record is not followed by its locator");
        Zip64Locator locator;
        r.readRaw(locator, "the ZIP64 locator");
        if (z.numberOfThisDisk != 0 || z.numberOfTheDiskWithTheStart != 0 ||
            locator.diskWithZip64End != 0 || locator.totalNumberOfDisks > 1)
            throw EZipFileIncomplete("the archive spans several disks");
        if (locator.zip64EndOffset != centralEnd)
            throw EZipFileIncomplete("the ZIP64 locator points elsewhere than its end record");
        zip64End = z;
    }
    expectRecord(r, EndOfCentralDir::kSignature);

    r.readRaw(end, "the end record");
    if (end.numberOfThisDisk != 0 || end.numberOfTheDiskWithTheStart != 0)
        throw EZipFileIncomplete("the archive spans several disks");
    // With a ZIP64 end record a field of the end record may hold the
    // sentinel in place of its value.
    const auto agrees = [&](uint64_t field, uint64_t sentinel, uint64_t value) {
        return field == value || (zip64End && field == sentinel);
    };
    const uint64_t count = parsed.size();
    const uint64_t centralSize = centralEnd - centralStart;
    if (!agrees(end.totalNumberOfEntries, 0xFFFF, count) ||
        !agrees(end.totalNumberOfEntriesOnThisDisk, 0xFFFF, count) ||
        (zip64End && (zip64End->totalNumberOfEntries != count ||
                      zip64End->totalNumberOfEntriesOnThisDisk != count)))
        throw EZipFileIncomplete("the end record counts a different number of entries");
    if (!agrees(end.offsetOfStartOfCentralDirectory, kZip64Sentinel, centralStart) ||
        !agrees(end.sizeOfTheCentralDirectory, kZip64Sentinel, centralSize) ||
        (zip64End && (zip64End->offsetOfStartOfCentralDirectory != centralStart ||
                      zip64End->sizeOfTheCentralDirectory != centralSize)))
        throw EZipFileIncomplete("the end record places the central directory elsewhere");
    QByteArray comment = r.readBytes(end.zipfileCommentLength, "the archive comment");
    if (r.remaining() > kMaxPadding || !allZero(bytes.constData() + r.pos(), r.remaining()))
        throw EZipFileIncomplete("data follows the end of the archive");

    files = std::move(parsed);
    centralDirectory = std::move(central);
    endOfCentralDirectory = end;
    zipFileComment = std::move(comment);
}

uint64_t ZipArchive::toFileTime(qint64 ns) {
    return fileTime(ns);
}

std::optional<uint64_t> ZipArchive::ntfsModifiedTime(const QByteArray& extra) {
    // ID, size, 4 reserved bytes, then attributes as tag, size, value; the
    // times are attribute 1.
    const QByteArray block = extraBlock(extra, kNtfsExtraId);
    qsizetype at = 8;
    while (at + 4 <= block.size()) {
        uint16_t tag = 0;
        uint16_t size = 0;
        std::memcpy(&tag, block.constData() + at, 2);
        std::memcpy(&size, block.constData() + at + 2, 2);
        at += 4;
        if (at + size > block.size())
            break;
        if (tag == 1 && size >= 8) {
            uint64_t modified = 0;
            std::memcpy(&modified, block.constData() + at, 8);
            return modified;
        }
        at += size;
    }
    return std::nullopt;
}
