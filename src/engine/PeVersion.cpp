/*
 * Finds the file version in a PE image by walking its raw bytes. The path overload maps or reads
 * the file and passes the bytes to the memory overload, which runs one PeImage over them: the
 * headers give the section table and the resource directory, the resource tree gives the version
 * data, and the fixed block in it gives the numbers. Each step relies on fields set by the one
 * before. A read that fails comes back as an empty optional and ends as false, with the caller's
 * version unchanged.
 */
#include "engine/PeVersion.h"

#include <QFile>

#include <optional>

namespace {

// Little-endian reads that fail instead of running past the end.
class ByteView {
public:
    ByteView(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t size() const { return m_size; }

    // Subtracting only after offset is known to be within the size keeps the test from wrapping,
    // as offset + length could. With 10 bytes, offset 8 and length 4, 4 exceeds the 2 left and the
    // read is refused.
    bool has(std::size_t offset, std::size_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }
    std::optional<uint16_t> u16(std::size_t offset) const {
        if (!has(offset, 2))
            return std::nullopt;
        return static_cast<uint16_t>(m_data[offset] | m_data[offset + 1] << 8);
    }
    std::optional<uint32_t> u32(std::size_t offset) const {
        if (!has(offset, 4))
            return std::nullopt;
        // Each byte is widened to unsigned first: as a promoted int, a top byte of 0x80 or more
        // shifted by 24 would reach the sign bit.
        return static_cast<uint32_t>(m_data[offset]) |
               static_cast<uint32_t>(m_data[offset + 1]) << 8 |
               static_cast<uint32_t>(m_data[offset + 2]) << 16 |
               static_cast<uint32_t>(m_data[offset + 3]) << 24;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

constexpr uint16_t kDosSignature = 0x5A4D;    // "MZ"
constexpr uint32_t kPeSignature = 0x00004550; // "PE\0\0"
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2; // IMAGE_DIRECTORY_ENTRY_RESOURCE
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52; // sizeof(VS_FIXEDFILEINFO)
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
// The same high bit serves two fields of a resource entry: in the name it marks a string name, in
// the target it marks a subdirectory instead of a data entry.
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
};

// Holds the state of one walk through an image. It borrows the bytes behind the view, so they must
// stay valid while it is in use.
class PeImage {
public:
    explicit PeImage(ByteView view) : m_view(view) {}

    // Call it once per object: readHeaders appends to the section array without resetting the
    // count, and resource() narrows m_resourceSize.
    std::optional<PeFileVersion> fileVersion() {
        if (!readHeaders())
            return std::nullopt;
        const auto found = resource();
        if (!found)
            return std::nullopt;
        return fixedInfo(found->first, found->second);
    }

private:
    bool readHeaders() {
        // An empty optional compares unequal to any value, so a file too short for the field fails
        // here just like a wrong signature.
        if (m_view.u16(0) != kDosSignature)
            return false;
        const auto peOffset = m_view.u32(0x3C);
        if (!peOffset || m_view.u32(*peOffset) != kPeSignature)
            return false;
        const std::size_t coff = std::size_t(*peOffset) + 4;
        const auto sectionCount = m_view.u16(coff + 2);
        const auto optionalSize = m_view.u16(coff + 16);
        if (!sectionCount || !optionalSize)
            return false;
        const std::size_t optional = coff + kCoffHeaderSize;
        const auto magic = m_view.u16(optional);
        // Position of the directory count within the optional header; it differs because the
        // 64-bit form has wider fields. The directories follow the count, 8 bytes each, so the
        // resource one starts at 112 (92 + 4 + 16) for PE32 and at 128 for PE32+.
        std::size_t countOffset = 0;
        if (magic == kMagicPe32)
            countOffset = 92;
        else if (magic == kMagicPe32Plus)
            countOffset = 108;
        else
            return false;
        const auto directoryCount = m_view.u32(optional + countOffset);
        if (!directoryCount || *directoryCount <= kResourceDirectoryIndex)
            return false;
        const std::size_t directory = optional + countOffset + 4 + 8 * kResourceDirectoryIndex;
        // The directory must lie inside the optional header that the COFF header declares.
        if (directory + 8 > optional + *optionalSize)
            return false;
        const auto rva = m_view.u32(directory);
        const auto size = m_view.u32(directory + 4);
        if (!rva || !size || *rva == 0 || *size == 0)
            return false;
        m_resourceRva = *rva;
        m_resourceSize = *size;

        const std::size_t table = optional + *optionalSize;
        // This one check covers the whole table, which is why the reads in the loop dereference
        // their optionals without testing them.
        if (!m_view.has(table, std::size_t(*sectionCount) * kSectionHeaderSize))
            return false;
        for (std::size_t i = 0; i < *sectionCount; ++i) {
            const std::size_t at = table + i * kSectionHeaderSize;
            Section s;
            s.virtualSize = *m_view.u32(at + 8);
            s.virtualAddress = *m_view.u32(at + 12);
            s.rawSize = *m_view.u32(at + 16);
            s.rawOffset = *m_view.u32(at + 20);
            m_sections[m_sectionCount++] = s;
            // Stopping right after the 96th section is stored keeps the index inside m_sections;
            // later sections are ignored.
            if (m_sectionCount == kMaxSections)
                break;
        }
        return true;
    }

    // File offset of Rva and the number of bytes from there that lie both in
    // the raw data of its section and in the file.
    std::optional<std::pair<std::size_t, std::size_t>> locate(uint32_t rva) const {
        for (std::size_t i = 0; i < m_sectionCount; ++i) {
            const Section& s = m_sections[i];
            // The first test must come first, since the unsigned difference would wrap for an
            // address below the section. For a section at 0x3000 with raw data at 0x1200, address
            // 0x3010 gives file offset 0x1210.
            if (rva < s.virtualAddress || rva - s.virtualAddress >= s.rawSize)
                continue;
            // Added in 64 bits, because two 32-bit values can sum past 32 bits.
            const uint64_t offset = uint64_t(s.rawOffset) + (rva - s.virtualAddress);
            if (offset >= m_view.size())
                return std::nullopt;
            const uint64_t inSection = s.rawSize - (rva - s.virtualAddress);
            const uint64_t inFile = m_view.size() - offset;
            return std::make_pair(std::size_t(offset),
                                  std::size_t(inSection < inFile ? inSection : inFile));
        }
        return std::nullopt;
    }

    std::optional<std::size_t> rvaToOffset(uint32_t rva, std::size_t length) const {
        const auto at = locate(rva);
        if (!at || length > at->second)
            return std::nullopt;
        return at->first;
    }

    // Within the resource tree every offset is relative to the tree's start.
    // Returns the offset (relative) of the entry chosen at one level: the
    // entry with Id, or the first entry when Id is empty.
    std::optional<uint32_t> pickEntry(std::size_t root, uint32_t dirOffset,
                                      std::optional<uint32_t> id, bool wantSubdirectory) const {
        // A directory starts with a 16-byte header whose last two fields count the named and the
        // numbered entries; the 8-byte entries follow it.
        if (uint64_t(dirOffset) + 16 > m_resourceSize)
            return std::nullopt;
        const auto named = m_view.u16(root + dirOffset + 12);
        const auto ids = m_view.u16(root + dirOffset + 14);
        if (!named || !ids)
            return std::nullopt;
        const std::size_t total = std::size_t(*named) + *ids;
        for (std::size_t i = 0; i < total; ++i) {
            const uint64_t entry = uint64_t(dirOffset) + 16 + 8 * i;
            // Ends the loop at the tree's edge, however large the counts claim to be.
            if (entry + 8 > m_resourceSize)
                return std::nullopt;
            const auto name = m_view.u32(root + std::size_t(entry));
            const auto target = m_view.u32(root + std::size_t(entry) + 4);
            if (!name || !target)
                return std::nullopt;
            // Named entries come first and have the high bit set; a type or
            // name given by number has it clear.
            if (id && ((*name & kSubdirectoryFlag) || *name != *id))
                continue;
            // The chosen entry must be of the kind the caller's level expects. As resource()
            // descends exactly three levels, a tree that points back at itself cannot cause
            // endless walking.
            if (bool(*target & kSubdirectoryFlag) != wantSubdirectory)
                return std::nullopt;
            return *target & ~kSubdirectoryFlag;
        }
        return std::nullopt;
    }

    std::optional<std::pair<std::size_t, std::size_t>> resource() {
        const auto tree = locate(m_resourceRva);
        if (!tree || tree->second < 16)
            return std::nullopt;
        const std::size_t root = tree->first;
        // The tree is read only where its section holds it in the file.
        const std::size_t treeSize = tree->second < m_resourceSize ? tree->second : m_resourceSize;
        // Must happen before the first pickEntry, whose bounds checks use this field: from here on
        // it means the bytes really present, not the size the header declares.
        m_resourceSize = uint32_t(treeSize);

        // The levels are type, name and language. Only the type is matched by number; for the
        // other two the first entry is taken, so with several languages the first one listed
        // supplies the version.
        const auto typeDir = pickEntry(root, 0, kRtVersion, true);
        if (!typeDir)
            return std::nullopt;
        const auto nameDir = pickEntry(root, *typeDir, std::nullopt, true);
        if (!nameDir)
            return std::nullopt;
        const auto dataEntry = pickEntry(root, *nameDir, std::nullopt, false);
        if (!dataEntry || uint64_t(*dataEntry) + 16 > m_resourceSize)
            return std::nullopt;
        const auto dataRva = m_view.u32(root + *dataEntry);
        const auto dataSize = m_view.u32(root + *dataEntry + 4);
        if (!dataRva || !dataSize || *dataSize == 0)
            return std::nullopt;
        // Unlike the offsets inside the tree, the data entry holds an image address, so it goes
        // through the section table again. Data that is only partly present is refused.
        const auto data = rvaToOffset(*dataRva, *dataSize);
        if (!data)
            return std::nullopt;
        return std::make_pair(*data, std::size_t(*dataSize));
    }

    // VS_VERSIONINFO: wLength, wValueLength, wType, the key L"VS_VERSION_INFO"
    // with its terminator, padding to a 32-bit boundary, then VS_FIXEDFILEINFO.
    std::optional<PeFileVersion> fixedInfo(std::size_t offset, std::size_t size) const {
        static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
        constexpr std::size_t keyChars = sizeof(kKey) / sizeof(kKey[0]); // with terminator
        const std::size_t keyOffset = 6;
        // Rounds up to a multiple of 4, counted from the start of the resource: 6 + 16 * 2 = 38
        // becomes 40. The resource must therefore have at least 40 + 52 = 92 bytes.
        const std::size_t valueOffset = (keyOffset + keyChars * 2 + 3) & ~std::size_t(3);
        if (size < valueOffset + kFixedInfoSize)
            return std::nullopt;
        const auto length = m_view.u16(offset);
        const auto valueLength = m_view.u16(offset + 2);
        if (!length || !valueLength || *length < valueOffset + kFixedInfoSize || *length > size ||
            *valueLength < kFixedInfoSize)
            return std::nullopt;
        // The terminator is compared too, so a longer key that merely begins the same way does not
        // pass.
        for (std::size_t i = 0; i < keyChars; ++i) {
            if (m_view.u16(offset + keyOffset + 2 * i) != uint16_t(kKey[i]))
                return std::nullopt;
        }
        const std::size_t fixed = offset + valueOffset;
        if (m_view.u32(fixed) != kFixedInfoSignature)
            return std::nullopt;
        // The high half of each value is the first number of its pair: 0x000A0002 here gives major
        // 10 and minor 2.
        const auto ms = m_view.u32(fixed + 8);
        const auto ls = m_view.u32(fixed + 12);
        if (!ms || !ls)
            return std::nullopt;
        PeFileVersion v;
        v.major = uint16_t(*ms >> 16);
        v.minor = uint16_t(*ms & 0xFFFF);
        v.release = uint16_t(*ls >> 16);
        v.build = uint16_t(*ls & 0xFFFF);
        return v;
    }

    static constexpr std::size_t kMaxSections = 96; // the loader's own limit
    ByteView m_view;
    Section m_sections[kMaxSections];
    std::size_t m_sectionCount = 0;
    // Set by readHeaders from the resource directory, both nonzero once it has succeeded.
    uint32_t m_resourceRva = 0;
    uint32_t m_resourceSize = 0;
};

} // namespace

bool readPeFileVersion(const unsigned char* data, std::size_t size, PeFileVersion& version) {
    if (!data)
        return false;
    PeImage image(ByteView(data, size));
    const auto v = image.fileVersion();
    if (!v)
        return false;
    // Written only after every check has passed, so a caller can preset a fallback value.
    version = *v;
    return true;
}

bool readPeFileVersion(const QString& path, PeFileVersion& version) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // An empty file cannot hold a header, and a zero length is no use for mapping.
    if (size <= 0)
        return false;
    // Mapping keeps a large library from being copied; every access is still
    // bounded by the mapped size.
    if (uchar* mapped = file.map(0, size)) {
        const bool ok = readPeFileVersion(mapped, std::size_t(size), version);
        // The version holds copied numbers, so nothing refers to the mapping once it is released.
        file.unmap(mapped);
        return ok;
    }
    // Used when mapping fails. The size passed on is that of the bytes actually read, so a short
    // read stays within bounds.
    const QByteArray data = file.readAll();
    return readPeFileVersion(reinterpret_cast<const unsigned char*>(data.constData()),
                             std::size_t(data.size()), version);
}
