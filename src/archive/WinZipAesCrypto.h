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

constexpr int FCRYPT_OK = 0;
constexpr int FCRYPT_PWD_TOO_LONG = -100;
constexpr int FCRYPT_BAD_MODE = -101;
constexpr int PRNG_NO_ENTROPY = -102;
constexpr int HMAC_KEY_AFTER_DATA = -1;
constexpr int AES_BAD_KEY_LENGTH = -2;

constexpr unsigned FCRYPT_MAX_PWD_LENGTH = 128;
constexpr unsigned FCRYPT_PWD_VER_LENGTH = 2;
constexpr unsigned FCRYPT_MAC_LENGTH = 10;
constexpr unsigned FCRYPT_ITERATIONS = 1000;
constexpr unsigned AES_BLOCK_SIZE = 16;
constexpr unsigned SHA1_DIGEST_SIZE = 20;
constexpr unsigned SHA1_BLOCK_SIZE = 64;
constexpr unsigned PRNG_POOL_SIZE = 260;  // smallest multiple of 20 that is at least 256

constexpr unsigned KeyLength(unsigned Mode) { return 8 * Mode + 8; }
constexpr unsigned SaltLength(unsigned Mode) { return 4 * Mode + 4; }

// ---- processor instructions -------------------------------------------------
// AES runs on the processor's AES-NI and SHA-1 on its SHA extensions when it
// has them, in the portable table and C forms otherwise; the choice is made
// at run time, once per call, and both forms give the same bytes.

bool AesHardwareAvailable();   // AES-NI present (and built in)
bool Sha1HardwareAvailable();  // SHA extensions present (and built in)
// Allows (the default) or forbids the processor forms, for every thread at
// once. Tests and benchmarks forbid them to run the portable forms on a
// processor that has the instructions.
void SetCryptoHardwareAllowed(bool Allowed);
bool CryptoHardwareAllowed();

// ---- AES (FIPS-197) ---------------------------------------------------------

struct TAesEncryptCtx {
    uint32_t RoundKeys[60];  // up to 15 round keys of four words
    uint32_t Rounds;         // 10, 12 or 14
    uint32_t ForEncryption;  // 1 once the schedule is set
};

// KeyLength in bytes (16, 24, 32) or in bits (128, 192, 256).
int AesSetEncryptKey(const unsigned char* Key, unsigned KeyLength, TAesEncryptCtx* Ctx);
void AesEncryptBlock(const unsigned char In[16], unsigned char Out[16], const TAesEncryptCtx* Ctx);

// ---- SHA-1 (FIPS 180-4) -----------------------------------------------------

struct TSha1Ctx {
    uint32_t Count[2];  // message length in bytes, low word first
    uint32_t Hash[5];
    unsigned char Block[SHA1_BLOCK_SIZE];
};

void Sha1Begin(TSha1Ctx* Ctx);
void Sha1Hash(const unsigned char* Data, std::size_t Length, TSha1Ctx* Ctx);
void Sha1End(unsigned char Digest[SHA1_DIGEST_SIZE], TSha1Ctx* Ctx);
// One 64-byte block added into the five chaining words (big-endian words).
void Sha1Compile(uint32_t Hash[5], const unsigned char Block[SHA1_BLOCK_SIZE]);
// Count consecutive 64-byte blocks added in turn.
void Sha1CompileBlocks(uint32_t Hash[5], const unsigned char* Blocks, std::size_t Count);
void Sha1(const unsigned char* Data, std::size_t Length, unsigned char Digest[SHA1_DIGEST_SIZE]);

// ---- HMAC-SHA1 (RFC 2104) ---------------------------------------------------

struct THmacCtx {
    unsigned char Key[SHA1_BLOCK_SIZE];
    TSha1Ctx Sha;
    int32_t KeyLength;  // key bytes collected so far, -1 once data has begun
};

