#pragma once
// Cryptographic primitives under the WinZip AE-x stream encryptor: AES
// (FIPS-197, forward cipher only), SHA-1 (FIPS 180-4), HMAC-SHA1 (RFC 2104),
// PBKDF2-HMAC-SHA1 (RFC 2898 / RFC 8018), the file-encryption context
// (PBKDF2 with 1000 iterations, AES in little-endian counter mode starting at 1,
// a 10-byte HMAC-SHA1 code over the encrypted bytes, a 2-byte password
// verifier) and a SHA-1 based random generator.
//
// Plain functions over caller-owned records: no allocation, no exceptions.
// Status codes (int results):
//   FCRYPT_OK          (0)     success
//   FCRYPT_PWD_TOO_LONG (-100) password longer than FCRYPT_MAX_PWD_LENGTH bytes
//   FCRYPT_BAD_MODE    (-101)  key mode not 1, 2 or 3
//   PRNG_NO_ENTROPY    (-102)  the entropy source delivered nothing; the
//                              generator's output must not be used
//   HMAC_KEY_AFTER_DATA (-1)   HmacSha1Key called after data was added
//   AES_BAD_KEY_LENGTH (-2)    AesSetEncryptKey with a length other than
//                              16/24/32 bytes or 128/192/256 bits

#include <cstddef>
#include <cstdint>

constexpr int kFcryptOk = 0;
constexpr int kFcryptPwdTooLong = -100;
constexpr int kFcryptBadMode = -101;
constexpr int kPrngNoEntropy = -102;
constexpr int kHmacKeyAfterData = -1;
constexpr int kAesBadKeyLength = -2;

constexpr unsigned kFcryptMaxPwdLength = 128;
constexpr unsigned kFcryptPwdVerLength = 2;
constexpr unsigned kFcryptMacLength = 10;
constexpr unsigned kFcryptIterations = 1000;
constexpr unsigned kAesBlockSize = 16;
constexpr unsigned kSha1DigestSize = 20;
constexpr unsigned kSha1BlockSize = 64;
constexpr unsigned kPrngPoolSize = 260; // smallest multiple of 20 that is at least 256

constexpr unsigned keyLength(unsigned mode) {
    return 8 * mode + 8;
}
constexpr unsigned saltLength(unsigned mode) {
    return 4 * mode + 4;
}

// ---- processor instructions -------------------------------------------------
// AES runs on the processor's AES-NI and SHA-1 on its SHA extensions when it
// has them, in the portable table and C forms otherwise. Each context records
// its form when it is set up, so that two contexts of one program can run
// different forms; both forms give the same bytes.

bool aesHardwareAvailable();  // AES-NI present (and built in)
bool sha1HardwareAvailable(); // SHA extensions present (and built in)

// Hardware: the processor's instructions where it has them (what the program
// uses); Portable: the table and C forms, also on a processor that has the
// instructions, so that tests and benchmarks can compare the two.
enum class CryptoPath { Hardware, Portable };

// ---- AES (FIPS-197) ---------------------------------------------------------

struct AesEncryptCtx {
    uint32_t roundKeys[60]; // up to 15 round keys of four words
    uint32_t rounds;        // 10, 12 or 14
    uint32_t forEncryption; // 1 once the schedule is set
    uint32_t hardware;      // 1: the blocks are encrypted with AES-NI
};

// KeyLength in bytes (16, 24, 32) or in bits (128, 192, 256).
int aesSetEncryptKey(const unsigned char* key, unsigned keyLength, AesEncryptCtx* ctx,
                     CryptoPath path = CryptoPath::Hardware);
void aesEncryptBlock(const unsigned char in[16], unsigned char out[16], const AesEncryptCtx* ctx);

// ---- SHA-1 (FIPS 180-4) -----------------------------------------------------

struct Sha1Ctx {
    uint32_t count[2]; // message length in bytes, low word first
    uint32_t hash[5];
    unsigned char block[kSha1BlockSize];
    uint32_t hardware; // 1: the blocks are compressed with the SHA extensions
};

void sha1Begin(Sha1Ctx* ctx, CryptoPath path = CryptoPath::Hardware);
void sha1Hash(const unsigned char* data, std::size_t length, Sha1Ctx* ctx);
void sha1End(unsigned char digest[kSha1DigestSize], Sha1Ctx* ctx);
// One 64-byte block added into the five chaining words (big-endian words).
void sha1Compile(uint32_t hash[5], const unsigned char block[kSha1BlockSize],
                 CryptoPath path = CryptoPath::Hardware);
// Count consecutive 64-byte blocks added in turn.
void sha1CompileBlocks(uint32_t hash[5], const unsigned char* blocks, std::size_t count,
                       CryptoPath path = CryptoPath::Hardware);
void sha1(const unsigned char* data, std::size_t length, unsigned char digest[kSha1DigestSize],
          CryptoPath path = CryptoPath::Hardware);

// ---- HMAC-SHA1 (RFC 2104) ---------------------------------------------------

struct HmacCtx {
    unsigned char key[kSha1BlockSize];
    Sha1Ctx sha;
    int32_t keyLength; // key bytes collected so far, -1 once data has begun
};

void hmacSha1Begin(HmacCtx* ctx, CryptoPath path = CryptoPath::Hardware);
int hmacSha1Key(const unsigned char* key, std::size_t length,
                HmacCtx* ctx); // 0 or HMAC_KEY_AFTER_DATA
