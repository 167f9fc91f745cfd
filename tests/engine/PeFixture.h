#pragma once
// Builds small Windows PE images for the version-resource tests. The layout
// follows the Microsoft PE/COFF specification: MS-DOS stub header, "PE\0\0",
// COFF file header, PE32 or PE32+ optional header with 16 data directories,
// one ".rsrc" section holding a three-level resource tree (type, name,
// language) and a VS_VERSIONINFO block. Every offset of the image is returned
// so that tests can damage exactly one field.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qxtest::pe {

struct Options {
    bool pe32Plus = false;   // PE32+ (64-bit) optional header
    bool dll = false;        // IMAGE_FILE_DLL in the characteristics
    bool withVersion = true; // an RT_VERSION resource at all
    uint32_t fileVersionMs = 0x00010002;
    uint32_t fileVersionLs = 0x00030004;
};

// Offsets inside the image of the fields that the damage tests change.
struct Layout {
    int peHeader = 0;     // "PE\0\0"
    int sectionCount = 0; // COFF NumberOfSections
    int optionalMagic = 0;
    int resourceDirectory = 0; // data directory 2: RVA, size
    int sectionTable = 0;
    int resourceRoot = 0;     // file offset of the resource tree
    int versionTypeEntry = 0; // root entry for RT_VERSION (id, target)
    int dataEntry = 0;        // IMAGE_RESOURCE_DATA_ENTRY
    int versionInfo = 0;      // VS_VERSIONINFO
    int fixedInfo = 0;        // VS_FIXEDFILEINFO
};

