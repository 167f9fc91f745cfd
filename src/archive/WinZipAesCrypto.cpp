#include "archive/WinZipAesCrypto.h"

#include "archive/CryptoHw.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

// ---- AES tables, built at compile time from the field arithmetic of
// FIPS-197 section 4 (GF(2^8) modulo x^8 + x^4 + x^3 + x + 1).

constexpr uint8_t xtime(uint8_t b) { return uint8_t((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

// FIPS-197 5.1.1: multiplicative inverse followed by the affine transform.
constexpr std::array<uint8_t, 256> makeSbox() {
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 0;
        if (x != 0)
            for (int y = 1; y < 256; ++y)
                if (gmul(uint8_t(x), uint8_t(y)) == 1) {
                    inv = uint8_t(y);
                    break;
                }
        uint8_t r = inv;
        for (int k = 1; k <= 4; ++k)
            r ^= uint8_t((inv << k) | (inv >> (8 - k)));
        s[std::size_t(x)] = uint8_t(r ^ 0x63);
    }
    return s;
}
constexpr auto Sbox = makeSbox();

constexpr uint32_t rotr8(uint32_t w) { return (w >> 8) | (w << 24); }

// The four round tables combine SubBytes and MixColumns for one column byte
// (the usual 32-bit implementation of FIPS-197 5.1; words are big-endian).
struct TRoundTables {
    std::array<uint32_t, 256> T[4];
};
constexpr TRoundTables makeTables() {
    TRoundTables t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = Sbox[std::size_t(x)];
        const uint32_t w = uint32_t(gmul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | gmul(s, 3);
        t.T[0][std::size_t(x)] = w;
        t.T[1][std::size_t(x)] = rotr8(w);
        t.T[2][std::size_t(x)] = rotr8(rotr8(w));
        t.T[3][std::size_t(x)] = rotr8(rotr8(rotr8(w)));
    }
    return t;
}
constexpr TRoundTables Tables = makeTables();

inline uint32_t loadBe(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void storeBe(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline uint32_t loadLe(const unsigned char* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline void storeLe(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t subWord(uint32_t w) {
    return uint32_t(Sbox[w >> 24]) << 24 | uint32_t(Sbox[(w >> 16) & 0xFF]) << 16 |
           uint32_t(Sbox[(w >> 8) & 0xFF]) << 8 | Sbox[w & 0xFF];
}

inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

std::atomic<bool> HardwareAllowed{true};

// Asked once: the processor does not change while the program runs.
bool aesHw() {
    static const bool present = CryptoHw::HasAesNi();
    return present && HardwareAllowed.load(std::memory_order_relaxed);
}
bool shaHw() {
    static const bool present = CryptoHw::HasShaNi();
    return present && HardwareAllowed.load(std::memory_order_relaxed);
}

void aesEncryptTable(const unsigned char In[16], unsigned char Out[16], const TAesEncryptCtx* Ctx);
void sha1CompilePortable(uint32_t Hash[5], const unsigned char Block[SHA1_BLOCK_SIZE]);

// Independent one-block compressions (Block[l] into Hash[l]).
void sha1CompileLanes(uint32_t* const* Hash, const unsigned char* const* Block, int Lanes) {
    if (shaHw()) {
        CryptoHw::ShaNiCompressLanes(Hash, Block, Lanes);
        return;
    }
    for (int l = 0; l < Lanes; ++l)
        sha1CompilePortable(Hash[l], Block[l]);
}

} // namespace

bool AesHardwareAvailable() { return CryptoHw::HasAesNi(); }
bool Sha1HardwareAvailable() { return CryptoHw::HasShaNi(); }
void SetCryptoHardwareAllowed(bool Allowed) { HardwareAllowed.store(Allowed); }
bool CryptoHardwareAllowed() { return HardwareAllowed.load(); }

// ---- AES -----------------------------------------------------------------------

int AesSetEncryptKey(const unsigned char* Key, unsigned KeyLength, TAesEncryptCtx* Ctx) {
    switch (KeyLength) {
    case 128: KeyLength = 16; break;
    case 192: KeyLength = 24; break;
    case 256: KeyLength = 32; break;
    case 16: case 24: case 32: break;
    default: return AES_BAD_KEY_LENGTH;
    }
    // FIPS-197 5.2 KeyExpansion.
    const unsigned nk = KeyLength / 4;
    const unsigned rounds = nk + 6;
    const unsigned words = 4 * (rounds + 1);
    uint32_t* w = Ctx->RoundKeys;
    for (unsigned k = 0; k < nk; ++k)
        w[k] = loadBe(Key + 4 * k);
    uint8_t rcon = 1;
    for (unsigned k = nk; k < words; ++k) {
        uint32_t t = w[k - 1];
        if (k % nk == 0) {
            t = subWord((t << 8) | (t >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && k % nk == 4) {
            t = subWord(t);
        }
        w[k] = w[k - nk] ^ t;
    }
    Ctx->Rounds = rounds;
    Ctx->ForEncryption = 1;
    return 0;
}

void AesEncryptBlock(const unsigned char In[16], unsigned char Out[16], const TAesEncryptCtx* Ctx) {
    if (aesHw())
        CryptoHw::AesNiEncryptBlock(Ctx->RoundKeys, Ctx->Rounds, In, Out);
    else
        aesEncryptTable(In, Out, Ctx);
}

namespace {
void aesEncryptTable(const unsigned char In[16], unsigned char Out[16], const TAesEncryptCtx* Ctx) {
    const uint32_t* rk = Ctx->RoundKeys;
    const auto& T = Tables.T;
    uint32_t s0 = loadBe(In) ^ rk[0];
    uint32_t s1 = loadBe(In + 4) ^ rk[1];
    uint32_t s2 = loadBe(In + 8) ^ rk[2];
    uint32_t s3 = loadBe(In + 12) ^ rk[3];
    for (uint32_t r = 1; r < Ctx->Rounds; ++r) {
        rk += 4;
        const uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ rk[0];
        const uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ rk[1];
        const uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ rk[2];
        const uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // Last round: SubBytes and ShiftRows without MixColumns.
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(Sbox[a >> 24]) << 24 | uint32_t(Sbox[(b >> 16) & 0xFF]) << 16 |
               uint32_t(Sbox[(c >> 8) & 0xFF]) << 8 | Sbox[d & 0xFF];
    };
    storeBe(Out, last(s0, s1, s2, s3) ^ rk[0]);
    storeBe(Out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    storeBe(Out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    storeBe(Out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}
} // namespace

// ---- SHA-1 -----------------------------------------------------------------------

void Sha1Compile(uint32_t Hash[5], const unsigned char Block[SHA1_BLOCK_SIZE]) {
    Sha1CompileBlocks(Hash, Block, 1);
}

void Sha1CompileBlocks(uint32_t Hash[5], const unsigned char* Blocks, std::size_t Count) {
    if (shaHw()) {
        CryptoHw::ShaNiCompress(Hash, Blocks, Count);
        return;
    }
    for (; Count > 0; --Count, Blocks += SHA1_BLOCK_SIZE)
        sha1CompilePortable(Hash, Blocks);
}

namespace {
void sha1CompilePortable(uint32_t Hash[5], const unsigned char Block[SHA1_BLOCK_SIZE]) {
    // FIPS 180-4 section 6.1.2.
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = loadBe(Block + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = Hash[0], b = Hash[1], c = Hash[2], d = Hash[3], e = Hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t tmp = rol(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = tmp;
    }
    Hash[0] += a;
    Hash[1] += b;
    Hash[2] += c;
    Hash[3] += d;
    Hash[4] += e;
}
} // namespace

void Sha1Begin(TSha1Ctx* Ctx) {
    Ctx->Count[0] = Ctx->Count[1] = 0;
    Ctx->Hash[0] = 0x67452301;
    Ctx->Hash[1] = 0xEFCDAB89;
    Ctx->Hash[2] = 0x98BADCFE;
    Ctx->Hash[3] = 0x10325476;
    Ctx->Hash[4] = 0xC3D2E1F0;
}

void Sha1Hash(const unsigned char* Data, std::size_t Length, TSha1Ctx* Ctx) {
    const uint64_t count = (uint64_t(Ctx->Count[1]) << 32 | Ctx->Count[0]) + Length;
    uint32_t used = Ctx->Count[0] & (SHA1_BLOCK_SIZE - 1);
    Ctx->Count[0] = uint32_t(count);
    Ctx->Count[1] = uint32_t(count >> 32);
    if (used > 0) {
        const std::size_t take = std::min<std::size_t>(Length, SHA1_BLOCK_SIZE - used);
        std::memcpy(Ctx->Block + used, Data, take);
        Data += take;
        Length -= take;
        used += uint32_t(take);
        if (used < SHA1_BLOCK_SIZE)
            return;
        Sha1CompileBlocks(Ctx->Hash, Ctx->Block, 1);
    }
    // Whole blocks straight from the caller's bytes, without a copy.
    if (const std::size_t blocks = Length / SHA1_BLOCK_SIZE; blocks > 0) {
        Sha1CompileBlocks(Ctx->Hash, Data, blocks);
        Data += blocks * SHA1_BLOCK_SIZE;
        Length -= blocks * SHA1_BLOCK_SIZE;
    }
    std::memcpy(Ctx->Block, Data, Length);
}

void Sha1End(unsigned char Digest[SHA1_DIGEST_SIZE], TSha1Ctx* Ctx) {
    // FIPS 180-4 5.1.1: a 1 bit, zeros, the length in bits as 64-bit big-endian.
    const uint64_t bits = (uint64_t(Ctx->Count[1]) << 32 | Ctx->Count[0]) << 3;
    uint32_t used = Ctx->Count[0] & (SHA1_BLOCK_SIZE - 1);
    Ctx->Block[used++] = 0x80;
    if (used > SHA1_BLOCK_SIZE - 8) {
        std::memset(Ctx->Block + used, 0, SHA1_BLOCK_SIZE - used);
        Sha1Compile(Ctx->Hash, Ctx->Block);
        used = 0;
    }
    std::memset(Ctx->Block + used, 0, SHA1_BLOCK_SIZE - 8 - used);
    storeBe(Ctx->Block + 56, uint32_t(bits >> 32));
    storeBe(Ctx->Block + 60, uint32_t(bits));
    Sha1Compile(Ctx->Hash, Ctx->Block);
    for (int k = 0; k < 5; ++k)
        storeBe(Digest + 4 * k, Ctx->Hash[k]);
}

void Sha1(const unsigned char* Data, std::size_t Length, unsigned char Digest[SHA1_DIGEST_SIZE]) {
    TSha1Ctx ctx;
    Sha1Begin(&ctx);
    Sha1Hash(Data, Length, &ctx);
    Sha1End(Digest, &ctx);
}

// ---- HMAC-SHA1 -----------------------------------------------------------------------

void HmacSha1Begin(THmacCtx* Ctx) { std::memset(Ctx, 0, sizeof(*Ctx)); }

int HmacSha1Key(const unsigned char* Key, std::size_t Length, THmacCtx* Ctx) {
    if (Ctx->KeyLength < 0)
        return HMAC_KEY_AFTER_DATA;
    // A key longer than the block is hashed (RFC 2104 section 2); the bytes
    // held so far move into the hash once the block would overflow.
    if (std::size_t(Ctx->KeyLength) + Length > SHA1_BLOCK_SIZE) {
        if (Ctx->KeyLength <= int32_t(SHA1_BLOCK_SIZE)) {
            Sha1Begin(&Ctx->Sha);
            Sha1Hash(Ctx->Key, std::size_t(Ctx->KeyLength), &Ctx->Sha);
        }
        Sha1Hash(Key, Length, &Ctx->Sha);
    } else {
        std::memcpy(Ctx->Key + Ctx->KeyLength, Key, Length);
    }
    Ctx->KeyLength += int32_t(Length);
    return 0;
}

namespace {
void hmacFinishKey(THmacCtx* Ctx) {
    if (Ctx->KeyLength > int32_t(SHA1_BLOCK_SIZE)) {
        Sha1End(Ctx->Key, &Ctx->Sha);
        Ctx->KeyLength = SHA1_DIGEST_SIZE;
    }
    std::memset(Ctx->Key + Ctx->KeyLength, 0, SHA1_BLOCK_SIZE - std::size_t(Ctx->KeyLength));
    for (unsigned k = 0; k < SHA1_BLOCK_SIZE; ++k)
        Ctx->Key[k] ^= 0x36;
    Sha1Begin(&Ctx->Sha);
    Sha1Hash(Ctx->Key, SHA1_BLOCK_SIZE, &Ctx->Sha);
    Ctx->KeyLength = -1;
}
} // namespace

void HmacSha1Data(const unsigned char* Data, std::size_t Length, THmacCtx* Ctx) {
    if (Ctx->KeyLength >= 0)
        hmacFinishKey(Ctx);
    Sha1Hash(Data, Length, &Ctx->Sha);
}

void HmacSha1End(unsigned char* Mac, unsigned MacLength, THmacCtx* Ctx) {
    if (Ctx->KeyLength >= 0)
        hmacFinishKey(Ctx);
    unsigned char inner[SHA1_DIGEST_SIZE];
    Sha1End(inner, &Ctx->Sha);
    // 0x36 ^ 0x6A == 0x5C: the inner pad becomes the outer pad.
    for (unsigned k = 0; k < SHA1_BLOCK_SIZE; ++k)
        Ctx->Key[k] ^= 0x36 ^ 0x5C;
    Sha1Begin(&Ctx->Sha);
    Sha1Hash(Ctx->Key, SHA1_BLOCK_SIZE, &Ctx->Sha);
    Sha1Hash(inner, SHA1_DIGEST_SIZE, &Ctx->Sha);
    unsigned char outer[SHA1_DIGEST_SIZE];
    Sha1End(outer, &Ctx->Sha);
    std::memcpy(Mac, outer, MacLength < SHA1_DIGEST_SIZE ? MacLength : SHA1_DIGEST_SIZE);
}

void HmacSha1(const unsigned char* Key, std::size_t KeyLength, const unsigned char* Data, std::size_t DataLength,
              unsigned char* Mac, unsigned MacLength) {
    THmacCtx ctx;
    HmacSha1Begin(&ctx);
    HmacSha1Key(Key, KeyLength, &ctx);
    HmacSha1Data(Data, DataLength, &ctx);
    HmacSha1End(Mac, MacLength, &ctx);
}

// ---- PBKDF2 -----------------------------------------------------------------------

void DeriveKey(const unsigned char* Pwd, std::size_t PwdLength, const unsigned char* Salt, std::size_t SaltLength,
               unsigned Iterations, unsigned char* Key, std::size_t KeyLength) {
    // RFC 2898 5.2: T_i = U_1 ^ ... ^ U_c, U_1 = PRF(P, S || INT(i)),
    // U_j = PRF(P, U_{j-1}). The salted state is set up once and copied for
    // each U_1. For U_2 ... U_c the SHA-1 states after the key block XOR ipad
    // and after the key block XOR opad (RFC 2104 section 2) are computed once,
    // so each U_j costs exactly two block compressions: the inner hash over
    // U_{j-1} and the outer hash over the inner digest, each one padded
    // block (FIPS 180-4 5.1.1) of 64 + 20 bytes of message.
    THmacCtx keyed, salted, c;
    HmacSha1Begin(&keyed);
    HmacSha1Key(Pwd, PwdLength, &keyed);
    salted = keyed;
    HmacSha1Data(Salt, SaltLength, &salted);

    unsigned char k0[SHA1_BLOCK_SIZE] = {};
    if (PwdLength > SHA1_BLOCK_SIZE)
        Sha1(Pwd, PwdLength, k0);
    else if (PwdLength > 0)
        std::memcpy(k0, Pwd, PwdLength);
    uint32_t innerStart[5], outerStart[5];
    unsigned char pad[SHA1_BLOCK_SIZE];
    for (int which = 0; which < 2; ++which) {
        uint32_t* h = which == 0 ? innerStart : outerStart;
        TSha1Ctx start;
        Sha1Begin(&start);
        std::memcpy(h, start.Hash, sizeof(start.Hash));
        for (unsigned k = 0; k < SHA1_BLOCK_SIZE; ++k)
            pad[k] = uint8_t(k0[k] ^ (which == 0 ? 0x36 : 0x5C));
        Sha1CompileBlocks(h, pad, 1);
    }
    std::memset(k0, 0, sizeof(k0));
    std::memset(pad, 0, sizeof(pad));

    // The one padded block of a 20-byte message after a 64-byte key block.
    unsigned char padded[SHA1_BLOCK_SIZE] = {};
    padded[SHA1_DIGEST_SIZE] = 0x80;
    storeBe(padded + 60, (SHA1_BLOCK_SIZE + SHA1_DIGEST_SIZE) * 8);

    // The blocks T_i do not depend on one another: up to four are computed
    // side by side, which lets the processor's SHA unit overlap them.
    constexpr int maxLanes = 4;
    const std::size_t blocks = (KeyLength + SHA1_DIGEST_SIZE - 1) / SHA1_DIGEST_SIZE;
    for (std::size_t first = 0; first < blocks; first += maxLanes) {
        const int lanes = int(std::min<std::size_t>(maxLanes, blocks - first));
        uint32_t t[maxLanes][5], h[maxLanes][5];
        unsigned char block[maxLanes][SHA1_BLOCK_SIZE];
        uint32_t* hp[maxLanes];
        const unsigned char* bp[maxLanes];
        for (int l = 0; l < lanes; ++l) {
            unsigned char u[SHA1_DIGEST_SIZE];
            unsigned char indexBytes[4];
            storeBe(indexBytes, uint32_t(first + std::size_t(l) + 1));
            c = salted;
            HmacSha1Data(indexBytes, 4, &c);
            HmacSha1End(u, SHA1_DIGEST_SIZE, &c);
            std::memcpy(block[l], padded, SHA1_BLOCK_SIZE);
            std::memcpy(block[l], u, SHA1_DIGEST_SIZE);
            for (int k = 0; k < 5; ++k)
                t[l][k] = loadBe(u + 4 * k);
            hp[l] = h[l];
            bp[l] = block[l];
        }
        for (unsigned j = 1; j < Iterations; ++j) {
            for (int l = 0; l < lanes; ++l)
                std::memcpy(h[l], innerStart, sizeof(innerStart));
            sha1CompileLanes(hp, bp, lanes);
            for (int l = 0; l < lanes; ++l) {
                for (int k = 0; k < 5; ++k)
                    storeBe(block[l] + 4 * k, h[l][k]);
                std::memcpy(h[l], outerStart, sizeof(outerStart));
            }
            sha1CompileLanes(hp, bp, lanes);
            for (int l = 0; l < lanes; ++l)
                for (int k = 0; k < 5; ++k) {
                    storeBe(block[l] + 4 * k, h[l][k]);
                    t[l][k] ^= h[l][k];
                }
        }
        for (int l = 0; l < lanes; ++l) {
            unsigned char out[SHA1_DIGEST_SIZE];
            for (int k = 0; k < 5; ++k)
                storeBe(out + 4 * k, t[l][k]);
            const std::size_t take = std::min<std::size_t>(KeyLength, SHA1_DIGEST_SIZE);
            std::memcpy(Key, out, take);
            Key += take;
            KeyLength -= take;
        }
        std::memset(block, 0, sizeof(block));
    }
}

// ---- file-encryption context -----------------------------------------------------

int FCryptInit(int Mode, const unsigned char* Pwd, unsigned PwdLength, const unsigned char* Salt,
               unsigned char PwdVer[FCRYPT_PWD_VER_LENGTH], TFCryptContext* Ctx) {
    if (PwdLength > FCRYPT_MAX_PWD_LENGTH)
        return FCRYPT_PWD_TOO_LONG;
    if (Mode < 1 || Mode > 3)
        return FCRYPT_BAD_MODE;
    const unsigned keyLen = KeyLength(unsigned(Mode));
    unsigned char material[2 * 32 + FCRYPT_PWD_VER_LENGTH];
    DeriveKey(Pwd, PwdLength, Salt, SaltLength(unsigned(Mode)), FCRYPT_ITERATIONS, material,
              2 * keyLen + FCRYPT_PWD_VER_LENGTH);

    Ctx->Mode = uint32_t(Mode);
    Ctx->PwdLength = PwdLength;
    Ctx->EncrPos = AES_BLOCK_SIZE;
    std::memset(Ctx->Nonce, 0, sizeof(Ctx->Nonce));
    AesSetEncryptKey(material, keyLen, &Ctx->EncrCtx);
    HmacSha1Begin(&Ctx->AuthCtx);
    HmacSha1Key(material + keyLen, keyLen, &Ctx->AuthCtx);
    std::memcpy(PwdVer, material + 2 * keyLen, FCRYPT_PWD_VER_LENGTH);
    std::memset(material, 0, sizeof(material));
    return FCRYPT_OK;
}

namespace {
// Bytes 0..7 of the counter block as a number, and back (little-endian).
inline uint64_t le64(uint64_t V) {
    if constexpr (std::endian::native == std::endian::little)
        return V;
    else
        return __builtin_bswap64(V);
}

// WinZip AE-x counter mode: bytes 0..7 of the block form a little-endian
// counter that starts at 1 for the first block; bytes 8..15 stay zero.
void nextKeyBlock(TFCryptContext* Ctx) {
    for (int j = 0; j < 8 && ++Ctx->Nonce[j] == 0; ++j) {
    }
    AesEncryptBlock(Ctx->Nonce, Ctx->EncrBuffer, &Ctx->EncrCtx);
    Ctx->EncrPos = 0;
}

void counterMode(unsigned char* Data, std::size_t Length, TFCryptContext* Ctx) {
    std::size_t k = 0;
    // Finish a block begun by an earlier call, then whole blocks, then the rest.
    while (k < Length && Ctx->EncrPos < AES_BLOCK_SIZE)
        Data[k++] ^= Ctx->EncrBuffer[Ctx->EncrPos++];
    const std::size_t blocks = (Length - k) / AES_BLOCK_SIZE;
    if (blocks > 0 && aesHw()) {
        uint64_t counter = 0, high = 0;
        std::memcpy(&counter, Ctx->Nonce, 8);
        std::memcpy(&high, Ctx->Nonce + 8, 8);
        counter = le64(counter);
        CryptoHw::AesNiCtrXor(Ctx->EncrCtx.RoundKeys, Ctx->EncrCtx.Rounds, counter, le64(high), Data + k, blocks);
        counter = le64(counter);
        std::memcpy(Ctx->Nonce, &counter, 8);
        k += blocks * AES_BLOCK_SIZE;
        Ctx->EncrPos = AES_BLOCK_SIZE;
    }
    while (Length - k >= AES_BLOCK_SIZE) {
        nextKeyBlock(Ctx);
        for (unsigned j = 0; j < AES_BLOCK_SIZE; ++j)
            Data[k + j] ^= Ctx->EncrBuffer[j];
        k += AES_BLOCK_SIZE;
        Ctx->EncrPos = AES_BLOCK_SIZE;
    }
    for (; k < Length; ++k) {
        if (Ctx->EncrPos == AES_BLOCK_SIZE)
            nextKeyBlock(Ctx);
        Data[k] ^= Ctx->EncrBuffer[Ctx->EncrPos++];
    }
}
} // namespace

void FCryptEncrypt(unsigned char* Data, std::size_t Length, TFCryptContext* Ctx) {
    counterMode(Data, Length, Ctx);
    HmacSha1Data(Data, Length, &Ctx->AuthCtx);
}

void FCryptDecrypt(unsigned char* Data, std::size_t Length, TFCryptContext* Ctx) {
    HmacSha1Data(Data, Length, &Ctx->AuthCtx);
    counterMode(Data, Length, Ctx);
}

int FCryptFinish(unsigned char* Mac, TFCryptContext* Ctx) {
    HmacSha1End(Mac, FCRYPT_MAC_LENGTH, &Ctx->AuthCtx);
    return FCRYPT_MAC_LENGTH;
}

// ---- random generator -------------------------------------------------------------

void PrngMix(unsigned char Buffer[PRNG_POOL_SIZE]) {
    for (unsigned i = 0; i < PRNG_POOL_SIZE; i += SHA1_DIGEST_SIZE) {
        uint32_t hash[5];
        const unsigned prev = (i + PRNG_POOL_SIZE - SHA1_DIGEST_SIZE) % PRNG_POOL_SIZE;
        for (unsigned k = 0; k < 5; ++k)
            hash[k] = loadLe(Buffer + prev + 4 * k);
        unsigned char block[SHA1_BLOCK_SIZE];
        for (unsigned k = 0; k < SHA1_BLOCK_SIZE; ++k)
            block[k] = Buffer[(i + k) % PRNG_POOL_SIZE];
        Sha1Compile(hash, block);
        for (unsigned k = 0; k < 5; ++k)
            storeLe(Buffer + i + 4 * k, hash[k]);
    }
}

int PrngRefresh(TPrngContext* Ctx) {
    std::memcpy(Ctx->Output, Ctx->Pool, PRNG_POOL_SIZE);
    unsigned filled = 0;
    while (filled < PRNG_POOL_SIZE) {
        const int got = Ctx->Entropy ? Ctx->Entropy(Ctx->Pool + filled, PRNG_POOL_SIZE - filled) : 0;
        // A source that gives nothing would otherwise be asked for ever.
        if (got <= 0)
            return PRNG_NO_ENTROPY;
        filled += std::min(unsigned(got), PRNG_POOL_SIZE - filled);
    }
    for (unsigned k = 0; k < PRNG_POOL_SIZE; ++k)
        Ctx->Pool[k] ^= uint8_t(~Ctx->Output[k]);
    PrngMix(Ctx->Pool);
    PrngMix(Ctx->Output);
    return FCRYPT_OK;
}

int PrngInit(TEntropyFunc Entropy, TPrngContext* Ctx) {
    std::memset(Ctx, 0, sizeof(*Ctx));
    Ctx->Entropy = Entropy;
    int rc = PrngRefresh(Ctx);
    if (rc == FCRYPT_OK) {
        for (int k = 0; k < 20; ++k)
            PrngMix(Ctx->Pool);
        rc = PrngRefresh(Ctx);
    }
    // Position at the end: nothing is handed out until a refresh succeeds.
    Ctx->Position = rc == FCRYPT_OK ? 0 : PRNG_POOL_SIZE;
    return rc;
}

int PrngFill(unsigned char* Buffer, std::size_t Length, TPrngContext* Ctx) {
    while (Length > 0) {
        if (Ctx->Position >= PRNG_POOL_SIZE) {
            if (const int rc = PrngRefresh(Ctx); rc != FCRYPT_OK)
                return rc;
            Ctx->Position = 0;
        }
        const std::size_t take = std::min<std::size_t>(Length, PRNG_POOL_SIZE - Ctx->Position);
        std::memcpy(Buffer, Ctx->Output + Ctx->Position, take);
        Buffer += take;
        Length -= take;
        Ctx->Position += uint32_t(take);
    }
    return FCRYPT_OK;
}

void SecureWipe(void* Data, std::size_t Size) {
    // volatile so that the wipe is not dropped as a dead store.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(Data);
    for (std::size_t k = 0; k < Size; ++k)
        p[k] = 0;
}

bool SameBytesConstantTime(const unsigned char* A, const unsigned char* B, std::size_t Length) {
    unsigned char diff = 0;
    for (std::size_t k = 0; k < Length; ++k)
        diff |= A[k] ^ B[k];
    return diff == 0;
}

void PrngClear(TPrngContext* Ctx) { SecureWipe(Ctx, sizeof(*Ctx)); }

int PerfCounterEntropy(unsigned char* Buffer, unsigned Length) {
    int64_t counter = 0;
    uint64_t value;
    if (Platform::PerformanceCounter(counter))
        value = uint64_t(counter);
    else
        value = Platform::TickCount();
    const unsigned n = Length < 8 ? Length : 8;
    for (unsigned k = 0; k < n; ++k)
        Buffer[k] = uint8_t(value >> (8 * k));
    return int(n);
}

int SystemEntropy(unsigned char* Buffer, unsigned Length) {
    try {
        Platform::SecureRandom(Buffer, Length);
    } catch (...) {
        return 0;
    }
    unsigned char counter[8] = {};
    const int n = PerfCounterEntropy(counter, Length);
    for (int k = 0; k < n; ++k)
        Buffer[k] ^= counter[k];
    return int(Length);
}
