#include "archive/AesZipArchive.h"

#include "archive/ThreadBuffer.h"
#include "archive/ZipDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const QByteArray AesZipArchive::aesExtraField =
    QByteArray("\x01\x99\x07\x00\x02\x00\x41\x45\x03\x08\x00", 11);

namespace {

constexpr uint8_t kMode = 3;                                               // AES-256
constexpr qsizetype kHeaderSize = saltLength(kMode) + kFcryptPwdVerLength; // 18
constexpr qsizetype kTrailerSize = kFcryptMacLength;                       // 10

constexpr std::size_t kSaltSize = saltLength(kMode);

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// Keys derived ahead, on this thread, under one password. Deriving an
// entry's keys (PBKDF2, 1000 rounds) costs more than deflating a small
// file, and several derivations done together cost little more than one
// (WinZipAesCrypto's deriveKeys): so a thread derives the keys of its next
// few entries at once. The password is held as a copy of its own, wiped
// with the keys.
struct KeysAhead {
    struct Item {
        std::array<unsigned char, kSaltSize> salt;
        FcryptKeys keys;
    };
    std::vector<unsigned char> password;
    std::vector<Item> items;

    bool under(const QByteArray& pwd) const {
        return password.size() == std::size_t(pwd.size()) &&
               std::equal(password.begin(), password.end(), bytes(pwd));
    }
    void clear() {
        secureWipe(password.data(), password.size());
        password.clear();
        items.clear(); // FcryptKeys wipes itself
    }
    // Derives the keys of Salts under Pwd, in place of what was held.
    bool derive(const QByteArray& pwd,
                const std::vector<std::array<unsigned char, kSaltSize>>& salts) {
        clear();
        items.resize(salts.size());
        std::vector<const unsigned char*> saltPointers;
        std::vector<FcryptKeys> keys(salts.size());
        for (const auto& salt : salts)
            saltPointers.push_back(salt.data());
        if (fcryptDeriveKeys(kMode, bytes(pwd), unsigned(pwd.size()), saltPointers.data(),
                             salts.size(), keys.data()) != kFcryptOk) {
            items.clear();
            return false;
        }
        for (std::size_t k = 0; k < salts.size(); ++k)
            items[k] = Item{salts[k], keys[k]};
        password.assign(bytes(pwd), bytes(pwd) + pwd.size());
        return true;
    }
    ~KeysAhead() { clear(); }
};

// For new entries salted by the thread's generator: fresh salts with their
// keys, four at a time (sixteen PBKDF2 chains, the width derived together).
KeysAhead& threadFreshKeys() {
    thread_local KeysAhead keys;
    return keys;
}
// For the old entries a rebuild checks: the keys of the salts it will meet
// next (AesZipArchive::deriveKeysAhead).
KeysAhead& oldEntryKeys() {
    thread_local KeysAhead keys;
    return keys;
}
constexpr std::size_t kFreshKeysAtOnce = 4;

// The AE-x header (salt and password verifier) into Header and Ctx set up
// for the data that follows; false for a password out of range or a
// generator that fails (WinZip AE-x "encrypted file storage format": salt,
// password verifier, encrypted data, code). Salts and keys come from
// FreshKeys when it is given (the thread's own generator), otherwise one
// salt is drawn from Prng for this entry alone (an injected generator,
// whose entries are reproducible).
bool beginEncryption(unsigned char* header, const QByteArray& password, PrngContext& prng,
                     FcryptContext& ctx, KeysAhead* freshKeys = nullptr) {
    if (password.isEmpty() || uint64_t(password.size()) > kFcryptMaxPwdLength)
        return false;
    if (!freshKeys) {
        if (prngFill(header, kSaltSize, &prng) != kFcryptOk)
            return false;
        return fcryptInit(kMode, bytes(password), unsigned(password.size()), header,
                          header + kSaltSize, &ctx) == kFcryptOk;
    }
    KeysAhead& fresh = *freshKeys;
    if (fresh.items.empty() || !fresh.under(password)) {
        std::vector<std::array<unsigned char, kSaltSize>> salts(kFreshKeysAtOnce);
        for (auto& salt : salts)
            if (prngFill(salt.data(), kSaltSize, &prng) != kFcryptOk)
                return false;
        if (!fresh.derive(password, salts))
            return false;
    }
    // Each salt and its keys serve one entry only.
    const KeysAhead::Item& item = fresh.items.back();
    std::memcpy(header, item.salt.data(), kSaltSize);
    fcryptInitKeys(kMode, item.keys, unsigned(password.size()), header + kSaltSize, &ctx);
    fresh.items.pop_back();
    return true;
}

// The keys of an encryption, wiped whatever way it ends.
struct Cipher {
    FcryptContext ctx{};
    ~Cipher() { secureWipe(&ctx, sizeof(ctx)); }
};

// Encrypts in place the AE-x layout of Buffer: HeaderSize bytes of room,
// the deflate data, TrailerSize bytes of room for the code.
bool encryptInPlace(QByteArray& buffer, const QByteArray& password, PrngContext& prng,
                    KeysAhead* freshKeys = nullptr) {
    auto* p = reinterpret_cast<unsigned char*>(buffer.data());
    const std::size_t dataLength = std::size_t(buffer.size() - kHeaderSize - kTrailerSize);
    Cipher cipher;
    if (!beginEncryption(p, password, prng, cipher.ctx, freshKeys))
        return false;
    fcryptEncrypt(p + kHeaderSize, dataLength, &cipher.ctx);
    fcryptFinish(p + kHeaderSize + dataLength, &cipher.ctx);
    return true;
}

// A generator per thread, set up on first use, so that the salts of many
// small entries do not each pay for a fresh generator.
struct ThreadPrng {
    PrngContext ctx{};
    int status = prngInit(systemEntropy, &ctx);
    ~ThreadPrng() { prngClear(&ctx); }
};

void setAesHeaders(LocalFile& l) {
    auto& h = l.commonFileHeader;
    h.compressedSize = l.compressedSize() > ZipArchive::kMaxClassicSize
                           ? ZipArchive::kZip64Sentinel
                           : uint32_t(l.compressedSize());
    h.generalPurposeBitFlag =
        uint16_t((h.generalPurposeBitFlag & ZipArchive::kFlagUtf8) | ZipArchive::kFlagEncrypted);
    h.compressionMethod = ZipArchive::kMethodAes;
    h.crc32 = 0;
    // The entry's other blocks (its times) stay beside the AES block.
    l.extrafield = AesZipArchive::aesExtraField +
                   ZipArchive::withoutExtraBlock(l.extrafield, ZipArchive::kAesExtraId);
    h.extraFieldLength = uint16_t(l.extrafield.size());
}

} // namespace