void hmacSha1Data(const unsigned char* data, std::size_t length, HmacCtx* ctx);
void hmacSha1End(unsigned char* mac, unsigned macLength, HmacCtx* ctx); // MacLength <= 20

// ---- PBKDF2-HMAC-SHA1 (RFC 2898 section 5.2) ---------------------------------

void deriveKey(const unsigned char* pwd, std::size_t pwdLength, const unsigned char* salt,
               std::size_t saltLength, unsigned iterations, unsigned char* key,
               std::size_t keyLength, CryptoPath path = CryptoPath::Hardware);
// The same for Count salts under one password, Keys[s] from Salts[s]: the
// output blocks of all of them are computed side by side, which is several
// times faster per key than one at a time once there are a few of them.
void deriveKeys(const unsigned char* pwd, std::size_t pwdLength, const unsigned char* const* salts,
                std::size_t saltLength, std::size_t count, unsigned iterations,
                unsigned char* const* keys, std::size_t keyLength,
                CryptoPath path = CryptoPath::Hardware);

// ---- file-encryption context (WinZip AE-x) -----------------------------------

struct FcryptContext {
    unsigned char nonce[kAesBlockSize];      // counter block
    unsigned char encrBuffer[kAesBlockSize]; // keystream block
    AesEncryptCtx encrCtx;
    HmacCtx authCtx;
    uint32_t encrPos; // next keystream byte, 16 when a new block is due
    uint32_t pwdLength;
    uint32_t mode;
};

// Derives the keys from Pwd and Salt (saltLength(Mode) bytes) and writes the
// 2-byte password verifier. FCRYPT_OK, FCRYPT_PWD_TOO_LONG or FCRYPT_BAD_MODE;
// on a refusal the context is left unchanged.
int fcryptInit(int mode, const unsigned char* pwd, unsigned pwdLength, const unsigned char* salt,
               unsigned char pwdVer[kFcryptPwdVerLength], FcryptContext* ctx,
               CryptoPath path = CryptoPath::Hardware);

void secureWipe(void* data, std::size_t size); // below

// The key material of one entry (encryption key, authentication key,
// password verifier), for entries whose keys are derived together.
struct FcryptKeys {
    unsigned char material[2 * 32 + kFcryptPwdVerLength];
    FcryptKeys() = default;
    FcryptKeys(const FcryptKeys&) = default;
    FcryptKeys& operator=(const FcryptKeys&) = default;
    ~FcryptKeys() { secureWipe(material, sizeof(material)); }
};
// Derives the key material of Count entries, Keys[s] from Salts[s]
// (saltLength(Mode) bytes), under one password; the status as fcryptInit's.
int fcryptDeriveKeys(int mode, const unsigned char* pwd, unsigned pwdLength,
                     const unsigned char* const* salts, std::size_t count, FcryptKeys* keys,
                     CryptoPath path = CryptoPath::Hardware);
// What fcryptInit does after deriving: sets Ctx up from Keys (derived for
// Mode from a password of PwdLength bytes) and writes the verifier.
void fcryptInitKeys(int mode, const FcryptKeys& keys, unsigned pwdLength,
                    unsigned char pwdVer[kFcryptPwdVerLength], FcryptContext* ctx,
                    CryptoPath path = CryptoPath::Hardware);
void fcryptEncrypt(unsigned char* data, std::size_t length, FcryptContext* ctx);
void fcryptDecrypt(unsigned char* data, std::size_t length, FcryptContext* ctx);
// Writes the 10-byte authentication code; returns FCRYPT_MAC_LENGTH.
int fcryptFinish(unsigned char* mac, FcryptContext* ctx);

// ---- random generator ---------------------------------------------------------

// Fills up to Length bytes of Buffer with fresh input and returns how many it
// wrote; 0 (or less) means it has nothing to give.
using EntropyFunc = int (*)(unsigned char* buffer, unsigned length);

struct PrngContext {
    unsigned char pool[kPrngPoolSize];
    unsigned char output[kPrngPoolSize];
    uint32_t position;
    EntropyFunc entropy;
    CryptoPath path; // of the pool's mixing
};

// FCRYPT_OK, or PRNG_NO_ENTROPY when the source gave out (the generator then
// refuses to hand out bytes until a later refresh succeeds).
int prngInit(EntropyFunc entropy, PrngContext* ctx, CryptoPath path = CryptoPath::Hardware);
int prngFill(unsigned char* buffer, std::size_t length, PrngContext* ctx);
void prngClear(PrngContext* ctx);

// Zeroes Size bytes of key material in a way the compiler may not drop as a
// dead store.
void secureWipe(void* data, std::size_t size);
// True when the Length bytes at A and B are equal. Compares without an early
// exit, so the time taken does not reveal how many leading bytes of a forged
// password verifier or authentication code were right.
bool sameBytesConstantTime(const unsigned char* a, const unsigned char* b, std::size_t length);
void prngMix(unsigned char buffer[kPrngPoolSize], CryptoPath path = CryptoPath::Hardware);
int prngRefresh(PrngContext* ctx);

// Up to 8 bytes of the high-resolution counter (the millisecond tick count
// when it cannot be read), least significant first; returns the count written.
int perfCounterEntropy(unsigned char* buffer, unsigned length);

// The source the encryptor uses: the OS's cryptographic random bytes with the
// performance counter mixed in (XOR). Returns 0 if the OS source fails.
int systemEntropy(unsigned char* buffer, unsigned length);
