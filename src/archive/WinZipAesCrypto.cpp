/*
 * Encrypts and authenticates file data in the WinZip AE-x manner, with its own AES, SHA-1, HMAC
 * and PBKDF2 and a pool-based random generator. A password and salt pass through deriveKeys to
 * give two keys and a password verifier, which fcryptInitKeys turns into the AES schedule and HMAC
 * state of an FcryptContext. fcryptEncrypt or fcryptDecrypt then take the data in order, in pieces
 * of whatever length, and fcryptFinish closes the context with the authentication code. CryptoPath
 * and the processor decide between hardware and portable forms, and the AES and SHA-1 contexts
 * remember that choice. The generator needs prngInit before prngFill.
 */
#include "archive/WinZipAesCrypto.h"

#include "archive/CryptoHw.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// ---- AES tables, built at compile time from the field arithmetic of
// FIPS-197 section 4 (GF(2^8) modulo x^8 + x^4 + x^3 + x + 1).

constexpr uint8_t xtime(uint8_t b) {
    // Doubling drops the top bit, so 0x80 becomes 0x00 in the shift and then 0x1B by the
    // reduction.
    return uint8_t((b << 1) ^ ((b & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication in the field: a is doubled for each bit of b and added (XOR) where
// the bit is set. gmul(0x80, 3) takes 0x80, then its double 0x1B, giving 0x9B.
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
        // Zero has no inverse and keeps 0 here, so its table entry is the affine constant 0x63
        // alone.
        uint8_t inv = 0;
        if (x != 0)
            for (int y = 1; y < 256; ++y)
                if (gmul(uint8_t(x), uint8_t(y)) == 1) {
                    inv = uint8_t(y);
                    break;
                }
        // XORs the inverse with its rotations left by 1 to 4 bits. For x = 1 the inverse is 1, r
        // becomes 0x01 ^ 0x02 ^ 0x04 ^ 0x08 ^ 0x10 = 0x1F, and the entry is 0x1F ^ 0x63 = 0x7C.
        uint8_t r = inv;
        for (int k = 1; k <= 4; ++k)
            r ^= uint8_t((inv << k) | (inv >> (8 - k)));
        s[std::size_t(x)] = uint8_t(r ^ 0x63);
    }
    return s;
}
constexpr auto kSbox = makeSbox();

constexpr uint32_t rotr8(uint32_t w) {
    return (w >> 8) | (w << 24);
}

// The four round tables combine SubBytes and MixColumns for one column byte
// (the usual 32-bit implementation of FIPS-197 5.1; words are big-endian).
struct RoundTables {
    std::array<uint32_t, 256> t[4];
};
constexpr RoundTables makeTables() {
    RoundTables t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kSbox[std::size_t(x)];
        // The column (2s, s, s, 3s) from the top byte down. For x = 1, s is 0x7C and w is
        // 0xF87C7C84; the table for the next row holds the same word rotated, 0x84F87C7C.
        const uint32_t w =
            uint32_t(gmul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | gmul(s, 3);
        t.t[0][std::size_t(x)] = w;
        t.t[1][std::size_t(x)] = rotr8(w);
        t.t[2][std::size_t(x)] = rotr8(rotr8(w));
        t.t[3][std::size_t(x)] = rotr8(rotr8(rotr8(w)));
    }
    return t;
}
constexpr RoundTables kTables = makeTables();

// Byte-wise, so neither the alignment of p nor the byte order of the host matters. AES and SHA-1
// words use this order.
inline uint32_t loadBe(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void storeBe(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// The little-endian pair serves prngMix, whose pool words are read and written low byte first.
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
    return uint32_t(kSbox[w >> 24]) << 24 | uint32_t(kSbox[(w >> 16) & 0xFF]) << 16 |
           uint32_t(kSbox[(w >> 8) & 0xFF]) << 8 | kSbox[w & 0xFF];
}

// n must be 1 to 31, since n = 0 would shift a 32-bit value by 32, which is undefined. The callers
// here pass 1, 5 and 30.
inline uint32_t rol(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// Asked once: the processor does not change while the program runs.
bool useAesNi(CryptoPath path) {
    static const bool present = CryptoHw::hasAesNi();
    return present && path == CryptoPath::Hardware;
}
// Asking for Hardware on a processor without the SHA unit is no error: the result is false and the
// portable code runs.
bool useShaNi(CryptoPath path) {
    static const bool present = CryptoHw::hasShaNi();
    return present && path == CryptoPath::Hardware;
}

// Declared ahead because the dispatchers below call them before their definitions. The unnamed
// namespaces further down are the same one within this translation unit, so these declarations
// match.
void aesEncryptTable(const unsigned char in[16], unsigned char out[16], const AesEncryptCtx* ctx);
void sha1CompilePortable(uint32_t hash[5], const unsigned char block[kSha1BlockSize]);

// Runs count consecutive 64-byte blocks through one chaining state, in order. With a count of 0
// the hash stays as it was, and the blocks need no alignment on either path.
void compileBlocks(uint32_t hash[5], const unsigned char* blocks, std::size_t count, bool shaNi) {
    if (shaNi) {
        CryptoHw::shaNiCompress(hash, blocks, count);
        return;
    }
    for (; count > 0; --count, blocks += kSha1BlockSize)
        sha1CompilePortable(hash, blocks);
}

// Independent one-block compressions (Block[l] into Hash[l]).
void sha1CompileLanes(uint32_t* const* hash, const unsigned char* const* block, int lanes,
                      bool shaNi) {
    if (shaNi) {
        CryptoHw::shaNiCompressLanes(hash, block, lanes);
        return;
    }
    // The portable form takes the lanes one after another; as they share no state, the results
    // equal those of the interleaved hardware form.
    for (int l = 0; l < lanes; ++l)
        sha1CompilePortable(hash[l], block[l]);
}

} // namespace

bool aesHardwareAvailable() {
    return CryptoHw::hasAesNi();
}
bool sha1HardwareAvailable() {
    return CryptoHw::hasShaNi();
}

// ---- AES -----------------------------------------------------------------------

int aesSetEncryptKey(const unsigned char* key, unsigned keyLength, AesEncryptCtx* ctx,
                     CryptoPath path) {
    // The length may be given in bits or in bytes and is brought to bytes here. Another value
    // returns before ctx is touched.
    switch (keyLength) {
    case 128:
        keyLength = 16;
        break;
    case 192:
        keyLength = 24;
        break;
    case 256:
        keyLength = 32;
        break;
    case 16:
    case 24:
    case 32:
        break;
    default:
        return kAesBadKeyLength;
    }
    // FIPS-197 5.2 KeyExpansion.
    const unsigned nk = keyLength / 4;
    // A 32-byte key gives nk = 8, 14 rounds and 60 words: one round key of four words before the
    // first round and one for each round.
    const unsigned rounds = nk + 6;
    const unsigned words = 4 * (rounds + 1);
    uint32_t* w = ctx->roundKeys;
    for (unsigned k = 0; k < nk; ++k)
        w[k] = loadBe(key + 4 * k);
    // The round constant starts at 1 and doubles in the field. A 16-byte key uses ten of them, so
    // the last two pass the reduction: 0x80 is followed by 0x1B and 0x36.
    uint8_t rcon = 1;
    for (unsigned k = nk; k < words; ++k) {
        uint32_t t = w[k - 1];
        if (k % nk == 0) {
            t = subWord((t << 8) | (t >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && k % nk == 4) {
            // Only 32-byte keys (nk = 8) get this extra substitution, halfway between two round
            // constants.
            t = subWord(t);
        }
        w[k] = w[k - nk] ^ t;
    }
    ctx->rounds = rounds;
    ctx->forEncryption = 1;
    // The path is fixed together with the schedule; aesEncryptBlock and counterMode go by this
    // flag and do not ask again.
    ctx->hardware = useAesNi(path) ? 1 : 0;
    return 0;
}

void aesEncryptBlock(const unsigned char in[16], unsigned char out[16], const AesEncryptCtx* ctx) {
    if (ctx->hardware)
        CryptoHw::aesNiEncryptBlock(ctx->roundKeys, ctx->rounds, in, out);
    else
        aesEncryptTable(in, out, ctx);
}

namespace {
// Reads the whole input into s0 to s3 before writing any output, so on this path in and out may be
// the same block.
void aesEncryptTable(const unsigned char in[16], unsigned char out[16], const AesEncryptCtx* ctx) {
    const uint32_t* rk = ctx->roundKeys;
    const auto& t = kTables.t;
    uint32_t s0 = loadBe(in) ^ rk[0];
    uint32_t s1 = loadBe(in + 4) ^ rk[1];
    uint32_t s2 = loadBe(in + 8) ^ rk[2];
    uint32_t s3 = loadBe(in + 12) ^ rk[3];
    // Runs the rounds before the last, 13 of 14 for a 32-byte key. Taking the four bytes of a
    // column from four different state words is ShiftRows.
    for (uint32_t r = 1; r < ctx->rounds; ++r) {
        rk += 4;
        const uint32_t t0 = t[0][s0 >> 24] ^ t[1][(s1 >> 16) & 0xFF] ^ t[2][(s2 >> 8) & 0xFF] ^
                            t[3][s3 & 0xFF] ^ rk[0];
        const uint32_t t1 = t[0][s1 >> 24] ^ t[1][(s2 >> 16) & 0xFF] ^ t[2][(s3 >> 8) & 0xFF] ^
                            t[3][s0 & 0xFF] ^ rk[1];
        const uint32_t t2 = t[0][s2 >> 24] ^ t[1][(s3 >> 16) & 0xFF] ^ t[2][(s0 >> 8) & 0xFF] ^
                            t[3][s1 & 0xFF] ^ rk[2];
        const uint32_t t3 = t[0][s3 >> 24] ^ t[1][(s0 >> 16) & 0xFF] ^ t[2][(s1 >> 8) & 0xFF] ^
                            t[3][s2 & 0xFF] ^ rk[3];
        // The new words are kept apart until here because each of the four is computed from all of
        // the old ones.
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // Last round: SubBytes and ShiftRows without MixColumns.
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(kSbox[a >> 24]) << 24 | uint32_t(kSbox[(b >> 16) & 0xFF]) << 16 |
               uint32_t(kSbox[(c >> 8) & 0xFF]) << 8 | kSbox[d & 0xFF];
    };
    storeBe(out, last(s0, s1, s2, s3) ^ rk[0]);
    storeBe(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    storeBe(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    storeBe(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}
} // namespace

// ---- SHA-1 -----------------------------------------------------------------------

void sha1Compile(uint32_t hash[5], const unsigned char block[kSha1BlockSize], CryptoPath path) {
    compileBlocks(hash, block, 1, useShaNi(path));
}

void sha1CompileBlocks(uint32_t hash[5], const unsigned char* blocks, std::size_t count,
                       CryptoPath path) {
    compileBlocks(hash, blocks, count, useShaNi(path));
}

namespace {
void sha1CompilePortable(uint32_t hash[5], const unsigned char block[kSha1BlockSize]) {
    // FIPS 180-4 section 6.1.2.
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = loadBe(block + 4 * t);
    // Each further word depends on words up to 16 places back, so the schedule is filled in
    // ascending order before the rounds start.
    for (int t = 16; t < 80; ++t)
        w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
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
    // The working variables are added to the incoming state rather than replacing it, which chains
    // one block to the next.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
}
} // namespace

namespace {
// A new message on a context whose form is set.
void sha1Restart(Sha1Ctx* ctx) {
    // Resets the count and the state but keeps the hardware flag. The block buffer need not be
    // cleared: with a count of 0 its bytes are written before they are read.
    ctx->count[0] = ctx->count[1] = 0;
    ctx->hash[0] = 0x67452301;
    ctx->hash[1] = 0xEFCDAB89;
    ctx->hash[2] = 0x98BADCFE;
    ctx->hash[3] = 0x10325476;
    ctx->hash[4] = 0xC3D2E1F0;
}
} // namespace

// Sets the path once for the life of the context; sha1Restart, used by the HMAC code for its
// several hashes, leaves it alone.
void sha1Begin(Sha1Ctx* ctx, CryptoPath path) {
    ctx->hardware = useShaNi(path) ? 1 : 0;
    sha1Restart(ctx);
}

// Takes the message in pieces of whatever length and keeps an unfinished block in ctx->block. With
// 60 bytes held and 100 arriving, 4 complete the held block, 64 are compressed straight from the
// input and 32 are kept for the next call.
void sha1Hash(const unsigned char* data, std::size_t length, Sha1Ctx* ctx) {
    // The byte count is a 64-bit number kept as two 32-bit halves, joined for the addition so that
    // the carry reaches the upper half. Its low six bits are the fill of the block buffer.
    const uint64_t count = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + length;
    uint32_t used = ctx->count[0] & (kSha1BlockSize - 1);
    ctx->count[0] = uint32_t(count);
    ctx->count[1] = uint32_t(count >> 32);
    if (used > 0) {
        const std::size_t take = std::min<std::size_t>(length, kSha1BlockSize - used);
        std::memcpy(ctx->block + used, data, take);
        data += take;
        length -= take;
        used += uint32_t(take);
        // The block is still short, so the input is used up and nothing is compressed. An empty
        // input also ends here when bytes are held.
        if (used < kSha1BlockSize)
            return;
        compileBlocks(ctx->hash, ctx->block, 1, ctx->hardware != 0);
    }
    // Whole blocks straight from the caller's bytes, without a copy.
    if (const std::size_t blocks = length / kSha1BlockSize; blocks > 0) {
        compileBlocks(ctx->hash, data, blocks, ctx->hardware != 0);
        data += blocks * kSha1BlockSize;
        length -= blocks * kSha1BlockSize;
    }
    // Fewer than 64 bytes are left and the buffer is empty at this point, so they go to its start.
    std::memcpy(ctx->block, data, length);
}

void sha1End(unsigned char digest[kSha1DigestSize], Sha1Ctx* ctx) {
    // FIPS 180-4 5.1.1: a 1 bit, zeros, the length in bits as 64-bit big-endian.
    const uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) << 3;
    uint32_t used = ctx->count[0] & (kSha1BlockSize - 1);
    // There is always room for this byte, because a full block is compressed by sha1Hash and never
    // left in the buffer.
    ctx->block[used++] = 0x80;
    // The length needs the last 8 bytes. A message tail of 55 bytes becomes 56 with the marker and
    // still fits; 56 becomes 57, so this block is closed with zeros and a further one carries the
    // length.
    if (used > kSha1BlockSize - 8) {
        std::memset(ctx->block + used, 0, kSha1BlockSize - used);
        compileBlocks(ctx->hash, ctx->block, 1, ctx->hardware != 0);
        used = 0;
    }
    std::memset(ctx->block + used, 0, kSha1BlockSize - 8 - used);
    storeBe(ctx->block + 56, uint32_t(bits >> 32));
    storeBe(ctx->block + 60, uint32_t(bits));
    compileBlocks(ctx->hash, ctx->block, 1, ctx->hardware != 0);
    for (int k = 0; k < 5; ++k)
        storeBe(digest + 4 * k, ctx->hash[k]);
}

void sha1(const unsigned char* data, std::size_t length, unsigned char digest[kSha1DigestSize],
          CryptoPath path) {
    Sha1Ctx ctx;
    sha1Begin(&ctx, path);
    sha1Hash(data, length, &ctx);
    sha1End(digest, &ctx);
}

// ---- HMAC-SHA1 -----------------------------------------------------------------------

void hmacSha1Begin(HmacCtx* ctx, CryptoPath path) {
    // Clearing comes before sha1Begin, which stores the path in the context. A keyLength of 0
    // means that key bytes may be added.
    std::memset(ctx, 0, sizeof(*ctx));
    sha1Begin(&ctx->sha, path);
}

// The key may arrive in several calls. keyLength counts its bytes while it is being collected and
// turns to -1 at the first data, after which more key is refused.
int hmacSha1Key(const unsigned char* key, std::size_t length, HmacCtx* ctx) {
    if (ctx->keyLength < 0)
        return kHmacKeyAfterData;
    // A key longer than the block is hashed (RFC 2104 section 2); the bytes
    // held so far move into the hash once the block would overflow.
    if (std::size_t(ctx->keyLength) + length > kSha1BlockSize) {
        // True just once, when the limit is first passed. With 40 bytes held and 30 arriving, the
        // 40 are hashed, then the 30, and keyLength becomes 70; a later call goes straight on to
        // hashing its own bytes.
        if (ctx->keyLength <= int32_t(kSha1BlockSize)) {
            sha1Restart(&ctx->sha);
            sha1Hash(ctx->key, std::size_t(ctx->keyLength), &ctx->sha);
        }
        sha1Hash(key, length, &ctx->sha);
    } else {
        std::memcpy(ctx->key + ctx->keyLength, key, length);
    }
    ctx->keyLength += int32_t(length);
    return 0;
}

namespace {
// Closes the key on the first data, or at the end if there was none. A long key is replaced by its
// 20-byte digest, the rest of the block is zeroed and the inner pad is hashed as the first block
// of the message.
void hmacFinishKey(HmacCtx* ctx) {
    if (ctx->keyLength > int32_t(kSha1BlockSize)) {
        sha1End(ctx->key, &ctx->sha);
        ctx->keyLength = kSha1DigestSize;
    }
    std::memset(ctx->key + ctx->keyLength, 0, kSha1BlockSize - std::size_t(ctx->keyLength));
    for (unsigned k = 0; k < kSha1BlockSize; ++k)
        ctx->key[k] ^= 0x36;
    sha1Restart(&ctx->sha);
    sha1Hash(ctx->key, kSha1BlockSize, &ctx->sha);
    // ctx->key now holds the key XOR the inner pad, which hmacSha1End relies on to reach the outer
    // pad.
    ctx->keyLength = -1;
}
} // namespace

void hmacSha1Data(const unsigned char* data, std::size_t length, HmacCtx* ctx) {
    if (ctx->keyLength >= 0)
        hmacFinishKey(ctx);
    sha1Hash(data, length, &ctx->sha);
}

// Gives at most 20 bytes; a smaller macLength keeps the leading ones. Afterwards ctx->key holds
// the outer pad, so the context needs hmacSha1Begin and its key again before another message.
// deriveKeys finishes copies for this reason.
void hmacSha1End(unsigned char* mac, unsigned macLength, HmacCtx* ctx) {
    if (ctx->keyLength >= 0)
        hmacFinishKey(ctx);
    unsigned char inner[kSha1DigestSize];
    sha1End(inner, &ctx->sha);
    // 0x36 ^ 0x6A == 0x5C: the inner pad becomes the outer pad.
    for (unsigned k = 0; k < kSha1BlockSize; ++k)
        ctx->key[k] ^= 0x36 ^ 0x5C;
    sha1Restart(&ctx->sha);
    sha1Hash(ctx->key, kSha1BlockSize, &ctx->sha);
    sha1Hash(inner, kSha1DigestSize, &ctx->sha);
    unsigned char outer[kSha1DigestSize];
    sha1End(outer, &ctx->sha);
    std::memcpy(mac, outer, macLength < kSha1DigestSize ? macLength : kSha1DigestSize);
}

// ---- PBKDF2 -----------------------------------------------------------------------

namespace {

bool useAvx512(CryptoPath path) {
    static const bool present = CryptoHw::hasAvx512();
    return present && path == CryptoPath::Hardware;
}

// One output block T_i of one derivation: its U_1, then the running XOR.
struct Chain {
    uint32_t u1[5];
    uint32_t t[5];
};

// U_2 .. U_c of every chain, T_i left in Chain::t. For U_2 ... U_c the SHA-1
// states after the key block XOR ipad and after the key block XOR opad
// (RFC 2104 section 2) are computed once, so each U_j costs exactly two
// block compressions: the inner hash over U_{j-1} and the outer hash over
// the inner digest, each one padded block (FIPS 180-4 5.1.1) of 64 + 20
// bytes of message.
void iterateChains(const uint32_t innerStart[5], const uint32_t outerStart[5], Chain* chains,
                   std::size_t count, unsigned iterations, CryptoPath path) {
    // The AES-256 derivation has 66 bytes and so four chains: two salts give 8 and stay on the
    // narrower path, three give 12 and use the sixteen lanes.
    std::size_t done = 0;
    // Sixteen chains side by side in vector lanes, when there are enough of
    // them to fill most of the lanes (a single derivation has four).
    if (useAvx512(path) && count > 8) {
        constexpr std::size_t width = 16;
        for (; done < count; done += width) {
            const std::size_t lanes = std::min(width, count - done);
            uint32_t u1[5][width], t[5][width];
            // The vector routine works on sixteen lanes regardless, so spare lanes repeat the last
            // chain. With 20 chains the second pass has lanes = 4, and lanes 4 to 15 are copies of
            // chain 19 whose results are not read back.
            for (std::size_t l = 0; l < width; ++l)
                for (int k = 0; k < 5; ++k)
                    u1[k][l] = chains[done + std::min(l, lanes - 1)].u1[k];
            CryptoHw::pbkdf2Sha1Lanes16(innerStart, outerStart, u1, t, iterations);
            for (std::size_t l = 0; l < lanes; ++l)
                for (int k = 0; k < 5; ++k)
                    chains[done + l].t[k] = t[k][l];
            secureWipe(t, sizeof(t));
        }
        return;
    }

    // Otherwise up to four side by side, which lets the processor's SHA unit
    // overlap them.
    unsigned char padded[kSha1BlockSize] = {};
    // Bytes 0 to 19 take a digest; the marker and the bit length (84 * 8 = 672) stay fixed. The
    // inner and the outer hash have the same message length, so one tail serves both.
    padded[kSha1DigestSize] = 0x80;
    storeBe(padded + 60, (kSha1BlockSize + kSha1DigestSize) * 8);
    constexpr int maxLanes = 4;
    const bool shaNi = useShaNi(path);
    for (; done < count; done += maxLanes) {
        const int lanes = int(std::min<std::size_t>(maxLanes, count - done));
        uint32_t h[maxLanes][5];
        unsigned char block[maxLanes][kSha1BlockSize];
        uint32_t* hp[maxLanes];
        const unsigned char* bp[maxLanes];
        for (int l = 0; l < lanes; ++l) {
            Chain& chain = chains[done + std::size_t(l)];
            std::memcpy(block[l], padded, kSha1BlockSize);
            for (int k = 0; k < 5; ++k) {
                storeBe(block[l] + 4 * k, chain.u1[k]);
                // T starts as U_1, which is why the loop below begins at 1: an iteration count of
                // 1 leaves T equal to U_1, and 1000 adds 999 further values.
                chain.t[k] = chain.u1[k];
            }
            hp[l] = h[l];
            bp[l] = block[l];
        }
        for (unsigned j = 1; j < iterations; ++j) {
            // The state is loaded afresh for each hash, since the compression overwrites it with
            // the digest.
            for (int l = 0; l < lanes; ++l)
                std::memcpy(h[l], innerStart, 5 * sizeof(uint32_t));
            sha1CompileLanes(hp, bp, lanes, shaNi);
            for (int l = 0; l < lanes; ++l) {
                // The inner digest replaces the first 20 bytes of the block and becomes the
                // message of the outer hash.
                for (int k = 0; k < 5; ++k)
                    storeBe(block[l] + 4 * k, h[l][k]);
                std::memcpy(h[l], outerStart, 5 * sizeof(uint32_t));
            }
            sha1CompileLanes(hp, bp, lanes, shaNi);
            for (int l = 0; l < lanes; ++l)
                for (int k = 0; k < 5; ++k) {
                    // The outer digest is U_j: it is placed as the message of the next inner hash
                    // and folded into T.
                    storeBe(block[l] + 4 * k, h[l][k]);
                    chains[done + std::size_t(l)].t[k] ^= h[l][k];
                }
        }
        secureWipe(block, sizeof(block));
        secureWipe(h, sizeof(h));
    }
}

} // namespace

void deriveKey(const unsigned char* pwd, std::size_t pwdLength, const unsigned char* salt,
               std::size_t saltLength, unsigned iterations, unsigned char* key,
               std::size_t keyLength, CryptoPath path) {
    // A batch of one: the addresses of the two pointer parameters serve as arrays with a single
    // element.
    deriveKeys(pwd, pwdLength, &salt, saltLength, 1, iterations, &key, keyLength, path);
}

// Derives one key per salt from the same password. The salts all have saltLength bytes, and each
// keys[s] needs room for keyLength bytes. Handling them together lets the chains of different
// salts share the lanes in iterateChains.
void deriveKeys(const unsigned char* pwd, std::size_t pwdLength, const unsigned char* const* salts,
                std::size_t saltLength, std::size_t count, unsigned iterations,
                unsigned char* const* keys, std::size_t keyLength, CryptoPath path) {
    // RFC 2898 5.2: T_i = U_1 ^ ... ^ U_c, U_1 = PRF(P, S || INT(i)),
    // U_j = PRF(P, U_{j-1}). The keyed state is set up once and copied for
    // each U_1; the blocks T_i of every salt are independent chains.
    HmacCtx keyed, c;
    hmacSha1Begin(&keyed, path);
    hmacSha1Key(pwd, pwdLength, &keyed);

    // The password in the block form HMAC uses: zero-filled, or its digest if longer than 64
    // bytes. It is built apart from the HmacCtx because iterateChains needs the bare states after
    // each pad block.
    unsigned char k0[kSha1BlockSize] = {};
    if (pwdLength > kSha1BlockSize)
        sha1(pwd, pwdLength, k0, path);
    else if (pwdLength > 0)
        std::memcpy(k0, pwd, pwdLength);
    uint32_t innerStart[5], outerStart[5];
    unsigned char pad[kSha1BlockSize];
    for (int which = 0; which < 2; ++which) {
        uint32_t* h = which == 0 ? innerStart : outerStart;
        Sha1Ctx start;
        // Used just for the initial hash values copied out below, so its path makes no difference.
        sha1Begin(&start);
        std::memcpy(h, start.hash, sizeof(start.hash));
        for (unsigned k = 0; k < kSha1BlockSize; ++k)
            pad[k] = uint8_t(k0[k] ^ (which == 0 ? 0x36 : 0x5C));
        sha1CompileBlocks(h, pad, 1, path);
    }
    secureWipe(k0, sizeof(k0));
    secureWipe(pad, sizeof(pad));

    // Rounded up to whole digests: 66 bytes need (66 + 19) / 20 = 4 blocks, and the last one
    // supplies 6 bytes.
    const std::size_t blocks = (keyLength + kSha1DigestSize - 1) / kSha1DigestSize;
    std::vector<Chain> chains(count * blocks);
    for (std::size_t s = 0; s < count; ++s) {
        // The salt is absorbed once here, and the state after it is copied for every block index.
        HmacCtx salted = keyed;
        hmacSha1Data(salts[s], saltLength, &salted);
        for (std::size_t i = 0; i < blocks; ++i) {
            unsigned char u[kSha1DigestSize];
            unsigned char indexBytes[4];
            // Block numbers start at 1 and follow the salt as four big-endian bytes.
            storeBe(indexBytes, uint32_t(i + 1));
            c = salted;
            hmacSha1Data(indexBytes, 4, &c);
            hmacSha1End(u, kSha1DigestSize, &c);
            for (int k = 0; k < 5; ++k)
                chains[s * blocks + i].u1[k] = loadBe(u + 4 * k);
            secureWipe(u, sizeof(u));
        }
        secureWipe(&salted, sizeof(salted));
    }
    secureWipe(&keyed, sizeof(keyed));
    secureWipe(&c, sizeof(c));

    iterateChains(innerStart, outerStart, chains.data(), chains.size(), iterations, path);

    for (std::size_t s = 0; s < count; ++s) {
        unsigned char* key = keys[s];
        std::size_t left = keyLength;
        for (std::size_t i = 0; i < blocks; ++i) {
            unsigned char out[kSha1DigestSize];
            for (int k = 0; k < 5; ++k)
                storeBe(out + 4 * k, chains[s * blocks + i].t[k]);
            // The last block may be cut short; left reaches 0 exactly there.
            const std::size_t take = std::min<std::size_t>(left, kSha1DigestSize);
            std::memcpy(key, out, take);
            key += take;
            left -= take;
            secureWipe(out, sizeof(out));
        }
    }
    // The chains hold U_1 and the derived key bytes, so they are wiped before the vector releases
    // its memory.
    secureWipe(chains.data(), chains.size() * sizeof(Chain));
    secureWipe(innerStart, sizeof(innerStart));
    secureWipe(outerStart, sizeof(outerStart));
}

// ---- file-encryption context -----------------------------------------------------

int fcryptInit(int mode, const unsigned char* pwd, unsigned pwdLength, const unsigned char* salt,
               unsigned char pwdVer[kFcryptPwdVerLength], FcryptContext* ctx, CryptoPath path) {
    FcryptKeys keys;
    const int status = fcryptDeriveKeys(mode, pwd, pwdLength, &salt, 1, &keys, path);
    // When the derivation is refused, pwdVer and ctx are not written and the status tells the
    // caller why.
    if (status == kFcryptOk)
        fcryptInitKeys(mode, keys, pwdLength, pwdVer, ctx, path);
    return status;
}

// Derives the key material of several files of one password and mode in a single batch. keys must
// have count elements. The limits are tested before anything is derived, and an empty password is
// not refused here.
int fcryptDeriveKeys(int mode, const unsigned char* pwd, unsigned pwdLength,
                     const unsigned char* const* salts, std::size_t count, FcryptKeys* keys,
                     CryptoPath path) {
    if (pwdLength > kFcryptMaxPwdLength)
        return kFcryptPwdTooLong;
    if (mode < 1 || mode > 3)
        return kFcryptBadMode;
    const unsigned keyLen = keyLength(unsigned(mode));
    std::vector<unsigned char*> out(count);
    for (std::size_t s = 0; s < count; ++s)
        out[s] = keys[s].material;
    // Each result is the encryption key, the authentication key and the verifier in a row: 32 + 32
    // + 2 bytes for mode 3.
    deriveKeys(pwd, pwdLength, salts, saltLength(unsigned(mode)), count, kFcryptIterations,
               out.data(), 2 * keyLen + kFcryptPwdVerLength, path);
    return kFcryptOk;
}

// Splits material from fcryptDeriveKeys, so mode has to be the one it was derived with: the
// offsets of the second key and of the verifier depend on it.
void fcryptInitKeys(int mode, const FcryptKeys& keys, unsigned pwdLength,
                    unsigned char pwdVer[kFcryptPwdVerLength], FcryptContext* ctx,
                    CryptoPath path) {
    const unsigned keyLen = keyLength(unsigned(mode));
    ctx->mode = uint32_t(mode);
    ctx->pwdLength = pwdLength;
    // A position at the end means that no key stream is available, so the first data byte asks
    // nextKeyBlock for a block, which raises the zero counter to 1.
    ctx->encrPos = kAesBlockSize;
    std::memset(ctx->nonce, 0, sizeof(ctx->nonce));
    aesSetEncryptKey(keys.material, keyLen, &ctx->encrCtx, path);
    hmacSha1Begin(&ctx->authCtx, path);
    hmacSha1Key(keys.material + keyLen, keyLen, &ctx->authCtx);
    std::memcpy(pwdVer, keys.material + 2 * keyLen, kFcryptPwdVerLength);
}

namespace {
// Bytes 0..7 of the counter block as a number, and back (little-endian).
inline uint64_t le64(uint64_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else
        return __builtin_bswap64(v);
}

// WinZip AE-x counter mode: bytes 0..7 of the block form a little-endian
// counter that starts at 1 for the first block; bytes 8..15 stay zero.
void nextKeyBlock(FcryptContext* ctx) {
    // Adds 1 with carry: the loop moves to the next byte only if the current one wrapped to 0.
    // Bytes FF 00 become 00 01, which is 255 to 256.
    for (int j = 0; j < 8 && ++ctx->nonce[j] == 0; ++j) {
    }
    aesEncryptBlock(ctx->nonce, ctx->encrBuffer, &ctx->encrCtx);
    ctx->encrPos = 0;
}

// XORs the data with the key stream, so one function both encrypts and decrypts. The place in the
// stream survives between calls: a fresh context given 40 bytes uses two blocks and 8 bytes of a
// third, and the next call starts at byte 8 of that block.
void counterMode(unsigned char* data, std::size_t length, FcryptContext* ctx) {
    std::size_t k = 0;
    // Finish a block begun by an earlier call, then whole blocks, then the rest.
    while (k < length && ctx->encrPos < kAesBlockSize)
        data[k++] ^= ctx->encrBuffer[ctx->encrPos++];
    // If a whole block remains, the loop above stopped because the key block was used up, so the
    // data from k on starts at a block boundary of the stream.
    const std::size_t blocks = (length - k) / kAesBlockSize;
    if (blocks > 0 && ctx->encrCtx.hardware) {
        uint64_t counter = 0, high = 0;
        std::memcpy(&counter, ctx->nonce, 8);
        std::memcpy(&high, ctx->nonce + 8, 8);
        // The counter is handed over as a number and put back in little-endian bytes, so that
        // nextKeyBlock can go on from the nonce for the tail.
        counter = le64(counter);
        CryptoHw::aesNiCtrXor(ctx->encrCtx.roundKeys, ctx->encrCtx.rounds, counter, le64(high),
                              data + k, blocks);
        counter = le64(counter);
        std::memcpy(ctx->nonce, &counter, 8);
        k += blocks * kAesBlockSize;
        ctx->encrPos = kAesBlockSize;
    }
    // After the hardware pass fewer than 16 bytes remain, so this loop does the whole blocks of
    // the table path.
    while (length - k >= kAesBlockSize) {
        nextKeyBlock(ctx);
        for (unsigned j = 0; j < kAesBlockSize; ++j)
            data[k + j] ^= ctx->encrBuffer[j];
        k += kAesBlockSize;
        ctx->encrPos = kAesBlockSize;
    }
    for (; k < length; ++k) {
        // A new key block is made only when a byte needs it, so the counter does not run ahead
        // when the data ends on a block boundary.
        if (ctx->encrPos == kAesBlockSize)
            nextKeyBlock(ctx);
        data[k] ^= ctx->encrBuffer[ctx->encrPos++];
    }
}
} // namespace

void fcryptEncrypt(unsigned char* data, std::size_t length, FcryptContext* ctx) {
    // Encrypted before it is authenticated, because the code covers the encrypted bytes.
    counterMode(data, length, ctx);
    hmacSha1Data(data, length, &ctx->authCtx);
}

void fcryptDecrypt(unsigned char* data, std::size_t length, FcryptContext* ctx) {
    // The reverse order of fcryptEncrypt: the code must see the encrypted bytes, and counterMode
    // overwrites them in place.
    hmacSha1Data(data, length, &ctx->authCtx);
    counterMode(data, length, ctx);
}

// Writes the shortened code and returns its length. The HMAC state is used up by this, so the
// context has to be set up again before it takes more data.
int fcryptFinish(unsigned char* mac, FcryptContext* ctx) {
    hmacSha1End(mac, kFcryptMacLength, &ctx->authCtx);
    return kFcryptMacLength;
}

// ---- random generator -------------------------------------------------------------

void prngMix(unsigned char buffer[kPrngPoolSize], CryptoPath path) {
    for (unsigned i = 0; i < kPrngPoolSize; i += kSha1DigestSize) {
        uint32_t hash[5];
        const unsigned prev = (i + kPrngPoolSize - kSha1DigestSize) % kPrngPoolSize;
        for (unsigned k = 0; k < 5; ++k)
            hash[k] = loadLe(buffer + prev + 4 * k);
        unsigned char block[kSha1BlockSize];
        for (unsigned k = 0; k < kSha1BlockSize; ++k)
            block[k] = buffer[(i + k) % kPrngPoolSize];
        sha1Compile(hash, block, path);
        for (unsigned k = 0; k < 5; ++k)
            storeLe(buffer + i + 4 * k, hash[k]);
    }
}

// Turns the old pool into the next output and refills the pool from the entropy source. On failure
// the output is the unmixed old pool, so a caller must not hand it out; prngInit and prngFill keep
// the position at the end in that case.
int prngRefresh(PrngContext* ctx) {
    std::memcpy(ctx->output, ctx->pool, kPrngPoolSize);
    unsigned filled = 0;
    while (filled < kPrngPoolSize) {
        const int got = ctx->entropy ? ctx->entropy(ctx->pool + filled, kPrngPoolSize - filled) : 0;
        // A source that gives nothing would otherwise be asked for ever.
        if (got <= 0)
            return kPrngNoEntropy;
        // A source may deliver a part at a time, and one that reports more than was asked is
        // counted only up to the end of the pool.
        filled += std::min(unsigned(got), kPrngPoolSize - filled);
    }
    // The old pool, still unmixed in output, is folded into the new one, so that earlier entropy
    // carries over and a refill does not replace it.
    for (unsigned k = 0; k < kPrngPoolSize; ++k)
        ctx->pool[k] ^= uint8_t(~ctx->output[k]);
    prngMix(ctx->pool, ctx->path);
    prngMix(ctx->output, ctx->path);
    return kFcryptOk;
}

int prngInit(EntropyFunc entropy, PrngContext* ctx, CryptoPath path) {
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->entropy = entropy;
    ctx->path = path;
    int rc = prngRefresh(ctx);
    if (rc == kFcryptOk) {
        // After the first refresh the output comes from the zeroed pool alone and holds no
        // entropy. The pool is therefore stirred, and the second refresh moves it into the output
        // while drawing fresh entropy for the next one.
        for (int k = 0; k < 20; ++k)
            prngMix(ctx->pool, path);
        rc = prngRefresh(ctx);
    }
    // Position at the end: nothing is handed out until a refresh succeeds.
    ctx->position = rc == kFcryptOk ? 0 : kPrngPoolSize;
    return rc;
}

// Hands out output bytes in order and refreshes when they run out, also in the middle of a
// request. On an error the start of buffer may already be filled, so the status has to be checked.
// The position stays at the end, and a later call tries the refresh again.
int prngFill(unsigned char* buffer, std::size_t length, PrngContext* ctx) {
    while (length > 0) {
        if (ctx->position >= kPrngPoolSize) {
            if (const int rc = prngRefresh(ctx); rc != kFcryptOk)
                return rc;
            ctx->position = 0;
        }
        const std::size_t take = std::min<std::size_t>(length, kPrngPoolSize - ctx->position);
        std::memcpy(buffer, ctx->output + ctx->position, take);
        buffer += take;
        length -= take;
        ctx->position += uint32_t(take);
    }
    return kFcryptOk;
}

void secureWipe(void* data, std::size_t size) {
    // volatile so that the wipe is not dropped as a dead store.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t k = 0; k < size; ++k)
        p[k] = 0;
}

// Collects the differences of all bytes and does not stop at the first, so the running time does
// not tell where two codes differ. A length of 0 counts as equal.
bool sameBytesConstantTime(const unsigned char* a, const unsigned char* b, std::size_t length) {
    unsigned char diff = 0;
    for (std::size_t k = 0; k < length; ++k)
        diff |= a[k] ^ b[k];
    return diff == 0;
}

// Also clears the source and the position, so prngInit has to run before the context is filled
// from again.
void prngClear(PrngContext* ctx) {
    secureWipe(ctx, sizeof(*ctx));
}

int perfCounterEntropy(unsigned char* buffer, unsigned length) {
    int64_t counter = 0;
    uint64_t value;
    if (Platform::performanceCounter(counter))
        value = uint64_t(counter);
    else
        value = Platform::tickCount();
    // Gives at most 8 bytes and returns how many, low byte first, so a short buffer still receives
    // the fastest-changing bits. prngRefresh repeats the call until its pool is full.
    const unsigned n = length < 8 ? length : 8;
    for (unsigned k = 0; k < n; ++k)
        buffer[k] = uint8_t(value >> (8 * k));
    return int(n);
}

int systemEntropy(unsigned char* buffer, unsigned length) {
    try {
        Platform::secureRandom(buffer, length);
    } catch (...) {
        // An exception becomes a count of 0, which prngRefresh reports as kPrngNoEntropy.
        return 0;
    }
    unsigned char counter[8] = {};
    // The counter is XORed over the first bytes, at most 8, and so changes the system's random
    // bytes without replacing them.
    const int n = perfCounterEntropy(counter, length);
    for (int k = 0; k < n; ++k)
        buffer[k] ^= counter[k];
    return int(length);
}