bool AesZipArchive::encryptFile(int i, const QByteArray& password, EntropyFunc entropy) {
    if (i < 0 || i >= getCount())
        return false;
    if (password.isEmpty() || uint64_t(password.size()) > kFcryptMaxPwdLength)
        return false;
    LocalFile& l = files[std::size_t(i)];
    auto& h = l.commonFileHeader;
    // The extra field will name deflate as the real method: anything else
    // would be misnamed.
    if (h.compressionMethod != kMethodDeflate || (h.generalPurposeBitFlag & kFlagEncrypted))
        return false;

    QByteArray buffer(kHeaderSize + l.compressedData.size() + kTrailerSize, Qt::Uninitialized);
    std::memcpy(buffer.data() + kHeaderSize, l.compressedData.constData(),
                std::size_t(l.compressedData.size()));
    PrngContext prng{};
    const bool ok = prngInit(entropy, &prng) == kFcryptOk && encryptInPlace(buffer, password, prng);
    prngClear(&prng);
    if (!ok)
        return false;

    l.compressedData = std::move(buffer);
    setAesHeaders(l);
    syncCentral(i);
    return true;
}

namespace {
ThreadPrng& threadPrng() {
    thread_local ThreadPrng prng;
    if (prng.status != kFcryptOk)
        prng.status = prngInit(systemEntropy, &prng.ctx);
    return prng;
}

// The encryption half of the preparing: Buffer holds the deflate data with
// room for the AE-2 header before it and the authentication code after it.
bool sealPrepared(QByteArray buffer, const QByteArray& password, PreparedEntry& out) {
    ThreadPrng& prng = threadPrng();
    if (prng.status != kFcryptOk ||
        !encryptInPlace(buffer, password, prng.ctx, &threadFreshKeys())) {
        out.data = buffer.mid(kHeaderSize, buffer.size() - kHeaderSize - kTrailerSize);
        return false;
    }
    out.data = std::move(buffer);
    out.encrypted = true;
    return true;
}
} // namespace

