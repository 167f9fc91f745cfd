#include "archive/AesZipArchive.h"

#include "archive/ZipDeflate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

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
struct Cipher {
    TFCryptContext Ctx{};
    ~Cipher() { SecureWipe(&Ctx, sizeof(Ctx)); }
};

// Encrypts in place the AE-x layout of Buffer: HeaderSize bytes of room,
// the deflate data, TrailerSize bytes of room for the code.
bool encryptInPlace(QByteArray& Buffer, const QByteArray& Password, TPrngContext& Prng) {
    auto* p = reinterpret_cast<unsigned char*>(Buffer.data());
    const std::size_t dataLength = std::size_t(Buffer.size() - HeaderSize - TrailerSize);
    Cipher cipher;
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
    Cipher cipher;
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

namespace {

constexpr uint16_t FlagStrongEncryption = 0x0040; // APPNOTE 4.4.4 bit 6

std::string quotedName(const QByteArray& Name) {
    return "\"" + Name.toStdString() + "\"";
}

[[noreturn]] void cannotCheck(const QByteArray& Name, const std::string& Why) {
    throw EZipFileError(quotedName(Name) + " cannot be checked (" + Why + ").");
}

[[noreturn]] void damaged(const QByteArray& Name, const std::string& What) {
    throw EZipFileCRCError(quotedName(Name) + " is damaged: " + What + ".");
}

// RFC 1951 spends at least two bits on 258 bytes (a length code and a
// distance code of one bit each), so no deflate data gives more than 1032
// bytes per byte: a header that claims more lies, and is refused before its
// size is allocated.
constexpr uint64_t MaxInflateRatio = 1032;

// Checks that Data, stored or deflated (Method), is Expected bytes of
// content and, when CheckCrc, that their CRC-32 is Crc.
void checkContent(const QByteArray& Name, uint16_t Method, const unsigned char* Data,
                  std::size_t Length, uint64_t Expected, bool CheckCrc, uint32_t Crc) {
    const char* content = reinterpret_cast<const char*>(Data);
    std::unique_ptr<char[]> inflated;
    if (Method == TZipFile::MethodStored) {
        if (Length != Expected)
            damaged(Name, "it holds " + std::to_string(Length) + " bytes, not the " +
                              std::to_string(Expected) + " its header gives");
    } else {
        if (Expected > MaxInflateRatio * Length)
            damaged(Name, "its " + std::to_string(Length) +
                              " bytes of deflate data cannot hold the " + std::to_string(Expected) +
                              " bytes its header gives");
        // libdeflate inflates in one call into room for exactly the size the
        // header gives: more is reported, not written, and less is counted.
        inflated = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(Expected, 1));
        std::size_t produced = 0;
        switch (ZipDeflate::InflateInto(Data, Length, inflated.get(), std::size_t(Expected), produced)) {
        case ZipDeflate::InflateResult::Ok:
            break;
        case ZipDeflate::InflateResult::TooLong:
            damaged(Name, "it inflates to more than the " + std::to_string(Expected) +
                              " bytes its header gives");
        case ZipDeflate::InflateResult::Corrupt:
            damaged(Name, "its deflate data is corrupt");
        }
        if (produced != Expected)
            damaged(Name, "it inflates to " + std::to_string(produced) + " bytes, not the " +
                              std::to_string(Expected) + " its header gives");
        content = inflated.get();
    }
    if (CheckCrc && CalcCrc32(content, std::size_t(Expected)) != Crc)
        throw EZipFileCRCError("CRC Error in " + quotedName(Name) + ".");
}

// Decrypted in pieces that stay in the cache between the authentication
// code's pass and the key stream's.
constexpr std::size_t DecryptPiece = std::size_t(64) << 10;

} // namespace

