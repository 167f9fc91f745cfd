// The archive loader on arbitrary bytes, then every entry's content: stored
// and deflated entries through getUncompressed, AES entries (WinZip AE-2)
// through verifyEntry with the password "fuzz". An
// archive that loads must save and load again with the same entries.

#include "FuzzSupport.h"

#include "archive/AesZipArchive.h"
#include "archive/DosTime.h"

namespace {

// An AES entry through the reader that checks one before an update keeps
// it: decryption with the password "fuzz", authentication and inflation.
void readAesEntry(const AesZipArchive& zip, int i) {
    try {
        zip.verifyEntry(i, QByteArrayLiteral("fuzz"));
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
            readAesEntry(zip, i);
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
