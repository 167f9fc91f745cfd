#include "archive/SciZipFileEx.h"

#include "archive/ZipDeflate.h"

#include <cstring>

const QByteArray TZipFileEx::AesExtraField =
    QByteArray("\x01\x99\x07\x00\x02\x00\x41\x45\x03\x08\x00", 11);

namespace {

constexpr uint8_t Mode = 3;                                                // AES-256
constexpr qsizetype HeaderSize = SaltLength(Mode) + FCRYPT_PWD_VER_LENGTH; // 18
constexpr qsizetype TrailerSize = FCRYPT_MAC_LENGTH;                       // 10

// The AE-x header (salt and password verifier) into Header and Ctx set up
// for the data that follows; false for a password out of range or a
// generator that fails (WinZip AE-x "encrypted file storage format": salt,
// password verifier, encrypted data, code).
bool beginEncryption(unsigned char* Header, const QByteArray& Password, TPrngContext& Prng,
                     TFCryptContext& Ctx) {
    if (Password.isEmpty() || uint64_t(Password.size()) > FCRYPT_MAX_PWD_LENGTH)
        return false;
    if (PrngFill(Header, SaltLength(Mode), &Prng) != FCRYPT_OK)
        return false;
    return FCryptInit(Mode, reinterpret_cast<const unsigned char*>(Password.constData()),
                      unsigned(Password.size()), Header, Header + SaltLength(Mode),
                      &Ctx) == FCRYPT_OK;
}

// The keys of an encryption, wiped whatever way it ends.
struct TCipher {
    TFCryptContext Ctx{};
    ~TCipher() { SecureWipe(&Ctx, sizeof(Ctx)); }
};

// Encrypts in place the AE-x layout of Buffer: HeaderSize bytes of room,
// the deflate data, TrailerSize bytes of room for the code.
bool encryptInPlace(QByteArray& Buffer, const QByteArray& Password, TPrngContext& Prng) {
    auto* p = reinterpret_cast<unsigned char*>(Buffer.data());
    const std::size_t dataLength = std::size_t(Buffer.size() - HeaderSize - TrailerSize);
    TCipher cipher;
    if (!beginEncryption(p, Password, Prng, cipher.Ctx))
        return false;
    FCryptEncrypt(p + HeaderSize, dataLength, &cipher.Ctx);
    FCryptFinish(p + HeaderSize + dataLength, &cipher.Ctx);
    return true;
}

// A generator per thread, set up on first use, so that the salts of many
// small entries do not each pay for a fresh generator.
struct ThreadPrng {
    TPrngContext Ctx{};
    int Status = PrngInit(SystemEntropy, &Ctx);
    ~ThreadPrng() { PrngClear(&Ctx); }
};

void setAesHeaders(TLocalFile& L) {
    auto& h = L.CommonFileHeader;
    h.CompressedSize = uint32_t(L.CompressedData.size());
    h.GeneralPurposeBitFlag =
        uint16_t((h.GeneralPurposeBitFlag & TZipFile::FlagUtf8) | TZipFile::FlagEncrypted);
    h.CompressionMethod = TZipFile::MethodAes;
    h.Crc32 = 0;
    h.ExtraFieldLength = uint16_t(TZipFileEx::AesExtraField.size());
    L.extrafield = TZipFileEx::AesExtraField;
}

} // namespace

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
    if (uint64_t(l.CompressedData.size()) + HeaderSize + TrailerSize > MaxSize)
        return false;

    QByteArray buffer(HeaderSize + l.CompressedData.size() + TrailerSize, Qt::Uninitialized);
    std::memcpy(buffer.data() + HeaderSize, l.CompressedData.constData(),
                std::size_t(l.CompressedData.size()));
    TPrngContext prng{};
    const bool ok =
        PrngInit(Entropy, &prng) == FCRYPT_OK && encryptInPlace(buffer, APassword, prng);
    PrngClear(&prng);
    if (!ok)
        return false;

    l.CompressedData = std::move(buffer);
    setAesHeaders(l);
    SyncCentral(i);
    return true;
}

