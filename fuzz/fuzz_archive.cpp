// The archive loader on arbitrary bytes, then every entry's content: stored
// and deflated entries through GetUncompressed, AES entries (WinZip AE-2)
// through the stream decryptor with the password "fuzz" and inflation. An
// archive that loads must save and load again with the same entries.

#include "FuzzSupport.h"

#include "archive/AesCrypt.h"
#include "archive/AesZipArchive.h"
#include "archive/ZipDeflate.h"

#include <QBuffer>

namespace {

void readAesEntry(const TLocalFile& L) {
    QBuffer source;
    source.setData(L.CompressedData);
    QBuffer plain;
    if (!source.open(QIODevice::ReadOnly) || !plain.open(QIODevice::WriteOnly))
        return;
    // The key strength byte of the 0x9901 block picks the mode; the loader
    // has checked the block's layout.
    uint8_t mode = 3;
    const qsizetype at = L.extrafield.indexOf(QByteArray("\x01\x99\x07\x00", 4));
    if (at >= 0 && at + 9 < L.extrafield.size())
        mode = uint8_t(L.extrafield[at + 8]);
    TEncryption decryptor(QByteArrayLiteral("fuzz"), 4096, mode);
    if (!decryptor.DecryptStream(source, &plain, L.CompressedData.size()))
        return;
    try {
        (void)ZipDeflate::Decompress(plain.data(), L.CommonFileHeader.UncompressedSize);
    } catch (const EZipFileError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qxfuzz::InitOnce();
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TZipFileEx zip;
    try {
        zip.LoadFromBytes(bytes);
    } catch (const EZipFileIncomplete&) {
        if (zip.GetCount() != 0)
            qxfuzz::Fail("a refused archive changed the instance");
        return 0;
    }
    for (int i = 0; i < zip.GetCount(); ++i) {
        const TLocalFile& l = zip.Files[std::size_t(i)];
        if (l.CommonFileHeader.CompressionMethod == TZipFile::MethodAes) {
            readAesEntry(l);
            continue;
        }
        try {
            (void)zip.GetUncompressed(i);
        } catch (const EZipFileError&) {
        }
        (void)zip.GetDateTime(i);
    }

    const QByteArray saved = zip.SaveToBytes();
    TZipFile again;
    try {
        again.LoadFromBytes(saved);
    } catch (const EZipFileIncomplete& e) {
        qxfuzz::Fail("an archive that loaded does not load after saving");
    }
    if (again.GetCount() != zip.GetCount())
        qxfuzz::Fail("saving changed the number of entries");
    for (int i = 0; i < zip.GetCount(); ++i)
        if (again.GetName(i) != zip.GetName(i) || again.Files[std::size_t(i)].CompressedData != zip.Files[std::size_t(i)].CompressedData)
            qxfuzz::Fail("saving changed an entry");
    return 0;
}
