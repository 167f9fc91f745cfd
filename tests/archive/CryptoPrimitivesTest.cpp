// Known answers from FIPS-197 appendix C, FIPS 180-4 (the NIST SHA-1
// examples), RFC 2202 and RFC 6070, plus the AE-x key material checked
// against Python's hashlib.
#include "ArchiveTestUtil.h"

#include "archive/WinZipAesCrypto.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qxtest::archive::hex;
using qxtest::archive::unhex;

// ---- AES, FIPS-197 appendix C ------------------------------------------------

struct AesVector {
    // The name becomes the test's suffix, so it must be unique within its table and hold only
    // letters, digits and underscores, or GoogleTest stops at registration. The same holds for the
    // name in the other vector tables below.
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// Keys of 16, 24 and 32 bytes over one and the same plain block, so only the key and its length
// differ between the rows.
constexpr AesVector kAesVectors[] = {
    {"C1_AES128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"C2_AES192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"C3_AES256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

class AesKnownAnswer : public ::testing::TestWithParam<AesVector> {};

// Each key is set twice, with its length once in bytes and once in bits: 16 and 128, 24 and 192,
// 32 and 256. The two sets share no number, so the value alone can tell the unit.
TEST_P(AesKnownAnswer, KeyInBytesAndInBitsGivesTheFipsCipherText) {
    const auto& v = GetParam();
    const QByteArray key = unhex(v.key);
    const QByteArray plain = unhex(v.plain);
    for (unsigned length : {unsigned(key.size()), unsigned(key.size()) * 8}) {
        // A fresh zeroed context for each length, so the second pass cannot succeed on a key
        // schedule left by the first.
        AesEncryptCtx ctx{};
        ASSERT_EQ(
            aesSetEncryptKey(reinterpret_cast<const unsigned char*>(key.constData()), length, &ctx),
            0);
        unsigned char out[16];
        aesEncryptBlock(reinterpret_cast<const unsigned char*>(plain.constData()), out, &ctx);
        EXPECT_EQ(hex(out, 16), v.cipher) << "key length given as " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Fips197, AesKnownAnswer, ::testing::ValuesIn(kAesVectors),
                         [](const auto& Info) { return std::string(Info.param.name); });

// None of these is an AES key length in either unit; 127 is one short of a valid bit count. Taken
// as bytes, 33, 64 and 127 reach past the 32-byte array, so the refusal has to come before the key
// is read.
TEST(Aes, RefusesOtherKeyLengths) {
    const unsigned char key[32] = {};
    AesEncryptCtx ctx{};
    for (unsigned length : {0u, 8u, 20u, 33u, 64u, 127u})
        EXPECT_EQ(aesSetEncryptKey(key, length, &ctx), kAesBadKeyLength) << length;
}

// ---- SHA-1, FIPS 180-4 -----------------------------------------------------------

struct ShaVector {
    const char* name;
    std::string message;
    const char* digest;
};

const ShaVector shaVectors[] = {
    {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"message448", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"millionA", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

class Sha1KnownAnswer : public ::testing::TestWithParam<ShaVector> {};

TEST_P(Sha1KnownAnswer, WholeAndInUnevenPiecesGiveTheNistDigest) {
    const auto& v = GetParam();
    const auto* data = reinterpret_cast<const unsigned char*>(v.message.data());
    unsigned char digest[20];
    sha1(data, v.message.size(), digest);
    EXPECT_EQ(hex(digest, 20), v.digest);

    // Pieces that straddle the 64-byte blocks must not change the digest.
    Sha1Ctx ctx;
    sha1Begin(&ctx);
    std::size_t done = 0, piece = 1;
    // The empty message never enters the loop, so its digest comes from sha1End directly after
    // sha1Begin.
    while (done < v.message.size()) {
        // The last piece is cut to what remains: the 56-byte message goes in as 1, 4, 13 and 38
        // bytes.
        const std::size_t n = std::min(piece, v.message.size() - done);
        sha1Hash(data + done, n, &ctx);
        done += n;
        // Gives 1, 4, 13, 40, 24, 73, 26 and so on. The result stays within 1 to 97, so a piece is
        // never empty and the loop ends, while some pieces are longer than a 64-byte block.
        piece = piece * 3 % 97 + 1;
    }
    sha1End(digest, &ctx);
    EXPECT_EQ(hex(digest, 20), v.digest);
}

INSTANTIATE_TEST_SUITE_P(Fips180, Sha1KnownAnswer, ::testing::ValuesIn(shaVectors),
                         [](const auto& Info) { return std::string(Info.param.name); });

// ---- HMAC-SHA1, RFC 2202 section 3 ---------------------------------------------------

struct HmacVector {
    const char* name;
    QByteArray key;
    QByteArray data;
    const char* mac;
};

// Keys of 20, 4, 25 and 80 bytes fall on both sides of the 64-byte SHA-1 block. Every row holds
// the full 20-byte code, case5 too; truncation is tested by cutting these values.
const HmacVector hmacVectors[] = {
    {"case1", QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"case2", "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"case3", QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
     "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"case4", unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), QByteArray(50, '\xcd'),
     "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {"case5", QByteArray(20, '\x0c'), "Test With Truncation",
     "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
    {"case6", QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {"case7", QByteArray(80, '\xaa'),
     "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
     "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
};

// The key and the data each in one call.
void hmacWhole(const unsigned char* key, std::size_t keyLength, const unsigned char* data,
               std::size_t dataLength, unsigned char* mac, unsigned macLength) {
    HmacCtx ctx;
    hmacSha1Begin(&ctx);
    // ASSERT_EQ needs a function returning void and leaves only this helper: after a failure the
    // caller goes on with mac unwritten.
    ASSERT_EQ(hmacSha1Key(key, keyLength, &ctx), 0);
    hmacSha1Data(data, dataLength, &ctx);
    hmacSha1End(mac, macLength, &ctx);
}

class HmacKnownAnswer : public ::testing::TestWithParam<HmacVector> {};

TEST_P(HmacKnownAnswer, OneCallAndKeyInPiecesGiveTheRfcCode) {
    const auto& v = GetParam();
    const auto* key = reinterpret_cast<const unsigned char*>(v.key.constData());
    const auto* data = reinterpret_cast<const unsigned char*>(v.data.constData());
    unsigned char mac[20];
    hmacWhole(key, std::size_t(v.key.size()), data, std::size_t(v.data.size()), mac, 20);
    EXPECT_EQ(hex(mac, 20), v.mac);

    // The key may come in several calls, also across the 64-byte boundary.
    HmacCtx ctx;
    hmacSha1Begin(&ctx);
    // A 20-byte key arrives as 7, 7 and 6 bytes. For the 80-byte keys the tenth call brings bytes
    // 63 to 69 and so crosses the block boundary.
    for (qsizetype k = 0; k < v.key.size(); k += 7)
        ASSERT_EQ(hmacSha1Key(key + k, std::size_t(std::min<qsizetype>(7, v.key.size() - k)), &ctx),
                  0);
    hmacSha1Data(data, std::size_t(v.data.size()), &ctx);
    // Once data has been hashed the key is fixed, so more key bytes must be refused. The code
    // checked below also shows that the refused call left the running state unchanged.
    EXPECT_EQ(hmacSha1Key(key, 1, &ctx), kHmacKeyAfterData);
    // A shorter code is the beginning of the full one: 12 bytes are the first 24 hex digits of the
    // vector.
    hmacSha1End(mac, 12, &ctx);
    EXPECT_EQ(hex(mac, 12), std::string(v.mac).substr(0, 24));
}

INSTANTIATE_TEST_SUITE_P(Rfc2202, HmacKnownAnswer, ::testing::ValuesIn(hmacVectors),
                         [](const auto& Info) { return std::string(Info.param.name); });

// HMAC replaces a key longer than 64 bytes by its SHA-1 digest, so the 100-byte key and its
// 20-byte digest given as a key must lead to the same code.
TEST(Hmac, KeyLongerThanBlockActsAsItsDigest) {
    const QByteArray longKey(100, '\x5a');
    unsigned char keyDigest[20];
    sha1(reinterpret_cast<const unsigned char*>(longKey.constData()), 100, keyDigest);
    const unsigned char data[] = "some data";
    unsigned char a[20], b[20];
    // The length 9 leaves out the literal's terminating NUL.
    hmacWhole(reinterpret_cast<const unsigned char*>(longKey.constData()), 100, data, 9, a, 20);
    hmacWhole(keyDigest, 20, data, 9, b, 20);
    EXPECT_EQ(hex(a, 20), hex(b, 20));
}

// ---- PBKDF2-HMAC-SHA1, RFC 6070 -----------------------------------------------------------

struct Pbkdf2Vector {
    const char* name;
    QByteArray password;
    QByteArray salt;
    unsigned iterations;
    const char* key;
};

// The last row gives its lengths, 9 and 5, explicitly, because a QByteArray made from a bare
// literal ends at the first NUL. It shows that password and salt are taken by length.
const Pbkdf2Vector pbkdf2Vectors[] = {
    {"c1", "password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
    {"c2", "password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
    {"c4096", "password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
    {"long25", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {"nul16", QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096,
     "56fa6aa75548099dcc37d7f03425e0c3"},
};

class Pbkdf2KnownAnswer : public ::testing::TestWithParam<Pbkdf2Vector> {};

TEST_P(Pbkdf2KnownAnswer, GivesTheRfcKey) {
    const auto& v = GetParam();
    // Two hex digits make one byte. The 50 digits of long25 ask for 25 bytes, one whole 20-byte
    // SHA-1 output and 5 bytes of a second; nul16 asks for 16, less than one output.
    const std::size_t length = std::strlen(v.key) / 2;
    std::vector<unsigned char> key(length);
    deriveKey(reinterpret_cast<const unsigned char*>(v.password.constData()),
              std::size_t(v.password.size()),
              reinterpret_cast<const unsigned char*>(v.salt.constData()),
              std::size_t(v.salt.size()), v.iterations, key.data(), length);
    EXPECT_EQ(hex(key.data(), length), v.key);
}

INSTANTIATE_TEST_SUITE_P(Rfc6070, Pbkdf2KnownAnswer, ::testing::ValuesIn(pbkdf2Vectors),
                         [](const auto& Info) { return std::string(Info.param.name); });

// ---- file-encryption context ------------------------------------------------------------------

// AE-x key material (AES key, HMAC key, verifier) for mode 3, computed by
// Python's hashlib: PBKDF2-HMAC-SHA1, 1000 iterations, 66 bytes.
TEST(FCrypt, VerifierMatchesAnIndependentKeyDerivation) {
    // The last two bytes are one non-ASCII character in UTF-8. The password goes to Python as hex,
    // so both sides derive from identical bytes whatever the locale.
    const QByteArray password = "correct horse \xc3\xa9";
    const QByteArray salt = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string material = qxtest::archive::runPython(
        "import hashlib,sys\n"
        "print(hashlib.pbkdf2_hmac('sha1', bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), "
        "1000, 66).hex())\n",
        {QString::fromLatin1(password.toHex()), QString::fromLatin1(salt.toHex())});
    // 66 bytes are 132 digits. Stopping here matters when Python failed: on the empty string it
    // then returns, the substr below would throw.
    ASSERT_EQ(material.size(), 132u);

    unsigned char ours[66];
    deriveKey(reinterpret_cast<const unsigned char*>(password.constData()),
              std::size_t(password.size()),
              reinterpret_cast<const unsigned char*>(salt.constData()), 16, 1000, ours, 66);
    // The whole material is compared first, so a mismatch in the verifier alone points at
    // fcryptInit and not at the derivation.
    EXPECT_EQ(hex(ours, 66), material);

    FcryptContext ctx{};
    unsigned char verifier[2];
    ASSERT_EQ(fcryptInit(3, reinterpret_cast<const unsigned char*>(password.constData()),
                         unsigned(password.size()),
                         reinterpret_cast<const unsigned char*>(salt.constData()), verifier, &ctx),
              kFcryptOk);
    // For mode 3 the material is 32 bytes of AES key, 32 of HMAC key and 2 of verifier, so the
    // verifier is bytes 64 and 65, hex digits 128 to 131.
    EXPECT_EQ(hex(verifier, 2), material.substr(128, 4));
}

TEST(FCrypt, PasswordLengthAndModeLimits) {
    // One byte longer than the longest password accepted, so even the refused length of 129 stays
    // inside the array.
    const QByteArray pwd(129, 'p');
    const unsigned char salt[16] = {};
    unsigned char ver[2] = {0xEE, 0xEE};
    struct Case {
        int mode;
        unsigned length;
        int status;
    };
    // Each refused case breaks one limit only: length 129 just above 128, modes 0 and 4 on either
    // side of 1 to 3. An empty password is accepted.
    const Case cases[] = {
        {3, 128, kFcryptOk},    {3, 0, kFcryptOk},      {3, 129, kFcryptPwdTooLong},
        {0, 8, kFcryptBadMode}, {4, 8, kFcryptBadMode}, {1, 8, kFcryptOk},
        {2, 8, kFcryptOk},
    };
    for (const auto& c : cases) {
        FcryptContext ctx;
        // A nonzero pattern makes even a clearing write show up in the memcmp after a refusal. For
        // the accepted cases it means that fcryptInit has to work on a context that was not
        // zeroed.
        std::memset(&ctx, 0xA5, sizeof(ctx));
        FcryptContext before = ctx;
        ver[0] = ver[1] = 0xEE;
        const int rc = fcryptInit(c.mode, reinterpret_cast<const unsigned char*>(pwd.constData()),
                                  c.length, salt, ver, &ctx);
        EXPECT_EQ(rc, c.status) << "mode " << c.mode << " length " << c.length;
        if (rc != kFcryptOk) {
            EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0)
                << "a refusal must leave the context alone";
        } else {
            EXPECT_EQ(ctx.mode, unsigned(c.mode));
            // 16 is the AES block length: the position stands at the end of a block, with no key
            // stream byte left to use.
            EXPECT_EQ(ctx.encrPos, 16u);
        }
    }
}

// ---- random generator ----------------------------------------------------------------------

int countingEntropy(unsigned char* buffer, unsigned length) {
    // Counts on across calls and tests, wrapping after 255, so the bytes depend on what ran
    // before. Compare outputs with each other, not with fixed values.
    static unsigned char next = 0;
    const unsigned n = length < 13 ? length : 13; // short answers: the refresh must ask again
    for (unsigned k = 0; k < n; ++k)
        buffer[k] = next++;
    return int(n);
}

int noEntropy(unsigned char*, unsigned) {
    return 0;
}

TEST(Prng, FillCrossesARefreshAfterTheOutputBuffer) {
    PrngContext ctx;
    ASSERT_EQ(prngInit(countingEntropy, &ctx), kFcryptOk);
    EXPECT_EQ(ctx.position, 0u);
    // Copied now, because the refresh during prngFill overwrites ctx.output.
    const QByteArray initialOutput(reinterpret_cast<const char*>(ctx.output), 260);

    unsigned char out[300];
    ASSERT_EQ(prngFill(out, 300, &ctx), kFcryptOk);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 260), initialOutput);
    // 300 bytes asked for, less the 260 of the first buffer, leave 40 taken from the refreshed
    // one.
    EXPECT_EQ(ctx.position, 40u);
    const QByteArray refreshed(reinterpret_cast<const char*>(ctx.output), 260);
    // Without this check, a refresh that left the same bytes in place would pass the other
    // comparisons.
    EXPECT_NE(refreshed, initialOutput);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out + 260), 40), refreshed.left(40));
}

TEST(Prng, ASourceThatGivesNothingIsRefusedNotAskedForEver) {
    PrngContext ctx;
    EXPECT_EQ(prngInit(noEntropy, &ctx), kPrngNoEntropy);
    unsigned char out[4];
    // The failed prngInit must leave a context that prngFill can still be called on, and which
    // reports the same lack of entropy.
    EXPECT_EQ(prngFill(out, 4, &ctx), kPrngNoEntropy);
}

TEST(Prng, ClearZeroesEveryByte) {
    PrngContext ctx;
    ASSERT_EQ(prngInit(systemEntropy, &ctx), kFcryptOk);
    prngClear(&ctx);
    // Looks at the raw bytes of the struct, so padding between the fields has to be zero as well.
    const auto* p = reinterpret_cast<const unsigned char*>(&ctx);
    EXPECT_TRUE(std::all_of(p, p + sizeof(ctx), [](unsigned char b) { return b == 0; }));
}

TEST(Prng, PerfCounterEntropyWritesAtMostEightLowBytes) {
    unsigned char buf[16];
    // The 0xCC filler shows where writing stopped: buf[4] after a request for 4 bytes, buf[8]
    // after one for 16.
    std::memset(buf, 0xCC, sizeof(buf));
    int64_t before = 0, after = 0;
    ASSERT_TRUE(Platform::performanceCounter(before));
    EXPECT_EQ(perfCounterEntropy(buf, 4), 4);
    ASSERT_TRUE(Platform::performanceCounter(after));
    EXPECT_EQ(buf[4], 0xCC);
    // Puts the four bytes together with the lowest first, which gives the low 32 bits of the
    // counter.
    const uint32_t low =
        uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24;
    // Differences modulo 2^32 stay right when the low half wraps between the readings: from
    // 0xFFFFFFF0 to 0x10 is 0x20. A direct comparison of the values would fail there.
    EXPECT_LE(uint32_t(low - uint32_t(before)), uint32_t(after - before))
        << "the low bytes of the counter, read between";
    // The counter has only 8 bytes to give, so a larger request is answered short, and the return
    // value tells the caller how much arrived.
    EXPECT_EQ(perfCounterEntropy(buf, 16), 8);
    EXPECT_EQ(buf[8], 0xCC);
}

} // namespace