bool AesZipArchive::prepareEncrypted(const QByteArray& value, const QByteArray& password,
                                     PreparedEntry& out) {
    out = PreparedEntry{};
    out.uncompressedSize = uint64_t(value.size());
    out.crc32 = calcCrc32(value);
    // Deflated straight into the buffer that the encryption then works in.
    return sealPrepared(ZipDeflate::compress(value, kHeaderSize, kTrailerSize), password, out);
}

bool AesZipArchive::canEncrypt(const QByteArray& password) {
    return !password.isEmpty() && uint64_t(password.size()) <= kFcryptMaxPwdLength;
}

AesZipArchive::StreamedData AesZipArchive::streamSegments(uint64_t size,
                                                          const ZipDeflate::SegmentReader& read,
                                                          const QByteArray& password,
                                                          const PieceSink& sink) {
    StreamedData made;
    const auto put = [&](const void* data, std::size_t length) {
        sink(QByteArrayView(static_cast<const char*>(data), qsizetype(length)));
        made.storedSize += length;
    };
    const bool encrypt = !password.isEmpty();
    Cipher cipher;
    if (encrypt) {
        ThreadPrng& prng = threadPrng();
        unsigned char header[kHeaderSize];
        if (prng.status != kFcryptOk ||
            !beginEncryption(header, password, prng.ctx, cipher.ctx, &threadFreshKeys()))
            throw EZipFileError("The encryption could not be set up.");
        put(header, kHeaderSize);
    }
    if (size == 0) {
        // An empty stream still takes its one final block.
        const QByteArray empty = ZipDeflate::compress(QByteArray());
        QByteArray block = empty;
        if (encrypt)
            fcryptEncrypt(reinterpret_cast<unsigned char*>(block.data()), std::size_t(block.size()),
                          &cipher.ctx);
        put(block.constData(), std::size_t(block.size()));
    }
    for (uint64_t at = 0; at < size; at += kStreamPart) {
        const uint64_t length = std::min<uint64_t>(kStreamPart, size - at);
        uint32_t partCrc = 0;
        const auto partRead = [&](uint64_t offset, std::size_t n, char* scratch) {
            return read(at + offset, n, scratch);
        };
        ZipDeflate::PlacedPart encryptPart;
        if (encrypt)
            encryptPart = [&cipher](char* data, std::size_t n) {
                fcryptEncrypt(reinterpret_cast<unsigned char*>(data), n, &cipher.ctx);
            };
        const QByteArray part = ZipDeflate::compressSegmented(
            length, partRead, 0, 0, ZipDeflate::kBuildSegmentSize, ZipDeflate::kBuildPieceSize, 0,
            &partCrc, encryptPart, at + length == size);
        made.crc32 = at == 0 ? partCrc : ZipDeflate::crc32Combine(made.crc32, partCrc, length);
        put(part.constData(), std::size_t(part.size()));
    }
    if (encrypt) {
        unsigned char code[kTrailerSize];
        fcryptFinish(code, &cipher.ctx);
        put(code, kTrailerSize);
    }
    return made;
}