namespace {
ThreadPrng& threadPrng() {
    thread_local ThreadPrng prng;
    if (prng.Status != FCRYPT_OK)
        prng.Status = PrngInit(SystemEntropy, &prng.Ctx);
    return prng;
}

// The encryption half of the preparing: Buffer holds the deflate data with
// room for the AE-2 header before it and the authentication code after it.
bool sealPrepared(QByteArray Buffer, const QByteArray& APassword, TPreparedEntry& Out) {
    ThreadPrng& prng = threadPrng();
    if (uint64_t(Buffer.size()) > TZipFile::MaxSize || prng.Status != FCRYPT_OK ||
        !encryptInPlace(Buffer, APassword, prng.Ctx)) {
        Out.Data = Buffer.mid(HeaderSize, Buffer.size() - HeaderSize - TrailerSize);
        return false;
    }
    Out.Data = std::move(Buffer);
    Out.Encrypted = true;
    return true;
}
} // namespace

bool TZipFileEx::PrepareEncrypted(const QByteArray& Value, const QByteArray& APassword,
                                  TPreparedEntry& Out) {
    Out = TPreparedEntry{};
    Out.UncompressedSize = uint64_t(Value.size());
    if (Out.UncompressedSize > MaxSize)
        return false;
    Out.Crc32 = CalcCrc32(Value);
    // Deflated straight into the buffer that the encryption then works in.
    return sealPrepared(ZipDeflate::Compress(Value, HeaderSize, TrailerSize), APassword, Out);
}

bool TZipFileEx::PrepareEncryptedSegments(uint64_t Size, const ZipDeflate::SegmentReader& Read,
                                          const QByteArray& APassword, TPreparedEntry& Out) {
    if (Size == 0)
        return PrepareEncrypted(QByteArray(), APassword, Out);
    Out = TPreparedEntry{};
    Out.UncompressedSize = Size;
    if (Size > MaxSize)
        return false;
    ThreadPrng& prng = threadPrng();
    unsigned char header[HeaderSize];
    TCipher cipher;
    if (prng.Status != FCRYPT_OK || !beginEncryption(header, APassword, prng.Ctx, cipher.Ctx)) {
        // Refused as the whole-buffer form refuses it: the deflate data is
        // kept, unencrypted and marked so, for the caller's message.
        Out.Data = ZipDeflate::CompressSegmented(Size, Read, 0, 0, ZipDeflate::BuildSegmentSize,
                                                 ZipDeflate::BuildPieceSize, 0, &Out.Crc32);
        return false;
    }
    // Encrypted part by part as the stream is joined, so that the last large
    // file of a build does not wait for a pass over all of it at the end.
    QByteArray buffer = ZipDeflate::CompressSegmented(
        Size, Read, HeaderSize, TrailerSize, ZipDeflate::BuildSegmentSize,
        ZipDeflate::BuildPieceSize, 0, &Out.Crc32, [&cipher](char* Data, std::size_t Length) {
            FCryptEncrypt(reinterpret_cast<unsigned char*>(Data), Length, &cipher.Ctx);
        });
    // Data of 4 GiB or more is refused by SetPrepared, with the entry's name.
    std::memcpy(buffer.data(), header, HeaderSize);
    FCryptFinish(reinterpret_cast<unsigned char*>(buffer.data() + buffer.size() - TrailerSize),
                 &cipher.Ctx);
    Out.Data = std::move(buffer);
    Out.Encrypted = true;
    return true;
}

void TZipFileEx::SetPrepared(int i, TPreparedEntry Prepared) {
    if (!Prepared.Encrypted) {
        TZipFile::SetPrepared(i, std::move(Prepared));
        return;
    }
    CheckIndex(i);
    if (Prepared.UncompressedSize > MaxSize)
        throw EZipFileLimitError("The content of \"" + GetName(i).toStdString() +
                                 "\" is 4 GiB or more.");
    if (uint64_t(Prepared.Data.size()) > MaxSize)
        throw EZipFileLimitError("The compressed content of \"" + GetName(i).toStdString() +
                                 "\" is 4 GiB or more.");
    // The plain headers first (as SetUncompressed), then those of EncryptFile.
    SetPlainHeaders(i, Prepared.Crc32, Prepared.UncompressedSize, std::move(Prepared.Data));
    setAesHeaders(Files[std::size_t(i)]);
    SyncCentral(i);
}
