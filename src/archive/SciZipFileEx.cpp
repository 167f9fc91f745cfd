#include "archive/SciZipFileEx.h"

#include "archive/AesCrypt.h"

#include <QBuffer>

const QByteArray TZipFileEx::AesExtraField = QByteArray("\x01\x99\x07\x00\x02\x00\x41\x45\x03\x08\x00", 11);

bool TZipFileEx::EncryptFile(int i, const QByteArray& APassword, TEntropyFunc Entropy) {
    if (i < 0 || i >= GetCount())
        return false;
    if (APassword.isEmpty() || uint64_t(APassword.size()) > FCRYPT_MAX_PWD_LENGTH)
        return false;
    TLocalFile& l = Files[std::size_t(i)];
    auto& h = l.CommonFileHeader;
    // The extra field will name deflate as the real method: anything else
    // would be misnamed.
    if (h.CompressionMethod != MethodDeflate || (h.GeneralPurposeBitFlag & FlagEncrypted))
        return false;
    if (uint64_t(l.CompressedData.size()) + 28 > MaxSize)
        return false;

    QBuffer source;
    source.setData(l.CompressedData);
    QBuffer dest;
    if (!source.open(QIODevice::ReadOnly) || !dest.open(QIODevice::WriteOnly))
        return false;
    constexpr uint32_t bufferSize = 262144;
    TEncryption encryptor(APassword, bufferSize, 3, Entropy);
    if (!encryptor.EncryptStream(source, dest))
        return false;

    l.CompressedData = dest.data();
    h.CompressedSize = uint32_t(l.CompressedData.size());
    h.GeneralPurposeBitFlag = uint16_t((h.GeneralPurposeBitFlag & FlagUtf8) | FlagEncrypted);
    h.CompressionMethod = MethodAes;
    h.Crc32 = 0;
    h.ExtraFieldLength = uint16_t(AesExtraField.size());
    l.extrafield = AesExtraField;
    SyncCentral(i);
    return true;
}