void AesZipArchive::beginWritten(int i, uint64_t uncompressedSize, bool encrypted) {
    checkIndex(i);
    setPlainHeaders(i, 0, uncompressedSize, QByteArray());
    LocalFile& l = files[std::size_t(i)];
    l.releasedSize = 0;
    if (encrypted)
        setAesHeaders(l);
    syncCentral(i);
}

void AesZipArchive::finishWritten(int i, uint32_t crc, uint64_t storedSize) {
    checkIndex(i);
    LocalFile& l = files[std::size_t(i)];
    auto& h = l.commonFileHeader;
    l.releasedSize = storedSize;
    h.compressedSize = storedSize > kMaxClassicSize ? kZip64Sentinel : uint32_t(storedSize);
    // AE-2 keeps no CRC: the authentication code protects the data.
    h.crc32 = h.compressionMethod == kMethodAes ? 0 : crc;
    syncCentral(i);
}

void AesZipArchive::setPrepared(int i, PreparedEntry prepared) {
    if (!prepared.encrypted) {
        ZipArchive::setPrepared(i, std::move(prepared));
        return;
    }
    checkIndex(i);
    // The plain headers first (as SetUncompressed), then those of EncryptFile.
    setPlainHeaders(i, prepared.crc32, prepared.uncompressedSize, std::move(prepared.data));
    setAesHeaders(files[std::size_t(i)]);
    syncCentral(i);
}

namespace {

constexpr uint16_t kFlagStrongEncryption = 0x0040; // APPNOTE 4.4.4 bit 6

std::string quotedName(const QByteArray& name) {
    return "\"" + name.toStdString() + "\"";
}

[[noreturn]] void cannotCheck(const QByteArray& name, const std::string& why) {
    throw EZipFileError(quotedName(name) + " cannot be checked (" + why + ").");
}

[[noreturn]] void damaged(const QByteArray& name, const std::string& what) {
    throw EZipFileCRCError(quotedName(name) + " is damaged: " + what + ".");
}

// RFC 1951 spends at least two bits on 258 bytes (a length code and a
// distance code of one bit each), so no deflate data gives more than 1032
// bytes per byte: a header that claims more lies, and is refused before its
// size is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

// Checks that Data, stored or deflated (Method), is Expected bytes of
// content and, when CheckCrc, that their CRC-32 is Crc.
void checkContent(const QByteArray& name, uint16_t method, const unsigned char* data,
                  std::size_t length, uint64_t expected, bool checkCrc, uint32_t crc) {
    const char* content = reinterpret_cast<const char*>(data);
    std::unique_ptr<char[]> inflated;
    if (method == ZipArchive::kMethodStored) {
        if (length != expected)
            damaged(name, "it holds " + std::to_string(length) + " bytes, not the " +
                              std::to_string(expected) + " its header gives");
    } else {
        if (expected > kMaxInflateRatio * length)
            damaged(name, "its " + std::to_string(length) +
                              " bytes of deflate data cannot hold the " + std::to_string(expected) +
                              " bytes its header gives");
        // libdeflate inflates in one call into room for exactly the size the
        // header gives: more is reported, not written, and less is counted.
        inflated = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(expected, 1));
        std::size_t produced = 0;
        switch (ZipDeflate::inflateInto(data, length, inflated.get(), std::size_t(expected),
                                        produced)) {
        case ZipDeflate::InflateResult::Ok:
            break;
        case ZipDeflate::InflateResult::TooLong:
            damaged(name, "it inflates to more than the " + std::to_string(expected) +
                              " bytes its header gives");
        case ZipDeflate::InflateResult::Corrupt:
            damaged(name, "its deflate data is corrupt");
        }
        if (produced != expected)
            damaged(name, "it inflates to " + std::to_string(produced) + " bytes, not the " +
                              std::to_string(expected) + " its header gives");
        content = inflated.get();
    }
    if (checkCrc && calcCrc32(content, std::size_t(expected)) != crc)
        throw EZipFileCRCError("CRC Error in " + quotedName(name) + ".");
}

