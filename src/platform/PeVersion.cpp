/*
 * Reads the four file version numbers out of a PE image without loading it as a module. The
 * overload for a path maps or reads the file and passes the bytes to the one for memory, which
 * builds a PeImage. There ReadHeaders records the resource directory and the sections, Resource
 * walks the resource tree to the version data, and FixedInfo checks that block and takes the
 * numbers. The order matters, since the later steps use the members the earlier ones fill. Reads
 * go through ByteView, which yields an empty optional beyond the end, and malformed input ends in
 * false.
 */
#include "platform/PeVersion.h"

#include <QFile>

#include <optional>

namespace Platform {

namespace {

// Little-endian reads that fail instead of running past the end.
class ByteView {
public:
    // Only points at the bytes, so the buffer or mapping must stay alive as long as the view is
    // used.
    ByteView(const unsigned char* Data, std::size_t Size) : m_data(Data), m_size(Size) {}

    std::size_t Size() const { return m_size; }

    bool Has(std::size_t Offset, std::size_t Length) const {
        // Written as a subtraction because Offset + Length could wrap round; the first test keeps
        // the subtraction from going below zero. With size 10, offset 8 and length 4, 4 is
        // compared with 2 and fails.
        return Offset <= m_size && Length <= m_size - Offset;
    }
    std::optional<uint16_t> U16(std::size_t Offset) const {
        if (!Has(Offset, 2))
            return std::nullopt;
        // Put together byte by byte, so neither the alignment of the offset nor the byte order of
        // the host matters: 4D 5A gives 0x5A4D.
        return static_cast<uint16_t>(m_data[Offset] | m_data[Offset + 1] << 8);
    }
    std::optional<uint32_t> U32(std::size_t Offset) const {
        if (!Has(Offset, 4))
            return std::nullopt;
        // Each byte is widened to unsigned first; as an int, a top byte of 0x80 or more would be
        // shifted into the sign bit.
        return static_cast<uint32_t>(m_data[Offset]) | static_cast<uint32_t>(m_data[Offset + 1]) << 8 |
               static_cast<uint32_t>(m_data[Offset + 2]) << 16 |
               static_cast<uint32_t>(m_data[Offset + 3]) << 24;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

constexpr uint16_t kDosSignature = 0x5A4D;        // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;     // "PE\0\0"
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;   // IMAGE_DIRECTORY_ENTRY_RESOURCE
// The type number of version resources, searched for at the first level of the resource tree.
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;        // sizeof(VS_FIXEDFILEINFO)
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
// The high bit has two uses in a directory entry: in the first field it marks an entry with a name
// instead of a number, in the second a target that is another directory.
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;

// Where a section lies in the loaded image (virtual) and in the file (raw); Locate translates
// between the two.
struct Section {
    uint32_t VirtualAddress = 0;
    uint32_t VirtualSize = 0;
    uint32_t RawSize = 0;
    uint32_t RawOffset = 0;
};

class PeImage {
public:
    explicit PeImage(ByteView View) : m_view(View) {}

    // Use a new object for each image: ReadHeaders appends to m_sections and Resource lowers
    // m_resourceSize, so a second call would not start from the same state.
    std::optional<PeFileVersion> FileVersion() {
        if (!ReadHeaders())
            return std::nullopt;
        const auto resource = Resource();
        if (!resource)
            return std::nullopt;
        return FixedInfo(resource->first, resource->second);
    }

private:
    bool ReadHeaders() {
        // An empty optional is unequal to every number, so data too short for the signature fails
        // the same comparison.
        if (m_view.U16(0) != kDosSignature)
            return false;
        // The DOS header keeps the offset of the PE signature at 0x3C; the COFF header follows the
        // four signature bytes.
        const auto peOffset = m_view.U32(0x3C);
        if (!peOffset || m_view.U32(*peOffset) != kPeSignature)
            return false;
        const std::size_t coff = std::size_t(*peOffset) + 4;
        const auto sectionCount = m_view.U16(coff + 2);
        const auto optionalSize = m_view.U16(coff + 16);
        if (!sectionCount || !optionalSize)
            return false;
        const std::size_t optional = coff + kCoffHeaderSize;
        const auto magic = m_view.U16(optional);
        // Offset of the directory count in the optional header. PE32+ widens five fields from 4 to
        // 8 bytes and drops one 4-byte field, hence 92 + 20 - 4 = 108.
        std::size_t countOffset = 0;
        if (magic == kMagicPe32)
            countOffset = 92;
        else if (magic == kMagicPe32Plus)
            countOffset = 108;
        else
            return false;
        const auto directoryCount = m_view.U32(optional + countOffset);
        if (!directoryCount || *directoryCount <= kResourceDirectoryIndex)
            return false;
        // Skips the 4-byte count and the two 8-byte entries before the resource entry: 92 + 4 + 16
        // = 112 for PE32, so the declared header size must be at least 120.
        const std::size_t directory = optional + countOffset + 4 + 8 * kResourceDirectoryIndex;
        // The directory must lie inside the optional header that the COFF header declares.
        if (directory + 8 > optional + *optionalSize)
            return false;
        const auto rva = m_view.U32(directory);
        const auto size = m_view.U32(directory + 4);
        if (!rva || !size || *rva == 0 || *size == 0)
            return false;
        m_resourceRva = *rva;
        m_resourceSize = *size;

        // The section table starts where the declared size of the optional header ends, not at a
        // size fixed by the magic number.
        const std::size_t table = optional + *optionalSize;
        // Checks the whole table at once, which is why the loop may dereference its U32 results
        // without a test.
        if (!m_view.Has(table, std::size_t(*sectionCount) * kSectionHeaderSize))
            return false;
        for (std::size_t i = 0; i < *sectionCount; ++i) {
            const std::size_t at = table + i * kSectionHeaderSize;
            Section s;
            s.VirtualSize = *m_view.U32(at + 8);
            s.VirtualAddress = *m_view.U32(at + 12);
            s.RawSize = *m_view.U32(at + 16);
            s.RawOffset = *m_view.U32(at + 20);
            m_sections[m_sectionCount++] = s;
            // Stops before the fixed array would overflow; further sections are ignored and the
            // image is not rejected for them.
            if (m_sectionCount == kMaxSections)
                break;
        }
        return true;
    }

    // File offset of Rva and the number of bytes from there that lie both in
    // the raw data of its section and in the file.
    std::optional<std::pair<std::size_t, std::size_t>> Locate(uint32_t Rva) const {
        for (std::size_t i = 0; i < m_sectionCount; ++i) {
            const Section& s = m_sections[i];
            // The first comparison keeps the unsigned subtraction from wrapping. The range is
            // RawSize because addresses past the raw data have no bytes in the file.
            if (Rva < s.VirtualAddress || Rva - s.VirtualAddress >= s.RawSize)
                continue;
            // Added in 64 bits so that a large raw offset cannot wrap. For a section at address
            // 0x4000 with raw offset 0x1200 and raw size 0x600, Rva 0x4150 gives offset 0x1350
            // with 0x4B0 bytes left in the section.
            const uint64_t offset = uint64_t(s.RawOffset) + (Rva - s.VirtualAddress);
            if (offset >= m_view.Size())
                return std::nullopt;
            const uint64_t inSection = s.RawSize - (Rva - s.VirtualAddress);
            const uint64_t inFile = m_view.Size() - offset;
            return std::make_pair(std::size_t(offset), std::size_t(inSection < inFile ? inSection : inFile));
        }
        return std::nullopt;
    }

    std::optional<std::size_t> RvaToOffset(uint32_t Rva, std::size_t Length) const {
        const auto at = Locate(Rva);
        // The whole length must fit in what Locate found; data that is cut off by the end of its
        // section or of the file is refused.
        if (!at || Length > at->second)
            return std::nullopt;
        return at->first;
    }

    // Within the resource tree every offset is relative to the tree's start.
    // Returns the offset (relative) of the entry chosen at one level: the
    // entry with Id, or the first entry when Id is empty.
    std::optional<uint32_t> PickEntry(std::size_t Root, uint32_t DirOffset, std::optional<uint32_t> Id,
                                      bool WantSubdirectory) const {
        // A directory starts with a 16-byte header, whose last two 16-bit fields count the named
        // and the numbered entries.
        if (uint64_t(DirOffset) + 16 > m_resourceSize)
            return std::nullopt;
        const auto named = m_view.U16(Root + DirOffset + 12);
        const auto ids = m_view.U16(Root + DirOffset + 14);
        if (!named || !ids)
            return std::nullopt;
        const std::size_t total = std::size_t(*named) + *ids;
        for (std::size_t i = 0; i < total; ++i) {
            // Entries are 8 bytes each and follow the header: entry 1 of a directory at 0x20 lies
            // at 0x38. The bound is tested for each entry, so an exaggerated count ends the loop
            // at the edge of the tree.
            const uint64_t entry = uint64_t(DirOffset) + 16 + 8 * i;
            if (entry + 8 > m_resourceSize)
                return std::nullopt;
            const auto name = m_view.U32(Root + std::size_t(entry));
            const auto target = m_view.U32(Root + std::size_t(entry) + 4);
            if (!name || !target)
                return std::nullopt;
            // Named entries come first and have the high bit set; a type or
            // name given by number has it clear.
            if (Id && ((*name & kSubdirectoryFlag) || *name != *Id))
                continue;
            // An entry of the wrong kind ends the search; the entries after it are not tried.
            if (bool(*target & kSubdirectoryFlag) != WantSubdirectory)
                return std::nullopt;
            return *target & ~kSubdirectoryFlag;
        }
        return std::nullopt;
    }

    // The tree has three levels: type, name and language. The version type is looked up by number,
    // then the first name and the first language are taken, and only the last level may lead to a
    // data entry.
    std::optional<std::pair<std::size_t, std::size_t>> Resource() {
        const auto tree = Locate(m_resourceRva);
        if (!tree || tree->second < 16)
            return std::nullopt;
        const std::size_t root = tree->first;
        // The tree is read only where its section holds it in the file.
        const std::size_t treeSize = tree->second < m_resourceSize ? tree->second : m_resourceSize;
        // PickEntry measures against m_resourceSize, so the smaller size must be stored before the
        // first call to it.
        m_resourceSize = uint32_t(treeSize);

        const auto typeDir = PickEntry(root, 0, kRtVersion, true);
        if (!typeDir)
            return std::nullopt;
        const auto nameDir = PickEntry(root, *typeDir, std::nullopt, true);
        if (!nameDir)
            return std::nullopt;
        const auto dataEntry = PickEntry(root, *nameDir, std::nullopt, false);
        if (!dataEntry || uint64_t(*dataEntry) + 16 > m_resourceSize)
            return std::nullopt;
        const auto dataRva = m_view.U32(root + *dataEntry);
        const auto dataSize = m_view.U32(root + *dataEntry + 4);
        if (!dataRva || !dataSize || *dataSize == 0)
            return std::nullopt;
        // A data entry holds an address in the image, unlike the tree's offsets relative to root,
        // so it has to be translated through the sections.
        const auto data = RvaToOffset(*dataRva, *dataSize);
        if (!data)
            return std::nullopt;
        return std::make_pair(*data, std::size_t(*dataSize));
    }

    // VS_VERSIONINFO: wLength, wValueLength, wType, the key L"VS_VERSION_INFO"
    // with its terminator, padding to a 32-bit boundary, then VS_FIXEDFILEINFO.
    std::optional<PeFileVersion> FixedInfo(std::size_t Offset, std::size_t Size) const {
        static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
        constexpr std::size_t keyChars = sizeof(kKey) / sizeof(kKey[0]);  // with terminator
        const std::size_t keyOffset = 6;
        // The key has 16 characters with its terminator, so this is 6 + 32 = 38, rounded up to 40;
        // the block needs at least 40 + 52 = 92 bytes.
        const std::size_t valueOffset = (keyOffset + keyChars * 2 + 3) & ~std::size_t(3);
        if (Size < valueOffset + kFixedInfoSize)
            return std::nullopt;
        const auto length = m_view.U16(Offset);
        const auto valueLength = m_view.U16(Offset + 2);
        // The block's own length must hold the fixed part and must not exceed the resource data
        // around it.
        if (!length || !valueLength || *length < valueOffset + kFixedInfoSize || *length > Size ||
            *valueLength < kFixedInfoSize)
            return std::nullopt;
        // The terminator is compared too, so a longer key that merely begins the same way does not
        // match.
        for (std::size_t i = 0; i < keyChars; ++i) {
            if (m_view.U16(Offset + keyOffset + 2 * i) != uint16_t(kKey[i]))
                return std::nullopt;
        }
        const std::size_t fixed = Offset + valueOffset;
        if (m_view.U32(fixed) != kFixedInfoSignature)
            return std::nullopt;
        // The file version is stored as two 32-bit values, each with the more significant number
        // in its upper half: 0x00010002 and 0x00030004 give 1.2.3.4.
        const auto ms = m_view.U32(fixed + 8);
        const auto ls = m_view.U32(fixed + 12);
        if (!ms || !ls)
            return std::nullopt;
        PeFileVersion v;
        v.Major = uint16_t(*ms >> 16);
        v.Minor = uint16_t(*ms & 0xFFFF);
        v.Release = uint16_t(*ls >> 16);
        v.Build = uint16_t(*ls & 0xFFFF);
        return v;
    }

    static constexpr std::size_t kMaxSections = 96;  // the loader's own limit
    ByteView m_view;
    // Only the first m_sectionCount elements are filled from the image.
    Section m_sections[kMaxSections];
    std::size_t m_sectionCount = 0;
    uint32_t m_resourceRva = 0;
    // First the size the header declares, later lowered by Resource to what the section holds in
    // the file.
    uint32_t m_resourceSize = 0;
};

} // namespace

bool ReadPeFileVersion(const unsigned char* Data, std::size_t Size, PeFileVersion& Version) {
    if (!Data)
        return false;
    PeImage image(ByteView(Data, Size));
    const auto v = image.FileVersion();
    if (!v)
        return false;
    // Written on success only; after a false return the caller's value is unchanged.
    Version = *v;
    return true;
}

bool ReadPeFileVersion(const QString& Path, PeFileVersion& Version) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= 0)
        return false;
    // Mapping keeps a large library from being copied; every access is still
    // bounded by the mapped size.
    if (uchar* mapped = file.map(0, size)) {
        // The numbers are copied into Version, so nothing refers to the mapping once it is
        // released.
        const bool ok = ReadPeFileVersion(mapped, std::size_t(size), Version);
        file.unmap(mapped);
        return ok;
    }
    // Reached when the file cannot be mapped. The length comes from the bytes actually read, which
    // may be fewer than the size asked for earlier.
    const QByteArray data = file.readAll();
    return ReadPeFileVersion(reinterpret_cast<const unsigned char*>(data.constData()),
                             std::size_t(data.size()), Version);
}

} // namespace Platform