void HmacSha1Begin(THmacCtx* Ctx);
int HmacSha1Key(const unsigned char* Key, std::size_t Length, THmacCtx* Ctx);  // 0 or HMAC_KEY_AFTER_DATA
void HmacSha1Data(const unsigned char* Data, std::size_t Length, THmacCtx* Ctx);
void HmacSha1End(unsigned char* Mac, unsigned MacLength, THmacCtx* Ctx);  // MacLength <= 20
void HmacSha1(const unsigned char* Key, std::size_t KeyLength, const unsigned char* Data, std::size_t DataLength,
              unsigned char* Mac, unsigned MacLength);

// ---- PBKDF2-HMAC-SHA1 (RFC 2898 section 5.2) ---------------------------------

void DeriveKey(const unsigned char* Pwd, std::size_t PwdLength, const unsigned char* Salt, std::size_t SaltLength,
               unsigned Iterations, unsigned char* Key, std::size_t KeyLength);

// ---- file-encryption context (WinZip AE-x) -----------------------------------

struct TFCryptContext {
    unsigned char Nonce[AES_BLOCK_SIZE];      // counter block
    unsigned char EncrBuffer[AES_BLOCK_SIZE];  // keystream block
    TAesEncryptCtx EncrCtx;
    THmacCtx AuthCtx;
    uint32_t EncrPos;     // next keystream byte, 16 when a new block is due
    uint32_t PwdLength;
    uint32_t Mode;
};

// Derives the keys from Pwd and Salt (SaltLength(Mode) bytes) and writes the
// 2-byte password verifier. FCRYPT_OK, FCRYPT_PWD_TOO_LONG or FCRYPT_BAD_MODE;
// on a refusal the context is left unchanged.
int FCryptInit(int Mode, const unsigned char* Pwd, unsigned PwdLength, const unsigned char* Salt,
               unsigned char PwdVer[FCRYPT_PWD_VER_LENGTH], TFCryptContext* Ctx);
void FCryptEncrypt(unsigned char* Data, std::size_t Length, TFCryptContext* Ctx);
void FCryptDecrypt(unsigned char* Data, std::size_t Length, TFCryptContext* Ctx);
// Writes the 10-byte authentication code; returns FCRYPT_MAC_LENGTH.
int FCryptFinish(unsigned char* Mac, TFCryptContext* Ctx);

// ---- random generator ---------------------------------------------------------

// Fills up to Length bytes of Buffer with fresh input and returns how many it
// wrote; 0 (or less) means it has nothing to give.
using TEntropyFunc = int (*)(unsigned char* Buffer, unsigned Length);

struct TPrngContext {
    unsigned char Pool[PRNG_POOL_SIZE];
    unsigned char Output[PRNG_POOL_SIZE];
    uint32_t Position;
    TEntropyFunc Entropy;
};

// FCRYPT_OK, or PRNG_NO_ENTROPY when the source gave out (the generator then
// refuses to hand out bytes until a later refresh succeeds).
int PrngInit(TEntropyFunc Entropy, TPrngContext* Ctx);
int PrngFill(unsigned char* Buffer, std::size_t Length, TPrngContext* Ctx);
void PrngClear(TPrngContext* Ctx);

// Zeroes Size bytes of key material in a way the compiler may not drop as a
// dead store.
void SecureWipe(void* Data, std::size_t Size);
// True when the Length bytes at A and B are equal. Compares without an early
// exit, so the time taken does not reveal how many leading bytes of a forged
// password verifier or authentication code were right.
bool SameBytesConstantTime(const unsigned char* A, const unsigned char* B, std::size_t Length);
void PrngMix(unsigned char Buffer[PRNG_POOL_SIZE]);
int PrngRefresh(TPrngContext* Ctx);

// Up to 8 bytes of the high-resolution counter (the millisecond tick count
// when it cannot be read), least significant first; returns the count written.
int PerfCounterEntropy(unsigned char* Buffer, unsigned Length);

// The source the encryptor uses: the OS's cryptographic random bytes with the
// performance counter mixed in (XOR). Returns 0 if the OS source fails.
int SystemEntropy(unsigned char* Buffer, unsigned Length);