// Decrypted in pieces that stay in the cache between the authentication
// code's pass and the key stream's.
constexpr std::size_t kDecryptPiece = std::size_t(64) << 10;

} // namespace

void AesZipArchive::verifyEntry(int i, const QByteArray& password) const {
    checkIndex(i);
    const LocalFile& l = files[std::size_t(i)];
    const FileHeader& c = centralDirectory[std::size_t(i)];
    const auto& h = l.commonFileHeader;
    const QByteArray& name = l.filename;
    const auto* data = reinterpret_cast<const unsigned char*>(l.compressedData.constData());
    const auto length = std::size_t(l.compressedData.size());

    // A reader may go by either record: they must agree on the encryption.
    if ((h.generalPurposeBitFlag ^ c.commonFileHeader.generalPurposeBitFlag) &
        (kFlagEncrypted | kFlagStrongEncryption))
        cannotCheck(name, "its local and central headers disagree on its encryption");
    if (!(h.generalPurposeBitFlag & kFlagEncrypted)) {
        if (h.compressionMethod == kMethodAes)
            cannotCheck(name, "its method is AES, but it is not marked encrypted");
        if (h.compressionMethod != kMethodStored && h.compressionMethod != kMethodDeflate)
            cannotCheck(name, "it uses compression method " + std::to_string(h.compressionMethod));
        checkContent(name, h.compressionMethod, data, length, l.uncompressedSize, true, h.crc32);
        return;
    }
    if (h.generalPurposeBitFlag & kFlagStrongEncryption)
        cannotCheck(name, "it uses PKWARE strong encryption");
    if (h.compressionMethod != kMethodAes)
        cannotCheck(name, "it uses the traditional PKWARE encryption");

    const QByteArray field = extraBlock(l.extrafield, kAesExtraId);
    if (field.isEmpty())
        cannotCheck(name, "it is marked AES-encrypted but has no AES extra field");
    if (field != extraBlock(c.extrafield, kAesExtraId))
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
    if (method != kMethodStored && method != kMethodDeflate)
        cannotCheck(name, "it uses compression method " + std::to_string(method) +
                              " under its encryption");

    if (password.isEmpty())
        throw EZipPasswordError(quotedName(name) +
                                " is encrypted and no password was given to check it.");
    if (uint64_t(password.size()) > kFcryptMaxPwdLength)
        throw EZipPasswordError("The password is longer than 128 bytes and cannot open " +
                                quotedName(name) + ".");

    // WinZip AE-x storage: salt, password verifier, encrypted data, code.
    const std::size_t saltBytes = saltLength(mode);
    const std::size_t headerLength = saltBytes + kFcryptPwdVerLength;
    if (length < headerLength + kTrailerSize)
        damaged(name, "its encrypted data is shorter than its salt, password verifier and "
                      "authentication code");
    Cipher cipher;
    unsigned char verifier[kFcryptPwdVerLength];
    if (fcryptInit(mode, reinterpret_cast<const unsigned char*>(password.constData()),
                   unsigned(password.size()), data, verifier, &cipher.ctx) != kFcryptOk)
        cannotCheck(name, "its keys cannot be derived");
    // The verifier is two bytes: one wrong password in 65,536 passes it and
    // is then caught by the code below, as damage.
    if (!sameBytesConstantTime(verifier, data + saltBytes, kFcryptPwdVerLength))
        throw EZipPasswordError("The password does not open " + quotedName(name) + ".");

    const unsigned char* encrypted = data + headerLength;
    const std::size_t encryptedLength = length - headerLength - kTrailerSize;
    // AE-2 keeps no CRC (the code protects the data instead): deflate data
    // is decrypted only to learn the size it inflates to, and stored data is
    // as long as its content, so only its code is computed, without a copy.
    const bool checkCrc = version == 1;
    std::unique_ptr<unsigned char[]> plain;
    if (method == kMethodDeflate || checkCrc) {
        plain = std::make_unique_for_overwrite<unsigned char[]>(
            std::max<std::size_t>(encryptedLength, 1));
        for (std::size_t at = 0; at < encryptedLength; at += kDecryptPiece) {
            const std::size_t n = std::min(kDecryptPiece, encryptedLength - at);
            std::memcpy(plain.get() + at, encrypted + at, n);
            fcryptDecrypt(plain.get() + at, n, &cipher.ctx);
        }
    } else {
        hmacSha1Data(encrypted, encryptedLength, &cipher.ctx.authCtx);
    }
    unsigned char code[kSha1DigestSize];
    fcryptFinish(code, &cipher.ctx);
    if (!sameBytesConstantTime(code, encrypted + encryptedLength, kTrailerSize))
        damaged(name, "its authentication code does not match");

    checkContent(name, method, plain ? plain.get() : encrypted, encryptedLength, l.uncompressedSize,
                 checkCrc, h.crc32);
}