void TZipFileEx::VerifyEntry(int i, const QByteArray& Password) const {
    CheckIndex(i);
    const TLocalFile& l = Files[std::size_t(i)];
    const TFileHeader& c = CentralDirectory[std::size_t(i)];
    const auto& h = l.CommonFileHeader;
    const QByteArray& name = l.filename;
    const auto* data = reinterpret_cast<const unsigned char*>(l.CompressedData.constData());
    const auto length = std::size_t(l.CompressedData.size());

    // A reader may go by either record: they must agree on the encryption.
    if ((h.GeneralPurposeBitFlag ^ c.CommonFileHeader.GeneralPurposeBitFlag) &
        (FlagEncrypted | FlagStrongEncryption))
        cannotCheck(name, "its local and central headers disagree on its encryption");
    if (!(h.GeneralPurposeBitFlag & FlagEncrypted)) {
        if (h.CompressionMethod == MethodAes)
            cannotCheck(name, "its method is AES, but it is not marked encrypted");
        if (h.CompressionMethod != MethodStored && h.CompressionMethod != MethodDeflate)
            cannotCheck(name, "it uses compression method " + std::to_string(h.CompressionMethod));
        checkContent(name, h.CompressionMethod, data, length, h.UncompressedSize, true, h.Crc32);
        return;
    }
    if (h.GeneralPurposeBitFlag & FlagStrongEncryption)
        cannotCheck(name, "it uses PKWARE strong encryption");
    if (h.CompressionMethod != MethodAes)
        cannotCheck(name, "it uses the traditional PKWARE encryption");

    const QByteArray field = ExtraBlock(l.extrafield, AesExtraId);
    if (field.isEmpty())
        cannotCheck(name, "it is marked AES-encrypted but has no AES extra field");
    if (field != ExtraBlock(c.extrafield, AesExtraId))
        cannotCheck(name, "its local and central headers describe its encryption differently");
    if (field.size() != 11 || field.mid(6, 2) != "AE")
        cannotCheck(name, "its AES extra field is malformed");
    uint16_t version = 0, method = 0;
    std::memcpy(&version, field.constData() + 4, 2);
    const auto mode = static_cast<unsigned char>(field[8]);
    std::memcpy(&method, field.constData() + 9, 2);
    if (version != 1 && version != 2)
        cannotCheck(name, "its AES extra field has vendor version " + std::to_string(version));
    if (mode < 1 || mode > 3)
        cannotCheck(name, "its AES extra field names key strength " + std::to_string(mode));
    if (method != MethodStored && method != MethodDeflate)
        cannotCheck(name, "it uses compression method " + std::to_string(method) +
                              " under its encryption");

    if (Password.isEmpty())
        throw EZipPasswordError(quotedName(name) +
                                " is encrypted and no password was given to check it.");
    if (uint64_t(Password.size()) > FCRYPT_MAX_PWD_LENGTH)
        throw EZipPasswordError("The password is longer than 128 bytes and cannot open " +
                                quotedName(name) + ".");

    // WinZip AE-x storage: salt, password verifier, encrypted data, code.
    const std::size_t saltLength = SaltLength(mode);
    const std::size_t headerLength = saltLength + FCRYPT_PWD_VER_LENGTH;
    if (length < headerLength + TrailerSize)
        damaged(name, "its encrypted data is shorter than its salt, password verifier and "
                      "authentication code");
    Cipher cipher;
    unsigned char verifier[FCRYPT_PWD_VER_LENGTH];
    if (FCryptInit(mode, reinterpret_cast<const unsigned char*>(Password.constData()),
                   unsigned(Password.size()), data, verifier, &cipher.Ctx) != FCRYPT_OK)
        cannotCheck(name, "its keys cannot be derived");
    // The verifier is two bytes: one wrong password in 65,536 passes it and
    // is then caught by the code below, as damage.
    if (!SameBytesConstantTime(verifier, data + saltLength, FCRYPT_PWD_VER_LENGTH))
        throw EZipPasswordError("The password does not open " + quotedName(name) + ".");

    const unsigned char* encrypted = data + headerLength;
    const std::size_t encryptedLength = length - headerLength - TrailerSize;
    // AE-2 keeps no CRC (the code protects the data instead): deflate data
    // is decrypted only to learn the size it inflates to, and stored data is
    // as long as its content, so only its code is computed, without a copy.
    const bool checkCrc = version == 1;
    std::unique_ptr<unsigned char[]> plain;
    if (method == MethodDeflate || checkCrc) {
        plain = std::make_unique_for_overwrite<unsigned char[]>(
            std::max<std::size_t>(encryptedLength, 1));
        for (std::size_t at = 0; at < encryptedLength; at += DecryptPiece) {
            const std::size_t n = std::min(DecryptPiece, encryptedLength - at);
            std::memcpy(plain.get() + at, encrypted + at, n);
            FCryptDecrypt(plain.get() + at, n, &cipher.Ctx);
        }
    } else {
        HmacSha1Data(encrypted, encryptedLength, &cipher.Ctx.AuthCtx);
    }
    unsigned char code[SHA1_DIGEST_SIZE];
    FCryptFinish(code, &cipher.Ctx);
    if (!SameBytesConstantTime(code, encrypted + encryptedLength, TrailerSize))
        damaged(name, "its authentication code does not match");

    checkContent(name, method, plain ? plain.get() : encrypted, encryptedLength, h.UncompressedSize,
                 checkCrc, h.Crc32);
}