namespace detail {
inline void put16(QByteArray& b, int at, uint32_t v) {
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void put32(QByteArray& b, int at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
} // namespace detail

inline QByteArray build(const Options& o, Layout* layoutOut = nullptr) {
    using detail::put16;
    using detail::put32;
    Layout l;
    QByteArray b(0x40, '\0');
    put16(b, 0, 0x5A4D); // "MZ"
    const int pe = 0x80; // leave room for a stub
    put32(b, 0x3C, pe);
    b.resize(pe, '\0');
    l.peHeader = pe;
    put32(b, pe, 0x00004550);
    const int coff = pe + 4;
    put16(b, coff, o.pe32Plus ? 0x8664 : 0x014C);
    l.sectionCount = coff + 2;
    put16(b, coff + 2, 1);
    const int optionalSize = o.pe32Plus ? 240 : 224;
    put16(b, coff + 16, optionalSize);
    put16(b, coff + 18, 0x0002 | (o.dll ? 0x2000 : 0) | (o.pe32Plus ? 0x0020 : 0x0100));
    const int opt = coff + 20;
    l.optionalMagic = opt;
    put16(b, opt, o.pe32Plus ? 0x20B : 0x10B);
    put32(b, opt + 32, 0x1000); // SectionAlignment
    put32(b, opt + 36, 0x200);  // FileAlignment
    const int countAt = o.pe32Plus ? opt + 108 : opt + 92;
    put32(b, countAt, 16);
    const int dirs = countAt + 4;
    l.resourceDirectory = dirs + 8 * 2;
    b.resize(opt + optionalSize, '\0');

    const int table = opt + optionalSize;
    l.sectionTable = table;
    b.resize(table + 40, '\0');
    b.replace(table, 6, ".rsrc\0", 6);

    const int raw = 0x200;
    const uint32_t va = 0x2000;
    b.resize(raw, '\0');
    l.resourceRoot = raw;

    // Root: one named type first (skipped by a reader that wants id 16), then
    // RT_ICON (3), RT_VERSION (16) when asked for, RT_MANIFEST (24).
    const int ids = o.withVersion ? 3 : 2;
    int at = raw;
    put32(b, at + 0, 0);
    put16(b, at + 12, 1); // named entries
    put16(b, at + 14, ids);
    const int entries = at + 16;
    const int iconDir = 16 + 8 * (1 + ids); // relative offsets
    const int versionDir = iconDir + 24;
    const int manifestDir = versionDir + 24;
    const int langDir = manifestDir + 24;
    const int dataEntry = langDir + 24;
    const int nameString = dataEntry + 16;
    const int versionInfo = (nameString + 2 + 2 * 7 + 3) & ~3;

    put32(b, entries + 0, 0x80000000u | uint32_t(nameString));
    put32(b, entries + 4, 0x80000000u | uint32_t(iconDir));
    int e = entries + 8;
    put32(b, e, 3);
    put32(b, e + 4, 0x80000000u | uint32_t(iconDir));
    e += 8;
    if (o.withVersion) {
        l.versionTypeEntry = e;
        put32(b, e, 16);
        put32(b, e + 4, 0x80000000u | uint32_t(versionDir));
        e += 8;
    }
    put32(b, e, 24);
    put32(b, e + 4, 0x80000000u | uint32_t(manifestDir));

    // Second level (name id 1) for every type, all leading to the same language level.
    for (int dir : {iconDir, versionDir, manifestDir}) {
        put16(b, raw + dir + 14, 1);
        put32(b, raw + dir + 16, 1);
        put32(b, raw + dir + 20, 0x80000000u | uint32_t(langDir));
    }
    put16(b, raw + langDir + 14, 1);
    put32(b, raw + langDir + 16, 0x409);
    put32(b, raw + langDir + 20, uint32_t(dataEntry));

    const QString key = QStringLiteral("TYPELIB");
    put16(b, raw + nameString, uint32_t(key.size()));
    for (int i = 0; i < key.size(); ++i)
        put16(b, raw + nameString + 2 + 2 * i, key[i].unicode());

    // VS_VERSIONINFO with its fixed block and no children.
    const int vi = raw + versionInfo;
    const QString vkey = QStringLiteral("VS_VERSION_INFO");
    const int fixed = vi + ((6 + 2 * (int(vkey.size()) + 1) + 3) & ~3);
    const int viLength = fixed + 52 - vi;
    put16(b, vi, uint32_t(viLength));
    put16(b, vi + 2, 52);
    put16(b, vi + 4, 0);
    for (int i = 0; i < vkey.size(); ++i)
        put16(b, vi + 6 + 2 * i, vkey[i].unicode());
    put16(b, vi + 6 + 2 * int(vkey.size()), 0);
    put32(b, fixed, 0xFEEF04BDu);
    put32(b, fixed + 4, 0x00010000);
    put32(b, fixed + 8, o.fileVersionMs);
    put32(b, fixed + 12, o.fileVersionLs);
    put32(b, fixed + 16, o.fileVersionMs);
    put32(b, fixed + 20, o.fileVersionLs);
    put32(b, fixed + 24, 0x3F);
    put32(b, fixed + 32, 0x00040004);
    put32(b, fixed + 36, o.dll ? 2 : 1);
    b.resize(fixed + 52, '\0');

    const int dataAt = raw + dataEntry;
    l.dataEntry = dataAt;
    put32(b, dataAt, va + uint32_t(versionInfo));
    put32(b, dataAt + 4, uint32_t(viLength));

    const int treeSize = int(b.size()) - raw;
    put32(b, l.resourceDirectory, va);
    put32(b, l.resourceDirectory + 4, uint32_t(treeSize));
    put32(b, table + 8, uint32_t(treeSize)); // VirtualSize
    put32(b, table + 12, va);
    put32(b, table + 16, uint32_t(treeSize)); // SizeOfRawData, ending with the file
    put32(b, table + 20, uint32_t(raw));
    put32(b, table + 36, 0x40000040u); // initialised data, readable

    l.versionInfo = vi;
    l.fixedInfo = fixed;
    if (layoutOut)
        *layoutOut = l;
    return b;
}

} // namespace qxtest::pe