namespace {

// Sets Cipher up for the AE-2, AES-256 layout Stored under Password and
// checks the password verifier; false when the layout is too short or the
// password is not the one it was made with.
bool openStored(QByteArrayView stored, const QByteArray& password, Cipher& cipher) {
    if (!AesZipArchive::canEncrypt(password) || stored.size() < kHeaderSize + kTrailerSize)
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(stored.data());
    unsigned char verifier[kFcryptPwdVerLength];
    KeysAhead& ahead = oldEntryKeys();
    const auto derived =
        !ahead.under(password)
            ? ahead.items.end()
            : std::find_if(ahead.items.begin(), ahead.items.end(), [&](const auto& item) {
                  return std::memcmp(item.salt.data(), data, kSaltSize) == 0;
              });
    if (derived != ahead.items.end()) {
        fcryptInitKeys(kMode, derived->keys, unsigned(password.size()), verifier, &cipher.ctx);
        ahead.items.erase(derived);
    } else if (fcryptInit(kMode, bytes(password), unsigned(password.size()), data, verifier,
                          &cipher.ctx) != kFcryptOk) {
        return false;
    }
    return sameBytesConstantTime(verifier, data + saltLength(kMode), kFcryptPwdVerLength);
}

bool codeMatches(Cipher& cipher, const unsigned char* code) {
    unsigned char computed[kSha1DigestSize];
    fcryptFinish(computed, &cipher.ctx);
    return sameBytesConstantTime(computed, code, kTrailerSize);
}

// Copies Length encrypted bytes to Plain and decrypts them there (the
// authentication code taking them in on the way).
void decryptInto(const unsigned char* encrypted, std::size_t length, unsigned char* plain,
                 Cipher& cipher) {
    for (std::size_t at = 0; at < length; at += kDecryptPiece) {
        const std::size_t n = std::min(kDecryptPiece, length - at);
        std::memcpy(plain + at, encrypted + at, n);
        fcryptDecrypt(plain + at, n, &cipher.ctx);
    }
}

} // namespace

void AesZipArchive::deriveKeysAhead(const QByteArray& password,
                                    const std::vector<const StoredForm*>& forms) {
    if (!canEncrypt(password))
        return;
    std::vector<std::array<unsigned char, kSaltSize>> salts;
    for (const StoredForm* form : forms)
        if (form->encrypted && form->stored.size() >= kHeaderSize + kTrailerSize) {
            std::array<unsigned char, kSaltSize> salt;
            std::memcpy(salt.data(), form->stored.data(), kSaltSize);
            salts.push_back(salt);
        }
    if (salts.size() > 1)
        oldEntryKeys().derive(password, salts);
}

