// The archive loader on arbitrary bytes, then every entry's content: stored
// and deflated entries through GetUncompressed, AES entries (WinZip AE-2)
// through the stream decryptor with the password "fuzz" and inflation. An
// archive that loads must save and load again with the same entries.

#include "FuzzSupport.h"

#include "archive/AesCrypt.h"
#include "archive/AesZipArchive.h"
#include "archive/DosTime.h"
#include "archive/ZipDeflate.h"

#include <QBuffer>

namespace {

void readAesEntry(const LocalFile& entry) {
    QBuffer source;
    source.setData(entry.compressedData);
    QBuffer plain;
    if (!source.open(QIODevice::ReadOnly) || !plain.open(QIODevice::WriteOnly))
        return;
    // The key strength byte of the 0x9901 block picks the mode; the loader
    // has checked the block's layout.
    uint8_t mode = 3;
    const qsizetype at = entry.extrafield.indexOf(QByteArray("\x01\x99\x07\x00", 4));
    if (at >= 0 && at + 9 < entry.extrafield.size())
        mode = uint8_t(entry.extrafield[at + 8]);
    Encryption decryptor(QByteArrayLiteral("fuzz"), 4096, mode);
    if (!decryptor.decryptStream(source, &plain, entry.compressedData.size()))
        return;
    try {
        (void)ZipDeflate::decompress(plain.data(), entry.commonFileHeader.uncompressedSize);
    } catch (const EZipFileError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    AesZipArchive zip;
    try {
        zip.loadFromBytes(bytes);
    } catch (const EZipFileIncomplete&) {
        if (zip.getCount() != 0)
            qxfuzz::fail("a refused archive changed the instance");
        return 0;
    }
    for (int i = 0; i < zip.getCount(); ++i) {
        const LocalFile& l = zip.files[std::size_t(i)];
        if (l.commonFileHeader.compressionMethod == ZipArchive::kMethodAes) {
            readAesEntry(l);
            continue;
        }
        try {
            (void)zip.getUncompressed(i);
        } catch (const EZipFileError&) {
        }
        (void)dosToDateTime(l.commonFileHeader.lastModFileTimeDate);
    }

    const QByteArray saved = zip.saveToBytes();
    ZipArchive again;
    try {
        again.loadFromBytes(saved);
    } catch (const EZipFileIncomplete& e) {
        qxfuzz::fail("an archive that loaded does not load after saving");
    }
    if (again.getCount() != zip.getCount())
        qxfuzz::fail("saving changed the number of entries");
    for (int i = 0; i < zip.getCount(); ++i)
        if (again.getName(i) != zip.getName(i) ||
            again.files[std::size_t(i)].compressedData != zip.files[std::size_t(i)].compressedData)
            qxfuzz::fail("saving changed an entry");
    return 0;
}