bool AesZipArchive::holdsContent(const StoredForm& form, QByteArrayView content,
                                 const QByteArray& password) {
    const std::size_t size = std::size_t(content.size());
    if (uint64_t(size) != form.uncompressedSize)
        return false;
    const auto* deflated = reinterpret_cast<const unsigned char*>(form.stored.data());
    std::size_t length = std::size_t(form.stored.size());
    ThreadBuffer::Room plainRoom; // the decrypted data lives as long as this call
    if (form.encrypted) {
        Cipher cipher;
        if (!openStored(form.stored, password, cipher))
            return false;
        length -= std::size_t(kHeaderSize + kTrailerSize);
        thread_local ThreadBuffer plainBuffer;
        plainRoom = plainBuffer.get(std::max<std::size_t>(length, 1));
        auto* plain = reinterpret_cast<unsigned char*>(plainRoom.data());
        decryptInto(deflated + kHeaderSize, length, plain, cipher);
        if (!codeMatches(cipher, deflated + kHeaderSize + length))
            return false;
        deflated = plain;
    } else if (calcCrc32(content.data(), size) != form.crc32) {
        return false;
    }
    thread_local ThreadBuffer inflatedBuffer;
    const ThreadBuffer::Room inflatedRoom = inflatedBuffer.get(std::max<std::size_t>(size, 1));
    char* inflated = inflatedRoom.data();
    std::size_t produced = 0;
    return ZipDeflate::inflateInto(deflated, length, inflated, size, produced) ==
               ZipDeflate::InflateResult::Ok &&
           produced == size && std::memcmp(inflated, content.data(), size) == 0;
}

bool AesZipArchive::holdsContent(const StoredForm& form, const ZipDeflate::SegmentReader& read,
                                 const QByteArray& password,
                                 const std::function<void(QByteArrayView part)>& consumed) {
    const auto* data = reinterpret_cast<const unsigned char*>(form.stored.data());
    std::size_t length = std::size_t(form.stored.size());
    Cipher cipher;
    if (form.encrypted) {
        if (!openStored(form.stored, password, cipher))
            return false;
        data += kHeaderSize;
        length -= std::size_t(kHeaderSize + kTrailerSize);
    }
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        throw EZipCompressionError("Inflate set-up failed: out of memory");
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);

    // The stored data goes in, and the content comes out and is compared
    // with the file's, a part at a time.
    constexpr std::size_t kPart = std::size_t(1) << 20;
    const auto plain = std::make_unique_for_overwrite<unsigned char[]>(form.encrypted ? kPart : 1);
    const auto inflated = std::make_unique_for_overwrite<char[]>(kPart);
    const auto scratch = std::make_unique_for_overwrite<char[]>(kPart);
    std::size_t taken = 0;    // stored bytes handed to the inflater
    std::size_t lastPart = 0; // the last of them
    uint64_t produced = 0;
    uint32_t crc = 0;
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        if (zs.avail_in == 0) {
            if (taken != 0 && consumed)
                consumed(QByteArrayView(data + taken - lastPart, qsizetype(lastPart)));
            if (taken == length)
                return false; // the data ends before its deflate stream
            const std::size_t n = std::min(kPart, length - taken);
            lastPart = n;
            if (form.encrypted) {
                decryptInto(data + taken, n, plain.get(), cipher);
                zs.next_in = plain.get();
            } else {
                zs.next_in = const_cast<unsigned char*>(data + taken);
            }
            zs.avail_in = uInt(n);
            taken += n;
        }
        zs.next_out = reinterpret_cast<Bytef*>(inflated.get());
        zs.avail_out = uInt(kPart);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            return false;
        const std::size_t got = kPart - zs.avail_out;
        if (got > form.uncompressedSize - produced)
            return false;
        if (got != 0) {
            const char* now = read(produced, got, scratch.get());
            if (std::memcmp(now, inflated.get(), got) != 0)
                return false;
            crc = ZipDeflate::crc32(now, got, crc);
            produced += got;
        }
    }
    if (consumed)
        consumed(QByteArrayView(data + taken - lastPart, qsizetype(lastPart)));
    if (produced != form.uncompressedSize || zs.avail_in != 0 || taken != length)
        return false;
    if (form.encrypted)
        return codeMatches(cipher, data + length);
    return crc == form.crc32;
}
